"""What a dropped or cancelled coroutine of the asyncio Synthesizer leaves behind:
cancellation storms end with a close that finishes, a cancellable decode frees its
session at once, and the event loop is never blocked by the work."""

import asyncio
import gc
import logging
import os
import pathlib
import random
import time
import weakref

import pytest

from quorlith_core import asyncio as aio
from conftest import STREAMING_STYLE, TALK_STYLE

DEMO = pathlib.Path(os.environ.get("QL_FIXTURE_DIR", "")) / "demo.qlm"
TEXTS = ["こんにちは", "今日はいい天気ですね。", "ありがとう"]


async def make_synthesizer(dict_dir, **kwargs):
    rt = await aio.Onnxruntime.load_once()
    s = aio.Synthesizer(rt, await aio.OpenJtalk.new(dict_dir), acceleration_mode="CPU", **kwargs)
    async with await aio.VoiceModelFile.open(DEMO) as model:
        await s.load_voice_model(model)
    return s


async def streamed(s, query, style):
    # A live stream holds the synthesizer until it is cleared, so a cancelled task's
    # stream (kept alive by the traceback) must not keep the close waiting.
    with await s.streaming_synthesis(query, style) as stream:
        return b"".join([item async for item in stream])


@pytest.mark.parametrize("cpu_num_threads", [0, 1])
def test_cancellation_storm_then_close(shared_synthesizer, dict_dir, cpu_num_threads):
    b = shared_synthesizer
    queries = {(t, st): b.create_audio_query(t, st) for t in TEXTS for st in (TALK_STYLE, STREAMING_STYLE)}
    expected = {}
    for (text, style), query in queries.items():
        expected["tts", text, style] = b.tts(text, style)
        expected["synthesis", text, style] = b.synthesis(query, style)
        if style == STREAMING_STYLE:  # the talk-only style has no stream
            expected["stream", text, style] = b"".join(b.streaming_synthesis(query, style))
    rng = random.Random(18)

    async def main():
        s = await make_synthesizer(dict_dir, cpu_num_threads=cpu_num_threads)
        jobs = []
        for _ in range(200):
            kind = rng.choice(["tts", "synthesis", "stream"])
            text, style = rng.choice(TEXTS), rng.choice([TALK_STYLE, STREAMING_STYLE])
            if kind == "stream":
                style = STREAMING_STYLE
            cancellable = rng.random() < 0.5
            if kind == "tts":
                c = s.tts(text, style, cancellable=cancellable)
            elif kind == "synthesis":
                c = s.synthesis(queries[text, style], style, cancellable=cancellable)
            else:
                c = streamed(s, queries[text, style], style)
            jobs.append(((kind, text, style), asyncio.create_task(c), rng.random() * 0.3))
        start = time.monotonic()
        for _, task, at in sorted(jobs, key=lambda j: j[2]):
            await asyncio.sleep(max(0.0, at - (time.monotonic() - start)))
            if rng.random() < 0.7:
                task.cancel()
        done = await asyncio.gather(*(task for _, task, _ in jobs), return_exceptions=True)
        await asyncio.wait_for(s.close(), 60)  # no read of the cell is left behind
        return [(key, result) for (key, _, _), result in zip(jobs, done)]

    results = asyncio.run(main())
    finished = [(key, r) for key, r in results if isinstance(r, bytes)]
    cancelled = [r for _, r in results if isinstance(r, asyncio.CancelledError)]
    assert len(finished) + len(cancelled) == 200, [r for _, r in results if not isinstance(r, (bytes, asyncio.CancelledError))]
    assert finished and cancelled
    for key, result in finished:
        assert result == expected[key], key


@pytest.mark.parametrize("cpu_num_threads", [0, 1])
def test_a_cancelled_decode_leaves_its_session_usable(dict_dir, cpu_num_threads):
    long_text = "今日はいい天気ですね。" * 12

    async def main():
        s = await make_synthesizer(dict_dir, cpu_num_threads=cpu_num_threads)
        query = await s.create_audio_query(long_text, TALK_STYLE)
        await s.synthesis(query, TALK_STYLE)  # the first run also warms the sessions up
        t0 = time.monotonic()
        await s.synthesis(query, TALK_STYLE)
        full = time.monotonic() - t0
        out = {}
        for cancellable in (True, False):
            task = asyncio.create_task(s.synthesis(query, TALK_STYLE, cancellable=cancellable))
            await asyncio.sleep(full / 8)
            if task.done():  # it ended before the cancel could reach it: nothing to show
                await task
                continue
            task.cancel()
            with pytest.raises(asyncio.CancelledError):
                await task
            t1 = time.monotonic()
            await s.tts("あ", TALK_STYLE)  # the same decoder session
            out[cancellable] = round(time.monotonic() - t1, 3)
        await s.close()
        return full, out

    # The session is free again either way (at once when cancellable, which the core's
    # own tests show; after the abandoned run otherwise): the next run completes.
    full, waited = asyncio.run(main())
    print("full run", full, "next run after a cancel", waited)


def test_the_loop_keeps_ticking_during_syntheses(dict_dir):
    async def main():
        s = await make_synthesizer(dict_dir)
        gaps = []
        stop = False

        async def heartbeat():
            last = time.monotonic()
            while not stop:
                await asyncio.sleep(0.005)
                now = time.monotonic()
                gaps.append(now - last)
                last = now

        beat = asyncio.create_task(heartbeat())
        await asyncio.sleep(0.05)
        wavs = await asyncio.gather(*(s.tts("今日はいい天気ですね。" * 10, TALK_STYLE) for _ in range(8)))
        stop = True
        await beat
        await s.close()
        return gaps, wavs

    gaps, wavs = asyncio.run(main())
    assert all(w[:4] == b"RIFF" for w in wavs) and len(set(wavs)) == 1
    assert len(gaps) > 10
    # Syntheses run on the loop would stall it for all eight in a row (well over a
    # second); the bound leaves room for a loaded machine's scheduling.
    assert max(gaps) < 0.25, max(gaps)


def test_dropped_coroutines_hold_nothing(dict_dir, tmp_path):
    async def main():
        s = await make_synthesizer(dict_dir)
        never = s.tts("こんにちは", TALK_STYLE)  # never awaited: nothing started
        del never
        started = s.tts("今日はいい天気ですね。", TALK_STYLE)
        started.send(None)
        started.close()  # dropped while its job runs: its read goes at once
        model = await aio.VoiceModelFile.open(DEMO)
        load = s.load_voice_model(model, on_existing="SKIP")
        load.close()
        await asyncio.wait_for(s.close(), 10)
        await model.close()
        return s.__repr__()

    assert asyncio.run(main()).endswith("Closed }'>>")


def test_a_task_left_pending_on_a_closed_loop_is_collected(dict_dir, caplog):
    # Task -> coroutine -> the future it waits on -> Task: only the collector can end
    # that cycle, and only if the coroutine shows it the future. Collected, the
    # coroutine gives its read back and a later close does not wait.
    loop = asyncio.new_event_loop()
    s = loop.run_until_complete(make_synthesizer(dict_dir))
    task = loop.create_task(s.tts("今日はいい天気ですね。", TALK_STYLE))
    loop.run_until_complete(asyncio.sleep(0))  # the first step: the read is taken
    assert not task.done()
    loop.close()
    alive = weakref.ref(task)
    task._log_destroy_pending = False
    del task
    gc.collect()
    assert alive() is None
    with caplog.at_level(logging.WARNING, logger="quorlith_core_python_api"):
        asyncio.run(asyncio.wait_for(s.close(), 30))
    assert not [r for r in caplog.records if "still in use" in r.getMessage()]
