#!/usr/bin/env bash
# Fails on an include from a folder to one after it in the layer order: a lower
# layer never knows the ones built on it. Folders on one line share a layer. A
# source folder with no place in the order fails too, so a new one gets a place.
# Checks the repository it lies in, or the git tree given as its argument.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
layers='
platform
support
devices
zmodem
runtime
console
netfiles
msgbase
exchange
node
toolkit
tools
tests
fuzz bench
'
folders=$(find . -mindepth 1 -maxdepth 1 -type d -not -name '.*' -printf '%f ')
git ls-files -co --exclude-standard -- '*/*.h' '*/*.cpp' |
  xargs -r grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' |
  awk -v layers="$layers" -v folders="$folders" '
    BEGIN {
      n = split(layers, rows, "\n"); r = 0
      for (i = 1; i <= n; i++) {
        if (rows[i] == "") continue
        m = split(rows[i], names, " ")
        for (j = 1; j <= m; j++) rank[names[j]] = r
        r++
      }
      m = split(folders, names, " ")
      for (j = 1; j <= m; j++) present[names[j]] = 1
      status = 0
    }
    {
      split($0, parts, ":"); file = parts[1]; line = parts[2]
      match($0, /"[^"]*"/); included = substr($0, RSTART + 1, RLENGTH - 2)
      split(file, f, "/"); from = f[1]
      split(included, t, "/"); to = t[1]
      if (!(to in present)) next  # a system library
      if (!(from in rank) || !(to in rank)) {
        bad = (from in rank) ? to : from
        printf "%s:%s: folder %s/ has no place in the layer order (scripts/check_layers.sh)\n", file, line, bad
        status = 1
      } else if (rank[to] > rank[from]) {
        printf "%s:%s: %s/ includes %s, a layer above it\n", file, line, from, included
        status = 1
      }
    }
    END { exit status }'
