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

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if $test_locale && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "Generating the de_DE.UTF-8 locale"
  "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
