#!/usr/bin/env bash
# Times the steps of the set-up scripts. `zyv_phase NAME COMMAND...` runs the
# command and prints one line, "phase: NAME 3m05s" (with the exit code when it
# failed), whatever the outcome; the line is also appended to the file that
# ZYV_PHASE_LOG names, so a caller can print every phase together at its end.
# Returns the command's exit code.
zyv_phase() {
  local name=$1 start=$SECONDS rc=0 line t
  shift
  "$@" || rc=$?
  t=$((SECONDS - start))
  line=$(printf 'phase: %-13s %dm%02ds' "$name" $((t / 60)) $((t % 60)))
  [ "$rc" -eq 0 ] || line="$line (failed, exit $rc)"
  printf '%s\n' "$line"
  [ -z "${ZYV_PHASE_LOG:-}" ] || printf '%s\n' "$line" >>"$ZYV_PHASE_LOG"
  return "$rc"
}
