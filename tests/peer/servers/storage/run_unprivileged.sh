#!/bin/sh
# Runs a test program as an unprivileged user: as root (CI) through setpriv
# as nobody, so that the peers run as the invoking user, as they do for a
# developer; anybody else runs it as himself.
set -eu
if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi
# nobody writes neither the build tree nor root's home.
home=$(mktemp -d /tmp/lumarex-unprivileged-XXXXXX)
chown nobody:nogroup "$home"
status=0
env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 \
  /usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@" || status=$?
rm -rf "$home"
exit "$status"
