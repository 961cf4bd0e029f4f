"""Misuse never crashes: every public member of the blocking classes (Synthesizer,
Onnxruntime, OpenJtalk, VoiceModelFile, UserDict, SynthesisStream), called with
arbitrary values, raises an ordinary Python
exception or returns; the only BaseException allowed is the internal-failure class."""

import math
import os
import pathlib
import uuid

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import quorlith_core
from quorlith_core.blocking import (Onnxruntime, OpenJtalk, SynthesisStream, Synthesizer, UserDict,
                                    VoiceModelFile)

FIXTURES = pathlib.Path(os.environ.get("QL_FIXTURE_DIR", ""))
DEMO = FIXTURES / "demo.qlm"
DICT_DIR = os.environ.get("QL_DICT_DIR", "/var/lib/mecab/dic/open-jtalk/naist-jdic")

CLASSES = [Synthesizer, Onnxruntime, OpenJtalk, VoiceModelFile, UserDict, SynthesisStream]


def members(cls):
    names = [n for n in dir(cls) if not n.startswith("_")]
    extra = ("__enter__", "__exit__", "__repr__", "__next__", "__iter__", "__length_hint__")
    return names + [n for n in extra if n in vars(cls)]


@pytest.fixture(scope="module")
def world(tmp_path_factory):
    # Relative paths that the members may write land here.
    os.chdir(tmp_path_factory.mktemp("misuse"))
    closed = VoiceModelFile.open(DEMO)
    closed.close()
    open_jtalk = OpenJtalk(DICT_DIR)
    synthesizer = Synthesizer(Onnxruntime.load_once(), open_jtalk, acceleration_mode="CPU", cpu_num_threads=1)
    model = VoiceModelFile.open(DEMO)
    synthesizer.load_voice_model(model)
    closed_synthesizer = Synthesizer(Onnxruntime.load_once(), open_jtalk)
    closed_synthesizer.close()
    query = synthesizer.create_audio_query("あいう", 1)
    feature = synthesizer.create_audio_feature(query, 1)
    score = quorlith_core.Score([quorlith_core.Note(frame_length=3, lyric=""),
                                 quorlith_core.Note(key=60, frame_length=5, lyric="ア")])
    return {
        "open_jtalk": open_jtalk,
        "user_dict": UserDict(),
        "model": model,
        "closed": closed,
        "synthesizer": synthesizer,
        "closed_synthesizer": closed_synthesizer,
        "stream": synthesizer.streaming_synthesis(query, 1),
        "query": query,
        "phrases": query.accent_phrases,
        "feature": feature,
        "slice": feature[2:5],
        "score": score,
        "frame_query": synthesizer.create_sing_frame_audio_query(score, 6000),
    }


def value_strategy(world):
    word = quorlith_core.UserDictWord(
        surface="テスト", pronunciation="テスト", accent_type=1, word_type="PROPER_NOUN", priority=5
    )
    leaves = (
        st.none()
        | st.booleans()
        | st.integers()
        | st.sampled_from([2**32, 2**64, -(2**63) - 1, 10**30, -1])
        | st.floats(allow_nan=True, allow_infinity=True)
        | st.sampled_from([math.nan, math.inf, -0.0])
        # No "/": a path is relative to the scratch directory.
        | st.text(max_size=8).filter(lambda t: "/" not in t)
        | st.binary(max_size=8)
        | st.sampled_from([str(DEMO), DEMO, DICT_DIR, pathlib.Path("words.json"), "words.json", "\udcff"])
        | st.sampled_from(list(world.values()) + [uuid.UUID(int=5), uuid.uuid4(), word, Onnxruntime, object()])
    )
    return st.recursive(
        leaves,
        lambda inner: st.lists(inner, max_size=3) | st.dictionaries(st.text(max_size=4), inner, max_size=2),
        max_leaves=6,
    )


KEYWORDS = ["path", "word", "word_uuid", "other", "text", "user_dict", "open_jtalk_dict_dir", "filename",
            "exc_type", "exc_value", "traceback", "x", "style_id", "audio_query", "kana", "model",
            "on_existing", "start_offset", "segment_length", "enable_interrogative_upspeak", "audio"]


def parameters(cls, name):
    signature = getattr(getattr(cls, name), "__text_signature__", None) or "()"
    names = [p.strip().lstrip("*").split("=")[0] for p in signature[1:-1].split(",")]
    return [n for n in names if n and not n.startswith("$")]


def call(target, name, args, kwargs):
    try:
        getattr(target, name)(*args, **kwargs)
    except Exception:
        pass
    except BaseException as e:
        # Only the binding's internal failure, and never KeyboardInterrupt or SystemExit.
        assert type(e).__module__ != "builtins", repr(e)
        assert type(e).__name__ not in dir(quorlith_core)


@settings(max_examples=1000, deadline=None, database=None,
          suppress_health_check=[HealthCheck.function_scoped_fixture, HealthCheck.too_slow])
@given(data=st.data())
def test_arbitrary_calls_never_crash(world, data):
    values = value_strategy(world)
    cls = data.draw(st.sampled_from(CLASSES))
    receivers = [cls] + [o for o in world.values() if type(o) is cls]
    target = data.draw(st.sampled_from(receivers))
    name = data.draw(st.sampled_from(members(cls)))
    args = data.draw(st.lists(values, max_size=3))
    keywords = st.sampled_from(KEYWORDS + parameters(cls, name) * 4)
    kwargs = data.draw(st.dictionaries(keywords, values, max_size=3))
    call(target, name, args, kwargs)
    # Through the class with any receiver, as the descriptors allow.
    if target is not cls and name != "__repr__":
        call(cls, name, [data.draw(values)] + args, kwargs)
    # Calling the class itself.
    call(cls, "__call__", args, kwargs)
