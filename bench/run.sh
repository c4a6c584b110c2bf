#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `make bench`: builds tarn-clean in release mode, writes the benchmark
# corpora, runs the micro-benchmarks on the realistic 4 MiB candidate and
# times the whole process on every corpus, then prints one table, and last
# the detection figures of the extended rules (see below).
#
# `make detection` (bench/run.sh detection) prints only those: recall on
# synthetic credentials per family and paste context, and the cost in
# redactions on plain technical text, generated here from what the machine
# has (the documentation under /usr/share/doc, the headers under
# /usr/include, this repository's git log) plus testdata/plain-technical.txt.
#
# Targets are checked in print only: a slow run never fails. The script fails
# only when something cannot be built or run, or when tarn-clean refuses a
# corpus. Times on a shared machine move by tens of percent between runs;
# read the ratios, which are taken within one run.
#
# Every corpus is run with both rule sets: the table gives the time and the
# peak memory of each, and each rule set's worst hostile shape against the
# realistic candidate of the same size.
#
# Everything lands in build-bench/: corpus/ (the candidates), outputs/ (each
# corpus's packet and report line, with each rule set), outputs.sha256 (compared with
# outputs.baseline.sha256, which the first run writes; delete it after
# changing the corpora), micro.txt (the micro-benchmark report), table.txt,
# realistic.dat and realistic.png (time against input size).
#
# Environment: BENCH_MIN_RUNS (hyperfine runs per command, at least 10),
# BENCH_MIN_TIME (seconds per micro-benchmark repetition, default 0.2).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
corpus="$build/corpus"
outputs="$build/outputs"
min_runs=${BENCH_MIN_RUNS:-10}
if [ "$min_runs" -lt 10 ]; then min_runs=10; fi
min_time=${BENCH_MIN_TIME:-0.2}

say() { echo "bench: $*" >&2; }

"$root/scripts/install-deps.sh" build bench >&2

say "building (release) in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARN_BENCH=ON -DTARN_TESTS=OFF \
  -DTARN_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarn-clean tarn_corpus tarn_bench tarn_stdin_exec \
  tarn_detection >/dev/null
tarn="$build/tarn-clean"
stdin_exec="$build/bench/tarn_stdin_exec"

# Recall and precision of the extended rules, into $build/detection.txt.
detection() {
  local texts="$build/detection-texts"
  rm -rf "$texts"
  mkdir -p "$texts"
  git -C "$root" log --stat >"$texts/git-log.txt" 2>/dev/null || true
  cp "$root/testdata/plain-technical.txt" "$texts/"
  local roots=("$texts")
  for dir in /usr/share/doc /usr/include; do [ -d "$dir" ] && roots+=("$dir"); done
  say "detection figures of the extended rules (report in $build/detection.txt)"
  "$build/bench/tarn_detection" --samples 40 "${roots[@]}" >"$build/detection.txt"
}

if [ "${1:-}" = detection ]; then
  detection
  cat "$build/detection.txt"
  exit 0
fi

say "writing the corpora into $corpus"
rm -rf "$corpus" "$outputs"
mkdir -p "$outputs"
"$build/bench/tarn_corpus" "$corpus" >/dev/null

realistic=(realistic-16k realistic-256k realistic-1m realistic-2m realistic-4m)
adversarial=(unclosed-tag urls digit-runs hex-base64 secret-lines block-scalar quoted-paths
  one-item many-items secret-openers witnesses near-misses half-edited)
rule_sets=(standard extended)
names=("${realistic[@]}")
for kind in "${adversarial[@]}"; do names+=("$kind-2m" "$kind-4m"); done

# Every corpus must be accepted; its packet and report are kept so that a
# change to the code can be checked for identical output.
say "checking that tarn-clean accepts every corpus"
for name in "${names[@]}"; do
  for rules in "${rule_sets[@]}"; do
    out="$outputs/$name"
    [ "$rules" = standard ] || out="$out.$rules"
    if ! "$tarn" clean --protocol 1 --rules "$rules" <"$corpus/$name.json" >"$out.packet" \
      2>"$out.report"; then
      say "tarn-clean --rules $rules refused $name: $(cat "$out.report")"
      exit 1
    fi
  done
done
(cd "$outputs" && sha256sum -- *) >"$build/outputs.sha256"
if [ -f "$build/outputs.baseline.sha256" ]; then
  if cmp -s "$build/outputs.sha256" "$build/outputs.baseline.sha256"; then
    outputs_verdict="identical to outputs.baseline.sha256"
  else
    changed=$(diff "$build/outputs.baseline.sha256" "$build/outputs.sha256" | awk '/^>/ {print $3}' |
      tr '\n' ' ')
    outputs_verdict="CHANGED against outputs.baseline.sha256: $changed"
  fi
else
  cp "$build/outputs.sha256" "$build/outputs.baseline.sha256"
  outputs_verdict="saved as outputs.baseline.sha256 for later runs"
fi

say "micro-benchmarks on realistic-4m (report in $build/micro.txt)"
"$build/bench/tarn_bench" "$corpus/realistic-4m.json" --benchmark_color=false \
  --benchmark_min_time="$min_time" --benchmark_repetitions=5 \
  --benchmark_display_aggregates_only=true >"$build/micro.txt" 2>&1
micro() { awk -v key="$1" '$1 == key {print $2}' "$build/micro.txt"; }
floor_ms=$(micro floor/all-patterns)
floor_text_ms=$(micro floor/all-patterns-per-text)
clean_ms=$(micro pipeline/cleanText)
clean_extended_ms=$(micro pipeline/cleanText-extended)
decode_ms=$(micro decode/ParseCandidate)
scan_ms=$(micro prefilter/scan)

# Start-up in instructions, which unlike wall time at this scale does not
# move with process creation and machine noise.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$tarn" clean --protocol 1 <"$1" \
    2>&1 >/dev/null | awk '/Collected :/ {printf "%.2f", $4 / 1e6}'
}
say "counting start-up instructions (callgrind)"
example_minstr=$(instructions "$root/examples/candidate.json")
small_minstr=$(instructions "$corpus/realistic-16k.json")

# Median wall times in milliseconds of tarn-clean with each rule set and of
# `cat FILE` on each file of a group, measured in one hyperfine call so that
# the sizes of one kind are timed close together; then peak RSS in KiB.
#
# hyperfine runs both without a shell. tarn-clean reads its standard input,
# so tarn_stdin_exec opens the file for it and execs it; the cost of that
# extra exec (the median of `tarn_stdin_exec FILE true` less that of `true`,
# timed in the same call) is taken off tarn-clean's median.
declare -A tarn_ms ext_ms cat_ms rss_kib ext_rss_kib size
launcher_costs=()
measure() {
  local csv="$build/hyperfine.csv" log="$build/hyperfine.log" commands=() name i=0 launcher
  for name in "$@"; do
    commands+=(-n "tarn-clean $name" "'$stdin_exec' '$corpus/$name.json' '$tarn' clean --protocol 1")
  done
  for name in "$@"; do
    commands+=(-n "tarn-clean extended $name"
      "'$stdin_exec' '$corpus/$name.json' '$tarn' clean --protocol 1 --rules extended")
  done
  for name in "$@"; do commands+=(-n "cat $name" "cat '$corpus/$name.json'"); done
  commands+=(-n launcher "'$stdin_exec' '$corpus/$1.json' true" -n true true)
  if ! hyperfine -N --style none --warmup 3 --min-runs "$min_runs" --export-csv "$csv" \
    "${commands[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  median() { awk -F, -v row="$1" 'NR == row {printf "%.3f", $4 * 1000}' "$csv"; }
  launcher=$(awk -v a="$(median $((3 * $# + 2)))" -v b="$(median $((3 * $# + 3)))" \
    'BEGIN {printf "%.3f", a - b}')
  launcher_costs+=("$launcher")
  for name in "$@"; do
    tarn_ms[$name]=$(awk -v t="$(median $((i + 2)))" -v l="$launcher" 'BEGIN {printf "%.3f", t - l}')
    ext_ms[$name]=$(awk -v t="$(median $((i + 2 + $#)))" -v l="$launcher" \
      'BEGIN {printf "%.3f", t - l}')
    cat_ms[$name]=$(median $((i + 2 + 2 * $#)))
    i=$((i + 1))
    rss_kib[$name]=$(peak_rss "$corpus/$name.json" standard)
    ext_rss_kib[$name]=$(peak_rss "$corpus/$name.json" extended)
    size[$name]=$(stat -c %s "$corpus/$name.json")
  done
}

# The highest peak RSS of three runs of tarn-clean on file $1 with rule set $2.
peak_rss() {
  local peak=0 kib
  for _ in 1 2 3; do
    /usr/bin/time -v -o "$build/time.txt" "$tarn" clean --protocol 1 --rules "$2" <"$1" \
      >/dev/null 2>&1
    kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$build/time.txt")
    if [ "$kib" -gt "$peak" ]; then peak=$kib; fi
  done
  echo "$peak"
}

say "timing the whole process on ${#names[@]} corpora (hyperfine, at least $min_runs runs each)"
measure "${realistic[@]}"
for kind in "${adversarial[@]}"; do measure "$kind-2m" "$kind-4m"; done

# The realistic 4 MiB candidate with each rule set, timed in one call.
say "timing realistic-4m with --rules standard and --rules extended"
rules_csv="$build/hyperfine-rules.csv"
hyperfine -N --style none --warmup 3 --min-runs "$min_runs" --export-csv "$rules_csv" \
  -n standard "'$stdin_exec' '$corpus/realistic-4m.json' '$tarn' clean --protocol 1 --rules standard" \
  -n extended "'$stdin_exec' '$corpus/realistic-4m.json' '$tarn' clean --protocol 1 --rules extended" \
  >"$build/hyperfine-rules.log" 2>&1 || { cat "$build/hyperfine-rules.log" >&2; exit 1; }
rules_ms() { awk -F, -v row="$1" 'NR == row {printf "%.3f", $4 * 1000}' "$rules_csv"; }
standard_process_ms=$(rules_ms 2)
extended_process_ms=$(rules_ms 3)

# The table; a judgement against a target is a remark, never a failure.
# "x real" is a hostile shape's time against the realistic candidate of the
# same size, with the same rule set; "4M/2M" the 4 MiB time over the 2 MiB
# one; each with the standard rules, then the extended ones.
table="$build/table.txt"
# ratio ARRAY A B: ARRAY[A] / ARRAY[B] to two places.
ratio() {
  local -n times=$1
  awk -v a="${times[$2]}" -v b="${times[$3]}" 'BEGIN {printf "%.2f", a / b}'
}
{
  printf '%-18s %6s %8s %7s %6s %6s %7s %6s %6s %7s %6s %6s %7s %7s\n' corpus KiB "std ms" \
    "cat ms" "x cat" "MB/s" "RSS MiB" "4M/2M" "x real" "ext ms" "4M/2M" "x real" "ext RSS" \
    "cap MiB"
  for name in "${names[@]}"; do
    bytes=${size[$name]}
    growth="-" ext_growth="-" versus="-" ext_versus="-"
    if [[ $name == *-4m ]]; then
      growth=$(ratio tarn_ms "$name" "${name%-4m}-2m")
      ext_growth=$(ratio ext_ms "$name" "${name%-4m}-2m")
    fi
    if [[ $name != realistic-* ]]; then
      versus=$(ratio tarn_ms "$name" "realistic-${name##*-}")
      ext_versus=$(ratio ext_ms "$name" "realistic-${name##*-}")
    fi
    awk -v n="$name" -v bytes="$bytes" -v t="${tarn_ms[$name]}" -v c="${cat_ms[$name]}" \
      -v rss="${rss_kib[$name]}" -v g="$growth" -v v="$versus" -v e="${ext_ms[$name]}" \
      -v eg="$ext_growth" -v ev="$ext_versus" -v erss="${ext_rss_kib[$name]}" 'BEGIN {
        printf "%-18s %6.0f %8.2f %7.2f %6.2f %6.1f %7.1f %6s %6s %7.2f %6s %6s %7.1f %7.1f\n",
          n, bytes / 1024, t, c, t / c, bytes / 1e6 / (t / 1000), rss / 1024, g, v, e, eg, ev,
          erss / 1024, (3 * bytes + 20 * 1048576) / 1048576
      }'
  done
} >"$table"

# The targets, computed from the table and the micro-benchmarks.
verdict() { awk -v v="$1" -v max="$2" 'BEGIN {print (v <= max ? "ok" : "MISSED")}'; }
worst() { sort -k2 -g | tail -1; }
pipeline_ratio=$(awk -v c="$clean_ms" -v f="$floor_ms" 'BEGIN {printf "%.2f", c / f}')
run_floor_ratio=$(awk -v t="${tarn_ms[realistic-4m]}" -v f="$floor_ms" 'BEGIN {printf "%.2f", t / f}')
pipeline_text_ratio=$(awk -v c="$clean_ms" -v f="$floor_text_ms" 'BEGIN {printf "%.2f", c / f}')
process_floor=$(awk -v f="$floor_ms" -v r="${cat_ms[realistic-4m]}" -v d="$decode_ms" \
  'BEGIN {printf "%.2f", f + r + d}')
process_ratio=$(awk -v t="${tarn_ms[realistic-4m]}" -v p="$process_floor" \
  'BEGIN {printf "%.2f", t / p}')
extended_ratio=$(awk -v e="$clean_extended_ms" -v c="$clean_ms" 'BEGIN {printf "%.2f", e / c}')
extended_process_ratio=$(awk -v e="$extended_process_ms" -v s="$standard_process_ms" \
  'BEGIN {printf "%.2f", e / s}')
startup_ratio=$(awk -v t="${tarn_ms[realistic-16k]}" -v c="${cat_ms[realistic-16k]}" \
  'BEGIN {printf "%.2f", t / c}')
# worst_growth ARRAY and worst_adversary ARRAY: the name and value of the
# worst 4 MiB / 2 MiB time, and of the worst hostile shape against realistic
# text of its size, in the times of ARRAY.
worst_growth() {
  local -n times=$1
  for name in "${names[@]}"; do
    [[ $name == *-4m ]] || continue
    awk -v n="${name%-4m}" -v a="${times[$name]}" -v b="${times[${name%-4m}-2m]}" \
      'BEGIN {printf "%s %.2f\n", n, a / b}'
  done | worst
}
worst_adversary() {
  local -n times=$1
  for kind in "${adversarial[@]}"; do
    for suffix in 2m 4m; do
      awk -v n="$kind-$suffix" -v a="${times[$kind-$suffix]}" -v b="${times[realistic-$suffix]}" \
        'BEGIN {printf "%s %.2f\n", n, a / b}'
    done
  done | worst
}
read -r linear_name linear < <(worst_growth tarn_ms)
read -r ext_linear_name ext_linear < <(worst_growth ext_ms)
read -r adversary_name adversary < <(worst_adversary tarn_ms)
read -r ext_adversary_name ext_adversary < <(worst_adversary ext_ms)
read -r memory_name memory < <(for name in "${names[@]}"; do
  awk -v n="$name" -v rss="${rss_kib[$name]}" -v bytes="${size[$name]}" \
    'BEGIN {printf "%s %.2f\n", n, rss * 1024 / (3 * bytes + 20 * 1048576)}'
done | worst)
read -r ext_memory_name ext_memory < <(for name in "${names[@]}"; do
  awk -v n="$name" -v rss="${ext_rss_kib[$name]}" -v bytes="${size[$name]}" \
    'BEGIN {printf "%s %.2f\n", n, rss * 1024 / (3 * bytes + 20 * 1048576)}'
done | worst)

{
  echo
  echo "micro-benchmarks on realistic-4m (medians, ms): floor $floor_ms" \
    "(text by text $floor_text_ms), prefilter scan $scan_ms, cleanText $clean_ms" \
    "(extended rules $clean_extended_ms), decode $decode_ms"
  echo "realistic-4m whole run ${tarn_ms[realistic-4m]} ms beside the floor $floor_ms ms" \
    "(one find-all pass per pattern) and the prefilter's own scan $scan_ms ms"
  printf '%-58s %6s  %s\n' "realistic-4m whole run / floor <= 0.4" "$run_floor_ratio" \
    "$(verdict "$run_floor_ratio" 0.4)"
  printf '%-58s %6s  %s\n' "pipeline/floor (cleanText over all texts / floor) <= 0.4" \
    "$pipeline_ratio" "$(verdict "$pipeline_ratio" 0.4)"
  printf '%-58s %6s  %s\n' "  the same against the floor taken text by text" \
    "$pipeline_text_ratio" "$(verdict "$pipeline_text_ratio" 1.3)"
  printf '%-58s %6s  %s\n' "realistic-4m process / (floor + cat + decode) <= 1.3" \
    "$process_ratio" "$(verdict "$process_ratio" 1.3)"
  printf '%-58s %6s  %s\n' "cleanText extended / standard rules <= 1.1" "$extended_ratio" \
    "$(verdict "$extended_ratio" 1.1)"
  printf '%-58s %6s  %s\n' "realistic-4m process, --rules extended / standard <= 1.1" \
    "$extended_process_ratio" "$(verdict "$extended_process_ratio" 1.1)"
  printf '%-58s %6s  %s\n' "realistic-16k process / cat <= 3" "$startup_ratio" \
    "$(verdict "$startup_ratio" 3)"
  printf '%-58s %6s  %s\n' "example candidate, million instructions <= 3" "$example_minstr" \
    "$(verdict "$example_minstr" 3)"
  printf '%-58s %6s  %s\n' "realistic-16k, million instructions <= 5" "$small_minstr" \
    "$(verdict "$small_minstr" 5)"
  printf '%-58s %6s  %s\n' "worst 4 MiB / 2 MiB time <= 2.2 ($linear_name)" "$linear" \
    "$(verdict "$linear" 2.2)"
  printf '%-58s %6s  %s\n' "  the same, extended rules ($ext_linear_name)" "$ext_linear" \
    "$(verdict "$ext_linear" 2.2)"
  printf '%-58s %6s  %s\n' "worst hostile / realistic of its size <= 2 ($adversary_name)" \
    "$adversary" "$(verdict "$adversary" 2)"
  printf '%-58s %6s  %s\n' "  the same, extended rules ($ext_adversary_name)" \
    "$ext_adversary" "$(verdict "$ext_adversary" 2)"
  printf '%-58s %6s  %s\n' "worst peak RSS / (3 x input + 20 MiB) <= 1 ($memory_name)" "$memory" \
    "$(verdict "$memory" 1)"
  printf '%-58s %6s  %s\n' "  the same, extended rules ($ext_memory_name)" "$ext_memory" \
    "$(verdict "$ext_memory" 1)"
  echo "tarn ms less the launcher's own exec, per group: ${launcher_costs[*]} ms"
  echo "outputs: $outputs_verdict"
} >>"$table"
cat "$table"

# Time against input size for the realistic corpora.
data="$build/realistic.dat"
{
  echo "# bytes tarn_ms cat_ms"
  for name in "${realistic[@]}"; do echo "${size[$name]} ${tarn_ms[$name]} ${cat_ms[$name]}"; done
} >"$data"
gnuplot -e "datafile='$data'; outfile='$build/realistic.png'" "$root/bench/plot.gp"
say "plot: $build/realistic.png"

detection
cat "$build/detection.txt"
