#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each on its seed corpus for
# a bounded time. Does nothing while the tree has no fuzz target.
#   fuzz.sh         builds, then runs
#   fuzz.sh build   only builds (the test script starts it beside the tests)
#   fuzz.sh run     only runs what was built
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=phase.sh
source scripts/phase.sh
seconds=${ZYV_FUZZ_SECONDS:-20}
top=$PWD
if ! grep -rqs --include=CMakeLists.txt 'zyv_fuzz(' . --exclude-dir=build; then
  echo "fuzz: no fuzz targets yet"; exit 0
fi

fuzz_build() { cmake --preset fuzz >/dev/null && cmake --build --preset fuzz; }

# One target on its corpus for the given time; its log is shown when it fails.
fuzz_one() {
  local name=$1 corpus=$2 work rc=0
  work=$(mktemp -d)
  [ -n "$corpus" ] && [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  (cd "$work" && "$top/build/fuzz/fuzz/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 . >"$work.log" 2>&1) || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "fuzz: $name FAILED"; tail -n 60 "$work.log"
  fi
  rm -rf "$work" "$work.log"
  return "$rc"
}

# The targets run side by side, one per processor: each gets the same time
# on a processor of its own as it would alone.
fuzz_runs() {
  local failed=0 name corpus jobs running=0
  jobs=$(nproc)
  while IFS='=' read -r name corpus; do
    [ -n "$name" ] || continue
    if [ "$running" -ge "$jobs" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
    echo "fuzz: $name for ${seconds}s"
    fuzz_one "$name" "$corpus" &
    running=$((running + 1))
  done < build/fuzz/fuzz-targets.txt
  while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  return $failed
}

mode=${1:-all}
case "$mode" in
  build) zyv_phase "fuzz build" fuzz_build ;;
  run) zyv_phase "fuzz runs" fuzz_runs ;;
  all) zyv_phase "fuzz build" fuzz_build && zyv_phase "fuzz runs" fuzz_runs ;;
  *) echo "fuzz.sh: build, run or nothing" >&2; exit 2 ;;
esac
