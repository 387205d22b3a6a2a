#!/usr/bin/env bash
# timed-phase.sh LOG NAME COMMAND...: runs COMMAND and appends its name, its
# wall time in seconds and its exit status to LOG; exits as COMMAND did.
set -u
log=$1 name=$2
shift 2
start=$(date +%s.%N)
"$@"
status=$?
end=$(date +%s.%N)
printf '%s\t%.1f\t%d\n' "$name" "$(echo "$end - $start" | bc)" "$status" >>"$log"
exit $status
