#!/usr/bin/env bash
# Installs what is missing, builds the tests with the sanitizers and runs every
# test, then builds the tests and the benchmarks in a Release build of their own
# and runs every test again there: some faults only show when the code runs
# fast. The benchmarks are built, not run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
build="${MORVI_TEST_BUILD_DIR:-$here/build-test}"
bench_build="${MORVI_BENCH_BUILD_DIR:-$here/build-bench}"
jobs="$(nproc)"
# ccache sees paths relative to this checkout and not its folder, so a fresh
# clone elsewhere reuses what an earlier build left. The sloppiness lets
# units that use the precompiled headers hit as well. Depend mode takes the
# headers from the compiler's own dependency list, so a miss costs no extra
# preprocessor run.
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=1
export CCACHE_DEPEND=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
# clang writes the build folder into its compiled headers; they come with a
# sum that leaves it out (cmake/pch_sum.sh), which ccache hashes instead.
export CCACHE_PCH_EXTSUM=1
# clang, as for the app: it compiles this code in a fraction of GCC's time
# (the sanitizer build in about a quarter).
compiler=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
cmake -S "$here" -B "$build" -G Ninja "${compiler[@]}" -DCMAKE_BUILD_TYPE=Debug -DMORVI_SANITIZE=ON -DMORVI_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$here/scripts/ubsan.supp"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900
cmake -S "$here" -B "$bench_build" -G Ninja "${compiler[@]}" -DCMAKE_BUILD_TYPE=Release -DMORVI_SANITIZE=OFF \
  -DMORVI_BUILD_TESTS=ON -DMORVI_BUILD_BENCH=ON
cmake --build "$bench_build" -j "$jobs"
ctest --test-dir "$bench_build" --output-on-failure -j "$jobs" --timeout 900
