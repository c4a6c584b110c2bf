#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the README's library example by each route the README gives, with
# the README's own words: its pkg-config command line and its two CMake
# projects (find_package against an installed prefix, and add_subdirectory
# of this source tree with a shared library and the subproject options the
# README shows), then runs each program on the bundled candidate.
#   check_library_routes.sh BUILD_DIR SOURCE_DIR
set -eu
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
scratch=$build/library-routes
prefix=$scratch/prefix
rm -rf "$scratch"
mkdir -p "$scratch"
cmake --install "$build" --prefix "$prefix" >/dev/null

. "$src/cmake/readme_routes.sh"

# The example's output must show the options at work.
check_output() {
  "$1" <"$src/examples/candidate.json" >"$1.out"
  grep -q 'config/\[REDACTED\]\.yaml' "$1.out"
  grep -q '"omissions":2' "$1.out"
  echo "ok: $2"
}

# pkg-config, from an installed prefix.
mkdir -p "$scratch/pkg-config/examples"
cp "$src/examples/library_example.cc" "$scratch/pkg-config/examples/"
command=$(readme_block pkg-config)
[ -n "$command" ]
(cd "$scratch/pkg-config" && PKG_CONFIG_PATH=$prefix/lib/pkgconfig sh -c "$command")
# The flags name the language level and the prefix's include folder alone.
# shellcheck disable=SC2046
set -- $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags-only-I tarn)
test $# -eq 1 && test "$(realpath "${1#-I}")" = "$(realpath "$prefix/include")"
PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags tarn | grep -q -- '-std=c++23'
check_output "$scratch/pkg-config/library_example" "pkg-config"

# find_package, from the same prefix.
mkdir -p "$scratch/find-package"
readme_block find_package >"$scratch/find-package/CMakeLists.txt"
cp "$src/examples/library_example.cc" "$scratch/find-package/"
cmake -S "$scratch/find-package" -B "$scratch/find-package/build" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/find-package/build" >/dev/null
check_output "$scratch/find-package/build/library_example" "find_package"

# find_package(tarn QUIET) on a machine without RE2 reports tarn as not
# found and lets the caller's configuration go on.
mkdir -p "$scratch/quiet" "$scratch/no-pkgconfig"
cat >"$scratch/quiet/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(quiet LANGUAGES CXX)
find_package(tarn QUIET)
if(tarn_FOUND)
  message(FATAL_ERROR "tarn was found without RE2")
endif()
CMAKE
PKG_CONFIG_LIBDIR=$scratch/no-pkgconfig PKG_CONFIG_PATH= cmake -S "$scratch/quiet" \
  -B "$scratch/quiet/build" -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/quiet/log" 2>&1 ||
  { cat "$scratch/quiet/log"; exit 1; }
if grep -qi 'error\|warning' "$scratch/quiet/log"; then cat "$scratch/quiet/log"; exit 1; fi
echo "ok: find_package(tarn QUIET) without RE2"

# add_subdirectory of this tree, shared.
mkdir -p "$scratch/subproject"
readme_block add_subdirectory >"$scratch/subproject/CMakeLists.txt"
cp "$src/examples/library_example.cc" "$scratch/subproject/"
ln -s "$src" "$scratch/subproject/tarn-clean"
cmake -S "$scratch/subproject" -B "$scratch/subproject/build" -DBUILD_SHARED_LIBS=ON >/dev/null
cmake --build "$scratch/subproject/build" -j "$(nproc)" >/dev/null
# The library is shared, with a versioned soname; neither a test nor the
# command was built, and the host's install holds nothing of tarn's.
readelf -d "$scratch/subproject/build/library_example" | grep -q 'NEEDED.*libtarn\.so\.'
test ! -e "$scratch/subproject/build/tarn-clean/tarn_tests"
test ! -e "$scratch/subproject/build/tarn-clean/tarn-clean"
cmake --install "$scratch/subproject/build" --prefix "$scratch/subproject/installed" >/dev/null
test -z "$(find "$scratch/subproject/installed" -type f 2>/dev/null)" ||
  { echo "the host's install holds tarn's files"; exit 1; }
check_output "$scratch/subproject/build/library_example" "add_subdirectory (shared)"
