"""quorlith_core.asyncio.Onnxruntime: load_once is a coroutine whose load runs on the
worker pool. The runtime is loaded once per process, so every case that loads runs
in a fresh interpreter."""

import asyncio

import pytest

from quorlith_core.asyncio import Onnxruntime

REFUSAL = (
    "`Onnxruntime` does not have a normal constructor. Use `Onnxruntime.load_once` or "
    "`Onnxruntime.get` to construct"
)


def evaluate(python, code):
    result = python(code)
    assert result.returncode == 0, result.stderr
    return eval(result.stdout)


@pytest.mark.parametrize("args, kwargs", [((), {}), ((1, "a"), {"filename": "x", "other": None})])
def test_the_class_refuses_construction(args, kwargs):
    with pytest.raises(TypeError) as info:
        Onnxruntime(*args, **kwargs)
    assert str(info.value) == REFUSAL


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: Onnxruntime.load_once("x"), "Onnxruntime.load_once() takes 0 positional arguments but 1 was given"),
        (lambda: Onnxruntime.load_once(filename=1), "argument 'filename': 'int' object cannot be cast as 'str'"),
        (lambda: Onnxruntime.load_once(filename=__import__("pathlib").Path("x")), "argument 'filename': "),
    ],
)
def test_argument_errors_at_the_call(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value).startswith(message)


def test_the_call_loads_nothing(python):
    out = evaluate(
        python,
        """
import gc
from quorlith_core.asyncio import Onnxruntime
c = Onnxruntime.load_once()
out = [type(c).__name__, c.__name__, c.__qualname__, Onnxruntime.get()]
del c
gc.collect()
print(out + [Onnxruntime.get()])
""",
    )
    assert out == ["Coroutine", "load_once", "Onnxruntime.load_once", None, None]


def test_load_once_and_get(python):
    out = evaluate(
        python,
        """
import asyncio, os
from quorlith_core import InitInferenceRuntimeError, SupportedDevices
from quorlith_core.asyncio import Onnxruntime

async def main():
    out = [Onnxruntime.get()]
    try:
        await Onnxruntime.load_once(filename="/nonexistent/libquorlith_nothing.so")
    except InitInferenceRuntimeError as e:
        out += [str(e), "/nonexistent/libquorlith_nothing.so" in str(e.__cause__)]
    out.append(Onnxruntime.get())
    rt = await Onnxruntime.load_once(filename=os.environ["QL_ONNXRUNTIME"])
    again = await Onnxruntime.load_once(filename="/nonexistent/other.so")
    devices = rt.supported_devices()
    out += [
        type(rt) is Onnxruntime,
        Onnxruntime.get() is rt,
        again is rt,
        await Onnxruntime.load_once() is rt,
        type(devices) is SupportedDevices and devices.cpu,
        rt.LIB_MAX_SUPPORTED_MINOR_VERSION,
        repr(rt),
    ]
    return out

print(asyncio.run(main()))
""",
    )
    assert out[:5] == [None, "ONNX Runtimeのロードまたは初期化ができませんでした", True, None, True]
    assert out[5:10] == [True, True, True, True, 29]
    assert out[10].startswith(
        "<quorlith_core.asyncio.Onnxruntime native=<'Onnxruntime(Onnxruntime(Inner { _lib: Library@0x"
    )
    assert out[10].endswith("\" }))'>>")


def test_the_flavours_share_one_runtime(python):
    out = evaluate(
        python,
        """
import asyncio
from quorlith_core import asyncio as aio, blocking

async def main():
    loaded = blocking.Onnxruntime.load_once()
    got = aio.Onnxruntime.get()
    return [
        type(got) is aio.Onnxruntime,
        got is not loaded,
        await aio.Onnxruntime.load_once(filename="/nonexistent.so") is got,
        blocking.Onnxruntime.get() is loaded,
    ]

print(asyncio.run(main()))
""",
    )
    assert out == [True, True, True, True]


def test_a_cancelled_load_still_loads(python):
    out = evaluate(
        python,
        """
import asyncio, time
from quorlith_core.asyncio import Onnxruntime

async def main():
    task = asyncio.create_task(Onnxruntime.load_once())
    await asyncio.sleep(0)  # the task's first step starts the load on the pool
    time.sleep(0.02)
    task.cancel()
    try:
        await task
    except asyncio.CancelledError:
        pass
    for _ in range(3000):
        if Onnxruntime.get() is not None:
            break
        await asyncio.sleep(0.01)
    return [task.cancelled(), type(Onnxruntime.get()) is Onnxruntime]

print(asyncio.run(main()))
""",
    )
    assert out == [True, True]


def test_members_and_signatures():
    assert Onnxruntime is not __import__("quorlith_core.blocking").blocking.Onnxruntime
    assert Onnxruntime.__text_signature__ == "($cls, *_args, **_kwargs)"
    assert Onnxruntime.get.__text_signature__ == "()"
    assert Onnxruntime.load_once.__text_signature__ == "(*, filename=...)"
    assert Onnxruntime.supported_devices.__text_signature__ == "($self)"
    assert Onnxruntime.LIB_RECOMMENDED_VERSIONED_FILENAME == "libquorlith_onnxruntime.so"
    assert asyncio.iscoroutine(c := Onnxruntime.load_once())
    c.close()
