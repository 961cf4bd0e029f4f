"""quorlith_core.asyncio.VoiceModelFile: open and close as coroutines over the worker
pool, the asynchronous context manager, and the attributes that outlive the file."""

import asyncio
import os
import pathlib

import pytest

import quorlith_core
from quorlith_core import blocking
from quorlith_core.asyncio import VoiceModelFile

FIXTURES = pathlib.Path(os.environ.get("QL_FIXTURE_DIR", ""))
DEMO = FIXTURES / "demo.qlm"
MODELS = FIXTURES / "voice_models"


def test_the_class_refuses_construction():
    with pytest.raises(TypeError) as info:
        VoiceModelFile(DEMO, extra=1)
    assert str(info.value) == (
        "`VoiceModelFile` does not have a normal constructor. Use `VoiceModelFile.open` to construct"
    )


def test_open_gives_the_same_file_as_the_blocking_class():
    c = VoiceModelFile.open(DEMO)
    assert (type(c).__name__, c.__qualname__) == ("Coroutine", "VoiceModelFile.open")
    model = asyncio.run(c)
    assert type(model) is VoiceModelFile
    with blocking.VoiceModelFile.open(DEMO) as same:
        assert model.id == same.id
        assert model.metas == same.metas
    assert model.metas is model.metas


@pytest.mark.parametrize(
    "name, error",
    [
        ("missing.qlm", quorlith_core.OpenZipFileError),
        ("no_manifest.qlm", quorlith_core.ReadZipEntryError),
    ],
)
def test_open_failures_come_from_the_await(name, error):
    path = str(MODELS / name)
    pending = VoiceModelFile.open(path)
    with pytest.raises(error) as info:
        asyncio.run(pending)
    assert str(info.value).startswith(f"`{path}`の読み込みに失敗しました: ")


def test_argument_errors_come_from_the_call():
    with pytest.raises(TypeError, match=r"^argument 'path': "):
        VoiceModelFile.open(os.fsencode(DEMO))
    with pytest.raises(TypeError, match=r"^VoiceModelFile.open\(\) missing 1 required positional argument: 'path'$"):
        VoiceModelFile.open()


def test_async_with_binds_the_object_and_closes_it():
    async def main():
        model = await VoiceModelFile.open(DEMO)
        with pytest.raises(RuntimeError, match="inside"):
            async with model as bound:
                assert bound is model
                raise RuntimeError("inside")
        with pytest.raises(ValueError, match="^The `VoiceModelFile` is closed$"):
            async with model:
                pass
        assert await model.close() is None
        exiting = model.__aexit__(None, None, None)
        assert exiting.__qualname__ == "VoiceModelFile.__aexit__"
        assert await exiting is None
        return model

    model = asyncio.run(main())
    assert len(model.metas) > 0
    assert repr(model) == (
        "<quorlith_core.asyncio.VoiceModelFile native=<'AsyncClosableLock { data: Closed }'>"
        f" id={model.id!r} metas={model.metas!r}>"
    )


def test_aenter_needs_a_running_loop():
    model = asyncio.run(VoiceModelFile.open(DEMO))
    with pytest.raises(RuntimeError, match="no running event loop"):
        model.__aenter__()
    with pytest.raises((TypeError, AttributeError)):
        with model:
            pass
    asyncio.run(model.close())


def test_close_releases_the_file_and_logs_once(python):
    result = python(
        f"""
import asyncio, logging, os
from quorlith_core.asyncio import VoiceModelFile
records = []
class Collect(logging.Handler):
    def emit(self, record):
        records.append((record.levelname, record.getMessage()))
api = logging.getLogger("quorlith_core_python_api")
api.setLevel(logging.DEBUG)
api.addHandler(Collect())

def open_files():
    return sum(os.path.realpath("/proc/self/fd/" + fd) == os.path.realpath({str(DEMO)!r})
               for fd in os.listdir("/proc/self/fd") if os.path.exists("/proc/self/fd/" + fd))

async def main():
    model = await VoiceModelFile.open({str(DEMO)!r})
    text = repr(model)
    before = open_files()
    return [text.startswith("<quorlith_core.asyncio.VoiceModelFile native=<'AsyncClosableLock {{ data: Open("),
            before, await model.close(), open_files(), await model.close(), records]
print(asyncio.run(main()))
"""
    )
    assert result.returncode == 0, result.stderr
    assert eval(result.stdout) == [True, 1, None, 0, None, [("DEBUG", "Closing a VoiceModelFile")]]


def test_members_and_signatures():
    assert VoiceModelFile is not blocking.VoiceModelFile
    assert not hasattr(VoiceModelFile, "__enter__")
    assert VoiceModelFile.__text_signature__ == "($cls, *_args, **_kwargs)"
    assert VoiceModelFile.open.__text_signature__ == "(path)"
    assert VoiceModelFile.close.__text_signature__ == "($self)"
    assert VoiceModelFile.__aenter__.__text_signature__ == "($self)"
    assert VoiceModelFile.__aexit__.__text_signature__ == "($self, exc_type, exc_value, traceback)"
