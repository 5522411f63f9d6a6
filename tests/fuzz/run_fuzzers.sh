#!/bin/sh
# make fuzz: runs every fuzz target (or those named) for SECONDS each, JOBS at once, and prints
# per target the executions, the coverage reached, and the findings with where they were saved.
# Usage: run_fuzzers.sh BUILD_DIR SECONDS JOBS [TARGET ...]
set -u
build=$(cd "$1" && pwd)
seconds=$2
jobs=$3
shift 3
source=$(cd "$(dirname "$0")" && pwd)
bin="$build/tests/fuzz"
work="$build/fuzz-runs"
findings="$build/findings"
[ $# -gt 0 ] || set -- $("$bin/zq2_fuzz_replay" --list)
mkdir -p "$work" "$findings"
shm=/dev/shm
[ -w "$shm" ] || shm=${TMPDIR:-/tmp}

run_one() {
  t=$1
  corpus="$work/$t/corpus"
  rm -rf "$work/$t"
  mkdir -p "$corpus" "$findings/$t"
  "$bin/zq2_fuzz_replay" "$t" --write-seeds "$corpus" >/dev/null 2>"$work/$t/seeds.log" || {
    echo "$t: the seeds could not be written (see $work/$t/seeds.log)" >"$work/$t/summary"; return; }
  cp "$source/regressions/$t/"* "$corpus/" 2>/dev/null
  dict=""
  [ -f "$source/dict/$t.dict" ] && dict="-dict=$source/dict/$t.dict"
  # Leak checks stay with the replay: a fatal error the target allows ends its input early.
  # libFuzzer ends without the exit handlers, so the target's game folder goes with the run.
  scratch=$(mktemp -d "$shm/zq2-fuzz-$t.XXXXXX")
  (cd "$work/$t" && TMPDIR="$scratch" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 "$bin/fuzz_$t" -max_total_time="$seconds" \
     -timeout=20 -rss_limit_mb=4096 -max_len=262144 -print_final_stats=1 $dict \
     -artifact_prefix="$findings/$t/" "$corpus" >"$work/$t/fuzz.log" 2>&1)
  rm -rf "$scratch"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t/fuzz.log" | tail -1)
  start=$(sed -n 's/^#[0-9]*[[:space:]]*INITED cov: \([0-9]*\).*/\1/p' "$work/$t/fuzz.log" | tail -1)
  end=$(sed -n 's/^#[0-9]*[[:space:]]*[A-Z]* *cov: \([0-9]*\).*/\1/p' "$work/$t/fuzz.log" | tail -1)
  found=$(ls "$findings/$t" 2>/dev/null | wc -l)
  {
    printf '%-16s %10s runs   coverage %s -> %s (+%s)   findings %s\n' "$t" "${runs:-0}" "${start:-?}" \
      "${end:-?}" "$(( ${end:-0} - ${start:-0} ))" "$found"
    for f in "$findings/$t"/*; do [ -f "$f" ] && echo "    saved: $f"; done
  } >"$work/$t/summary"
}

running=0
for t in "$@"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait; running=0; fi
done
wait

status=0
for t in "$@"; do
  cat "$work/$t/summary"
  grep -q "findings 0" "$work/$t/summary" || status=1
done
[ $status -eq 0 ] || echo "Reproduce a finding: $bin/zq2_fuzz_replay TARGET FILE (see tests/fuzz/README.md)"
exit $status
