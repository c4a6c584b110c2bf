#!/bin/sh
# Installs the build tree into a scratch prefix and builds an outside
# program against the installed headers and library alone, the way the
# README tells a host to.
set -eu
build_dir=$1
example=$2
prefix=$build_dir/install-check
rm -rf "$prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/tarn-clean"
test -f "$prefix/share/man/man1/tarn-clean.1"
pcdir=$(dirname "$(find "$prefix" -name tarn.pc)")
# The .pc file names the prefix it was configured for; point it here.
flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --define-variable=prefix="$prefix" --static --cflags --libs tarn)
# shellcheck disable=SC2086
${CXX:-c++} -std=c++23 "$example" $flags -o "$prefix/example"
echo "installed library builds"
