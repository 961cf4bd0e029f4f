"""The asyncio flavour's `tts` against the blocking flavour's, on one synthesizer per
flavour with eight copies of a voice's talk model loaded (distinct model and style
ids, one call per model, since sessions are per model; `--threads` intra-op threads
per session, 1 by default).

Each round measures, in an order that turns from round to round:
  blocking serial    the eight calls one after another on this thread
  asyncio serial     the eight calls awaited one after another
  asyncio gather     the eight calls at once with `asyncio.gather`
  blocking threads   the eight calls at once on eight threads
and prints per-round figures; the summary gives the medians over the rounds (range in
brackets) of the per-call serial times, asyncio serial over blocking serial, and the
throughput of eight concurrent calls against blocking serial and asyncio serial.

With `--busy`, a Python thread spinning in Python code runs beside the event loop
during half of each round's calls instead: the per-call time of an awaited `tts` and
of a blocking one, serial, with and without the busy thread, and the difference.

Run it with the Python environment of the tree to measure, for example

    .venv/bin/python bench/asyncio_tts.py build/fixtures/demo.qlm
    build/venv/bin/python bench/asyncio_tts.py --busy --rounds 5 bench.qlm
"""

import argparse
import asyncio
import json
import os
import pathlib
import statistics
import sys
import tempfile
import threading
import time
import uuid
import zipfile

from quorlith_core import asyncio as aio
from quorlith_core import blocking

TOP = pathlib.Path(__file__).resolve().parent.parent
TEXT = "今日はいい天気ですね。明日も晴れるといいですね。"
VOICES = 8
RATE = 24000  # the default output: 16-bit mono after a 44-byte header


def talk_copies(voice, directory):
    """Eight archives of the voice's talk model, voice i with style id 100 + i."""
    source = zipfile.ZipFile(voice)
    manifest = json.loads(source.read("manifest.json"))
    metas = json.loads(source.read(manifest["metas_filename"]))
    talk_style = next(s for s in metas[0]["styles"] if s.get("type", "talk") == "talk")
    names = {record["filename"] for key, record in manifest["talk"].items()
             if key != "style_id_to_inner_voice_id"}
    paths = []
    for i in range(VOICES):
        style = 100 + i
        talk = dict(manifest["talk"], style_id_to_inner_voice_id={str(style): 0})
        copy_manifest = {"qlm_format_version": manifest["qlm_format_version"],
                         "id": str(uuid.UUID(int=i + 1)), "metas_filename": "metas.json",
                         "talk": talk}
        copy_metas = [dict(metas[0], name=f"コピー{i}", speaker_uuid=str(uuid.UUID(int=1000 + i)),
                           styles=[dict(talk_style, id=style)])]
        path = pathlib.Path(directory) / f"voice{i}.qlm"
        with zipfile.ZipFile(path, "w") as archive:
            archive.writestr("manifest.json", json.dumps(copy_manifest))
            archive.writestr("metas.json", json.dumps(copy_metas, ensure_ascii=False))
            for name in sorted(names):
                archive.writestr(name, source.read(name))
        paths.append((path, style))
    return paths


def load_average(when):
    one, five, fifteen = os.getloadavg()
    print(f"load average {when}: {one:.2f} {five:.2f} {fifteen:.2f}", flush=True)


def spread(values, scale=1.0, digits=1):
    values = [v * scale for v in values]
    return (f"{statistics.median(values):.{digits}f} "
            f"[{min(values):.{digits}f}..{max(values):.{digits}f}]")


class Flavours:
    """Both synthesizers with the eight models loaded; the asyncio one on `loop`."""

    def __init__(self, voices, dict_dir, threads):
        self.loop = asyncio.new_event_loop()
        self.styles = [style for _, style in voices]
        self.blocking = blocking.Synthesizer(
            blocking.Onnxruntime.load_once(), blocking.OpenJtalk(dict_dir),
            acceleration_mode="CPU", cpu_num_threads=threads)
        for path, _ in voices:
            with blocking.VoiceModelFile.open(path) as model:
                self.blocking.load_voice_model(model)
        self.aio = self.run(self._asyncio_synthesizer(voices, dict_dir, threads))
        self.audio_seconds = (len(self.blocking.tts(TEXT, self.styles[0])) - 44) / (2 * RATE)

    async def _asyncio_synthesizer(self, voices, dict_dir, threads):
        s = aio.Synthesizer(await aio.Onnxruntime.load_once(), await aio.OpenJtalk.new(dict_dir),
                            acceleration_mode="CPU", cpu_num_threads=threads)
        for path, _ in voices:
            async with await aio.VoiceModelFile.open(path) as model:
                await s.load_voice_model(model)
        return s

    def run(self, coroutine):
        return self.loop.run_until_complete(coroutine)

    def close(self):
        self.blocking.close()
        self.run(self.aio.close())
        self.loop.close()

    # Each returns the seconds the eight calls took.
    def blocking_serial(self):
        t0 = time.perf_counter()
        for style in self.styles:
            self.blocking.tts(TEXT, style)
        return time.perf_counter() - t0

    def asyncio_serial(self):
        async def calls():
            for style in self.styles:
                await self.aio.tts(TEXT, style)
        t0 = time.perf_counter()
        self.run(calls())
        return time.perf_counter() - t0

    def asyncio_gather(self):
        async def calls():
            await asyncio.gather(*(self.aio.tts(TEXT, style) for style in self.styles))
        t0 = time.perf_counter()
        self.run(calls())
        return time.perf_counter() - t0

    def blocking_threads(self):
        threads = [threading.Thread(target=self.blocking.tts, args=(TEXT, style))
                   for style in self.styles]
        t0 = time.perf_counter()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        return time.perf_counter() - t0


class BusyThread:
    """A thread that spins in Python code while `on` is set and sleeps otherwise."""

    def __init__(self):
        self.on = threading.Event()
        self.stopping = False
        self.spins = 0
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.stopping:
            self.on.wait()
            spins = 0
            while self.on.is_set():
                spins += 1
            self.spins += spins

    def stop(self):
        self.stopping = True
        self.on.set()
        self.on.clear()


def throughput(flavours, rounds):
    ways = [("blocking serial", flavours.blocking_serial),
            ("asyncio serial", flavours.asyncio_serial),
            ("asyncio gather", flavours.asyncio_gather),
            ("blocking threads", flavours.blocking_threads)]
    for _, way in ways:  # warm-up
        way()
    times = {name: [] for name, _ in ways}
    print("round  " + "  ".join(f"{name:>16s}" for name, _ in ways) + "   (ms for 8 calls)")
    for r in range(rounds):
        turn = ways[r % len(ways):] + ways[:r % len(ways)]
        measured = {name: way() for name, way in turn}
        for name, seconds in measured.items():
            times[name].append(seconds)
        print(f"{r + 1:5d}  " + "  ".join(f"{measured[name] * 1e3:16.1f}" for name, _ in ways))
    rounds_of = range(rounds)
    bs, aser = times["blocking serial"], times["asyncio serial"]
    ag, bt = times["asyncio gather"], times["blocking threads"]
    per_call = 1e3 / VOICES
    print(f"per call, serial:  blocking {spread(bs, per_call)} ms  asyncio {spread(aser, per_call)}"
          f" ms  asyncio / blocking {spread([aser[i] / bs[i] for i in rounds_of], digits=3)}")
    print(f"real-time factor, blocking serial: "
          f"{spread([t / VOICES / flavours.audio_seconds for t in bs], digits=4)}"
          f" ({flavours.audio_seconds:.2f} s of speech per call)")
    print(f"8 concurrent, throughput over blocking serial:  asyncio gather "
          f"{spread([bs[i] / ag[i] for i in rounds_of], digits=2)}  blocking threads "
          f"{spread([bs[i] / bt[i] for i in rounds_of], digits=2)}")
    print(f"8 concurrent, throughput over asyncio serial:   asyncio gather "
          f"{spread([aser[i] / ag[i] for i in rounds_of], digits=2)}")


def busy_delta(flavours, rounds):
    busy = BusyThread()
    ways = [("asyncio", flavours.asyncio_serial), ("blocking", flavours.blocking_serial)]
    for _, way in ways:  # warm-up
        way()
    times = {(name, on): [] for name, _ in ways for on in (False, True)}
    print(f"switch interval {sys.getswitchinterval() * 1e3:.1f} ms")
    print("round  asyncio idle  asyncio busy  blocking idle  blocking busy   (ms per call)")
    for r in range(rounds):
        order = (False, True) if r % 2 == 0 else (True, False)
        for name, way in ways:
            for on in order:
                if on:
                    busy.on.set()
                t = way() / VOICES
                busy.on.clear()
                times[(name, on)].append(t)
        print(f"{r + 1:5d}  " + "  ".join(f"{times[(name, on)][-1] * 1e3:12.1f}"
                                         for name, _ in ways for on in (False, True)))
    busy.stop()
    for name, _ in ways:
        idle, loaded = times[(name, False)], times[(name, True)]
        print(f"{name:8s} per call: idle {spread(idle, 1e3)} ms  with a busy thread "
              f"{spread(loaded, 1e3)} ms  difference "
              f"{spread([loaded[i] - idle[i] for i in range(rounds)], 1e3)} ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("voice", nargs="?", default=str(TOP / "build" / "fixtures" / "demo.qlm"),
                        help="voice model file whose talk model is copied (default: the demo"
                             " voice of this checkout's build)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--threads", type=int, default=1, help="intra-op threads per session")
    parser.add_argument("--busy", action="store_true",
                        help="measure the cost of a busy Python thread beside the loop")
    parser.add_argument("--dict-dir", default=os.environ.get(
        "QL_DICT_DIR", "/var/lib/mecab/dic/open-jtalk/naist-jdic"))
    args = parser.parse_args()
    rounds = args.rounds
    import quorlith_core
    print(f"quorlith_core {quorlith_core.__version__} from "
          f"{pathlib.Path(quorlith_core.__file__).parent}")
    print(f"voice {args.voice}, {VOICES} copies of its talk model, "
          f"{args.threads} intra-op thread(s), {rounds} rounds")
    load_average("before")
    with tempfile.TemporaryDirectory() as directory:
        flavours = Flavours(talk_copies(args.voice, directory), args.dict_dir, args.threads)
        try:
            (busy_delta if args.busy else throughput)(flavours, rounds)
        finally:
            flavours.close()
    load_average("after")


if __name__ == "__main__":
    main()
