"""Interpreter shutdown while threads of the library still want the GIL."""

from conftest import PROBE_IMPORT


def test_threads_that_need_the_gil_at_exit_stop_quietly(python):
    # Worker-pool jobs take the GIL in a loop and run Python code that lets the GIL
    # go and takes it back (as a log handler or a loop's wake-up may), another job
    # never ends, and a Python thread waits without the GIL until finalisation has
    # begun and then wants it back. The process must end at once with status 0 and nothing on stderr: no
    # thread is ended inside C++ frames, and nothing joins the pool at exit.
    result = python(
        PROBE_IMPORT
        + """
import threading, time
probe.start_gil_users_on_pool(4, lambda: time.sleep(0.0005))
waiter = threading.Thread(target=probe.wait_without_gil_until_exit, args=(30.0,), daemon=True)
waiter.start()
time.sleep(0.05)
print("exiting")
""",
        timeout=20,
    )
    assert (result.returncode, result.stdout, result.stderr) == (0, "exiting\n", "")



def test_daemon_threads_inside_calls_at_exit(python):
    # Daemon threads keep calling into the library with calls that run Python code,
    # which may let the GIL go at any time. The exit waits for the calls in flight
    # to come out; a call made after that parks its thread. The process ends cleanly.
    result = python(
        PROBE_IMPORT
        + """
import threading, time
probe.cell_open("Synthesizer")
def spin():
    while True:
        probe.cell_read(lambda: sum(range(2000)))
for _ in range(4):
    threading.Thread(target=spin, daemon=True).start()
time.sleep(0.05)
print("exiting")
""",
        timeout=20,
    )
    assert (result.returncode, result.stdout, result.stderr) == (0, "exiting\n", "")
