#!/usr/bin/env bash
# with_sim.sh MORVI_SIM [SIM OPTIONS...] -- COMMAND [ARGS...]
#
# Starts the simulator publishing its hosts over DNS-SD (--dnssd), waits for
# its "ready" (bounded), runs COMMAND, then stops the simulator. Meant to run
# inside avahi_netns.sh. Exit status: COMMAND's; 1 when the simulator fails.
set -uo pipefail
SIM=$1
shift
sim_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do sim_args+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || { echo "usage: $0 MORVI_SIM [SIM OPTIONS...] -- COMMAND [ARGS...]" >&2; exit 2; }

OUT="$(mktemp /tmp/morvi-sim.XXXXXX)"
SIM_PID=""
cleanup() {
    if [ -n "$SIM_PID" ] && kill -0 "$SIM_PID" 2>/dev/null; then
        kill -TERM "$SIM_PID" 2>/dev/null
        for _ in $(seq 1 50); do kill -0 "$SIM_PID" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$SIM_PID" 2>/dev/null
        wait "$SIM_PID" 2>/dev/null
    fi
    rm -f "$OUT"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

QT_QPA_PLATFORM=offscreen "$SIM" --dnssd --slots none --static-ip-port -1 --metering-ms 0 "${sim_args[@]}" >"$OUT" 2>&1 &
SIM_PID=$!
for _ in $(seq 1 100); do
    grep -q '^ready' "$OUT" && break
    kill -0 "$SIM_PID" 2>/dev/null || break
    sleep 0.1
done
grep -q '^ready' "$OUT" || { echo "with_sim: the simulator did not get ready:" >&2; cat "$OUT" >&2; exit 1; }
"$@"
