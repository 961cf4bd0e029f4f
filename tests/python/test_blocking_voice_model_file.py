"""quorlith_core.blocking.VoiceModelFile: opening, the attributes that outlive the
file, closing and the with statement."""

import json
import os
import pathlib
import uuid
import zipfile

import pytest

import quorlith_core
from quorlith_core.blocking import VoiceModelFile

FIXTURES = pathlib.Path(os.environ.get("QL_FIXTURE_DIR", ""))
DEMO = FIXTURES / "demo.qlm"
MODELS = FIXTURES / "voice_models"


def manifest_id(path):
    with zipfile.ZipFile(path) as archive:
        return uuid.UUID(json.loads(archive.read("manifest.json"))["id"])


@pytest.fixture
def model():
    with VoiceModelFile.open(DEMO) as opened:
        yield opened


def test_the_class_refuses_construction():
    with pytest.raises(TypeError) as info:
        VoiceModelFile(DEMO, extra=1)
    assert str(info.value) == (
        "`VoiceModelFile` does not have a normal constructor. Use `VoiceModelFile.open` to construct"
    )


@pytest.mark.parametrize(
    "name, error",
    [
        ("missing.qlm", quorlith_core.OpenZipFileError),
        ("not_a_zip.qlm", quorlith_core.OpenZipFileError),
        ("no_manifest.qlm", quorlith_core.ReadZipEntryError),
        ("missing_metas.qlm", quorlith_core.ReadZipEntryError),
    ],
)
def test_open_failures_name_the_path(name, error):
    path = str(MODELS / name)
    with pytest.raises(error) as info:
        VoiceModelFile.open(path)
    assert str(info.value).startswith(f"`{path}`の読み込みに失敗しました: ")


def test_open_takes_str_and_path_like_but_not_bytes():
    assert VoiceModelFile.open(str(DEMO)).id == VoiceModelFile.open(DEMO).id
    with pytest.raises(TypeError) as info:
        VoiceModelFile.open(os.fsencode(DEMO))
    assert str(info.value).startswith("argument 'path': ")
    with pytest.raises(TypeError) as info:
        VoiceModelFile.open(path=3)
    assert str(info.value).startswith("argument 'path': ")


def test_id_and_metas(model):
    assert type(model.id) is uuid.UUID
    assert model.id == manifest_id(DEMO)
    metas = model.metas
    assert metas is model.metas
    assert all(type(m) is quorlith_core.CharacterMeta for m in metas)
    assert all(type(s) is quorlith_core.StyleMeta for m in metas for s in m.styles)
    for name in ("id", "metas"):
        with pytest.raises(AttributeError):
            setattr(model, name, None)


def test_repr_shows_the_state_then_id_and_metas():
    model = VoiceModelFile.open(DEMO)
    tail = f" id={model.id!r} metas={model.metas!r}>"
    text = repr(model)
    assert text.startswith(
        "<quorlith_core.blocking.VoiceModelFile native=<'ClosableLock { data: Open(VoiceModelFile { header: "
    )
    assert text.endswith(", poisoned: false, .. }'>" + tail)
    model.metas.append("changed")  # the very list the object keeps
    assert repr(model).endswith(f"metas={model.metas!r}>")
    model.close()
    assert repr(model) == (
        "<quorlith_core.blocking.VoiceModelFile native=<'ClosableLock { data: Closed, poisoned: false, .. }'>"
        f" id={model.id!r} metas={model.metas!r}>"
    )


def test_with_binds_the_object_and_closes_it_also_on_error():
    model = VoiceModelFile.open(DEMO)
    with pytest.raises(RuntimeError, match="inside"):
        with model as bound:
            assert bound is model
            raise RuntimeError("inside")
    assert "data: Closed" in repr(model)
    assert model.__exit__(None, None, None) is None
    with pytest.raises(ValueError) as info:
        with model:
            pass
    assert str(info.value) == "The `VoiceModelFile` is closed"
    assert model.id == manifest_id(DEMO)
    assert len(model.metas) > 0


def test_exit_takes_exactly_three_arguments(model):
    with pytest.raises(TypeError) as info:
        model.__exit__(None, None)
    assert str(info.value) == "VoiceModelFile.__exit__() missing 1 required positional argument: 'traceback'"
    assert model.__exit__(exc_type=1, exc_value=2, traceback=3) is None


def test_close_releases_the_file_and_logs_once(python):
    result = python(
        f"""
import logging, os
from quorlith_core.blocking import VoiceModelFile
records = []
class Collect(logging.Handler):
    def emit(self, record):
        records.append((record.name, record.levelname, record.getMessage()))
api = logging.getLogger("quorlith_core_python_api")
api.setLevel(logging.DEBUG)
api.addHandler(Collect())

def open_files():
    return sum(os.path.realpath("/proc/self/fd/" + fd) == os.path.realpath({str(DEMO)!r})
               for fd in os.listdir("/proc/self/fd") if os.path.exists("/proc/self/fd/" + fd))
model = VoiceModelFile.open({str(DEMO)!r})
before = open_files()
print([before, model.close(), open_files(), model.close(), records])
"""
    )
    assert result.returncode == 0, result.stderr
    assert eval(result.stdout) == [
        1,
        None,
        0,
        None,
        [("quorlith_core_python_api", "DEBUG", "Closing a VoiceModelFile")],
    ]


def test_a_handler_of_the_closing_line_sees_the_file_closed(python):
    # The closing line is written once the write side is given back: a second close
    # and an enter from the handler neither wait nor deadlock.
    result = python(
        f"""
import logging
from quorlith_core.blocking import VoiceModelFile
model = VoiceModelFile.open({str(DEMO)!r})
seen = []
class Reenter(logging.Handler):
    def emit(self, record):
        seen.append(model.close())
        try:
            model.__enter__()
        except ValueError as e:
            seen.append(str(e))
api = logging.getLogger("quorlith_core_python_api")
api.setLevel(logging.DEBUG)
api.addHandler(Reenter())
model.close()
print(seen)
""",
        timeout=30,
    )
    assert result.returncode == 0, result.stderr
    assert eval(result.stdout) == [None, "The `VoiceModelFile` is closed"]


def test_text_signatures():
    assert VoiceModelFile.__text_signature__ == "($cls, *_args, **_kwargs)"
    assert VoiceModelFile.open.__text_signature__ == "(path)"
    assert VoiceModelFile.close.__text_signature__ == "($self)"
    assert VoiceModelFile.__enter__.__text_signature__ == "($self)"
    assert VoiceModelFile.__exit__.__text_signature__ == "($self, exc_type, exc_value, traceback)"
