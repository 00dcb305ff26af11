#!/usr/bin/env bash
# Benchmarks: the in-process Google Benchmark cases, then the whole-process comparison of our
# program with the two peer renderers of ../shared/peers on the same sample, in the same run.
#   scripts/bench.sh BUILD_DIR            full run
#   scripts/bench.sh BUILD_DIR --quick    each benchmark once, no peers (CI: keeps them building)
set -euo pipefail
build=${1:?usage: scripts/bench.sh BUILD_DIR [--quick]}
mode=${2:-full}
root=$(cd "$(dirname "$0")/.." && pwd)
program="$build/src/app/tirelo-widgets"
benchmarks="$build/bench/tirelo_bench"

if [ "$mode" = "--quick" ]; then
  "$benchmarks" --benchmark_min_time=0.0001 >/dev/null
  echo "bench: every benchmark ran once"
  exit 0
fi

echo "== In-process benchmarks"
"$benchmarks" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

peers_src="$root/../shared/peers"
if [ ! -d "$peers_src" ]; then
  echo "bench: no peers folder beside the project; whole-process comparison skipped"
  exit 0
fi

need=(hyperfine nodejs chromium time)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$peers_src" "$work/peers"
(cd "$work/peers" && npm ci --no-audit --no-fund --silent >/dev/null)
sample="$work/peers/sample"

ours="$program render --request snapshot --data-dir $sample --scale 2 --out $work/out-ours"
satori="node $work/peers/render-satori.mjs $sample/widget.json $work/out-satori"
chromium="node $work/peers/render-chromium.mjs $sample/widget.json $work/out-chromium"

echo
echo "== Cold process, three widgets at scale 2 (hyperfine, 1 warm-up, 10+ runs)"
hyperfine -N -w 3 -r 30 --export-json "$work/ours.json" "$ours"
hyperfine -w 1 -r 10 --export-json "$work/peers.json" "$satori" "$chromium"

echo
echo "== Peak memory (MiB; summed over all processes of a run, median of 5)"
peak() {
  local values=()
  for _ in 1 2 3 4 5; do values+=("$("$root/scripts/peak-memory.py" "$@")"); done
  printf '%s\n' "${values[@]}" | sort -n | sed -n 3p
}
printf 'ours      %s (time -v: %s KiB)\n' "$(peak $ours)" \
  "$(/usr/bin/time -v $ours 2>&1 >/dev/null | awk '/Maximum resident/ {print $6}')"
printf 'satori    %s\n' "$(peak $satori)"
printf 'chromium  %s\n' "$(peak $chromium)"

echo
echo "== PNG bytes per set of three"
for d in out-ours out-satori out-chromium; do
  printf '%-13s %s\n' "$d" "$(cat "$work/$d"/*.png | wc -c)"
done

echo
echo "== In process, per set of three (peer's own loop: 50 sets, 5 warm-up)"
(cd "$work/peers" && node bench-inprocess.mjs satori sample/widget.json 50 5)
