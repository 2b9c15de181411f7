#!/usr/bin/env bash
# load.sh BUILD NODES WRITES [USERS]: the load test. Generates a sample BBS of USERS
# users (default 2000), copies it, runs NODES test nodes (fernwick-node) at once on it,
# each making WRITES locked record writes with posts and renames between them, then
# checks the data set against the copy and the nodes' logs (fernwick-check). Prints the
# figures; fails when a node fails or the checker finds a problem.
set -euo pipefail
build=$1 nodes=$2 writes=$3 users=${4:-2000}
work=$(mktemp -d /tmp/fernwick-load.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$build/fernwick-mkbbs" "$work/bbs" --users "$users" --seed 9 >/dev/null
cp -a "$work/bbs" "$work/before"

start=$(date +%s%N)
pids=()
for n in $(seq 1 "$nodes"); do
  "$build/tests/fernwick-node" "$work/bbs" --node "$n" --nodes "$nodes" --writes "$writes" --seed 9 \
    --log "$work/node-$n.log" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))

total=$(cat "$work"/node-*.log | awk '$1 == "E" { w += $3; p += $4; r += $5; s += $7 } END { print w, p, r, s }')
read -r all_writes all_posts all_renames all_waits <<<"$total"
echo "load: $nodes nodes, $users users: $all_writes locked record writes, $all_posts posts, $all_renames renames" \
     "in $elapsed_ms ms ($(( all_writes * 1000 / (elapsed_ms > 0 ? elapsed_ms : 1) )) writes/s), $all_waits lock waits"
for log in "$work"/node-*.log; do
  awk '$1 == "E" { printf "  node %d: %d writes, %d posts, %d renames, %d ms, %d lock waits of a second\n", $2, $3, $4, $5, $6, $7 }' "$log"
done
[ "$status" -eq 0 ] || echo "load: a node failed"
"$build/tests/fernwick-check" "$work/bbs" "$work/before" "$work"/node-*.log || status=1
exit "$status"
