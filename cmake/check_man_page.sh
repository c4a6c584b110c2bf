#!/bin/sh
# SPDX-License-Identifier: MIT
# Renders the manual page at 80 columns, as man does on a terminal of that
# width, and requires every literal example and path to come out whole, so
# that a copied example works, no word to be hyphenated, and the sections
# in the usual order of a command's manual page.
#   check_man_page.sh MAN_PAGE
set -eu
page=$1
rendered=$(groff -man -Tutf8 -rLL=80n "$page" 2>/dev/null | sed 's/.\x08//g')
for literal in \
  '{"redactions":3,"omissions":1,"lossyConversions":0,"truncated":true}' \
  'tarn-clean clean --protocol 1 < candidate.json > packet.json 2> report.txt' \
  'tarn-clean clean --protocol 1 --rules extended < candidate.json > packet.json' \
  '/usr/share/doc/tarn-clean/copyright' '/usr/share/doc/tarn-clean/README.md'; do
  printf '%s\n' "$rendered" | grep -qF -- "$literal" ||
    { echo "the manual page breaks: $literal"; exit 1; }
done
# groff marks a hyphenated line end with U+2010.
if printf '%s\n' "$rendered" | grep -q "$(printf '\342\200\220')\$"; then
  echo "the manual page hyphenates:"
  printf '%s\n' "$rendered" | grep "$(printf '\342\200\220')\$"
  exit 1
fi
sections=$(printf '%s\n' "$rendered" | grep -E '^[A-Z][A-Z ]+$' | tr '\n' ',')
expected='NAME,SYNOPSIS,DESCRIPTION,OPTIONS,EXIT STATUS,ENVIRONMENT,FILES,EXAMPLES,AUTHORS,COPYRIGHT,SEE ALSO,'
[ "$sections" = "$expected" ] || { echo "the manual page's sections: $sections"; exit 1; }
echo "ok: the manual page renders whole at 80 columns, unhyphenated, its sections in order"
