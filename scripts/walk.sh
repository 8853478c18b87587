#!/usr/bin/env bash
# Runs the seeded walk of the creator over many seeds and lists the failing
# ones with their shortest steps and the command that replays each.
#   scripts/walk.sh [FIRST-LAST] [JOBS]      default 1-100, 4 processes
# The build is build-test (MORVI_TEST_BUILD_DIR), sanitizers on; it is
# built first. MORVI_WALK_LENGTH and MORVI_WALK_SHRINK pass through.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MORVI_TEST_BUILD_DIR:-$here/build-test}"
range="${1:-1-100}"
jobs="${2:-4}"
first="${range%-*}"
last="${range#*-}"
cmake --build "$build" --target creator_walk_tests >/dev/null
binary="$(find "$build" -name creator_walk_tests -type f -perm -u+x | head -n 1)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$here/scripts/ubsan.supp"
out="$(mktemp -d)"
start=$(date +%s)
count=$((last - first + 1))
per=$(((count + jobs - 1) / jobs))
pids=()
for ((j = 0; j < jobs; ++j)); do
  a=$((first + j * per))
  b=$((a + per - 1))
  ((b > last)) && b=$last
  ((a > last)) && break
  MORVI_WALK_SEEDS="$a-$b" "$binary" --gtest_filter=CreatorWalk.Seeds >"$out/$j.log" 2>&1 &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || true; done
grep -h -A5 "^walk seed .* failed" "$out"/*.log | grep -v "^--$" || true
failed="$({ grep -h -o "^walk seed [0-9]* failed" "$out"/*.log || true; } | awk '{print $3}' | sort -n | tr '\n' ' ')"
# A process that ended without its summary crashed or was stopped: say so,
# or its seeds would pass unseen.
for log in "$out"/*.log; do
  if ! grep -q "^walk: " "$log"; then
    echo "a walk process ended early:"; tail -n 30 "$log"
    failed="${failed}(crashed) "
  fi
done
echo "walk: seeds $first-$last in $(( $(date +%s) - start )) s; failing: ${failed:-none}"
rm -rf "$out"
[ -z "$failed" ]
