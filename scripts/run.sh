#!/usr/bin/env bash
# Installs what is missing, builds the app and starts it. A simulated host
# (127.0.0.1:65000) starts first unless --no-sim is given (for real hardware).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sim=1
for a in "$@"; do
  case "$a" in
    --no-sim) sim=0 ;;
    *) echo "usage: $0 [--no-sim]" >&2; exit 2 ;;
  esac
done
bash "$here/scripts/setup.sh"
build="$here/build-app"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVI_BUILD_TESTS=OFF -DMORVI_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target MORVI_Control
simpid=""
cleanup() { [ -n "$simpid" ] && kill "$simpid" 2>/dev/null || true; }
trap cleanup EXIT
if [ "$sim" = 1 ]; then
  if cmake --build "$build" -j "$(nproc)" --target morvi-sim >/dev/null 2>&1 && [ -x "$build/tools/sim/morvi-sim" ]; then
    coproc SIM { "$build/tools/sim/morvi-sim"; }
    simpid=$SIM_PID
    read -r -t 20 line <&"${SIM[0]}" || true
    echo "simulated host: ${line:-not ready}"
  else
    echo "simulator not available; starting without it" >&2
  fi
fi
app="$build/src/runner/MORVI_Control"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec_cmd=(xvfb-run -a -s "-screen 0 1920x1080x24" "$app")
else
  exec_cmd=("$app")
fi
"${exec_cmd[@]}"
