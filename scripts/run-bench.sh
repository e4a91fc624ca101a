#!/usr/bin/env bash
# Runs every benchmark; each prints its ratios against its targets. A ratio
# over its target is a finding, not a failure; a bench whose work did not
# happen (not built, the board never drew, the pushes never arrived, rows
# missing after an import) exits non-zero, and this script names those at
# the end and fails after running the rest.
set -uo pipefail
cd "$(dirname "$0")/.."
export STANDIN_PORT=${STANDIN_PORT:-8443}
failed=()
run() {
  echo "=== $*"
  "$@" || failed+=("$*")
}
# Named, not found: a native bench that is not built did not run, and fails.
# (bench_bare_webview is no bench of its own but the floor the whole-shell
# benches run.)
run build-test/bench/bench_asset_serving
for b in bench/*.mjs; do
  [ -f "$b" ] && run node "$b"
done
for b in bench/*.py; do
  [ -f "$b" ] && run python3 "$b"
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "=== benches whose work did not happen: ${failed[*]}"
  exit 1
fi
exit 0
