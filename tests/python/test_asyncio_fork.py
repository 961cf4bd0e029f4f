"""A process forked while its asyncio work runs on the worker pool: the child has none
of the parent's pool threads, yet speaks through the asyncio API on threads of its
own, and the parent's work finishes in the parent."""

import os

import pytest

from conftest import STREAMING_STYLE, TALK_STYLE

SCRIPT = """
import asyncio, os, select, signal, sys, time
from quorlith_core import asyncio as aio

DICT_DIR, VOICE = {dict_dir!r}, {voice!r}
TALK, STREAMING = {talk}, {streaming}
TEXT = "今日はいい天気ですね。"


async def speak():
    # Objects of the child's own: the parent's may be in use by its vanished threads.
    s = aio.Synthesizer(await aio.Onnxruntime.load_once(), await aio.OpenJtalk.new(DICT_DIR),
                        acceleration_mode="CPU", cpu_num_threads=1)
    async with await aio.VoiceModelFile.open(VOICE) as model:
        await s.load_voice_model(model)
    wav = await s.tts(TEXT, TALK)
    query = await s.create_audio_query(TEXT, STREAMING)
    with await s.streaming_synthesis(query, STREAMING) as stream:
        streamed = b"".join([item async for item in stream])
    await s.close()
    return wav, streamed


def in_child(expected, out):
    try:
        got = asyncio.run(asyncio.wait_for(speak(), 60))
        os.write(out, b"same" if got == expected else b"different")
        os._exit(0)
    except BaseException as e:
        os.write(out, repr(e).encode())
        os._exit(1)


def wait_child(pid, deadline):
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.01)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return "hang"


async def main():
    expected = await speak()
    s = aio.Synthesizer(await aio.Onnxruntime.load_once(), await aio.OpenJtalk.new(DICT_DIR),
                        acceleration_mode="CPU", cpu_num_threads=1)
    async with await aio.VoiceModelFile.open(VOICE) as model:
        await s.load_voice_model(model)
    in_flight = [asyncio.ensure_future(s.tts(TEXT, TALK)) for _ in range(16)]
    await asyncio.sleep(0)  # each has sent its first job to the pool
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        in_child(expected, write_end)
    os.close(write_end)
    done = await asyncio.gather(*in_flight)
    print("parent", "same" if all(w == expected[0] for w in done) else "different")
    await s.close()
    status = wait_child(pid, time.monotonic() + 120)
    message = os.read(read_end, 4096).decode() if select.select([read_end], [], [], 0)[0] else ""
    print("child", status, message)


asyncio.run(main())
"""


# The allocator of this toolchain's AddressSanitizer keeps the locks that the parent's
# threads held in it at the fork, so the child's threads can block in malloc.
@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="AddressSanitizer's allocator is not fork-safe")
def test_a_child_of_fork_speaks_through_asyncio(python, dict_dir, demo_voice_path):
    script = SCRIPT.format(dict_dir=dict_dir, voice=demo_voice_path, talk=TALK_STYLE,
                           streaming=STREAMING_STYLE)
    result = python(script, timeout=300)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["parent same", "child 0 same"], result.stderr
