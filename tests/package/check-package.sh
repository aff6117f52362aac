#!/usr/bin/env bash
# Checks the Debian package as Debian's own tools and a new user see it: its file list and control
# fields, the validators, lintian, and both programs started from the unpacked package in a scratch
# root whose files are read-only, with an empty home folder, on a display of their own. As root, the
# next release, built in the same folder one revision on (build-next-release.sh), is installed over it
# with apt.
#   tests/package/check-package.sh <build folder holding orvalis_*.deb>
set -euo pipefail
folder=${1:-build-package}
debs=("$folder"/orvalis_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "check-package: no single package in $folder" >&2; exit 1; }
deb=$(realpath "${debs[0]}")
source_dir=$(realpath "$(dirname "$0")/../..")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvalis-package.XXXXXX")
pids=()
installed=
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -z "$installed" ] || apt-get purge -y -q -o DPkg::Lock::Timeout=120 orvalis >/dev/null 2>&1 || true
  chmod -R u+w "$scratch" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
mark=0
fail() { echo "check-package: FAIL: $*" >&2; failures=$((failures + 1)); }
# Says "ok" for a step only when none of its checks failed.
pass() { [ "$failures" -ne "$mark" ] || echo "check-package: ok: $*"; mark=$failures; }

# ---- the file list
dpkg-deb -c "$deb" | awk '{ p = $6; if ($7 == "->") p = p " -> " $8; print p }' | sed 's|^\./|/|' | sort > "$scratch/files"
expect=(/usr/lib/orvalis/Orvalis /usr/lib/orvalis/Brinomel /usr/lib/orvalis/OrvalisSetup
        "/usr/bin/Orvalis -> ../lib/orvalis/Orvalis" "/usr/bin/Brinomel -> ../lib/orvalis/Brinomel"
        "/usr/bin/OrvalisSetup -> ../lib/orvalis/OrvalisSetup"
        /usr/share/orvalis/Templates/LABELS.TPL
        /usr/share/applications/gr.orvalis.Orvalis.desktop /usr/share/applications/gr.orvalis.Brinomel.desktop
        /usr/share/metainfo/gr.orvalis.Orvalis.metainfo.xml
        /usr/share/doc/orvalis/copyright /usr/share/doc/orvalis/changelog.Debian.gz
        /usr/share/man/man1/Orvalis.1.gz /usr/share/man/man1/Brinomel.1.gz /usr/share/man/man1/OrvalisSetup.1.gz
        /usr/share/man/el/man1/Orvalis.1.gz /usr/share/man/el/man1/Brinomel.1.gz /usr/share/man/el/man1/OrvalisSetup.1.gz)
for id in gr.orvalis.Orvalis gr.orvalis.Brinomel; do
  for size in 16 22 24 32 48 64 128 256; do
    expect+=("/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
  done
  expect+=("/usr/share/icons/hicolor/scalable/apps/$id.svg")
done
for f in "${expect[@]}"; do
  grep -qxF "$f" "$scratch/files" || fail "the package lacks $f"
done
outside=$(grep -v '^/$' "$scratch/files" | grep -v '^/usr/' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
pass "file list ($(grep -vc '/$' "$scratch/files") files)"

# ---- control fields: libraries found by dpkg-shlibdeps, the office suite's Writer and Calc (which
# opens the exported spreadsheets) and xdg-utils recommended,
# and no maintainer script that could touch the users' data
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6network6 libsqlite3-0 libzstd1 libc6; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for recommended in libreoffice-writer libreoffice-calc xdg-utils qt6-wayland; do
  [[ ", $recommends," == *", $recommended,"* ]] || fail "Recommends lacks $recommended: $recommends"
done
mkdir "$scratch/control"
dpkg-deb -e "$deb" "$scratch/control"
for script in preinst postinst prerm postrm; do
  [ ! -e "$scratch/control/$script" ] || fail "the package has a $script script"
done
# The one release of the build: the project's version and, as the Debian revision, the number of
# commits that led to the source (as named in ORVALIS_REVISION where it has no history of its own),
# in the package and in what each program and manifest says of itself.
project=$(sed -n 's/^project(Orvalis VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
revision=${ORVALIS_REVISION:-}
if [ -z "$revision" ] && [ "$(git -C "$source_dir" rev-parse --is-shallow-repository 2>/dev/null)" = false ] \
   && [ "$(realpath "$(git -C "$source_dir" rev-parse --show-toplevel)")" = "$source_dir" ]; then
  revision=$(git -C "$source_dir" rev-list --count HEAD)
fi
release="$project-${revision:-1}"
[ "$(dpkg-deb -f "$deb" Version)" = "$release" ] || fail "the package's version $(dpkg-deb -f "$deb" Version) is not the release $release"
pass "control fields"

# ---- the validators
mkdir -p "$scratch/root"
dpkg-deb -x "$deb" "$scratch/root"
desktop-file-validate "$scratch/root"/usr/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$scratch/root"/usr/share/metainfo/gr.orvalis.Orvalis.metainfo.xml \
  || fail "appstreamcli validate"
grep -q "<release version=\"$release\" " "$scratch/root"/usr/share/metainfo/gr.orvalis.Orvalis.metainfo.xml \
  || fail "the metainfo does not name the release $release"
[ "$(zcat "$scratch/root"/usr/share/doc/orvalis/changelog.Debian.gz | head -1)" = "orvalis ($release) stable; urgency=medium" ] \
  || fail "the changelog does not name the release $release"
# The release's own entries: the schema version it brings an office to, as the program declares it,
# and what every station of the office must do.
schema=$(sed -n 's/^constexpr int SchemaVersion = \([0-9]*\);.*/\1/p' "$source_dir/src/platform/engines/SchemaVersion.h")
changes=$(zcat "$scratch/root"/usr/share/doc/orvalis/changelog.Debian.gz | tr -s ' \n' '  ')
[[ "$changes" == *"schema version $schema by the first station"* && "$changes" == *"Upgrade every station of an office"* ]] \
  || fail "the changelog does not name the release's schema version $schema and what each station must do: $changes"
lintian --tag-display-limit 0 "$deb" > "$scratch/lintian" 2>&1 || true
cat "$scratch/lintian"
! grep -q '^E: ' "$scratch/lintian" || fail "lintian reports errors"
! grep -q '^W: ' "$scratch/lintian" || fail "lintian reports warnings"
pass "validators"

# ---- the unpacked programs, from a read-only root, with an empty home
root="$scratch/root"
home="$scratch/home"
mkdir -p "$home" "$scratch/run" "$scratch/cwd"
chmod 700 "$scratch/run"
chmod -R a-w "$root"
for program in Orvalis Brinomel OrvalisSetup; do
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/lib/orvalis/$program" --version 2>&1 || true)
  [ "$said" = "$program $release" ] || fail "$program --version says: $said"
done
pass "the programs' version"
# A display that is named but where nothing answers is told in Greek, not by Qt's abort.
for program in Orvalis Brinomel; do
  status=0
  said=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:93 "$root/usr/bin/$program" 2>&1) || status=$?
  [ "$status" -eq 1 ] && [[ "$said" == *"η οθόνη X «:93» της μεταβλητής DISPLAY δεν απαντά"* ]] \
    || fail "$program on a display where nothing answers ($status): $said"
done
pass "a stale display is told"
snapshot() { (cd "$1" && find . -printf '%p %s %m %T@\n' | sort); }
snapshot "$root" > "$scratch/root-before"

run_env=(env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$scratch/run" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}"
         LANG=C.UTF-8 QT_QPA_PLATFORM=xcb)
# Started from a folder of their own, which must stay empty: nothing is written where the user stands.
start() {   # program, then its arguments
  (cd "$scratch/cwd" && exec "${run_env[@]}" "$root/usr/bin/$1" "${@:2}") > "$scratch/$1.log" 2>&1 &
  pids+=($!)
  last=$!
}
stop() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }
# The windows shown whose title matches. A search that meets a window closing as it reads it (a dialog
# going, a splash giving way) ends with X's BadWindow and finds nothing, `--sync` too: it is asked again.
shown() {   # title pattern
  local found
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    found=$(xdotool search --onlyvisible --name "$1" 2> "$scratch/xdotool.err") && { echo "$found"; return 0; }
    grep -q 'X Error' "$scratch/xdotool.err" || return 0
    sleep 0.1
  done
}
window() {   # title pattern, seconds: the first window shown with it, or nothing once the time is up
  local until=$((SECONDS + ${2:-30})) found=
  while [ -z "$found" ] && [ "$SECONDS" -lt "$until" ]; do
    found=$(shown "$1" | head -1)
    [ -n "$found" ] || sleep 0.3
  done
  echo "$found"
}
# How long a start may take before it counts as stuck, not slow: on a machine loaded to three times
# its processors, a first start that makes and syncs the office's files once took a little over a minute.
started=180
# What became of a program whose window did not come: its output, the windows shown, and whether it
# ended (with its status) or still runs (with where each thread waits), so that a rare failure tells.
explain() {   # program, its process
  local status=0
  echo "its output: $(cat "$scratch/$1.log")"
  echo "windows shown: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|')"
  if kill -0 "$2" 2>/dev/null; then
    echo "$1 still runs:"
    if command -v gdb >/dev/null; then
      gdb -p "$2" -batch -ex 'thread apply all bt 12' 2>/dev/null | grep -E '^(#|Thread)' | cut -c1-160 || true
    else
      cat "/proc/$2/wchan" 2>/dev/null; echo
    fi
  else
    wait "$2" || status=$?
    echo "$1 ended with status $status"
  fi
}

# Brinomel before any office exists: it reports the missing file and makes no database.
start Brinomel
sleep 3
stop "$last"
[ -z "$(find "$home" -name '*.MDB')" ] || fail "Brinomel made a database before the first start"

# The first start asks; the default answer is a new office in the proposed folder.
start Orvalis
asked=$(window "Πρώτη εκκίνηση" "$started")
if [ -z "$asked" ]; then
  fail "the first-start question did not appear"; cat "$scratch/Orvalis.log"
else
  [ -n "${ORVALIS_SCREENSHOT:-}" ] && command -v import >/dev/null && import -window root "$ORVALIS_SCREENSHOT" || true
  xdotool windowactivate --sync "$asked" 2>/dev/null || xdotool windowfocus --sync "$asked"
  xdotool key --window "$asked" Return
  [ -n "$(window '^Orvalis - Tarnek$' "$started")" ] \
    || { explain Orvalis "$last" > "$scratch/explained"; fail "the main window did not appear after the first start: $(cat "$scratch/explained")"; }
fi
stop "$last"
# The backups the running program takes by itself are looked at below.
(cd "$home" && find . -path ./.local/share/Orvalis/Office/Backup -prune -o -type f \( -name '*.MDB' -o -name '*.SET' \) -print \
  | sort) > "$scratch/made"
printf '%s\n' ./.config/Orvalis/Orvalis.SET ./.local/share/Orvalis/Apprem.MDB \
  ./.local/share/Orvalis/Office/Orvalis.MDB ./.local/share/Orvalis/Office/User.MDB > "$scratch/expected"
diff "$scratch/expected" "$scratch/made" || fail "the first start's files are not where they belong"
pass "first start made the office under the home's XDG folders"
# The later steps start from the office the first start made.
[ "$failures" -eq 0 ] || exit 1

# The next start asks nothing and opens the office.
start Orvalis
[ -n "$(window '^Orvalis - Tarnek$' "$started")" ] || { explain Orvalis "$last" > "$scratch/explained"; fail "the second start did not reach the main window: $(cat "$scratch/explained")"; }
[ -z "$(shown 'Πρώτη εκκίνηση')" ] || fail "the second start asked again"
backups="$home/.local/share/Orvalis/Office/Backup"
# The running program takes its scheduled backup at start, of the files where this installation keeps them.
for _ in $(seq "$started"); do
  ls "$backups"/Orvalis_*/manifest.json >/dev/null 2>&1 && break
  sleep 1
done
stop "$last"
pass "second start asked nothing"
scheduled=$(ls -d "$backups"/Orvalis_* 2>/dev/null | grep -v '\.partial$' | head -1 || true)
if [ -z "$scheduled" ]; then
  fail "the running program took no backup: $(cat "$scratch/Orvalis.log")"
else
  ls -d "$scheduled"/QZApprem_*.MDB* >/dev/null 2>&1 || fail "the scheduled backup lacks the appointments: $(ls "$scheduled")"
  pass "the running program took its scheduled backup"
fi
# The headless command of an office's own scheduler, without a display.
if (cd "$scratch/cwd" && env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 "$root/usr/bin/Orvalis" --backup) \
     > "$scratch/backup.log" 2>&1; then
  [ "$(ls -d "$backups"/Orvalis_* | grep -vc '\.partial$')" -ge 2 ] || fail "Orvalis --backup said yes and made no backup"
  pass "Orvalis --backup"
else
  fail "Orvalis --backup: $(cat "$scratch/backup.log")"
fi
# The office's main file damaged, and the way out at a terminal: the newest verified backup put back
# by its administrator, every row as it was, the damaged file kept aside.
office_db="$home/.local/share/Orvalis/Office/Orvalis.MDB"
sqlite3 "$office_db" .dump > "$scratch/before.sql"
dd if=/dev/urandom of="$office_db" bs=1024 seek=2 count=8 conv=notrunc status=none
if printf 'Διαχειριστής\n\n' | (cd "$scratch/cwd" && env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 \
     "$root/usr/bin/Orvalis" --restore latest) > "$scratch/restore.log" 2>&1; then
  sqlite3 "$office_db" .dump > "$scratch/after.sql"
  diff -q "$scratch/before.sql" "$scratch/after.sql" >/dev/null || fail "the restored office differs from its backup"
  ls "$office_db".damaged-before-restore-* >/dev/null 2>&1 || fail "the damaged file was not kept aside"
  pass "Orvalis --restore latest over a damaged Orvalis.MDB"
else
  fail "Orvalis --restore latest: $(cat "$scratch/restore.log")"
fi

# An export never writes over what the package ships: a name linked to its label template is refused
# by the program's own guard, as root too, whom the read-only root does not stop.
mkdir "$scratch/links"
ln -s "$root/usr/share/orvalis/Templates/LABELS.TPL" "$scratch/links/labels.csv"
status=0
said=$(cd "$scratch/cwd" && env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 "$root/usr/bin/Orvalis" \
         --export "$scratch/links/labels.csv" --force 2>&1) || status=$?
[ "$status" -ne 0 ] && [[ "$said" == *"$root/usr/share/orvalis/Templates"*"του προγράμματος"* ]] \
  || fail "an export onto the package's Templates ($status): $said"
pass "an export onto the package's Templates is refused"

# Brinomel finds the user's appointment database and stays running.
start Brinomel
sleep 3
if kill -0 "$last" 2>/dev/null; then pass "Brinomel runs from the package"; else fail "Brinomel ended: $(cat "$scratch/Brinomel.log")"; fi
stop "$last"

# An upgrade: the office's database as the version before made it (schema 4, which had no table of the
# posted adverts), with a row of the office's, is kept and brought up to date; the settings stay as they are.
office="$home/.local/share/Orvalis/Office/Orvalis.MDB"
version=$(sqlite3 "$office" 'PRAGMA user_version')
sqlite3 "$office" "INSERT INTO clients (cl_uid, cl_lastname) VALUES ('0123456789ABCDEF0123456789ABCDEF', 'Παπάς');
                   DROP TABLE web_posted; PRAGMA user_version = 4;"
settings=$(sha256sum < "$home/.config/Orvalis/Orvalis.SET")
start Orvalis
[ -n "$(window '^Orvalis - Tarnek$' "$started")" ] || { explain Orvalis "$last" > "$scratch/explained"; fail "the start after the upgrade did not reach the main window: $(cat "$scratch/explained")"; }
stop "$last"
[ "$(sqlite3 "$office" 'PRAGMA user_version')" = "$version" ] \
  && [ "$(sqlite3 "$office" "SELECT count(*) FROM sqlite_master WHERE name = 'web_posted'")" = 1 ] \
  || fail "the older database was not upgraded"
[ "$(sqlite3 "$office" "SELECT cl_lastname FROM clients WHERE cl_uid = '0123456789ABCDEF0123456789ABCDEF'")" = "Παπάς" ] \
  || fail "the office's row was lost in the upgrade"
[ "$(sha256sum < "$home/.config/Orvalis/Orvalis.SET")" = "$settings" ] || fail "the settings changed in the upgrade"
pass "an older database is kept and upgraded"

# The setup step from the path, for a user of his own: it says in Greek what it made, in his XDG folders.
setup_home="$scratch/setup-home"
mkdir -p "$setup_home"
said=$(cd "$scratch/cwd" && env -i PATH="$root/usr/bin:/usr/bin:/bin" HOME="$setup_home" LANG=C.UTF-8 OrvalisSetup 2>&1) \
  || fail "OrvalisSetup: $said"
for line in "Φτιάχτηκε το αρχείο ρυθμίσεων: $setup_home/.config/Orvalis/Orvalis.SET" \
            "Η βάση του γραφείου φτιάχτηκε: $setup_home/.local/share/Orvalis/Orvalis.MDB" \
            "Η βάση των ραντεβού φτιάχτηκε: $setup_home/.local/share/Orvalis/Apprem.MDB"; do
  grep -qxF "$line" <<< "$said" || fail "OrvalisSetup did not say \"$line\": $said"
done
pass "OrvalisSetup says what it made"

[ -z "$(ls -A "$scratch/cwd")" ] || fail "the programs wrote into the folder they were started from: $(ls -A "$scratch/cwd")"
snapshot "$root" > "$scratch/root-after"
diff "$scratch/root-before" "$scratch/root-after" || fail "the installed folder was written"
pass "the installed folder was never written"

# ---- the next release over this one: built from the same sources one revision on, so with the
# same libraries, apt installs it over the installed package (and does not keep the older one as
# "already the newest version"). Only as root, where CI runs it, and never over a package of this
# name that the machine has of its own.
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
  echo "check-package: the upgrade is checked only as root"
elif dpkg-query -W -f='${Status}' orvalis 2>/dev/null | grep -q ' installed$'; then
  echo "check-package: this machine has a package orvalis installed: the upgrade is not checked over it"
else
  next="$project-$((${revision:-1} + 1))"
  second="$(realpath "$folder")/next-release/orvalis_${next}_amd64.deb"
  [ -f "$second" ] || fail "the next release $next was not built (tests/package/build-next-release.sh, which make package-build runs)"
  if [ -f "$second" ]; then
    [ "$(dpkg-deb -f "$second" Depends)" = "$depends" ] || fail "the next release depends on other packages: $(dpkg-deb -f "$second" Depends)"
    apt=(env LC_ALL=C.UTF-8 apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=120)
    installed=1
    if "${apt[@]}" "$deb" > "$scratch/apt.log" 2>&1; then
      [ "$(dpkg-query -W -f='${Version}' orvalis)" = "$release" ] || fail "apt installed $(dpkg-query -W -f='${Version}' orvalis), not $release"
      if "${apt[@]}" "$second" > "$scratch/apt.log" 2>&1; then
        ! grep -q 'already the newest version' "$scratch/apt.log" || fail "apt kept the installed release: $(cat "$scratch/apt.log")"
        [ "$(dpkg-query -W -f='${Version}' orvalis)" = "$next" ] || fail "apt left $(dpkg-query -W -f='${Version}' orvalis), not $next"
        said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/Orvalis --version 2>&1 || true)
        [ "$said" = "Orvalis $next" ] || fail "the installed Orvalis --version says: $said"
      else
        fail "apt did not install the next release: $(cat "$scratch/apt.log")"
      fi
    else
      fail "apt did not install the package: $(cat "$scratch/apt.log")"
    fi
    apt-get purge -y -q -o DPkg::Lock::Timeout=120 orvalis > "$scratch/apt.log" 2>&1 || fail "apt did not remove the package: $(cat "$scratch/apt.log")"
    installed=
  fi
  pass "the next release ($next, the same dependencies) installs over $release"
fi

[ "$failures" -eq 0 ]
