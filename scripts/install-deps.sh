#!/usr/bin/env bash
# Installs the Debian packages the project builds and runs with; does nothing when all are there.
# Says one line per step; apt's own output goes to a log that is shown only when a step fails.
set -euo pipefail
packages=(build-essential cmake qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libsqlite3-dev
          libssl-dev sqlite3 libjpeg-dev fonts-dejavu-core fonts-liberation2 xdg-utils xvfb xauth)
# Label sheets open in LibreOffice Writer, and the tests lay them out there and read the PDF back;
# installed without the office suite's recommendations, which would add several hundred megabytes.
lean_packages=(libreoffice-writer
               poppler-utils)
# The exports' tests read their spreadsheets back through LibreOffice Calc (Writer alone does not open
# one) and gnumeric's ssconvert, their vCard and iCalendar files through Python's own parsers of those
# formats, and the whole-day calendar entries through calcurse.
lean_packages+=(libreoffice-calc python3-vobject python3-icalendar gnumeric calcurse)
# The zip container of the OpenDocument spreadsheets and the iCalendar library of the appointments.
packages+=(zlib1g-dev libical-dev pkg-config)
# The package is made and checked with Debian's own tools; its programs are driven on a display of their own.
packages+=(dpkg-dev fakeroot lintian desktop-file-utils appstream xdotool)
# The backups keep the databases compressed with zstd, and know the blocks of a copy by xxHash's XXH3
# (its header alone, compiled in).
packages+=(libzstd-dev libxxhash-dev)
# The office server's client library, and the server the tests start in a temporary folder of their own.
packages+=(libpq-dev postgresql)
# The X library the programs try the display with before they start; openbox, the window manager the
# windows are looked at under on a display of their own, with xwd and imagemagick to take its picture.
packages+=(libxcb1-dev openbox x11-apps imagemagick)
# The Greek session locale, which the tests of dates and numbers run under besides C.UTF-8.
packages+=(locales)
# The Greek collation of the files' GREEKCI, asked directly for the sort keys of a long list (Qt
# uses the same library).
packages+=(libicu-dev)
# The test build is made by ninja, compiled by clang (whose AddressSanitizer runtime is a package of
# its own) and linked by lld, which takes half the time of the default linker there.
packages+=(ninja-build lld clang libclang-rt-14-dev)
# The package's check says where a program that never showed its window waits.
packages+=(gdb)
# The HTTPS tests make their own authority and server certificates with the openssl command.
packages+=(openssl)

missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_lean < <(missing_of "${lean_packages[@]}")
missing_locales_of() {
  local l
  for l in "$@"; do
    locale -a 2>/dev/null | grep -qix "$l\.utf-\?8" || echo "$l"
  done
}
mapfile -t missing_locales < <(missing_locales_of el_GR en_US)
[ ${#missing[@]} -eq 0 ] && [ ${#missing_lean[@]} -eq 0 ] && [ ${#missing_locales[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    cat >&2 <<EOF
install-deps: these Debian packages or locales are missing: ${missing[*]} ${missing_lean[*]} ${missing_locales[*]}
install-deps: installing them needs root, and this system has no sudo. Either run the same command
install-deps: as root (for example: su -c 'make run'), or let root install them once:
install-deps:   su -c 'bash scripts/install-deps.sh'
install-deps: and run the command again as yourself.
EOF
    exit 1
  fi
  sudo="sudo"
  echo "install-deps: asking sudo for root rights"
  sudo -v
fi

log=$(mktemp "${TMPDIR:-/tmp}/install-deps.XXXXXX.log")
step() {
  local what=$1
  shift
  echo "install-deps: $what"
  if ! "$@" >>"$log" 2>&1; then
    echo "install-deps: that step failed; the end of its log ($log):" >&2
    tail -n 25 "$log" >&2
    exit 1
  fi
}
step "updating the package lists" $sudo apt-get update
if [ ${#missing[@]} -gt 0 ]; then
  step "installing ${missing[*]}" $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi
if [ ${#missing_lean[@]} -gt 0 ]; then
  step "installing ${missing_lean[*]}" \
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing_lean[@]}"
fi
if [ ${#missing_locales[@]} -gt 0 ]; then
  for l in "${missing_locales[@]}"; do
    step "enabling the locale $l.UTF-8" $sudo sed -i "s/^# *\($l\.UTF-8 UTF-8\)/\1/" /etc/locale.gen
  done
  step "generating the locales" $sudo locale-gen
fi
rm -f "$log"
echo "install-deps: done"
