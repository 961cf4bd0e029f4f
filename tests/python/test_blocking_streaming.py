"""Audio features, rendering and streams of the blocking Synthesizer on the demo
voice's streaming style, and the AudioFeature and AudioFeatureSlice classes."""

import math
import struct
import threading

import pytest

import quorlith_core
from quorlith_core import AudioFeature, AudioFeatureSlice
from quorlith_core.blocking import SynthesisStream
from conftest import STREAMING_STYLE, TALK_STYLE

TEXT = "今日はいい天気ですね。"


@pytest.fixture(scope="module")
def query(shared_synthesizer):
    return shared_synthesizer.create_audio_query(TEXT, STREAMING_STYLE)


@pytest.fixture(scope="module")
def feature(shared_synthesizer, query):
    return shared_synthesizer.create_audio_feature(query, STREAMING_STYLE)


def frames_of(query):
    return quorlith_core._native.audio_query_frame_length(query, True)


def test_render_equals_synthesis(shared_synthesizer, query, feature):
    s = shared_synthesizer
    assert len(feature) == frames_of(query)
    wav = s.synthesis(query, STREAMING_STYLE)
    assert s.render(feature) == wav[44:]
    assert s.render(AudioFeatureSlice(feature)) == wav[44:]
    assert len(s.render(feature[10:30])) == 20 * 512
    assert s.render(feature[5:5]) == b""


def test_a_feature_renders_with_its_own_options(shared_synthesizer, query):
    query48 = quorlith_core.AudioQuery(**{**query.__dict__, "output_sampling_rate": 48000,
                                          "output_stereo": True})
    feature = shared_synthesizer.create_audio_feature(query48, STREAMING_STYLE)
    assert len(shared_synthesizer.render(feature[0:3])) == 3 * 512 * 4


def test_feature_errors(shared_synthesizer, query):
    s = shared_synthesizer
    with pytest.raises(quorlith_core.StyleNotFoundError):
        s.create_audio_feature(query, TALK_STYLE)  # talk-only styles have no feature
    with pytest.raises(TypeError) as info:
        s.render([])
    text = str(info.value)
    assert text.startswith("argument 'audio': failed to extract enum ToAudioFeatureSlice "
                           "('AudioFeature | AudioFeatureSlice')\n- variant AudioFeature")
    assert "\n- variant AudioFeatureSlice" in text


def test_feature_without_its_model(synthesizer, query, demo_voice_path):
    import uuid

    feature = synthesizer.create_audio_feature(query, STREAMING_STYLE)
    synthesizer.unload_voice_model(uuid.UUID("8f6c1e2a-4b3d-4e5f-9a7b-1c2d3e4f5a6b"))
    with pytest.raises(quorlith_core.StyleNotFoundError):
        synthesizer.render(feature)


# Slicing a feature of F frames, then the slice: (first key, second key, start, length).
@pytest.mark.parametrize(
    "first, second, start, length",
    [
        (slice(10, 30), None, 10, 20),
        (slice(10, 30), slice(5, None), 15, 15),
        (slice(-10, None), None, "F-10", 10),
        (slice(50, 20), None, 50, 0),
        (slice(0, 1000), None, 0, "F"),
        (slice(None), None, 0, "F"),
        (slice(10, 30), slice(-5, -1), 25, 4),
        (slice(10, 30), slice(15, 100), 25, 5),
    ],
)
def test_slicing(feature, first, second, start, length):
    n = len(feature)
    resolve = lambda v: n - 10 if v == "F-10" else n if v == "F" else v  # noqa: E731
    made = feature[first] if second is None else feature[first][second]
    assert made.audio_feature is feature
    assert (made.start_offset, len(made)) == (resolve(start), resolve(length))
    assert repr(made).endswith(f", start={made.start_offset}, stop={made.start_offset + len(made)}>")
    assert repr(made).startswith("<quorlith_core.AudioFeatureSlice audio_feature=<AudioFeature { ")


@pytest.mark.parametrize("key, message", [
    (slice(None, None, 1), "argument 'slice': 'step' must be 'None'"),
    (slice(0, 10, 2), "argument 'slice': 'step' must be 'None'"),
    (3, "argument 'slice': 'int' object cannot be cast as 'slice'"),
    (slice("a", None), "slice indices must be integers or None or have an __index__ method"),
])
def test_slicing_errors(feature, key, message):
    with pytest.raises(TypeError) as info:
        feature[key]
    assert str(info.value) == message
    with pytest.raises(TypeError):
        feature[:][key]


def test_feature_equality_and_hash(shared_synthesizer, query, feature):
    again = shared_synthesizer.create_audio_feature(query, STREAMING_STYLE)
    assert feature == again and not (feature != again)
    assert feature[1:3] == again[1:3] and feature[1:3] != again[1:4]
    assert AudioFeatureSlice(feature) == feature[:]
    assert feature != feature[:]
    with pytest.raises(TypeError):
        feature < again
    with pytest.raises(TypeError):
        hash(feature)
    with pytest.raises(TypeError):
        hash(feature[:])
    assert repr(feature).startswith("<quorlith_core.AudioFeature native=<AudioFeature { internal_state: _, "
                                    f"style_id: StyleId({STREAMING_STYLE}), ")
    with pytest.raises(TypeError, match="^argument 'audio_feature': 'int' object cannot be cast as 'AudioFeature'$"):
        AudioFeatureSlice(1)
    with pytest.raises(TypeError):
        AudioFeature()


def test_stream_items(shared_synthesizer, query):
    s = shared_synthesizer
    frames = frames_of(query)
    stream = s.streaming_synthesis(query, STREAMING_STYLE)
    assert iter(stream) is stream
    segments = math.ceil(frames / 28)
    assert stream.__length_hint__() == segments + 1
    header = next(stream)
    assert len(header) == 44 and header.startswith(b"RIFF")
    assert stream.__length_hint__() == segments
    items = list(stream)
    assert len(items) == segments
    assert all(len(item) == 28 * 512 for item in items[:-1])
    assert struct.unpack_from("<I", header, 40)[0] == sum(map(len, items))
    assert header + b"".join(items) == s.synthesis(query, STREAMING_STYLE)
    assert stream.__length_hint__() == 0
    assert repr(stream) == "<quorlith_core.blocking.SynthesisStream native=None>"
    assert list(stream) == []


@pytest.mark.parametrize("kwargs, count", [
    ({"segment_length": 1 / 93.75}, "F"),
    ({"segment_length": math.inf}, 1),
    ({"start_offset": "END"}, 0),
    ({"start_offset": -0.0}, "ceil(F/28)"),
])
def test_stream_ranges(shared_synthesizer, query, kwargs, count):
    frames = frames_of(query)
    if kwargs.get("start_offset") == "END":
        kwargs = {"start_offset": frames / 93.75}
    expected = {"F": frames, "ceil(F/28)": math.ceil(frames / 28)}.get(count, count)
    items = list(shared_synthesizer.streaming_synthesis(query, STREAMING_STYLE, **kwargs))
    assert len(items) == expected + 1
    assert struct.unpack_from("<I", items[0], 40)[0] == sum(map(len, items[1:]))


@pytest.mark.parametrize("kwargs, error, message", [
    ({"start_offset": -0.1}, ValueError, "`start_offset` in frames must be positive and must not exceed "
                                         "the length of the audio ("),
    ({"start_offset": math.nan}, ValueError, "`start_offset` in frames must be positive"),
    ({"start_offset": 1000.0}, ValueError, "`start_offset` in frames must be positive"),
    ({"segment_length": 0.005}, ValueError, "`segment_length * 93.75` must be greater than `0.5`"),
    ({"segment_length": -1.0}, ValueError, "`segment_length * 93.75` must be greater than `0.5`"),
    ({"segment_length": None}, TypeError, "argument 'segment_length': "),
    ({"enable_interrogative_upspeak": 0}, TypeError, "argument 'enable_interrogative_upspeak': "),
])
def test_stream_argument_errors(shared_synthesizer, query, kwargs, error, message):
    with pytest.raises(error) as info:
        shared_synthesizer.streaming_synthesis(query, STREAMING_STYLE, **kwargs)
    assert str(info.value).startswith(message)


def test_start_offset_message(shared_synthesizer, query):
    frames = frames_of(query)
    with pytest.raises(ValueError) as info:
        shared_synthesizer.streaming_synthesis(query, STREAMING_STYLE, start_offset=-1)
    import numpy

    seconds = str(numpy.float32(frames / 93.75))  # the shortest text of the f32
    assert str(info.value).endswith(f"({frames} frames; approx. {seconds} seconds)")


def test_clear_and_with(shared_synthesizer, query):
    s = shared_synthesizer
    stream = s.streaming_synthesis(query, STREAMING_STYLE)
    assert repr(stream).startswith("<quorlith_core.blocking.SynthesisStream native=<'SynthesisStream("
                                   "SynthesisStreamInner { synthesizer: ")
    next(stream)
    assert stream.clear() is None
    assert stream.__length_hint__() == 0
    with pytest.raises(StopIteration):
        next(stream)
    assert stream.clear() is None

    with pytest.raises(KeyError):
        with s.streaming_synthesis(query, STREAMING_STYLE) as bound:
            assert isinstance(bound, SynthesisStream)
            next(bound)
            raise KeyError("body")
    assert bound.__length_hint__() == 0
    for item in s.streaming_synthesis(query, STREAMING_STYLE):
        break


def test_stream_constructor_is_refused():
    for args, kwargs in [((), {}), ((1, 2), {"x": 3})]:
        with pytest.raises(TypeError, match=r"^`SynthesisStream` does not have a constructor\. Only "
                                            r"`Synthesizer\.streaming_synthesis` can generate the instances\.$"):
            SynthesisStream(*args, **kwargs)
    assert SynthesisStream.__text_signature__ == "($cls, *_args, **_kwargs)"


def test_a_stream_outlives_its_synthesizer(synthesizer, query):
    # The stream's hold belongs to this thread, so this close does not wait for it.
    expected = synthesizer.synthesis(query, STREAMING_STYLE)
    stream = synthesizer.streaming_synthesis(query, STREAMING_STYLE)
    header = next(stream)
    synthesizer.close()
    assert header + b"".join(stream) == expected
    with pytest.raises(ValueError, match="^The `Synthesizer` is closed$"):
        synthesizer.streaming_synthesis(query, STREAMING_STYLE)


def test_a_failed_segment_is_tried_again(synthesizer, query, demo_voice_path):
    from quorlith_core.blocking import VoiceModelFile

    import uuid

    model_id = uuid.UUID("8f6c1e2a-4b3d-4e5f-9a7b-1c2d3e4f5a6b")
    stream = synthesizer.streaming_synthesis(query, STREAMING_STYLE)
    next(stream)
    hint = stream.__length_hint__()
    synthesizer.unload_voice_model(model_id)
    with pytest.raises(quorlith_core.StyleNotFoundError):
        next(stream)
    assert stream.__length_hint__() == hint
    with VoiceModelFile.open(demo_voice_path) as model:
        synthesizer.load_voice_model(model)
    assert len(next(stream)) == 28 * 512
    assert stream.__length_hint__() == hint - 1


def test_a_stream_outlives_a_dropped_synthesizer(blocking_runtime, blocking_open_jtalk, demo_voice_path, query):
    import gc

    from conftest import make_blocking_synthesizer

    synthesizer = make_blocking_synthesizer(blocking_runtime, blocking_open_jtalk, demo_voice_path)
    expected = synthesizer.synthesis(query, STREAMING_STYLE)
    stream = synthesizer.streaming_synthesis(query, STREAMING_STYLE)
    del synthesizer
    gc.collect()
    assert b"".join(stream) == expected
