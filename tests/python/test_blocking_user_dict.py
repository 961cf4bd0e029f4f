"""quorlith_core.blocking.UserDict: editing, order, files and failures that change
nothing."""

import json
import uuid

import pytest

import quorlith_core
from quorlith_core import UserDictWord
from quorlith_core.blocking import UserDict


def word(surface="テスト", pronunciation="テスト", accent_type=1, word_type="PROPER_NOUN", priority=5):
    return UserDictWord(
        surface=surface,
        pronunciation=pronunciation,
        accent_type=accent_type,
        word_type=word_type,
        priority=priority,
    )


# The core stores surfaces in full width.
A, B, C = word("ａ", "エー"), word("ｂ", "ビー"), word("ｃ", "シー")


def filled(*words):
    d = UserDict()
    return d, [d.add_word(w) for w in words]


def test_add_update_remove_keep_the_order():
    d, (a, b, c) = filled(A, B, C)
    assert all(type(i) is uuid.UUID and i.version == 4 for i in (a, b, c))
    assert list(d.to_dict().items()) == [(a, A), (b, B), (c, C)]
    changed = word("ｂ", "ベー", priority=9)
    assert d.update_word(b, changed) is None
    assert list(d.to_dict().items()) == [(a, A), (b, changed), (c, C)]
    assert d.remove_word(b) is None
    assert list(d.to_dict().items()) == [(a, A), (c, C)]
    assert UserDict().to_dict() == {}


def test_equal_words_get_their_own_ids():
    d, (first, second) = filled(A, A)
    assert first != second and len(d.to_dict()) == 2


def test_to_dict_gives_copies():
    d, (a,) = filled(A)
    copy = d.to_dict()
    copy[a].priority = 0
    copy.clear()
    assert d.to_dict() == {a: A}


@pytest.mark.parametrize("member", ["update_word", "remove_word"])
def test_an_unknown_id_is_word_not_found_and_changes_nothing(member):
    d, (a,) = filled(A)
    unknown = uuid.UUID("6ba7b810-9dad-11d1-80b4-00c04fd430c8")
    args = (unknown, B) if member == "update_word" else (unknown,)
    with pytest.raises(quorlith_core.WordNotFoundError) as info:
        getattr(d, member)(*args)
    assert isinstance(info.value, KeyError)
    assert info.value.args == ("ユーザー辞書に単語が見つかりませんでした: 6ba7b810-9dad-11d1-80b4-00c04fd430c8",)
    assert info.value.__cause__ is None
    assert d.to_dict() == {a: A}


def test_a_second_removal_of_the_same_id_is_word_not_found():
    d, (a, b) = filled(A, B)
    d.remove_word(a)
    with pytest.raises(quorlith_core.WordNotFoundError):
        d.remove_word(a)
    assert list(d.to_dict()) == [b]


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda d, i: d.add_word(word(priority=11)), quorlith_core.InvalidWordError, None),
        (lambda d, i: d.add_word(word(pronunciation="abc")), quorlith_core.InvalidWordError, None),
        (lambda d, i: d.add_word("テスト"), AttributeError, None),
        (lambda d, i: d.update_word(str(i), B), TypeError, "argument 'word_uuid': Expected a `uuid.UUID` instance."),
        (lambda d, i: d.update_word(i, word(accent_type=9)), quorlith_core.InvalidWordError, None),
        (lambda d, i: d.remove_word(i.int), TypeError, "argument 'word_uuid': Expected a `uuid.UUID` instance."),
        (lambda d, i: d.import_dict({}), TypeError, "argument 'other': 'dict' object cannot be cast as 'UserDict'"),
    ],
)
def test_refused_arguments_change_nothing(call, error, message):
    d, (a,) = filled(A)
    with pytest.raises(error) as info:
        call(d, a)
    if message is not None:
        assert str(info.value) == message
    assert d.to_dict() == {a: A}


def test_import_replaces_shared_ids_in_place_and_appends_the_rest():
    d, (a, b) = filled(A, B)
    other, (c,) = filled(C)
    other.import_dict(d)
    changed = word("ａ", "アー")
    other.update_word(a, changed)  # c, a (changed), b
    d.import_dict(other)
    assert list(d.to_dict().items()) == [(a, changed), (b, B), (c, C)]
    assert list(other.to_dict().items()) == [(c, C), (a, changed), (b, B)]


def test_save_then_load_round_trip(tmp_path):
    d, ids = filled(A, B, C)
    path = tmp_path / "words.json"
    assert d.save(path) is None
    saved = json.loads(path.read_text(encoding="utf-8"))
    assert list(saved) == [str(i) for i in ids]
    loaded = UserDict()
    assert loaded.load(str(path)) is None
    assert list(loaded.to_dict().items()) == list(d.to_dict().items())


def test_load_merges_into_the_words_in_place(tmp_path):
    d, (a, b) = filled(A, B)
    source, (c,) = filled(C)
    source.import_dict(d)  # c, a, b
    source.update_word(a, word("ａ", "アー"))
    path = tmp_path / "words.json"
    source.save(path)
    d.load(path)
    assert list(d.to_dict().items()) == [(a, word("ａ", "アー")), (b, B), (c, C)]


def test_load_of_a_missing_file_chains_the_read_failure(tmp_path):
    d, (a,) = filled(A)
    path = tmp_path / "missing.json"
    with pytest.raises(quorlith_core.LoadUserDictError) as info:
        d.load(path)
    assert str(info.value) == "ユーザー辞書を読み込めませんでした"
    first = info.value.__cause__
    assert type(first) is Exception and str(first) == f"failed to read from file `{path}`"
    assert "No such file or directory" in str(first.__cause__)
    assert d.to_dict() == {a: A}


@pytest.mark.parametrize(
    "text",
    ["not json", '{"x": 1}', json.dumps({"6ba7b810-9dad-11d1-80b4-00c04fd430c8": {"surface": "a"}})],
)
def test_load_of_a_bad_file_changes_nothing(tmp_path, text):
    d, (a,) = filled(A)
    path = tmp_path / "bad.json"
    path.write_text(text, encoding="utf-8")
    with pytest.raises(quorlith_core.LoadUserDictError) as info:
        d.load(path)
    assert info.value.__cause__ is not None
    assert d.to_dict() == {a: A}


def test_save_failure_chains_the_write_failure(tmp_path):
    d, _ = filled(A)
    path = tmp_path / "no" / "such" / "dir.json"
    with pytest.raises(quorlith_core.SaveUserDictError) as info:
        d.save(path)
    assert str(info.value) == "ユーザー辞書を書き込めませんでした"
    assert str(info.value.__cause__) == f"failed to write to file `{path}`"
    assert info.value.__cause__.__cause__ is not None


def test_import_dict_of_itself_changes_nothing():
    d, (a, b) = filled(A, B)
    assert d.import_dict(d) is None
    assert list(d.to_dict().items()) == [(a, A), (b, B)]


def test_path_arguments():
    d = UserDict()
    for member in (d.load, d.save):
        with pytest.raises(TypeError) as info:
            member(b"words.json")
        assert str(info.value).startswith("argument 'path': ")


def test_repr_lists_the_words():
    d, (a,) = filled(A)
    text = repr(d)
    assert text.startswith("<quorlith_core.blocking.UserDict native=<'UserDict(Inner { words: Mutex { data: {")
    assert str(a) in text and text.endswith("_marker: Marker<quorlith_core::asyncs::SingleTasked> })'>>")


def test_constructor_and_signatures():
    with pytest.raises(TypeError) as info:
        UserDict(1)
    assert str(info.value) == "UserDict.__new__() takes 0 positional arguments but 1 was given"
    assert UserDict.__text_signature__ == "()"
    expected = {
        "load": "($self, path)",
        "save": "($self, path)",
        "add_word": "($self, word)",
        "update_word": "($self, word_uuid, word)",
        "remove_word": "($self, word_uuid)",
        "import_dict": "($self, other)",
        "to_dict": "($self)",
    }
    assert {name: getattr(UserDict, name).__text_signature__ for name in expected} == expected


def test_to_dict_makes_the_python_words_after_releasing_the_lock(monkeypatch):
    # The word class runs Python code; here it edits the dictionary being listed,
    # which would wait for ever on a lock still held. The listing is one moment's.
    d, (a, b) = filled(A, B)
    real = quorlith_core.UserDictWord
    added = []

    def making(**fields):
        if not added:
            added.append(d.add_word(C))
            added.append(repr(d))
        return real(**fields)

    monkeypatch.setattr(quorlith_core, "UserDictWord", making)
    listed = d.to_dict()
    monkeypatch.undo()
    assert list(listed.items()) == [(a, A), (b, B)]
    assert list(d.to_dict().items()) == [(a, A), (b, B), (added[0], C)]
    assert str(added[0]) in added[1]
