import pytest

import quorlith_core._native as native

SHARED = [native._ReservedFields, native.AudioFeature, native.AudioFeatureSlice]


@pytest.mark.parametrize("cls", SHARED, ids=lambda c: c.__name__)
def test_class_rules(cls):
    assert cls.__module__ == "builtins"
    assert repr(cls) == f"<class 'builtins.{cls.__name__}'>"
    assert cls.__qualname__ == cls.__name__
    assert cls.__doc__ is None
    with pytest.raises(TypeError):

        class Derived(cls):  # noqa: F841
            pass


@pytest.mark.parametrize("cls", [native._ReservedFields, native.AudioFeature], ids=lambda c: c.__name__)
def test_classes_without_constructor_refuse(cls):
    with pytest.raises(TypeError, match=f"cannot create 'builtins.{cls.__name__}' instances"):
        cls()


def test_text_signature():
    assert native.AudioFeatureSlice.__text_signature__ == "(audio_feature)"


# Argument lists parsed like Python's own: f(a, b=None, *, c=None) and the method
# UserDict.add_word(word, priority).
@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((), {}, "f() missing 1 required positional argument: 'a'"),
        ((1, 2, 3), {}, "f() takes from 1 to 2 positional arguments but 3 were given"),
        ((1,), {"foo": 2}, "f() got an unexpected keyword argument 'foo'"),
        ((1,), {"a": 2}, "f() got multiple values for argument 'a'"),
    ],
)
def test_argument_errors(probe, args, kwargs, message):
    with pytest.raises(TypeError) as info:
        probe.parse(*args, **kwargs)
    assert str(info.value) == message


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((), {}, "UserDict.add_word() missing 2 required positional arguments: 'word' and 'priority'"),
        ((1,), {}, "UserDict.add_word() missing 1 required positional argument: 'priority'"),
        ((1, 2, 3), {}, "UserDict.add_word() takes 2 positional arguments but 3 were given"),
        ((1, 2), {"foo": 1}, "UserDict.add_word() got an unexpected keyword argument 'foo'"),
    ],
)
def test_method_argument_errors(probe, args, kwargs, message):
    with pytest.raises(TypeError) as info:
        probe.parse_method(*args, **kwargs)
    assert str(info.value) == message


def test_arguments_by_position_and_keyword(probe):
    assert probe.parse(1) == (1, None, None)
    assert probe.parse(1, c=3) == (1, None, 3)
    assert probe.parse(b=2, a=1) == (1, 2, None)
    probe.parse_method(word=1, priority=2)


def test_only_a_plain_type_error_gets_the_argument_prefix(probe):
    class Sub(TypeError):
        pass

    cause = ValueError("inner")
    plain = TypeError("'int' object cannot be cast as 'str'")
    plain.__cause__ = cause
    with pytest.raises(TypeError) as info:
        probe.prefixed("text", plain)
    assert type(info.value) is TypeError
    assert str(info.value) == "argument 'text': 'int' object cannot be cast as 'str'"
    assert info.value.__cause__ is cause
    for other in (Sub("sub"), OverflowError("big"), ValueError("v")):
        with pytest.raises(type(other)) as info:
            probe.prefixed("text", other)
        assert info.value is other


def test_cpp_failures_become_python_exceptions(probe):
    with pytest.raises(BaseException) as info:
        probe.fail("internal")
    assert not isinstance(info.value, Exception)
    assert type(info.value).__name__ == "PanicException"
    assert str(info.value) == "too short: 3"
    with pytest.raises(BaseException) as info:
        probe.fail("other")
    assert type(info.value).__name__ == "PanicException"
    with pytest.raises(MemoryError):
        probe.fail("bad_alloc")


def test_core_error_causes_are_chained_outermost_first(probe):
    with pytest.raises(Exception) as info:
        probe.raise_chained()
    e = info.value
    assert type(e).__name__ == "RunModelError" and type(e).__module__ == "quorlith_core"
    assert str(e) == "正常に推論することができませんでした"
    outer = e.__cause__
    assert type(outer) is Exception and outer.args == ("outer",)
    inner = outer.__cause__
    assert type(inner) is Exception and inner.args == ("innermost",)
    assert inner.__cause__ is None
