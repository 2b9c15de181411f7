#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build for a bounded time: first its committed seed
# corpus (fuzz/corpus/<name>/, the kept crash inputs among them), then new inputs until the
# time is up. New inputs go to BUILD/fuzz-corpus/<name>/, findings to BUILD/fuzz-findings/.
# Usage: fuzz/run.sh BUILD SECONDS [JOBS] [WORKERS]: JOBS libFuzzer processes at a time;
# WORKERS processes per target (default 1), which share the target's corpus directory and
# take up each other's new inputs as they go, given as a number, optionally followed by
# name=count for targets that get another count ("2 pickers=4"). Ends with a table of each
# target's runs summed over its workers and their speeds summed; fails on any finding.
set -u
build=${1:?build directory}
seconds=${2:?seconds per target}
jobs=${3:-1}
workers_spec=${4:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$build/fuzz-corpus" "$build/fuzz-findings" "$build/fuzz-logs"
build=$(cd "$build" && pwd)
rm -f "$build"/fuzz-logs/*.log "$build"/fuzz-logs/*.status

workers_of() {  # target name -> its worker count
  local word count= default=1
  for word in $workers_spec; do
    case $word in
      "$1"=*) count=${word#*=} ;;
      *=*) ;;
      *) default=$word ;;
    esac
  done
  echo "${count:-$default}"
}

run_one() {  # target program, worker number
  local program=$1 worker=$2 name
  name=$(basename "$program")
  name=${name#fuzz_}
  mkdir -p "$build/fuzz-corpus/$name" "$root/fuzz/corpus/$name"
  local options=()
  # fuzz/<name>.options: the target's own libFuzzer flags (an input size limit), one line.
  [ -f "$root/fuzz/$name.options" ] && read -r -a options <"$root/fuzz/$name.options"
  # Started through a shell that records its process number and becomes the program, so
  # that the scratch directory a worker leaves when it ends abnormally (a finding, a kill)
  # is removed after it.
  local pidfile="$build/fuzz-logs/$name.$worker.pid"
  sh -c 'echo $$ >"$0"; exec "$@"' "$pidfile" \
    "$program" "${options[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-findings/$name-" \
    "$build/fuzz-corpus/$name" "$root/fuzz/corpus/$name" >"$build/fuzz-logs/$name.$worker.log" 2>&1
  echo $? >"$build/fuzz-logs/$name.$worker.status"
  local pid
  pid=$(cat "$pidfile" 2>/dev/null) && [ -n "$pid" ] &&
    rm -rf "/dev/shm/FERNWICK-FUZZ-$pid" "${TMPDIR:-/tmp}/FERNWICK-FUZZ-$pid"
  rm -f "$pidfile"
}
export -f run_one
export build seconds root

programs=("$build"/fuzz/fuzz_*)
[ -x "${programs[0]}" ] || { echo "no fuzz targets in $build/fuzz"; exit 1; }
# Every target's first worker before any target's second, so that a JOBS smaller than the
# number of processes still starts every target at once.
most=1
for program in "${programs[@]}"; do
  name=$(basename "$program")
  n=$(workers_of "${name#fuzz_}")
  [ "$n" -gt "$most" ] && most=$n
done
for ((w = 1; w <= most; ++w)); do
  for program in "${programs[@]}"; do
    name=$(basename "$program")
    [ "$(workers_of "${name#fuzz_}")" -ge "$w" ] && printf '%s %s\n' "$program" "$w"
  done
done | xargs -P "$jobs" -L 1 bash -c 'run_one "$@"' _

fail=0
printf '| target | seconds | workers | runs (all workers) | runs/s (all workers) | corpus | result |\n'
printf '|---|---|---|---|---|---|---|\n'
for program in "${programs[@]}"; do
  name=$(basename "$program")
  name=${name#fuzz_}
  workers=$(workers_of "$name")
  runs=0 speed=0 result=ok
  for ((w = 1; w <= workers; ++w)); do
    log="$build/fuzz-logs/$name.$w.log"
    status=$(cat "$build/fuzz-logs/$name.$w.status" 2>/dev/null || echo 1)
    r=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" 2>/dev/null | tail -1)
    s=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" 2>/dev/null | tail -1)
    runs=$((runs + ${r:-0}))
    speed=$((speed + ${s:-0}))
    if [ "$status" != 0 ]; then result="FINDING (see $log)"; fail=1; fi
  done
  corpus=$(ls "$build/fuzz-corpus/$name" "$root/fuzz/corpus/$name" 2>/dev/null | grep -vc ':$\|^$')
  printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$name" "$seconds" "$workers" "$runs" "$speed" "$corpus" "$result"
done
if [ $fail -ne 0 ]; then
  for log in "$build"/fuzz-logs/*.log; do
    [ "$(cat "${log%.log}.status" 2>/dev/null)" = 0 ] && continue
    echo "---- $(basename "$log" .log)"; grep -v '^#' "$log" | tail -40
  done
fi
exit $fail
