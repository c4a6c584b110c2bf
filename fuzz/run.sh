#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets in build-fuzz and runs each of them for
# FUZZ_SECONDS (default 60), all at once, one process per target. A target
# that made fewer than FUZZ_MIN_RUNS executions (default 50000) in that
# time, on a slow or small machine, goes on from its corpus until it has
# made them. Seeds and earlier findings are copied into a scratch corpus
# under build-fuzz, so the repository is never written. Exits non-zero when
# any target reports a crash, a leak, a time-out or a sanitizer error.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds=${FUZZ_SECONDS:-60}
min_runs=${FUZZ_MIN_RUNS:-50000}
targets=(decode clean_text build run reference extended)

# The longest input each target is given: text targets get up to 64 KiB,
# the run target one control byte more.
declare -A max_len=([decode]=65536 [clean_text]=65537 [build]=65536 [run]=65537 [reference]=65537
  [extended]=65537)
declare -A dict=([decode]=json [clean_text]=text [build]=text [run]=json [reference]=text
  [extended]=text)

"$root/scripts/install-deps.sh" build fuzz
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARN_FUZZ=ON -DTARN_TESTS=OFF >/dev/null
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-4}" --target "${targets[@]/#/fuzz_}" fuzz_dictionary

# The text dictionary: what stands around matches, and the head and the
# examples of every rule, taken from the rule table.
mkdir -p "$build/dict"
cp "$root/fuzz/dict/json.dict" "$build/dict/json.dict"
{ cat "$root/fuzz/dict/text.dict"; ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/fuzz_dictionary"; } \
  >"$build/dict/text.dict"

symbolizer=$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One libFuzzer session of target $1 on its corpus; the remaining arguments
# say when it stops.
fuzz_session() {
  local t=$1
  shift
  "$build/fuzz/fuzz_$t" "$build/fuzz-corpus/$t" "$@" -max_len="${max_len[$t]}" \
    -dict="$build/dict/${dict[$t]}.dict" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-artifacts/$t/"
}

# The executions of every session in a log, added up.
executions() {
  sed -n 's/^stat::number_of_executed_units: *//p' "$1" | awk '{ n += $1 } END { print n + 0 }'
}

fuzz_target() {
  local t=$1 log="$build/fuzz-$1.log"
  fuzz_session "$t" -max_total_time="$seconds" >"$log" 2>&1 || return 1
  local made
  made=$(executions "$log")
  if [ "$made" -lt "$min_runs" ]; then
    fuzz_session "$t" -runs=$((min_runs - made)) >>"$log" 2>&1 || return 1
  fi
}

pids=()
for t in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$t"
  mkdir -p "$corpus" "$build/fuzz-artifacts/$t"
  cp "$root/fuzz/corpus/$t"/* "$corpus"/
  if [ -d "$root/fuzz/regressions/$t" ]; then cp "$root/fuzz/regressions/$t"/* "$corpus"/; fi
  fuzz_target "$t" &
  pids+=($!)
done

failed=0
printf '%-11s %-8s %12s %8s %8s\n' target result executions cov ft
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  log="$build/fuzz-$t.log"
  result=ok
  wait "${pids[$i]}" || { result=FAILED; failed=1; }
  runs=$(executions "$log")
  # The last status line carries the coverage: "#N DONE cov: C ft: F ...".
  status=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$status")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$status")
  printf '%-11s %-8s %12s %8s %8s\n' "$t" "$result" "${runs:-?}" "${cov:-?}" "${ft:-?}"
  if [ "$result" = FAILED ]; then
    echo "  see $log; inputs in $build/fuzz-artifacts/$t/" >&2
    grep -E 'ERROR|property broken|SUMMARY' "$log" | head -n 5 >&2 || true
  fi
done
exit "$failed"
