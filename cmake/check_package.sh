#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian packages the way `make package` does, holds each to
# lintian (no error, no warning), installs them with dpkg -i, builds the
# README's example against the installed development package by its
# pkg-config and find_package routes, runs the installed command, and
# purges the packages again, leaving nothing behind. Installing needs root
# (or sudo without a password); without it the test stops after lintian
# and reports itself skipped.
#   check_package.sh BUILD_DIR SOURCE_DIR
set -eu
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
scratch=$build/package-check
# The package build is kept between runs, to be rebuilt incrementally.
rm -rf "$scratch/debs" "$scratch/host" "$scratch/find-package"
mkdir -p "$scratch"
debs=$("$src/scripts/build-debs.sh" "$scratch/build" "$scratch/debs")
# shellcheck disable=SC2086
set -- $debs
test $# -eq 3

contents() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||'; }
has() { contents "$1" | grep -qx "$2" || { echo "missing from $(basename "$1"): $2"; exit 1; }; }
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for deb in "$@"; do
  package=$(dpkg-deb -f "$deb" Package)
  has "$deb" "/usr/share/doc/$package/copyright"
  has "$deb" "/usr/share/doc/$package/changelog.gz"
  case $package in
    tarn-clean)
      has "$deb" /usr/bin/tarn-clean
      has "$deb" /usr/share/man/man1/tarn-clean.1.gz
      has "$deb" /usr/share/doc/tarn-clean/README.md ;;
    libtarn-dev)
      has "$deb" /usr/include/tarn/tarn.h
      has "$deb" /usr/include/tarn/version.h
      has "$deb" "/usr/lib/$multiarch/libtarn.so"
      has "$deb" "/usr/lib/$multiarch/pkgconfig/tarn.pc"
      has "$deb" "/usr/lib/$multiarch/cmake/tarn/tarnConfig.cmake" ;;
    libtarn*)
      contents "$deb" | grep -q "^/usr/lib/$multiarch/libtarn\.so\.[0-9.]*$" ||
        { echo "no shared library in $(basename "$deb")"; exit 1; } ;;
    *) echo "unexpected package $package"; exit 1 ;;
  esac
done

verdict=0
findings=$(lintian --fail-on error,warning "$@" 2>&1) || verdict=$?
printf '%s\n' "$findings" | grep -v '^running with root privileges' || true
[ "$verdict" -eq 0 ] || { echo "lintian reports errors or warnings"; exit 1; }
echo "ok: lintian accepts $(for deb in "$@"; do basename "$deb"; done | tr '\n' ' ')"

as_root=
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then as_root=sudo; else
    echo "skipped: installing with dpkg -i needs root"
    exit 77
  fi
fi
packages=$(for deb in "$@"; do dpkg-deb -f "$deb" Package; done)
for package in $packages; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed'; then
    echo "$package is already installed on this machine; purge it first"
    exit 1
  fi
done

# Every path the packages hold that the machine lacks now must be gone again
# after the purge.
for deb in "$@"; do contents "$deb"; done | sort -u | while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || echo "$path"
done >"$scratch/new-paths"
# shellcheck disable=SC2086
trap '$as_root dpkg --purge $packages >/dev/null 2>&1 || true' EXIT
$as_root dpkg -i "$@" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; exit 1; }

# The host's build, as the README gives it, against the system's tarn.
mkdir -p "$scratch/host/examples"
cp "$src/examples/library_example.cc" "$scratch/host/examples/"
. "$src/cmake/readme_routes.sh"
# The flags name the language level and the library alone: the system's
# include and library folders go without saying, RE2, libsodium and
# Vectorscan are the shared library's own business.
flags=$(pkg-config --cflags --libs tarn | xargs)
test "$flags" = "-std=c++23 -ltarn" || { echo "pkg-config gives: $flags"; exit 1; }
(cd "$scratch/host" && sh -c "$(readme_block pkg-config)")
"$scratch/host/library_example" <"$src/examples/candidate.json" | grep -q '"omissions":2'
echo "ok: pkg-config route against the installed libtarn-dev"
mkdir -p "$scratch/find-package"
readme_block find_package >"$scratch/find-package/CMakeLists.txt"
cp "$src/examples/library_example.cc" "$scratch/find-package/"
cmake -S "$scratch/find-package" -B "$scratch/find-package/build" >/dev/null
cmake --build "$scratch/find-package/build" >/dev/null
"$scratch/find-package/build/library_example" <"$src/examples/candidate.json" |
  grep -q '"omissions":2'
echo "ok: find_package route against the installed libtarn-dev"

# The installed command answers exactly as the one this tree built.
for rules in standard extended; do
  /usr/bin/tarn-clean clean --protocol 1 --rules $rules <"$src/examples/candidate.json" \
    >"$scratch/installed.out" 2>&1
  "$build/tarn-clean" clean --protocol 1 --rules $rules <"$src/examples/candidate.json" \
    >"$scratch/built.out" 2>&1
  cmp -s "$scratch/installed.out" "$scratch/built.out" ||
    { echo "the installed command's output differs ($rules rules)"; exit 1; }
done
test "$(/usr/bin/tarn-clean --version)" = "$("$build/tarn-clean" --version)"
echo "ok: the installed command answers as the built one"

# shellcheck disable=SC2086
$as_root dpkg --purge $packages >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; exit 1; }
trap - EXIT
left=$(while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
done <"$scratch/new-paths")
if [ -n "$left" ]; then
  echo "left behind after the purge:"
  echo "$left"
  exit 1
fi
echo "ok: $(echo $packages) install with dpkg -i, serve a host build and purge without residue"
