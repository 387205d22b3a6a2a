#!/usr/bin/env bash
# Starts the loopback test service in the foreground and prints the
# environment lines that point the app of the test tree (built with test hooks,
# which `make run`'s app is not) at it. Ctrl-C stops it.
set -euo pipefail
build_dir=${1:-build}
state_dir="$build_dir/test-service"
mkdir -p "$state_dir"
coproc service { exec "$build_dir/tests/servers/lumarex-test-service" --port "${PORT:-0}" --dir "$state_dir"; }
trap 'kill "$service_PID" 2>/dev/null || true' INT TERM EXIT
IFS= read -r line <&"${service[0]}"
field() { python3 -c 'import json, sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$line" "$1"; }
echo "# In another shell:"
echo "export LUMAREX_SERVICE_URL=$(field url)"
echo "export LUMAREX_SERVICE_CA_FILE=$(field caFile)"
echo "$build_dir/lumarex"
echo "# Control routes: $(field url | sed 's|/api$||')/__test/  (Ctrl-C stops the service)"
wait "$service_PID"
