"""The asyncio Synthesizer under load on a small worker pool: every member that runs a
model, far more calls in flight than pool threads, cancellable and not, tasks cancelled
at random and a close in the middle. Each case runs in its own interpreter, whose pool
limit comes from the environment, with a timeout as its watchdog: a call that never
ends fails the case. What completes equals the blocking flavour's results."""

import os
import subprocess
import sys
import textwrap

import pytest

SCRIPT = textwrap.dedent(r'''
    import asyncio, os, random, sys
    import quorlith_core
    from quorlith_core import asyncio as aio, blocking

    DICT = os.environ["QL_DICT_DIR"]
    DEMO = os.path.join(os.environ["QL_FIXTURE_DIR"], "demo.qlm")
    THREADS = int(sys.argv[1])
    TALK, STREAMING, SING = 0, 1, 6000
    TEXT, KANA = "今日はいい天気ですね。", "コンニチワ'"
    SCORE = quorlith_core.Score([
        quorlith_core.Note(frame_length=8, lyric=""),
        quorlith_core.Note(key=60, frame_length=30, lyric="ド"),
        quorlith_core.Note(key=62, frame_length=30, lyric="レ"),
        quorlith_core.Note(frame_length=8, lyric=""),
    ])

    b = blocking.Synthesizer(blocking.Onnxruntime.load_once(), blocking.OpenJtalk(DICT),
                             acceleration_mode="CPU", cpu_num_threads=THREADS)
    with blocking.VoiceModelFile.open(DEMO) as model:
        b.load_voice_model(model)
    query = b.create_audio_query(TEXT, TALK)
    stream_query = b.create_audio_query(TEXT, STREAMING)
    phrases = query.accent_phrases
    frame_query = b.create_sing_frame_audio_query(SCORE, SING)
    expected = {
        "tts": b.tts(TEXT, TALK),
        "tts_from_kana": b.tts_from_kana(KANA, TALK),
        "synthesis": b.synthesis(query, TALK),
        "synthesis streaming": b.synthesis(stream_query, STREAMING),
        "create_audio_query": query,
        "create_audio_query_from_kana": b.create_audio_query_from_kana(KANA, TALK),
        "create_accent_phrases": phrases,
        "create_accent_phrases_from_kana": b.create_accent_phrases_from_kana(KANA, TALK),
        "replace_mora_data": b.replace_mora_data(phrases, TALK),
        "replace_phoneme_length": b.replace_phoneme_length(phrases, TALK),
        "replace_mora_pitch": b.replace_mora_pitch(phrases, TALK),
        "streaming_synthesis": list(b.streaming_synthesis(stream_query, STREAMING,
                                                          segment_length=0.1)),
        "create_audio_feature and render": b.render(b.create_audio_feature(stream_query,
                                                                           STREAMING)),
        "create_sing_frame_audio_query": frame_query,
        "create_sing_frame_f0": b.create_sing_frame_f0(SCORE, frame_query, SING),
        "create_sing_frame_volume": b.create_sing_frame_volume(SCORE, frame_query, SING),
        "frame_synthesis": b.frame_synthesis(frame_query, SING),
    }
    b.close()

    async def stream_items(s):
        stream = await s.streaming_synthesis(stream_query, STREAMING, segment_length=0.1)
        with stream:
            return [item async for item in stream]

    async def feature_render(s):
        return await s.render(await s.create_audio_feature(stream_query, STREAMING))

    # name -> (call(s, cancellable), whether it takes `cancellable`)
    MEMBERS = {
        "tts": (lambda s, c: s.tts(TEXT, TALK, cancellable=c), True),
        "tts_from_kana": (lambda s, c: s.tts_from_kana(KANA, TALK, cancellable=c), True),
        "synthesis": (lambda s, c: s.synthesis(query, TALK, cancellable=c), True),
        "synthesis streaming": (lambda s, c: s.synthesis(stream_query, STREAMING,
                                                         cancellable=c), True),
        "create_audio_query": (lambda s, c: s.create_audio_query(TEXT, TALK), False),
        "create_audio_query_from_kana": (lambda s, c: s.create_audio_query_from_kana(KANA, TALK),
                                         False),
        "create_accent_phrases": (lambda s, c: s.create_accent_phrases(TEXT, TALK), False),
        "create_accent_phrases_from_kana": (
            lambda s, c: s.create_accent_phrases_from_kana(KANA, TALK), False),
        "replace_mora_data": (lambda s, c: s.replace_mora_data(phrases, TALK), False),
        "replace_phoneme_length": (lambda s, c: s.replace_phoneme_length(phrases, TALK), False),
        "replace_mora_pitch": (lambda s, c: s.replace_mora_pitch(phrases, TALK), False),
        "streaming_synthesis": (lambda s, c: stream_items(s), False),
        "create_audio_feature and render": (lambda s, c: feature_render(s), False),
        "create_sing_frame_audio_query": (
            lambda s, c: s.create_sing_frame_audio_query(SCORE, SING), False),
        "create_sing_frame_f0": (lambda s, c: s.create_sing_frame_f0(SCORE, frame_query, SING),
                                 False),
        "create_sing_frame_volume": (
            lambda s, c: s.create_sing_frame_volume(SCORE, frame_query, SING), False),
        "frame_synthesis": (lambda s, c: s.frame_synthesis(frame_query, SING, cancellable=c),
                            True),
    }

    async def synthesizer():
        s = aio.Synthesizer(await aio.Onnxruntime.load_once(), await aio.OpenJtalk.new(DICT),
                            acceleration_mode="CPU", cpu_num_threads=THREADS)
        async with await aio.VoiceModelFile.open(DEMO) as model:
            await s.load_voice_model(model)
        return s

    def launch(s, copies):
        calls = []
        for _ in range(copies):
            for name, (call, takes_cancellable) in MEMBERS.items():
                for cancellable in (False, True) if takes_cancellable else (False,):
                    calls.append((name, asyncio.ensure_future(call(s, cancellable))))
        return calls

    def check(calls, outcomes, closed_ok):
        done = 0
        for (name, _), outcome in zip(calls, outcomes):
            if isinstance(outcome, asyncio.CancelledError):
                continue
            if closed_ok and isinstance(outcome, ValueError) and "closed" in str(outcome):
                continue
            if isinstance(outcome, BaseException):
                raise AssertionError(f"{name}: {outcome!r}")
            assert outcome == expected[name], f"{name} differs from the blocking flavour"
            done += 1
        return done

    async def main():
        rng = random.Random(THREADS * 100 + int(os.environ["QUORLITH_CORE_MAX_BLOCKING_THREADS"]))
        s = await synthesizer()
        calls = launch(s, 3)
        for name, task in rng.sample(calls, len(calls) // 4):
            await asyncio.sleep(rng.random() * 0.01)
            task.cancel()
        done = check(calls, await asyncio.gather(*(t for _, t in calls), return_exceptions=True),
                     False)
        # The sessions are free again: one more of each.
        again = launch(s, 1)
        done += check(again, await asyncio.gather(*(t for _, t in again)), False)
        await s.close()

        # A close in the middle: the calls in flight end, later ones are refused.
        s = await synthesizer()
        calls = launch(s, 2)
        await asyncio.sleep(0.005)
        await s.close()
        done += check(calls, await asyncio.gather(*(t for _, t in calls), return_exceptions=True),
                      True)
        try:
            await s.tts(TEXT, TALK)
        except ValueError as e:
            assert str(e) == "The `Synthesizer` is closed", e
        else:
            raise AssertionError("a closed synthesizer spoke")
        print("completed", done)

    asyncio.run(main())
''')


@pytest.mark.parametrize("pool_threads", [1, 2, 4])
@pytest.mark.parametrize("intra_op_threads", [1, 2])
def test_no_call_waits_for_ever(pool_threads, intra_op_threads):
    env = dict(os.environ, QUORLITH_CORE_MAX_BLOCKING_THREADS=str(pool_threads))
    try:
        done = subprocess.run([sys.executable, "-c", SCRIPT, str(intra_op_threads)], env=env,
                              capture_output=True, text=True, timeout=90)
    except subprocess.TimeoutExpired as e:
        pytest.fail(f"calls were still pending after {e.timeout} s: a pool thread waits for ever")
    assert done.returncode == 0, done.stderr[-3000:]
    assert done.stdout.startswith("completed "), done.stdout
    assert int(done.stdout.split()[1]) > 0
