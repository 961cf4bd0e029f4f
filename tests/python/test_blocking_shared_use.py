"""One analyzer and one user dictionary shared by many threads: mixed calls finish,
under a timeout, with the results the same calls give one after another."""

import os
import pathlib
import random
import threading

from quorlith_core import UserDictWord
from quorlith_core.blocking import OpenJtalk, UserDict, VoiceModelFile

DEMO = pathlib.Path(os.environ.get("QL_FIXTURE_DIR", "")) / "demo.qlm"
THREADS, CALLS = 16, 200
TEXTS = ["東京と大阪", "こんにちは", "音声合成の世界へようこそ", "", "今日はいい天気ですね？"]


def own_word(thread, n):
    # Surfaces that no analysed text holds, so that the analyses do not depend on
    # which words the analyzer knows at that moment.
    digits = "".join("０１２３４５６７８９"[int(c)] for c in f"{thread:02d}{n:03d}")
    return UserDictWord(
        surface="ｑ" + digits, pronunciation="キュー", accent_type=1, word_type="PROPER_NOUN", priority=5
    )


def run_calls(thread, analyzer, words):
    rng = random.Random(thread)
    mine, out = [], []
    for n in range(CALLS):
        # A reload compiles a dictionary in a child process: rarer than the rest.
        op = rng.choices(["analyze", "add", "remove", "list", "use", "model"], [8, 3, 2, 3, 1, 2])[0]
        if op == "analyze":
            text = rng.choice(TEXTS)
            out.append([(m.text, p.accent) for p in analyzer.analyze(text) for m in p.moras])
        elif op == "add":
            mine.append(words.add_word(own_word(thread, n)))
            out.append("added")
        elif op == "remove" and mine:
            words.remove_word(mine.pop(rng.randrange(len(mine))))
            out.append("removed")
        elif op == "list":
            listed = words.to_dict()
            out.append([listed[i].surface for i in mine])
        elif op == "use":
            analyzer.use_user_dict(words)
            out.append("used")
        elif op == "model":
            with VoiceModelFile.open(DEMO) as model:
                out.append(str(model.id))
    return out


def test_threads_sharing_an_analyzer_and_a_dictionary(dict_dir):
    serial = [run_calls(t, OpenJtalk(dict_dir), UserDict()) for t in range(THREADS)]

    analyzer, words = OpenJtalk(dict_dir), UserDict()
    results, errors = {}, []

    def worker(t):
        try:
            results[t] = run_calls(t, analyzer, words)
        except BaseException as e:  # noqa: B036  (reported below)
            errors.append(e)

    threads = [threading.Thread(target=worker, args=(t,), daemon=True) for t in range(THREADS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
    assert not any(t.is_alive() for t in threads), "a thread did not finish"
    assert errors == []
    assert [results[t] for t in range(THREADS)] == serial
