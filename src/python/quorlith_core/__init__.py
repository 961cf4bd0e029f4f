"""quorlith_core: Japanese text-to-speech.

The classes that do the work are in the two flavours `quorlith_core.blocking`
(every call runs to completion on the calling thread) and `quorlith_core.asyncio`
(heavy calls return awaitables). This module holds the data classes that they
take and return, the exceptions they raise, and the audio feature classes.
"""

from ._native import (
    FRAME_RATE,
    AnalyzeTextError,
    AudioFeature,
    AudioFeatureSlice,
    GetSupportedDevicesError,
    GpuSupportError,
    IncompatibleQueriesError,
    InitInferenceRuntimeError,
    InvalidModelDataError,
    InvalidModelFormatError,
    InvalidQueryError,
    InvalidWordError,
    LoadUserDictError,
    ModelAlreadyLoadedError,
    ModelNotFoundError,
    NotLoadedOpenjtalkDictError,
    OpenZipFileError,
    ParseKanaError,
    ReadZipEntryError,
    RunModelError,
    SaveUserDictError,
    StyleAlreadyLoadedError,
    StyleNotFoundError,
    UseUserDictError,
    WordNotFoundError,
    __version__,
)
from ._models import *  # noqa: F401,F403  (the data classes; see _models.__all__)
from ._models import __all__ as _model_names
from . import asyncio, blocking  # noqa: F401

__all__ = [
    "FRAME_RATE",
    "AudioFeature",
    "AudioFeatureSlice",
    *_model_names,
    # The exceptions, in the order the native module lists them.
    "NotLoadedOpenjtalkDictError",
    "GpuSupportError",
    "InitInferenceRuntimeError",
    "OpenZipFileError",
    "ReadZipEntryError",
    "ModelAlreadyLoadedError",
    "StyleAlreadyLoadedError",
    "InvalidModelFormatError",
    "InvalidModelDataError",
    "GetSupportedDevicesError",
    "StyleNotFoundError",
    "ModelNotFoundError",
    "RunModelError",
    "AnalyzeTextError",
    "ParseKanaError",
    "LoadUserDictError",
    "SaveUserDictError",
    "WordNotFoundError",
    "UseUserDictError",
    "InvalidWordError",
    "InvalidQueryError",
    "IncompatibleQueriesError",
]
