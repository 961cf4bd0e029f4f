"""The closable cell, through the probe: a call that holds the read side runs a
Python callback (as a log handler would) and blocks in it."""

import pytest

from conftest import PROBE_IMPORT


def run(python, body):
    result = python(
        PROBE_IMPORT
        + """
import logging, threading
records = []
class Collect(logging.Handler):
    def emit(self, record):
        records.append((record.name, record.levelname, record.getMessage()))
api = logging.getLogger("quorlith_core_python_api")
api.setLevel(logging.DEBUG)
api.addHandler(Collect())

def error_of(f, *args):
    try:
        f(*args)
    except ValueError as e:
        return str(e)

release = threading.Event()
def read_in_flight(results, key="read", gives=lambda: "finished"):
    # A read on a thread of its own whose call waits for `release`, then puts gives()
    # in results[key]; the thread, once its call is inside the read.
    entered = threading.Event()
    def in_flight():
        entered.set()
        release.wait()
        return gives()
    thread = threading.Thread(target=lambda: results.update({key: probe.cell_read(in_flight)}))
    thread.start()
    entered.wait()
    return thread

def until_logged():
    while not records:
        threading.Event().wait(0.01)
"""
        + body,
        timeout=60,
    )
    assert result.returncode == 0, result.stderr
    return result.stdout


def test_close_waits_for_a_call_in_flight(python):
    out = run(
        python,
        """
probe.cell_open("Synthesizer")
results = {}
reader = read_in_flight(results)
closer = threading.Thread(target=probe.cell_close, args=(True,))
closer.start()
until_logged()  # the close announces that it waits
# A read never waits: it fails while the close waits for the write side.
during = error_of(probe.cell_read, None)
release.set()
reader.join(); closer.join()
after = error_of(probe.cell_read, None)
before_second = list(records)
probe.cell_close(True)
print([results, during, after, before_second, records == before_second])
""",
    )
    results, during, after, logged, second_close_silent = eval(out)
    assert results == {"read": "finished"}
    assert during == "The `Synthesizer` is being closed"
    assert after == "The `Synthesizer` is closed"
    assert logged == [
        ("quorlith_core_python_api", "WARNING", "The `Synthesizer` is still in use. Waiting before closing"),
        ("quorlith_core_python_api", "DEBUG", "Closing a Synthesizer"),
    ]
    assert second_close_silent


def test_close_of_an_idle_cell_logs_only_the_closing_line(python):
    out = run(
        python,
        """
probe.cell_open("VoiceModelFile")
value = probe.cell_read(None)
probe.cell_close(False)
print([value, records, error_of(probe.cell_read, None)])
""",
    )
    assert eval(out) == [
        7,
        [("quorlith_core_python_api", "DEBUG", "Closing a VoiceModelFile")],
        "The `VoiceModelFile` is closed",
    ]


def test_a_closing_handler_may_use_the_cell(python):
    # The closing line is written after the write side is given back, so a handler
    # that reads the cell sees it closed instead of deadlocking.
    out = run(
        python,
        """
probe.cell_open("Synthesizer")
seen = []
class Reads(logging.Handler):
    def emit(self, record):
        seen.append(error_of(probe.cell_read, None))
api.addHandler(Reads())
probe.cell_close(True)
print(seen)
""",
    )
    assert eval(out) == ["The `Synthesizer` is closed"]


def test_a_close_that_keeps_the_gil_still_waits_without_it(python):
    # The call in flight needs the GIL to finish (its callback is Python code); a
    # close that held the GIL while it waited would never see it end.
    out = run(
        python,
        """
probe.cell_open("VoiceModelFile")
results = {}
reader = read_in_flight(results, gives=lambda: sum(range(10)))
closer = threading.Thread(target=probe.cell_close, args=(False,))
closer.start()
until_logged()
release.set()
reader.join(); closer.join()
print([results, error_of(probe.cell_read, None), [r[2] for r in records]])
""",
    )
    assert eval(out) == [
        {"read": 45},
        "The `VoiceModelFile` is closed",
        ["The `VoiceModelFile` is still in use. Waiting before closing", "Closing a VoiceModelFile"],
    ]


def test_a_blocking_log_handler_holds_the_read_side(python):
    # A call logs while it holds the read side and the handler blocks: a close on
    # another thread announces that it waits and waits, a third call fails at once,
    # and once the handler returns the call finishes and the close completes.
    out = run(
        python,
        """
probe.cell_open("Synthesizer")
in_handler = threading.Event()
class Blocks(logging.Handler):
    def emit(self, record):
        in_handler.set()
        release.wait()
logging.getLogger("quorlith_core.probe.call").addHandler(Blocks())
results = {}
caller = threading.Thread(target=lambda: results.update(call=probe.cell_read_logging("a warning")))
caller.start()
in_handler.wait()
closer = threading.Thread(target=probe.cell_close, args=(True,))
closer.start()
until_logged()
during = error_of(probe.cell_read, None)
closer_waited = closer.is_alive()
release.set()
caller.join(); closer.join()
print([results, during, closer_waited, records, error_of(probe.cell_read, None)])
""",
    )
    results, during, closer_waited, logged, after = eval(out)
    assert results == {"call": 7}
    assert during == "The `Synthesizer` is being closed"
    assert closer_waited
    assert logged == [
        ("quorlith_core_python_api", "WARNING", "The `Synthesizer` is still in use. Waiting before closing"),
        ("quorlith_core_python_api", "DEBUG", "Closing a Synthesizer"),
    ]
    assert after == "The `Synthesizer` is closed"


@pytest.mark.parametrize(
    "how",
    [
        # The thread inside the call closes the cell itself: from the callback the call
        # runs, and from a log handler of a record the call writes.
        "probe.cell_read(lambda: (probe.cell_close(True), 'finished')[1])",
        "probe.cell_read_logging('a warning')",
    ],
)
def test_a_close_from_inside_a_call_of_its_own_thread_does_not_wait(python, how):
    out = run(
        python,
        """
probe.cell_open("Synthesizer")
class Closes(logging.Handler):
    def emit(self, record):
        probe.cell_close(True)
logging.getLogger("quorlith_core.probe.call").addHandler(Closes())
result = """
        + how
        + """
print([result, records, error_of(probe.cell_read, None)])
""",
    )
    result, logged, after = eval(out)
    assert result in ("finished", 7)  # the call in progress completes as it would have
    assert logged == [("quorlith_core_python_api", "DEBUG", "Closing a Synthesizer")]
    assert after == "The `Synthesizer` is closed"


def test_a_close_from_inside_a_call_still_waits_for_other_threads(python):
    out = run(
        python,
        """
probe.cell_open("Synthesizer")
results = {}
other = read_in_flight(results, "other", lambda: "other")
def closes():
    probe.cell_close(True)
    return "own"
own = threading.Thread(target=lambda: results.update(own=probe.cell_read(closes)))
own.start()
until_logged()  # the close announces that it waits, for the other thread's call
own_waited = own.is_alive()
release.set()
other.join(); own.join()
print([results, own_waited, [r[2] for r in records], error_of(probe.cell_read, None)])
""",
    )
    assert eval(out) == [
        {"other": "other", "own": "own"},
        True,
        ["The `Synthesizer` is still in use. Waiting before closing", "Closing a Synthesizer"],
        "The `Synthesizer` is closed",
    ]


def test_two_threads_that_close_from_inside_their_calls_do_not_wait_for_each_other(python):
    # Each close waits only for calls that can end: one of a thread that is itself
    # closing cannot end before its close does.
    out = run(
        python,
        """
probe.cell_open("Synthesizer")
both_inside = threading.Barrier(2)
def closes():
    both_inside.wait()
    probe.cell_close(True)
    return "done"
results = {}
threads = [threading.Thread(target=lambda i=i: results.update({i: probe.cell_read(closes)}))
           for i in range(2)]
for t in threads:
    t.start()
for t in threads:
    t.join(30)
print([any(t.is_alive() for t in threads), results, error_of(probe.cell_read, None)])
""",
    )
    assert eval(out) == [False, {0: "done", 1: "done"}, "The `Synthesizer` is closed"]


def test_a_handler_that_closes_on_the_waiting_line_does_not_recurse(python):
    # The still-in-use line's handler closes again on the closing thread: that close
    # of its own has nothing to wait for.
    out = run(
        python,
        """
probe.cell_open("Synthesizer")
class Closes(logging.Handler):
    def emit(self, record):
        if record.levelname == "WARNING":
            probe.cell_close(True)
            release.set()
api.addHandler(Closes())
results = {}
reader = read_in_flight(results)
probe.cell_close(True)
reader.join()
print([results, [r[2] for r in records]])
""",
    )
    assert eval(out) == [
        {"read": "finished"},
        ["The `Synthesizer` is still in use. Waiting before closing", "Closing a Synthesizer"],
    ]
