#!/usr/bin/env bash
# Runs the speed benchmarks of this checkout against a built tree and prints a
# compact summary; see bench/README.md.
#
#   bench/run_all.sh BUILD_DIR [LABEL]
#
# BUILD_DIR is the build directory of any tree of the project (its source tree is
# read from its CMake cache). The Python benchmark runs with that tree's virtual
# environment. The C++ benchmarks are this checkout's: when the tree's bench/ differs
# from this one, they are built against the tree's sources in a scratch directory
# first. Logs go to $QL_BENCH_WORK/runs/LABEL-TIME/ (default /tmp/quorlith-bench).
# RUNS (default 5) is the number of repetitions of every figure; JOBS (default 4)
# the build's parallelism.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [LABEL]" >&2; exit 2; }
build=$(realpath "$1")
cache=$build/CMakeCache.txt
[ -f "$cache" ] || { echo "run_all: $build is not a build directory" >&2; exit 2; }
runs=${RUNS:-5}
jobs=${JOBS:-4}
work=${QL_BENCH_WORK:-/tmp/quorlith-bench}
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
src=$(cache_value CMAKE_HOME_DIRECTORY)
label=${2:-$(basename "$src")}
python=$build/venv/bin/python
[ -x "$python" ] || python=$src/.venv/bin/python
[ -x "$python" ] || { echo "run_all: no virtual environment for $build" >&2; exit 2; }
log=$work/runs/$label-$(date +%Y%m%d-%H%M%S)
mkdir -p "$log"

# The C++ benchmark programs: the tree's own when its bench/ is this one.
if diff -rq "$src/bench" "$here/bench" >/dev/null 2>&1; then
  programs=$build/bench
else
  overlay=$work/trees/$(printf '%s' "$src" | md5sum | cut -c1-12)
  mkdir -p "$overlay/src"
  for entry in "$src"/*; do
    [ -e "$entry" ] || continue
    name=$(basename "$entry")
    [ "$name" = bench ] || [ "$name" = build ] || ln -sfn "$entry" "$overlay/src/$name"
  done
  ln -sfn "$here/bench" "$overlay/src/bench"
  echo "run_all: building this checkout's benchmarks against $src in $overlay" >&2
  cmake -S "$overlay/src" -B "$overlay/build" -DCMAKE_BUILD_TYPE="$(cache_value CMAKE_BUILD_TYPE)" \
    -DQUORLITH_ONNXRUNTIME="$(cache_value QUORLITH_ONNXRUNTIME)" -DQUORLITH_TESTS=OFF \
    -DQUORLITH_FUZZ=OFF >"$log/build.txt" 2>&1
  cmake --build "$overlay/build" -j "$jobs" --target bench_tts bench_streaming_synthesis \
    bench_voice_model_load >>"$log/build.txt" 2>&1 || { tail -20 "$log/build.txt" >&2; exit 1; }
  programs=$overlay/build/bench
fi

# The voices: the tree's demo voice, the benchmark voice and the two large archives
# of the load benchmark, generated once by this checkout's tools.
demo=$build/fixtures/demo.qlm
voice=$work/bench.qlm
generator=$here/tools/bench_voice/make_bench_voice.py
if [ ! -f "$voice" ] || [ "$generator" -nt "$voice" ]; then
  /usr/bin/python3 "$generator" "$voice"
fi
[ -f "$work/load/load_deflated.qlm" ] || /usr/bin/python3 "$here/tools/make_load_bench_model.py" "$work/load"

{
  echo "tree $src"
  echo "build $build"
  echo "benchmark programs $programs"
  echo "python $python"
  echo "repetitions $runs"
} >"$log/setup.txt"

# Runs a benchmark into its log; a failure shows the log's end and stops the run.
run() {
  local out=$1
  shift
  "$@" >"$out" 2>&1 || { tail -20 "$out" >&2; echo "run_all: $1 failed (log $out)" >&2; exit 1; }
}

repeat=(--benchmark_repetitions="$runs" --benchmark_out_format=json)
for name in demo bench; do
  path=$demo
  [ "$name" = demo ] || path=$voice
  for threads in 1 4; do
    for program in tts streaming_synthesis; do
      echo "running $program on $name, $threads thread(s)" >&2
      run "$log/$program-$name-t$threads.txt" "$programs/bench_$program" --voice="$path" \
        --threads="$threads" "${repeat[@]}" --benchmark_out="$log/$program-$name-t$threads.json"
    done
    echo "running asyncio_tts.py on $name, $threads thread(s)" >&2
    run "$log/asyncio-$name-t$threads.txt" "$python" "$here/bench/asyncio_tts.py" \
      --rounds "$runs" --threads "$threads" "$path"
  done
  echo "running asyncio_tts.py --busy on $name" >&2
  run "$log/busy-$name.txt" "$python" "$here/bench/asyncio_tts.py" --busy --rounds "$runs" "$path"
done
echo "running voice_model_load" >&2
run "$log/voice_model_load.txt" "$programs/bench_voice_model_load" "$work/load/load_stored.qlm" \
  "$work/load/load_deflated.qlm" "$voice"

/usr/bin/python3 "$here/bench/summarize.py" "$log" | tee "$log/summary.txt"
echo "logs in $log" >&2
