#!/usr/bin/env bash
# Starts the stand-in back-end on loopback and opens the shell against it.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${STANDIN_PORT:-8443}

# The stand-in and the follower of its log end with this script.
log=$(mktemp)
trap 'jobs -p | xargs -r kill 2>/dev/null || true; rm -f "$log"' EXIT

# The demo board's clocks run from now rather than from the tests' fixed day.
# Its logins are kept under out/, so that a session the app holds in its data
# folder still counts at the next start, as it would with a real server.
STANDIN_LIVE_CLOCK=1 node tests/server/server.mjs --port "$port" --dist dist-standin \
  --sessions out/standin-sessions.json >"$log" 2>&1 &
server_pid=$!
# Wait for this server's own "listening" line: a health check could be
# answered by some other process already holding the port.
tries=0
until grep -q '^listening ' "$log"; do
  if ! kill -0 "$server_pid" 2>/dev/null; then
    # The stand-in has said why (a taken port in one line of its own).
    cat "$log" >&2
    echo "the stand-in back-end did not start" >&2
    exit 1
  fi
  if [ $((++tries)) -gt 150 ]; then
    echo "the stand-in back-end did not start listening on port $port" >&2
    exit 1
  fi
  sleep 0.2
done
tail -n +1 -f "$log" &

# With no session bus to reach (Xvfb, a bare X session) GSettings' dconf
# backend reads but cannot write, and warns about every setting the file
# chooser saves, dozens a use. Nothing could be kept there anyway, so this
# run keeps its settings in memory (starting from the defaults, not from
# what dconf holds). A bus at hand, one GLib can start (dbus-launch), or a
# backend chosen already, leaves it alone.
shell_env=(SHELL_TEST_IGNORE_TLS_ERRORS=1)
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ] &&
  ! command -v dbus-launch >/dev/null 2>&1 && [ -z "${GSETTINGS_BACKEND:-}" ]; then
  shell_env+=(GSETTINGS_BACKEND=memory)
fi
env "${shell_env[@]}" build-test/pluv-sass
