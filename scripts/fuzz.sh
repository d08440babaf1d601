#!/usr/bin/env bash
# Builds the fuzz targets (clang with ASan, UBSan and libFuzzer) and runs each
# for a given number of seconds, all at once, starting from the seed corpus in
# fuzz/corpus/. Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (default 5 s,
# every target; `scripts/fuzz.sh 600` runs each for 10 minutes). The corpus a
# run grows and anything it finds stay in the build directory (FUZZ_BUILD,
# default build-fuzz): findings/TARGET-crash-*, with the target's log beside.
# Exit status 1 when any target found something.
set -uo pipefail
seconds=${1:-5}
shift || true
cd "$(dirname "$0")/.."
root=$(pwd)
build=${FUZZ_BUILD:-build-fuzz}
case $build in /*) ;; *) build=$root/$build ;; esac

mkdir -p "$build"
CXX=${FUZZ_CXX:-clang++} cmake -S fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 2; }
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-4}" >"$build/build.log" 2>&1 ||
  { tail -40 "$build/build.log"; exit 2; }

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*.cpp; do
    name=$(basename "$source" .cpp)
    [ "$name" = fuzz_hub ] || targets+=("$name")
  done
fi

mkdir -p "$build/findings"
for name in "${targets[@]}"; do
  corpus=$build/corpus/$name
  mkdir -p "$corpus"
  cp -n fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null
  # The targets change their current directory: every path given is absolute.
  # A single input taking 10 s counts as a hang.
  "$build/fuzz_$name" -max_total_time="$seconds" -timeout=10 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$name-" "$corpus" \
    >"$build/findings/$name.log" 2>&1 &
done
wait

status=0
printf '%-16s %10s %8s %6s %7s %s\n' target runs exec/s cov corpus result
for name in "${targets[@]}"; do
  log=$build/findings/$name.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  corp=$(grep -o 'corp: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  if grep -qE 'ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|LeakSanitizer|libFuzzer)|FINDING:|runtime error:|SUMMARY:' "$log" ||
    ! grep -q '^Done ' "$log"; then
    result="FINDING (see $log)"
    status=1
  else
    result=clean
  fi
  printf '%-16s %10s %8s %6s %7s %s\n' "$name" "${runs:-?}" "${speed:-?}" "${cov:-?}" \
    "${corp:-?}" "$result"
done
echo "each target ran ${seconds} s"
exit $status
