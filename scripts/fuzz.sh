#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each on its seed corpus for
# a bounded time. Does nothing while the tree has no fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${ZYV_FUZZ_SECONDS:-20}
if ! grep -rqs --include=CMakeLists.txt 'zyv_fuzz(' . --exclude-dir=build; then
  echo "fuzz: no fuzz targets yet"; exit 0
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
failed=0
while IFS='=' read -r name corpus; do
  [ -n "$name" ] || continue
  work=$(mktemp -d)
  [ -n "$corpus" ] && [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "fuzz: $name for ${seconds}s"
  if ! (cd "$work" && "$OLDPWD/build/fuzz/fuzz/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 . >"$work.log" 2>&1); then
    echo "fuzz: $name FAILED"; tail -n 60 "$work.log"; failed=1
  fi
  rm -rf "$work" "$work.log"
done < build/fuzz/fuzz-targets.txt
exit $failed
