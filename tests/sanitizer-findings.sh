#!/usr/bin/env bash
# sanitizer-findings.sh BUILD LOGDIR: after make sanitize-e2e's run, fails and shows them
# when there are sanitizer reports: AddressSanitizer and LeakSanitizer reports every
# process wrote to LOGDIR (log_path), and any report in the tests' recorded output, where
# UBSan's land (its runtime writes to standard error whatever log_path says when it runs
# beside ASan's) and those of the programs under tmux, which the harness passes on.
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
