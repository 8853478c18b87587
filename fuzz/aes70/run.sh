#!/bin/sh
# Builds the OCP.1 decoding fuzzer with clang in its own build directory and
# runs it for a bounded time (default 60 s; first argument overrides).
# Seeds come from seeds.txt; findings land in build-fuzz-aes70/artifacts/.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build-fuzz-aes70"
seconds=${1:-60}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j4

corpus="$build/corpus"
mkdir -p "$corpus" "$build/artifacts"
n=0
grep -v '^#' "$here/seeds.txt" | while read -r line; do
  [ -n "$line" ] || continue
  n=$((n + 1))
  echo "$line" | tr -d ' ' | xxd -r -p > "$corpus/seed_$n"
done

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/fuzz_ocp1_decode" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -rss_limit_mb=2048 -artifact_prefix="$build/artifacts/" "$corpus"
