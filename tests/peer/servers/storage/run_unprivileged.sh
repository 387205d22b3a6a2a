#!/bin/sh
# Runs a test program as an unprivileged user: as root (CI) through setpriv
# as nobody, so that the peers run as the invoking user, as they do for a
# developer; anybody else runs it as himself. nobody may not reach the build
# tree (a clone under /root), so it runs a copy of the program.
set -eu
if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi
home=$(mktemp -d /tmp/lumarex-unprivileged-XXXXXX)
program="$home/$(basename "$1")"
cp "$1" "$program"
shift
chown -R nobody:nogroup "$home"
status=0
cd "$home"
env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 \
  /usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$program" "$@" || status=$?
cd /
rm -rf "$home"
exit "$status"
