"""Reading Python records into the library and writing them back, as tables of cases
run through the module functions."""

import dataclasses
import subprocess
import sys
import typing

import pytest

import quorlith_core
from quorlith_core import AccentPhrase, AudioQuery, FramePhoneme, Mora, Note, Score
from quorlith_core import _native as native


def mora(**changes):
    base = Mora(text="カ", consonant="k", consonant_length=0.05, vowel="a", vowel_length=0.1, pitch=5.0)
    return dataclasses.replace(base, **changes)


def query(phrases=None, **changes):
    if phrases is None:
        phrases = [AccentPhrase(moras=[mora()], accent=1)]
    return dataclasses.replace(AudioQuery(accent_phrases=phrases), **changes)


def reading_cause(validate, value, term):
    """The reader's failure behind InvalidQueryError, as (class, text)."""
    with pytest.raises(quorlith_core.InvalidQueryError) as excinfo:
        validate(value)
    assert str(excinfo.value) == f"不正な{term}です"
    cause = excinfo.value.__cause__
    return type(cause), str(cause)


INVALID_TYPE_BOOL = "invalid type: integer `1`, expected a boolean"


@pytest.mark.parametrize(
    "value, cause",
    [
        # Mapping entries are read last to first: the later bad field is reported.
        (mora(vowel="x", pitch="high"), 'invalid type: string "high", expected f32'),
        (mora(vowel="x"), 'invalid value: string "x", expected a string that represents a non-consonant phoneme'),
        (mora(consonant="a"), 'invalid value: string "a", expected a string that represents a consonant'),
        (mora(pitch=1e39), "Number is infinite"),
        (mora(vowel_length=-1e-50), "Number is negative"),
        (mora(vowel_length=-0.0), "Number is negative"),
        (mora(vowel_length=float("nan")), "Number is NaN"),
        (mora(text=None), "invalid type: Option value, expected a string"),
        (mora(text=["a"]), "invalid type: sequence, expected a string"),
        (mora(pitch={"x": 1}), "invalid type: map, expected f32"),
    ],
)
def test_mora_reading_failures(value, cause):
    assert reading_cause(native._validate_mora, value, "モーラ") == (RuntimeError, cause)


@pytest.mark.parametrize(
    "value",
    [
        mora(consonant=None, consonant_length=None),
        mora(text="abc"),
        mora(vowel="silence", consonant=None, consonant_length=None),
        mora(vowel_length=1e-50, consonant_length=0.0),
        mora(pitch=-1.5, vowel_length=2),
    ],
)
def test_mora_reading_accepts(value):
    assert native._validate_mora(value) is None


def test_interpreter_errors_while_reading_are_the_cause():
    cls, _ = reading_cause(native._validate_mora, mora(pitch=2**63), "モーラ")
    assert cls is OverflowError


def test_f32_values_are_widened_exactly():
    written = native._audio_query_from_json(native._audio_query_to_json(query(speed_scale=0.1)))
    assert written.speed_scale == 0.10000000149011612
    assert written.accent_phrases[0].moras[0].consonant_length == 0.05000000074505806
    assert isinstance(written.output_sampling_rate, int)
    read_int = native._audio_query_from_json(native._audio_query_to_json(query(speed_scale=2)))
    assert read_int.speed_scale == 2.0 and isinstance(read_int.speed_scale, float)


@pytest.mark.parametrize(
    "changes, cause",
    [
        (dict(output_stereo=1), INVALID_TYPE_BOOL),
        (dict(output_sampling_rate=0), "invalid value: integer `0`"),
        (dict(output_sampling_rate=-24000), "invalid value: integer `-24000`"),
        (dict(output_sampling_rate=2**32), "invalid value: integer `4294967296`"),
        (dict(accent_phrases=(1,)), "invalid type: integer `1`, expected struct AccentPhrase"),
        (dict(accent_phrases="ab"), 'invalid type: string "ab", expected a sequence'),
        (
            dict(accent_phrases=[{"moras": [], "accent": 1, "is_interrogative": 1}]),
            INVALID_TYPE_BOOL,
        ),
        (dict(accent_phrases=[{"moras": []}]), "missing field `accent`"),
        (dict(accent_phrases=[[[], 1]]), "invalid length 2, expected struct AccentPhrase with 4 elements"),
        (dict(accent_phrases=[{"moras": [], "accent": -1}]), "invalid value: integer `-1`, expected a nonzero usize"),
        # Nested keys are not converted: the mora reader wants its own names.
        (
            dict(accent_phrases=[{"moras": [{"text": "ア", "vowel": "a", "vowelLength": 0.1, "pitch": 0.0}], "accent": 1}]),
            "missing field `vowel_length`",
        ),
        (dict(accent_phrases=[{"moras": [], "accent": 1, 5: 1}]), "invalid type: integer `5`, expected field identifier"),
    ],
)
def test_audio_query_reading_failures(changes, cause):
    cls, text = reading_cause(native._validate_audio_query, query(**changes), "AudioQuery")
    assert cls is RuntimeError
    assert text.startswith(cause)


def test_audio_query_inner_forms_are_read():
    as_dicts = [{"moras": [dataclasses.asdict(mora())], "accent": 1}]
    assert native._audio_query_to_json(query(accent_phrases=as_dicts)) == native._audio_query_to_json(query())
    as_tuples = [([("カ", "k", 0.05, "a", 0.1, 5.0)], 1, None)]
    assert native._audio_query_to_json(query(accent_phrases=as_tuples)) == native._audio_query_to_json(query())
    nested = [{"AccentPhrase": {"moras": [dataclasses.asdict(mora())], "accent": 1}}]
    assert native._validate_audio_query(query(accent_phrases=nested)) is None


def test_top_level_keys_are_converted():
    @dataclasses.dataclass
    class NoSpeed:
        accent_phrases: list
        pitch_scale: float = 0.0

    cls, text = reading_cause(native._validate_audio_query, NoSpeed([]), "AudioQuery")
    assert text == "missing field `speedScale`"

    @dataclasses.dataclass
    class CamelQuery:
        accent_phrases: list
        speedScale: float = 1.0
        pitchScale: float = 0.0
        intonationScale: float = 1.0
        volumeScale: float = 1.0
        prePhonemeLength: float = 0.1
        postPhonemeLength: float = 0.1
        outputSamplingRate: int = 24000
        outputStereo: bool = False

    assert native._validate_audio_query(CamelQuery([])) is None


def test_unsupported_types_are_a_panic():
    phrases = [{"moras": [], "accent": 1, "extra": b"x"}]
    with pytest.raises(BaseException) as excinfo:
        native._validate_audio_query(query(accent_phrases=phrases))
    assert not isinstance(excinfo.value, Exception)
    assert str(excinfo.value) == "internal error: entered unreachable code: Unsupported type: <class 'bytes'>"


def test_objects_with_dict_or_slots_are_mappings():
    class Plain:
        def __init__(self):
            self.moras = []
            self.accent = 1

    class Slotted:
        __slots__ = ("moras", "accent")

        def __init__(self):
            self.moras = []
            self.accent = 1

    expected = native._audio_query_to_json(query(accent_phrases=[AccentPhrase([], 1)] * 2))
    assert native._audio_query_to_json(query(accent_phrases=[Plain(), Slotted()])) == expected


def test_argument_forms():
    with pytest.raises(TypeError, match=r"^argument 'audio_query': "):
        native._validate_audio_query(dataclasses.asdict(query()))
    with pytest.raises(TypeError, match=r"^argument 'accent_phrases': 'tuple' object cannot be cast as 'list'$"):
        native._audio_query_from_accent_phrases(tuple(query().accent_phrases))
    with pytest.raises(TypeError, match=r"^argument 'accent_phrases': "):
        native._audio_query_from_accent_phrases([{"moras": [], "accent": 1}])
    with pytest.raises(quorlith_core.InvalidQueryError, match="^不正なアクセント句です$"):
        native._audio_query_from_accent_phrases([AccentPhrase(moras=[mora(vowel="x")], accent=1)])


def frame_phoneme_cause(value):
    return reading_cause(native._validate_frame_phoneme, value, "FramePhoneme")


@pytest.mark.parametrize(
    "value, cause",
    [
        (FramePhoneme("pau", 2**53), "Integer type conversion fail"),
        (FramePhoneme("pau", 2**64), "Integer type conversion fail"),
        (FramePhoneme("pau", -1), "invalid value: integer `-1`, expected u64"),
        (FramePhoneme("pau", 1.0), "invalid type: floating point `1.0`, expected u64"),
        (FramePhoneme("pau", True), "invalid type: boolean `true`, expected u64"),
        (FramePhoneme("SIL", 1), 'invalid value: string "SIL", expected a string that represents a phoneme'),
        (FramePhoneme("ka", 1), 'invalid value: string "ka", expected a string that represents a phoneme'),
        (FramePhoneme("a", 1, note_id=3), "invalid type: integer `3`, expected a string"),
    ],
)
def test_frame_phoneme_reading_failures(value, cause):
    assert frame_phoneme_cause(value) == (RuntimeError, cause)


@pytest.mark.parametrize("phoneme", ["pau", "sil", "silB", "cl", "ky"])
def test_frame_phoneme_reading_accepts(phoneme):
    assert native._validate_frame_phoneme(FramePhoneme(phoneme, 2**53 - 1)) is None


KEY_EXPECTED = "expected an integer inside `0..=127`"
LYRIC_EXPECTED = "expected a string that represents zero or one mora kana"


@pytest.mark.parametrize(
    "note, cause",
    [
        (Note(key=128, lyric="ア", frame_length=1), f"invalid value: integer `128`, {KEY_EXPECTED}"),
        (Note(key=-1, lyric="ア", frame_length=1), f"invalid value: integer `-1`, {KEY_EXPECTED}"),
        (Note(key=True, lyric="ア", frame_length=1), f"invalid type: boolean `true`, {KEY_EXPECTED}"),
        (Note(key=60.0, lyric="ア", frame_length=1), f"invalid type: floating point `60.0`, {KEY_EXPECTED}"),
        (Note(key=60, lyric="アイ", frame_length=1), f'invalid value: string "アイ", {LYRIC_EXPECTED}'),
        (Note(key=60, lyric="a", frame_length=1), f'invalid value: string "a", {LYRIC_EXPECTED}'),
        (Note(key=60, lyric=1, frame_length=1), f"invalid type: integer `1`, {LYRIC_EXPECTED}"),
        (Note(id=1, key=60, lyric="ア", frame_length=1), "invalid type: integer `1`, expected a string"),
    ],
)
def test_note_reading_failures(note, cause):
    assert reading_cause(native._validate_note, note, "ノート") == (RuntimeError, cause)


def test_score_reading():
    assert reading_cause(native._validate_score, Score(notes=[[None, None]]), "楽譜") == (
        RuntimeError,
        "invalid length 2, expected struct Note with 4 elements",
    )

    @dataclasses.dataclass
    class NoNotes:
        other: int = 0

    assert reading_cause(native._validate_score, NoNotes(), "楽譜") == (RuntimeError, "missing field `notes`")
    # A missing lyric is named; the mapping of a note may leave out id and key.
    notes = [{"frame_length": 1, "lyric": ""}, {"frame_length": 1}]
    assert reading_cause(native._validate_score, Score(notes=notes), "楽譜") == (
        RuntimeError,
        "missing field `lyric`",
    )
    assert native._validate_score(Score(notes=[{"frame_length": 1, "lyric": ""}])) is None


def frame_query(**changes):
    base = quorlith_core.FrameAudioQuery(
        f0=[0.0, 1.0],
        volume=[-3.0, 0.5],
        phonemes=[FramePhoneme("pau", 2)],
        volume_scale=1.0,
        output_sampling_rate=24000,
        output_stereo=False,
    )
    return dataclasses.replace(base, **changes)


@pytest.mark.parametrize(
    "changes, cause",
    [
        (dict(f0=[-0.0]), "Number is negative"),
        (dict(f0=[float("nan")]), "Number is NaN"),
        (dict(f0=[1e39]), "Number is infinite"),
        (dict(f0=["a"]), 'invalid type: string "a", expected f32'),
        (dict(f0=1.0), "invalid type: floating point `1.0`, expected a sequence"),
        (dict(volume=[float("inf")]), "Number is infinite"),
        (dict(volume_scale=None), "invalid type: Option value, expected f32"),
        (dict(output_stereo=1), INVALID_TYPE_BOOL),
        (dict(output_sampling_rate=44100), "invalid value: integer `44100`, expected a 32-bit unsigned integer that is a non-zero multiple of 24000"),
        # The last field listed is reported first.
        (dict(f0=[-1.0], output_stereo=1), INVALID_TYPE_BOOL),
    ],
)
def test_frame_audio_query_reading_failures(changes, cause):
    assert reading_cause(native._validate_frame_audio_query, frame_query(**changes), "FrameAudioQuery") == (
        RuntimeError,
        cause,
    )


def test_frame_audio_query_keys():
    # Only the top-level keys are converted; a frame phoneme keeps its own names.
    phonemes = [{"phoneme": "pau", "frameLength": 2}]
    assert reading_cause(native._validate_frame_audio_query, frame_query(phonemes=phonemes), "FrameAudioQuery") == (
        RuntimeError,
        "missing field `frame_length`",
    )

    @dataclasses.dataclass
    class CamelFrameQuery:
        f0: list
        volume: list
        phonemes: list
        volumeScale: float = 1.0
        outputSamplingRate: int = 24000
        outputStereo: bool = False

    assert native._validate_frame_audio_query(CamelFrameQuery([0.0], [0.0], [FramePhoneme("pau", 1)])) is None

    @dataclasses.dataclass
    class NoStereo:
        f0: list
        volume: list
        phonemes: list
        volume_scale: float = 1.0
        output_sampling_rate: int = 24000

    assert reading_cause(native._validate_frame_audio_query, NoStereo([], [], []), "FrameAudioQuery") == (
        RuntimeError,
        "missing field `outputStereo`",
    )


def test_numpy_booleans_are_accepted_without_importing_numpy():
    numpy = pytest.importorskip("numpy")
    assert native.audio_query_frame_length(query(), numpy.bool_(True)) > 0
    assert native.wav_from_s16le(b"", 24000, numpy.bool_(False))[22] == 1
    script = (
        "import sys, quorlith_core\n"
        "from quorlith_core import _native\n"
        "_native._to_zenkaku('a')\n"
        "print('numpy' in sys.modules)\n"
    )
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "False"


def test_data_classes():
    fields = lambda cls: [f.name for f in dataclasses.fields(cls)]
    assert fields(AudioQuery) == [
        "accent_phrases", "speed_scale", "pitch_scale", "intonation_scale", "volume_scale",
        "pre_phoneme_length", "post_phoneme_length", "output_sampling_rate", "output_stereo", "kana",
    ]
    assert fields(AccentPhrase) == ["moras", "accent", "pause_mora", "is_interrogative"]
    assert fields(Mora) == ["text", "consonant", "consonant_length", "vowel", "vowel_length", "pitch"]
    assert fields(quorlith_core.FrameAudioQuery) == [
        "f0", "volume", "phonemes", "volume_scale", "output_sampling_rate", "output_stereo",
    ]
    assert fields(Note) == ["id", "key", "lyric", "frame_length"]
    assert fields(quorlith_core.CharacterMeta) == ["name", "styles", "version", "speaker_uuid", "order"]
    assert fields(quorlith_core.StyleMeta) == ["id", "name", "type", "order"]
    assert fields(quorlith_core.UserDictWord) == ["surface", "pronunciation", "accent_type", "word_type", "priority"]
    devices = quorlith_core.SupportedDevices(cpu=True, cuda=False, dml=False, _reserved=None)
    assert devices == quorlith_core.SupportedDevices(True, False, False)
    assert AudioQuery(accent_phrases=[]) == AudioQuery([], 1.0, 0.0, 1.0, 1.0, 0.1, 0.1, 24000, False, None)
    # No checks of their own.
    assert Mora(text=1, consonant=2, consonant_length=3, vowel=4, vowel_length=5, pitch=6).text == 1
