#!/usr/bin/env python3
"""Where a counter step's time goes, from a system-wide `perf trace -T` of the steps that
bench/control/step_phases.sh sends to the program and to its bare peer one after the other.

A step is the client's window from its socket() to its close(); the client's order of targets
tells whose it was. Each step is cut at the same system calls in every server:

  connect -> request read     the client's connect to the server's read of the request
  request -> write starts     the handler's step, handing the write to another thread and that
                              thread waking (the program); nothing in the peer
  write start -> fsync 1      the write's own preparation (the program checks the folder and the
                              file, reads CONFIG.ini back) and the temporary file written
  fsync 1                     the temporary file's flush
  fsync 1 -> fsync 2          close, rename, the folder opened
  fsync 2                     the folder's flush
  fsync 2 -> reply sent       the folder closed, the reply formed and handed back to the thread
                              that owns the connection (the program), the send called
  reply sent -> client done   the send, the client's reading to the end, the close

Prints the median of each phase per target, its difference to the last target (the bare peer),
and each target's median step: its system calls by thread, with the time of each from the step's
start.
  step_phases.py <perf trace output> <client pid> <label>=<server's thread ids, comma-separated>...
      the targets in the order the client took them (durable_peer compare turns it by one a sample)
"""
import re
import statistics
import sys

LINE = re.compile(r"^\s*([\d.]+) \(\s*([\d.]*)\s*(?:ms)?\): (.+?)/(\d+)\s+(.*)$")
CALL = re.compile(r"^(\w+)\((.*?)\)\s*(?:=\s*(.*))?$")
CONTINUED = re.compile(r"^\.\.\. \[continued\]: (\w+)\(\)\)\s*=\s*(.*)$")


class Call:
    __slots__ = ("tid", "name", "enter", "exit", "ret", "args")

    def __init__(self, tid, name, enter, exit_, ret, args):
        self.tid, self.name, self.enter, self.exit, self.ret, self.args = tid, name, enter, exit_, ret, args


def parse(path):
    calls, pending = [], {}
    with open(path, errors="replace") as f:
        for raw in f:
            m = LINE.match(raw.rstrip("\n"))
            if not m:
                continue
            ts, dur, tid, rest = float(m.group(1)), m.group(2), int(m.group(4)), m.group(5).strip()
            c = CONTINUED.match(rest)
            if c:
                name, ret = c.group(1), c.group(2)
                enter = pending.pop((tid, name), ts)
                calls.append(Call(tid, name, enter, ts + (float(dur) if dur else 0.0) if dur else ts, ret, ""))
                continue
            c = CALL.match(rest)
            if not c:
                # An enter whose end comes later: "name(args) ..."
                e = re.match(r"^(\w+)\(", rest)
                if e:
                    pending[(tid, e.group(1))] = ts
                continue
            name, args, ret = c.group(1), c.group(2), c.group(3)
            if ret is None:
                pending[(tid, name)] = ts
                continue
            calls.append(Call(tid, name, ts, ts + (float(dur) if dur else 0.0), ret.strip(), args))
    calls.sort(key=lambda c: c.enter)
    return calls


def ret_value(call):
    try:
        return int(call.ret.split()[0], 0)
    except (ValueError, IndexError, AttributeError):
        return -1


PHASES = ["connect -> request read", "request -> write starts", "write start -> fsync 1", "fsync 1",
          "fsync 1 -> fsync 2", "fsync 2", "fsync 2 -> reply sent", "reply sent -> client done"]
READS = {"read", "recvmsg", "recvfrom"}
SENDS = {"sendmsg", "sendto", "writev"}


def phases_of(window, client, server_tids):
    """The eight phase lengths of one step (ms), or None when a mark is missing."""
    start = window[0].enter
    # The client's close ends the step; other threads' calls that began before it may last longer.
    end = max(c.exit for c in window if c.tid == client)
    connect = next((c for c in window if c.tid == client and c.name == "connect"), None)
    server = [c for c in window if c.tid in server_tids]
    read = next((c for c in server if c.name in READS and ret_value(c) > 0), None)
    fsyncs = [c for c in server if c.name in ("fsync", "fdatasync")]
    if not connect or not read or len(fsyncs) < 2:
        return None
    writer = fsyncs[0].tid
    f1, f2 = fsyncs[0], fsyncs[1]
    # The write starts with the writer's first call after the request was read: its wake from the
    # futex (the program), or the temporary file's open (the peer, on the one thread).
    after_read = [c for c in server if c.tid == writer and c.exit > read.exit and c.enter < f1.enter]
    if writer != read.tid:
        woke = [c for c in after_read if c.name == "futex" and c.exit <= f1.enter]
        write_start = woke[0].exit if woke else (after_read[0].enter if after_read else read.exit)
    else:
        opened = [c for c in after_read if c.name in ("openat", "open", "newfstatat", "statx", "stat", "access")]
        write_start = opened[0].enter if opened else read.exit
    send = next((c for c in server if c.name in SENDS and c.enter >= f2.exit), None)
    if not send:
        return None
    marks = [connect.enter, read.exit, write_start, f1.enter, f1.exit, f2.enter, f2.exit, send.enter, end]
    phases = [b - a for a, b in zip(marks, marks[1:])]
    # A line that perf trace garbled (a timestamp out of all proportion) leaves the step out.
    if any(p < 0 or p > 10000 for p in phases):
        return None
    return phases, start


def step_windows(calls, client):
    """The client's steps in order, each the calls of every thread from its socket() to its close()."""
    out, begin = [], None
    for c in (c for c in calls if c.tid == client):
        if c.name == "socket":
            begin = c.enter
        elif c.name == "close" and begin is not None:
            out.append([x for x in calls if begin <= x.enter <= c.exit])
            begin = None
    return out


def main():
    path, client = sys.argv[1], int(sys.argv[2])
    # One "label=tid,tid,..." per target, in the order the client's compare was given them.
    targets = []
    for arg in sys.argv[3:]:
        label, tids = arg.split("=", 1)
        targets.append((label, {int(t) for t in tids.split(",") if t}))
    n = len(targets)
    calls = parse(path)
    results = {label: [] for label, _ in targets}
    for j, window in enumerate(step_windows(calls, client)):
        # durable_peer compare turns the order by one at each sample.
        label, tids = targets[(j // n + j % n) % n]
        got = phases_of(window, client, tids)
        if got:
            results[label].append((got[0], window, got[1], tids))
    labels = [label for label, _ in targets]
    if any(not results[label] for label in labels):
        print("no complete steps found for some target: " + ", ".join("%s %d" % (l, len(results[l])) for l in labels))
        return 1
    med = {l: [statistics.median(r[0][i] for r in results[l]) for i in range(len(PHASES))] for l in labels}
    base = labels[-1]
    print("medians in microseconds (they do not add up: each phase has its own median step), under perf trace; steps: " + ", ".join("%s %d" % (l, len(results[l])) for l in labels))
    print("  %-28s" % "phase" + "".join("%14s" % l for l in labels) + "".join("%14s" % ("- " + base) for l in labels[:-1]))
    for i, name in enumerate(PHASES):
        row = [med[l][i] * 1000 for l in labels]
        print("  %-28s" % name + "".join("%14.1f" % v for v in row) + "".join("%+14.1f" % (v - row[-1]) for v in row[:-1]))
    means = {l: [statistics.fmean(r[0][i] for r in results[l]) for i in range(len(PHASES))] for l in labels}
    print("  means, which add up to the whole step:")
    for i, name in enumerate(PHASES):
        row = [means[l][i] * 1000 for l in labels]
        print("  %-28s" % name + "".join("%14.1f" % v for v in row) + "".join("%+14.1f" % (v - row[-1]) for v in row[:-1]))
    mean_totals = [sum(means[l]) * 1000 for l in labels]
    print("  %-28s" % "whole step (mean)" + "".join("%14.1f" % v for v in mean_totals) +
          "".join("%+14.1f" % (v - mean_totals[-1]) for v in mean_totals[:-1]))
    totals = [statistics.median(sum(r[0]) for r in results[l]) * 1000 for l in labels]
    print("  %-28s" % "whole step (median)" + "".join("%14.1f" % v for v in totals) +
          "".join("%+14.1f" % (v - totals[-1]) for v in totals[:-1]))
    print("  %-28s" % ("median ratio to " + base) + "".join("%14.3f" % (v / totals[-1]) for v in totals))
    print("  %-28s" % "server's calls per step" +
          "".join("%14d" % statistics.median(sum(1 for c in r[1] if c.tid in r[3]) for r in results[l]) for l in labels))
    for l in labels:
        rows = sorted(results[l], key=lambda r: sum(r[0]))
        phases, window, start, tids = rows[len(rows) // 2]
        print("\nthe median %s step (%.1f us): the client's and the server's calls from the client's socket()"
              % (l, sum(phases) * 1000))
        shown = [c for c in window if c.tid in tids or c.tid == client]
        for c in shown:
            who = "client" if c.tid == client else "tid %d" % c.tid
            print("  %8.1f %8.1f  %-9s %s = %s" % ((c.enter - start) * 1000, (c.exit - c.enter) * 1000, who, c.name,
                                                   (c.ret or "")[:24]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
