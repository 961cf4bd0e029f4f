"""Misuse never crashes: every public member of the asyncio Onnxruntime, OpenJtalk,
VoiceModelFile and UserDict, called with arbitrary values on a running loop and
whatever it returns awaited, raises an ordinary Python exception or returns; the only
BaseException allowed is the internal-failure class."""

import asyncio
import math
import os
import pathlib
import uuid

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import quorlith_core
from quorlith_core.asyncio import Onnxruntime, OpenJtalk, UserDict, VoiceModelFile

FIXTURES = pathlib.Path(os.environ.get("QL_FIXTURE_DIR", ""))
DEMO = FIXTURES / "demo.qlm"
DICT_DIR = os.environ.get("QL_DICT_DIR", "/var/lib/mecab/dic/open-jtalk/naist-jdic")

CLASSES = [Onnxruntime, OpenJtalk, VoiceModelFile, UserDict]


def members(cls):
    names = [n for n in dir(cls) if not n.startswith("_")]
    return names + [n for n in ("__aenter__", "__aexit__", "__repr__") if n in vars(cls)]


@pytest.fixture(scope="module")
def loop():
    loop = asyncio.new_event_loop()
    yield loop
    loop.close()


@pytest.fixture(scope="module")
def world(tmp_path_factory, loop):
    # Relative paths that the members may write land here.
    os.chdir(tmp_path_factory.mktemp("misuse"))
    closed = loop.run_until_complete(VoiceModelFile.open(DEMO))
    loop.run_until_complete(closed.close())
    return {
        "open_jtalk": loop.run_until_complete(OpenJtalk.new(DICT_DIR)),
        "user_dict": UserDict(),
        "model": loop.run_until_complete(VoiceModelFile.open(DEMO)),
        "closed": closed,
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
            "exc_type", "exc_value", "traceback", "x"]


def parameters(cls, name):
    signature = getattr(getattr(cls, name), "__text_signature__", None) or "()"
    names = [p.strip().lstrip("*").split("=")[0] for p in signature[1:-1].split(",")]
    return [n for n in names if n and not n.startswith("$")]


def call(loop, target, name, args, kwargs):
    async def attempt():
        result = getattr(target, name)(*args, **kwargs)
        if asyncio.iscoroutine(result) or asyncio.isfuture(result):
            await result

    try:
        loop.run_until_complete(attempt())
    except Exception:
        pass
    except BaseException as e:
        # Only the binding's internal failure, and never KeyboardInterrupt or SystemExit.
        assert type(e).__module__ != "builtins", repr(e)
        assert type(e).__name__ not in dir(quorlith_core)


@settings(max_examples=1000, deadline=None, database=None,
          suppress_health_check=[HealthCheck.function_scoped_fixture, HealthCheck.too_slow])
@given(data=st.data())
def test_arbitrary_calls_never_crash(loop, world, data):
    values = value_strategy(world)
    cls = data.draw(st.sampled_from(CLASSES))
    receivers = [cls] + [o for o in world.values() if type(o) is cls]
    target = data.draw(st.sampled_from(receivers))
    name = data.draw(st.sampled_from(members(cls)))
    args = data.draw(st.lists(values, max_size=3))
    keywords = st.sampled_from(KEYWORDS + parameters(cls, name) * 4)
    kwargs = data.draw(st.dictionaries(keywords, values, max_size=3))
    call(loop, target, name, args, kwargs)
    # Through the class with any receiver, as the descriptors allow.
    if target is not cls and name != "__repr__":
        call(loop, cls, name, [data.draw(values)] + args, kwargs)
    # Calling the class itself.
    call(loop, cls, "__call__", args, kwargs)
