"""The closable cell, through the probe: a call that holds the read side runs a
Python callback (as a log handler would) and blocks in it."""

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
entered, release = threading.Event(), threading.Event()
def in_flight():
    entered.set()
    release.wait()
    return "finished"
results = {}
reader = threading.Thread(target=lambda: results.update(read=probe.cell_read(in_flight)))
reader.start()
entered.wait()
closer = threading.Thread(target=probe.cell_close, args=(True,))
closer.start()
while not records:  # the close announces that it waits
    threading.Event().wait(0.01)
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
entered, release = threading.Event(), threading.Event()
def in_flight():
    entered.set()
    release.wait()
    return sum(range(10))
results = {}
reader = threading.Thread(target=lambda: results.update(read=probe.cell_read(in_flight)))
reader.start()
entered.wait()
closer = threading.Thread(target=probe.cell_close, args=(False,))
closer.start()
while not records:
    threading.Event().wait(0.01)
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
in_handler, release = threading.Event(), threading.Event()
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
while not records:
    threading.Event().wait(0.01)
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
