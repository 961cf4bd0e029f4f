"""The module-level functions: JSON text of audio queries, validators, frame counts,
WAV wrapping and full-width text."""

import dataclasses
import logging
import struct

import pytest

import quorlith_core
from quorlith_core import (
    AccentPhrase,
    AudioQuery,
    FrameAudioQuery,
    FramePhoneme,
    Mora,
    Note,
    Score,
    UserDictWord,
)
from quorlith_core import _native as native

ONE_MORA_JSON = (
    '{"accent_phrases":[{"moras":[{"text":"ア","consonant":null,"consonant_length":null,'
    '"vowel":"a","vowel_length":0.1,"pitch":5.0}],"accent":1,"pause_mora":null,'
    '"is_interrogative":false}],"speedScale":1.0,"pitchScale":0.0,"intonationScale":1.0,'
    '"volumeScale":1.0,"prePhonemeLength":0.1,"postPhonemeLength":0.1,'
    '"outputSamplingRate":24000,"outputStereo":false,"kana":null}'
)


def one_mora_query(**changes):
    mora = Mora(
        text="ア", consonant=None, consonant_length=None, vowel="a", vowel_length=0.1, pitch=5.0
    )
    query = AudioQuery(accent_phrases=[AccentPhrase(moras=[mora], accent=1)])
    return dataclasses.replace(query, **changes)


def cause_text(excinfo):
    cause = excinfo.value.__cause__
    assert cause is not None
    return str(cause)


def test_audio_query_json_round_trip():
    text = native._audio_query_to_json(one_mora_query())
    assert text == ONE_MORA_JSON
    back = native._audio_query_from_json(text)
    assert isinstance(back, AudioQuery)
    assert native._audio_query_to_json(back) == ONE_MORA_JSON
    assert back.kana is None
    assert back.accent_phrases[0].moras[0].vowel_length == 0.10000000149011612
    assert isinstance(back.accent_phrases[0].moras[0], Mora)


def test_audio_query_from_json_accepts_missing_kana_and_unknown_keys():
    without_kana = ONE_MORA_JSON.replace(',"kana":null', "")
    assert native._audio_query_from_json(without_kana).kana is None
    extra = ONE_MORA_JSON.replace('"kana":null', '"kana":null,"extra":[1,{"a":2}]')
    assert native._audio_query_from_json(extra) == native._audio_query_from_json(ONE_MORA_JSON)


@pytest.mark.parametrize(
    "text, starts, ends",
    [
        ("", "EOF while parsing a value", " at line 1 column 0"),
        (
            ONE_MORA_JSON.replace('"speedScale":1.0', '"speedScale":1.0,"speedScale":1.0'),
            "duplicate field `speedScale`",
            None,
        ),
        (ONE_MORA_JSON.replace('"speedScale":1.0', '"speedScale":-1'), None, None),
        (ONE_MORA_JSON.replace("24000", "44100"), "invalid value: integer `44100`", None),
        (ONE_MORA_JSON.replace('"outputStereo":false,', ""), "missing field `outputStereo`", None),
    ],
)
def test_audio_query_from_json_errors(text, starts, ends):
    with pytest.raises(ValueError) as excinfo:
        native._audio_query_from_json(text)
    message = str(excinfo.value)
    assert type(excinfo.value) is ValueError
    assert " at line " in message and " column " in message
    if starts:
        assert message.startswith(starts)
    if ends:
        assert message.endswith(ends)
    if '"speedScale":-1' in text:
        assert "Number is negative" in message


ARRAY_FORM = "[[],1.0,0.0,1.0,1.0,0.1,0.1,24000,false,null]"
PITCH_KEY = '"pitchScale":'
# Columns count bytes, 1-based, at the offending token (for a number: its last byte).
ONE_MORA_BYTES = ONE_MORA_JSON.encode()


@pytest.mark.parametrize(
    "text, message",
    [
        ("{", "EOF while parsing an object at line 1 column 1"),
        ("1", "invalid type: integer `1`, expected struct AudioQuery at line 1 column 1"),
        ("[]", "invalid length 0, expected struct AudioQuery with 10 elements at line 1 column 2"),
        (ARRAY_FORM[:-1] + ",1]", f"trailing characters at line 1 column {len(ARRAY_FORM) + 1}"),
        (ONE_MORA_JSON + "x", f"trailing characters at line 1 column {len(ONE_MORA_BYTES) + 1}"),
        ('{\n  "accent_phrases": 1\n}', "invalid type: integer `1`, expected a sequence at line 2 column 21"),
        (
            ONE_MORA_JSON.replace('"pitchScale":0.0', '"pitchScale":1e39'),
            f"Number is infinite at line 1 column {ONE_MORA_BYTES.index(PITCH_KEY.encode()) + len(PITCH_KEY) + 4}",
        ),
    ],
)
def test_audio_query_from_json_positions(text, message):
    with pytest.raises(ValueError) as excinfo:
        native._audio_query_from_json(text)
    assert str(excinfo.value) == message


def test_audio_query_from_json_forms():
    from_array = native._audio_query_from_json(ARRAY_FORM)
    assert native._audio_query_to_json(from_array) == native._audio_query_to_json(
        AudioQuery(accent_phrases=[])
    )
    # White space around tokens is allowed.
    spaced = " \n" + ONE_MORA_JSON.replace(",", " ,\n\t").replace(":", " : ") + "\n "
    assert native._audio_query_from_json(spaced) == native._audio_query_from_json(ONE_MORA_JSON)
    # Ignored values may nest up to the reader's limit, the query counting as one level.
    nested = lambda levels: ONE_MORA_JSON[:-1] + ',"x":' + "[" * levels + "]" * levels + "}"
    assert native._audio_query_from_json(nested(126)).kana is None
    with pytest.raises(ValueError, match="^recursion limit exceeded at line 1 column "):
        native._audio_query_from_json(nested(127))


def test_audio_query_from_json_refuses_non_text():
    with pytest.raises(TypeError, match=r"^argument 'json': 'bytes' object cannot be cast as 'str'$"):
        native._audio_query_from_json(b"{}")


def test_audio_query_from_accent_phrases():
    query = native._audio_query_from_accent_phrases([])
    assert (query.accent_phrases, query.kana, query.speed_scale) == ([], "", 1.0)
    assert query.pre_phoneme_length == 0.10000000149011612
    query = native._audio_query_from_accent_phrases(one_mora_query().accent_phrases)
    assert query.kana == "ア'"
    assert query.speed_scale == 1.0 and query.output_sampling_rate == 24000


@pytest.mark.parametrize(
    "changes, cause",
    [
        (dict(speed_scale=-0.0), "Number is negative"),
        (dict(speed_scale=float("nan")), "Number is NaN"),
        (dict(pitch_scale=float("inf")), "Number is infinite"),
        (dict(output_stereo=1), "invalid type: integer `1`, expected a boolean"),
        (dict(speed_scale=True), "invalid type: boolean `true`, expected f32"),
        (
            dict(output_sampling_rate=44100),
            "invalid value: integer `44100`, expected "
            "a 32-bit unsigned integer that is a non-zero multiple of 24000",
        ),
        (
            dict(output_sampling_rate=48000.0),
            "invalid type: floating point `48000.0`, expected "
            "a 32-bit unsigned integer that is a non-zero multiple of 24000",
        ),
        (dict(kana=1), "invalid type: integer `1`, expected a string"),
    ],
)
def test_validate_audio_query_reading_failures(changes, cause):
    with pytest.raises(quorlith_core.InvalidQueryError) as excinfo:
        native._validate_audio_query(one_mora_query(**changes))
    assert str(excinfo.value) == "不正なAudioQueryです"
    assert type(excinfo.value.__cause__) is RuntimeError
    assert cause_text(excinfo) == cause


def test_validate_audio_query_accepts_and_warns(caplog):
    assert native._validate_audio_query(one_mora_query(speed_scale=0.0, pitch_scale=-1.5)) is None
    with caplog.at_level(logging.WARNING):
        assert native._validate_audio_query(one_mora_query(output_sampling_rate=48000)) is None
    assert "`output_sampling_rate` should be `DEFAULT_SAMPLING_RATE`" in caplog.text


def test_validate_audio_query_core_check():
    phrase = one_mora_query().accent_phrases[0]
    bad = dataclasses.replace(phrase, accent=2)
    with pytest.raises(quorlith_core.InvalidQueryError) as excinfo:
        native._validate_audio_query(one_mora_query(accent_phrases=[phrase, bad]))
    assert str(excinfo.value).startswith("不正なAudioQueryです")


def test_audio_query_frame_length():
    assert native.audio_query_frame_length(one_mora_query(), False) == 27
    pauses = one_mora_query(accent_phrases=[], pre_phoneme_length=0.048, post_phoneme_length=0.048)
    assert native.audio_query_frame_length(pauses, True) == 8
    assert native.audio_query_frame_length(one_mora_query(speed_scale=0.0), False) == 2**64 - 1
    with pytest.raises(TypeError, match=r"missing 1 required positional argument: "
                       r"'enable_interrogative_upspeak'"):
        native.audio_query_frame_length(one_mora_query())
    with pytest.raises(TypeError, match=r"^argument 'enable_interrogative_upspeak': "):
        native.audio_query_frame_length(one_mora_query(), 1)


def test_validate_mora():
    mora = one_mora_query().accent_phrases[0].moras[0]
    assert native._validate_mora(mora) is None
    with pytest.raises(quorlith_core.InvalidQueryError) as excinfo:
        native._validate_mora(dataclasses.replace(mora, consonant="k"))
    assert excinfo.value.__cause__ is None or type(excinfo.value.__cause__) is Exception
    with pytest.raises(TypeError, match=r"^argument 'mora': "):
        native._validate_mora(dataclasses.asdict(mora))
    with pytest.raises(quorlith_core.InvalidQueryError) as excinfo:
        native._validate_mora(dataclasses.replace(mora, vowel="x"))
    assert str(excinfo.value) == "不正なモーラです"
    assert cause_text(excinfo) == (
        'invalid value: string "x", expected a string that represents a non-consonant phoneme'
    )


def test_validate_accent_phrase():
    phrase = one_mora_query().accent_phrases[0]
    assert native._validate_accent_phrase(phrase) is None
    with pytest.raises(quorlith_core.InvalidQueryError) as excinfo:
        native._validate_accent_phrase(dataclasses.replace(phrase, accent=0))
    assert str(excinfo.value) == "不正なアクセント句です"
    assert cause_text(excinfo) == "invalid value: integer `0`, expected a nonzero usize"
    with pytest.raises(quorlith_core.InvalidQueryError) as excinfo:
        native._validate_accent_phrase(dataclasses.replace(phrase, accent=2))
    assert type(excinfo.value.__cause__) is Exception
    with pytest.raises(TypeError, match=r"^argument 'accent_phrase': "):
        native._validate_accent_phrase({"moras": [], "accent": 1})


def word(**changes):
    base = UserDictWord(
        surface="test", pronunciation="テスト", accent_type=1, word_type="COMMON_NOUN", priority=5
    )
    return dataclasses.replace(base, **changes)


@pytest.mark.parametrize("priority", [0, 10, True])
def test_validate_user_dict_word_accepts(priority):
    assert native._validate_user_dict_word(word(priority=priority)) is None


@pytest.mark.parametrize("priority", [11, -1, 10**30])
def test_validate_user_dict_word_priority(priority):
    with pytest.raises(quorlith_core.InvalidWordError) as excinfo:
        native._validate_user_dict_word(word(priority=priority, word_type="bad"))
    assert str(excinfo.value) == (
        "ユーザー辞書の単語のバリデーションに失敗しました: "
        f"優先度は0以上10以下である必要があります: {priority}"
    )
    assert excinfo.value.__cause__ is None


def test_validate_user_dict_word_errors():
    with pytest.raises(ValueError, match="proper_noun") as excinfo:
        native._validate_user_dict_word(word(word_type="proper_noun"))
    assert type(excinfo.value) is ValueError
    with pytest.raises(TypeError, match=r"^argument 'word': 'int' object cannot be cast as 'str'$"):
        native._validate_user_dict_word(word(surface=1))
    with pytest.raises(quorlith_core.InvalidWordError):
        native._validate_user_dict_word(word(pronunciation="test"))
    with pytest.raises(quorlith_core.InvalidWordError):
        native._validate_user_dict_word(word(accent_type=4))
    with pytest.raises(OverflowError):
        native._validate_user_dict_word(word(accent_type=-1))
    with pytest.raises(AttributeError):
        native._validate_user_dict_word(object())


def rest(frames=15):
    return Note(id=None, key=None, lyric="", frame_length=frames)


def frame_query(phonemes, **changes):
    total = sum(p.frame_length for p in phonemes)
    query = FrameAudioQuery(
        f0=[0.0] * total,
        volume=[0.0] * total,
        phonemes=phonemes,
        volume_scale=1.0,
        output_sampling_rate=24000,
        output_stereo=False,
    )
    return dataclasses.replace(query, **changes)


def test_validate_score_and_note():
    score = Score(notes=[rest(), Note(id="n1", key=60, lyric="ら", frame_length=10)])
    assert native._validate_score(score) is None
    with pytest.raises(quorlith_core.InvalidQueryError) as excinfo:
        native._validate_score(Score(notes=[Note(id=None, key=60, lyric="ア", frame_length=1)]))
    assert str(excinfo.value).startswith("不正な楽譜です")
    with pytest.raises(TypeError, match=r"^argument 'score': "):
        native._validate_score({"notes": []})
    assert native._validate_note(Note(id=None, key=127, lyric="あ", frame_length=1)) is None
    with pytest.raises(quorlith_core.InvalidQueryError) as excinfo:
        native._validate_note(Note(id=None, key=None, lyric="あ", frame_length=1))
    assert str(excinfo.value).startswith("不正なノートです")


def test_validate_frame_audio_query_warns(caplog):
    query = frame_query([FramePhoneme(phoneme="pau", frame_length=2)], output_sampling_rate=48000)
    with caplog.at_level(logging.WARNING):
        assert native._validate_frame_audio_query(query) is None
    assert "`output_sampling_rate` should be `DEFAULT_SAMPLING_RATE`" in caplog.text
    with pytest.raises(TypeError, match=r"^argument 'frame_audio_query': "):
        native._validate_frame_audio_query(dataclasses.asdict(query))


def test_ensure_compatible():
    score = Score(notes=[rest(), Note(id=None, key=60, lyric="ア", frame_length=10)])
    same = frame_query([FramePhoneme("pau", 15), FramePhoneme("a", 10)])
    assert native.ensure_compatible(score, same) is None
    other = frame_query([FramePhoneme("pau", 15), FramePhoneme("i", 10)])
    with pytest.raises(quorlith_core.IncompatibleQueriesError) as excinfo:
        native.ensure_compatible(score, other)
    assert str(excinfo.value) == "不正な楽譜とFrameAudioQueryの組み合わせです。異なる音素ID列です"
    not_rest = Score(notes=[Note(id=None, key=60, lyric="ア", frame_length=10)])
    with pytest.raises(quorlith_core.InvalidQueryError):
        native.ensure_compatible(not_rest, other)


def wav_header(data_size, rate, channels):
    return (
        b"RIFF"
        + struct.pack("<I", data_size + 36)
        + b"WAVEfmt "
        + struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * 2 * channels, 2 * channels, 16)
        + b"data"
        + struct.pack("<I", data_size)
    )


def test_wav_from_s16le():
    empty = native.wav_from_s16le(b"", 24000, False)
    assert empty == wav_header(0, 24000, 1)
    assert empty[:8] == b"RIFF\x24\x00\x00\x00"
    assert native.wav_from_s16le(b"\x01\x02\x03", 48000, True) == wav_header(3, 48000, 2) + b"\x01\x02\x03"

    class Pcm(bytes):
        pass

    assert native.wav_from_s16le(Pcm(b"\x00\x00"), 24000, False)[44:] == b"\x00\x00"


@pytest.mark.parametrize(
    "args, error, message",
    [
        ((bytearray(b""), 24000, False), TypeError,
         r"^argument 'pcm': 'bytearray' object cannot be cast as 'bytes'$"),
        ((memoryview(b""), 24000, False), TypeError, r"^argument 'pcm': "),
        ((b"", 2**32, False), OverflowError, r"^out of range integral type conversion attempted$"),
        ((b"", -1, False), OverflowError, r""),
        ((b"", 24000.0, False), TypeError, r"^argument 'sampling_rate': "),
        ((b"", 24000, 0), TypeError, r"^argument 'is_stereo': 'int' object cannot be cast as 'bool'$"),
    ],
)
def test_wav_from_s16le_argument_errors(args, error, message):
    with pytest.raises(error, match=message):
        native.wav_from_s16le(*args)


def test_to_zenkaku():
    assert native._to_zenkaku("abc 1!~") == "ａｂｃ　１！～"
    assert native._to_zenkaku(text="ｱ\t") == "ｱ\t"
    with pytest.raises(TypeError, match=r"^argument 'text': 'int' object cannot be cast as 'str'$"):
        native._to_zenkaku(1)
    with pytest.raises(UnicodeEncodeError):
        native._to_zenkaku("\ud800")


def test_function_signatures():
    assert native.wav_from_s16le.__text_signature__ == "(pcm, sampling_rate, is_stereo)"
    assert native._to_zenkaku.__doc__ is None
    with pytest.raises(TypeError, match=r"^_to_zenkaku\(\) got an unexpected keyword argument 'foo'$"):
        native._to_zenkaku("a", foo=1)
    with pytest.raises(TypeError, match=r"^_to_zenkaku\(\) takes 1 positional argument but 2 were given$"):
        native._to_zenkaku("a", "b")
