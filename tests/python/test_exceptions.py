import pytest

import quorlith_core
import quorlith_core._native as native
from test_startup import EXCEPTIONS

VALUE_ERRORS = {"IncompatibleQueriesError", "ParseKanaError", "InvalidWordError", "InvalidQueryError"}
KEY_ERRORS = {"StyleNotFoundError", "ModelNotFoundError", "WordNotFoundError"}


@pytest.mark.parametrize("name", EXCEPTIONS)
def test_class(name):
    cls = getattr(native, name)
    base = ValueError if name in VALUE_ERRORS else KeyError if name in KEY_ERRORS else Exception
    assert cls.__bases__ == (base,)
    assert cls.__module__ == "quorlith_core"
    assert cls.__name__ == cls.__qualname__ == name
    assert cls.__doc__ is None
    assert getattr(quorlith_core, name) is cls


@pytest.mark.parametrize("name", sorted(KEY_ERRORS))
def test_key_errors_quote_their_message(name):
    e = getattr(native, name)("スタイル1が見つかりません")
    assert e.args == ("スタイル1が見つかりません",)
    assert str(e) == repr(e.args[0])


@pytest.mark.parametrize("name", sorted(VALUE_ERRORS | {"RunModelError"}))
def test_other_errors_show_their_message(name):
    assert str(getattr(native, name)("text")) == "text"


def test_accent_beyond_moras_chains_its_causes():
    if not hasattr(native, "_validate_accent_phrase"):
        pytest.skip("module functions not built")
    phrase = quorlith_core.AccentPhrase(
        moras=[quorlith_core.Mora(text="ア", vowel="a", vowel_length=0.1, pitch=5.0)],
        accent=2,
    )
    with pytest.raises(quorlith_core.InvalidQueryError) as info:
        native._validate_accent_phrase(phrase)
    chain = []
    e = info.value.__cause__
    while e is not None:
        assert type(e) is Exception
        chain.append(str(e))
        e = e.__cause__
    assert chain and chain[-1] == "アクセント位置はモーラ数を超過してはいけません"
