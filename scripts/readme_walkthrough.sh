#!/bin/bash
# Runs the command blocks of README.md's "Set up a real hub" as a new sysop
# would: one after the other in a fresh shell (nothing of this environment but
# PATH's system directories), from an empty home directory, after installing
# the build into $HOME/.local. Then checks that the first exchange happened.
# Usage: scripts/readme_walkthrough.sh BUILD_DIR [SOURCE_DIR]
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "${2:-$(dirname "$0")/..}" && pwd)
tmp=$(mktemp -d /tmp/kelvarn-readme-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "readme walkthrough: $*" >&2; echo "--- its output:" >&2; cat "$tmp/log" >&2; exit 1; }

# The section's indented blocks, each but those after a line saying "(not run)".
awk '
  /^### 3\. Set up a real hub/ { inside = 1; next }
  inside && /^##/ { inside = 0 }
  !inside { next }
  /^    / { if (!skip) print substr($0, 5); in_block = 1; next }
  /^$/ { if (in_block && !skip) print ""; next }
  { if (in_block) { in_block = 0; skip = 0 } if ($0 ~ /\(not run\)/) skip = 1 }
' "$source_dir/README.md" > "$tmp/blocks.sh"
grep -q '^make install PREFIX=\$HOME/.local$' "$tmp/blocks.sh" || fail "no install step"
# `make install` is `cmake --install` of a build (see the Makefile); the build
# under test is installed as it would, without building again under ctest.
sed -i "s|^make install PREFIX=\\\$HOME/.local\$|cmake --install '$build' --prefix \$HOME/.local >/dev/null|" \
  "$tmp/blocks.sh"

# DESTDIR and PREFIX are honoured.
DESTDIR="$tmp/stage" cmake --install "$build" --prefix /usr >/dev/null
for f in usr/bin/kelvarn usr/bin/kelvarn-net usr/bin/kelvarn-node \
         usr/share/man/man8/kelvarn.8 usr/share/man/man8/kelvarn-net.8 \
         usr/share/man/man1/kelvarn-node.1; do
  [ -f "$tmp/stage/$f" ] || { touch "$tmp/log"; fail "DESTDIR install lacks $f"; }
done

mkdir "$tmp/home"
(cd "$tmp/home" && env -i HOME="$tmp/home" PATH=/usr/local/bin:/usr/bin:/bin TZ=UTC \
   bash -e -o pipefail "$tmp/blocks.sh") > "$tmp/log" 2>&1 || fail "a command failed"

home="$tmp/home"
grep -q '^kelvarn 4\.6$' "$tmp/log" || fail "no version line"
grep -q 'the hub is ready' "$tmp/log" || fail "doctor found problems"
grep -q '| Welcome to the network, and to MYHUB.' "$tmp/log" || fail "the welcome did not reach the node"
grep -q '| The first message from NODE1.' "$tmp/log" || fail "the node's message is not in GENERAL"
grep -q 'Messages Exported from GENERAL   = 1' "$home/bbs/c/PCB/CALLER" || fail "caller log"
grep -q 'Closed\.' "$home/bbs/c/PCB/CALLER" || fail "caller log has no Closed."
for f in share/man/man8/kelvarn.8 share/man/man8/kelvarn-net.8 share/man/man1/kelvarn-node.1; do
  [ -f "$home/.local/$f" ] || fail "no $f"
done
for p in kelvarn-net kelvarn-node; do
  [ "$("$home/.local/bin/$p" --version)" = "$p 4.6" ] || fail "$p --version"
done
echo "readme walkthrough: every command of \"Set up a real hub\" ran; the first exchange went both ways"
