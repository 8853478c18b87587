#!/usr/bin/env bash
# Load check: starts N simulated hosts (default 1000) on 127.0.x.y, checks that
# the first and the last answer on their WebSocket port and their static-IP
# endpoint, then stops them with SIGTERM and expects a clean exit.
# Every wait is bounded.
# Usage: farm_1000.sh [path/to/morvi-sim] [N] [slots] [first address]
set -euo pipefail
SIM=${1:-build/tools/sim/morvi-sim}
N=${2:-1000}
SLOTS=${3:-none}
FIRST=${4:-127.0.0.1}
PORT=63000

ulimit -n "$(ulimit -Hn)"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$SIM" --hosts "$N" --address "$FIRST" --slots "$SLOTS" --port "$PORT" --metering-ms 0 >"$out" 2>&1 &
pid=$!

ready=0
for _ in $(seq 1 1200); do  # at most 120 s
  if grep -q '^ready$' "$out"; then ready=1; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$ready" != 1 ]; then
  echo "FAIL: no ready line"; cat "$out"; kill -KILL "$pid" 2>/dev/null || true; exit 1
fi

IFS=. read -r A B C D <<<"$FIRST"
addr() { local k=$(( C * 254 + D - 1 + $1 )); echo "$A.$B.$(( k / 254 )).$(( k % 254 + 1 ))"; }
# First line of the answer to a raw HTTP request, within 3 s.
status_line() {  # address port request
  timeout 3 bash -c 'exec 3<>"/dev/tcp/$0/$1"; printf "%b" "$2" >&3; IFS= read -r line <&3; printf "%s" "${line%$'"'"'\r'"'"'}"' "$1" "$2" "$3" || true
}
for i in 0 $(( N - 1 )); do
  a=$(addr "$i")
  line=$(status_line "$a" 59282 'PUT /static-ip HTTP/1.1\r\nHost: sim\r\nContent-Type: text/plain\r\nContent-Length: 8\r\n\r\n10.1.2.3')
  [ "$line" = "HTTP/1.1 200 OK" ] || { echo "FAIL: static-ip of host $i ($a) answered '$line'"; kill -KILL "$pid"; exit 1; }
  line=$(status_line "$a" "$PORT" 'GET /v0 HTTP/1.1\r\nHost: sim\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n')
  case "$line" in
    "HTTP/1.1 101"*) ;;
    *) echo "FAIL: host $i ($a) handshake answered '$line'"; kill -KILL "$pid"; exit 1 ;;
  esac
done

kill -TERM "$pid"
for _ in $(seq 1 300); do  # at most 30 s
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then echo "FAIL: still running after SIGTERM"; kill -KILL "$pid"; exit 1; fi
wait "$pid" && rc=0 || rc=$?
[ "$rc" = 0 ] || { echo "FAIL: exit code $rc"; exit 1; }
echo "OK: $N hosts started, answered and stopped"
