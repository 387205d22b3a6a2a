#!/usr/bin/env bash
# Installs the Debian packages of the lists given that are missing (default:
# tools/debian-packages.txt, what the app needs). Runs apt-get only when
# something is missing, through sudo when not root.
#   --test-locale   also compile de_DE.UTF-8 (the style-sheet tests check
#                   that numbers keep their dot under a decimal comma)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
test_locale=false
lists=()
for arg in "$@"; do
  case "$arg" in
    --test-locale) test_locale=true ;;
    *) lists+=("$arg") ;;
  esac
done
[[ ${#lists[@]} -gt 0 ]] || lists=("$here/debian-packages.txt")
mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "${lists[@]}" | grep -v '^$')

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)

# Services that some test packages start and enable on install (sshd,
# nginx): the tests start their own copies on loopback, so the machine's are
# neither started by this install nor left enabled. A service the machine
# already had is never touched.
services=(ssh nginx)
service_present() {
  [[ -e /lib/systemd/system/$1.service || -e /etc/init.d/$1 ]]
}

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  added=()
  for service in "${services[@]}"; do
    service_present "$service" || added+=("$service")
  done
  # invoke-rc.d asks policy-rc.d whether to start a service; 101 says no.
  # A machine's own policy-rc.d stays in charge and untouched.
  policy=/usr/sbin/policy-rc.d
  own_policy=false
  if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\n# Made by tools/install-deps.sh for one install: start nothing.\nexit 101\n' |
      "${sudo[@]}" tee "$policy" >/dev/null
    "${sudo[@]}" chmod 755 "$policy"
    own_policy=true
    trap '"${sudo[@]}" rm -f "$policy"' EXIT
  fi
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
  if $own_policy; then
    "${sudo[@]}" rm -f "$policy"
    trap - EXIT
  fi
  for service in "${added[@]}"; do
    service_present "$service" || continue
    echo "Disabling the $service service this install added (the tests run their own)"
    # Stopped too, in case a policy-rc.d of the machine's let it start.
    if [[ -d /run/systemd/system ]]; then
      "${sudo[@]}" systemctl stop "$service.service" "$service.socket" 2>/dev/null || true
    elif [[ -x /etc/init.d/$service ]]; then
      "${sudo[@]}" "/etc/init.d/$service" stop >/dev/null 2>&1 || true
    fi
    if command -v systemctl >/dev/null; then
      "${sudo[@]}" systemctl disable --quiet "$service.service" 2>/dev/null || true
      "${sudo[@]}" systemctl disable --quiet "$service.socket" 2>/dev/null || true
    fi
    "${sudo[@]}" update-rc.d "$service" disable >/dev/null 2>&1 || true
  done
fi

if $test_locale && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "Generating the de_DE.UTF-8 locale"
  "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
