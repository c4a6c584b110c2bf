#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz and runs each of them for
# FUZZ_SECONDS (default 60), all at once, one process per target. Seeds and
# earlier findings are copied into a scratch corpus under build-fuzz, so the
# repository is never written. Exits non-zero when any target reports a
# crash, a leak, a time-out or a sanitizer error.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds=${FUZZ_SECONDS:-60}
targets=(decode clean_text build run extended)

# The longest input each target is given: text targets get up to 64 KiB,
# the run target one control byte more.
declare -A max_len=([decode]=65536 [clean_text]=65537 [build]=65536 [run]=65537 [extended]=65537)
declare -A dict=([decode]=json [clean_text]=text [build]=text [run]=json [extended]=text)

"$root/scripts/install-deps.sh" build fuzz
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARN_FUZZ=ON -DTARN_TESTS=OFF >/dev/null
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-4}" --target "${targets[@]/#/fuzz_}"

symbolizer=$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

pids=()
for t in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$t"
  artifacts="$build/fuzz-artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  cp "$root/fuzz/corpus/$t"/* "$corpus"/
  if [ -d "$root/fuzz/regressions/$t" ]; then cp "$root/fuzz/regressions/$t"/* "$corpus"/; fi
  "$build/fuzz/fuzz_$t" "$corpus" -max_total_time="$seconds" -max_len="${max_len[$t]}" \
    -dict="$root/fuzz/dict/${dict[$t]}.dict" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" \
    >"$build/fuzz-$t.log" 2>&1 &
  pids+=($!)
done

failed=0
printf '%-11s %-8s %12s %8s %8s\n' target result executions cov ft
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  log="$build/fuzz-$t.log"
  result=ok
  wait "${pids[$i]}" || { result=FAILED; failed=1; }
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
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
