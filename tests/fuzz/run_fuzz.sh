#!/usr/bin/env bash
# Runs every fuzz target of a VESK_FUZZ build for a given time, several at
# once, and prints per target: executions, time, coverage (libFuzzer's cov,
# the code edges reached, and ft, the features), the descriptor check and
# what the run found.
#
#   tests/fuzz/run_fuzz.sh BUILD SECONDS [PARALLEL] [TARGET...]
#
# Each target starts from its checked-in seeds and reproducers and grows a
# working corpus of its own in BUILD/fuzz-work/TARGET/corpus (kept between
# runs; the checked-in corpus is never written). Inputs that make a target
# fail land in BUILD/fuzz-work/TARGET/ as crash-*, leak-*, timeout-* or oom-*,
# the whole output in BUILD/fuzz-work/TARGET/log.
#
# The descriptor check: a target that opens files reports at its end how
# many descriptors were open before its first input and before its last
# (fuzz_support.h); "flat" when they are the same, over the run's count of
# inputs (an input that leaves one open is a crash of its own), with a note
# when the budget gave fewer than 10,000 inputs (too few to tell a slow
# leak: give it more seconds). "-" for a target that opens none.
#
# The exit code is 1 when any target failed, found something or let its
# descriptors grow.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
seconds="$2"
parallel="${3:-1}"
shift $(( $# >= 3 ? 3 : 2 ))

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$build"/tests/fuzz/fuzz_*; do targets+=("$(basename "$exe" | sed 's/^fuzz_//')"); done
fi

run_one() {
  local name="$1" work="$build/fuzz-work/$1"
  mkdir -p "$work/corpus"
  local inputs=("$work/corpus" "$here/corpus/$name")
  [ -d "$here/regressions/$name" ] && inputs+=("$here/regressions/$name")
  # Absolute paths throughout: some targets change their working directory.
  # No NEW_FUNC lines: naming a function starts the symbolizer, whose pipes
  # would count as descriptors the target left open.
  local start=$SECONDS
  touch "$work/started"
  "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
    -print_final_stats=1 -print_funcs=0 -artifact_prefix="$work/" "${inputs[@]}" >"$work/log" 2>&1
  echo $? >"$work/status"
  echo $((SECONDS - start)) >"$work/seconds"
}

running=0
for t in "${targets[@]}"; do
  if [ ! -x "$build/tests/fuzz/fuzz_$t" ]; then echo "no fuzz target $t" >&2; exit 2; fi
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then wait -n; running=$((running - 1)); fi
done
wait

failed=0
printf '%-16s %12s %7s %8s %6s %7s  %-22s %s\n' target executions seconds exec/s cov ft descriptors found
for t in "${targets[@]}"; do
  work="$build/fuzz-work/$t"
  log="$work/log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  runs=${runs:-0}
  secs=$(cat "$work/seconds")
  rate=$(( secs > 0 ? runs / secs : 0 ))
  # The last status line of libFuzzer: "#N ... cov: C ft: F corp: ...".
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  fds=-
  line=$(grep '^fuzz descriptors:' "$log" | tail -1)
  if [ -n "$line" ]; then
    inputs=$(echo "$line" | sed 's/^fuzz descriptors: \([0-9]*\) inputs, \([0-9]*\) .*, \([0-9]*\) before the last$/\1/')
    first=$(echo "$line" | sed 's/^fuzz descriptors: \([0-9]*\) inputs, \([0-9]*\) .*, \([0-9]*\) before the last$/\2/')
    last=$(echo "$line" | sed 's/^fuzz descriptors: \([0-9]*\) inputs, \([0-9]*\) .*, \([0-9]*\) before the last$/\3/')
    if [ "$first" != "$last" ]; then fds="GREW $first->$last"; failed=1
    elif [ "$inputs" -lt 10000 ]; then fds="flat ($first), $inputs<10000"
    else fds="flat ($first) over $inputs"; fi
  fi
  # What this run left (older findings stay until they are dealt with).
  found=$(find "$work" -maxdepth 1 -newer "$work/started" \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
            -o -name 'oom-*' \) -printf '%f ' 2>/dev/null)
  status=$(cat "$work/status")
  if [ -n "$found" ]; then
    failed=1
  elif [ "$status" != 0 ]; then
    found="FAILED (see $log)"
    failed=1
  fi
  printf '%-16s %12s %7s %8s %6s %7s  %-22s %s\n' "$t" "$runs" "$secs" "$rate" "${cov:--}" "${ft:--}" "$fds" \
    "${found:-none}"
done
exit $failed
