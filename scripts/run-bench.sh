#!/usr/bin/env bash
# Benchmarks print ratios against their targets; they never fail the build.
set -uo pipefail
cd "$(dirname "$0")/.."
for b in build-test/bench/bench_*; do
  [ -x "$b" ] && { echo "=== $b"; "$b"; }
done
for b in bench/*.mjs; do
  [ -f "$b" ] && { echo "=== $b"; node "$b"; }
done
exit 0
