"""The binding's coroutine type over worker-pool jobs of the probe module: naming,
stepping, waking the loop, errors, abandonment, garbage collection and the pool's
thread limit. The asyncio classes return the same type."""

import asyncio
import gc
import logging
import os
import subprocess
import sys
import time
import weakref

import pytest

from conftest import PROBE_IMPORT

LIMIT_VARIABLE = "QUORLITH_CORE_MAX_BLOCKING_THREADS"

QUICK = 0.02


class UnwatchingLoop(asyncio.SelectorEventLoop):
    """A loop that cannot watch a descriptor for others, as a proactor loop."""

    def add_reader(self, fd, callback, *args):
        raise NotImplementedError


LOOP_KINDS = pytest.mark.parametrize("loop_factory", [asyncio.SelectorEventLoop, UnwatchingLoop],
                                     ids=["watching", "unwatching"])


@pytest.fixture
def probe(probe):
    probe.job_counts()  # start from zero
    return probe


def wait_for_counts(probe, expected_finished, timeout=5.0):
    """(started, finished, saw_cancel, most_running) once `expected_finished` jobs ended."""
    total = [0, 0, 0, 0]
    deadline = time.monotonic() + timeout
    while True:
        started, finished, cancelled, most = probe.job_counts()
        total = [total[0] + started, total[1] + finished, total[2] + cancelled, max(total[3], most)]
        if total[1] >= expected_finished or time.monotonic() > deadline:
            return tuple(total)
        time.sleep(0.005)


def run_with_limit(code, value):
    """Runs `code` in a fresh interpreter with the pool's limit variable set to
    `value` (None: unset)."""
    env = dict(os.environ)
    env.pop(LIMIT_VARIABLE, None)
    if value is not None:
        env[LIMIT_VARIABLE] = value
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=60)


@LOOP_KINDS
def test_wake_ups_reach_either_kind_of_loop(probe, loop_factory, caplog):
    # From pool threads (jobs ending) and from the loop thread itself (a read given
    # back wakes the close waiting for it).
    probe.async_cell_open()

    async def main():
        gathered = await asyncio.gather(*(probe.pool_job(i, QUICK) for i in range(20)))
        with pytest.raises(asyncio.TimeoutError):
            await asyncio.wait_for(probe.pool_job("slow", 5.0), 0.05)
        job = asyncio.create_task(probe.async_cell_job(0.1))
        await asyncio.sleep(0.02)
        closing = asyncio.create_task(probe.async_cell_close())
        assert await job == 7
        await asyncio.wait_for(closing, 5)
        return gathered

    # At the debug level, so that the bridge does not remember the close's debug line
    # as disabled for the tests that read it.
    with caplog.at_level(logging.DEBUG, logger="quorlith_core_python_api"):
        with asyncio.Runner(loop_factory=loop_factory) as runner:
            assert runner.run(asyncio.wait_for(main(), 30)) == list(range(20))


def test_each_loop_is_woken_through_its_own_descriptor_which_goes_with_it(probe):
    def descriptors():
        return len(os.listdir("/proc/self/fd"))

    asyncio.run(probe.pool_job(0, QUICK))  # the pool's threads exist now
    gc.collect()
    before = descriptors()
    first, second = asyncio.new_event_loop(), asyncio.new_event_loop()
    for i in range(5):  # taking turns on one thread
        assert first.run_until_complete(probe.pool_job(i, QUICK)) == i
        assert second.run_until_complete(probe.pool_job(-i, QUICK)) == -i
    first.close()
    second.close()
    del first, second
    for i in range(20):
        assert asyncio.run(probe.pool_job(i, 0.0)) == i
    gc.collect()
    assert descriptors() == before


def test_type_and_names(probe):
    c = probe.pool_job(1, QUICK)
    cls = type(c)
    assert cls.__name__ == "Coroutine" and cls.__module__ == "builtins"
    assert (c.__name__, c.__qualname__) == ("pool_job", "Probe.pool_job")
    with pytest.raises(AttributeError):
        c.__name__ = "other"
    with pytest.raises(AttributeError):
        c.__qualname__ = "other"
    assert c.__await__() is c
    assert asyncio.iscoroutine(c)
    assert cls.send.__text_signature__ == "($self, _value)"
    assert cls.throw.__text_signature__ == "($self, exc)"
    assert cls.close.__text_signature__ == "($self)"
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    c.close()


def test_never_awaited_starts_nothing_and_warns_nothing(probe, recwarn):
    c = probe.pool_job(1, QUICK)
    del c
    gc.collect()
    time.sleep(QUICK)
    assert probe.job_counts() == (0, 0, 0, 0)
    assert len(recwarn) == 0


def test_await_gives_the_value(probe):
    value = object()

    async def main():
        return await probe.pool_job(value, QUICK)

    assert asyncio.run(main()) is value
    assert asyncio.run(probe.pool_job(7, QUICK)) == 7
    assert asyncio.run(probe.ready((1, 2))) == (1, 2)
    assert asyncio.run(probe.ready(None)) is None


def test_a_wake_up_while_the_future_is_made_is_not_lost(probe):
    # Making the suspension's future runs Python code; a job that ends meanwhile wakes
    # the coroutine before the future exists. The await must still finish.
    class SlowFutureLoop(asyncio.SelectorEventLoop):
        def create_future(self):
            time.sleep(QUICK * 5)  # the job ends and wakes the coroutine now
            return super().create_future()

    async def main():
        return await asyncio.wait_for(probe.pool_job(3, QUICK), timeout=10)

    for _ in range(3):
        with asyncio.Runner(loop_factory=SlowFutureLoop) as runner:
            assert runner.run(main()) == 3


def test_tasks_gather_and_wait_for(probe):
    async def main():
        task = asyncio.create_task(probe.pool_job("t", QUICK))
        gathered = await asyncio.gather(*(probe.pool_job(i, QUICK) for i in range(20)))
        assert await task == "t"
        assert await asyncio.wait_for(probe.pool_job("w", QUICK), 5) == "w"
        with pytest.raises(asyncio.TimeoutError):
            await asyncio.wait_for(probe.pool_job("slow", 5.0), 0.05)
        return gathered

    assert asyncio.run(main()) == list(range(20))
    started, finished, cancelled, most = wait_for_counts(probe, 23)
    assert (started, finished) == (23, 23)
    # The timed-out job was running: it saw its token cancelled and stopped early.
    assert cancelled == 1
    assert most > 1  # they ran side by side on the pool


def test_cancellation_through_an_enclosing_coroutine(probe):
    async def outer():
        return await probe.pool_job("never", 5.0)

    async def main():
        task = asyncio.create_task(outer())
        await asyncio.sleep(0.05)
        task.cancel()
        with pytest.raises(asyncio.CancelledError):
            await task

    started = time.monotonic()
    asyncio.run(main())
    assert wait_for_counts(probe, 1)[:3] == (1, 1, 1)
    assert time.monotonic() - started < 4


def test_reuse_is_refused(probe):
    c = probe.pool_job(3, QUICK)

    async def main():
        assert await c == 3
        with pytest.raises(RuntimeError, match="^cannot reuse already awaited coroutine$"):
            await c

    asyncio.run(main())
    probe.job_counts()
    closed = probe.pool_job(3, QUICK)
    closed.close()
    closed.close()  # nothing happens
    for step in (lambda: closed.send(None), lambda: next(closed), lambda: closed.throw(ValueError())):
        with pytest.raises(RuntimeError, match="^cannot reuse already awaited coroutine$"):
            step()
    assert probe.job_counts()[0] == 0


def test_throw_reraises_the_object_and_drops_the_job(probe):
    error = KeyError("mine")
    fresh = probe.pool_job(1, QUICK)
    with pytest.raises(KeyError) as excinfo:
        fresh.throw(error)
    assert excinfo.value is error
    assert probe.job_counts()[0] == 0
    with pytest.raises(TypeError):
        probe.pool_job(1, QUICK).throw(1)

    async def main():
        c = probe.pool_job(1, 5.0)
        future = c.send(None)  # started: the job runs, the coroutine waits on a future
        assert isinstance(future, asyncio.Future) and not future.done()
        assert future._asyncio_future_blocking
        time.sleep(0.05)  # the job is running now
        with pytest.raises(KeyError) as excinfo:
            c.throw(error)
        assert excinfo.value is error
        with pytest.raises(RuntimeError, match="^cannot reuse"):
            c.send(None)

    asyncio.run(main())
    assert wait_for_counts(probe, 1)[:3] == (1, 1, 1)


def test_errors_arrive_at_the_await(probe):
    refused = probe.refused()  # the call itself does not fail

    async def main():
        with pytest.raises(ValueError, match="^The `Probe` is closed$"):
            await refused
        # The probe has its own copies of the exception classes.
        with pytest.raises(Exception) as excinfo:
            await probe.pool_job(1, 0, "error")
        assert type(excinfo.value).__name__ == "RunModelError"
        assert str(excinfo.value.__cause__) == "the job failed"
        with pytest.raises(BaseException) as excinfo:
            await probe.pool_job(1, 0, "internal")
        assert not isinstance(excinfo.value, Exception)
        assert "too short: 3" in str(excinfo.value)

    asyncio.run(main())


def test_stepping_without_a_running_loop(probe):
    c = probe.pool_job(1, QUICK)
    with pytest.raises(RuntimeError, match="no running event loop"):
        c.send(None)
    # The job started; the coroutine can still be finished inside a loop.
    assert asyncio.run(c) == 1


def test_the_loop_is_never_blocked(probe):
    async def heartbeat(stop, gaps):
        last = time.monotonic()
        while not stop.is_set():
            await asyncio.sleep(0.005)
            now = time.monotonic()
            gaps.append(now - last)
            last = now

    async def main():
        stop, gaps = asyncio.Event(), []
        beat = asyncio.create_task(heartbeat(stop, gaps))
        await asyncio.gather(*(probe.pool_job(i, 0.3) for i in range(8)))
        stop.set()
        await beat
        return gaps

    gaps = asyncio.run(main())
    assert len(gaps) > 10
    # A job run on the loop would stall it for its 0.3 s; the rest is room for a
    # loaded machine's scheduling.
    assert max(gaps) < 0.15, max(gaps)


@LOOP_KINDS
def test_a_closed_loop_drops_the_wake_up(probe, loop_factory):
    unraisable = []
    previous = sys.unraisablehook
    sys.unraisablehook = unraisable.append
    try:
        loop = loop_factory()
        task = loop.create_task(probe.pool_job("late", 0.1))
        loop.run_until_complete(asyncio.sleep(0.01))
        loop.close()
        assert wait_for_counts(probe, 1)[:2] == (1, 1)
        time.sleep(0.05)
        assert not task.done()
        assert unraisable == []
    finally:
        sys.unraisablehook = previous
    task._log_destroy_pending = False


def test_cycles_through_the_coroutine_are_collected(probe):
    class Holder:
        pass

    holder = Holder()
    holder.coroutine = probe.pool_job(holder, QUICK)
    alive = weakref.ref(holder)
    del holder
    gc.collect()
    assert alive() is None


def test_unstarted_jobs_never_run():
    # One pool thread: the second job waits behind the first and is dropped unrun.
    code = PROBE_IMPORT + """
import asyncio, time
async def main():
    first = asyncio.create_task(probe.pool_job(1, 0.3))
    second = asyncio.create_task(probe.pool_job(2, 0.01))
    await asyncio.sleep(0.05)
    second.cancel()
    assert await first == 1
asyncio.run(main())
time.sleep(0.1)
print(probe.job_counts())
"""
    out = run_with_limit(code, "1")
    assert out.returncode == 0, out.stderr
    assert out.stdout.strip() == "(1, 1, 0, 1)"


@pytest.mark.parametrize(
    "value, limit",
    [("0", 1), ("1", 1), ("64", 64), ("20000", 10000), ("-3", 1), ("junk", 500), ("", 500), (None, 500)],
)
def test_pool_thread_limit_from_the_environment(value, limit):
    out = run_with_limit(PROBE_IMPORT + "print(probe.pool_thread_limit())", value)
    assert out.returncode == 0, out.stderr
    assert int(out.stdout) == limit


def test_an_asynchronous_close_waits_for_the_reads_in_flight(probe, caplog):
    probe.async_cell_open()

    async def main():
        job = asyncio.create_task(probe.async_cell_job(0.2))
        await asyncio.sleep(0.05)  # the job holds the read now
        closing = asyncio.create_task(probe.async_cell_close())
        await asyncio.sleep(0.01)
        with pytest.raises(ValueError, match="^The `Probe` is being closed$"):
            probe.async_cell_read()
        late = probe.async_cell_job(0.0)
        with pytest.raises(ValueError, match="^The `Probe` is being closed$"):
            await late
        assert not closing.done()
        assert await job == 7
        assert await closing is None
        with pytest.raises(ValueError, match="^The `Probe` is closed$"):
            probe.async_cell_read()
        assert await probe.async_cell_close() is None  # a second close: nothing to do

    with caplog.at_level(logging.DEBUG, logger="quorlith_core_python_api"):
        asyncio.run(main())
    lines = [(r.levelname, r.getMessage()) for r in caplog.records if r.name == "quorlith_core_python_api"]
    assert lines == [
        ("WARNING", "The `Probe` is still in use. Waiting before closing"),
        ("DEBUG", "Closing a Probe"),
    ]


def test_a_close_from_inside_a_call_of_its_own_task_does_not_wait(probe):
    # The job writes a warning at its first step, on the loop thread, while it holds
    # the cell for its task; the handler drives a close there, in that same task.
    probe.async_cell_open()
    closed = []

    class Closes(logging.Handler):
        def emit(self, record):
            closing = probe.async_cell_close()
            try:
                closing.send(None)
            except StopIteration:
                closed.append("at once")

    async def main():
        value = await probe.async_cell_job(0.05, "a warning")
        with pytest.raises(ValueError, match="^The `Probe` is closed$"):
            probe.async_cell_read()
        return value

    logger = logging.getLogger("quorlith_core.probe.call")
    handler = Closes()
    logger.addHandler(handler)
    try:
        assert asyncio.run(main()) == 7  # the call in progress completes as it would have
    finally:
        logger.removeHandler(handler)
    assert closed == ["at once"]


def test_a_withdrawn_close_leaves_the_cell_open(probe):
    probe.async_cell_open()

    async def main():
        job = asyncio.create_task(probe.async_cell_job(0.2))
        await asyncio.sleep(0.05)
        closing = asyncio.create_task(probe.async_cell_close())
        await asyncio.sleep(0.01)
        closing.cancel()
        with pytest.raises(asyncio.CancelledError):
            await closing
        assert probe.async_cell_read() == 7  # reads are accepted again at once
        assert await job == 7
        # A close dropped after it was handed the write side gives it back as well.
        job = asyncio.create_task(probe.async_cell_job(0.1))
        await asyncio.sleep(0.05)
        closing = probe.async_cell_close()
        waiting = closing.send(None)
        assert await job == 7
        await asyncio.sleep(0.01)
        assert waiting.done()
        closing.close()
        assert probe.async_cell_read() == 7

    asyncio.run(main())
