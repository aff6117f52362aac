#!/usr/bin/env bash
# Builds the release after the one in the folder, one revision on, from the same sources and in the
# same folder (the program's version is the one file compiled again), into <folder>/next-release/,
# for check-package.sh to install over the first with apt. Only as root, where the check installs it.
#   tests/package/build-next-release.sh <build folder holding orvalis_*.deb>
set -euo pipefail
folder=$(realpath "${1:-build-package}")
next_folder="$folder/next-release"
rm -rf "$next_folder"
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
  echo "build-next-release: the upgrade is checked only as root: no next release built"
  exit 0
fi
debs=("$folder"/orvalis_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "build-next-release: no single package in $folder" >&2; exit 1; }
release=$(dpkg-deb -f "${debs[0]}" Version)
revision=${release##*-}
source_dir=$(realpath "$(dirname "$0")/../..")
mkdir "$next_folder"
ORVALIS_REVISION=$((revision + 1)) cmake -S "$source_dir" -B "$folder"
cmake --build "$folder" --target package
mv "$folder/orvalis_${release%-*}-$((revision + 1))_amd64.deb" "$next_folder/"
# The folder is the release's own again; its next build makes the programs anew.
cmake -S "$source_dir" -B "$folder"
