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
TSAN_ENV=(TSAN_OPTIONS=allocator_may_return_null=1:halt_on_error=0:exitcode=66:second_deadlock_stack=1)

# A suite that finds nothing to run fails: a lost test folder or a filter
# that no longer matches must not pass with nothing run. Every ctest call
# says so (--no-tests=error); the Python suites run through
# scripts/run-unittests.py, which refuses an empty folder; the browser
# runner and Vitest refuse one themselves.
CTEST=(ctest --output-on-failure --no-tests=error)

suite "lint" make --no-print-directory lint
suite "build rules" scripts/run-unittests.py tests/build
suite "native tests" "${CTEST[@]}" --test-dir build-test
# The plain build alone runs the start-up script's test (JavaScript) and the
# bridge's messages of several megabytes or of a few hundred thousand values
# that the page's own calls may carry: those cross no thread and reach no
# code the small ones do not, and a checking build takes up to a minute to
# parse them on a loaded machine. (A stranger's wide messages, refused
# before anything is built, are cheap there too and run in every build.)
suite "native tests (ASan+UBSan)" env "${ASAN_ENV[@]}" \
  "${CTEST[@]}" --test-dir build-asan -R '^(shell|serial)\.' \
  -E '^shell\.(startup_script|Bridge\.(LongButFlatMessages|WideMessagesOfThePage).*)$'
# The event-loop tests hand work over through GLib's main loop, whose locks
# ThreadSanitizer does not see (GLib is not built with it and locks with bare
# futex calls): it reports every hand-over as a race. They run in the two
# builds above.
suite "thread tests (TSan)" env "${TSAN_ENV[@]}" \
  "${CTEST[@]}" --test-dir build-tsan -R '^(shell|serial)\.' \
  -E '^shell\.(startup_script$|MainLoop\.|Bridge\.(LongButFlatMessages|WideMessagesOfThePage))'
suite "ui unit tests" npm --prefix ui run test --silent
suite "browser end-to-end" node tests/e2e/run-browser.mjs
suite "shell end-to-end (Xvfb)" scripts/run-unittests.py tests/e2e/shell -v

echo "=== suites"
printf '%s\n' "${summary[@]}"
if [ "${#failed[@]}" -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test suites passed"
