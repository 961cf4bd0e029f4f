#!/usr/bin/python3
"""Prints the compact summary of a bench/run_all.sh log directory.

Usage: summarize.py LOG_DIR

Figures of the C++ benchmarks are the median over the repetitions with the range in
brackets; the Python benchmark's summary lines are shown as it printed them.
"""

import json
import pathlib
import re
import statistics
import sys


def spread(values, digits):
    if not values:
        return "-"
    return (f"{statistics.median(values):.{digits}f} "
            f"[{min(values):.{digits}f}..{max(values):.{digits}f}]")


def middle(values):
    return f"{statistics.median(values):.2f}" if values else "-"


def load(text_file):
    """'before -> after' one-minute load averages of a log."""
    found = re.findall(r"load average (?:before|after|at the start): ([\d.]+)",
                       text_file.read_text(errors="replace"))
    return " -> ".join(found) if found else "?"


def repetitions(json_file):
    """name -> list of counter dicts, one per repetition."""
    runs = {}
    for entry in json.loads(json_file.read_text())["benchmarks"]:
        if entry.get("run_type") != "iteration" or entry.get("error_occurred"):
            continue
        name = entry["run_name"].split("/min_time")[0]
        runs.setdefault(name, []).append(entry)
    return runs


def counter(runs, name, key):
    return [r[key] for r in runs.get(name, []) if key in r]


def configurations(log, program):
    for path in sorted(log.glob(f"{program}-*-t*.json")):
        voice, threads = path.stem[len(program) + 1:].rsplit("-t", 1)
        yield voice, threads, path


def main():
    log = pathlib.Path(sys.argv[1])
    print((log / "setup.txt").read_text().strip())

    print("\n== tts, blocking C++: real-time factor, tts / (analysis + runs)")
    for voice, threads, path in configurations(log, "tts"):
        runs = repetitions(path)
        parts = []
        for case in ("short", "long"):
            name = f"BM_Tts/{case}"
            parts.append(f"{case} rtf {spread(counter(runs, name, 'rtf'), 4)} "
                         f"ratio {spread(counter(runs, name, 'ratio'), 3)}")
        print(f"{voice:5s} t{threads}  " + " | ".join(parts) +
              f"  (load {load(path.with_suffix('.txt'))})")

    print("\n== streaming, C++: real-time factor of the whole synthesis, first segment / whole,"
          "\n   all segments / one whole render against the bound (k + 28) / k")
    for voice, threads, path in configurations(log, "streaming_synthesis"):
        runs = repetitions(path)
        first = [f"k={k} {spread(counter(runs, f'BM_FirstSegment/{k}', 'ratio'), 3)}"
                 for k in (28, 94)]
        segments = []
        for k in (28, 94):
            name = f"BM_SegmentsVsWhole/{k}"
            segments.append(f"k={k} {spread(counter(runs, name, 'ratio'), 3)} (bound "
                            f"{middle(counter(runs, name, 'bound'))}, rows "
                            f"{middle(counter(runs, name, 'rows_ratio'))})")
        print(f"{voice:5s} t{threads}  rtf {spread(counter(runs, 'BM_FirstSegment/28', 'rtf'), 4)}"
              f"  first/whole {'  '.join(first)}"
              f"\n          segments/whole {'  '.join(segments)}"
              f"  (load {load(path.with_suffix('.txt'))})")

    print("\n== asyncio_tts.py: 8 models, serial and concurrent")
    for path in sorted(log.glob("asyncio-*.txt")):
        print(f"-- {path.stem[len('asyncio-'):]} (load {load(path)})")
        for line in path.read_text(errors="replace").splitlines():
            if line.startswith(("per call", "real-time", "8 concurrent", "Traceback", "Error")):
                print("   " + line)

    print("\n== asyncio_tts.py --busy: serial per-call time with a busy Python thread")
    for path in sorted(log.glob("busy-*.txt")):
        print(f"-- {path.stem[len('busy-'):]} (load {load(path)})")
        for line in path.read_text(errors="replace").splitlines():
            if " per call: " in line or line.startswith(("Traceback", "Error")):
                print("   " + line)

    path = log / "voice_model_load.txt"
    if path.exists():
        print(f"\n== voice_model_load (load {load(path)})")
        for line in path.read_text(errors="replace").splitlines():
            if not line.startswith("load average"):
                print("   " + line)


if __name__ == "__main__":
    main()
