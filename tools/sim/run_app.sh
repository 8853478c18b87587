#!/usr/bin/env bash
# Runs MORVI Control against one simulated host at 127.0.0.1:65000 (modules in
# slots 1, 3-4 and 5, each routed in a path of its own), so the app can be
# tried without hardware; the manual host dialog's default address reaches it. --no-sim leaves the simulator out
# (real hardware); --no-routing starts it with every module unplaced, so the
# library's tiles can be dropped onto an empty grid. Other arguments go to the app.
# Usage: tools/sim/run_app.sh [--no-sim] [--no-routing] [--build DIR] [app arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build="$here/build"
sim=1
sim_args=(--routing)
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --no-sim) sim=0 ;;
    --no-routing) sim_args=() ;;
    --build) build=$2; shift ;;
    *) args+=("$1") ;;
  esac
  shift
done

if [ "$sim" = 1 ]; then
  out=$(mktemp)
  "$build/tools/sim/morvi-sim" "${sim_args[@]+"${sim_args[@]}"}" >"$out" 2>&1 &
  sim_pid=$!
  trap 'kill -TERM "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; rm -f "$out"' EXIT
  for _ in $(seq 1 100); do  # at most 10 s
    grep -q '^ready$' "$out" && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$out"; exit 1; }
    sleep 0.1
  done
  grep -q '^ready$' "$out" || { echo "morvi-sim did not start"; cat "$out"; exit 1; }
  echo "Simulated host at ws://127.0.0.1:65000/v0"
fi
"$build/src/runner/MORVI_Control" "${args[@]+"${args[@]}"}"
