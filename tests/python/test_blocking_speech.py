"""The talk members of the blocking Synthesizer end to end on the demo voice:
synthesis, tts, tts_from_kana, the query and accent-phrase members, and their
errors in order."""

import os
import dataclasses
import struct

import pytest

import quorlith_core
from quorlith_core import AccentPhrase, AudioQuery, Mora
from conftest import SING_STYLE, STREAMING_STYLE, TALK_STYLE, with_helpers

UNKNOWN_STYLE = 77
TEXT = "今日はいい天気ですね。"


def wav_format(wav):
    """(channels, rate, data length) of a WAV header."""
    assert wav[:4] == b"RIFF" and wav[8:16] == b"WAVEfmt "
    channels, rate = struct.unpack_from("<HI", wav, 22)
    (data_length,) = struct.unpack_from("<I", wav, 40)
    assert data_length == len(wav) - 44
    return channels, rate, data_length


def bad_phrase():
    mora = Mora(text="ア", vowel="a", vowel_length=0.1, pitch=5.0)
    return AccentPhrase(moras=[mora], accent=2)


@pytest.mark.parametrize("style", [TALK_STYLE, STREAMING_STYLE])
def test_text_to_speech(shared_synthesizer, style):
    s = shared_synthesizer
    query = s.create_audio_query(TEXT, style)
    assert query.kana == "キョ'オワ/イ'イ/テ'ンキデ_スネ"
    assert (query.speed_scale, query.pitch_scale, query.volume_scale) == (1.0, 0.0, 1.0)
    assert (query.output_sampling_rate, query.output_stereo) == (24000, False)
    assert all(m.vowel_length > 0 for p in query.accent_phrases for m in p.moras)

    wav = s.synthesis(query, style)
    assert wav_format(wav)[:2] == (1, 24000)
    frames = quorlith_core._native.audio_query_frame_length(query, True)
    assert len(wav) - 44 == frames * 512
    assert s.tts(TEXT, style) == wav
    assert s.tts(TEXT, style, enable_interrogative_upspeak=True) == wav
    assert s.tts_from_kana(query.kana, style) == wav
    # The kana of a query takes no part in its synthesis.
    assert s.synthesis(dataclasses.replace(query, kana="ア"), style) == wav


def test_upspeak_flag(shared_synthesizer):
    import numpy

    s = shared_synthesizer
    with_rise = s.tts("いいですか？", TALK_STYLE)
    without = s.tts("いいですか？", TALK_STYLE, enable_interrogative_upspeak=numpy.bool_(False))
    assert len(with_rise) > len(without)


def test_output_format_follows_the_query(python):
    result = python(with_helpers("""
        import logging, os, struct
        from blocking_helpers import synthesizer
        warnings = []
        class Keep(logging.Handler):
            def emit(self, record):
                warnings.append((record.name, record.getMessage()))
        logging.getLogger("quorlith_core").addHandler(Keep())
        s = synthesizer()
        q = s.create_audio_query("あ", 0)
        mono = s.synthesis(q, 0)
        q.output_sampling_rate = 48000
        q.output_stereo = True
        wav = s.synthesis(q, 0)
        channels, rate = struct.unpack_from("<HI", wav, 22)
        assert (channels, rate) == (2, 48000)
        assert len(wav) - 44 == 4 * (len(mono) - 44)
        assert warnings == [("quorlith_core.engine.talk.audio_query.validated",
                             "`output_sampling_rate` should be `DEFAULT_SAMPLING_RATE`")], warnings
    """))
    assert result.returncode == 0, result.stderr


def test_queries_and_phrases(shared_synthesizer):
    s = shared_synthesizer
    phrases = s.create_accent_phrases(TEXT, TALK_STYLE)
    query = s.create_audio_query(TEXT, TALK_STYLE)
    assert phrases == query.accent_phrases
    assert s.create_accent_phrases_from_kana(query.kana, TALK_STYLE) == phrases

    kana = "コンニチワ'"
    from_kana = s.create_audio_query_from_kana(kana, TALK_STYLE)
    assert from_kana.kana == kana
    assert from_kana.accent_phrases == s.create_accent_phrases_from_kana(kana, TALK_STYLE)

    zeroed = [dataclasses.replace(p, moras=[dataclasses.replace(m, pitch=0.0, vowel_length=0.0)
                                             for m in p.moras]) for p in phrases]
    snapshot = [dataclasses.replace(p) for p in zeroed]
    lengths = s.replace_phoneme_length(zeroed, TALK_STYLE)
    pitches = s.replace_mora_pitch(zeroed, TALK_STYLE)
    both = s.replace_mora_data(zeroed, TALK_STYLE)
    assert zeroed == snapshot  # the input is left as it was
    assert both is not zeroed and both == phrases
    for p, lp, pp in zip(phrases, lengths, pitches):
        for m, lm, pm in zip(p.moras, lp.moras, pp.moras):
            assert (lm.vowel_length, lm.pitch) == (m.vowel_length, 0.0)
            assert (pm.vowel_length, pm.pitch) == (0.0, m.pitch)


@pytest.mark.parametrize("member", ["create_accent_phrases", "create_accent_phrases_from_kana"])
def test_empty_texts(shared_synthesizer, member):
    s = shared_synthesizer
    assert getattr(s, member)("", TALK_STYLE) == []
    with pytest.raises(quorlith_core.StyleNotFoundError):
        getattr(s, member)("", UNKNOWN_STYLE)


def test_empty_queries(shared_synthesizer):
    s = shared_synthesizer
    for query in [s.create_audio_query("", TALK_STYLE), s.create_audio_query_from_kana("", TALK_STYLE)]:
        assert query.accent_phrases == [] and query.kana == ""
    for member in ["replace_mora_data", "replace_phoneme_length", "replace_mora_pitch"]:
        assert getattr(s, member)([], TALK_STYLE) == []
        with pytest.raises(quorlith_core.StyleNotFoundError):
            getattr(s, member)([], UNKNOWN_STYLE)


# Each row: a call, the exception expected with a style no loaded model has.
ERROR_ORDER = [
    ("text the analyser refuses", lambda s: s.tts("あ" * 3000, UNKNOWN_STYLE), quorlith_core.AnalyzeTextError),
    ("text with NUL", lambda s: s.tts("あ\0い", UNKNOWN_STYLE), quorlith_core.AnalyzeTextError),
    ("bad kana", lambda s: s.tts_from_kana("'ア", UNKNOWN_STYLE), quorlith_core.ParseKanaError),
    ("bad kana query", lambda s: s.create_audio_query_from_kana("ア?", UNKNOWN_STYLE), quorlith_core.ParseKanaError),
    ("long text query", lambda s: s.create_audio_query("あ" * 3000, UNKNOWN_STYLE), quorlith_core.AnalyzeTextError),
    ("invalid query", lambda s: s.synthesis(AudioQuery(accent_phrases=[bad_phrase()]), UNKNOWN_STYLE),
     quorlith_core.InvalidQueryError),
    ("invalid phrases", lambda s: s.replace_mora_data([bad_phrase()], UNKNOWN_STYLE), quorlith_core.InvalidQueryError),
    ("invalid phrases, lengths", lambda s: s.replace_phoneme_length([bad_phrase()], UNKNOWN_STYLE),
     quorlith_core.InvalidQueryError),
    ("invalid phrases, pitch", lambda s: s.replace_mora_pitch([bad_phrase()], UNKNOWN_STYLE),
     quorlith_core.InvalidQueryError),
    ("valid query", lambda s: s.synthesis(AudioQuery(accent_phrases=[]), UNKNOWN_STYLE), quorlith_core.StyleNotFoundError),
    ("text", lambda s: s.tts("あ", UNKNOWN_STYLE), quorlith_core.StyleNotFoundError),
    ("kana", lambda s: s.tts_from_kana("ア'", UNKNOWN_STYLE), quorlith_core.StyleNotFoundError),
]


@pytest.mark.parametrize("call, error", [row[1:] for row in ERROR_ORDER], ids=[row[0] for row in ERROR_ORDER])
def test_error_order(shared_synthesizer, call, error):
    with pytest.raises(error):
        call(shared_synthesizer)


def test_a_failed_analysis_leaves_the_analyzer_usable(shared_synthesizer):
    with pytest.raises(quorlith_core.AnalyzeTextError):
        shared_synthesizer.tts("あ\0い", TALK_STYLE)
    assert shared_synthesizer.create_audio_query(TEXT, TALK_STYLE).kana


def test_a_phrase_that_does_not_read_is_an_invalid_query(shared_synthesizer):
    mora = Mora(text="ア", vowel="a", vowel_length=-1.0, pitch=0.0)
    with pytest.raises(quorlith_core.InvalidQueryError, match="^不正なアクセント句です$") as info:
        shared_synthesizer.replace_mora_data([AccentPhrase(moras=[mora], accent=1)], TALK_STYLE)
    assert info.value.__cause__ is not None


@pytest.mark.parametrize("value, error", [(-1, OverflowError), (2**32, OverflowError), (1.0, TypeError),
                                          ("0", TypeError), (None, TypeError)])
def test_style_id_conversion(shared_synthesizer, value, error):
    with pytest.raises(error):
        shared_synthesizer.tts("あ", value)


def test_style_id_through_the_index_protocol(shared_synthesizer):
    class Index:
        def __index__(self):
            return TALK_STYLE

    assert shared_synthesizer.tts("あ", Index()) == shared_synthesizer.tts("あ", TALK_STYLE)


def test_sizes_that_cannot_fit_name_themselves(shared_synthesizer):
    s = shared_synthesizer
    query = s.create_audio_query(TEXT, TALK_STYLE)
    for change in ({"speed_scale": 0.0}, {"pre_phoneme_length": 1e30}):
        with pytest.raises(MemoryError) as info:
            s.synthesis(dataclasses.replace(query, **change), TALK_STYLE)
        assert "frames does not fit: at most " in str(info.value), change
    if "libasan" in os.environ.get("LD_PRELOAD", ""):
        return  # the sanitizer's operator new aborts where it would throw std::bad_alloc
    score = quorlith_core.Score([
        quorlith_core.Note(frame_length=15, lyric=""),
        quorlith_core.Note(key=60, frame_length=2**40, lyric="ド"),
    ])
    with pytest.raises(MemoryError) as info:
        s.create_sing_frame_audio_query(score, SING_STYLE)
    assert "per-frame arrays of " in str(info.value) and "do not fit in memory" in str(info.value)


def test_the_example_speaks(tmp_path, dict_dir, demo_voice_path):
    import subprocess
    import sys

    example = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "tts.py")
    out = tmp_path / "hello.wav"
    result = subprocess.run([sys.executable, example, "--dict-dir", dict_dir, "--voice", demo_voice_path,
                             TEXT, str(out)], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "キョ'オワ/イ'イ/テ'ンキデ_スネ\n"
    assert wav_format(out.read_bytes())[:2] == (1, 24000)
