#!/usr/bin/env bash
# Every linter and format check, each run even after another failed:
# ESLint and Prettier over the UI, the shell's start-up script, the stand-in,
# the end-to-end tests and the benchmarks (package.json at the top says
# which), clang-format over every C++ file, and clang-tidy (.clang-tidy) over
# src/ with the compile database of the given build folder. Fails when any
# of them finds anything.
#   scripts/lint.sh <build folder with compile_commands.json>
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/lint.sh <build folder>}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "$build/compile_commands.json is missing: configure $build first" >&2
  exit 2
fi
CLANG_FORMAT=${CLANG_FORMAT:-clang-format-14}
CLANG_TIDY=${CLANG_TIDY:-clang-tidy-14}

failed=()
check() {
  local name=$1; shift
  echo "--- $name"
  "$@" || failed+=("$name")
}

mapfile -t cxx_files < <(find src tests/native bench scripts/clang-tidy -name '*.cpp' -o -name '*.hpp' | LC_ALL=C sort)
mapfile -t tidy_files < <(find src -name '*.cpp' | LC_ALL=C sort)

# clang 14 cannot read libstdc++ 12's std::source_location; the shim gives
# it one (see the file). Each file's report comes out whole, in one write.
tidy_one() {
  local out rc
  out=$("$CLANG_TIDY" -p "$build" --quiet \
    "--extra-arg-before=-include$PWD/scripts/clang-tidy/source_location.hpp" "$1" 2>&1)
  rc=$?
  out=$(grep -Ev '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' <<<"$out")
  [ -n "$out" ] && printf '%s\n' "$out"
  return $rc
}
tidy_all() {
  export -f tidy_one
  export CLANG_TIDY build
  printf '%s\0' "${tidy_files[@]}" | xargs -0 -n 1 -P "$(nproc)" bash -c 'tidy_one "$1"' _
}

check "eslint" npm run --silent lint
check "prettier" npm run --silent format:check
check "clang-format (${#cxx_files[@]} files)" "$CLANG_FORMAT" --dry-run --Werror "${cxx_files[@]}"
check "clang-tidy (${#tidy_files[@]} files)" tidy_all

if [ "${#failed[@]}" -gt 0 ]; then
  echo "lint failed: ${failed[*]} (make format rewrites what the format checks refuse)" >&2
  exit 1
fi
echo "lint: clean"
