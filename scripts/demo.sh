#!/usr/bin/env bash
# One complete exchange between the bundled sample hub and a simulated node.
set -euo pipefail
build=${1:-build}
echo "demo: the sample hub is not bundled yet; built programs:"
ls "$build" | grep -E '^kelvarn' || true
