#!/usr/bin/env bash
# Runs every libFuzzer target for SECONDS each; fails on any crash, leak, timeout or
# out-of-memory, leaving the offending input in BUILD-DIR/fuzz-artifacts/.
#   scripts/fuzz.sh BUILD-DIR [SECONDS]
# Seeds: fuzz/corpus/<target>/ and the test fixtures that fit the target (the JSON parsing suite;
# the PNG suite and the hostile PNGs, read recursively). New inputs found while fuzzing go to
# BUILD-DIR/fuzz-corpus/<target>/, never into the source tree.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ]; then
  echo "usage: scripts/fuzz.sh BUILD-DIR [SECONDS]" >&2
  exit 2
fi
build=$1
seconds=${2:-60}
case "$seconds" in
  '' | *[!0-9]*) echo "fuzz: SECONDS must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac

declare -A seeds=(
  [fuzz_widget_data]="fuzz/corpus/fuzz_widget_data tests/fixtures/json-test-suite/test_parsing"
  [fuzz_picture]="tests/fixtures/png"
  [fuzz_color_from_hex]="fuzz/corpus/fuzz_color_from_hex"
  [fuzz_render_road]="fuzz/corpus/fuzz_render_road"
)
declare -A dictionaries=(
  [fuzz_widget_data]=fuzz/widget_data.dict
  [fuzz_picture]=fuzz/png.dict
  [fuzz_color_from_hex]=""
  [fuzz_render_road]=fuzz/widget_data.dict
)

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/cmake/lsan.supp:${LSAN_OPTIONS:-}"

mkdir -p "$build/fuzz-artifacts"
status=0
for target in fuzz_widget_data fuzz_picture fuzz_color_from_hex fuzz_render_road; do
  program="$build/fuzz/$target"
  if [ ! -x "$program" ]; then
    echo "fuzz: $program is missing; build it with: cmake --build $build --target $target" >&2
    status=1
    continue
  fi
  work="$build/fuzz-corpus/$target"
  mkdir -p "$work"
  corpora=("$work")
  for dir in ${seeds[$target]}; do
    if [ -d "$dir" ]; then
      corpora+=("$dir")
    else
      echo "fuzz: seed folder $dir not found; going on without it" >&2
    fi
  done
  options=()
  [ -n "${dictionaries[$target]}" ] && options+=(-dict="${dictionaries[$target]}")
  echo "fuzz: $target for ${seconds}s" >&2
  if ! "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      "${options[@]}" -print_final_stats=1 \
      -artifact_prefix="$build/fuzz-artifacts/$target-" "${corpora[@]}" \
      >"$build/fuzz-artifacts/$target.log" 2>&1; then
    echo "fuzz: $target FAILED; log: $build/fuzz-artifacts/$target.log" >&2
    tail -n 40 "$build/fuzz-artifacts/$target.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$build/fuzz-artifacts/$target.log" >&2 || true
  fi
done
exit $status
