#!/usr/bin/env bash
# Benchmarks print ratios against their targets; they never fail the build.
set -uo pipefail
cd "$(dirname "$0")/.."
export STANDIN_PORT=${STANDIN_PORT:-8443}
for b in build-test/bench/bench_*; do
  case "$b" in *bench_bare_webview) continue ;; esac  # a program the start-up bench runs
  [ -x "$b" ] && { echo "=== $b"; "$b"; }
done
for b in bench/*.mjs; do
  [ -f "$b" ] && { echo "=== $b"; node "$b"; }
done
for b in bench/*.py; do
  [ -f "$b" ] && { echo "=== $b"; python3 "$b"; }
done
exit 0
