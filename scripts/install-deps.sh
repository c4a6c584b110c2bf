#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that tarn-clean needs and generates the locales
# its tests switch to, and does nothing when all are present.
# Usage: scripts/install-deps.sh [build|bench|fuzz]...
# "build" (the default) covers building and testing, including a locale with a
# decimal comma, the tools that build the Debian packages (dpkg-dev),
# lintian, which the package test holds them to, and clang-format, which the
# format test runs; "bench" adds the benchmark tools; "fuzz" adds the clang
# toolchain for fuzzing and sanitizers.
set -euo pipefail

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(build)

wanted=()
wanted_locales=()
for group in "${groups[@]}"; do
  case "$group" in
    build)
      wanted+=(cmake make g++ pkg-config libre2-dev libvectorscan-dev libsodium-dev libgtest-dev locales groff-base
        dpkg-dev lintian clang-format)
      wanted_locales+=(de_DE.UTF-8)
      ;;
    bench) wanted+=(libbenchmark-dev hyperfine time gnuplot-nox valgrind) ;;
    fuzz) wanted+=(clang-19 libclang-rt-19-dev) ;;
    *) echo "install-deps: unknown group '$group' (build, bench or fuzz)" >&2; exit 2 ;;
  esac
done

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done

# locale -a writes de_DE.UTF-8 as de_DE.utf8: compare without case or hyphens.
normalize() { tr 'A-Z' 'a-z' | tr -d -- '-'; }
available_locales=$(locale -a 2>/dev/null | normalize || true)
missing_locales=()
for name in "${wanted_locales[@]}"; do
  grep -qxF "$(normalize <<<"$name")" <<<"$available_locales" || missing_locales+=("$name")
done

if [ ${#missing[@]} -eq 0 ] && [ ${#missing_locales[@]} -eq 0 ]; then
  echo "install-deps: all packages and locales present (${groups[*]})"
  exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
for name in "${missing_locales[@]}"; do
  echo "install-deps: generating locale $name"
  # de_DE.UTF-8 is built from the source locale de_DE and the charmap UTF-8.
  "${sudo[@]}" localedef -i "${name%%.*}" -f "${name#*.}" "$name"
done
