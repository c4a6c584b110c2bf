#!/bin/sh
# SPDX-License-Identifier: MIT
# Renders the manual page at 80 columns, as man does on a terminal of that
# width, and requires every literal example to come out whole, so that a
# copied example works.
#   check_man_page.sh MAN_PAGE
set -eu
page=$1
rendered=$(groff -man -Tutf8 -rLL=80n "$page" 2>/dev/null | sed 's/.\x08//g')
for literal in \
  '{"redactions":3,"omissions":1,"lossyConversions":0,"truncated":true}' \
  'tarn-clean clean --protocol 1 < candidate.json > packet.json 2> report.txt' \
  'tarn-clean clean --protocol 1 --rules extended < candidate.json > packet.json'; do
  printf '%s\n' "$rendered" | grep -qF -- "$literal" ||
    { echo "the manual page breaks: $literal"; exit 1; }
done
echo "ok: the manual page's examples render whole at 80 columns"
