#!/bin/sh
# Builds the WebSocket frame reader's fuzzer with clang (libFuzzer, ASan,
# UBSan) in its own build directory and runs it.
#   fuzz/websocket/run.sh [RUNS] [extra libFuzzer flags...]
# RUNS inputs in all (default 100000), split over two workers. The corpus
# grows in build-fuzz-websocket/corpus; findings land in its artifacts/.
# Copy a finding into fuzz/websocket/found/ once it is mended: the suite
# replays every file there, and the seeds, as an ordinary test.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build-fuzz-websocket"
runs=${1:-100000}
[ $# -gt 0 ] && shift

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j3

mkdir -p "$build/corpus" "$build/seeds" "$build/artifacts"
"$build/fuzz_websocket_seeds" "$build/seeds"
set -- "$build/corpus" "$build/seeds" "$@"
[ -d "$here/found" ] && set -- "$@" "$here/found"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Inputs up to 70000 bytes, so that the seeds with 64-bit lengths stay whole.
# Each worker logs to fuzz-N.log in the build directory.
cd "$build"
exec "$build/fuzz_websocket_frames" -runs=$(( (runs + 1) / 2 )) -workers=2 -jobs=2 -max_len=70000 -timeout=10 \
  -rss_limit_mb=2048 -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$@"
