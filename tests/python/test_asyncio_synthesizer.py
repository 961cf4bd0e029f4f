"""The asyncio Synthesizer end to end on the demo voice: every member gives what the
blocking flavour gives, argument errors come from the call, closed-object errors
from the await, streams are consumed with async for."""

import asyncio
import os
import pathlib

import pytest

import quorlith_core
from quorlith_core import asyncio as aio
from quorlith_core import blocking
from conftest import SING_STYLE, STREAMING_STYLE, TALK_STYLE

FIXTURES = pathlib.Path(os.environ.get("QL_FIXTURE_DIR", ""))
DEMO = FIXTURES / "demo.qlm"
TEXT = "今日はいい天気ですね。"
KANA = "コンニチワ'"


def run(coroutine):
    return asyncio.run(coroutine)


async def open_jtalk(dict_dir):
    return await aio.OpenJtalk.new(dict_dir)


async def make_synthesizer(dict_dir, **kwargs):
    rt = await aio.Onnxruntime.load_once()
    synthesizer = aio.Synthesizer(rt, await open_jtalk(dict_dir), acceleration_mode="CPU", **kwargs)
    async with await aio.VoiceModelFile.open(DEMO) as model:
        await synthesizer.load_voice_model(model)
    return synthesizer


@pytest.fixture(scope="module")
def score():
    return quorlith_core.Score([
        quorlith_core.Note(frame_length=15, lyric=""),
        quorlith_core.Note(key=60, frame_length=45, lyric="ド"),
        quorlith_core.Note(key=62, frame_length=45, lyric="レ"),
        quorlith_core.Note(frame_length=15, lyric=""),
    ])


def test_every_member_gives_the_blocking_result(shared_synthesizer, dict_dir, score):
    b = shared_synthesizer
    query = b.create_audio_query(TEXT, TALK_STYLE)
    stream_query = b.create_audio_query(TEXT, STREAMING_STYLE)
    phrases = query.accent_phrases
    frame_query = b.create_sing_frame_audio_query(score, SING_STYLE)

    async def main():
        s = await make_synthesizer(dict_dir)
        feature = await s.create_audio_feature(stream_query, STREAMING_STYLE)
        stream = await s.streaming_synthesis(stream_query, STREAMING_STYLE)
        items = [item async for item in stream]
        out = {
            "tts": await s.tts(TEXT, TALK_STYLE),
            "tts cancellable": await s.tts(TEXT, TALK_STYLE, cancellable=True),
            "tts streaming": await s.tts(TEXT, STREAMING_STYLE),
            "tts_from_kana": await s.tts_from_kana(KANA, TALK_STYLE),
            "synthesis": await s.synthesis(query, TALK_STYLE, enable_interrogative_upspeak=False),
            "query": await s.create_audio_query(TEXT, TALK_STYLE),
            "query kana": await s.create_audio_query_from_kana(KANA, TALK_STYLE),
            "phrases": await s.create_accent_phrases(TEXT, TALK_STYLE),
            "phrases kana": await s.create_accent_phrases_from_kana(KANA, TALK_STYLE),
            "mora data": await s.replace_mora_data(phrases, TALK_STYLE),
            "lengths": await s.replace_phoneme_length(phrases, TALK_STYLE),
            "pitches": await s.replace_mora_pitch(phrases, TALK_STYLE),
            "render": await s.render(feature),
            "render slice": await s.render(feature[3:9]),
            "stream": items,
            "sing query": await s.create_sing_frame_audio_query(score, SING_STYLE),
            "f0": await s.create_sing_frame_f0(score, frame_query, SING_STYLE),
            "volume": await s.create_sing_frame_volume(score, frame_query, SING_STYLE),
            "frame synthesis": await s.frame_synthesis(frame_query, SING_STYLE),
            "frame synthesis cancellable": await s.frame_synthesis(frame_query, SING_STYLE,
                                                                   cancellable=True),
            "metas": s.metas(),
            "gpu": s.is_gpu_mode,
        }
        assert type(s.onnxruntime) is aio.Onnxruntime
        assert type(s.open_jtalk) is aio.OpenJtalk
        await s.close()
        return out

    out = run(main())
    wav = b.tts(TEXT, TALK_STYLE)
    assert wav[:4] == b"RIFF"
    expected = {
        "tts": wav,
        "tts cancellable": wav,
        "tts streaming": b.tts(TEXT, STREAMING_STYLE),
        "tts_from_kana": b.tts_from_kana(KANA, TALK_STYLE),
        "synthesis": b.synthesis(query, TALK_STYLE, enable_interrogative_upspeak=False),
        "query": query,
        "query kana": b.create_audio_query_from_kana(KANA, TALK_STYLE),
        "phrases": phrases,
        "phrases kana": b.create_accent_phrases_from_kana(KANA, TALK_STYLE),
        "mora data": b.replace_mora_data(phrases, TALK_STYLE),
        "lengths": b.replace_phoneme_length(phrases, TALK_STYLE),
        "pitches": b.replace_mora_pitch(phrases, TALK_STYLE),
        "render": b.render(b.create_audio_feature(stream_query, STREAMING_STYLE)),
        "render slice": b.render(b.create_audio_feature(stream_query, STREAMING_STYLE)[3:9]),
        "stream": list(b.streaming_synthesis(stream_query, STREAMING_STYLE)),
        "sing query": frame_query,
        "f0": b.create_sing_frame_f0(score, frame_query, SING_STYLE),
        "volume": b.create_sing_frame_volume(score, frame_query, SING_STYLE),
        "frame synthesis": b.frame_synthesis(frame_query, SING_STYLE),
        "frame synthesis cancellable": b.frame_synthesis(frame_query, SING_STYLE),
        "metas": b.metas(),
        "gpu": False,
    }
    assert out.keys() == expected.keys()
    for key in out:
        assert out[key] == expected[key], key
    assert len(out["stream"]) > 2 and len(out["stream"][0]) == 44


def test_coroutines_and_argument_errors(dict_dir):
    async def main():
        s = await make_synthesizer(dict_dir)
        c = s.tts(TEXT, TALK_STYLE)
        out = [type(c).__name__, c.__name__, c.__qualname__, c.__await__() is c,
               asyncio.iscoroutine(c)]
        c.close()
        errors = []
        for call in [
            lambda: s.tts(TEXT, TALK_STYLE, cancellable=1),
            lambda: s.tts(1, TALK_STYLE),
            lambda: s.tts(TEXT, -1),
            lambda: s.replace_mora_pitch((), TALK_STYLE),
            lambda: s.frame_synthesis(None, SING_STYLE),
            lambda: s.load_voice_model("demo.qlm"),
            lambda: s.render([]),
            lambda: aio.Synthesizer.tts(object(), TEXT, TALK_STYLE),
        ]:
            try:
                call()
                errors.append(None)
            except Exception as e:
                errors.append((type(e).__name__, str(e).split("\n")[0]))
        # The range of a stream is checked at the await.
        stream_call = s.streaming_synthesis(await s.create_audio_query(TEXT, STREAMING_STYLE),
                                            STREAMING_STYLE, start_offset=-1.0)
        try:
            await stream_call
        except ValueError as e:
            errors.append(("await", type(e).__name__))
        await s.close()
        return out, errors

    out, errors = run(main())
    assert out == ["Coroutine", "tts", "Synthesizer.tts", True, True]
    assert errors == [
        ("TypeError", "argument 'cancellable': 'int' object cannot be cast as 'bool'"),
        ("TypeError", "argument 'text': 'int' object cannot be cast as 'str'"),
        ("OverflowError", "can't convert negative int to unsigned"),
        ("TypeError", "argument 'accent_phrases': 'tuple' object cannot be cast as 'list'"),
        ("TypeError", "argument 'frame_audio_query': asdict() should be called on dataclass instances"),
        ("TypeError", "argument 'model': 'str' object cannot be cast as 'VoiceModelFile'"),
        ("TypeError", "argument 'audio': failed to extract enum ToAudioFeatureSlice "
                      "('AudioFeature | AudioFeatureSlice')"),
        ("TypeError", "descriptor 'tts' for 'builtins.Synthesizer' objects doesn't apply to a "
                      "'object' object"),
        ("await", "ValueError"),
    ]


def test_partners_of_the_other_flavour_are_refused(blocking_runtime, blocking_open_jtalk, dict_dir):
    async def main():
        rt = await aio.Onnxruntime.load_once()
        out = []
        for args in [(blocking_runtime, await open_jtalk(dict_dir)), (rt, blocking_open_jtalk)]:
            try:
                aio.Synthesizer(*args)
            except TypeError as e:
                out.append(str(e))
        s = aio.Synthesizer(rt, await open_jtalk(dict_dir))
        with blocking.VoiceModelFile.open(DEMO) as model:
            try:
                s.load_voice_model(model)
            except TypeError as e:
                out.append(str(e))
        await s.close()
        return out

    assert run(main()) == [
        "argument 'onnxruntime': 'Onnxruntime' object cannot be cast as 'Onnxruntime'",
        "argument 'open_jtalk': 'OpenJtalk' object cannot be cast as 'OpenJtalk'",
        "argument 'model': 'VoiceModelFile' object cannot be cast as 'VoiceModelFile'",
    ]


def test_closing_and_closed_objects(dict_dir):
    async def main():
        s = await make_synthesizer(dict_dir)
        made_open = s.tts(TEXT, TALK_STYLE)
        async with s as bound:
            assert bound is s
            assert repr(s).startswith("<quorlith_core.asyncio.Synthesizer ")
            assert "AsyncClosableLock { data: Open(" in repr(s)
        out = [repr(s).endswith("AsyncClosableLock { data: Closed }'>>") or repr(s)]
        for attempt in [made_open, s.tts(TEXT, TALK_STYLE), s.create_audio_feature(
                quorlith_core.AudioQuery(accent_phrases=[], speed_scale=1, pitch_scale=0,
                                         intonation_scale=1, volume_scale=1,
                                         pre_phoneme_length=0.1, post_phoneme_length=0.1,
                                         output_sampling_rate=24000, output_stereo=False),
                STREAMING_STYLE)]:
            try:
                await attempt
            except ValueError as e:
                out.append(str(e))
        for sync in [lambda: s.metas(), lambda: s.is_gpu_mode, lambda: s.__aenter__()]:
            try:
                sync()
            except ValueError as e:
                out.append(str(e))
        await s.close()  # closed already: at once
        model = await aio.VoiceModelFile.open(DEMO)
        await model.close()
        try:
            await s.load_voice_model(model)  # both closed: the model is reported
        except ValueError as e:
            out.append(str(e))
        return out

    closed = "The `Synthesizer` is closed"
    assert run(main()) == [True, closed, closed, closed, closed, closed, closed,
                           "The `VoiceModelFile` is closed"]


def test_aenter_outside_a_loop_and_no_sync_context_manager(dict_dir):
    async def make():
        return aio.Synthesizer(await aio.Onnxruntime.load_once(), await open_jtalk(dict_dir))

    s = run(make())
    with pytest.raises(RuntimeError):
        s.__aenter__()
    assert not hasattr(s, "__enter__") and not hasattr(s, "__exit__")
    run(s.close())


def test_voice_models(dict_dir):
    async def main():
        s = aio.Synthesizer(await aio.Onnxruntime.load_once(), await open_jtalk(dict_dir))
        model = await aio.VoiceModelFile.open(DEMO)
        await s.load_voice_model(model)
        out = [s.is_loaded_voice_model(model.id)]
        await s.load_voice_model(model, on_existing="SKIP")
        try:
            await s.load_voice_model(model)
        except quorlith_core.ModelAlreadyLoadedError:
            out.append("already")
        await model.close()
        wav = await s.tts("あ", TALK_STYLE)  # the model does not need the file any more
        out.append(wav[:4])
        s.unload_voice_model(model.id)
        out.append(s.is_loaded_voice_model(model.id))
        try:
            await s.tts("あ", TALK_STYLE)
        except quorlith_core.StyleNotFoundError:
            out.append("not found")
        await s.close()
        return out

    assert run(main()) == [True, "already", b"RIFF", False, "not found"]


def test_stream_borrows_and_a_cancelled_segment(shared_synthesizer, dict_dir):
    query = shared_synthesizer.create_audio_query(TEXT, STREAMING_STYLE)
    expected = list(shared_synthesizer.streaming_synthesis(query, STREAMING_STYLE))

    async def main():
        s = await make_synthesizer(dict_dir)
        stream = await s.streaming_synthesis(query, STREAMING_STYLE)
        out = [stream.__length_hint__()]
        first = stream.__anext__()
        for call in [stream.__anext__, stream.clear, lambda: repr(stream), stream.__length_hint__]:
            try:
                call()
            except RuntimeError as e:
                out.append(str(e))
        items = [await first]
        # A segment whose coroutine is dropped once its render has started is given by
        # the next __anext__.
        dropped = stream.__anext__()
        dropped.send(None)
        dropped.close()
        items.append(await stream.__anext__())
        # The same through a cancelled task, wherever the cancellation meets it.
        task = asyncio.create_task(stream.__anext__())
        await asyncio.sleep(0)
        task.cancel()
        try:
            items.append(await task)
        except asyncio.CancelledError:
            pass
        items += [item async for item in stream]
        out.append([item async for item in stream])  # finished: ends at once
        try:
            for _ in stream:
                pass
        except TypeError:
            out.append("not iterable")
        with await s.streaming_synthesis(query, STREAMING_STYLE) as other:
            out.append(await other.__anext__())
        out.append(other.__length_hint__())
        await s.close()
        return out, items

    out, items = run(main())
    assert out == [len(expected), "Already borrowed", "Already borrowed", "Already mutably borrowed",
                   "Already mutably borrowed", [], "not iterable", expected[0], 0]
    assert items == expected


def test_a_close_waits_for_other_tasks_streams_not_its_own(dict_dir, python):
    result = python(f"""
import asyncio, logging, os, pathlib
from quorlith_core import asyncio as aio
logging.basicConfig(level=logging.WARNING, format="%(message)s")
DEMO = pathlib.Path(os.environ["QL_FIXTURE_DIR"]) / "demo.qlm"

async def main():
    s = aio.Synthesizer(await aio.Onnxruntime.load_once(), await aio.OpenJtalk.new({dict_dir!r}))
    async with await aio.VoiceModelFile.open(DEMO) as model:
        await s.load_voice_model(model)
    query = await s.create_audio_query("こんにちは", {STREAMING_STYLE})
    out = []
    # Made by another task: the close waits until this task clears it.
    stream = await asyncio.create_task(s.streaming_synthesis(query, {STREAMING_STYLE}))
    closing = asyncio.create_task(s.close())
    await asyncio.sleep(0.05)
    out.append(closing.done())
    try:
        await s.tts("あ", 0)
    except ValueError as e:
        out.append(str(e))
    out.append(len(await stream.__anext__()))  # the stream keeps delivering
    stream.clear()
    await closing
    # Made by this task: its own close does not wait for it.
    s2 = aio.Synthesizer(await aio.Onnxruntime.load_once(), await aio.OpenJtalk.new({dict_dir!r}))
    async with await aio.VoiceModelFile.open(DEMO) as model:
        await s2.load_voice_model(model)
    own = await s2.streaming_synthesis(query, {STREAMING_STYLE})
    await s2.close()  # in this task: it does not wait
    out.append(len([item async for item in own]) > 1)
    return out

print(asyncio.run(main()))
""")
    assert result.returncode == 0, result.stderr
    assert eval(result.stdout) == [False, "The `Synthesizer` is being closed", 44, True]
    assert result.stderr.count("The `Synthesizer` is still in use. Waiting before closing") == 1


def test_a_close_in_the_task_that_holds_a_call_does_not_wait(dict_dir, python):
    result = python(f"""
import asyncio, os, pathlib
from quorlith_core import asyncio as aio
DEMO = pathlib.Path(os.environ["QL_FIXTURE_DIR"]) / "demo.qlm"

async def main():
    s = aio.Synthesizer(await aio.Onnxruntime.load_once(), await aio.OpenJtalk.new({dict_dir!r}))
    async with await aio.VoiceModelFile.open(DEMO) as model:
        await s.load_voice_model(model)
    expected = await s.tts("こんにちは", {TALK_STYLE})
    pending = s.tts("こんにちは", {TALK_STYLE})
    pending.send(None)  # its first step, in this task: the call holds the synthesizer now
    await s.close()     # this task's own close does not wait for that call
    out = ["Closed" in repr(s)]
    try:
        await s.tts("あ", {TALK_STYLE})
    except ValueError as e:
        out.append(str(e))
    out.append(await pending == expected)  # the call in progress completes as it would have
    return out

print(asyncio.run(main()))
""")
    assert result.returncode == 0, result.stderr
    assert eval(result.stdout) == [True, "The `Synthesizer` is closed", True]
