#!/bin/sh
# Builds the .riv reader fuzz target with clang (libFuzzer, ASan, UBSan) in a
# build directory of its own and runs it for a bounded time.
#   fuzz/riv/run.sh [SECONDS] [extra libFuzzer flags...]
# The corpus grows in build-fuzz-riv/corpus; seeds are our fixture files, and
# the format's sample files are read where they lie when present.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build-fuzz-riv"
seconds=${1:-60}
[ $# -gt 0 ] && shift

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j4

mkdir -p "$build/corpus" "$build/seeds" "$build/artifacts"
"$build/riv_fuzz_seeds" "$build/seeds"
set -- "$build/corpus" "$build/seeds" "$@"
samples="${MORVI_SHARED_DIR:-$root/../shared}/rive-format/samples"
[ -d "$samples" ] && set -- "$@" "$samples"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$build/riv_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$build/artifacts/" "$@"
