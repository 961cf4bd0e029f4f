"""The singing members of the blocking Synthesizer on the demo voice, and every
member's refusal on a closed synthesizer (after its argument errors)."""

import dataclasses
import struct

import pytest

import quorlith_core
from quorlith_core import AudioQuery, FrameAudioQuery, Note, Score
from conftest import SING_STYLE, STREAMING_STYLE, TALK_STYLE

SCORE = Score([
    Note(frame_length=15, lyric=""),
    Note(key=60, frame_length=45, lyric="ド", id="n1"),
    Note(key=64, frame_length=45, lyric="ミ", id="n2"),
    Note(key=67, frame_length=45, lyric="ソ", id="n3"),
    Note(frame_length=15, lyric=""),
])


def test_sing_end_to_end(shared_synthesizer):
    s = shared_synthesizer
    query = s.create_sing_frame_audio_query(SCORE, SING_STYLE)
    assert isinstance(query, FrameAudioQuery)
    assert (query.volume_scale, query.output_sampling_rate, query.output_stereo) == (1.0, 24000, False)
    assert query.phonemes[0].phoneme == "pau"
    total = sum(n.frame_length for n in SCORE.notes)
    assert sum(p.frame_length for p in query.phonemes) == total
    assert len(query.f0) == len(query.volume) == total
    assert [p.note_id for p in query.phonemes if p.phoneme != "pau"] == ["n1", "n1", "n2", "n2", "n3", "n3"]

    # The f0 follows the keys: the middle of each note sits near its frequency.
    start = 15
    for note in SCORE.notes[1:4]:
        middle = query.f0[start + note.frame_length // 2]
        assert middle == pytest.approx(440 * 2 ** ((note.key - 69) / 12), rel=0.05)
        start += note.frame_length

    assert s.create_sing_frame_f0(SCORE, query, SING_STYLE) == query.f0
    assert s.create_sing_frame_volume(SCORE, query, SING_STYLE) == query.volume
    wav = s.frame_synthesis(query, SING_STYLE)
    channels, rate = struct.unpack_from("<HI", wav, 22)
    assert (channels, rate) == (1, 24000)
    assert len(wav) == 44 + total * 256 * 2


@pytest.mark.parametrize("call, error", [
    (lambda s, q: s.create_sing_frame_audio_query(Score([Note(key=60, frame_length=5, lyric="ド")]), 99),
     quorlith_core.InvalidQueryError),
    (lambda s, q: s.create_sing_frame_audio_query(Score([]), 99), quorlith_core.InvalidQueryError),
    (lambda s, q: s.create_sing_frame_f0(Score([Note(frame_length=1, lyric="")]), q, 99),
     quorlith_core.IncompatibleQueriesError),
    (lambda s, q: s.create_sing_frame_f0(SCORE, q, 99), quorlith_core.StyleNotFoundError),
    (lambda s, q: s.create_sing_frame_volume(SCORE, q, TALK_STYLE), quorlith_core.StyleNotFoundError),
    (lambda s, q: s.frame_synthesis(q, STREAMING_STYLE), quorlith_core.StyleNotFoundError),
    (lambda s, q: s.create_sing_frame_audio_query(SCORE, TALK_STYLE), quorlith_core.StyleNotFoundError),
])
def test_singing_errors_in_order(shared_synthesizer, call, error):
    query = shared_synthesizer.create_sing_frame_audio_query(SCORE, SING_STYLE)
    with pytest.raises(error):
        call(shared_synthesizer, query)


def test_empty_frame_query(shared_synthesizer):
    empty = FrameAudioQuery(f0=[], volume=[], phonemes=[], volume_scale=1.0, output_sampling_rate=24000,
                            output_stereo=False)
    wav = shared_synthesizer.frame_synthesis(empty, SING_STYLE)
    assert len(wav) == 44 and struct.unpack_from("<I", wav, 40)[0] == 0
    with pytest.raises(quorlith_core.StyleNotFoundError):
        shared_synthesizer.frame_synthesis(empty, 99)


def test_frame_synthesis_output_options(shared_synthesizer):
    query = shared_synthesizer.create_sing_frame_audio_query(SCORE, SING_STYLE)
    mono = shared_synthesizer.frame_synthesis(query, SING_STYLE)
    loud = dataclasses.replace(query, output_sampling_rate=48000, output_stereo=True, volume_scale=2.0)
    wav = shared_synthesizer.frame_synthesis(loud, SING_STYLE)
    assert len(wav) - 44 == 4 * (len(mono) - 44)


def valid_arguments(s):
    """Each member with arguments it accepts, and with one argument it refuses."""
    query = s.create_audio_query("あ", TALK_STYLE)
    feature = s.create_audio_feature(s.create_audio_query("あ", STREAMING_STYLE), STREAMING_STYLE)
    frame_query = s.create_sing_frame_audio_query(SCORE, SING_STYLE)
    phrases = query.accent_phrases
    return [
        ("metas", (), None),
        ("is_loaded_voice_model", (__import__("uuid").uuid4(),), ("x",)),
        ("unload_voice_model", (__import__("uuid").uuid4(),), ("x",)),
        ("synthesis", (query, 0), (1, 0)),
        ("tts", ("あ", 0), ("あ", -1)),
        ("tts_from_kana", ("ア'", 0), (b"a", 0)),
        ("create_audio_query", ("あ", 0), ("あ", 2**32)),
        ("create_audio_query_from_kana", ("ア'", 0), (None, 0)),
        ("create_accent_phrases", ("あ", 0), ("あ", 1.0)),
        ("create_accent_phrases_from_kana", ("ア'", 0), ("ア'", "0")),
        ("replace_mora_data", (phrases, 0), (tuple(phrases), 0)),
        ("replace_phoneme_length", (phrases, 0), ([1], 0)),
        ("replace_mora_pitch", (phrases, 0), (phrases, None)),
        ("create_audio_feature", (query, STREAMING_STYLE), (AudioQuery, STREAMING_STYLE)),
        ("render", (feature,), ([],)),
        ("streaming_synthesis", (query, STREAMING_STYLE), (query, STREAMING_STYLE, 0.1)),
        ("create_sing_frame_audio_query", (SCORE, SING_STYLE), (1, SING_STYLE)),
        ("create_sing_frame_f0", (SCORE, frame_query, SING_STYLE), (SCORE, 1, SING_STYLE)),
        ("create_sing_frame_volume", (SCORE, frame_query, SING_STYLE), (SCORE, frame_query, -5)),
        ("frame_synthesis", (frame_query, SING_STYLE), (SCORE, SING_STYLE)),
    ]


def test_every_member_refuses_a_closed_synthesizer(synthesizer, demo_voice_path):
    from quorlith_core.blocking import VoiceModelFile

    rows = valid_arguments(synthesizer)
    synthesizer.close()
    with VoiceModelFile.open(demo_voice_path) as model:
        rows.append(("load_voice_model", (model,), ("model",)))
        for name, good, bad in rows:
            member = getattr(synthesizer, name)
            with pytest.raises(ValueError, match="^The `Synthesizer` is closed$"):
                member(*good)
            if bad is not None:
                with pytest.raises(Exception) as info:
                    member(*bad)
                assert "is closed" not in str(info.value), name
    for getter in ["open_jtalk", "is_gpu_mode"]:
        with pytest.raises(ValueError, match="^The `Synthesizer` is closed$"):
            getattr(synthesizer, getter)
