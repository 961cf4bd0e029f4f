"""The light first steps of the asyncio Synthesizer members (kana parsing, the query
validation and its warnings, the score checks, the style lookup of an empty frame
query) run on the event-loop thread within the coroutine's first step, with no task:
what fails there raises from that first `send` without suspending, as the blocking
member raises, and a warning is logged on the loop's thread."""

import asyncio
import dataclasses
import logging
import os
import pathlib
import threading

import pytest

import quorlith_core
from quorlith_core import asyncio as aio
from conftest import SING_STYLE, STREAMING_STYLE, TALK_STYLE

DEMO = pathlib.Path(os.environ.get("QL_FIXTURE_DIR", "")) / "demo.qlm"
UNKNOWN_STYLE = 12345
EMPTY_FRAMES = quorlith_core.FrameAudioQuery(f0=[], volume=[], phonemes=[], volume_scale=1.0,
                                             output_sampling_rate=24000, output_stereo=False)
NO_REST_FIRST = quorlith_core.Score([quorlith_core.Note("ド", 10, key=60)])


def first_step(coroutine):
    """What the first step of a coroutine gives: ("raised", the exception), ("done", the
    value), or "suspended" (it is closed then)."""
    try:
        coroutine.send(None)
    except StopIteration as stop:
        return "done", stop.value
    except Exception as e:  # noqa: BLE001 (the outcome is the test's)
        return "raised", e
    coroutine.close()
    return "suspended"


async def make_synthesizer(dict_dir):
    rt = await aio.Onnxruntime.load_once()
    s = aio.Synthesizer(rt, await aio.OpenJtalk.new(dict_dir), acceleration_mode="CPU",
                        cpu_num_threads=1)
    async with await aio.VoiceModelFile.open(DEMO) as model:
        await s.load_voice_model(model)
    return s


def with_rate(query, rate):
    return dataclasses.replace(query, output_sampling_rate=rate)


def invalid(query):
    """The query with an accent beyond its first phrase's moras: read, but not valid."""
    first = dataclasses.replace(query.accent_phrases[0], accent=99)
    return dataclasses.replace(query, accent_phrases=[first] + query.accent_phrases[1:])


# (member, its arguments from a talk query and a frame query, the blocking member's error)
REFUSED_AT_ONCE = [
    ("tts_from_kana", lambda q, f: ("abc", TALK_STYLE), quorlith_core.ParseKanaError),
    ("create_audio_query_from_kana", lambda q, f: ("abc", TALK_STYLE), quorlith_core.ParseKanaError),
    ("create_accent_phrases_from_kana", lambda q, f: ("abc", TALK_STYLE),
     quorlith_core.ParseKanaError),
    ("synthesis", lambda q, f: (invalid(q), TALK_STYLE), quorlith_core.InvalidQueryError),
    ("synthesis", lambda q, f: (invalid(q), STREAMING_STYLE),
     quorlith_core.InvalidQueryError),
    ("create_audio_feature", lambda q, f: (invalid(q), STREAMING_STYLE),
     quorlith_core.InvalidQueryError),
    ("streaming_synthesis", lambda q, f: (invalid(q), STREAMING_STYLE),
     quorlith_core.InvalidQueryError),
    ("create_sing_frame_audio_query", lambda q, f: (NO_REST_FIRST, SING_STYLE),
     quorlith_core.InvalidQueryError),
    ("create_sing_frame_f0", lambda q, f: (NO_REST_FIRST, f, SING_STYLE),
     quorlith_core.InvalidQueryError),
    ("create_sing_frame_volume", lambda q, f: (NO_REST_FIRST, f, SING_STYLE),
     quorlith_core.InvalidQueryError),
    ("frame_synthesis", lambda q, f: (EMPTY_FRAMES, UNKNOWN_STYLE), quorlith_core.StyleNotFoundError),
]


def test_failures_of_the_first_steps_raise_from_the_first_send(shared_synthesizer, dict_dir):
    query = shared_synthesizer.create_audio_query("こんにちは", TALK_STYLE)
    score = quorlith_core.Score([quorlith_core.Note("", 15), quorlith_core.Note("ド", 45, key=60)])
    frames = shared_synthesizer.create_sing_frame_audio_query(score, SING_STYLE)
    expected = []
    for name, args, error in REFUSED_AT_ONCE:
        with pytest.raises(error) as raised:
            getattr(shared_synthesizer, name)(*args(query, frames))
        expected.append(("raised", type(raised.value), str(raised.value)))

    async def main():
        s = await make_synthesizer(dict_dir)
        out = []
        for name, args, _ in REFUSED_AT_ONCE:
            step = first_step(getattr(s, name)(*args(query, frames)))
            out.append((step[0], type(step[1]), str(step[1])) if step != "suspended" else step)
        # An empty frame query of a known style needs no model: its WAV comes at once.
        done = first_step(s.frame_synthesis(EMPTY_FRAMES, SING_STYLE))
        await s.close()
        return out, done

    out, done = asyncio.run(main())
    assert out == expected
    assert done == ("done", shared_synthesizer.frame_synthesis(EMPTY_FRAMES, SING_STYLE))


def test_validation_warnings_are_logged_on_the_loop_thread(dict_dir, shared_synthesizer):
    query = with_rate(shared_synthesizer.create_audio_query("こんにちは", TALK_STYLE), 48000)
    expected = shared_synthesizer.synthesis(query, TALK_STYLE)
    threads = []

    class Where(logging.Handler):
        def emit(self, record):
            threads.append(threading.get_ident())

    async def main():
        s = await make_synthesizer(dict_dir)
        loop_thread = threading.get_ident()
        wav = await s.synthesis(query, TALK_STYLE)
        await s.close()
        return loop_thread, wav

    logger = logging.getLogger("quorlith_core.engine.talk.audio_query.validated")
    handler = Where()
    logger.addHandler(handler)
    try:
        loop_thread, wav = asyncio.run(main())
    finally:
        logger.removeHandler(handler)
    assert wav == expected
    assert threads == [loop_thread]


def test_a_log_handler_that_closes_in_the_task_of_the_call(dict_dir, python):
    # The warning comes on the loop's thread, within the call's task, whose use the
    # handler's close there does not wait for; the call goes on to its usual bytes.
    result = python(f"""
import asyncio, dataclasses, logging, os, pathlib
from quorlith_core import asyncio as aio
DEMO = pathlib.Path(os.environ["QL_FIXTURE_DIR"]) / "demo.qlm"
closed = []
async def main():
    s = aio.Synthesizer(await aio.Onnxruntime.load_once(), await aio.OpenJtalk.new({dict_dir!r}),
                        acceleration_mode="CPU")
    async with await aio.VoiceModelFile.open(DEMO) as model:
        await s.load_voice_model(model)
    query = dataclasses.replace(await s.create_audio_query("こんにちは", {TALK_STYLE}),
                                output_sampling_rate=48000)
    expected = await s.synthesis(query, {TALK_STYLE})
    class Closes(logging.Handler):
        def emit(self, record):
            closing = s.close()
            try:
                closing.send(None)
            except StopIteration:
                closed.append("at once")
    logging.getLogger("quorlith_core.engine.talk.audio_query.validated").addHandler(Closes())
    wav = await s.synthesis(query, {TALK_STYLE})
    try:
        s.metas()
    except ValueError as e:
        return [wav == expected, closed, str(e)]
print(asyncio.run(main()))
""")
    assert result.returncode == 0, result.stderr
    assert eval(result.stdout) == [True, ["at once"], "The `Synthesizer` is closed"]
