import importlib
import sys

import quorlith_core
import quorlith_core._native as native

EXCEPTIONS = [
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

FUNCTIONS = [
    "_audio_query_from_accent_phrases",
    "_audio_query_from_json",
    "_audio_query_to_json",
    "audio_query_frame_length",
    "_validate_audio_query",
    "_validate_accent_phrase",
    "_validate_mora",
    "_validate_user_dict_word",
    "_validate_score",
    "_validate_note",
    "_validate_frame_audio_query",
    "_validate_frame_phoneme",
    "_to_zenkaku",
    "wav_from_s16le",
    "ensure_compatible",
]

FLAVOUR_CLASSES = [
    "Synthesizer",
    "Onnxruntime",
    "OpenJtalk",
    "VoiceModelFile",
    "UserDict",
    "SynthesisStream",
]


def test_all_lists_every_attribute_in_order():
    added = [name for name in native.__all__ if name not in FUNCTIONS]
    assert added == [
        "__version__",
        "FRAME_RATE",
        "_ReservedFields",
        "AudioFeature",
        "AudioFeatureSlice",
        *EXCEPTIONS,
        "quorlith_core._native.blocking",
        "quorlith_core._native.asyncio",
    ]
    functions = [name for name in native.__all__ if name in FUNCTIONS]
    assert functions == [name for name in FUNCTIONS if hasattr(native, name)]
    assert native.__all__[5 : 5 + len(functions)] == functions
    for name in native.__all__:
        assert hasattr(native, name), name


def test_all_holds_44_names_once_the_functions_exist():
    if not all(hasattr(native, name) for name in FUNCTIONS):
        return
    assert len(native.__all__) == 44


def test_constants():
    assert native.FRAME_RATE == 93.75 and type(native.FRAME_RATE) is float
    assert native.__version__ == "0.17.1"
    assert quorlith_core.FRAME_RATE is native.FRAME_RATE
    assert quorlith_core.__version__ == "0.17.1"
    assert native.__doc__ == ""


def test_submodules_live_in_sys_modules_only():
    assert not hasattr(native, "blocking")
    assert not hasattr(native, "asyncio")
    for flavour in ("blocking", "asyncio"):
        name = "quorlith_core._native." + flavour
        sub = sys.modules[name]
        assert sub.__name__ == name
        assert getattr(native, name) is sub
        assert importlib.import_module(name) is sub
        assert getattr(sub, "__all__", []) == [c for c in FLAVOUR_CLASSES if hasattr(sub, c)]


def test_reimport_gives_the_same_objects():
    names = ["quorlith_core._native", "quorlith_core._native.blocking", "quorlith_core._native.asyncio"]
    before = [sys.modules[n] for n in names]
    classes = [native.AudioFeature, native.InvalidQueryError]
    for n in names:
        del sys.modules[n]
    try:
        again = importlib.import_module("quorlith_core._native")
        assert again is before[0]
        assert [again.AudioFeature, again.InvalidQueryError] == classes
        # The submodules are not entered into sys.modules again.
        assert "quorlith_core._native.blocking" not in sys.modules
    finally:
        for n, m in zip(names, before):
            sys.modules[n] = m


def test_package_reexports_the_same_objects():
    for name in ["AudioFeature", "AudioFeatureSlice", *EXCEPTIONS]:
        assert getattr(quorlith_core, name) is getattr(native, name), name
        assert name in quorlith_core.__all__
    for flavour in ("blocking", "asyncio"):
        package_module = importlib.import_module("quorlith_core." + flavour)
        sub = sys.modules["quorlith_core._native." + flavour]
        for name in getattr(sub, "__all__", []):
            assert getattr(package_module, name) is getattr(sub, name)


def test_import_starts_nothing(python):
    result = python(
        """
        import threading, sys
        before = threading.active_count()
        import quorlith_core
        assert threading.active_count() == before
        print("ok")
        """
    )
    assert result.stdout.strip() == "ok", result.stderr


def test_installed_beside_the_extension():
    import pathlib

    here = pathlib.Path(native.__file__).parent
    assert native.__file__.endswith(".abi3.so")
    assert (here / "libquorlith_onnxruntime.so").is_file()
    helper = here / "ql_mecab_dict_index"
    assert helper.is_file() and helper.stat().st_mode & 0o111
    assert (here / "py.typed").is_file()
