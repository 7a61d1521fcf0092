"""The benchmark's report: the table of measured points and the targets as
pass/fail lines, as Markdown.

All figures are medians over the runs of a point; the spread is (slowest -
fastest) / median of the wall times. Messages per second and megabytes per
second (10^6 bytes of text blocks, the bytes the gateway moves) are taken
from the median wall time. Peak memory is the largest resident set of any
run, the archivers the gateway started included.

The floor of a point is what no gateway can go below on the same messages:
rawwrite writing (or, for export, reading back and writing) them, plus the
archiver the gateway has to run on the same bytes (unpacking the packet,
packing the reply). "x raw" compares the gateway with rawwrite alone, "x
floor" with both; the targets are judged against the floor, since the
archiver's time is spent inside the gateway's process and is not the
gateway's to save.

Beside the floors stands the peer, when it is installed: crashmail, Debian's
FidoNet tosser, tossing the same messages as a FidoNet packet into *.MSG
areas with its duplicate check on, from the same state and in the same
rounds; for the export, scanning the same messages, posted as local ones,
out of its *.MSG areas and packing them for its uplink with zip. "x crashmail" is the gateway's time over crashmail's; the targets
that name crashmail are judged on it. On a shared machine a run of either
may be slowed by others, so "For reference" also sets the fastest run of
each beside the other.

For *.MSG imports a second floor is given for reference: rawwrite making
each file as the gateway does, without a name first and linked under its
name once written, so that no reader ever sees half a message. It is what
that guarantee costs on the machine's file system, with no other work.
"""

import re

from measure import median, spread

KIND_NAMES = {"squish": "Squish", "msg": "*.MSG"}
WORKLOAD_NAMES = {
    "import": "import",
    "grouped": "import, grouped by conference",
    "dupes": "import again (all duplicates)",
    "tty": "import, terminal attached",
    "export": "export",
    "set": "Set a",
    "crckeep": "import, CRC files full",
}
ORDER = ["import", "grouped", "dupes", "tty", "export", "set", "crckeep"]

# the raw writing each kind of area is compared with
RAW_NAMES = {"squish": "one file per area, appended", "msg": "one file per message"}

NAN = float("nan")


def walls(rs):
    return [r.wall for r in rs]


def wall(pt):
    return median(walls(pt.runs)) if pt.runs else NAN


def raw_wall(pt):
    return median(walls(pt.raw)) if pt.raw else NAN


def arch_wall(pt):
    return median(walls(pt.arch)) if pt.arch else NAN


def floor_wall(pt):
    if not pt.raw:
        return NAN
    return raw_wall(pt) + (arch_wall(pt) if pt.arch else 0.0)


def with_arch(pt, runs):
    """A floor of its own (runs of rawwrite) with the archiver's share."""
    if not runs:
        return NAN
    return median(walls(runs)) + (arch_wall(pt) if pt.arch else 0.0)


def whole_floor_wall(pt):
    return with_arch(pt, pt.whole)


def peer_wall(pt):
    """crashmail's median, or NaN when it did not run or a run failed its check."""
    return median(walls(pt.peer)) if pt.peer and not pt.peer_problems else NAN


def peak_mb(pt):
    return max(r.maxrss_kb for r in pt.runs) / 1024.0 if pt.runs else NAN


def window_of(pt):
    """The CRCKEEP of a crckeep point ("CRCKEEP=10,000, files full"), else 0."""
    m = re.match(r"CRCKEEP=([\d,]+)", pt.state) if pt.workload == "crckeep" else None
    return int(m.group(1).replace(",", "")) if m else 0


def sort_key(p):
    return (p.kind != "squish", ORDER.index(p.workload), p.state != "empty", window_of(p), p.count)


def window_costs(points, kind, timing=wall):
    """{CRCKEEP: (seconds a message, seconds a run besides, (small, large))}
    of the crckeep points of a kind: the difference of the two packet sizes'
    times (timing of a point) over the difference of their messages, and
    what is left of the small packet's time (the full files read and
    written once)."""
    out = {}
    for keep in sorted({window_of(p) for p in points if p.workload == "crckeep" and p.kind == kind}):
        pts = sorted((p for p in points if p.workload == "crckeep" and p.kind == kind and window_of(p) == keep),
                     key=lambda p: p.count)
        if len(pts) < 2 or pts[-1].count == pts[0].count:
            continue
        small, large = pts[0], pts[-1]
        a, b = timing(small), timing(large)
        per = (b - a) / (large.count - small.count)
        out[keep] = (per, a - per * small.count, (small.count, large.count))
    return out


def ratio(a, b):
    return a / b if a == a and b == b and b > 0 else NAN


def fmt_s(x):
    if x != x:
        return "-"
    return "%.3f" % x if x < 10 else "%.2f" % x


def fmt_n(x, digits=0):
    if x != x:
        return "-"
    return "{:,.{d}f}".format(x, d=digits)


def fmt_x(x):
    return "-" if x != x else "%.2fx" % x


def _row(pt):
    w = wall(pt)
    check = "ok" if not pt.problems else "**FAILED**"
    if pt.peer_problems:
        check += ", crashmail **FAILED**"
    if pt.notes:
        check += " (" + "; ".join(pt.notes) + ")"
    if pt.timed_out():
        # no figures from a run that was killed: only how long it was given
        longest = max(r.wall for r in pt.runs + pt.raw + pt.arch)
        cells = [WORKLOAD_NAMES[pt.workload], KIND_NAMES[pt.kind], pt.state or "-",
                 "%s %s" % (fmt_n(pt.count), pt.unit), str(len(pt.runs)),
                 "> %.0f" % longest] + ["-"] * 12 + [check]
        return "| " + " | ".join(cells) + " |"
    cells = [
        WORKLOAD_NAMES[pt.workload], KIND_NAMES[pt.kind], pt.state or "-",
        "%s %s" % (fmt_n(pt.count), pt.unit), str(len(pt.runs)), fmt_s(w),
        "%.0f%%" % (100 * spread(walls(pt.runs))),
        fmt_s(median([r.user for r in pt.runs])), fmt_s(median([r.sys for r in pt.runs])),
        fmt_n(ratio(pt.count, w)), fmt_n(ratio(pt.text_bytes / 1e6, w) if pt.text_bytes else NAN, 1),
        fmt_n(peak_mb(pt), 1), fmt_s(raw_wall(pt)), fmt_s(arch_wall(pt)),
        fmt_x(ratio(w, raw_wall(pt))), fmt_x(ratio(w, floor_wall(pt))),
        fmt_s(peer_wall(pt)), fmt_x(ratio(w, peer_wall(pt))), check]
    return "| " + " | ".join(cells) + " |"


def points_table(points):
    head = ["| workload | areas | held before | handles | runs | wall s | spread | user s | "
            "sys s | per s | MB/s | peak MB | raw s | arch s | x raw | x floor | crashmail s | "
            "x crashmail | check |",
            "|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"]
    return head + [_row(p) for p in sorted(points, key=sort_key)]


class target:
    def __init__(self, what, value, limit, at_most=True, unit="x", raw_only=NAN):
        self.what, self.value, self.limit = what, value, limit
        self.at_most, self.unit, self.raw_only = at_most, unit, raw_only

    def passed(self):
        if self.value != self.value:
            return None
        return self.value <= self.limit if self.at_most else self.value >= self.limit

    def line(self):
        ok = self.passed()
        verdict = "-" if ok is None else ("PASS" if ok else "**FAIL**")
        v = "-" if self.value != self.value else "%.2f%s" % (self.value, self.unit)
        r = "-" if self.raw_only != self.raw_only else "%.2f%s" % (self.raw_only, self.unit)
        return "| %s | %s | %s | %s %g%s | %s |" % (
            self.what, v, r, "<=" if self.at_most else ">=", self.limit, self.unit, verdict)


def targets(points):
    """The targets the benchmark has to show, from what was measured. A
    point with a failed run gives no figure (its verdict is "-"); a target
    against crashmail has none when crashmail did not run."""
    by = {p.key(): p for p in points}
    sizes = sorted({p.count for p in points if p.workload == "import" and p.state == "empty"})
    held = sorted({p.state for p in points if p.workload == "import" and p.state != "empty"})
    kinds = [k for k in ("squish", "msg") if any(p.kind == k for p in points)]
    out = []

    def w(key):
        p = by.get(key)
        return wall(p) if p and p.runs and not p.problems else NAN

    def x_floor(key):
        return ratio(w(key), floor_wall(by[key])) if key in by else NAN

    def where(state):
        return "empty areas" if state == "empty" else "areas holding " + state

    # beside the peer: *.MSG imports, then the second import of the same packet
    for state, limit in [("empty", 1.0)] + [(h, 0.8) for h in held]:
        for n in (10000, 50000):
            p = by.get(("import", "msg", state, n))
            if p:
                out.append(target("import {:,} into *.MSG, {}, vs crashmail".format(n, where(state)),
                                  ratio(w(p.key()), peer_wall(p)), limit))
    for kind in kinds:
        p = by.get(("dupes", kind, "same packet", 10000))
        if p:
            first = ("import", kind, "empty", 10000)
            out.append(target("the same 10,000 again (all duplicates), {}: first import vs "
                              "this (speed-up)".format(KIND_NAMES[kind]),
                              ratio(w(first), w(p.key())), 3.0, at_most=False))
            out.append(target("the same 10,000 again (all duplicates), {}, vs crashmail's "
                              "second toss".format(KIND_NAMES[kind]),
                              ratio(w(p.key()), peer_wall(p)), 0.7))
    # Squish against its own floor and against its empty import
    for n in (10000, 50000):
        p = by.get(("import", "squish", "empty", n))
        if p:
            out.append(target("import {:,} into empty Squish areas vs the floor ({})".format(
                n, RAW_NAMES["squish"]), ratio(w(p.key()), floor_wall(p)), 3.0,
                raw_only=ratio(w(p.key()), raw_wall(p))))
    # held against empty: Squish plainly (within 1.1x from 10,000 messages
    # on); *.MSG each against the floor in its own folders, since numbering
    # a new file in a full directory costs any writer a scan of it
    for kind in kinds:
        for state in held:
            for n in sizes:
                key = ("import", kind, state, n)
                if key not in by:
                    continue
                plain = ratio(w(key), w(("import", kind, "empty", n)))
                if kind == "squish":
                    out.append(target("import {:,} into Squish areas holding {} vs empty".format(
                        n, state), plain, 1.1 if n >= 10000 else 1.2))
                else:
                    out.append(target("import {:,} into *.MSG areas holding {} vs empty, each "
                                      "against the floor in its own folders (plain: {})".format(
                                          n, state, fmt_x(plain)),
                                      ratio(x_floor(key), x_floor(("import", kind, "empty", n))),
                                      1.2))
    # what the earlier targets met and must go on meeting
    if 10000 in sizes and 50000 in sizes:
        for kind in kinds:
            for state in ["empty"] + held:
                if ("import", kind, state, 50000) in by:
                    out.append(target("import 50,000 vs 10,000, %s, %s" % (KIND_NAMES[kind], where(state)),
                                      ratio(w(("import", kind, state, 50000)),
                                            w(("import", kind, state, 10000))), 5.5))
    for p in points:
        if p.workload == "export":
            out.append(target("export {:,} from {} areas vs crashmail's scan of *.MSG areas, "
                              "packed".format(p.count, KIND_NAMES[p.kind]),
                              ratio(w(p.key()), peer_wall(p)), 1.0))
            out.append(target("export {:,} from {} areas vs the floor".format(
                p.count, KIND_NAMES[p.kind]), ratio(w(p.key()), floor_wall(p)), 3.0,
                raw_only=ratio(w(p.key()), raw_wall(p))))
    measured = [p for p in points if p.runs]
    if measured:
        worst = max(measured, key=peak_mb)
        out.append(target("peak memory of every workload (largest: %s, %s)" % (
            WORKLOAD_NAMES[worst.workload], KIND_NAMES[worst.kind]), peak_mb(worst), 64,
            unit=" MB"))
    # the duplicate window: the cost per message and memory flat in CRCKEEP
    for kind in kinds:
        cost = window_costs(points, kind, lambda p: w(p.key()))
        if cost:
            base = min(cost)
            for keep in sorted(cost)[1:]:
                out.append(target("the duplicate window, {}: cost per message at CRCKEEP={:,} vs {:,} "
                                  "(packets of {:,} and {:,} against full CRC files)".format(
                                      KIND_NAMES[kind], keep, base, *cost[keep][2]),
                                  ratio(cost[keep][0], cost[base][0]), 1.25))
        for p in sorted((p for p in points if p.workload == "crckeep" and p.kind == kind), key=sort_key):
            if p.runs and not p.problems and p.count == max(q.count for q in points if q.workload == "crckeep"):
                out.append(target("peak memory at CRCKEEP={:,}, {}".format(window_of(p), KIND_NAMES[kind]),
                                  peak_mb(p), 64, unit=" MB"))
    for p in points:
        if p.workload == "tty":
            out.append(target("import {:,} with a terminal vs without, {}".format(
                p.count, KIND_NAMES[p.kind]),
                ratio(w(p.key()), w(("import", p.kind, p.state, p.count))), 1.2))
    return out


def references(points):
    """Lines that put a target's figure beside a floor of its own, or
    beside crashmail's fastest run, with no verdict."""
    out = []
    for p in sorted(points, key=lambda p: (p.state != "empty", p.count)):
        if p.workload == "import" and p.kind == "msg" and p.whole and p.runs and not p.problems:
            out.append("- import {:,} into *.MSG areas ({}): {} the floor whose files appear whole "
                       "(rawwrite whole {} s + archiver); that floor is {} the plain one and {} "
                       "crashmail".format(
                           p.count, "empty" if p.state == "empty" else "holding " + p.state,
                           fmt_x(ratio(wall(p), whole_floor_wall(p))),
                           fmt_s(median(walls(p.whole))),
                           fmt_x(ratio(whole_floor_wall(p), floor_wall(p))),
                           fmt_x(ratio(whole_floor_wall(p), peer_wall(p)))))
        if p.workload == "import" and p.kind == "squish" and p.locked and p.squish_io and p.runs \
                and not p.problems:
            out.append("- import {:,} into empty Squish areas: {} the floor under the lock (rawwrite locked {} s "
                       "+ archiver: for every message the base locked, its header read, the message appended, "
                       "the lock let go), {} the floor of a Squish append (rawwrite squish {} s: besides, the last "
                       "frame read and relinked, the index record and the header written); those floors are {} "
                       "and {} the plain one".format(
                           p.count, fmt_x(ratio(wall(p), with_arch(p, p.locked))), fmt_s(median(walls(p.locked))),
                           fmt_x(ratio(wall(p), with_arch(p, p.squish_io))), fmt_s(median(walls(p.squish_io))),
                           fmt_x(ratio(with_arch(p, p.locked), floor_wall(p))),
                           fmt_x(ratio(with_arch(p, p.squish_io), floor_wall(p)))))
    # The same messages grouped by conference, as a QWK door packs them,
    # beside the floor and the interleaved import.
    by = {q.key(): q for q in points}
    for p in sorted(points, key=sort_key):
        mixed = by.get(("import", p.kind, "empty", p.count))
        if p.workload == "grouped" and p.runs and not p.problems:
            out.append("- import {:,} grouped by conference into empty {} areas: {} the floor; the same "
                       "messages interleaved {}".format(p.count, KIND_NAMES[p.kind], fmt_x(ratio(wall(p), floor_wall(p))),
                                                        fmt_x(ratio(wall(mixed), floor_wall(mixed))) if mixed else "-"))
    # The second import of a packet unpacks it as the first did: the
    # archiver alone on it, beside crashmail's second toss.
    for p in sorted(points, key=sort_key):
        first = by.get(("import", p.kind, "empty", p.count))
        if p.workload == "dupes" and first and first.arch and p.peer and not p.peer_problems:
            out.append("- import again (all duplicates) {:,}, {}: the archiver alone on the packet takes {} s, "
                       "{} crashmail's second toss; the rest of the run {} microseconds a message".format(
                           p.count, KIND_NAMES[p.kind], fmt_s(arch_wall(first)),
                           fmt_x(ratio(arch_wall(first), peer_wall(p))),
                           fmt_n(1e6 * (wall(p) - arch_wall(first)) / p.count, 1)))
    for kind in ("squish", "msg"):
        for keep, (per, once, _) in sorted(window_costs(points, kind).items()):
            peak = max((peak_mb(p) for p in points
                        if p.workload == "crckeep" and p.kind == kind and window_of(p) == keep), default=NAN)
            out.append("- CRCKEEP={:,}, {}: {} microseconds a message, {} s a run besides (unpacking, the "
                       "full CRC files read and written once), peak {} MB".format(keep, KIND_NAMES[kind], fmt_n(1e6 * per, 1),
                                                              fmt_s(once), fmt_n(peak, 1)))
    # The machine may be shared: the fastest run of each side is what each
    # costs when nothing else gets in the way, so their ratio is shown too.
    for p in sorted(points, key=sort_key):
        if p.peer and p.runs and not p.problems and not p.peer_problems:
            fast, peer_fast = min(walls(p.runs)), min(walls(p.peer))
            out.append("- {} {}, {}, {:,}: fastest runs {} s against crashmail's {} s, {}".format(
                WORKLOAD_NAMES[p.workload], KIND_NAMES[p.kind], p.state, p.count,
                fmt_s(fast), fmt_s(peer_fast), fmt_x(ratio(fast, peer_fast))))
    return out


def problems(points):
    out = []
    for p in points:
        for text in p.problems + p.peer_problems:
            out.append("- %s, %s, %s, %s: %s" % (WORKLOAD_NAMES[p.workload], KIND_NAMES[p.kind],
                                                 p.state, fmt_n(p.count), text))
    return out


def markdown(points, header_lines):
    lines = ["# Vesk-Max benchmark", ""] + header_lines + ["", "## Workloads", ""]
    lines += points_table(points)
    lines += ["", "## Targets", "",
              "| target | measured | vs raw alone | limit | result |", "|---|---:|---:|---:|---|"]
    lines += [x.line() for x in targets(points)]
    refs = references(points)
    if refs:
        lines += ["", "## For reference", ""] + refs
    bad = problems(points)
    if bad:
        lines += ["", "## Runs that failed their check", ""] + bad
    return "\n".join(lines) + "\n"
