#!/usr/bin/env bash
# stamp.sh FILE [LINE...]: writes the lines to FILE only when they differ
# from what it holds, so FILE's time is when they last changed and make can
# rebuild from settings the way it does from sources.
set -euo pipefail
file=$1; shift
new=$(printf '%s\n' "$@")
if [ ! -f "$file" ] || [ "$(<"$file")" != "$new" ]; then
  mkdir -p "$(dirname "$file")"
  printf '%s\n' "$new" >"$file"
fi
