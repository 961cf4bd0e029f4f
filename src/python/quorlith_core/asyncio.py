"""The asyncio API: heavy calls return awaitables whose work runs on a pool of
worker threads.

    Synthesizer, Onnxruntime, OpenJtalk, VoiceModelFile, UserDict, SynthesisStream
"""

import sys as _sys

import quorlith_core._native  # noqa: F401  (makes the submodule below)

_classes = _sys.modules["quorlith_core._native.asyncio"]
__all__ = list(getattr(_classes, "__all__", []))
globals().update({name: getattr(_classes, name) for name in __all__})
del _classes
