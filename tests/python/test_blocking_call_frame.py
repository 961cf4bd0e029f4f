"""The frame of the blocking members, seen through Onnxruntime, OpenJtalk,
VoiceModelFile and UserDict: the parser's messages name "Class.member()", argument
conversions name the argument, and argument errors come before the closed check."""

import os
import pathlib
import uuid

import pytest

import quorlith_core
from quorlith_core.blocking import Onnxruntime, OpenJtalk, UserDict, VoiceModelFile

DEMO = pathlib.Path(os.environ.get("QL_FIXTURE_DIR", "")) / "demo.qlm"
ID = uuid.UUID(int=1)


@pytest.fixture(scope="module")
def objects(dict_dir):
    closed = VoiceModelFile.open(DEMO)
    closed.close()
    return {"open_jtalk": OpenJtalk(dict_dir), "user_dict": UserDict(), "closed_model": closed}


# (call, exception class, message); `o` holds the objects above.
CASES = [
    (lambda o: OpenJtalk(), TypeError,
     "OpenJtalk.__new__() missing 1 required positional argument: 'open_jtalk_dict_dir'"),
    (lambda o: OpenJtalk("a", "b"), TypeError, "OpenJtalk.__new__() takes 1 positional arguments but 2 were given"),
    (lambda o: OpenJtalk("a", open_jtalk_dict_dir="b"), TypeError,
     "OpenJtalk.__new__() got multiple values for argument 'open_jtalk_dict_dir'"),
    (lambda o: OpenJtalk(path="a"), TypeError, "OpenJtalk.__new__() got an unexpected keyword argument 'path'"),
    (lambda o: UserDict(words={}), TypeError, "UserDict.__new__() got an unexpected keyword argument 'words'"),
    (lambda o: o["open_jtalk"].analyze(), TypeError, "OpenJtalk.analyze() missing 1 required positional argument: 'text'"),
    (lambda o: o["open_jtalk"].analyze(1), TypeError, "argument 'text': 'int' object cannot be cast as 'str'"),
    (lambda o: o["open_jtalk"].use_user_dict("d"), TypeError,
     "argument 'user_dict': 'str' object cannot be cast as 'UserDict'"),
    (lambda o: o["user_dict"].update_word(), TypeError,
     "UserDict.update_word() missing 2 required positional arguments: 'word_uuid' and 'word'"),
    (lambda o: o["user_dict"].update_word(ID, None, None), TypeError,
     "UserDict.update_word() takes 2 positional arguments but 3 were given"),
    (lambda o: o["user_dict"].update_word(ID, word_uuid=ID), TypeError,
     "UserDict.update_word() got multiple values for argument 'word_uuid'"),
    (lambda o: o["user_dict"].remove_word(word_uuid=1), TypeError,
     "argument 'word_uuid': Expected a `uuid.UUID` instance."),
    (lambda o: o["user_dict"].import_dict(other=o["open_jtalk"]), TypeError,
     "argument 'other': 'OpenJtalk' object cannot be cast as 'UserDict'"),
    (lambda o: o["user_dict"].to_dict(1), TypeError, "UserDict.to_dict() takes no arguments (1 given)"),
    (lambda o: VoiceModelFile.open(), TypeError, "VoiceModelFile.open() missing 1 required positional argument: 'path'"),
    (lambda o: VoiceModelFile.open(DEMO, DEMO), TypeError,
     "VoiceModelFile.open() takes 1 positional arguments but 2 were given"),
    (lambda o: VoiceModelFile.open(1), TypeError,
     "argument 'path': expected str, bytes or os.PathLike object, not int"),
    # A closed object: argument errors first, then the closed error.
    (lambda o: o["closed_model"].__exit__(None), TypeError,
     "VoiceModelFile.__exit__() missing 2 required positional arguments: 'exc_value' and 'traceback'"),
    (lambda o: o["closed_model"].__enter__(), ValueError, "The `VoiceModelFile` is closed"),
    (lambda o: Onnxruntime.load_once(None), TypeError,
     "Onnxruntime.load_once() takes 0 positional arguments but 1 was given"),
]


@pytest.mark.parametrize("call, error, message", CASES, ids=[m for _, _, m in CASES])
def test_messages(objects, call, error, message):
    with pytest.raises(error) as info:
        call(objects)
    assert type(info.value) is error
    assert str(info.value) == message


@pytest.mark.parametrize(
    "member",
    [OpenJtalk.analyze, UserDict.add_word, UserDict.to_dict, VoiceModelFile.close, Onnxruntime.supported_devices],
    ids=lambda m: m.__qualname__,
)
def test_a_foreign_receiver_is_refused_by_the_descriptor(member):
    with pytest.raises(TypeError) as info:
        member(1)
    assert "'int' object" in str(info.value)


def test_the_internal_failure_class_is_no_exception_and_not_exported(probe):
    with pytest.raises(BaseException) as info:
        probe.fail("internal")
    assert not isinstance(info.value, Exception)
    assert type(info.value).__name__ not in dir(quorlith_core)
