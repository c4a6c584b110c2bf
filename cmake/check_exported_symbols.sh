#!/bin/sh
# SPDX-License-Identifier: MIT
# Lists the dynamic symbols a shared libtarn defines and fails on any that
# include/tarn does not declare public: each must be a function declared
# with TARN_EXPORT in the namespace it lives in, a member of a class
# declared with TARN_EXPORT, or the type information or virtual table of
# such a class. TARN_EXPORT itself belongs to the public headers alone.
#   check_exported_symbols.sh LIBTARN_SO SOURCE_DIR
set -eu
library=$1
src=$2
headers="$src/include/tarn/*.h $src/cmake/version.h.in"

if grep -rln 'TARN_EXPORT' "$src/src" "$src/tools" >/dev/null 2>&1; then
  echo "TARN_EXPORT outside the public headers:"
  grep -rln 'TARN_EXPORT' "$src/src" "$src/tools"
  exit 1
fi

# Every "namespace::Name" that a public header declares with TARN_EXPORT: a
# function (the name before its parenthesis) or a class. A declaration
# may span lines; its name is on the line that carries the macro.
# shellcheck disable=SC2086
public=$(awk '
  /^namespace [A-Za-z_:]+ \{/ { ns = $2 }
  /^}  \/\/ namespace/ { ns = "" }
  /TARN_EXPORT/ && !/#define/ {
    line = $0
    if (match(line, /(class|struct) TARN_EXPORT [A-Za-z_0-9]+/)) {
      n = split(substr(line, RSTART, RLENGTH), w, " ")
      print ns "::" w[n] " class"
    } else if (match(line, /[A-Za-z_0-9]+\(/)) {
      print ns "::" substr(line, RSTART, RLENGTH - 1) " function"
    }
  }' $headers | sort -u)

symbols=$(nm -D --defined-only "$library" | awk '{ print $NF }')
count=$(printf '%s\n' "$symbols" | grep -c . || true)
undeclared=$(printf '%s\n' "$symbols" | c++filt | awk -v public="$public" '
  BEGIN {
    n = split(public, lines, "\n")
    for (i = 1; i <= n; i++) { split(lines[i], f, " "); kind[f[1]] = f[2] }
  }
  function owner(q,    i) { i = match(q, /::[A-Za-z_0-9~]+$/); return substr(q, 1, i - 1) }
  function last(q,    i) { i = match(q, /::[A-Za-z_0-9~]+$/); return substr(q, i + 2) }
  {
    symbol = $0
    if (sub(/^(typeinfo name for|typeinfo for|vtable for) /, "", symbol)) {
      ok = kind[symbol] == "class"
    } else {
      q = symbol
      sub(/\(.*/, "", q)
      gsub(/\[abi:[a-z0-9]+\]/, "", q)
      ok = kind[q] == "function" || kind[owner(q)] == "class"
    }
    if (!ok) print "  " $0
  }')
echo "libtarn exports $count symbols"
if [ -n "$undeclared" ]; then
  echo "exported but not declared public in include/tarn:"
  printf '%s\n' "$undeclared"
  exit 1
fi
echo "ok: every exported symbol is declared public"
