"""Path arguments of both flavours: a name holding NUL is refused with the member's own
error and never names another file (nothing is read or written)."""

import os
import pathlib

import pytest

import quorlith_core
from quorlith_core import asyncio as aio
from quorlith_core import blocking

from conftest import causes, outcome

FLAVOURS = [pytest.param(blocking, id="blocking"), pytest.param(aio, id="asyncio")]
DEMO = pathlib.Path(os.environ.get("QL_FIXTURE_DIR", "")) / "demo.qlm"
WORD = quorlith_core.UserDictWord("テスト", "テスト", 1, "COMMON_NOUN", 5)


@pytest.mark.parametrize("flavour", FLAVOURS)
def test_a_user_dictionary_path_with_nul_is_refused(flavour, tmp_path):
    cut = tmp_path / "victim"
    blocking_dict = blocking.UserDict()
    blocking_dict.add_word(WORD)
    blocking_dict.save(cut)
    before = cut.read_bytes()
    path = str(cut) + "\0.json"

    words = flavour.UserDict()
    words.add_word(WORD)
    with pytest.raises(quorlith_core.SaveUserDictError) as saved:
        outcome(words.save(path))
    assert causes(saved.value) == [f"failed to write to file `{path}`", "Invalid argument (os error 22)"]
    assert os.listdir(tmp_path) == ["victim"] and cut.read_bytes() == before

    empty = flavour.UserDict()
    with pytest.raises(quorlith_core.LoadUserDictError) as loaded:
        outcome(empty.load(path))
    assert causes(loaded.value) == [f"failed to read from file `{path}`", "Invalid argument (os error 22)"]
    assert empty.to_dict() == {}


@pytest.mark.parametrize("flavour", FLAVOURS)
def test_other_paths_with_nul_are_refused(flavour, dict_dir):
    with pytest.raises(quorlith_core.OpenZipFileError) as opened:
        outcome(flavour.VoiceModelFile.open(str(DEMO) + "\0.qlm"))
    assert causes(opened.value)[-1] == "Invalid argument (os error 22)"
    make = blocking.OpenJtalk if flavour is blocking else aio.OpenJtalk.new
    with pytest.raises(quorlith_core.NotLoadedOpenjtalkDictError):
        outcome(make(dict_dir + "\0/more"))


@pytest.mark.parametrize("flavour", ["blocking", "asyncio"])
def test_a_runtime_file_name_with_nul_is_refused(flavour, python):
    # In a process of its own: a runtime already loaded ignores the file name.
    result = python(f"""
import asyncio
import quorlith_core
from quorlith_core import {flavour} as flavour
def outcome(value):
    return asyncio.run(value) if type(value).__name__ == "Coroutine" else value
name = flavour.Onnxruntime.LIB_RECOMMENDED_UNVERSIONED_FILENAME
try:
    outcome(flavour.Onnxruntime.load_once(filename=name + "\\0junk"))
except quorlith_core.InitInferenceRuntimeError as e:
    print(repr(str(e.__cause__)))
print(flavour.Onnxruntime.get() is None, outcome(flavour.Onnxruntime.load_once()) is not None)
""")
    assert result.returncode == 0, result.stderr
    refusal, state = result.stdout.splitlines()
    assert "NUL" in refusal and "\\\\0junk" in refusal, refusal
    assert state == "True True"
