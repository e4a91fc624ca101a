#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test the app.
# Safe to run again: only missing packages are fetched, npm only reinstalls
# when a lock file changed.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev brotli nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  nodejs npm
  python3
  openssl curl sqlite3
  xvfb openbox xdotool x11-utils imagemagick dbus-daemon
  chromium fonts-noto-cjk
)

NODE_NEEDED=20

# Stops before anything is installed when no Node.js that will do is at
# hand, saying how to get one; README.md has the steps.
no_node_here() {
  {
    echo "Node.js $NODE_NEEDED or newer is needed: $1. Nothing was installed."
    echo "Put Node.js $NODE_NEEDED on the PATH first, for instance the official Linux binary"
    echo "from nodejs.org unpacked into /usr/local (README.md, \"Node.js $NODE_NEEDED on Debian 12\"),"
    echo "then run this again."
  } >&2
  exit 1
}

# The major version in a Debian package version ("18.19.0+dfsg-6~deb12u2",
# "1:20.1.0-1"); nothing for "(none)".
major_of() {
  [[ ${1#*:} =~ ^([0-9]+) ]] && echo "${BASH_REMATCH[1]}"
  return 0
}

# Takes one package off the missing list.
without() {
  local kept=() p
  for p in "${missing[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
  missing=("${kept[@]}")
}

# One dpkg-query for the whole list: one per package took seconds on a busy
# machine, and this runs before every make run. It fails when it has never
# heard of one of them; the rest still count.
installed=" $( { dpkg-query -W -f='${Package} ${Status}\n' "${APT_PACKAGES[@]}" 2>/dev/null || true; } \
  | awk '$2 == "install" && $3 == "ok" && $4 == "installed" { print $1 }' | tr '\n' ' ') "
missing=()
for p in "${APT_PACKAGES[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done

# A Node.js that did not come from Debian (a binary in /usr/local, nvm,
# NodeSource) is fine as long as it is new enough; do not pull Debian's over
# it. One too old stops everything here.
if command -v node >/dev/null 2>&1; then
  found_major=$(node -p 'process.versions.node.split(".")[0]')
  [ "$found_major" -ge "$NODE_NEEDED" ] || no_node_here "$(command -v node) is $(node --version)"
  without nodejs
  without npm
fi

if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  # With no Node.js on the PATH, apt's has to do. Debian 12's own is 18,
  # which would only be installed to be refused. A repository with a newer
  # one (NodeSource) ships npm inside its nodejs, which then conflicts with
  # Debian's npm. (No early exit in these awk calls: with pipefail, apt-cache
  # dying of a closed pipe would count as a failure.)
  if [[ " ${missing[*]} " == *" nodejs "* ]]; then
    candidate=$(apt-cache policy nodejs | awk '$1 == "Candidate:" && !seen { print $2; seen = 1 }')
    candidate_major=$(major_of "${candidate:-(none)}")
    if [ -z "$candidate_major" ] || [ "$candidate_major" -lt "$NODE_NEEDED" ]; then
      no_node_here "there is none on the PATH, and apt offers nodejs ${candidate:-(none)}"
    fi
    provides=$(apt-cache show --no-all-versions nodejs | awk '$1 == "Provides:" { sub(/^Provides: */, ""); print }')
    npm_inside='(^|[ ,])npm([ ,(]|$)'
    if [[ $provides =~ $npm_inside ]]; then without npm; fi
  fi
  echo "installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt "$NODE_NEEDED" ]; then
  echo "Node.js $NODE_NEEDED or newer is needed (found $(node --version))" >&2
  exit 1
fi

npm_install() {
  local dir=$1
  local stamp="$dir/node_modules/.install-stamp"
  if [ ! -f "$stamp" ] || [ "$dir/package-lock.json" -nt "$stamp" ] || [ "$dir/package.json" -nt "$stamp" ]; then
    echo "npm ci in $dir"
    (cd "$dir" && npm ci --no-audit --no-fund)
    touch "$stamp"
  fi
}
npm_install ui
npm_install tests
# The linters and the formatter (package.json at the top).
npm_install .
