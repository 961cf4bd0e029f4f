"""quorlith_core.blocking.Onnxruntime. The runtime is loaded once per process and
never unloaded, so every case that loads runs in a fresh interpreter."""

import pytest

from quorlith_core.blocking import Onnxruntime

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


def test_a_failed_load_leaves_nothing_and_a_retry_succeeds(python):
    out = evaluate(
        python,
        """
import os
from quorlith_core import InitInferenceRuntimeError
from quorlith_core.blocking import Onnxruntime
out = [Onnxruntime.get(), Onnxruntime.get()]
try:
    Onnxruntime.load_once(filename="/nonexistent/libquorlith_nothing.so")
except InitInferenceRuntimeError as e:
    out += [str(e), str(e.__cause__)]
out.append(Onnxruntime.get())
rt = Onnxruntime.load_once(filename=os.environ["QL_ONNXRUNTIME"])
out += [
    type(rt) is Onnxruntime,
    Onnxruntime.get() is rt,
    Onnxruntime.load_once(filename="/nonexistent/other.so") is rt,
    Onnxruntime.load_once() is rt,
]
print(out)
""",
    )
    assert out[:2] == [None, None]
    assert out[2] == "ONNX Runtimeのロードまたは初期化ができませんでした"
    assert "/nonexistent/libquorlith_nothing.so" in out[3]
    assert out[4] is None
    assert out[5:] == [True, True, True, True]


def test_the_default_name_finds_the_runtime_installed_with_the_package(python):
    out = evaluate(
        python,
        """
from quorlith_core import SupportedDevices
from quorlith_core.blocking import Onnxruntime
rt = Onnxruntime.load_once()
devices = rt.supported_devices()
print([
    rt is Onnxruntime.get(),
    type(devices) is SupportedDevices,
    devices.cpu,
    type(devices.cuda) is bool and type(devices.dml) is bool,
    repr(rt),
])
""",
    )
    assert out[:4] == [True, True, True, True]
    assert out[4].startswith(
        "<quorlith_core.blocking.Onnxruntime native=<'Onnxruntime(Inner { _lib: Library@0x"
    )
    assert out[4].endswith("libquorlith_onnxruntime.so\" })'>>")


def test_supported_devices_of_a_foreign_receiver_is_refused():
    with pytest.raises(TypeError):
        Onnxruntime.supported_devices(1)


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: Onnxruntime.load_once("x"), "Onnxruntime.load_once() takes 0 positional arguments but 1 was given"),
        (lambda: Onnxruntime.load_once(filename=1), "argument 'filename': 'int' object cannot be cast as 'str'"),
        (lambda: Onnxruntime.load_once(name="x"), "Onnxruntime.load_once() got an unexpected keyword argument 'name'"),
        (lambda: Onnxruntime.get(1), "Onnxruntime.get() takes no arguments (1 given)"),
    ],
)
def test_argument_errors_load_nothing(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message
    assert Onnxruntime.get() is None


def test_class_attributes_on_the_class_and_the_instance(python):
    expected = {
        "LIB_RECOMMENDED_NAME": "quorlith_onnxruntime",
        "LIB_RECOMMENDED_VERSION": "1.23.2",
        "LIB_MIN_REQUIRED_MINOR_VERSION": 17,
        "LIB_MAX_SUPPORTED_MINOR_VERSION": 29,
        "LIB_RECOMMENDED_VERSIONED_FILENAME": "libquorlith_onnxruntime.so",
        "LIB_RECOMMENDED_UNVERSIONED_FILENAME": "libquorlith_onnxruntime.so",
    }
    assert {name: getattr(Onnxruntime, name) for name in expected} == expected
    assert type(Onnxruntime.LIB_MIN_REQUIRED_MINOR_VERSION) is int
    on_instance = evaluate(
        python,
        f"""
from quorlith_core.blocking import Onnxruntime
rt = Onnxruntime.load_once()
print({{name: getattr(rt, name) for name in {list(expected)!r}}})
""",
    )
    assert on_instance == expected


def test_text_signatures():
    assert Onnxruntime.__text_signature__ == "($cls, *_args, **_kwargs)"
    assert Onnxruntime.get.__text_signature__ == "()"
    assert Onnxruntime.load_once.__text_signature__ == "(*, filename=...)"
    assert Onnxruntime.supported_devices.__text_signature__ == "($self)"


def test_log_handlers_of_a_load_may_use_the_class(python):
    # A runtime newer than the supported range loads with a warning. Its handler
    # runs while other threads wait for the load; they wait without the GIL, and the
    # handler itself may ask the class for the runtime that is being made.
    out = evaluate(
        python,
        """
import logging, os, threading
from quorlith_core.blocking import Onnxruntime
os.environ["QL_FAKE_ORT_VERSION"] = "1.30.0"
in_handler, release = threading.Event(), threading.Event()
seen = []
class Blocks(logging.Handler):
    def emit(self, record):
        seen.append(record.getMessage().endswith("互換性の問題があるかもしれません"))
        in_handler.set()
        release.wait()
        seen.append(type(Onnxruntime.get()).__name__)
logging.getLogger("quorlith_core.infer.runtimes.onnxruntime").addHandler(Blocks())
results = {}
def load(key):
    results[key] = Onnxruntime.load_once(filename=os.environ["QL_FAKE_ORT"])
first = threading.Thread(target=load, args=("first",), daemon=True)
first.start()
in_handler.wait()
second = threading.Thread(target=load, args=("second",), daemon=True)
second.start()
getter = threading.Thread(target=lambda: results.update(get=Onnxruntime.get()), daemon=True)
getter.start()
threading.Event().wait(0.2)
release.set()
for t in (first, second, getter):
    t.join(20)
print([seen, sorted(results), len({id(v) for v in results.values() if v is not None}),
       any(t.is_alive() for t in (first, second, getter))])
""",
    )
    assert out == [[True, "Onnxruntime"], ["first", "get", "second"], 1, False]
