#!/usr/bin/env bash
# Starts the stand-in back-end on loopback and opens the shell against it.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${STANDIN_PORT:-8443}

server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [ -f tests/server/server.mjs ]; then
  node tests/server/server.mjs --port "$port" --dist dist-standin &
  server_pid=$!
  for _ in $(seq 50); do
    curl -ksf "https://127.0.0.1:$port/api/health" >/dev/null 2>&1 && break
    sleep 0.2
  done
fi

SHELL_TEST_IGNORE_TLS_ERRORS=1 build-test/pluv-sass
