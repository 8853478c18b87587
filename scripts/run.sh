#!/usr/bin/env bash
# Installs what is missing, builds the app and starts it. A simulated host
# (127.0.0.1:65000) starts first unless --no-sim is given (for real hardware).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
build="$here/build-app"
# clang: it compiles this code in well under half of GCC's time.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVI_BUILD_TESTS=OFF -DMORVI_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target MORVI_Control morvi-sim
run=("$here/tools/sim/run_app.sh" --build "$build" "$@")
# No display (a server, CI): run on a virtual one.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  run=(xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}")
fi
exec "${run[@]}"
