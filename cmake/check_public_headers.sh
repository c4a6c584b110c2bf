#!/bin/sh
# SPDX-License-Identifier: MIT
# Compiles each public header on its own, as a host would include it, with
# the host-side warnings a demanding user turns on.
#   check_public_headers.sh COMPILER SOURCE_DIR BUILD_DIR
set -eu
compiler=$1
src=$2
build=$3
for header in "$src"/include/tarn/*.h "$build"/include/tarn/*.h; do
  name=$(basename "$header")
  printf '#include <tarn/%s>\nint main() { return 0; }\n' "$name" |
    $compiler -std=c++23 -Wall -Wextra -Wpedantic -Werror -fsyntax-only \
      -I"$src/include" -I"$build/include" -x c++ - ||
    { echo "tarn/$name does not compile on its own"; exit 1; }
done
echo "ok: every public header compiles alone with $compiler"
