"""Throughput of eight concurrent `tts` calls against the same calls one after another,
on one synthesizer (one intra-op thread per session) with eight copies of the demo
voice's talk model loaded (distinct model and style ids, one call per model, since
sessions are per model): the asyncio flavour with `asyncio.gather`, and the blocking
flavour with eight threads for comparison.

    build/venv/bin/python bench/asyncio_tts.py [build/fixtures/demo.qlm] [rounds]
"""

import asyncio
import json
import os
import pathlib
import sys
import tempfile
import threading
import time
import uuid
import zipfile

from quorlith_core import asyncio as aio
from quorlith_core import blocking

TOP = pathlib.Path(__file__).resolve().parent.parent
DEMO = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else TOP / "build" / "fixtures" / "demo.qlm"
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
DICT_DIR = os.environ.get("QL_DICT_DIR", "/var/lib/mecab/dic/open-jtalk/naist-jdic")
TEXT = "今日はいい天気ですね。明日も晴れるといいですね。"
VOICES = 8


def talk_copies(directory):
    """Eight archives of the demo's talk model, voice i with style id 100 + i."""
    source = zipfile.ZipFile(DEMO)
    manifest = json.loads(source.read("manifest.json"))
    metas = json.loads(source.read("metas.json"))
    talk_style = next(s for s in metas[0]["styles"] if s["type"] == "talk")
    paths = []
    for i in range(VOICES):
        style = 100 + i
        talk = dict(manifest["talk"], style_id_to_inner_voice_id={str(style): 0})
        copy_manifest = {"qlm_format_version": manifest["qlm_format_version"],
                         "id": str(uuid.UUID(int=i + 1)), "metas_filename": "metas.json",
                         "talk": talk}
        copy_metas = [dict(metas[0], name=f"デモ{i}", speaker_uuid=str(uuid.UUID(int=1000 + i)),
                           styles=[dict(talk_style, id=style)])]
        path = pathlib.Path(directory) / f"voice{i}.qlm"
        with zipfile.ZipFile(path, "w") as archive:
            archive.writestr("manifest.json", json.dumps(copy_manifest))
            archive.writestr("metas.json", json.dumps(copy_metas, ensure_ascii=False))
            for name in source.namelist():
                if name.startswith("talk/"):
                    archive.writestr(name, source.read(name))
        paths.append((path, style))
    return paths


def best(times):
    return min(times)


async def asyncio_figures(voices):
    s = aio.Synthesizer(await aio.Onnxruntime.load_once(), await aio.OpenJtalk.new(DICT_DIR),
                        acceleration_mode="CPU", cpu_num_threads=1)
    for path, _ in voices:
        async with await aio.VoiceModelFile.open(path) as model:
            await s.load_voice_model(model)
    styles = [style for _, style in voices]
    await asyncio.gather(*(s.tts(TEXT, st) for st in styles))  # warm-up
    serial, concurrent = [], []
    for _ in range(ROUNDS):
        t0 = time.perf_counter()
        for st in styles:
            await s.tts(TEXT, st)
        serial.append(time.perf_counter() - t0)
        t0 = time.perf_counter()
        await asyncio.gather(*(s.tts(TEXT, st) for st in styles))
        concurrent.append(time.perf_counter() - t0)
    await s.close()
    return best(serial), best(concurrent)


def blocking_figures(voices):
    s = blocking.Synthesizer(blocking.Onnxruntime.load_once(), blocking.OpenJtalk(DICT_DIR),
                             acceleration_mode="CPU", cpu_num_threads=1)
    for path, _ in voices:
        with blocking.VoiceModelFile.open(path) as model:
            s.load_voice_model(model)
    styles = [style for _, style in voices]

    def threaded():
        threads = [threading.Thread(target=s.tts, args=(TEXT, st)) for st in styles]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    threaded()  # warm-up
    serial, concurrent = [], []
    for _ in range(ROUNDS):
        t0 = time.perf_counter()
        for st in styles:
            s.tts(TEXT, st)
        serial.append(time.perf_counter() - t0)
        t0 = time.perf_counter()
        threaded()
        concurrent.append(time.perf_counter() - t0)
    s.close()
    return best(serial), best(concurrent)


def main():
    with tempfile.TemporaryDirectory() as directory:
        voices = talk_copies(directory)
        for name, (serial, concurrent) in [("asyncio gather", asyncio.run(asyncio_figures(voices))),
                                           ("blocking threads", blocking_figures(voices))]:
            print(f"{name:17s} serial {serial * 1000:8.1f} ms  concurrent {concurrent * 1000:8.1f} ms"
                  f"  throughput ratio {serial / concurrent:5.2f}")


if __name__ == "__main__":
    main()
