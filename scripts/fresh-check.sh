#!/usr/bin/env bash
# Proves that the package script is complete: in a fresh Debian 12 chroot (the
# shared fresh-machine tool, nothing installed by hand), runs
# scripts/install-deps.sh and configures every preset, without building.
# Fails when a package the build or the tests need is missing from the script.
# Needs root; takes a few minutes (most of it downloading packages).
#   ZYV_FRESH_MACHINE  the tool (default: ../shared/tools/fresh-machine.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${ZYV_FRESH_MACHINE:-../shared/tools/fresh-machine.sh}
if [ ! -f "$tool" ]; then
  echo "fresh-check: $tool not found; the fresh-machine check is skipped" >&2
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-check: needs root (it makes a chroot)" >&2
  exit 1
fi
presets=$(/usr/bin/python3 -c 'import json; print(" ".join(p["name"] for p in json.load(open("CMakePresets.json"))["configurePresets"] if not p.get("hidden")))')
# Only committed work is cloned into the chroot, as a fresh clone would have it.
bash "$tool" run --timeout 30m -- bash -c '
  set -u
  bash scripts/install-deps.sh >/tmp/install-deps.log 2>&1 ||
    { tail -n 40 /tmp/install-deps.log; echo "fresh-check: scripts/install-deps.sh failed on a fresh system"; exit 1; }
  tail -n 1 /tmp/install-deps.log
  for p in '"$presets"'; do
    if ! cmake --preset "$p" >/tmp/configure-$p.log 2>&1; then
      grep -E "Could NOT|not found|Error|error:" /tmp/configure-$p.log | head -n 30
      echo "fresh-check: preset $p does not configure on a fresh system: a package is missing from scripts/install-deps.sh"
      exit 1
    fi
    echo "fresh-check: preset $p configures"
  done'
