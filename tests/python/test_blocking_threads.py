"""The blocking Synthesizer across threads: a close while a member runs, a close
while a stream lives, and many threads sharing one synthesizer, analyzer and user
dictionary."""

import random
import threading

import pytest

from quorlith_core import UserDictWord
from quorlith_core.blocking import UserDict
from conftest import STREAMING_STYLE, TALK_STYLE, make_blocking_synthesizer, with_helpers


def test_close_while_a_member_runs(python):
    # Thread A is inside `synthesis` (its 48 kHz query logs a warning, whose handler
    # waits); B's close waits for A; C's call meanwhile is refused; then all finish.
    result = python(with_helpers("""
        import logging, threading
        from blocking_helpers import synthesizer
        api = logging.getLogger("quorlith_core_python_api")
        api.setLevel(logging.DEBUG)  # before its first record: the level is read once
        s = synthesizer()
        query = s.create_audio_query("こんにちは", 0)
        query.output_sampling_rate = 48000

        inside, release, warned, closing_logged = (threading.Event() for _ in range(4))
        records = []
        class Hold(logging.Handler):
            def emit(self, record):
                inside.set()
                assert release.wait(30)
        class Keep(logging.Handler):
            def emit(self, record):
                records.append((record.levelname, record.getMessage()))
                if record.levelname == "WARNING":
                    warned.set()
        logging.getLogger("quorlith_core.engine.talk.audio_query.validated").addHandler(Hold())
        api.addHandler(Keep())

        out = {}
        a = threading.Thread(target=lambda: out.setdefault("a", s.synthesis(query, 0)))
        a.start()
        assert inside.wait(30)
        b = threading.Thread(target=lambda: out.setdefault("b", s.close()))
        b.start()
        assert warned.wait(30)
        try:
            s.tts("あ", 0)
        except ValueError as e:
            out["c"] = str(e)
        assert b.is_alive() and a.is_alive()
        release.set()
        a.join(30)
        b.join(30)
        assert not a.is_alive() and not b.is_alive()
        assert out["c"] == "The `Synthesizer` is being closed", out
        assert out["a"][:4] == b"RIFF" and out["b"] is None
        assert records == [("WARNING", "The `Synthesizer` is still in use. Waiting before closing"),
                           ("DEBUG", "Closing a Synthesizer")], records
        assert "Closed" in repr(s)
    """))
    assert result.returncode == 0, result.stderr


def test_a_close_from_a_log_handler_of_the_call_in_progress(python):
    # `synthesis` of a 48 kHz query logs a warning on its own thread, whose handler
    # closes the synthesizer: the close does not wait for the call that runs it, the
    # call returns its usual bytes, and the object goes when the call ends.
    result = python(with_helpers("""
        import logging, sys
        from quorlith_core.blocking import OpenJtalk
        from blocking_helpers import synthesizer
        api = logging.getLogger("quorlith_core_python_api")
        api.setLevel(logging.DEBUG)
        open_jtalk = OpenJtalk(__import__("os").environ["QL_DICT_DIR"])
        s = synthesizer(open_jtalk)
        query = s.create_audio_query("こんにちは", 0)
        query.output_sampling_rate = 48000
        expected = s.synthesis(query, 0)
        held = sys.getrefcount(open_jtalk)  # the synthesizer holds one of them

        records, seen = [], {}
        class Keep(logging.Handler):
            def emit(self, record):
                records.append((record.levelname, record.getMessage()))
        class Closes(logging.Handler):
            def emit(self, record):
                seen["close"] = s.close()
                seen["kept"] = sys.getrefcount(open_jtalk)  # the call still uses it
                try:
                    s.metas()
                except ValueError as e:
                    seen["metas"] = str(e)
        api.addHandler(Keep())
        logging.getLogger("quorlith_core.engine.talk.audio_query.validated").addHandler(Closes())

        assert s.synthesis(query, 0) == expected
        assert seen["close"] is None and seen["metas"] == "The `Synthesizer` is closed", seen
        assert seen["kept"] == held and sys.getrefcount(open_jtalk) == held - 1, seen
        assert records == [("DEBUG", "Closing a Synthesizer")], records
        try:
            s.tts("あ", 0)
            raise AssertionError("a closed synthesizer ran a member")
        except ValueError as e:
            assert str(e) == "The `Synthesizer` is closed"
        assert "Closed" in repr(s) and s.close() is None
    """), timeout=60)
    assert result.returncode == 0, result.stderr


def run_with_timeout(target, seconds=60):
    """Runs `target` on a daemon thread; whether it ended in time, and its outcome."""
    outcome = {}

    def body():
        try:
            outcome["value"] = target()
        except BaseException as e:  # noqa: B902 (reported to the test)
            outcome["error"] = e

    thread = threading.Thread(target=body, daemon=True)
    thread.start()
    thread.join(seconds)
    if "error" in outcome:
        raise outcome["error"]
    return not thread.is_alive(), outcome.get("value")


def test_a_with_block_over_a_live_stream_of_its_own_leaves(synthesizer):
    query = synthesizer.create_audio_query("こんにちは", STREAMING_STYLE)

    def body():
        with synthesizer as s:
            stream = s.streaming_synthesis(query, STREAMING_STYLE)
            next(stream)
        return stream

    ended, stream = run_with_timeout(body)
    assert ended, "the close waited for the stream of its own thread"
    assert "Closed" in repr(synthesizer)
    # A closed synthesizer closes at once from any thread, whatever streams still live.
    assert run_with_timeout(synthesizer.close, 10)[0]
    assert len(b"".join(stream)) > 0  # the stream goes on after the close


def test_a_close_from_another_thread_waits_for_the_stream(python):
    result = python(with_helpers("""
        import logging, threading
        from blocking_helpers import synthesizer
        s = synthesizer()
        query = s.create_audio_query("こんにちは、世界。", 1)
        warned = threading.Event()
        class Keep(logging.Handler):
            def emit(self, record):
                if record.getMessage().startswith("The `Synthesizer` is still in use"):
                    warned.set()
        logging.getLogger("quorlith_core_python_api").addHandler(Keep())

        stream = s.streaming_synthesis(query, 1)
        header = next(stream)
        closer = threading.Thread(target=s.close)
        closer.start()
        assert warned.wait(30)
        try:
            s.metas()
            raise AssertionError("a member ran while the close waited")
        except ValueError as e:
            assert str(e) == "The `Synthesizer` is being closed"
        assert closer.is_alive()
        rest = list(stream)          # the stream keeps delivering, then ends
        closer.join(30)
        assert not closer.is_alive()
        assert header + b"".join(rest)
        # A cleared stream lets a waiting close go as well.
        s2 = synthesizer()
        stream = s2.streaming_synthesis(query, 1)
        closer = threading.Thread(target=s2.close)
        closer.start()
        closer.join(0.5)
        assert closer.is_alive()
        stream.clear()
        closer.join(30)
        assert not closer.is_alive()
    """))
    assert result.returncode == 0, result.stderr


TEXTS = ["こんにちは", "はい？", "いいえ", "音声", "あ"]
KANA = ["コンニチワ'", "ハ'イ", "ア'メ"]


def make_calls(seed, count):
    """A mixed list of calls; their results do not depend on the words added."""
    rng = random.Random(seed)
    calls = []
    for i in range(count):
        kind = rng.choice(["tts", "tts_from_kana", "query", "phrases", "analyze", "word", "word",
                           "use_user_dict", "synthesis", "stream"])
        if kind == "use_user_dict" and rng.random() > 0.15:
            kind = "word"  # dictionary compiles are slow: keep them rare
        calls.append((kind, rng.choice(TEXTS), rng.choice(KANA), rng.choice([TALK_STYLE, STREAMING_STYLE]),
                      f"ズ{seed}{i}"))
    return calls


def run_calls(calls, synthesizer, open_jtalk, user_dict):
    results = []
    for kind, text, kana, style, surface in calls:
        if kind == "tts":
            results.append(synthesizer.tts(text, style))
        elif kind == "tts_from_kana":
            results.append(synthesizer.tts_from_kana(kana, style))
        elif kind == "query":
            results.append(synthesizer.create_audio_query(text, style))
        elif kind == "phrases":
            results.append(synthesizer.create_accent_phrases_from_kana(kana, style))
        elif kind == "analyze":
            results.append(open_jtalk.analyze(text))
        elif kind == "word":
            # Words of surfaces that none of the texts holds.
            word_id = user_dict.add_word(UserDictWord(surface=surface, pronunciation="ズ", accent_type=1,
                                                      word_type="PROPER_NOUN", priority=5))
            user_dict.remove_word(word_id)
            results.append(None)
        elif kind == "use_user_dict":
            open_jtalk.use_user_dict(user_dict)
            results.append(None)
        elif kind == "synthesis":
            results.append(synthesizer.synthesis(synthesizer.create_audio_query(text, style), style))
        elif kind == "stream":
            query = synthesizer.create_audio_query(text, STREAMING_STYLE)
            results.append(b"".join(synthesizer.streaming_synthesis(query, STREAMING_STYLE)))
    return results


def test_sixteen_threads_share_one_synthesizer(blocking_runtime, dict_dir, demo_voice_path):
    from quorlith_core.blocking import OpenJtalk

    open_jtalk = OpenJtalk(dict_dir)
    synthesizer = make_blocking_synthesizer(blocking_runtime, open_jtalk, demo_voice_path)
    user_dict = UserDict()
    plans = [make_calls(seed, 200) for seed in range(16)]
    expected = [run_calls(plan, synthesizer, open_jtalk, user_dict) for plan in plans]

    got = [None] * 16
    errors = []

    def worker(index):
        try:
            got[index] = run_calls(plans[index], synthesizer, open_jtalk, user_dict)
        except BaseException as e:  # noqa: B902 (reported below)
            errors.append(e)

    threads = [threading.Thread(target=worker, args=(i,), daemon=True) for i in range(16)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(600)
    assert not any(t.is_alive() for t in threads), "a thread hung"
    assert errors == []
    for index in range(16):
        assert got[index] == expected[index], index
    assert user_dict.to_dict() == {}
    ended, _ = run_with_timeout(synthesizer.close)
    assert ended
    with pytest.raises(ValueError, match="is closed"):
        synthesizer.tts("あ", TALK_STYLE)
