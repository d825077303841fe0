#!/usr/bin/env python3
"""CPU time and memory of a process and all its descendants, sampled every second for N seconds.
   usage_sampler.py <pid> <seconds>
Prints CPU as a share of one core over the window, the peak of the summed RSS and PSS
(PSS counts shared pages once, split among the processes that share them), the steady RSS (the
median of the per-second samples: what the process holds once started, without a passing peak),
and the highest RSS the root process ever had (VmHWM, its start included)."""
import os, sys, time

def tree(root):
    children = {}
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open(f"/proc/{d}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(d))
        except OSError:
            pass
    out, todo = [], [root]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out

def ticks(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except OSError:
        return 0

def memory(pid):
    rss = pss = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Rss:"):
                    rss = int(line.split()[1])
                elif line.startswith("Pss:"):
                    pss = int(line.split()[1])
    except OSError:
        pass
    return rss, pss

root, seconds = int(sys.argv[1]), float(sys.argv[2])
hz = os.sysconf("SC_CLK_TCK")
seen = {}          # pid -> ticks at first sight (or at the start)
last = {}
for p in tree(root):
    seen[p] = ticks(p)
start = time.monotonic()
peak_rss = peak_pss = 0
peak_procs = 0
rss_samples = []
while time.monotonic() - start < seconds:
    time.sleep(1)
    procs = tree(root)
    rss = pss = 0
    for p in procs:
        t = ticks(p)
        seen.setdefault(p, 0)   # born during the window: all its time counts
        last[p] = t
        r, s = memory(p)
        rss += r
        pss += s
    peak_rss, peak_pss, peak_procs = max(peak_rss, rss), max(peak_pss, pss), max(peak_procs, len(procs))
    rss_samples.append(rss)
elapsed = time.monotonic() - start
cpu = sum(last.get(p, seen[p]) - seen[p] for p in seen) / hz
rss_samples.sort()
steady = rss_samples[len(rss_samples) // 2] if rss_samples else 0
hwm = 0
try:
    with open(f"/proc/{root}/status") as f:
        hwm = next((int(line.split()[1]) for line in f if line.startswith("VmHWM:")), 0)
except OSError:
    pass
print(f"window {elapsed:.1f} s: CPU {cpu:.2f} s = {100 * cpu / elapsed:.2f} % of one core; "
      f"peak memory RSS {peak_rss / 1024:.1f} MB, PSS {peak_pss / 1024:.1f} MB; up to {peak_procs} processes; "
      f"steady RSS {steady / 1024:.1f} MB over {len(rss_samples)} samples; VmHWM {hwm / 1024:.1f} MB")
