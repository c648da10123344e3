#!/bin/sh
# Render-thread figures of bench/AudioEngineBench (EngineBlock rows), three runs, the
# given binaries alternating process by process, on idle cores.
# usage: engine-threads.sh OUTDIR CORES FILTER BIN [BIN2 ...]
#   FILTER: EngineBlock (both graphs), EngineBlock/light:1 (light graph only), EngineBlock/light:0 (heavy only)
#   e.g. bench/scripts/engine-threads.sh /tmp/eng-threads 4-14 EngineBlock old/AudioEngineBench build/release/bench/AudioEngineBench
# Prints, per binary and run, the heavy graph's of_pool and the light graph's Tn/T1 as
# "median [q1-q3]" of the bench's rounds (a binary from before the rounds prints the median only).
# Take the 6- and 8-thread figures only with at least 9 idle cores (8 threads plus headroom);
# with fewer cores those rows are oversubscribed for the engine and the pool alike.
out=$1; cores=$2; filter=$3; shift 3
mkdir -p "$out"
for r in 1 2 3; do
  i=0
  for bin in "$@"; do
    i=$((i + 1))
    taskset -c "$cores" "$bin" --benchmark_filter="$filter" 2>/dev/null | grep BM_ > "$out/bin$i-run$r.txt"
  done
done
python3 - "$out" "$#" <<'PY'
import sys, re, glob
out, n = sys.argv[1], int(sys.argv[2])
def value(line, name):
    c = re.search(r'\s' + re.escape(name) + r'=([0-9.e+-]+)(m?)\b', line)
    if not c:
        return None
    return float(c.group(1)) * (1e-3 if c.group(2) == 'm' else 1.0)
def load(i, kind, counter):
    runs = []
    for f in sorted(glob.glob(f'{out}/bin{i}-run*.txt')):
        d = {}
        for line in open(f):
            m = re.search(r'light:(\d)/block:(\d+)/mask:(\d)/threads:(\d+)', line)
            v = value(line, counter)
            if m and v is not None and m.group(1) == kind:
                q1, q3 = value(line, counter + '_q1'), value(line, counter + '_q3')
                text = f'{v:.2f}' + (f' [{q1:.2f}-{q3:.2f}]' if q1 is not None and q3 is not None else '')
                d[(int(m.group(2)), int(m.group(3)), int(m.group(4)))] = (v, text)
        runs.append(d)
    return runs
for kind, counter, title in (('0', 'of_pool', 'heavy graph, of_pool'), ('1', 'Tn/T1', 'light graph, Tn/T1')):
    cols = [load(i, kind, counter) for i in range(1, n + 1)]
    keys = sorted(set().union(*[set(r) for c in cols for r in c]), key=lambda k: (k[2], k[1], k[0]))
    if not keys:
        continue
    print(f'\n{title} (runs 1 / 2 / 3)\n| block/mask/threads | ' + ' | '.join(f'bin{i}' for i in range(1, n + 1)) + ' |')
    print('| --- |' + ' --- |' * n)
    for k in keys:
        print(f'| {k[0]}/{k[1]}/{k[2]} | ' + ' | '.join(' / '.join(r[k][1] if k in r else '-' for r in c) for c in cols) + ' |')
    for i, c in enumerate(cols, 1):
        vals = [r[k][0] for r in c for k in r]
        if vals:
            print(f'bin{i}: {len(vals)} figures, {min(vals):.2f}-{max(vals):.2f}')
PY
