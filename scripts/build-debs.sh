#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages of tarn-clean (`make package`), each from a
# staged CMake install of one component:
#   tarn-clean     the command, linked dynamically as Debian policy asks,
#                  its manual page and the README
#   libtarn<so>    the shared library (<so> is its soname version)
#   libtarn-dev    headers, the link-time symlink, tarn.pc, the CMake package
# Binaries are stripped, the manual page compressed, and each package gets a
# machine-readable copyright file and the changelog (packaging/changelog,
# whose first entry gives the version and whose trailer the maintainer).
#   scripts/build-debs.sh BUILD_DIR OUT_DIR
# Prints the path of each package written into OUT_DIR.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 2 ] || { echo "usage: scripts/build-debs.sh BUILD_DIR OUT_DIR" >&2; exit 2; }
mkdir -p "$1" "$2"
build=$(cd "$1" && pwd)
out=$(cd "$2" && pwd)
jobs=${JOBS:-$(nproc)}

changelog=$src/packaging/changelog
version=$(sed -n '1s/^tarn-clean (\([^)]*\)).*/\1/p' "$changelog")
maintainer=$(sed -n 's/^ -- \(.*>\)  .*/\1/p' "$changelog" | head -n 1)
project_version=$(sed -n 's/^project(tarn-clean VERSION \([0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")
if [ "$version" != "$project_version" ]; then
  echo "build-debs: packaging/changelog is at $version, the project at $project_version" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# Debian's build flags (hardening included), on top of the release build.
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_SHARED_LIBS=ON -DTARN_STATIC_COMMAND=OFF -DTARN_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j "$jobs" --target tarn tarn-clean >/dev/null

stage=$build/stage
rm -rf "$stage"
install_component() {  # COMPONENT PACKAGE
  DESTDIR=$stage/$2 cmake --install "$build" --component "$1" >/dev/null
}
soname=$(readelf -d "$build/libtarn.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
soversion=${soname#libtarn.so.}
library=libtarn$soversion
install_component command tarn-clean
install_component library "$library"
install_component development libtarn-dev

command=$stage/tarn-clean/usr/bin/tarn-clean
if ! readelf -l "$command" | grep -q 'Requesting program interpreter'; then
  echo "build-debs: the packaged command must link its libraries dynamically" >&2
  exit 1
fi

# The one licence of everything the packages hold: the command and the
# library link RE2, libsodium, Vectorscan's runtime, the C++ runtime and the
# C library dynamically, so no other code is copied into them.
copyright() {
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: tarn-clean"
  echo
  echo "Files: *"
  sed -n 's/^Copyright (c) \(.*\)/Copyright: \1/p' "$src/LICENSE"
  echo "License: MIT"
  echo
  echo "License: MIT"
  # The licence text after its title and copyright line, as continuation
  # lines; an empty line becomes " .".
  sed -n '/^Permission is hereby granted/,$p' "$src/LICENSE" | sed 's/^$/./; s/^/ /'
}

# The dependencies of the ELF files given, from the shlibs of the packages
# that provide their libraries.
shlib_depends() {
  local work=$build/shlibdeps
  rm -rf "$work"
  mkdir -p "$work/debian"
  printf 'Source: tarn-clean\n\nPackage: tarn-clean\nArchitecture: any\n' >"$work/debian/control"
  (cd "$work" && dpkg-shlibdeps -O "$@" 2>/dev/null) | sed -n 's/^shlibs:Depends=//p'
}

# PACKAGE SECTION DEPENDS MULTI_ARCH SYNOPSIS, the long description on stdin.
make_deb() {
  local package=$1 section=$2 depends=$3 multi_arch=$4 synopsis=$5
  local root=$stage/$package
  local doc=$root/usr/share/doc/$package
  mkdir -p "$doc" "$root/DEBIAN"
  copyright >"$doc/copyright"
  gzip -9n <"$changelog" >"$doc/changelog.gz"
  find "$root/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} + 2>/dev/null || true
  find "$root" -type d -exec chmod 0755 {} +
  find "$root" -type f -exec chmod 0644 {} +
  [ -d "$root/usr/bin" ] && chmod 0755 "$root"/usr/bin/*
  {
    echo "Package: $package"
    echo "Version: $version"
    echo "Architecture: $arch"
    [ -n "$multi_arch" ] && echo "Multi-Arch: $multi_arch"
    echo "Maintainer: $maintainer"
    echo "Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)"
    [ -n "$depends" ] && echo "Depends: $depends"
    echo "Section: $section"
    echo "Priority: optional"
    echo "Description: $synopsis"
    sed 's/^$/./; s/^/ /'
  } >"$root/DEBIAN/control"
  (cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
  chmod 0644 "$root"/DEBIAN/*
  local deb=$out/${package}_${version}_${arch}.deb
  dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
  echo "$deb"
}

strip --remove-section=.comment --remove-section=.note "$command"
shared=$stage/$library/usr/lib/$multiarch/$soname
shared=$(readlink -f "$shared")
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$shared"
mkdir -p "$stage/$library/DEBIAN"
echo "libtarn $soversion $library (>= $version)" >"$stage/$library/DEBIAN/shlibs"
echo "activate-noawait ldconfig" >"$stage/$library/DEBIAN/triggers"

about="tarn-clean cleans one excerpt of a conversation between a user and an AI
coding agent (a candidate, JSON) into a privacy-cleaned, size-bounded JSON
packet that is safe to share: agent scaffolding removed; credentials, keys,
tokens, e-mail addresses, phone numbers, unsafe URLs and local paths
redacted; texts clipped; speakers aliased; and a stable identity derived
with SHA-256."

make_deb tarn-clean utils "$(shlib_depends "$command")" "" \
  "privacy cleaning of AI coding conversations into shareable packets" <<TEXT
$about

This package holds the command, a filter between standard input and
standard output that a host starts once per packet. Its output, messages
and exit statuses are fixed byte for byte.
TEXT

make_deb "$library" libs "$(shlib_depends "$shared")" same \
  "privacy cleaning of AI coding conversations (shared library)" <<TEXT
$about

This package holds the shared library, for C++ hosts that call the
cleaning in-process instead of starting the command.
TEXT

make_deb libtarn-dev libdevel "$library (= $version)" same \
  "privacy cleaning of AI coding conversations (development files)" <<TEXT
$about

This package holds what a C++23 host needs to build against the library:
the headers (tarn/tarn.h), the pkg-config module tarn and the CMake
package tarn (target tarn::tarn).
TEXT
