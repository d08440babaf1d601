#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail
packages=(g++ cmake make pkg-config libgtest-dev libzip-dev zlib1g-dev lrzsz faketime zip unzip
          clang libclang-rt-14-dev nodejs)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The independent ZMODEM peers of the interop tests, into a project-local
# folder (never committed); the tests skip them when this fails (offline).
npm_dir="$(cd "$(dirname "$0")/.." && pwd)/build/npm"
if command -v npm >/dev/null &&
  { [ ! -d "$npm_dir/node_modules/zmodem.js" ] || [ ! -d "$npm_dir/node_modules/zmodem2" ]; }; then
  echo "bootstrap: installing the npm packages zmodem.js and zmodem2 into $npm_dir"
  mkdir -p "$npm_dir"
  npm install --prefix "$npm_dir" --no-save --no-audit --no-fund zmodem.js@0.1.10 zmodem2@1.2.1 \
    >"$npm_dir/install.log" 2>&1 || echo "bootstrap: npm install failed (see $npm_dir/install.log)"
fi
exit 0
