"""The records that callers pass to the library and get back from it.

Plain data classes: the fields keep the order of the library's own records (the
library reads them in that order), every field can be given by keyword, and nothing
is checked here (the library checks a record when it reads it; the ``_validate_*``
functions run the same checks alone). Optional fields that precede required ones
(``Mora.consonant``, ``Note.id``, ...) default to None and are keyword-only.
"""

from __future__ import annotations

import dataclasses
from typing import List, Literal, Optional

__all__ = [
    "AccentPhrase",
    "AudioQuery",
    "CharacterMeta",
    "FrameAudioQuery",
    "FramePhoneme",
    "Mora",
    "Note",
    "Score",
    "StyleMeta",
    "SupportedDevices",
    "UserDictWord",
]

StyleType = Literal["talk", "singing_teacher", "frame_decode", "sing", "streaming_talk"]
UserDictWordType = Literal["PROPER_NOUN", "COMMON_NOUN", "VERB", "ADJECTIVE", "SUFFIX"]


@dataclasses.dataclass
class Mora:
    """One mora: its text, phonemes, lengths in seconds and pitch."""

    text: str
    consonant: Optional[str] = dataclasses.field(default=None, kw_only=True)
    consonant_length: Optional[float] = dataclasses.field(default=None, kw_only=True)
    vowel: str
    vowel_length: float
    pitch: float


@dataclasses.dataclass
class AccentPhrase:
    """Moras sharing one accent; ``accent`` is the 1-based position of its nucleus."""

    moras: List[Mora]
    accent: int
    pause_mora: Optional[Mora] = None
    is_interrogative: bool = False


@dataclasses.dataclass
class AudioQuery:
    """An utterance to synthesise, with its scales and output settings."""

    accent_phrases: List[AccentPhrase]
    speed_scale: float = 1.0
    pitch_scale: float = 0.0
    intonation_scale: float = 1.0
    volume_scale: float = 1.0
    pre_phoneme_length: float = 0.1
    post_phoneme_length: float = 0.1
    output_sampling_rate: int = 24000
    output_stereo: bool = False
    kana: Optional[str] = None


@dataclasses.dataclass
class Note:
    """A note of a score: ``key`` 0 to 127 (None for a rest), ``lyric`` one mora or ""."""

    id: Optional[str] = dataclasses.field(default=None, kw_only=True)
    key: Optional[int] = dataclasses.field(default=None, kw_only=True)
    lyric: str
    frame_length: int


@dataclasses.dataclass
class Score:
    """The notes of a song, beginning with a rest."""

    notes: List[Note]


@dataclasses.dataclass
class FramePhoneme:
    """A phoneme and how many frames it lasts."""

    phoneme: str
    frame_length: int
    note_id: Optional[str] = None


@dataclasses.dataclass
class FrameAudioQuery:
    """A song as frames: pitch and volume per frame, and the phonemes."""

    f0: List[float]
    volume: List[float]
    phonemes: List[FramePhoneme]
    volume_scale: float
    output_sampling_rate: int
    output_stereo: bool


@dataclasses.dataclass
class StyleMeta:
    """One style of a speaker."""

    id: int
    name: str
    type: StyleType
    order: Optional[int] = None


@dataclasses.dataclass
class CharacterMeta:
    """A speaker of a voice model and its styles."""

    name: str
    styles: List[StyleMeta]
    version: str
    speaker_uuid: str
    order: Optional[int] = None


@dataclasses.dataclass
class UserDictWord:
    """A word of a user dictionary; ``priority`` runs from 0 to 10."""

    surface: str
    pronunciation: str
    accent_type: int
    word_type: UserDictWordType
    priority: int


@dataclasses.dataclass
class SupportedDevices:
    """The devices the loaded runtime can run on."""

    cpu: bool
    cuda: bool
    dml: bool
    _reserved: object = dataclasses.field(default=None, repr=False, compare=False)
