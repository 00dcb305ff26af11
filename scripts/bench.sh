#!/usr/bin/env bash
# Benchmarks: the in-process Google Benchmark cases, then the whole-process comparison of our
# program with the two peer renderers of ../shared/peers on the same sample, in the same run,
# and a summary table (the figures docs/performance.md quotes).
#   scripts/bench.sh BUILD_DIR            full run
#   scripts/bench.sh BUILD_DIR --quick    each benchmark once, no peers (CI: keeps them building)
set -euo pipefail
build=${1:?usage: scripts/bench.sh BUILD_DIR [--quick]}
mode=${2:-full}
root=$(cd "$(dirname "$0")/.." && pwd)
program="$build/src/app/tirelo-widgets"
benchmarks="$build/bench/tirelo_bench"
icu_start="$build/bench/tirelo_icu_start"

if [ "$mode" = "--quick" ]; then
  # Times are not asserted; a case that fails its own checks makes the run fail.
  log=$("$benchmarks" --benchmark_min_time=0.0001 2>&1) || { echo "$log"; exit 1; }
  if grep -q "ERROR OCCURRED" <<<"$log"; then
    echo "$log"
    echo "bench: a benchmark reported an error" >&2
    exit 1
  fi
  "$icu_start" >/dev/null
  echo "bench: every benchmark ran once"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each goal's figure, printed where it is measured and again in the summary at the end.
export TIRELO_BENCH_GOALS="$work/goals.jsonl"
# A program just built sits in the page cache as dirty pages until they are written back, and
# those count in its processes' Private_Dirty as if the processes had written them.
sync

echo "== Machine"
echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "cpu:     $(nproc) × $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
echo "memory:  $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
echo "load:    $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) at start"

echo
echo "== In-process benchmarks (5 repetitions; mean, median, stddev of each)"
"$benchmarks" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
# The set of three alone, ten repetitions kept one by one for the summary's median and range.
"$benchmarks" --benchmark_filter='^BM_RequestSetOfThree$' --benchmark_repetitions=10 \
  --benchmark_min_time=0.5 --benchmark_format=json >"$work/ours-inprocess.json" 2>/dev/null

echo
echo "== ICU's start cost: its first use in a fresh process, then the same once warm (21 processes; medians)"
for _ in $(seq 21); do "$icu_start"; done | python3 -c '
import collections, statistics, sys
steps = collections.OrderedDict()
for line in sys.stdin:
    name, ms, kib, _ = line.split()
    steps.setdefault(name, []).append((float(ms), int(kib)))
for name, runs in steps.items():
    print(f"{name:22s} {statistics.median(m for m, _ in runs):7.3f} ms  +{statistics.median(k for _, k in runs):5.0f} KiB resident")
first = sum(statistics.median(m for m, _ in runs) for name, runs in steps.items() if name.startswith("cold"))
print(f"first use of all five, medians summed: {first:.3f} ms")
'

# A snapshot whose texts use every script the fallback faces cover, and emoji sequences
# (bench/data/every-script), drawn cold at 2x, with the peers' mascot when it is there.
every_script="$work/every-script"
mkdir -p "$every_script"
cp "$root/bench/data/every-script/widget.json" "$every_script/"
[ -f "$root/../shared/peers/sample/widget-mascotte.png" ] &&
  cp "$root/../shared/peers/sample/widget-mascotte.png" "$every_script/"
every="$program render --request snapshot --data-dir $every_script --scale 2 --out $work/out-every"
echo
echo "== Every script: cold render at 2x (peak memory, 5 runs; wall time, hyperfine)"
every_peaks=$(for _ in 1 2 3 4 5; do "$root/scripts/peak-memory.py" $every; done | sort -n | tr '\n' ' ')
every_time_v=n/a
[ -x /usr/bin/time ] &&
  every_time_v=$(/usr/bin/time -v $every 2>&1 >/dev/null | awk '/Maximum resident/ {print $6}')
printf 'peak MiB  %s (time -v: %s KiB)\n' "$every_peaks" "$every_time_v"
"$root/scripts/exit-memory.py" -n 5 $every
if command -v hyperfine >/dev/null; then
  hyperfine -N -w 3 -r 20 -n every-script "$every"
fi

echo
echo "== watch: three widgets at 2x"
"$root/scripts/bench-watch.py" "$program"

if command -v Xvfb >/dev/null && command -v openbox >/dev/null; then
  echo
  echo "== The desktop host: three widgets at 2x under Xvfb and openbox"
  "$root/scripts/bench-desktop.py" "$program"
fi

peers_src="$root/../shared/peers"
if [ ! -d "$peers_src" ]; then
  echo "bench: no peers folder beside the project; whole-process comparison skipped"
  exit 0
fi

# What the comparison runs, and the Debian package that brings each when it is missing.
missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
command -v chromium >/dev/null || missing+=(chromium)
[ -x /usr/bin/time ] || missing+=(time)
[ -f /usr/share/fonts/opentype/inter/Inter-Regular.otf ] || missing+=(fonts-inter)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null
fi

# The peers are installed into the temporary folder, never into the project.
cp -r "$peers_src" "$work/peers"
rm -rf "$work/peers/node_modules"
(cd "$work/peers" && npm ci --no-audit --no-fund --silent >/dev/null)
sample="$work/peers/sample"

ours="$program render --request snapshot --data-dir $sample --scale 2 --out $work/out-ours"
satori="node $work/peers/render-satori.mjs $sample/widget.json $work/out-satori"
chromium="node $work/peers/render-chromium.mjs $sample/widget.json $work/out-chromium"

echo
echo "== Cold process, three widgets at scale 2 (hyperfine; ours 3 warm-ups + 30 runs, peers 1 + 10)"
hyperfine -N -w 3 -r 30 --export-json "$work/ours.json" -n ours "$ours"
hyperfine -w 1 -r 10 --export-json "$work/peers.json" -n satori "$satori" -n chromium "$chromium"

echo
echo "== Cold ratio against satori + resvg, the two run in turn (3 warm-up pairs, 20 pairs)"
"$root/scripts/bench-cold-ratio.py" --warmup 3 --runs 20 --json "$work/ratio.json" \
  --goal "cold render of the sample at 2x: satori + resvg CPU / ours" --at-least 40 "$ours" "$satori"

# The sample with every text 10 KB long, against the sample itself.
long_texts="$work/long-texts"
mkdir -p "$long_texts"
"$root/scripts/make-long-texts.py" "$sample/widget.json" "$long_texts/widget.json"
cp "$sample/widget-mascotte.png" "$long_texts/"
echo
echo "== Every text 10 KB long against the sample, cold at 2x, run in turn (2 warm-up pairs, 10 pairs)"
"$root/scripts/bench-cold-ratio.py" --warmup 2 --runs 10 \
  --goal "the sample with every text 10 KB long: CPU / the sample's" --at-most 2 \
  "$ours" "$program render --request snapshot --data-dir $long_texts --scale 2 --out $work/out-long"

echo
echo "== Peak memory (MiB; resident memory summed over every process of a run, 5 runs)"
peaks() {
  for _ in 1 2 3 4 5; do "$root/scripts/peak-memory.py" "$@"; done | sort -n | tr '\n' ' '
}
ours_peaks=$(peaks $ours)
satori_peaks=$(peaks $satori)
chromium_peaks=$(peaks $chromium)
ours_time_v=$(/usr/bin/time -v $ours 2>&1 >/dev/null | awk '/Maximum resident/ {print $6}')
printf 'ours      %s (time -v: %s KiB)\n' "$ours_peaks" "$ours_time_v"
printf 'satori    %s\n' "$satori_peaks"
printf 'chromium  %s\n' "$chromium_peaks"
echo "ours, read as the process exits (its peak):"
"$root/scripts/exit-memory.py" -n 5 --goal 4096 $ours

echo
echo "== In process, per set of three (peers: their own loop, 50 sets after 5 warm-up)"
(cd "$work/peers" && node bench-inprocess.mjs satori sample/widget.json 50 5) | tee "$work/satori-inprocess.txt"
(cd "$work/peers" && node bench-inprocess.mjs chromium sample/widget.json 50 5) | tee "$work/chromium-inprocess.txt"

bytes() { cat "$work/$1"/*.png | wc -c; }
echo
echo "== Summary (medians; range min–max in brackets)"
OURS_PEAKS="$ours_peaks" SATORI_PEAKS="$satori_peaks" CHROMIUM_PEAKS="$chromium_peaks" \
OURS_BYTES=$(bytes out-ours) SATORI_BYTES=$(bytes out-satori) CHROMIUM_BYTES=$(bytes out-chromium) \
python3 - "$work" <<'EOF'
import json, os, re, statistics, sys
work = sys.argv[1]

def cold(path, name):
    for r in json.load(open(path))["results"]:
        if r["command"] == name:
            t = [x * 1000 for x in r["times"]]
            return statistics.median(t), min(t), max(t)

def ours_inprocess():
    runs = [b for b in json.load(open(f"{work}/ours-inprocess.json"))["benchmarks"]
            if b.get("run_type") == "iteration"]
    t = [b["real_time"] for b in runs]  # milliseconds: the case's unit
    return statistics.median(t), min(t), max(t)

def peer_inprocess(name):
    text = open(f"{work}/{name}-inprocess.txt").read()
    m = re.search(r"median ([\d.]+) ms .*\(min ([\d.]+), p90 [\d.]+, max ([\d.]+)\)", text)
    return tuple(float(g) for g in m.groups())

def memory(env):
    v = [float(x) for x in os.environ[env].split()]
    return statistics.median(v), min(v), max(v)

rows = {
    "ours": (cold(f"{work}/ours.json", "ours"), ours_inprocess(), memory("OURS_PEAKS"), os.environ["OURS_BYTES"]),
    "satori + resvg": (cold(f"{work}/peers.json", "satori"), peer_inprocess("satori"), memory("SATORI_PEAKS"), os.environ["SATORI_BYTES"]),
    "chromium": (cold(f"{work}/peers.json", "chromium"), peer_inprocess("chromium"), memory("CHROMIUM_PEAKS"), os.environ["CHROMIUM_BYTES"]),
}
f = lambda m: f"{m[0]:.1f} [{m[1]:.1f}–{m[2]:.1f}]"
print("| renderer | cold, 3 widgets (ms) | in process, per set of 3 (ms) | peak memory (MiB) | PNG bytes per set |")
print("|---|---|---|---|---|")
for name, (c, i, m, b) in rows.items():
    print(f"| {name} | {f(c)} | {f(i)} | {f(m)} | {b} |")
cpu = statistics.median(b["cpu_time"] for b in json.load(open(f"{work}/ours-inprocess.json"))["benchmarks"]
                        if b.get("run_type") == "iteration")
print(f"ours in process, CPU time rather than wall time: median {cpu:.1f} ms per set of 3")
ratio = json.load(open(f"{work}/ratio.json"))["ratio"]
print(f"cold ratio satori + resvg / ours, run in turn: median {ratio[0]:.1f}× [{ratio[1]:.1f}–{ratio[2]:.1f}]")
oc, oi = rows["ours"][0][0], rows["ours"][1][0]
for name in ("satori + resvg", "chromium"):
    c, i = rows[name][0][0], rows[name][1][0]
    print(f"ours against {name}: {c / oc:.0f}× faster cold, {i / oi:.0f}× faster in process, "
          f"{rows[name][2][0] / rows['ours'][2][0]:.1f}× less memory")
EOF

echo
echo "== Goals"
python3 - "$TIRELO_BENCH_GOALS" <<'EOF'
import json, sys
records = [json.loads(line) for line in open(sys.argv[1])]
for record in records:
    if "line" in record:
        print(record["line"].removeprefix("goal: "))
trees = {r["name"]: r["figure"] for r in records if r["name"].endswith("tree written")}
if len(trees) == 2:
    watch, desktop = trees["watch tree written"], trees["desktop tree written"]
    print(f"the watch tree's written memory below the desktop's: {watch} against {desktop} KiB: "
          f"{'met' if watch < desktop else 'NOT MET'}")
EOF
echo "load:    $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) at the end"
