#!/bin/sh
# SPDX-License-Identifier: MIT
# Every source, build and script file of the project names its licence in
# its first lines, as "SPDX-License-Identifier: MIT". The vendored test
# data keeps its own licence, and the examples are meant to be copied into
# a host's code as they stand.
#   check_licence_headers.sh SOURCE_DIR
set -eu
cd "$1"
missing=$(find src include bench fuzz cmake scripts tools .ci -type f \
  \( -name '*.h' -o -name '*.cc' -o -name '*.in' -o -name '*.sh' -o -name '*.cmake' \
  -o -name 'CMakeLists.txt' -o -name '*.dict' -o -name '*.gp' -o -name run \) \
  ! -name '*.pc.in' ! -path 'fuzz/corpus/*' ! -path 'fuzz/regressions/*' |
  while read -r file; do
    head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT' || echo "$file"
  done)
for file in CMakeLists.txt Makefile; do
  head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT' || missing="$missing $file"
done
if [ -n "$missing" ]; then
  echo "no licence line in:" $missing
  exit 1
fi
echo "ok: every file names its licence"
