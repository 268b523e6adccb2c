#!/usr/bin/env sh
# Builds the packages and checks them as a user would get them: runs lintian
# on the .deb (an error or a warning fails), installs it, converts the
# bundled examples with the installed ReadZemlo and compares with the build
# tree's tables, renders the manual page without warnings, and looks in the
# Windows zip for the .exe and for the text files with CR LF line ends. Given
# the build directory of the arm64 cross build, checks its .deb too: lintian,
# its architecture and dependencies, the same files as the native package,
# and its ReadZemlo, run under qemu-user, converting the examples to the same
# tables. Needs root for dpkg.
#   package_test.sh BUILD_DIR WINDOWS_BUILD_DIR [ARM64_BUILD_DIR]
set -eu
build=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
arm64=""
[ $# -lt 3 ] || arm64=$(cd "$3" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
examples=$top/examples
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
trap 'dpkg -r readzemlo >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
passed=0

# Makes the .deb of build directory $1 for architecture $2, shows its fields
# and checks its computed dependencies and lintian's verdict (informational
# tags are shown, not failed on).
deb() {
  (cd "$1" && cpack -G DEB >/dev/null)
  deb="$1/readzemlo_${version}_$2.deb"
  dpkg-deb --field "$deb" Package Version Architecture Depends
  [ "$(dpkg-deb --field "$deb" Architecture)" = "$2" ] ||
    { echo "$deb: not of architecture $2"; exit 1; }
  depends=$(dpkg-deb --field "$deb" Depends)
  case $depends in
    *:*) echo "dependencies with an architecture: $depends"; exit 1 ;;
    *libc6*) ;;
    *) echo "no computed dependencies: $depends"; exit 1 ;;
  esac
  tags=$(lintian --pedantic "$deb" 2>&1 | grep -v 'running with root privileges' || true)
  [ -z "$tags" ] || echo "$tags"
  if echo "$tags" | grep -q '^[EW]: '; then
    echo "lintian: errors or warnings in $deb"
    exit 1
  fi
}

# The bundled examples converted in directory $1 by the command that follows.
convert_examples() {
  mkdir "$1"
  cp "$examples"/*.day "$1/"
  dir=$1
  shift
  (cd "$dir" && "$@" example.day hd_example.day >/dev/null)
}

deb "$build" "$(dpkg --print-architecture)"
native_deb=$deb
dpkg -i "$deb" >/dev/null
convert_examples "$work/installed" /usr/bin/ReadZemlo
convert_examples "$work/built" "$build/ReadZemlo"
for table in example.csv hd_example.csv; do
  cmp "$work/installed/$table" "$work/built/$table"
done
passed=$((passed + 1))

page=/usr/share/man/man1/ReadZemlo.1.gz
warnings=$(zcat "$page" | groff -ww -man -z 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
man -l "$page" >/dev/null

(cd "$windows" && cpack -G ZIP >/dev/null)
zip="$windows/readzemlo-${version}-win64.zip"
unzip -l "$zip"
for member in ReadZemlo.exe README.md LICENSE; do
  unzip -l "$zip" | grep -q " $member\$" || { echo "$zip lacks $member"; exit 1; }
done
passed=$((passed + 2))
# README and LICENSE as in the source, every line ending in CR LF.
for member in README.md LICENSE; do
  unzip -p "$zip" "$member" >"$work/zip-$member"
  sed 's/$/\r/' "$top/$member" | cmp - "$work/zip-$member" ||
    { echo "$member in $zip: not the source with CR LF line ends"; exit 1; }
done
passed=$((passed + 1))

if [ -n "$arm64" ]; then
  deb "$arm64" arm64
  dpkg-deb -c "$native_deb" | awk '{print $NF}' >"$work/native.files"
  dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/arm64.files"
  diff "$work/native.files" "$work/arm64.files"
  dpkg-deb -x "$deb" "$work/arm64"
  readelf -h "$work/arm64/usr/bin/ReadZemlo" | grep -q 'Machine: *AArch64' ||
    { echo "$deb: ReadZemlo is not an arm64 program"; exit 1; }
  convert_examples "$work/on-arm64" qemu-aarch64 -L /usr/aarch64-linux-gnu \
    "$work/arm64/usr/bin/ReadZemlo"
  for table in example.csv hd_example.csv; do
    cmp "$work/on-arm64/$table" "$work/built/$table"
  done
  passed=$((passed + 1))
fi
echo "packages: $passed passed, 0 failed"
