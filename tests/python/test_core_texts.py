"""Texts of the core that reach Python hold bytes that are not UTF-8 (a path from
os.fsdecode, a node name inside a model): they show with U+FFFD, and the error stays
the member's own, in both flavours."""

import asyncio
import os
import pathlib
import zipfile

import onnx
import pytest

import quorlith_core
from quorlith_core import asyncio as aio
from quorlith_core import blocking

from conftest import causes, outcome

FLAVOURS = [pytest.param(blocking, id="blocking"), pytest.param(aio, id="asyncio")]
DEMO = pathlib.Path(os.environ.get("QL_FIXTURE_DIR", "")) / "demo.qlm"
WORD = quorlith_core.UserDictWord("テスト", "テスト", 1, "COMMON_NOUN", 5)


def shown(path):
    """How a path from os.fsdecode shows in a message: each undecodable byte as U+FFFD."""
    return os.fsencode(path).decode("utf-8", "replace")


@pytest.mark.parametrize("flavour", FLAVOURS)
def test_user_dictionary_paths_that_are_not_utf8(flavour, tmp_path):
    missing = os.fsdecode(os.fsencode(tmp_path) + b"/\xff\xfe/dict.json")
    words = flavour.UserDict()
    words.add_word(WORD)
    with pytest.raises(quorlith_core.SaveUserDictError) as saved:
        outcome(words.save(missing))
    assert causes(saved.value) == [
        f"failed to write to file `{shown(missing)}`",
        "No such file or directory (os error 2)",
    ]
    with pytest.raises(quorlith_core.LoadUserDictError) as loaded:
        outcome(flavour.UserDict().load(missing))
    assert causes(loaded.value)[0] == f"failed to read from file `{shown(missing)}`"


@pytest.mark.parametrize("flavour", ["blocking", "asyncio"])
def test_a_runtime_file_name_that_is_not_utf8(flavour, python):
    # In a process of its own: a runtime already loaded ignores the file name.
    result = python(f"""
import asyncio, os
import quorlith_core
from quorlith_core import {flavour} as flavour
name = os.fsdecode(b"/nonexistent/lib\\xffonnxruntime.so")
try:
    value = flavour.Onnxruntime.load_once(filename=name)
    asyncio.run(value) if type(value).__name__ == "Coroutine" else value
except quorlith_core.InitInferenceRuntimeError as e:
    print(ascii(str(e.__cause__)))
""")
    assert result.returncode == 0, result.stderr
    assert "/nonexistent/lib\\ufffdonnxruntime.so" in result.stdout, result.stdout


@pytest.fixture
def model_with_a_bad_node_name(tmp_path):
    """The demo voice, whose duration model has a node named with bytes that are not
    UTF-8 and takes an input too many, so that the runtime refuses it by that name."""
    entry = "talk/predict_duration.onnx"
    with zipfile.ZipFile(DEMO) as demo:
        model = onnx.load_from_string(demo.read(entry))
        node = model.graph.node[-1]
        node.name = "QLNODE"
        node.input.append(node.input[0])
        data = model.SerializeToString().replace(b"QLNODE", b"QL\xff\xfeDE")
        path = tmp_path / "bad_node.qlm"
        with zipfile.ZipFile(path, "w") as out:
            for info in demo.infolist():
                out.writestr(info, data if info.filename == entry else demo.read(info))
    return path


@pytest.mark.parametrize("flavour", FLAVOURS)
def test_a_model_whose_runtime_message_is_not_utf8(flavour, model_with_a_bad_node_name, dict_dir):
    async def load():
        runtime = await flavour.Onnxruntime.load_once()
        synthesizer = flavour.Synthesizer(runtime, await flavour.OpenJtalk.new(dict_dir), acceleration_mode="CPU")
        async with await flavour.VoiceModelFile.open(model_with_a_bad_node_name) as model:
            await synthesizer.load_voice_model(model)

    with pytest.raises(quorlith_core.InvalidModelDataError) as refused:
        if flavour is blocking:
            synthesizer = blocking.Synthesizer(blocking.Onnxruntime.load_once(), blocking.OpenJtalk(dict_dir),
                                              acceleration_mode="CPU")
            with blocking.VoiceModelFile.open(model_with_a_bad_node_name) as model:
                synthesizer.load_voice_model(model)
        else:
            asyncio.run(load())
    assert any("QL\ufffd\ufffdDE" in cause for cause in causes(refused.value)), causes(refused.value)
