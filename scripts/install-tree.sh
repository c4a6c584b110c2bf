#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `make install` and `make uninstall`: installs a build tree under a prefix
# and records, in the build tree, the prefix, every file written and every
# folder the install created; uninstalls exactly that, removing the created
# folders once they are empty (a folder that existed before is kept).
#   scripts/install-tree.sh install BUILD_DIR PREFIX
#   scripts/install-tree.sh uninstall BUILD_DIR [PREFIX]
# Uninstalling with a PREFIX other than the recorded one is refused.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: install-tree.sh install|uninstall BUILD_DIR [PREFIX]" >&2; exit 2; }
action=$1
build=$2
files=$build/installed-files.txt
dirs=$build/installed-dirs.txt
prefix_record=$build/installed-prefix.txt

case $action in
  install)
    [ $# -eq 3 ] && [ -n "$3" ] || { echo "install-tree: no prefix given" >&2; exit 2; }
    prefix=$(realpath -m "$3")
    if [ -f "$prefix_record" ] && [ "$(cat "$prefix_record")" != "$prefix" ]; then
      echo "tarn is installed from $build into $(cat "$prefix_record");" \
        "run make uninstall PREFIX=$(cat "$prefix_record") first" >&2
      exit 2
    fi
    # The folders an install writes into, found by installing into a scratch
    # root first; those missing under the prefix now are the ones it creates.
    stage=$build/install-stage
    rm -rf "$stage"
    DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
    created=$(
      cd "$stage$prefix" && find . -type d | while read -r dir; do
        path=$(realpath -m "$prefix/$dir")
        [ -d "$path" ] || echo "$path"
      done
      # The prefix's own missing parents are created too.
      parent=$(dirname "$prefix")
      while [ ! -d "$parent" ]; do
        echo "$parent"
        parent=$(dirname "$parent")
      done
    )
    rm -rf "$stage"
    cmake --install "$build" --prefix "$prefix"
    # A repeated install keeps the folders the first one created.
    { [ -f "$dirs" ] && cat "$dirs"; [ -n "$created" ] && echo "$created"; } |
      sort -ru >"$dirs.new" || true
    mv "$dirs.new" "$dirs"
    # CMake's own manifest is overwritten by every install (the tests'
    # scratch installs too), so the list is kept apart.
    cp "$build/install_manifest.txt" "$files"
    echo "$prefix" >"$prefix_record"
    ;;
  uninstall)
    if [ ! -f "$prefix_record" ]; then
      echo "nothing installed from $build" >&2
      exit 1
    fi
    installed=$(cat "$prefix_record")
    if [ $# -ge 3 ] && [ -n "$3" ] && [ "$(realpath -m "$3")" != "$installed" ]; then
      echo "tarn was installed from $build into $installed, not $(realpath -m "$3");" \
        "nothing removed (make uninstall PREFIX=$installed removes it)" >&2
      exit 2
    fi
    xargs -d '\n' rm -fv <"$files"
    # Deepest first, so that a folder's created subfolders go before it.
    while read -r dir; do
      rmdir "$dir" 2>/dev/null && echo "removed folder '$dir'" || true
    done <"$dirs"
    rm -f "$files" "$dirs" "$prefix_record"
    ;;
  *)
    echo "install-tree: unknown action '$action' (install or uninstall)" >&2
    exit 2
    ;;
esac
