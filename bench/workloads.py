"""The workloads: what is run, from which state, and how each run is checked.

Every measured run starts from a saved state (states.py), so that all runs
of a point see the same files: empty areas, areas that already hold the
preload packet, areas ready to export, or the Set tree. Before each timed
process the page cache is written back (sync), so only the run's own work
is in its figures; the one exception is the second import of the same
packet, which follows the first at once, on its files as they stand. The
raw floor runs right beside the gateway's runs of the same point, on the
same MESSAGES.DAT, so that both see the machine in the same mood; so does
the peer, crashmail, when it is installed: it tosses the FidoNet twin of the
same packet into *.MSG areas of its own tree (crashmail_tree.py), from the
same states (empty, holding the preload, the packet a second time).

A run counts only when it did its job: the gateway's exit code is 0 and the
areas grew by the packet's messages less the duplicates its log names (or,
for an export, the reply packet holds every message of the areas). A run
that fails its check is kept in the results with the reason, and the report
marks it.
"""

import os
import shutil
import subprocess
import zipfile

import bbs_tree
import crashmail_tree
import measure
import qwk_packet
import states

KIND_NAMES = {"squish": "Squish", "msg": "*.MSG"}
RAW_MODE = {"squish": "append", "msg": "files"}


class point:
    """One line of the report: a workload on one kind of area."""

    def __init__(self, workload, kind, state, count, unit="msgs", text_bytes=0):
        self.workload = workload     # import, dupes, tty, export, set
        self.kind = kind             # squish or msg
        self.state = state           # what the areas held before the run
        self.count = count           # messages (or areas) the run handles
        self.unit = unit
        self.text_bytes = text_bytes
        self.runs = []               # measure.run_result of the gateway
        self.raw = []                # measure.run_result of the floor
        self.arch = []               # the archiver's share of the floor
        self.whole = []              # *.MSG: the floor with files that appear whole
        self.locked = []             # Squish: the floor with every message stored under the lock
        self.squish_io = []          # Squish: that floor with a Squish append's own I/O
        self.peer = []               # crashmail on the same messages, from the same state
        self.problems = []           # checks that failed, one text each
        self.peer_problems = []      # checks of crashmail's runs that failed
        self.notes = []              # what the reader should know (dupes found)

    def key(self):
        return (self.workload, self.kind, self.state, self.count)

    def timed_out(self):
        """A run of the point ran out of time: its other runs are skipped."""
        return any(r.rc == measure.TIMED_OUT for r in self.runs + self.raw + self.arch)

    def peer_timed_out(self):
        """A crashmail run of the point ran out of time: its other tosses
        are skipped (the gateway's runs go on)."""
        return any(r.rc == measure.TIMED_OUT for r in self.peer)

    def as_dict(self):
        def runs(rs):
            return [dict(rc=r.rc, wall=r.wall, user=r.user, sys=r.sys,
                         maxrss_kb=r.maxrss_kb) for r in rs]
        return dict(workload=self.workload, kind=self.kind, state=self.state,
                    count=self.count, unit=self.unit, text_bytes=self.text_bytes,
                    runs=runs(self.runs), raw=runs(self.raw), archiver=runs(self.arch),
                    whole=runs(self.whole), locked=runs(self.locked),
                    squish_io=runs(self.squish_io), crashmail=runs(self.peer),
                    problems=self.problems, crashmail_problems=self.peer_problems,
                    notes=self.notes)


def failure(r):
    if r.rc == measure.TIMED_OUT:
        return "timed out after %.0f s" % r.wall
    return "exit code %d" % r.rc


def log_tail(path, offset):
    """The log's lines written after offset bytes."""
    try:
        with open(path, "rb") as f:
            f.seek(offset)
            return f.read().decode("latin-1").replace("\r", "").split("\n")
    except FileNotFoundError:
        return []


def file_size(path):
    try:
        return os.path.getsize(path)
    except FileNotFoundError:
        return 0


class bench_run:
    def __init__(self, vesk, unzip, rundir, runs, kinds, say=print, timeout=300, crashmail=None):
        self.vesk = vesk
        self.crashmail = crashmail   # its binary, or None: no peer runs
        self.unzip = unzip
        self.rundir = rundir
        self.runs = runs
        self.kinds = kinds
        self.say = say
        self.data = os.path.join(rundir, "data")
        self.snap = os.path.join(rundir, "snap")
        self.work = os.path.join(rundir, "work")
        self.rawwrite = os.path.join(rundir, "rawwrite")
        self.timeproc = os.path.join(rundir, "timeproc")
        self.raw_out = os.path.join(self.work, "raw")
        self.peer_root = os.path.join(self.work, "crashmail")
        self.timeout = timeout
        self.points = []
        for d in (self.data, self.snap, self.work):
            os.makedirs(d, exist_ok=True)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm",
                    "LC_ALL": "C"}

    # ------------------------------------------------------------ set-up

    def build_helpers(self, folder):
        """Compiles the floor and the launcher that times every process."""
        for prog in (self.rawwrite, self.timeproc):
            src = os.path.join(folder, os.path.basename(prog) + ".c")
            subprocess.run(["cc", "-O2", "-o", prog, src], check=True)

    def timed(self, cmd, cwd=None, tty=False, sync=True):
        if sync:
            os.sync()
        return measure.timed(self.timeproc, cmd, cwd=cwd, env=self.env, tty=tty,
                             timeout=self.timeout)

    def tree(self, kind):
        return os.path.join(self.work, kind)

    def snapshot(self, kind, name):
        return os.path.join(self.snap, "%s-%s" % (kind, name))

    def keep(self, kind, name):
        """Saves the tree as it stands as the state name."""
        states.snapshot(self.tree(kind), self.snapshot(kind, name))

    def restore(self, kind, name):
        states.reconcile(self.snapshot(kind, name), self.tree(kind))

    def make_empty(self, kind, areas=10, name="empty"):
        """A fresh tree of empty areas of a kind, kept as the state name."""
        states.clear(self.tree(kind))
        bbs_tree.make_tree(self.tree(kind), kind, areas)
        self.keep(kind, name)

    # ------------------------------------------------------------ running

    def vesk_run(self, kind, args, tty=False, sync=True):
        return self.timed([self.vesk] + args, cwd=self.tree(kind), tty=tty, sync=sync)

    def put_packet(self, kind, pkt):
        """The packet where the gateway looks for it."""
        link_packet(pkt.qwk, os.path.join(self.tree(kind), "qwk", bbs_tree.BBSID + ".QWK"))

    def import_checked(self, kind, pkt, areas, pt, tty=False, expect_dupes=False, sync=True):
        """One timed import of pkt into the tree as it stands; checks it and
        adds the run (and any problem) to the point. Returns the run, or
        None when an earlier run of the point ran out of time."""
        if pt.timed_out():
            return None
        root = self.tree(kind)
        logfile = os.path.join(root, "vesk.log")
        before = bbs_tree.count_messages(root, kind, areas)
        offset = file_size(logfile)
        self.put_packet(kind, pkt)
        r = self.vesk_run(kind, ["I", bbs_tree.BBSID], tty=tty, sync=sync)
        states.clear(os.path.join(root, "qwk", bbs_tree.BBSID + ".QWK"))
        after = bbs_tree.count_messages(root, kind, areas)
        lines = log_tail(logfile, offset)
        dupes = sum(1 for ln in lines if ln.startswith("Duplicate message found"))
        pt.runs.append(r)
        if r.rc != 0:
            pt.problems.append("run %d: %s" % (len(pt.runs), failure(r)))
        elif after - before != pkt.messages - dupes:
            tail = [ln for ln in lines if ln.strip()][-3:]
            pt.problems.append("run %d: %d messages stored, %d duplicates logged, of %d (log: %s)"
                               % (len(pt.runs), after - before, dupes, pkt.messages,
                                  " | ".join(tail)))
        note = ("{:,} of {:,} found as duplicates" if expect_dupes
                else "{:,} of {:,} taken for duplicates").format(dupes, pkt.messages)
        if (dupes or expect_dupes) and note not in pt.notes:
            pt.notes.append(note)
        return r

    def raw_run(self, mode, dat, out):
        return self.timed([self.rawwrite, mode, dat, out])

    def raw_from(self, held, mode, dat):
        """One rawwrite run into empty folders or into the raw state held;
        the output is put back as it was at once."""
        def reset():
            if held:
                states.reconcile(held, self.raw_out)
            else:
                states.clear(self.raw_out)
        reset()
        r = self.raw_run(mode, dat, self.raw_out)
        reset()
        return r

    def floor_runs(self, kind, pkt, pt, held=None):
        """One run of the floor for an import: the archiver unpacks the
        packet (as the gateway has it do), then rawwrite writes its messages
        into empty folders or into the raw state held. Both outputs are
        removed again at once."""
        unpack = os.path.join(self.work, "unpack")
        states.clear(unpack)
        os.makedirs(unpack)
        r = self.timed([self.unzip, pkt.qwk, unpack, "messages.dat", "netflags.dat", "*.ptr"])
        states.clear(unpack)
        pt.arch.append(r)
        if r.rc not in (0, 11):      # 11: a pattern matched nothing (netflags.dat)
            pt.problems.append("unpack run %d: %s" % (len(pt.arch), failure(r)))
        r = self.raw_from(held, RAW_MODE[kind], pkt.dat)
        pt.raw.append(r)
        if r.rc != 0:
            pt.problems.append("raw run %d: %s" % (len(pt.raw), failure(r)))
        if kind == "msg":
            self.whole_run(pkt, pt, held)
        if kind == "squish" and held is None and pt.workload == "import":
            self.locked_runs(pkt, pt)

    def whole_run(self, pkt, pt, held):
        """The *.MSG floor once more, with every file made as the gateway
        makes it: unnamed, written, then linked, so that no reader ever
        sees it half written. For reference only; a file system that cannot
        make unnamed files (rawwrite's exit code 3) gives no figure."""
        r = self.raw_from(held, "whole", pkt.dat)
        if r.rc == 0:
            pt.whole.append(r)
        elif r.rc != 3:
            pt.problems.append("raw run (whole files) %d: %s" % (len(pt.raw), failure(r)))

    def locked_runs(self, pkt, pt):
        """The Squish floor twice more, into empty folders, for reference:
        every message stored as a writer of a shared base must (the base
        locked, its header read, the message appended, the lock let go),
        then with a Squish append's own reads and writes besides (the last
        frame relinked, the index record, the header written)."""
        for mode, runs in (("locked", pt.locked), ("squish", pt.squish_io)):
            r = self.raw_from(None, mode, pkt.dat)
            if r.rc == 0:
                runs.append(r)
            else:
                pt.problems.append("raw run (%s) %d: %s" % (mode, len(pt.raw), failure(r)))

    # ------------------------------------------------------------ the peer

    def peer_state(self, name):
        return self.snapshot("crashmail", name)

    def make_peer_empty(self, conferences=10):
        """crashmail's tree of empty areas, kept as its state "empty"; a
        filled state left by an earlier run in the same folder is dropped,
        since it may hold another preload."""
        states.clear(self.peer_root)
        states.clear(self.peer_state("pre"))
        states.clear(self.peer_state("export"))
        crashmail_tree.make_tree(self.peer_root, conferences)
        states.snapshot(self.peer_root, self.peer_state("empty"))

    def toss_checked(self, pkt, pt, again=False, sync=True, conferences=10):
        """One timed toss of pkt's FidoNet twin into crashmail's tree as it
        stands; checks that every message was imported (again: that every
        one was a duplicate), none was bad, and that the areas grew by what
        the log says was imported. Adds the run (and any problem) to the
        point's peer figures."""
        if pt.peer_timed_out():
            return None
        root = self.peer_root
        logfile = os.path.join(root, crashmail_tree.LOG)
        with open(logfile, "w"):
            pass                      # the counts of this toss only
        before = crashmail_tree.count_messages(root, conferences)
        link_packet(pkt.pkt, os.path.join(root, "inbound", crashmail_tree.PACKET_NAME))
        r = self.timed(crashmail_tree.command(self.crashmail, root), cwd=root, sync=sync)
        states.clear(os.path.join(root, "inbound", crashmail_tree.PACKET_NAME))
        stored = crashmail_tree.count_messages(root, conferences) - before
        with open(logfile, errors="replace") as f:
            imported, dupes, bad = crashmail_tree.log_counts(f.read())
        pt.peer.append(r)
        want = (0, pkt.messages) if again else (pkt.messages, 0)
        if r.rc != 0:
            pt.peer_problems.append("crashmail run %d: %s" % (len(pt.peer), failure(r)))
        elif (imported, dupes) != want or bad != 0 or stored != imported:
            pt.peer_problems.append(
                "crashmail run %d: %d imported, %d duplicates, %d bad, %d stored, of %d"
                % (len(pt.peer), imported, dupes, bad, stored, pkt.messages))
        return r

    def peer_runs(self, pkt, first, again=None, start="empty"):
        """crashmail's toss of pkt from its state start, and when again is
        a point, the same packet at once a second time; the tree is put
        back as it was."""
        states.reconcile(self.peer_state(start), self.peer_root)
        self.toss_checked(pkt, first)
        if again is not None:
            # no sync, as for the gateway's second import
            self.toss_checked(pkt, again, again=True, sync=False)
        states.reconcile(self.peer_state(start), self.peer_root)

    def fill_peer(self, pkt, name, what, then=None):
        """crashmail's areas given pkt by one checked toss into its empty
        ones, then changed by then() when given, and kept as its state name
        (made once for all kinds); what says what it is for."""
        if os.path.isdir(self.peer_state(name)):
            return
        self.say("  crashmail: %s" % what)
        states.reconcile(self.peer_state("empty"), self.peer_root)
        done = point("fill", "msg", "empty", pkt.messages)
        self.toss_checked(pkt, done)
        if done.peer_problems:
            raise RuntimeError("crashmail's toss for %s failed: %s" % (what, "; ".join(done.peer_problems)))
        if then:
            then()
        states.snapshot(self.peer_root, self.peer_state(name))

    def prepare_peer_existing(self, pre):
        """crashmail's areas holding the preload packet: its state "pre"."""
        self.fill_peer(pre, "pre", "filling its areas with {:,} messages".format(pre.messages))

    def prepare_peer_export(self, pkt):
        """crashmail's areas holding pkt's messages as the BBS's own posts,
        local and not yet sent: its state "export", tossed, then marked."""
        self.fill_peer(pkt, "export", "posting {:,} messages to scan".format(pkt.messages),
                       then=lambda: crashmail_tree.mark_local(self.peer_root, 10))

    def scan_checked(self, pt, want):
        """One timed scan of crashmail's areas in the state "export", which
        is put back afterwards; checks that its log says every message was
        exported and that the bundles it packed hold every one."""
        if pt.peer_timed_out():
            return None
        root = self.peer_root
        states.reconcile(self.peer_state("export"), root)
        logfile = os.path.join(root, crashmail_tree.LOG)
        with open(logfile, "w"):
            pass
        r = self.timed(crashmail_tree.command(self.crashmail, root, "SCAN"), cwd=root)
        with open(logfile, errors="replace") as f:
            exported = crashmail_tree.scan_count(f.read())
        bundled = crashmail_tree.bundled_messages(root)
        states.reconcile(self.peer_state("export"), root)
        pt.peer.append(r)
        if r.rc != 0:
            pt.peer_problems.append("crashmail run %d: %s" % (len(pt.peer), failure(r)))
        elif exported != want or bundled != want:
            pt.peer_problems.append("crashmail run %d: %d exported, %d in its bundles, of %d"
                                    % (len(pt.peer), exported, bundled, want))
        return r

    def new_point(self, *a, **k):
        pt = point(*a, **k)
        self.points.append(pt)
        return pt

    # ------------------------------------------------------------ workloads

    def imports_into_empty(self, kind, sizes, pk, with_dupes=True, terminal=None, posting=None):
        """Import into empty areas, each run followed at once by the same
        packet a second time (every message a duplicate of one stored).
        For the terminal size, each run also imports once more under a
        pseudo-terminal; for the posting size the state after the first
        import is kept for the export."""
        for n in sizes:
            pkt = pk[n]
            imp = self.new_point("import", kind, "empty", n, text_bytes=pkt.text_bytes)
            dup = (self.new_point("dupes", kind, "same packet", n, text_bytes=pkt.text_bytes)
                   if with_dupes else None)
            tty = (self.new_point("tty", kind, "empty", n, text_bytes=pkt.text_bytes)
                   if n == terminal else None)
            for i in range(self.runs):
                if imp.timed_out():
                    break
                self.say("  %s: import {:,} into empty areas, run %d of %d".format(n)
                         % (KIND_NAMES[kind], i + 1, self.runs))
                self.floor_runs(kind, pkt, imp)
                if self.crashmail:
                    self.peer_runs(pkt, imp, dup)
                self.restore(kind, "empty")
                self.import_checked(kind, pkt, 10, imp)
                if n == posting and not os.path.isdir(self.snapshot(kind, "posted")) \
                        and not imp.problems:
                    self.keep(kind, "posted")
                if dup:
                    # no sync: the second import runs on the first one's files
                    # as they stand, and removing them unwritten stays cheap
                    self.import_checked(kind, pkt, 10, dup, expect_dupes=True, sync=False)
                self.restore(kind, "empty")
                if tty:
                    r = self.import_checked(kind, pkt, 10, tty, tty=True)
                    self.restore(kind, "empty")
                    if r and r.rc == 0 and r.painted == 0 and "nothing was painted on the terminal" not in tty.problems:
                        tty.problems.append("nothing was painted on the terminal")

    def imports_grouped(self, kind, pkt):
        """The measured packet's messages grouped by conference, into empty
        areas, beside the same floor: each area's messages come one after
        another, as a QWK door packs them, so that a Squish base stays open
        and locked across them where the interleaved packet opens it for
        nearly every message."""
        pt = self.new_point("grouped", kind, "empty", pkt.messages, text_bytes=pkt.text_bytes)
        for i in range(self.runs):
            if pt.timed_out():
                break
            self.say("  %s: import {:,} grouped by conference into empty areas, run %d of %d".format(pkt.messages)
                     % (KIND_NAMES[kind], i + 1, self.runs))
            self.floor_runs(kind, pkt, pt)
            self.restore(kind, "empty")
            self.import_checked(kind, pkt, 10, pt)
            self.restore(kind, "empty")

    def fill(self, kind, pkt, name, what, start="empty", areas=10):
        """The areas of the state start given pkt by one checked import,
        kept as the state name; a failure ends the benchmark, saying what
        was being done."""
        self.restore(kind, start)
        done = point("fill", kind, start, pkt.messages)
        self.import_checked(kind, pkt, areas, done)
        if done.problems:
            raise RuntimeError(what + " failed: " + "; ".join(done.problems))
        self.keep(kind, name)

    def prepare_existing(self, kind, pre):
        """Areas holding the preload packet, for the gateway and the floor.
        Returns the number of messages they hold."""
        self.say("  %s: filling the areas with {:,} messages".format(pre.messages) % KIND_NAMES[kind])
        self.fill(kind, pre, "pre", "filling the areas")
        states.clear(self.raw_out)
        if self.raw_run(RAW_MODE[kind], pre.dat, self.raw_out).rc != 0:
            raise RuntimeError("rawwrite failed on the preload packet")
        states.snapshot(self.raw_out, self.snapshot("raw-" + RAW_MODE[kind], "pre"))
        if self.crashmail:
            self.prepare_peer_existing(pre)
        return bbs_tree.count_messages(self.tree(kind), kind, 10)

    def imports_into_existing(self, kind, sizes, pk, held):
        raw_held = self.snapshot("raw-" + RAW_MODE[kind], "pre")
        for n in sizes:
            pkt = pk[n]
            pt = self.new_point("import", kind, "{:,}".format(held), n, text_bytes=pkt.text_bytes)
            for i in range(self.runs):
                if pt.timed_out():
                    break
                self.say("  %s: import {:,} into areas holding {:,}, run %d of %d"
                         .format(n, held) % (KIND_NAMES[kind], i + 1, self.runs))
                self.floor_runs(kind, pkt, pt, held=raw_held)
                if self.crashmail:
                    self.peer_runs(pkt, pt, start="pre")
                self.restore(kind, "pre")
                self.import_checked(kind, pkt, 10, pt)
                self.restore(kind, "pre")
        states.clear(self.raw_out)

    def exports(self, kind, pkt):
        """Export of every message of areas filled with pkt, the pointers set
        back with Set so that all of them are new. The floor reads the same
        messages back from what rawwrite wrote, writes one block file and
        has zip pack it; the peer, in the same rounds, scans the same
        messages out of its *.MSG areas and packs them for its uplink."""
        if not os.path.isdir(self.snapshot(kind, "posted")):
            self.say("  %s: posting {:,} messages to export".format(pkt.messages) % KIND_NAMES[kind])
            self.fill(kind, pkt, "posted", "posting the messages to export")
        self.restore(kind, "posted")
        r = self.vesk_run(kind, ["S", bbs_tree.BBSID, "a", str(pkt.messages)])
        if r.rc != 0:
            raise RuntimeError("Set a %d before the export failed: %s" % (pkt.messages, failure(r)))
        stored = bbs_tree.count_messages(self.tree(kind), kind, 10)
        self.keep(kind, "export")
        raw_src = os.path.join(self.work, "raw-export-src")
        states.clear(raw_src)
        if self.raw_run(RAW_MODE[kind], pkt.dat, raw_src).rc != 0:
            raise RuntimeError("rawwrite failed on the export packet")
        reply = os.path.join(self.work, "raw-reply.msg")
        packed = os.path.join(self.work, "raw-reply.rep")
        pt = self.new_point("export", kind, "{:,} new".format(stored), stored,
                            text_bytes=pkt.text_bytes)
        if self.crashmail:
            self.prepare_peer_export(pkt)
        rep = os.path.join(self.tree(kind), "rep", bbs_tree.BBSID + ".REP")
        for i in range(self.runs):
            if pt.timed_out():
                break
            self.say("  %s: export {:,}, run %d of %d".format(stored)
                     % (KIND_NAMES[kind], i + 1, self.runs))
            rr = self.timed([self.rawwrite, "export", RAW_MODE[kind], raw_src, reply])
            pt.raw.append(rr)
            if rr.rc != 0:
                pt.problems.append("raw run %d: %s" % (len(pt.raw), failure(rr)))
            states.clear(packed)
            ra = self.timed(["zip", "-j", "-q", packed, reply])
            states.clear(reply)
            states.clear(packed)
            pt.arch.append(ra)
            if ra.rc != 0:
                pt.problems.append("pack run %d: %s" % (len(pt.arch), failure(ra)))
            if self.crashmail:
                self.scan_checked(pt, stored)
            self.restore(kind, "export")
            r = self.vesk_run(kind, ["E", bbs_tree.BBSID])
            pt.runs.append(r)
            got = reply_count(rep)
            self.restore(kind, "export")
            if r.rc != 0:
                pt.problems.append("run %d: %s" % (len(pt.runs), failure(r)))
            elif got != stored:
                pt.problems.append("run %d: the reply packet holds %s of %d messages"
                                   % (len(pt.runs), "none" if got is None else got, stored))
        states.clear(raw_src)

    def crckeep_windows(self, kind, pkts, windows):
        """The duplicate window: each packet of pkts imported into empty
        areas whose CRC files are full at CRCKEEP=N, for each N of windows,
        so that every message is looked up in N entries and, stored, pushes
        the oldest out. Two packet sizes part what each message costs from
        what the run costs once (reading and writing the full files); the
        first and the peak memory show whether the window's length costs a
        message anything."""
        for keep in windows:
            name = "crckeep-%d" % keep
            states.clear(self.tree(kind))
            bbs_tree.make_tree(self.tree(kind), kind, 10, extra=["CRCKEEP=%d" % keep])
            bbs_tree.fill_crc_files(self.tree(kind), kind, 10, keep, seed=keep)
            self.keep(kind, name)
            for pkt in pkts:
                pt = self.new_point("crckeep", kind, "CRCKEEP={:,}, files full".format(keep), pkt.messages,
                                    text_bytes=pkt.text_bytes)
                for i in range(self.runs):
                    if pt.timed_out():
                        break
                    self.say("  %s: import {:,} with CRCKEEP={:,}, run %d of %d".format(pkt.messages, keep)
                             % (KIND_NAMES[kind], i + 1, self.runs))
                    self.restore(kind, name)
                    logfile = os.path.join(self.tree(kind), "vesk.log")
                    offset = file_size(logfile)
                    self.import_checked(kind, pkt, 10, pt)
                    if any(ln.startswith("Rebuilding CRC file") for ln in log_tail(logfile, offset)):
                        pt.problems.append("run %d: the full CRC files were rebuilt, not read" % len(pt.runs))
            self.restore(kind, name)
        self.make_empty(kind)

    def set_all(self, kind, pkt, areas):
        """Set "a" on a tree of `areas` configured areas holding pkt."""
        self.say("  %s: filling {} areas for Set".format(areas) % KIND_NAMES[kind])
        self.make_empty(kind, areas, "set-empty")
        self.fill(kind, pkt, "set", "filling the Set areas", start="set-empty", areas=areas)
        per_area = pkt.messages // areas
        pt = self.new_point("set", kind, "{:,} each".format(per_area), areas, unit="areas")
        pnt = os.path.join(self.tree(kind), "pnt", bbs_tree.BBSID + ".PNT")
        for i in range(self.runs):
            if pt.timed_out():
                break
            self.say("  %s: Set a on {} areas, run %d of %d".format(areas)
                     % (KIND_NAMES[kind], i + 1, self.runs))
            self.restore(kind, "set")
            before = read_file(pnt)
            r = self.vesk_run(kind, ["S", bbs_tree.BBSID, "a", str(per_area // 2)])
            pt.runs.append(r)
            after = read_file(pnt)
            if r.rc != 0:
                pt.problems.append("run %d: %s" % (len(pt.runs), failure(r)))
            elif len(after) != 4000 or after == before:
                pt.problems.append("run %d: the pointer file was not rewritten" % len(pt.runs))


def link_packet(src, target):
    """The packet where a program looks for it: a hard link, so that no
    copy of it waits to be written back during the run."""
    states.clear(target)
    try:
        os.link(src, target)
    except OSError:
        shutil.copyfile(src, target)


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def reply_count(rep):
    """Messages in the reply packet's message file, or None without one."""
    if not os.path.exists(rep):
        return None
    try:
        with zipfile.ZipFile(rep) as z:
            names = [x for x in z.namelist() if x.upper().endswith(".MSG")]
            if not names:
                return None
            data = z.read(names[0])
    except zipfile.BadZipFile:
        return None
    return sum(1 for _ in qwk_packet.read_messages(data))
