#!/usr/bin/env bash
# Runs every benchmark program under bench/ and prints its figures.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
for dir in bench/*/; do
  name=$(basename "$dir")
  [ -x "$build/$name" ] || continue
  echo "== $name"
  "$build/$name"
done
