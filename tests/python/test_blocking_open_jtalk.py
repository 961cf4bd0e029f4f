"""quorlith_core.blocking.OpenJtalk: the dictionary, analysis and user dictionaries."""

import logging

import pytest

import quorlith_core
from quorlith_core import AccentPhrase, Mora, UserDictWord
from quorlith_core.blocking import OpenJtalk, UserDict

from conftest import make_blocking_synthesizer

TEXT = "東京と大阪"


@pytest.fixture(scope="module")
def open_jtalk(dict_dir):
    return OpenJtalk(dict_dir)


def reading(analyzer, text=TEXT):
    return "".join(m.text for p in analyzer.analyze(text) for m in p.moras)


def renaming(surface="東京", pronunciation="ニシキョウ"):
    d = UserDict()
    d.add_word(
        UserDictWord(
            surface=surface, pronunciation=pronunciation, accent_type=1, word_type="PROPER_NOUN", priority=10
        )
    )
    return d


def test_a_directory_without_a_dictionary(tmp_path, caplog):
    caplog.set_level(logging.ERROR)
    with pytest.raises(quorlith_core.NotLoadedOpenjtalkDictError) as info:
        OpenJtalk(open_jtalk_dict_dir=tmp_path)
    assert str(info.value) == "OpenJTalkの辞書が読み込まれていません"
    assert info.value.__cause__ is None
    # The reason is in the log only.
    assert [r.levelname for r in caplog.records] == ["ERROR"]
    assert "Mecab_load" in caplog.records[0].getMessage()


def test_constructor_arguments(dict_dir, tmp_path):
    assert type(OpenJtalk(open_jtalk_dict_dir=dict_dir)) is OpenJtalk
    with pytest.raises(TypeError) as info:
        OpenJtalk()
    assert str(info.value) == "OpenJtalk.__new__() missing 1 required positional argument: 'open_jtalk_dict_dir'"
    with pytest.raises(TypeError) as info:
        OpenJtalk(3)
    assert str(info.value).startswith("argument 'open_jtalk_dict_dir': ")
    with pytest.raises(ValueError) as info:
        OpenJtalk(str(tmp_path) + "/\udcff")
    assert str(info.value).endswith(" cannot be encoded to UTF-8")


def test_analyze_gives_the_phrases_without_predictions(open_jtalk):
    phrases = open_jtalk.analyze("こんにちは、音声合成の世界へようこそ")
    assert all(type(p) is AccentPhrase for p in phrases)
    assert [len(p.moras) for p in phrases] == [5, 9, 4, 4]
    assert type(phrases[0].pause_mora) is Mora and phrases[0].pause_mora.vowel == "pau"
    moras = [m for p in phrases for m in p.moras]
    assert all(m.vowel_length == 0.0 and m.pitch == 0.0 for m in moras)
    assert all((m.consonant is None) == (m.consonant_length is None) for m in moras)
    assert phrases[0].moras[0] == Mora(
        text="コ", consonant="k", consonant_length=0.0, vowel="o", vowel_length=0.0, pitch=0.0
    )


def test_analyze_edge_cases(open_jtalk):
    assert open_jtalk.analyze("") == []
    assert open_jtalk.analyze(text="です？")[-1].is_interrogative
    with pytest.raises(quorlith_core.AnalyzeTextError) as info:
        open_jtalk.analyze("a\0b")
    assert str(info.value) == "入力テキストの解析に失敗しました"
    assert info.value.__cause__ is not None
    with pytest.raises(TypeError) as info:
        open_jtalk.analyze(b"text")
    assert str(info.value) == "argument 'text': 'bytes' object cannot be cast as 'str'"


def test_use_user_dict_changes_readings_until_replaced(dict_dir):
    analyzer = OpenJtalk(dict_dir)
    assert reading(analyzer) == "トオキョオトオオサカ"
    words = renaming()
    assert analyzer.use_user_dict(words) is None
    assert reading(analyzer) == "ニシキョウトオオサカ"
    # Later edits reach the analyzer only through another use_user_dict.
    words.add_word(
        UserDictWord(surface="大阪", pronunciation="ミナミ", accent_type=1, word_type="PROPER_NOUN", priority=10)
    )
    assert reading(analyzer) == "ニシキョウトオオサカ"
    analyzer.use_user_dict(user_dict=words)
    assert reading(analyzer) == "ニシキョウトミナミ"
    analyzer.use_user_dict(UserDict())
    assert reading(analyzer) == "トオキョオトオオサカ"


def test_a_surface_the_compiler_reads_as_empty_is_refused(dict_dir):
    analyzer = OpenJtalk(dict_dir)
    analyzer.use_user_dict(renaming())
    words = renaming()
    blank = words.add_word(
        UserDictWord(surface="\t", pronunciation="ア", accent_type=0, word_type="PROPER_NOUN", priority=5)
    )
    with pytest.raises(quorlith_core.UseUserDictError) as info:
        analyzer.use_user_dict(words)
    assert f"`{blank}` holds only blanks" in str(info.value.__cause__)
    # Nothing was reloaded: the analyzer keeps the dictionary it had.
    assert reading(analyzer) == "ニシキョウトオオサカ"


def test_use_user_dict_refuses_other_objects(open_jtalk):
    before = reading(open_jtalk)
    for other in (None, {}, open_jtalk):
        with pytest.raises(TypeError) as info:
            open_jtalk.use_user_dict(other)
        assert str(info.value) == (
            f"argument 'user_dict': '{type(other).__name__}' object cannot be cast as 'UserDict'"
        )
    assert reading(open_jtalk) == before


def test_repr(open_jtalk, dict_dir):
    assert repr(open_jtalk) == (
        "<quorlith_core.blocking.OpenJtalk native=<'OpenJtalk { resources: Mutex { data: Resources { "
        f'mecab: _, njd: _, jpcommon: _ }}, poisoned: false, .. }}, dict_dir: "{dict_dir}" }}\'>>'
    )


def test_signatures():
    assert OpenJtalk.__text_signature__ == "(open_jtalk_dict_dir)"
    assert OpenJtalk.analyze.__text_signature__ == "($self, text)"
    assert OpenJtalk.use_user_dict.__text_signature__ == "($self, user_dict)"
    assert not hasattr(OpenJtalk, "close") and not hasattr(OpenJtalk, "__enter__")


def without_predictions(phrases):
    for phrase in phrases:
        for mora in phrase.moras + ([phrase.pause_mora] if phrase.pause_mora else []):
            mora.vowel_length = 0.0
            mora.pitch = 0.0
            if mora.consonant is not None:
                mora.consonant_length = 0.0
    return phrases


def test_analyze_is_create_accent_phrases_before_the_predictions(blocking_open_jtalk, shared_synthesizer):
    text = "こんにちは、音声合成の世界へようこそ。いい天気ですね？"
    predicted = shared_synthesizer.create_accent_phrases(text, 0)
    assert any(m.pitch != 0.0 for p in predicted for m in p.moras)
    assert blocking_open_jtalk.analyze(text) == without_predictions(predicted)


def test_synthesizers_built_on_one_analyzer_see_its_user_dictionary(blocking_runtime, dict_dir, demo_voice_path):
    analyzer = OpenJtalk(dict_dir)
    first, second = (make_blocking_synthesizer(blocking_runtime, analyzer, demo_voice_path) for _ in range(2))

    def kana():
        return [s.create_audio_query(TEXT, 0).kana for s in (first, second)]

    before = kana()
    analyzer.use_user_dict(renaming())
    after = kana()
    first.close()
    second.close()
    assert before == ["トオキョオト'/オオサカ'"] * 2
    assert after == ["ニ'_シキョウト/オオサカ'"] * 2
