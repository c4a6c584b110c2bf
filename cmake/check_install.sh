#!/bin/sh
# SPDX-License-Identifier: MIT
# `make install` and `make uninstall` as a user runs them, on a fresh build
# tree of a machine without GoogleTest: the install builds no test and puts
# every file in place under PREFIX; an uninstall with another PREFIX is
# refused and removes nothing; the right one removes every file and the
# folders the install created, and keeps a folder that was there before.
#   check_install.sh BUILD_DIR SOURCE_DIR
set -eu
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
scratch=$build/install-check
rm -rf "$scratch/a" "$scratch/other"
mkdir -p "$scratch/a/share"  # there before the install
tree=$scratch/build
run_make() { make -C "$src" --no-print-directory BUILD_DIR="$tree" JOBS="$(nproc)" "$@"; }

run_make install PREFIX="$scratch/a" \
  CMAKE_FLAGS="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; exit 1; }
test ! -e "$tree/tarn_tests" || { echo "make install built the tests"; exit 1; }
for file in bin/tarn-clean share/man/man1/tarn-clean.1 share/doc/tarn-clean/README.md \
  include/tarn/tarn.h include/tarn/version.h lib/libtarn.a lib/pkgconfig/tarn.pc \
  lib/cmake/tarn/tarnConfig.cmake; do
  test -e "$scratch/a/$file" || { echo "not installed: $file"; exit 1; }
done
test "$("$scratch/a/bin/tarn-clean" --version)" = \
  "$(sed -n 's/^#define TARN_VERSION_STRING "\(.*\)"$/\1/p' "$tree/include/tarn/version.h")"
echo "ok: make install without GoogleTest builds no test and installs every file"

if run_make uninstall PREFIX="$scratch/other" >"$scratch/refused.log" 2>&1; then
  echo "make uninstall removed an install from another prefix"; exit 1
fi
grep -q "not $scratch/other" "$scratch/refused.log" || { cat "$scratch/refused.log"; exit 1; }
test -e "$scratch/a/bin/tarn-clean"
echo "ok: make uninstall with another PREFIX refuses and removes nothing"

run_make uninstall PREFIX="$scratch/a" >"$scratch/uninstall.log" 2>&1 ||
  { cat "$scratch/uninstall.log"; exit 1; }
left=$(cd "$scratch" && find a | sort | tr '\n' ' ')
test "$left" = "a a/share " || { echo "left after make uninstall: $left"; exit 1; }
echo "ok: make uninstall removes every file and the folders the install created"
