#!/usr/bin/env bash
# Runs every test suite, even after one fails, and fails if any did.
set -uo pipefail
cd "$(dirname "$0")/.."
export STANDIN_PORT=${STANDIN_PORT:-8443}

failed=()
suite() {
  local name=$1; shift
  echo "=== $name"
  if "$@"; then echo "=== $name: passed"; else echo "=== $name: FAILED"; failed+=("$name"); fi
}

suite "build rules" python3 -m unittest discover -s tests/build -p 'test_*.py'
suite "native tests" ctest --test-dir build-test --output-on-failure
suite "ui unit tests" npm --prefix ui run test --silent
if compgen -G "tests/e2e/browser/*.spec.mjs" >/dev/null; then
  suite "browser end-to-end" node tests/e2e/run-browser.mjs
fi
if compgen -G "tests/e2e/shell/test_*.py" >/dev/null; then
  suite "shell end-to-end (Xvfb)" python3 -m unittest discover -v -s tests/e2e/shell -p 'test_*.py'
fi

if [ "${#failed[@]}" -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test suites passed"
