"""Checks that the benchmark's inputs and instruments are what its figures
claim: the packets, the BBS tree, the floor program and the timing.

  python3 -m unittest discover -s bench      (a few seconds; needs cc and zip)
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True      # nothing of a run lands in the source tree

import bbs_tree  # noqa: E402
import crashmail_tree  # noqa: E402
import fido_packet  # noqa: E402
import measure  # noqa: E402
import messages  # noqa: E402
import qwk_packet  # noqa: E402
import report  # noqa: E402
import states  # noqa: E402
import workloads  # noqa: E402


def read(path, mode="rb"):
    with open(path, mode) as f:
        return f.read()


def compile_helper(name, folder):
    out = os.path.join(folder, name)
    subprocess.run(["cc", "-O2", "-Wall", "-Wextra", "-Werror", "-o", out,
                    os.path.join(HERE, name + ".c")], check=True)
    return out


class temp_case(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vesk-bench-test-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class packet_test(temp_case):
    def test_header_block_layout(self):
        m = messages.make_messages(5, 1, 10)[0]
        m.to, m.frm, m.subject = "JOHN SMITH", "MARY MILLER", "Re: Modem settings"
        m.date, m.time, m.refnum, m.conference = "12-31-23", "23:59", "4711", 513
        m.lines = [b"Hello John!", b"", b"x" * 150]
        blocks = qwk_packet.message_blocks(m, 42)
        head = blocks[:128]
        cases = [(0, 1, b" "), (1, 7, b"42     "), (8, 8, b"12-31-23"), (16, 5, b"23:59"),
                 (21, 25, b"JOHN SMITH".ljust(25)), (46, 25, b"MARY MILLER".ljust(25)),
                 (71, 25, b"Re: Modem settings".ljust(25)), (96, 12, b" " * 12),
                 (108, 8, b"4711    "), (116, 6, b"3     "), (122, 1, b"\xe1"),
                 (123, 2, struct.pack("<H", 513)), (125, 2, struct.pack("<H", 42)), (127, 1, b"*")]
        for offset, size, want in cases:
            with self.subTest(offset=offset):
                self.assertEqual(head[offset:offset + size], want)
        text = blocks[128:]
        self.assertEqual(len(text), 256)
        want = b"Hello John!\xe3\xe3" + b"x" * 150 + b"\xe3"
        self.assertEqual(text, want.ljust(256, b" "))

    def test_messages_file_parses_back_and_zips_as_messages_dat(self):
        msgs = messages.make_messages(1, 300, 10)
        dat = os.path.join(self.dir, "MESSAGES.DAT")
        count, text = qwk_packet.write_messages_dat(dat, msgs)
        data = read(dat)
        got = list(qwk_packet.read_messages(data))
        self.assertEqual((count, len(got)), (300, 300))
        self.assertEqual(text, sum(len(t) for _, t in got))
        self.assertEqual(len(data), 128 + 128 * len(got) + text)
        for (head, body), m in zip(got, msgs):
            self.assertEqual(struct.unpack_from("<H", head, 123)[0], m.conference)
            self.assertEqual(body.rstrip(b" "), m.text_bytes().rstrip(b" "))
        qwk = os.path.join(self.dir, "VESKNET.QWK")
        qwk_packet.zip_packet(dat, qwk)
        with zipfile.ZipFile(qwk) as z:
            self.assertEqual(z.namelist(), ["MESSAGES.DAT"])
            self.assertEqual(z.read("MESSAGES.DAT"), data)

    def test_workload_shape(self):
        msgs = messages.make_messages(1, 3000, 10)
        lengths = [len(m.text_bytes()) for m in msgs]
        self.assertGreaterEqual(min(lengths), 190)
        self.assertLessEqual(max(lengths), 3100)
        self.assertTrue(900 < sum(lengths) / len(lengths) < 1200)
        self.assertLessEqual(max(len(ln) for m in msgs for ln in m.lines), 70)
        seenby = sum(1 for m in msgs if any(ln.startswith(b"SEEN-BY: ") for ln in m.lines))
        self.assertTrue(0.07 < seenby / len(msgs) < 0.13, seenby)
        self.assertEqual({m.conference for m in msgs}, set(range(1, 11)))
        for m in msgs:
            self.assertTrue(all(1 <= len(x) <= 25 for x in (m.to, m.frm, m.subject)))
            self.assertNotIn(b"\xe3", b"".join(m.lines))

    def test_same_seed_same_messages_other_seed_no_common_text(self):
        a = [m.text_bytes() for m in messages.make_messages(1, 500, 10)]
        b = [m.text_bytes() for m in messages.make_messages(1, 500, 10)]
        c = [m.text_bytes() for m in messages.make_messages(2, 500, 10)]
        self.assertEqual(a, b)
        self.assertEqual(len(set(a)), 500)
        self.assertFalse(set(a) & set(c))


class fido_packet_test(temp_case):
    def test_header_and_packed_message_layout(self):
        m = messages.make_messages(5, 1, 10)[0]
        m.to, m.frm, m.subject = "JOHN SMITH", "MARY MILLER", "Re: Modem settings"
        m.date, m.time, m.conference = "12-31-23", "23:59", 7
        m.lines = [b"Hello John!", b"", b"x" * 70]
        path = os.path.join(self.dir, "one.pkt")
        text = fido_packet.write_packet(path, [m], 3)
        data = read(path)
        u16 = lambda off: struct.unpack_from("<H", data, off)[0]  # noqa: E731
        # origin 1:234/1, destination 1:234/56, type 2, capability word and
        # its byte-swapped copy saying 2+, zones in both places
        for offset, want in ((0, 1), (2, 56), (4, 2024), (6, 0), (8, 15), (10, 12), (18, 2),
                             (20, 234), (22, 234), (34, 1), (36, 1), (40, 0x0100), (44, 1),
                             (46, 1), (48, 1), (50, 0), (52, 0)):
            with self.subTest(offset=offset):
                self.assertEqual(u16(offset), want)
        self.assertEqual(data[26:34], b"\0" * 8)     # no password
        msg = data[58:]
        self.assertEqual(struct.unpack_from("<7H", msg, 0), (2, 1, 56, 234, 234, 0, 0))
        body = (b"AREA:BENCH007\r\x01MSGID: 1:234/1 %08x\r" % fido_packet.msgid(3, 0)
                + b"Hello John!\r\r" + b"x" * 70 + b"\r")
        want = (b"31 Dec 23  23:59:00\0JOHN SMITH\0MARY MILLER\0Re: Modem settings\0"
                + body + b"\0" + b"\0\0")
        self.assertEqual(msg[14:], want)
        self.assertEqual(text, len(body))

    def test_packet_reads_back_as_the_qwk_twin_with_stable_distinct_identities(self):
        msgs = messages.make_messages(1, 300, 10)
        a, b = os.path.join(self.dir, "a.pkt"), os.path.join(self.dir, "b.pkt")
        fido_packet.write_packet(a, msgs, 1)
        fido_packet.write_packet(b, messages.make_messages(2, 300, 10), 2)
        _, got = fido_packet.read_packet(read(a))
        self.assertEqual(len(got), 300)
        for p, m in zip(got, msgs):
            self.assertEqual((p.to, p.frm, p.subject), tuple(x.encode() for x in (m.to, m.frm, m.subject)))
            self.assertEqual(p.area(), fido_packet.area_tag(m.conference))
            self.assertEqual(p.body_lines(), m.lines)

        def ids(path):
            return [ln for p in fido_packet.read_packet(read(path))[1]
                    for ln in p.text.split(b"\r") if ln.startswith(b"\x01MSGID")]
        first = ids(a)
        self.assertEqual(len(set(first)), 300)
        fido_packet.write_packet(a, msgs, 1)
        self.assertEqual(ids(a), first)           # the same packet again: the same identities
        self.assertFalse(set(first) & set(ids(b)))
        with self.assertRaises(ValueError):
            fido_packet.read_packet(read(a)[:-1])

    @unittest.skipUnless(shutil.which("crashmail"), "crashmail is not installed")
    def test_crashmail_tosses_it_then_finds_every_message_a_duplicate(self):
        root = os.path.join(self.dir, "cm")
        crashmail_tree.make_tree(root, 3)
        msgs = messages.make_messages(4, 60, 3)
        pkt = os.path.join(self.dir, "x.pkt")
        fido_packet.write_packet(pkt, msgs, 4)
        for want, stored in (((60, 0, 0), 60), ((0, 60, 0), 60)):
            shutil.copyfile(pkt, os.path.join(root, "inbound", crashmail_tree.PACKET_NAME))
            with open(os.path.join(root, crashmail_tree.LOG), "w"):
                pass
            p = subprocess.run(crashmail_tree.command(shutil.which("crashmail"), root),
                               capture_output=True, text=True)
            self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
            self.assertEqual(crashmail_tree.log_counts(read(os.path.join(root, crashmail_tree.LOG),
                                                            "r")), want)
            self.assertEqual(crashmail_tree.count_messages(root, 3), stored)
        folder = crashmail_tree.area_folder(root, msgs[0].conference)
        texts = [read(os.path.join(folder, f)) for f in os.listdir(folder)]
        self.assertTrue(any(b"\r".join(msgs[0].lines) in t for t in texts))
        # posted as local messages, a scan sends every one, packed
        self.assertEqual(crashmail_tree.mark_local(root, 3), 60)
        p = subprocess.run(crashmail_tree.command(shutil.which("crashmail"), root, "SCAN"),
                           capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertEqual(crashmail_tree.scan_count(read(os.path.join(root, crashmail_tree.LOG), "r")), 60)
        self.assertEqual(crashmail_tree.bundled_messages(root), 60)


class tree_test(temp_case):
    def test_area_files_and_configuration(self):
        root = os.path.join(self.dir, "t")
        bbs_tree.make_tree(root, "msg", 4, "/usr/bin/vesk-unzip")
        dat = read(os.path.join(root, "max", "AREA.DAT"))
        ndx = read(os.path.join(root, "max", "Area.Ndx"))
        rl = bbs_tree.RECORD_LENGTH
        self.assertEqual((len(dat), len(ndx)), (4 * rl, 4 * 14))
        for n in range(4):
            rec = dat[n * rl:(n + 1) * rl]
            with self.subTest(area=n):
                self.assertEqual(rec[0:4], b"ADAT")
                self.assertEqual(struct.unpack_from("<HH", rec, 4)[0], rl)
                self.assertEqual(struct.unpack_from("<H", rec, 48)[0], 0x01)
                path = rec[50:170].split(b"\0")[0].decode()
                self.assertEqual(path, bbs_tree.area_path(root, "msg", n))
                self.assertTrue(os.path.isdir(path))
                self.assertEqual(rec[170:210].split(b"\0")[0], b"BENCH%03d" % (n + 1))
                off, name = struct.unpack_from("<I10s", ndx, 14 * n)
                self.assertEqual((off, name.rstrip(b"\0")), (n * rl, b"BENCH%03d" % (n + 1)))
        cfg = read(os.path.join(root, "VESKNET.cfg"), "r").split("\n")
        self.assertIn("SYSTEM", cfg[0])
        self.assertIn("CONFERENCE=4,BENCH004,0", cfg)
        self.assertIn("CRCMETHOD=1:0,1", cfg)
        self.assertIn("CRCMETHOD=2:2,3", cfg)
        self.assertIn("EXTRACT=/usr/bin/vesk-unzip", cfg)
        self.assertFalse([ln for ln in cfg if ln.startswith("COMPRESS")])
        # unless asked, the gateway's own archiver does both sides
        bbs_tree.make_tree(os.path.join(self.dir, "u"), "msg", 1)
        cfg = read(os.path.join(self.dir, "u", "VESKNET.cfg"), "r")
        self.assertNotIn("EXTRACT", cfg)
        self.assertNotIn("COMPRESS", cfg)

    def test_full_crc_files_and_extra_settings(self):
        root = os.path.join(self.dir, "t")
        bbs_tree.make_tree(root, "squish", 2, "vesk-unzip", extra=["CRCKEEP=5"])
        self.assertIn("CRCKEEP=5", read(os.path.join(root, "VESKNET.cfg"), "r").split("\n"))
        bbs_tree.fill_crc_files(root, "squish", 2, 5, seed=1)
        data = read(os.path.join(root, "crc", "sq002.CRC"))
        self.assertEqual(len(data), 4 + 12 * 5)
        self.assertEqual(struct.unpack_from("<I", data, 0)[0], 5)
        self.assertEqual(data[24:44], bytes(20))                    # message numbers
        self.assertTrue(all(v < 65536 for v in struct.unpack_from("<5I", data, 44)))

    def test_a_directory_too_long_for_its_setting_is_refused(self):
        with self.assertRaises(ValueError):
            bbs_tree.make_tree(os.path.join(self.dir, "x" * 70), "squish", 2, "vesk-unzip")

    def test_counting_stored_messages(self):
        root = os.path.join(self.dir, "t")
        bbs_tree.make_tree(root, "squish", 2, "vesk-unzip")
        head = bytearray(256)
        struct.pack_into("<HHII", head, 0, 256, 0, 7, 7)
        with open(bbs_tree.area_path(root, "squish", 1) + ".SQD", "wb") as f:
            f.write(head)
        self.assertEqual(bbs_tree.count_messages(root, "squish", 2), 7)


class states_test(temp_case):
    @staticmethod
    def contents(root):
        out = {}
        for d, dirs, files in os.walk(root):
            for x in dirs:
                out[os.path.relpath(os.path.join(d, x), root) + "/"] = None
            for x in files:
                out[os.path.relpath(os.path.join(d, x), root)] = read(os.path.join(d, x))
        return out

    def test_reconcile_undoes_what_a_run_did(self):
        snap, work = os.path.join(self.dir, "snap"), os.path.join(self.dir, "work")
        os.makedirs(os.path.join(snap, "areas", "msg001"))
        for rel, data in (("areas/msg001/1.msg", b"one"), ("areas/sq.sqd", b"base"),
                          ("crc/sq.CRC", b"crc"), ("vesk.log", b"log\r\n")):
            os.makedirs(os.path.dirname(os.path.join(snap, rel)), exist_ok=True)
            with open(os.path.join(snap, rel), "wb") as f:
                f.write(data)
        want = self.contents(snap)
        states.reconcile(snap, work)                  # no work tree yet: a copy
        self.assertEqual(self.contents(work), want)
        # what runs do: new messages, bases grown in place, files gone, new folders
        with open(os.path.join(work, "areas", "msg001", "2.msg"), "wb") as f:
            f.write(b"two")
        with open(os.path.join(work, "areas", "sq.sqd"), "ab") as f:
            f.write(b" grown")
        with open(os.path.join(work, "crc", "sq.CRC"), "r+b") as f:
            f.write(b"CRC")                           # same size, rewritten in place
        os.utime(os.path.join(work, "crc", "sq.CRC"), ns=(1, 1))
        os.unlink(os.path.join(work, "vesk.log"))
        os.makedirs(os.path.join(work, "temp", "x"))
        # a file linked in from elsewhere is replaced, the other name untouched
        outside = os.path.join(self.dir, "packet")
        with open(outside, "wb") as f:
            f.write(b"packet")
        os.unlink(os.path.join(work, "areas", "msg001", "1.msg"))
        os.link(outside, os.path.join(work, "areas", "msg001", "1.msg"))
        states.reconcile(snap, work)
        self.assertEqual(self.contents(work), want)
        self.assertEqual(read(outside), b"packet")


class rawwrite_test(temp_case):
    def setUp(self):
        super().setUp()
        self.prog = compile_helper("rawwrite", self.dir)
        self.msgs = messages.make_messages(3, 200, 3)
        self.dat = os.path.join(self.dir, "MESSAGES.DAT")
        _, self.text = qwk_packet.write_messages_dat(self.dat, self.msgs)

    def run_raw(self, *args):
        p = subprocess.run([self.prog] + list(args), capture_output=True, text=True)
        if p.returncode == 3:
            self.skipTest("the file system cannot make unnamed files: " + p.stderr.strip())
        self.assertEqual(p.returncode, 0, p.stderr)
        return p.stdout

    def test_files_and_append_write_every_message_then_export_reads_them_back(self):
        blocks = [t for _, t in qwk_packet.read_messages(read(self.dat))]
        for mode in ("files", "append"):
            with self.subTest(mode=mode):
                out = os.path.join(self.dir, mode)
                said = self.run_raw(mode, self.dat, out)
                self.assertEqual(said.strip(), "200 messages, %d text bytes" % self.text)
                total = sum(os.path.getsize(os.path.join(r, f))
                            for r, _, fs in os.walk(out) for f in fs)
                self.assertEqual(total, 200 * 191 + self.text)
                if mode == "files":
                    first = self.msgs[0]
                    folder = os.path.join(out, "c%05d" % first.conference)
                    stored = read(os.path.join(folder, "1.msg"))
                    self.assertEqual(stored[190:-1], blocks[0].replace(b"\xe3", b"\r"))
                    self.assertEqual(stored[:len(first.frm)], first.frm.encode())
                reply = os.path.join(self.dir, mode + ".rep")
                self.run_raw("export", mode, out, reply)
                got = list(qwk_packet.read_messages(read(reply)))
                self.assertEqual(len(got), 200)
                # area by area, each area's messages in their packet order
                want = sorted(range(200), key=lambda i: self.msgs[i].conference)
                self.assertEqual([t for _, t in got], [blocks[i] for i in want])

    def test_whole_writes_the_same_files_as_files(self):
        trees = {}
        for mode in ("files", "whole"):
            out = os.path.join(self.dir, mode)
            self.run_raw(mode, self.dat, out)
            trees[mode] = {os.path.relpath(os.path.join(r, f), out): read(os.path.join(r, f))
                           for r, _, fs in os.walk(out) for f in fs}
        self.assertEqual(len(trees["files"]), 200)
        self.assertEqual(trees["whole"], trees["files"])

    def test_locked_and_squish_store_what_append_writes_after_a_header(self):
        self.run_raw("append", self.dat, os.path.join(self.dir, "append"))
        for mode in ("locked", "squish"):
            out = os.path.join(self.dir, mode)
            self.run_raw(mode, self.dat, out)
            names = sorted(os.listdir(os.path.join(self.dir, "append")))
            self.assertEqual(sorted(n for n in os.listdir(out) if n.endswith(".dat")), names)
            for name in names:
                plain = read(os.path.join(self.dir, "append", name))
                stored = read(os.path.join(out, name))
                if mode == "squish":
                    # every record but the last links to the next one at its
                    # bytes 4-7, as a frame does
                    want, at = bytearray(plain), 0
                    while at < len(plain):
                        end = at + 190 + int.from_bytes(plain[at + 186:at + 190], "little") + 1
                        if end < len(plain):
                            want[at + 4:at + 8] = (256 + end).to_bytes(4, "little")
                        at = end
                    plain = bytes(want)
                self.assertEqual(stored[256:], plain, (mode, name))
                index = os.path.join(out, name.replace(".dat", ".idx"))
                if mode == "locked":
                    self.assertEqual(stored[:256], bytes(256))
                    self.assertFalse(os.path.exists(index))
                else:
                    count = int.from_bytes(stored[4:8], "little")
                    self.assertEqual(int.from_bytes(stored[8:12], "little"), len(stored))
                    self.assertEqual(len(read(index)), 12 * count)

    def test_numbering_goes_on_after_the_messages_a_folder_holds(self):
        out = os.path.join(self.dir, "files")
        self.run_raw("files", self.dat, out)
        self.run_raw("files", self.dat, out)
        folder = os.path.join(out, "c%05d" % self.msgs[0].conference)
        n = sum(1 for m in self.msgs if m.conference == self.msgs[0].conference)
        self.assertEqual(sorted(int(f[:-4]) for f in os.listdir(folder)), list(range(1, 2 * n + 1)))


class measure_test(temp_case):
    def setUp(self):
        super().setUp()
        self.timeproc = compile_helper("timeproc", self.dir)

    def test_exit_code_times_and_a_small_peak(self):
        r = measure.timed(self.timeproc, ["sh", "-c", "exit 3"])
        self.assertEqual(r.rc, 3)
        self.assertTrue(0 < r.wall < 5)
        # the runner is tens of MB; a shell run through timeproc is not
        self.assertLess(r.maxrss_kb, 16 * 1024)
        self.assertEqual(measure.timed(self.timeproc, ["/nonexistent/program"]).rc, 127)

    def test_a_run_out_of_time_is_killed_with_what_it_started(self):
        mark = os.path.join(self.dir, "still-running")
        r = measure.timed(self.timeproc, ["sh", "-c", "sleep 3; touch %s" % mark], timeout=0.5)
        self.assertEqual(r.rc, measure.TIMED_OUT)
        self.assertTrue(0.4 < r.wall < 2.5, r.wall)
        import time
        time.sleep(3.5)
        self.assertFalse(os.path.exists(mark))

    def test_terminal_or_not(self):
        script = ["sh", "-c", "test -t 1 && printf 'painted'"]
        self.assertEqual(measure.timed(self.timeproc, script).rc, 1)
        r = measure.timed(self.timeproc, script, tty=True)
        self.assertEqual((r.rc, r.painted), (0, 7))

    def test_median_and_spread(self):
        self.assertEqual(measure.median([3.0, 1.0, 2.0]), 2.0)
        self.assertAlmostEqual(measure.spread([1.0, 2.0, 1.5]), 1.0 / 1.5)
        self.assertEqual(measure.spread([2.0]), 0.0)


class report_test(unittest.TestCase):
    @staticmethod
    def point(workload, kind, state, count, walls, raw=(), arch=(), problems=(), peer=(),
              peer_problems=()):
        def runs(ws):
            out = []
            for w in ws:
                r = measure.run_result()
                r.rc, r.wall, r.user, r.sys, r.maxrss_kb, r.painted = 0, w, 0.0, 0.0, 2048, 0
                out.append(r)
            return out
        p = workloads.point(workload, kind, state, count, text_bytes=count * 1000)
        p.runs, p.raw, p.arch, p.problems = runs(walls), runs(raw), runs(arch), list(problems)
        p.peer, p.peer_problems = runs(peer), list(peer_problems)
        return p

    def test_targets_are_judged_against_the_floor_and_crashmail(self):
        pts = [self.point("import", "msg", "empty", 10000, [1.2, 1.3, 1.25], raw=[0.8], arch=[0.2],
                          peer=[1.0, 1.5, 1.4]),
               self.point("import", "msg", "empty", 50000, [7.0], peer=[8.0]),
               self.point("import", "msg", "50,000", 10000, [1.6], raw=[0.8], arch=[0.2], peer=[2.0]),
               self.point("dupes", "msg", "same packet", 10000, [0.4], peer=[0.3]),
               self.point("import", "squish", "empty", 10000, [0.5], raw=[0.05], arch=[0.1],
                          peer=[1.4], peer_problems=["crashmail run 1: 3 bad"]),
               self.point("import", "squish", "50,000", 10000, [0.56]),
               self.point("tty", "msg", "empty", 10000, [1.0], problems=["nothing painted"]),
               self.point("export", "squish", "10,000 new", 10000, [0.9], raw=[0.1], arch=[0.2],
                          peer=[1.0]),
               self.point("grouped", "squish", "empty", 10000, [0.3], raw=[0.05], arch=[0.1])]
        got = {t.what: t for t in report.targets(pts)}
        cases = [("import 10,000 into *.MSG, empty areas, vs crashmail", 1.25 / 1.4, True),
                 ("import 50,000 into *.MSG, empty areas, vs crashmail", 7.0 / 8.0, True),
                 ("import 10,000 into *.MSG, areas holding 50,000, vs crashmail", 0.8, True),
                 ("the same 10,000 again (all duplicates), *.MSG: first import vs this (speed-up)",
                  1.25 / 0.4, True),
                 ("the same 10,000 again (all duplicates), *.MSG, vs crashmail's second toss",
                  0.4 / 0.3, False),
                 ("import 10,000 into empty Squish areas vs the floor (one file per area, appended)",
                  0.5 / 0.15, False),
                 ("import 10,000 into Squish areas holding 50,000 vs empty", 1.12, False),
                 ("import 10,000 into *.MSG areas holding 50,000 vs empty, each against the floor "
                  "in its own folders (plain: 1.28x)", 1.6 / 1.25, False),
                 ("import 50,000 vs 10,000, *.MSG, empty areas", 7.0 / 1.25, False),
                 ("export 10,000 from Squish areas vs crashmail's scan of *.MSG areas, packed", 0.9, True),
                 ("export 10,000 from Squish areas vs the floor", 3.0, True)]
        for what, value, passed in cases:
            with self.subTest(what):
                self.assertAlmostEqual(got[what].value, value)
                self.assertEqual(got[what].passed(), passed)
        self.assertAlmostEqual(got["import 10,000 into empty Squish areas vs the floor (one file "
                                   "per area, appended)"].raw_only, 10.0)
        self.assertIsNone(got["import 10,000 with a terminal vs without, *.MSG"].passed())
        self.assertTrue(got["peak memory of every workload (largest: import, *.MSG)"].passed())
        # no figure against crashmail where it did not run or failed its check
        none = report.targets([self.point("import", "msg", "empty", 10000, [1.0])] + pts[4:5])
        self.assertIsNone(none[0].passed())
        pts[0].whole = self.point("import", "msg", "empty", 10000, [1.0]).runs
        squish = next(p for p in pts if p.key() == ("import", "squish", "empty", 10000))
        squish.locked = self.point("import", "squish", "empty", 10000, [0.1]).runs
        squish.squish_io = self.point("import", "squish", "empty", 10000, [0.15]).runs
        text = report.markdown(pts, [])
        self.assertIn("| import | *.MSG | empty | 10,000 msgs | 3 | 1.250 |", text)
        self.assertIn("| 1.56x | 1.25x | 1.400 | 0.89x | ok |", text)
        self.assertIn("| 10.00x | 3.33x | - | - | ok, crashmail **FAILED** |", text)
        self.assertIn("- import 10,000 into *.MSG areas (empty): 1.04x the floor whose files appear "
                      "whole (rawwrite whole 1.000 s + archiver); that floor is 1.20x the plain one", text)
        self.assertIn("- import 10,000 into empty Squish areas: 2.50x the floor under the lock (rawwrite "
                      "locked 0.100 s + archiver", text)
        self.assertIn("2.00x the floor of a Squish append (rawwrite squish 0.150 s", text)
        self.assertIn("those floors are 1.33x and 1.67x the plain one", text)
        self.assertIn("- import again (all duplicates) 10,000, *.MSG: the archiver alone on the packet takes "
                      "0.200 s, 0.67x crashmail's second toss; the rest of the run 20.0 microseconds a message", text)
        self.assertIn("- import 10,000 grouped by conference into empty Squish areas: 2.00x the floor; the "
                      "same messages interleaved 3.33x", text)
        self.assertIn("nothing painted", text)
        self.assertIn("crashmail run 1: 3 bad", text)
        self.assertIn("- import *.MSG, empty, 10,000: fastest runs 1.200 s against crashmail's "
                      "1.000 s, 1.20x", text)
        self.assertNotIn("- import Squish, empty, 10,000: fastest", text)

    def test_the_duplicate_window_is_judged_by_its_cost_per_message_and_memory(self):
        # per message: 10 us at 3,000 and 10,000, 20 us at 100,000; a run
        # besides: 0.1 s, 0.1 s, 0.5 s
        pts = [self.point("crckeep", "squish", "CRCKEEP=%s, files full" % n, count, [once + count * per])
               for n, per, once in (("100,000", 20e-6, 0.5), ("3,000", 10e-6, 0.1), ("10,000", 10e-6, 0.1))
               for count in (1000, 10000)]
        got = {t.what: t for t in report.targets(pts)}
        what = ("the duplicate window, Squish: cost per message at CRCKEEP=%s vs 3,000 (packets of 1,000 "
                "and 10,000 against full CRC files)")
        self.assertAlmostEqual(got[what % "10,000"].value, 1.0)
        self.assertAlmostEqual(got[what % "100,000"].value, 2.0)
        self.assertFalse(got[what % "100,000"].passed())
        self.assertTrue(got["peak memory at CRCKEEP=100,000, Squish"].passed())
        text = report.markdown(pts, [])
        self.assertIn("- CRCKEEP=100,000, Squish: 20.0 microseconds a message, 0.500 s a run besides "
                      "(unpacking, the full CRC files read and written once), peak 2.0 MB", text)
        rows = [ln.split(" | ")[2:4] for ln in text.split("\n") if ln.startswith("| import, CRC files full")]
        self.assertEqual(rows[:3], [["CRCKEEP=3,000, files full", "1,000 msgs"],
                                    ["CRCKEEP=3,000, files full", "10,000 msgs"],
                                    ["CRCKEEP=10,000, files full", "1,000 msgs"]])

    def test_a_point_out_of_time_shows_no_figures(self):
        p = self.point("import", "squish", "empty", 50000, [120.0], problems=["timed out"])
        p.runs[0].rc = measure.TIMED_OUT
        row = report.points_table([p])[2]
        self.assertTrue(row.startswith("| import | Squish | empty | 50,000 msgs | 1 | > 120 | - |"), row)
        slow = {t.what: t for t in report.targets(
            [p, self.point("import", "squish", "empty", 10000, [1.0], raw=[0.1])])}
        self.assertIsNone(slow["import 50,000 vs 10,000, Squish, empty areas"].passed())


if __name__ == "__main__":
    unittest.main()
