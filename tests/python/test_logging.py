"""The logging bridge. Logger levels are cached per target for the life of the
process, so every case runs in a fresh interpreter."""

from conftest import PROBE_IMPORT

ERROR, WARN, INFO, DEBUG, TRACE = 1, 2, 3, 4, 5


def run(python, body):
    result = python(
        PROBE_IMPORT
        + """
import logging
records = []
class Collect(logging.Handler):
    def emit(self, record):
        records.append((record.name, record.levelname, record.getMessage()))
logging.getLogger().addHandler(Collect())
"""
        + body,
        timeout=30,
    )
    assert result.returncode == 0, result.stderr
    return result.stdout


def test_targets_become_dotted_logger_names_and_trace_is_dropped(python):
    out = run(
        python,
        """
logging.getLogger("quorlith_core").setLevel(logging.DEBUG)
probe.write_record(3, "quorlith_core::synthesizer", "CPUを利用します")
probe.write_record(4, "quorlith_core::a::b", "debug line")
probe.write_record(5, "quorlith_core::a::b", "trace line")
probe.write_record(1, "quorlith_core", "100% done")
print(records)
""",
    )
    assert eval(out) == [
        ("quorlith_core.synthesizer", "INFO", "CPUを利用します"),
        ("quorlith_core.a.b", "DEBUG", "debug line"),
        ("quorlith_core", "ERROR", "100% done"),
    ]


def test_the_effective_level_is_cached_per_target(python):
    out = run(
        python,
        """
probe.write_record(3, "quorlith_core::x", "dropped at the default level")
logging.getLogger("quorlith_core.x").setLevel(logging.DEBUG)
probe.write_record(3, "quorlith_core::x", "still dropped: the level was cached")
logging.getLogger("quorlith_core.y").setLevel(logging.DEBUG)
probe.write_record(3, "quorlith_core::y", "passes")
print(records)
""",
    )
    assert eval(out) == [("quorlith_core.y", "INFO", "passes")]


def test_a_failing_handler_does_not_fail_the_call(python):
    out = run(
        python,
        """
class Broken(logging.Handler):
    def emit(self, record):
        raise RuntimeError("handler failed")
    def handleError(self, record):
        raise
logging.getLogger().addHandler(Broken())
probe.write_record(2, "quorlith_core::z", "a warning")
print("returned")
""",
    )
    assert out.strip().endswith("returned")


def test_a_handler_may_call_back_into_a_locked_section(python):
    # The record is written while the section's lock is held; the handler takes the
    # same lock. The record must wait for the unlock, or the call never returns.
    out = run(
        python,
        """
class CallsBack(logging.Handler):
    def emit(self, record):
        probe.enter_section()
        records.append("called back")
logging.getLogger("quorlith_core.probe").addHandler(CallsBack())
probe.warn_in_locked_section("under the lock")
print(records)
""",
    )
    assert eval(out) == ["called back", ("quorlith_core.probe.section", "WARNING", "under the lock")]


def test_records_from_other_threads_reach_python(python):
    out = run(
        python,
        """
import threading
threads = [threading.Thread(target=probe.write_record, args=(2, "quorlith_core::t", f"w{i}"))
           for i in range(8)]
for t in threads: t.start()
for t in threads: t.join()
print(sorted(m for _, _, m in records))
""",
    )
    assert eval(out) == [f"w{i}" for i in range(8)]
