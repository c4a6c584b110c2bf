#!/usr/bin/env bash
# Installs the Debian packages that tarn-clean needs, and nothing when they are
# all present. Usage: scripts/install-deps.sh [build|bench|fuzz]...
# "build" (the default) covers building and testing; "bench" adds the
# benchmark tools; "fuzz" adds the clang toolchain for fuzzing and sanitizers.
set -euo pipefail

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(build)

wanted=()
for group in "${groups[@]}"; do
  case "$group" in
    build) wanted+=(cmake make g++ pkg-config libre2-dev libsodium-dev libgtest-dev) ;;
    bench) wanted+=(libbenchmark-dev hyperfine time gnuplot-nox) ;;
    fuzz) wanted+=(clang-19 libclang-rt-19-dev) ;;
    *) echo "install-deps: unknown group '$group' (build, bench or fuzz)" >&2; exit 2 ;;
  esac
done

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present (${groups[*]})"
  exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
