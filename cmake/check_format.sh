#!/bin/sh
# SPDX-License-Identifier: MIT
# Every C++ file the repository tracks reads as the root .clang-format lays
# it out, so a change's diff holds what it changed and nothing a formatter
# would move.
#   check_format.sh SOURCE_DIR CLANG_FORMAT
set -eu
cd "$1"
files=$(find src include bench fuzz examples tools \( -name '*.h' -o -name '*.cc' \) | sort)
# shellcheck disable=SC2086
if ! "$2" --dry-run --Werror $files; then
  echo "not laid out as .clang-format asks: run clang-format -i on the files above"
  exit 1
fi
echo "ok: every C++ file is formatted"
