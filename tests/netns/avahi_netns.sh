#!/usr/bin/env bash
# avahi_netns.sh [--] COMMAND [ARGS...]
#
# Runs COMMAND inside a network namespace of its own with a DNS-SD daemon that
# sees only that namespace: a veth pair (both ends inside), a private D-Bus
# bus of our own (reached through DBUS_SYSTEM_BUS_ADDRESS, never the machine's
# bus) and an avahi-daemon restricted to the namespace's interface, with /run
# and /etc/avahi/services replaced by empty folders in its own mount namespace
# (its pid file and socket paths are fixed at build time). Everything is
# stopped and removed when the script ends, however it ends.
#
# COMMAND gets at most MORVI_NETNS_TIMEOUT seconds (90).
# Inside COMMAND: MORVI_NETNS (namespace name), MORVI_NETNS_IF (morvi0),
# MORVI_NETNS_ADDRESS (10.213.0.1), DBUS_SYSTEM_BUS_ADDRESS, MORVI_NETNS_AVAHI_PID
# (for tests of the daemon going away).
# Exit status: COMMAND's, or 77 (skip) when the machine cannot do this
# (not root, no ip / dbus-daemon / avahi-daemon, no namespaces).
set -uo pipefail

SKIP=77
[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || { echo "usage: $0 [--] COMMAND [ARGS...]" >&2; exit 2; }

skip() { echo "SKIP: $*" >&2; exit $SKIP; }
[ "$(id -u)" -eq 0 ] || skip "DNS-SD namespace test needs root (ip netns, mounts)"
for tool in ip dbus-daemon dbus-send avahi-daemon mount timeout; do
    command -v "$tool" >/dev/null 2>&1 || skip "DNS-SD namespace test needs $tool (see scripts/setup.sh)"
done

NS="morvi-dnssd-$$-$RANDOM"
IF=morvi0
PEER=morvi1
ADDR=10.213.0.1
PEER_ADDR=10.213.0.2
TMP="$(mktemp -d /tmp/morvi-netns.XXXXXX)"
BUS_SOCKET="$TMP/system_bus_socket"
BUS="unix:path=$BUS_SOCKET"
DBUS_PID=""
AVAHI_PID=""
NS_MADE=0

stop_pid() {  # TERM, a bounded wait, then KILL
    local pid=$1
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

cleanup() {
    stop_pid "$AVAHI_PID"
    stop_pid "$DBUS_PID"
    # Deleting the namespace also removes the veth pair.
    [ "$NS_MADE" = 1 ] && ip netns del "$NS" 2>/dev/null
    if [ "${MORVI_NETNS_KEEP_LOGS:-0}" != 1 ]; then rm -rf "$TMP"; else echo "logs kept in $TMP" >&2; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail_setup() {
    echo "avahi_netns: $*" >&2
    for f in "$TMP"/*.log; do [ -s "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }; done
    exit 1
}

ip netns add "$NS" 2>"$TMP/ip.log" || skip "cannot create a network namespace: $(cat "$TMP/ip.log")"
NS_MADE=1
nsip() { ip -n "$NS" "$@"; }
# Addresses usable at once: no duplicate address detection in our own namespace.
ip netns exec "$NS" sh -c 'for f in /proc/sys/net/ipv6/conf/*/accept_dad; do echo 0 > "$f"; done' 2>/dev/null
nsip link set lo up || fail_setup "lo up failed"
nsip link add "$IF" type veth peer name "$PEER" || skip "cannot create a veth pair inside the namespace"
ip netns exec "$NS" sh -c "for i in $IF $PEER; do echo 0 > /proc/sys/net/ipv6/conf/\$i/accept_dad; done" 2>/dev/null
nsip addr add "$ADDR/24" dev "$IF" || fail_setup "address on $IF failed"
nsip addr add "$PEER_ADDR/24" dev "$PEER" || fail_setup "address on $PEER failed"
nsip link set "$IF" up && nsip link set "$PEER" up || fail_setup "veth up failed"

cat > "$TMP/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>$BUS</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF

cat > "$TMP/avahi-daemon.conf" <<CONF
[server]
host-name=morvi-netns
domain-name=local
use-ipv4=yes
use-ipv6=yes
allow-interfaces=$IF
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
[reflector]
enable-reflector=no
[rlimits]
CONF
mkdir -p "$TMP/empty"

ip netns exec "$NS" dbus-daemon --config-file="$TMP/bus.conf" --nofork --nopidfile >"$TMP/dbus.log" 2>&1 &
DBUS_PID=$!
for _ in $(seq 1 50); do [ -S "$BUS_SOCKET" ] && break; kill -0 "$DBUS_PID" 2>/dev/null || break; sleep 0.1; done
[ -S "$BUS_SOCKET" ] || fail_setup "private dbus-daemon did not start"

# 'ip netns exec' gives the daemon a mount namespace of its own (slave of the
# machine's), so these mounts are seen by nobody else.
ip netns exec "$NS" env DBUS_SYSTEM_BUS_ADDRESS="$BUS" sh -c '
    mount -t tmpfs -o size=1m,mode=0755 morvi-run /run || exit 90
    if [ -d /etc/avahi/services ]; then mount --bind "$1" /etc/avahi/services || exit 91; fi
    exec avahi-daemon -f "$2" --no-drop-root --no-chroot --no-rlimits --no-proc-title' \
    avahi "$TMP/empty" "$TMP/avahi-daemon.conf" >"$TMP/avahi.log" 2>&1 &
AVAHI_PID=$!
ready=0
for _ in $(seq 1 100); do
    kill -0 "$AVAHI_PID" 2>/dev/null || break
    if DBUS_SYSTEM_BUS_ADDRESS="$BUS" timeout 2 dbus-send --system --print-reply --dest=org.freedesktop.Avahi \
        / org.freedesktop.Avahi.Server.GetState 2>/dev/null | grep -q 'int32 2'; then
        ready=1
        break
    fi
    sleep 0.1
done
[ "$ready" = 1 ] || fail_setup "avahi-daemon did not reach the running state"

export MORVI_NETNS="$NS" MORVI_NETNS_IF="$IF" MORVI_NETNS_ADDRESS="$ADDR" DBUS_SYSTEM_BUS_ADDRESS="$BUS"
export MORVI_NETNS_AVAHI_PID="$AVAHI_PID"
# Bounded, so that the clean-up runs before any outer time-out kills us.
timeout --kill-after=5 "${MORVI_NETNS_TIMEOUT:-90}" ip netns exec "$NS" "$@"
rc=$?
[ $rc -eq 0 ] || { echo "--- avahi-daemon log" >&2; tail -n 30 "$TMP/avahi.log" >&2; }
exit $rc
