#!/usr/bin/env bash
# Runs every fuzz target of a VESK_FUZZ build for a given time, several at
# once, and prints executions and time per target.
#
#   tests/fuzz/run_fuzz.sh BUILD SECONDS [PARALLEL] [TARGET...]
#
# Each target starts from its checked-in seeds and reproducers and grows a
# working corpus of its own in BUILD/fuzz-work/TARGET/corpus (kept between
# runs; the checked-in corpus is never written). Inputs that make a target
# fail land in BUILD/fuzz-work/TARGET/ as crash-*, leak-*, timeout-* or oom-*,
# the whole output in BUILD/fuzz-work/TARGET/log. The exit code is 1 when any
# target failed.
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
  local start=$SECONDS
  "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$work/" "${inputs[@]}" >"$work/log" 2>&1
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
printf '%-16s %14s %8s %8s  %s\n' target executions seconds exec/s result
for t in "${targets[@]}"; do
  work="$build/fuzz-work/$t"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  secs=$(cat "$work/seconds")
  status=$(cat "$work/status")
  result=ok
  if [ "$status" != 0 ]; then
    result="FAILED (see $work/log)"
    failed=1
  fi
  runs=${runs:-0}
  rate=$(( secs > 0 ? runs / secs : 0 ))
  printf '%-16s %14s %8s %8s  %s\n' "$t" "$runs" "$secs" "$rate" "$result"
done
exit $failed
