"""quorlith_core.asyncio.OpenJtalk and UserDict: made and used through coroutines
whose work runs on the worker pool; argument errors at the call, core errors at the
await."""

import asyncio
import gc
import json
import random
import time

import pytest

import quorlith_core
from quorlith_core import UserDictWord, blocking
from quorlith_core.asyncio import OpenJtalk, UserDict

REFUSAL = "`OpenJtalk` does not have a normal constructor. Use `OpenJtalk.new` to construct"


def word(surface="quorlith", pronunciation="クオリス"):
    return UserDictWord(
        surface=surface, pronunciation=pronunciation, accent_type=1, word_type="PROPER_NOUN", priority=9
    )


def kana(phrases):
    return "".join(m.text for phrase in phrases for m in phrase.moras)


@pytest.fixture(scope="module")
def analyzer(dict_dir):
    return asyncio.run(OpenJtalk.new(dict_dir))


@pytest.mark.parametrize("args, kwargs", [((), {}), (("/dic",), {"open_jtalk_dict_dir": 1})])
def test_the_class_refuses_construction(args, kwargs):
    with pytest.raises(TypeError) as info:
        OpenJtalk(*args, **kwargs)
    assert str(info.value) == REFUSAL
    assert len(REFUSAL) == 80


def test_new(dict_dir):
    c = OpenJtalk.new(open_jtalk_dict_dir=dict_dir)
    assert (type(c).__name__, c.__qualname__) == ("Coroutine", "OpenJtalk.new")
    made = asyncio.run(c)
    assert type(made) is OpenJtalk
    assert repr(made).startswith("<quorlith_core.asyncio.OpenJtalk native=<'OpenJtalk { resources: ")
    assert repr(made).endswith(f'dict_dir: "{dict_dir}" }}\'>>')


def test_new_argument_errors_come_from_the_call():
    with pytest.raises(ValueError, match=r" cannot be encoded to UTF-8$"):
        OpenJtalk.new("/dic\udc80")
    with pytest.raises(TypeError, match=r"^OpenJtalk.new\(\) missing 1 required positional argument"):
        OpenJtalk.new()
    with pytest.raises(TypeError, match=r"^argument 'open_jtalk_dict_dir': "):
        OpenJtalk.new(1)


def test_a_missing_dictionary_fails_at_the_await(tmp_path):
    c = OpenJtalk.new(tmp_path / "none")
    with pytest.raises(quorlith_core.NotLoadedOpenjtalkDictError) as info:
        asyncio.run(c)
    assert str(info.value) == "OpenJTalkの辞書が読み込まれていません"
    assert info.value.__cause__ is None


def test_analyze(analyzer, dict_dir):
    async def main():
        return await analyzer.analyze(""), await analyzer.analyze(text="こんにちは、世界")

    empty, phrases = asyncio.run(main())
    assert empty == []
    assert phrases == blocking.OpenJtalk(dict_dir).analyze("こんにちは、世界")
    assert all(type(p) is quorlith_core.AccentPhrase for p in phrases)
    with pytest.raises(TypeError, match=r"^argument 'text': 'int' object cannot be cast as 'str'$"):
        analyzer.analyze(1)
    assert analyzer.analyze("a").__qualname__ == "OpenJtalk.analyze"


def test_analyses_run_side_by_side_with_the_loop(analyzer):
    async def main():
        return await asyncio.gather(*(analyzer.analyze(t) for t in ["あ", "いい", "ううう"] * 5))

    assert [kana(p) for p in asyncio.run(main())] == ["ア", "イイ", "ウウウ"] * 5


def test_use_user_dict_takes_the_words_of_its_first_run(dict_dir):
    async def main():
        analyzer = await OpenJtalk.new(dict_dir)
        before = kana(await analyzer.analyze("quorlith"))
        words = UserDict()
        pending = analyzer.use_user_dict(words)
        words.add_word(word())  # after the call, before the first await
        assert await pending is None
        after = kana(await analyzer.analyze("quorlith"))
        assert await analyzer.use_user_dict(user_dict=UserDict()) is None
        return before, after, kana(await analyzer.analyze("quorlith"))

    before, after, reset = asyncio.run(main())
    assert after == "クオリス"
    assert before != after and reset == before


def test_the_flavours_do_not_mix(analyzer, dict_dir):
    with pytest.raises(TypeError, match=r"^argument 'user_dict': 'UserDict' object cannot be cast as 'UserDict'$"):
        analyzer.use_user_dict(blocking.UserDict())
    with pytest.raises(TypeError, match=r"^argument 'other': "):
        UserDict().import_dict(blocking.UserDict())
    with pytest.raises(TypeError, match=r"^argument 'user_dict': "):
        blocking.OpenJtalk(dict_dir).use_user_dict(UserDict())


def test_user_dict_synchronous_members():
    words = UserDict()
    added = words.add_word(word())
    assert words.update_word(added, word(pronunciation="クオリスー")) is None
    other = UserDict()
    other.import_dict(words)
    assert list(other.to_dict()) == [added]
    assert other.to_dict()[added].pronunciation == "クオリスー"
    assert words.remove_word(added) is None
    assert words.to_dict() == {}
    assert repr(words).startswith("<quorlith_core.asyncio.UserDict native=<'UserDict(Inner { words: ")
    assert "Marker<quorlith_core::asyncs::BlockingThreadPool>" in repr(words)


def test_user_dict_save_and_load(tmp_path):
    path = tmp_path / "words.json"

    async def main():
        words = UserDict()
        first = words.add_word(word())
        saving = words.save(path)
        assert saving.__qualname__ == "UserDict.save"
        task = asyncio.create_task(saving)
        await asyncio.sleep(0)  # the first run: the words are serialised now
        words.add_word(word(surface="later", pronunciation="レイター"))
        assert await task is None
        saved = json.loads(path.read_text(encoding="utf-8"))
        loaded = UserDict()
        kept = loaded.add_word(word(surface="kept", pronunciation="ケプト"))
        assert await loaded.load(str(path)) is None
        return first, saved, kept, loaded.to_dict()

    first, saved, kept, merged = asyncio.run(main())
    assert list(saved) == [str(first)]
    assert list(merged) == [kept, first]


def test_user_dict_file_errors_come_from_the_await(tmp_path):
    missing = UserDict().load(tmp_path / "missing.json")
    with pytest.raises(quorlith_core.LoadUserDictError):
        asyncio.run(missing)
    unwritable = UserDict().save(tmp_path / "no" / "such" / "dir.json")
    with pytest.raises(quorlith_core.SaveUserDictError):
        asyncio.run(unwritable)
    with pytest.raises(TypeError, match=r"^argument 'path': "):
        UserDict().load(1)


def test_a_dropped_save_writes_nothing_and_warns_nothing(tmp_path, recwarn):
    path = tmp_path / "never.json"
    words = UserDict()
    words.add_word(word())
    c = words.save(path)
    del c
    gc.collect()
    assert not path.exists()
    assert len(recwarn) == 0


def test_a_dropped_load_never_merges(tmp_path):
    # Many words, so that reading the file outlasts the first step.
    path = tmp_path / "words.json"
    source = blocking.UserDict()
    for i in range(3000):
        source.add_word(word(surface=f"quorlith{i}"))
    source.save(path)

    async def main():
        for _ in range(20):
            target = UserDict()
            loading = target.load(path)
            try:
                loading.send(None)  # the file is read on the pool meanwhile
            except StopIteration:
                continue  # it was read already: try again
            time.sleep(0.5)
            loading.close()
            return target.to_dict()
        return None

    words = asyncio.run(main())
    if words is None:
        pytest.skip("the pool read the file before every first step returned (a loaded machine)")
    assert words == {}


def test_a_storm_of_cancelled_analyses(analyzer, dict_dir):
    texts = ["こんにちは", "今日はいい天気ですね", "音声合成", "あいうえお"]
    expected = {t: blocking.OpenJtalk(dict_dir).analyze(t) for t in texts}
    rng = random.Random(18)

    async def main():
        tasks = [asyncio.create_task(analyzer.analyze(texts[i % len(texts)])) for i in range(200)]
        # Some before their first step, the others while their jobs queue for the analyzer.
        for task in tasks[:20]:
            task.cancel()
        await asyncio.sleep(0)
        in_flight = set()  # cancelled before they finished
        for i, task in enumerate(tasks[20:], 20):
            if rng.random() < 0.5 and task.cancel():
                in_flight.add(i)
            if rng.random() < 0.1:
                await asyncio.sleep(0.001)
        results = await asyncio.gather(*tasks, return_exceptions=True)
        return list(zip(range(200), results)), in_flight

    outcomes, in_flight = asyncio.run(main())
    cancelled = {i for i, r in outcomes if isinstance(r, BaseException)}
    assert all(isinstance(r, asyncio.CancelledError) for i, r in outcomes if i in cancelled)
    assert cancelled == set(range(20)) | in_flight
    assert all(r == expected[texts[i % len(texts)]] for i, r in outcomes if i not in cancelled)
    # The analyzer is still sound afterwards.
    assert asyncio.run(analyzer.analyze("こんにちは")) == expected["こんにちは"]
    if not in_flight:
        pytest.skip("every job ended within its first step (a loaded machine)")
