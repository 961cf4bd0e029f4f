"""The blocking Synthesizer: construction, argument errors, closing, the getters and
the voice model members."""

import uuid

import pytest

import quorlith_core
from quorlith_core.blocking import OpenJtalk, Synthesizer, VoiceModelFile

DEMO_MODEL_ID = uuid.UUID("8f6c1e2a-4b3d-4e5f-9a7b-1c2d3e4f5a6b")


def test_signatures():
    assert Synthesizer.__text_signature__ == (
        "(onnxruntime, open_jtalk, *, acceleration_mode=..., cpu_num_threads=...)")
    expected = {
        "close": "($self)",
        "__enter__": "($self)",
        "__exit__": "($self, exc_type, exc_value, traceback)",
        "metas": "($self)",
        "load_voice_model": "($self, model, *, on_existing=...)",
        "unload_voice_model": "($self, voice_model_id)",
        "is_loaded_voice_model": "($self, voice_model_id)",
        "synthesis": "($self, audio_query, style_id, *, enable_interrogative_upspeak=...)",
        "tts": "($self, text, style_id, *, enable_interrogative_upspeak=...)",
        "tts_from_kana": "($self, kana, style_id, *, enable_interrogative_upspeak=...)",
        "create_audio_query": "($self, text, style_id)",
        "create_audio_query_from_kana": "($self, kana, style_id)",
        "create_accent_phrases": "($self, text, style_id)",
        "create_accent_phrases_from_kana": "($self, kana, style_id)",
        "replace_mora_data": "($self, accent_phrases, style_id)",
        "replace_phoneme_length": "($self, accent_phrases, style_id)",
        "replace_mora_pitch": "($self, accent_phrases, style_id)",
        "create_audio_feature": "($self, audio_query, style_id, *, enable_interrogative_upspeak=...)",
        "render": "($self, audio)",
        "streaming_synthesis": "($self, audio_query, style_id, *, start_offset=..., "
                               "segment_length=..., enable_interrogative_upspeak=...)",
        "create_sing_frame_audio_query": "($self, score, style_id)",
        "create_sing_frame_f0": "($self, score, frame_audio_query, style_id)",
        "create_sing_frame_volume": "($self, score, frame_audio_query, style_id)",
        "frame_synthesis": "($self, frame_audio_query, style_id)",
    }
    for name, signature in expected.items():
        assert getattr(Synthesizer, name).__text_signature__ == signature, name


def test_class_rules():
    assert Synthesizer.__module__ == "builtins"
    assert Synthesizer.__doc__ is None
    with pytest.raises(TypeError):

        class Derived(Synthesizer):  # noqa: F841
            pass


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda rt, oj, s: Synthesizer(),
         "Synthesizer.__new__() missing 2 required positional arguments: 'onnxruntime' and 'open_jtalk'"),
        (lambda rt, oj, s: Synthesizer(rt),
         "Synthesizer.__new__() missing 1 required positional argument: 'open_jtalk'"),
        (lambda rt, oj, s: Synthesizer(rt, oj, "CPU"),
         "Synthesizer.__new__() takes 2 positional arguments but 3 were given"),
        (lambda rt, oj, s: Synthesizer(rt, oj, mode="CPU"),
         "Synthesizer.__new__() got an unexpected keyword argument 'mode'"),
        (lambda rt, oj, s: Synthesizer("rt", oj),
         "argument 'onnxruntime': 'str' object cannot be cast as 'Onnxruntime'"),
        (lambda rt, oj, s: Synthesizer(rt, "oj"),
         "argument 'open_jtalk': 'str' object cannot be cast as 'OpenJtalk'"),
        (lambda rt, oj, s: Synthesizer(rt, oj, acceleration_mode=1),
         "argument 'acceleration_mode': 'int' object cannot be cast as 'str'"),
        (lambda rt, oj, s: s.load_voice_model(),
         "Synthesizer.load_voice_model() missing 1 required positional argument: 'model'"),
        (lambda rt, oj, s: s.load_voice_model(path=1),
         "Synthesizer.load_voice_model() got an unexpected keyword argument 'path'"),
        (lambda rt, oj, s: s.load_voice_model(1, model=1),
         "Synthesizer.load_voice_model() got multiple values for argument 'model'"),
        (lambda rt, oj, s: s.load_voice_model("demo.qlm"),
         "argument 'model': 'str' object cannot be cast as 'VoiceModelFile'"),
        (lambda rt, oj, s: s.load_voice_model(1, on_existing=1),
         "argument 'model': 'int' object cannot be cast as 'VoiceModelFile'"),
        (lambda rt, oj, s: s.unload_voice_model(1, 2),
         "Synthesizer.unload_voice_model() takes 1 positional arguments but 2 were given"),
        (lambda rt, oj, s: s.unload_voice_model(str(DEMO_MODEL_ID)),
         "argument 'voice_model_id': Expected a `uuid.UUID` instance."),
        (lambda rt, oj, s: s.tts("a", 0, True),
         "Synthesizer.tts() takes 2 positional arguments but 3 were given"),
        (lambda rt, oj, s: s.tts(b"a", 0),
         "argument 'text': 'bytes' object cannot be cast as 'str'"),
        (lambda rt, oj, s: s.tts("a", 1.0),
         "argument 'style_id': 'float' object cannot be interpreted as an integer"),
        (lambda rt, oj, s: s.tts("a", 0, enable_interrogative_upspeak=1),
         "argument 'enable_interrogative_upspeak': 'int' object cannot be cast as 'bool'"),
        (lambda rt, oj, s: s.replace_mora_data((), 0),
         "argument 'accent_phrases': 'tuple' object cannot be cast as 'list'"),
        (lambda rt, oj, s: s.render([]),
         "argument 'audio': failed to extract enum ToAudioFeatureSlice ('AudioFeature | AudioFeatureSlice')"),
        (lambda rt, oj, s: s.__exit__(None, None),
         "Synthesizer.__exit__() missing 1 required positional argument: 'traceback'"),
        (lambda rt, oj, s: Synthesizer.tts(1, "a", 0),
         "descriptor 'tts' for 'builtins.Synthesizer' objects doesn't apply to a 'int' object"),
    ],
)
def test_argument_errors(blocking_runtime, blocking_open_jtalk, shared_synthesizer, call, message):
    with pytest.raises(TypeError) as info:
        call(blocking_runtime, blocking_open_jtalk, shared_synthesizer)
    assert str(info.value).startswith(message)


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"acceleration_mode": "gpu"}, ValueError,
         "`AccelerationMode` should be one of {AUTO, CPU, GPU}: 'gpu'"),
        ({"cpu_num_threads": 65536}, OverflowError, "out of range integral type conversion attempted"),
        ({"cpu_num_threads": -1}, OverflowError, "out of range integral type conversion attempted"),
        ({"cpu_num_threads": 2**70}, OverflowError, None),
        ({"cpu_num_threads": 1.5}, TypeError, "argument 'cpu_num_threads': "),
        ({"acceleration_mode": "GPU"}, quorlith_core.GpuSupportError, None),
    ],
)
def test_construction_errors(blocking_runtime, blocking_open_jtalk, kwargs, error, message):
    with pytest.raises(error) as info:
        Synthesizer(blocking_runtime, blocking_open_jtalk, **kwargs)
    if message is not None:
        assert str(info.value).startswith(message)


@pytest.mark.parametrize("kwargs", [{}, {"acceleration_mode": "AUTO"}, {"acceleration_mode": "CPU"},
                                    {"cpu_num_threads": 65535}, {"cpu_num_threads": 0}])
def test_construction_without_a_gpu(blocking_runtime, blocking_open_jtalk, kwargs):
    synthesizer = Synthesizer(blocking_runtime, blocking_open_jtalk, **kwargs)
    assert synthesizer.is_gpu_mode is False
    assert synthesizer.metas() == []
    assert synthesizer.open_jtalk is blocking_open_jtalk
    assert synthesizer.onnxruntime is blocking_runtime


def test_the_device_line_is_logged(python):
    result = python("""
        import logging, os
        records = []
        class Keep(logging.Handler):
            def emit(self, record):
                records.append((record.name, record.levelno, record.getMessage()))
        logging.getLogger().addHandler(Keep())
        logging.getLogger().setLevel(logging.DEBUG)
        from quorlith_core.blocking import Onnxruntime, OpenJtalk, Synthesizer
        Synthesizer(Onnxruntime.load_once(), OpenJtalk(os.environ["QL_DICT_DIR"]))
        Synthesizer(Onnxruntime.load_once(), OpenJtalk(os.environ["QL_DICT_DIR"]), acceleration_mode="CPU")
        device = [r for r in records if r[2].endswith("を利用します")]
        assert device == [("quorlith_core.synthesizer", logging.INFO, "CPUを利用します")] * 2, records
        assert sum(r[2] == "GPUをテストします:" for r in records) == 1, records
    """)
    assert result.returncode == 0, result.stderr


def test_with_binds_closes_and_propagates(blocking_runtime, blocking_open_jtalk):
    synthesizer = Synthesizer(blocking_runtime, blocking_open_jtalk, acceleration_mode="CPU")
    assert "Open(Synthesizer { status: " in repr(synthesizer)
    with pytest.raises(KeyError, match="inside"):
        with synthesizer as bound:
            assert bound is synthesizer
            raise KeyError("inside")
    text = repr(synthesizer)
    assert text.startswith("<quorlith_core.blocking.Synthesizer native=<'")
    assert text.endswith(">>")
    assert "Closed" in text
    assert synthesizer.__exit__(None, None, None) is None
    assert synthesizer.close() is None
    with pytest.raises(ValueError, match="^The `Synthesizer` is closed$"):
        synthesizer.__enter__()
    assert synthesizer.onnxruntime is blocking_runtime
    for getter in ["open_jtalk", "is_gpu_mode"]:
        with pytest.raises(ValueError, match="^The `Synthesizer` is closed$"):
            getattr(synthesizer, getter)


def test_one_closing_record_for_two_closes(python):
    result = python("""
        import logging, os
        records = []
        class Keep(logging.Handler):
            def emit(self, record):
                records.append((record.levelname, record.getMessage()))
        logger = logging.getLogger("quorlith_core_python_api")
        logger.addHandler(Keep())
        logger.setLevel(logging.DEBUG)
        from quorlith_core.blocking import Onnxruntime, OpenJtalk, Synthesizer
        s = Synthesizer(Onnxruntime.load_once(), OpenJtalk(os.environ["QL_DICT_DIR"]))
        s.close()
        s.close()
        try:
            with s:
                pass
        except ValueError as e:
            assert str(e) == "The `Synthesizer` is closed"
        assert records == [("DEBUG", "Closing a Synthesizer")], records
    """)
    assert result.returncode == 0, result.stderr


def test_load_unload_and_is_loaded(synthesizer, demo_voice_path):
    assert synthesizer.is_loaded_voice_model(DEMO_MODEL_ID)
    [character] = synthesizer.metas()
    assert [s.id for s in character.styles] == [0, 1, 6000]
    with VoiceModelFile.open(demo_voice_path) as model:
        with pytest.raises(quorlith_core.ModelAlreadyLoadedError):
            synthesizer.load_voice_model(model)
        assert synthesizer.load_voice_model(model, on_existing="SKIP") is None
        assert synthesizer.load_voice_model(model, on_existing="RELOAD") is None
        with pytest.raises(ValueError, match=r"^`OnExistingVoiceModelId` should be one of "
                                             r"\{ERROR, RELOAD, SKIP\}: 'skip'$"):
            synthesizer.load_voice_model(model, on_existing="skip")
        with pytest.raises(TypeError, match="^argument 'on_existing': 'int' object cannot be cast as 'str'$"):
            synthesizer.load_voice_model(model, on_existing=1)
    assert synthesizer.is_loaded_voice_model(DEMO_MODEL_ID)
    assert synthesizer.unload_voice_model(DEMO_MODEL_ID) is None
    assert not synthesizer.is_loaded_voice_model(DEMO_MODEL_ID)
    assert synthesizer.metas() == []
    with pytest.raises(quorlith_core.ModelNotFoundError):
        synthesizer.unload_voice_model(DEMO_MODEL_ID)
    with pytest.raises(quorlith_core.StyleNotFoundError):
        synthesizer.tts("あ", 0)


def test_a_closed_model_or_synthesizer_refuses_the_load(blocking_runtime, blocking_open_jtalk,
                                                        demo_voice_path):
    synthesizer = Synthesizer(blocking_runtime, blocking_open_jtalk, acceleration_mode="CPU")
    model = VoiceModelFile.open(demo_voice_path)
    model.close()
    with pytest.raises(ValueError, match="^The `VoiceModelFile` is closed$"):
        synthesizer.load_voice_model(model)
    synthesizer.close()
    with VoiceModelFile.open(demo_voice_path) as model:
        with pytest.raises(ValueError, match="^The `Synthesizer` is closed$"):
            synthesizer.load_voice_model(model)
        # An argument error wins over the closed synthesizer.
        with pytest.raises(ValueError, match="^`OnExistingVoiceModelId`"):
            synthesizer.load_voice_model(model, on_existing="x")


def test_the_model_stays_loaded_after_its_file_is_closed(synthesizer):
    # The fixture closed the file right after loading it.
    assert len(synthesizer.tts("あ", 0)) > 44


def test_dropping_an_open_synthesizer_keeps_its_analyzer_usable(blocking_runtime, dict_dir):
    open_jtalk = OpenJtalk(dict_dir)
    synthesizer = Synthesizer(blocking_runtime, open_jtalk)
    del synthesizer
    assert open_jtalk.analyze("あ")
