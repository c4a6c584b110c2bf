#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the .deb the way `make package` does, unpacks it into a scratch
# root, and builds the README's example against what it installed, through
# the README's pkg-config command line.
#   check_package.sh BUILD_DIR SOURCE_DIR
set -eu
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
scratch=$build/package-check
rm -rf "$scratch"
mkdir -p "$scratch/root/examples"
(cd "$build" && cpack -G DEB -B "$scratch" >/dev/null)
deb=$(ls "$scratch"/*.deb)
dpkg-deb -x "$deb" "$scratch/root"
for file in usr/bin/tarn-clean usr/share/man/man1/tarn-clean.1 usr/include/tarn/tarn.h \
  usr/include/tarn/version.h usr/lib/libtarn.a usr/lib/pkgconfig/tarn.pc \
  usr/lib/cmake/tarn/tarnConfig.cmake; do
  test -e "$scratch/root/$file" || { echo "missing from the package: $file"; exit 1; }
done
cp "$src/examples/library_example.cc" "$scratch/root/examples/"
command=$(awk '$0 == "<!-- route: pkg-config -->" { f = 1; next }
  f && /^```/ { if (i) exit; i = 1; next } i { print }' "$src/README.md")
(cd "$scratch/root" && PKG_CONFIG_PATH=$scratch/root/usr/lib/pkgconfig sh -c "$command")
"$scratch/root/library_example" <"$src/examples/candidate.json" | grep -q '"omissions":2'
test "$("$scratch/root/usr/bin/tarn-clean" --version)" = "$(sed -n 's/^#define TARN_VERSION_STRING "\(.*\)"$/\1/p' "$build/include/tarn/version.h")"
echo "ok: $(basename "$deb") installs and serves a host build"
