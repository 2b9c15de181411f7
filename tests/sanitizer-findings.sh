#!/usr/bin/env bash
# sanitizer-findings.sh BUILD LOGDIR: after make sanitize-e2e's run, shows the sanitizer
# reports and fails if there are any: the ASan and LSan reports the processes wrote to
# LOGDIR (log_path), and every report in the tests' recorded output in BUILD, where
# UBSan's land and those the harness saw on the terminal of a program under tmux.
set -uo pipefail
build=$1 logs=$2
found=0
for report in "$logs"/*; do
  [ -s "$report" ] || continue
  found=1
  echo "==== sanitizer report: $(basename "$report")"
  cat "$report"
done
output="$build/Testing/Temporary/LastTest.log"
if [ -f "$output" ] && grep -qE 'runtime error:|ERROR: (Address|Leak)Sanitizer|SUMMARY: (Address|Undefined)' "$output"; then
  found=1
  echo "==== sanitizer reports in the tests' output ($output):"
  grep -nE -A12 'runtime error:|ERROR: (Address|Leak)Sanitizer' "$output"
fi
[ "$found" -eq 0 ] && echo "sanitizers: no findings"
exit "$found"
