#!/usr/bin/env bash
# Installs the Debian packages the project builds and runs with; does nothing when all are there.
set -euo pipefail
packages=(build-essential cmake qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libsqlite3-dev
          sqlite3 fonts-dejavu-core fonts-liberation2 xdg-utils xvfb xauth)
# The Greek session locale, which the tests of dates and numbers run under besides C.UTF-8.
packages+=(locales)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
ensure_session_locales() {
  local want=()
  for l in el_GR en_US; do
    locale -a 2>/dev/null | grep -qix "$l\.utf-\?8" || want+=("$l")
  done
  [ ${#want[@]} -eq 0 ] && return 0
  local su=""
  [ "$(id -u)" -eq 0 ] || su="sudo"
  for l in "${want[@]}"; do
    $su sed -i "s/^# *\($l\.UTF-8 UTF-8\)/\1/" /etc/locale.gen
  done
  $su locale-gen >/dev/null
}
trap ensure_session_locales EXIT
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
