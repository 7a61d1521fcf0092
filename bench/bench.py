#!/usr/bin/env python3
"""Vesk-Max benchmark: times the gateway's import, export and Set on
workloads made at run time, beside the raw floor for the same messages.

  bench.py --build BUILD [--dir RUNDIR] [--sizes 1000,10000,50000] [--runs 3]

BUILD holds vesk and vesk-unzip (a Release build). Everything the benchmark
writes goes under RUNDIR (default: a new folder vesk-bench-* in $TMPDIR or
/tmp): the packets, the BBS trees, the results (results.json) and the
report (bench.md), which is also printed. The trees and packets are removed
at the end unless --keep is given; a RUNDIR given again reuses its packets.

When crashmail (Debian's FidoNet tosser) is installed, it tosses the same
messages as a FidoNet packet into *.MSG areas of its own, with its duplicate
check on, in the same rounds as the gateway's imports, and the report sets
the gateway beside it. Without it those figures are left out.
"""

import argparse
import datetime
import json
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True      # nothing of a run lands in the source tree

import packets  # noqa: E402
import report  # noqa: E402
import workloads  # noqa: E402

ALL_WORKLOADS = ("import", "grouped", "existing", "dupes", "tty", "export", "set", "crckeep")


def machine_lines(args, rundir, vesk):
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for ln in f:
                if ln.startswith("model name"):
                    cpu = ln.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    fs = subprocess.run(["stat", "-f", "-c", "%T", rundir], capture_output=True, text=True).stdout.strip()
    rev = subprocess.run(["git", "-C", HERE, "describe", "--always", "--dirty"],
                         capture_output=True, text=True).stdout.strip()
    return [
        "- when: %s" % datetime.datetime.now().strftime("%Y-%m-%d %H:%M"),
        "- machine: %s, %d cores, %s, file system %s" % (cpu, os.cpu_count() or 0,
                                                         platform.platform(), fs or "?"),
        "- program: %s%s" % (vesk, " (%s)" % rev if rev else ""),
        "- runs per point: %d; warm page cache, sync before every run, no fsync" % args.runs,
        "- raw: bench/rawwrite.c (cc -O2) writes the same messages: for *.MSG one file per "
        "message (190-byte header + text), for Squish one file per area, appended; for "
        "export it reads those back and writes one block file",
        "- arch: an archiver alone on the same bytes (vesk-unzip, over the gateway's own "
        "unpacking, of the packet; zip -j -q of the block file); floor = raw + arch. The "
        "gateway's configuration sets no EXTRACT or COMPRESS: it unpacks and packs in its "
        "own process, and its times include that",
        "- crashmail: %s" % (peer_line(args.crashmail) if args.crashmail else
                             "not installed, no figures (apt-get install crashmail)"),
    ]


def peer_line(binary):
    """What the peer is: its binary and its Debian package version."""
    version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "crashmail"],
                             capture_output=True, text=True).stdout.strip()
    return ("%s%s tosses the same messages as a FidoNet type 2+ packet into 10 *.MSG areas, "
            "duplicate check on (one history for all areas, duplicates killed); for the "
            "export it scans the same messages, posted as local ones, out of those areas "
            "and packs them for its uplink (its ZIP packer, zip -j)"
            % (binary, " (Debian package %s)" % version if version else ""))


def find_tool(build, name, folders):
    """The executable name in one of the build's folders, or None."""
    for d in folders:
        p = os.path.join(build, d, name)
        if os.path.isfile(p) and os.access(p, os.X_OK):
            return p
    return None


def parse_sizes(text):
    try:
        sizes = sorted({int(x.replace("_", "")) for x in text.replace(" ", ",").split(",") if x})
    except ValueError:
        raise argparse.ArgumentTypeError("sizes are message counts: 1000,10000,50000")
    if not sizes or min(sizes) < 1:
        raise argparse.ArgumentTypeError("give at least one message count above 0")
    return sizes


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", required=True, help="folder holding vesk and vesk-unzip")
    ap.add_argument("--dir", help="run folder (default: a new one under $TMPDIR or /tmp)")
    ap.add_argument("--sizes", type=parse_sizes, default=[1000, 10000, 50000],
                    help="message counts of the import packets (default 1000,10000,50000)")
    ap.add_argument("--runs", type=int, default=3, help="runs per point (default 3)")
    ap.add_argument("--preload", type=int, default=50000,
                    help="messages the areas hold for the 'existing' imports (default 50000)")
    ap.add_argument("--export", type=int, default=10000,
                    help="messages to export (default 10000)")
    ap.add_argument("--grouped", type=int, default=10000,
                    help="packet size of the import grouped by conference (default 10000)")
    ap.add_argument("--terminal", type=int, default=10000,
                    help="packet size of the terminal comparison (default 10000)")
    ap.add_argument("--set-areas", type=int, default=100, help="areas for Set a (default 100)")
    ap.add_argument("--set-messages", type=int, default=100,
                    help="messages in each of those areas (default 100)")
    ap.add_argument("--crckeep", type=parse_sizes, default=[3000, 10000, 100000],
                    help="CRCKEEP windows whose full CRC files a packet is imported against "
                         "(default 3000,10000,100000)")
    ap.add_argument("--crckeep-packets", type=parse_sizes, default=[1000, 10000],
                    help="the two packet sizes of the CRCKEEP workload, whose difference is "
                         "what the messages cost (default 1000,10000)")
    ap.add_argument("--kinds", default="squish,msg", help="squish,msg (default both)")
    ap.add_argument("--only", default=",".join(ALL_WORKLOADS),
                    help="workloads to run, of " + ",".join(ALL_WORKLOADS))
    ap.add_argument("--timeout", type=float, default=120,
                    help="seconds one process may take before it is killed and its "
                         "point marked failed (default 120)")
    ap.add_argument("--crashmail", default=shutil.which("crashmail"),
                    help="the peer's binary (default: crashmail on PATH)")
    ap.add_argument("--no-crashmail", dest="crashmail", action="store_const", const=None,
                    help="leave the peer out")
    ap.add_argument("--keep", action="store_true", help="keep packets and trees")
    a = ap.parse_args(argv)

    a.build = os.path.abspath(a.build)
    vesk = find_tool(a.build, "vesk", ("", "src/driver"))
    unzip = find_tool(a.build, "vesk-unzip", ("", "tools"))
    if not vesk or not unzip:
        ap.error("vesk or vesk-unzip is not in %s: build it first (make bench does)" % a.build)
    for tool in ("zip", "unzip", "cc"):
        if not shutil.which(tool):
            ap.error("%s is needed and not installed" % tool)
    kinds = [k for k in a.kinds.split(",") if k]
    if not kinds or any(k not in workloads.KIND_NAMES for k in kinds):
        ap.error("--kinds takes squish and msg")
    only = set(x for x in a.only.split(",") if x)
    if only - set(ALL_WORKLOADS):
        ap.error("unknown workloads: " + ",".join(sorted(only - set(ALL_WORKLOADS))))
    if a.runs < 1:
        ap.error("--runs must be at least 1")
    if a.crashmail and not shutil.which(a.crashmail):
        ap.error("crashmail is not at %s" % a.crashmail)

    if a.dir:
        rundir = os.path.abspath(a.dir)
        os.makedirs(rundir, exist_ok=True)
    else:
        rundir = tempfile.mkdtemp(prefix="vesk-bench-", dir=os.environ.get("TMPDIR") or "/tmp")
    say = lambda text: print(text, flush=True)  # noqa: E731
    say("benchmark folder: " + rundir)
    started = time.monotonic()

    if not a.crashmail:
        say("crashmail is not installed: the figures beside it are left out "
            "(apt-get install crashmail as root; make bench does that)")
    b = workloads.bench_run(vesk, unzip, rundir, a.runs, kinds, say, timeout=a.timeout,
                            crashmail=a.crashmail and shutil.which(a.crashmail))
    b.build_helpers(HERE)
    if b.crashmail:
        b.make_peer_empty()
    need = set(a.sizes)
    if "export" in only:
        need.add(a.export)
    if "tty" in only:
        need.add(a.terminal)
    if "crckeep" in only:
        need.update(a.crckeep_packets)
    pk = packets.measured(b.data, sorted(need), say)
    pre = packets.preload(b.data, a.preload, say) if "existing" in only else None
    grouped = packets.grouped(b.data, a.grouped, say) if "grouped" in only else None
    setp = (packets.set_packet(b.data, a.set_areas, a.set_messages, say)
            if "set" in only else None)

    failed = []
    terminal = a.terminal if "tty" in only else None
    posting = a.export if "export" in only else None
    for kind in kinds:
        say("%s areas" % workloads.KIND_NAMES[kind])
        steps = []
        if "import" in only or "dupes" in only:
            steps.append(lambda: b.imports_into_empty(kind, a.sizes, pk, with_dupes="dupes" in only,
                                                      terminal=terminal, posting=posting))
        if terminal and terminal not in a.sizes:
            steps.append(lambda: b.imports_into_empty(kind, [terminal], pk, with_dupes=False,
                                                      terminal=terminal, posting=posting))
        if grouped:
            steps.append(lambda: b.imports_grouped(kind, grouped))
        if "existing" in only:
            steps.append(lambda: b.imports_into_existing(kind, a.sizes, pk,
                                                         b.prepare_existing(kind, pre)))
        if "export" in only:
            steps.append(lambda: b.exports(kind, pk[a.export]))
        if "set" in only:
            steps.append(lambda: b.set_all(kind, setp, a.set_areas))
        if "crckeep" in only:
            steps.append(lambda: b.crckeep_windows(kind, [pk[n] for n in a.crckeep_packets], a.crckeep))
        b.make_empty(kind)
        # a workload that cannot be prepared (its filling import failed)
        # is reported and the next one goes on
        for step in steps:
            try:
                step()
            except RuntimeError as e:
                failed.append("%s: %s" % (workloads.KIND_NAMES[kind], e))
                say("  skipped: %s" % e)

    head = machine_lines(a, rundir, vesk)
    head.append("- total benchmark time: %.0f s" % (time.monotonic() - started))
    text = report.markdown(b.points, head)
    if failed:
        text += "\n## Workloads that could not be prepared\n\n" + "".join("- %s\n" % f for f in failed)
    with open(os.path.join(rundir, "bench.md"), "w") as f:
        f.write(text)
    with open(os.path.join(rundir, "results.json"), "w") as f:
        json.dump([p.as_dict() for p in b.points], f, indent=1)
    if not a.keep:
        say("removing the work trees")
        for d in (b.data, b.snap, b.work):
            shutil.rmtree(d, ignore_errors=True)
        for prog in (b.rawwrite, b.timeproc):
            os.unlink(prog)
    print()
    print(text)
    print("report: %s" % os.path.join(rundir, "bench.md"))
    bad = failed or any(p.problems or p.peer_problems for p in b.points)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
