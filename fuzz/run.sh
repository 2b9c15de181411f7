#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build for a bounded time: first its committed seed
# corpus (fuzz/corpus/<name>/, the kept crash inputs among them), then new inputs until the
# time is up. New inputs go to BUILD/fuzz-corpus/<name>/, findings to BUILD/fuzz-findings/.
# Usage: fuzz/run.sh BUILD SECONDS [JOBS] (JOBS targets at a time). Ends with a table of runs and speeds; fails on
# any finding.
set -u
build=${1:?build directory}
seconds=${2:?seconds per target}
jobs=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$build/fuzz-corpus" "$build/fuzz-findings" "$build/fuzz-logs"
build=$(cd "$build" && pwd)

run_one() {  # target program
  local program=$1 name
  name=$(basename "$program")
  name=${name#fuzz_}
  mkdir -p "$build/fuzz-corpus/$name" "$root/fuzz/corpus/$name"
  local options=()
  # fuzz/<name>.options: the target's own libFuzzer flags (an input size limit), one line.
  [ -f "$root/fuzz/$name.options" ] && read -r -a options <"$root/fuzz/$name.options"
  "$program" "${options[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-findings/$name-" \
    "$build/fuzz-corpus/$name" "$root/fuzz/corpus/$name" >"$build/fuzz-logs/$name.log" 2>&1
  echo $? >"$build/fuzz-logs/$name.status"
}
export -f run_one
export build seconds root

programs=("$build"/fuzz/fuzz_*)
[ -x "${programs[0]}" ] || { echo "no fuzz targets in $build/fuzz"; exit 1; }
printf '%s\n' "${programs[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {}

fail=0
printf '| target | seconds | runs | runs/s | corpus | result |\n|---|---|---|---|---|---|\n'
for program in "${programs[@]}"; do
  name=$(basename "$program")
  name=${name#fuzz_}
  log="$build/fuzz-logs/$name.log"
  status=$(cat "$build/fuzz-logs/$name.status" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  corpus=$(ls "$build/fuzz-corpus/$name" "$root/fuzz/corpus/$name" 2>/dev/null | grep -vc ':$\|^$')
  result=ok
  if [ "$status" != 0 ]; then result="FINDING (see $log)"; fail=1; fi
  printf '| %s | %s | %s | %s | %s | %s |\n' "$name" "$seconds" "${runs:-?}" "${speed:-?}" "$corpus" "$result"
done
if [ $fail -ne 0 ]; then
  for log in "$build"/fuzz-logs/*.log; do
    name=$(basename "$log" .log)
    [ "$(cat "$build/fuzz-logs/$name.status")" = 0 ] && continue
    echo "---- $name"; grep -v '^#' "$log" | tail -40
  done
fi
exit $fail
