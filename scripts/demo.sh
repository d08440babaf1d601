#!/usr/bin/env bash
# One complete exchange between the bundled sample hub and a simulated node:
# the sample hub is written into a new temp dir, the node DEMO packs its mail
# and calls the door (build/kelvarn) on a pseudo-terminal, and what happened is
# shown. Fails unless messages went both ways.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
build=$(cd "$build" && pwd)
for program in kelvarn kelvarn-net kelvarn-node; do
  if [ ! -x "$build/$program" ]; then
    echo "demo: $build/$program is missing; run make demo (it builds first)" >&2
    exit 2
  fi
done
net="$build/kelvarn-net"
node="$build/kelvarn-node"

demo=$(mktemp -d "${TMPDIR:-/tmp}/kelvarn-demo-XXXXXX")
hub="$demo/hub"

section() { printf '\n===== %s =====\n' "$1"; }

section "The sample hub"
"$net" sample-hub "$demo"

section "The node DEMO packs its mail"
"$node" pack "$demo/node" --code DEMO --sysop "DEMO SYSOP" \
  --tag-line "Demo BBS - the node of the first exchange" --conf GENERAL --conf TECH

section "The node calls the hub (the caller's view)"
# The door runs as the BBS would start it: in the BBS directory, with the hub's
# files on drive C and the caller's line on COM1 (a pseudo-terminal).
status=0
KELVARN_DRIVES="C=$hub" "$node" call "$demo/node/DEMO.OUT" --in "$demo/node/in" \
  --door-dir "$hub/PCB" --console "$demo/door-console.log" -- \
  "$build/kelvarn" NONE 'C:\PCB' 'C:\NET\' 'C:\PKZIP\' 'C:\ROSTER\' || status=$?

section "The caller log ($hub/PCB/CALLER)"
tr -d '\r' < "$hub/PCB/CALLER" | sed 's/ *$//'

section "Messages per conference"
exported=0
imported=0
while IFS= read -r line; do
  case "$line" in
    *"Messages Exported from "*|*"Messages Imported from "*)
      entry=$(printf '%s' "$line" | sed -e 's/^ *//' -e 's/ *$//')
      echo "$entry"
      count=${entry##*= }
      case "$entry" in
        *Exported*) exported=$((exported + count)) ;;
        *) imported=$((imported + count)) ;;
      esac ;;
  esac
done < <(tr -d '\r' < "$hub/PCB/CALLER")
echo "exported to the node: $exported, imported from the node: $imported"

section "The bases after the exchange"
for base in GENERAL TECH SYSOPS; do "$net" check "$hub/NET/$base" || status=1; done

section "Where the files are"
cat <<TEXT
Everything is kept in $demo:
  hub/NET        GLOBAL.NET, CONF.NET, BBS.NET, DEMO.HST, the bases GENERAL, TECH, SYSOPS
  hub/ROSTER     NETWORK.LST, the roster merged with the node's
  hub/PCB        the BBS's files and the caller log CALLER
  node/in        the answer packet DEMO.IN
  door-console.log  the door's local console
Look at any of them, for example:
  $net show $hub/NET/BBS.NET
  $net show --text $hub/NET/GENERAL
  $node unpack --text $demo/node/in/DEMO.IN
TEXT

if [ "$status" -ne 0 ] || [ "$exported" -eq 0 ] || [ "$imported" -eq 0 ]; then
  echo "demo: the exchange did not complete (see $demo/door-console.log)" >&2
  exit 1
fi
echo
echo "demo: exchange complete"
