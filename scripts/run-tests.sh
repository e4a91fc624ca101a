#!/usr/bin/env bash
# Runs every test suite, even after one fails, and fails if any did. Each
# suite's outcome and time is told as it ends and again at the close.
set -uo pipefail
cd "$(dirname "$0")/.."
export STANDIN_PORT=${STANDIN_PORT:-8443}

failed=()
summary=()
suite() {
  local name=$1; shift
  local start=$SECONDS outcome
  echo "=== $name"
  if "$@"; then outcome=passed; else outcome=FAILED; failed+=("$name"); fi
  echo "=== $name: $outcome ($((SECONDS - start)) s)"
  summary+=("$(printf '%-8s %5d s  %s' "$outcome" $((SECONDS - start)) "$name")")
}

# A sanitizer's finding ends the test with a failure: AddressSanitizer and
# UndefinedBehaviorSanitizer stop at the first (the build does not let them
# go on), ThreadSanitizer exits non-zero after its reports. The allocator
# answers null for an impossible size, as malloc does, so the out-of-memory
# report can be tested.
ASAN_ENV=(ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:check_initialization_order=1
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
TSAN_ENV=(TSAN_OPTIONS=halt_on_error=0:exitcode=66:second_deadlock_stack=1)

suite "lint" make --no-print-directory lint
suite "build rules" python3 -m unittest discover -s tests/build -p 'test_*.py'
suite "native tests" ctest --test-dir build-test --output-on-failure
suite "native tests (ASan+UBSan)" env "${ASAN_ENV[@]}" \
  ctest --test-dir build-asan --output-on-failure --no-tests=error -R '^(shell|serial)\.' -E '^shell\.startup_script$'
suite "serial tests (TSan)" env "${TSAN_ENV[@]}" ctest --test-dir build-tsan --output-on-failure --no-tests=error -R '^serial\.'
suite "ui unit tests" npm --prefix ui run test --silent
if compgen -G "tests/e2e/browser/*.spec.mjs" >/dev/null; then
  suite "browser end-to-end" node tests/e2e/run-browser.mjs
fi
if compgen -G "tests/e2e/shell/test_*.py" >/dev/null; then
  suite "shell end-to-end (Xvfb)" python3 -m unittest discover -v -s tests/e2e/shell -p 'test_*.py'
fi

echo "=== suites"
printf '%s\n' "${summary[@]}"
if [ "${#failed[@]}" -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test suites passed"
