#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/TARGET/.

The seeds come from the project's own fixtures and samples (the message-base
fixtures, the demo's configuration, areas and packet) and from small files
made by the real veskutil (packets, area files, bases), laid out as the
targets take their input (see fuzz_support.h: an option byte where a target
has one, then parts, each but the last with a 4-byte little-endian length).

    tests/fuzz/make_seeds.py --veskutil BUILD/tools/veskutil

Existing seeds of the same name are replaced; other files are left alone.
Those others, named by their SHA-1, are inputs a fuzz run found that reach
code the seeds do not, merged in with the fuzzer's own minimising merge (the
set-cover one keeps the fewest files; every path absolute, as some targets
change their working directory and the merge runs the target again):

    $PWD/build-fuzz/tests/fuzz/fuzz_NAME -set_cover_merge=1 $PWD/tests/fuzz/corpus/NAME \
        $PWD/build-fuzz/fuzz-work/NAME/corpus
"""
import argparse
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FIXTURES = os.path.join(ROOT, "tests", "fixtures", "msgapi")
DEMO = os.path.join(ROOT, "demo")


def parts(*chunks):
    out = b""
    for c in chunks[:-1]:
        out += struct.pack("<I", len(c)) + c
    return out + chunks[-1]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def seed(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


class Tool:
    def __init__(self, veskutil, work):
        self.veskutil = veskutil
        self.work = work

    def run(self, *args):
        subprocess.run([self.veskutil, *args], check=True, stdout=subprocess.DEVNULL)

    def path(self, name):
        return os.path.join(self.work, name)

    def write(self, name, data):
        p = self.path(name)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(data.encode("latin-1") if isinstance(data, str) else data)
        return p

    def packet(self, name, description):
        src = self.write(name + ".txt", description)
        out = self.path(name + ".dat")
        self.run("mkqwk", src, out)
        return read(out)

    def areas(self, name, description, record_length=None):
        src = self.write(name + ".txt", description)
        d = self.path(name)
        os.makedirs(d, exist_ok=True)
        extra = ["--record-length", str(record_length)] if record_length else []
        self.run("mkarea", *extra, src, d)
        return read(os.path.join(d, "AREA.DAT")), read(os.path.join(d, "Area.Ndx"))

    def post(self, kind, path, to, subj, text, attr="0"):
        t = self.write("post.txt", text)
        self.run("post", kind, self.path(path), "--from", "Seed Sender", "--to", to, "--subj", subj,
                 "--attr", attr, "--orig", "1:2/3.0", "--written", "2000-01-02 03:04:05",
                 "--arrived", "2000-01-02 03:04:06", t)


def header_offsets(dat):
    """The offsets of the header blocks of a MESSAGES.DAT, by their block counts."""
    offsets, at = [], 128
    while at + 128 <= len(dat):
        offsets.append(at)
        count = int(dat[at + 116:at + 122].strip() or b"1")
        at += 128 * max(count, 1)
    return offsets


def message(conf, to="ALL", frm="SOMEONE", subject="Hello", text="A line.\n", extra=""):
    return (f"message\nconf {conf}\nto {to}\nfrom {frm}\nsubject {subject}\n"
            f"date 12-31-93\ntime 23:59\n{extra}text\n{text}.\n")


def import_input(option, dat, headers=b"", pointers=b"", record=b"", netflags=b"", door_id=b"", control=b""):
    """An input of import_packet_fuzz.cpp: the option byte, the packet's and the run's files."""
    return bytes([option]) + parts(headers, pointers, record, netflags, door_id, control, dat)


def import_seeds(tool):
    long_text = "".join(f"Line {i} of a message that runs over many blocks.\n" for i in range(60))
    packets = {
        "one-per-area": message(1) + message(2, "SYSOP", "HUB NAME", "Mail") + message(1023) + message(3),
        "routing-edges": message(0) + message(1024) + message(65535) + message(999) + message(1),
        "door-names": "door\n" + message(1, "LOCAL NAME", "UNWANTED") + message(2, "HUB NAME", "SYSOP"),
        "private-deleted": message(1, extra="status private\n") + message(2, extra="deleted yes\n")
                           + message(1, extra="nettag no\n"),
        "long-message": message(1, text=long_text) + message(2, text=long_text),
        "duplicates": message(1, text="Same.\n") * 3 + message(2, text="Same.\n") * 2,
        "tear-and-origin": message(1, text="Text.\n--- Reader\n * Origin: Far away (9:9/9)\n"),
        "bad-counts": message(1, extra="blocks 0\n") + message(2, extra="blocks 999999\n")
                      + message(1, extra="blocks ab12\n") + message(1),
        "cut-short": message(1, text=long_text) + "truncate 300\n",
        "trailing-bytes": message(2) + "append " + " ".join(["e3", "00", "ff", "20"] * 20) + "\n",
        "raw-header": message(1, extra="raw 0 ff ff ff\nraw 120 00 00 00 00 00 00 00 00\n"),
        # Netmail (hub conference 0, which the target does not carry) with
        # its routes: never passed over without a word.
        "netmail": message(0, "NODE1", "BOB", extra="via BBSESINF\n") + message(0, "", "ED", extra="via X/NODE1\n")
                   + message(0, "SYSOP", "SYSOP", extra="nettag no\nvia " + "R" * 2000 + "\n") + message(1),
    }
    demo = read(os.path.join(DEMO, "packet.txt")).decode("latin-1")
    for name, description in packets.items():
        seed("import_packet", name, import_input(0, tool.packet(name, description)))
    seed("import_packet", "demo-packet", import_input(0, tool.packet("demo", demo)))
    # The same packets under other settings: CRC-16 and CRC-32 checks,
    # SEEN-BY, the host tag, NETFLAGS.DAT and CRCDIR.
    seed("import_packet", "duplicates-crc16", import_input(0x05, tool.packet("d", packets["duplicates"])))
    seed("import_packet", "duplicates-crc32-crcdir", import_input(0x8a, tool.packet("d", packets["duplicates"])))
    seed("import_packet", "one-per-area-tags", import_input(0x71, tool.packet("o", packets["one-per-area"]),
                                                             netflags=b"NETFLAGS of any bytes\x00\xff"))
    # A run that starts from the hub's earlier state: pointers of the three
    # areas (one far above anything, one at the message just imported), an
    # import record with entries of every kind, a cut one and a foreign
    # conference, and the hub's DOOR.ID and CONTROL.DAT.
    pointers = struct.pack("<III", 2, 0xFFFFFFF0, 1) + bytes(4 * 997)
    record = b"VIMP" + struct.pack("<HH", 1, 12)
    for conf, kind, uid, prt in ((0, 1, 1, 0x1111), (0, 2, 2, 0x1111), (1, 1, 0, 0x2222), (2, 3, 5, 0x3333),
                                 (1500, 3, 1, 0), (0, 9, 1, 0)):
        record += struct.pack("<HHII", conf, kind, uid, prt)
    door_id = b"DOOR = QWKNet\r\nVERSION = 1.0\r\nCONTROLNAME = VESK\r\nMIXEDCASE = YES\r\n"
    control = b"A BBS\r\nSomewhere\r\n555-1212\r\nSysop\r\n0,HUB1\r\n01-01-2026,00:00:00\r\nUSER\r\n\r\n0\r\n0\r\n" \
              b"2\r\n1\r\nGeneral\r\n2\r\nNetmail\r\n1023\r\nEdge\r\n"
    seed("import_packet", "earlier-state", import_input(0x01, tool.packet("e", packets["one-per-area"]), b"", pointers,
                                                         record[:-3], b"", door_id, control))


def config_seeds(tool):
    seed("config_text", "demo", read(os.path.join(DEMO, "DEMOHUB.cfg")))
    every = "\n".join([
        "; SYSTEM configuration with every keyword",
        "SYSOPNAME=Local Sysop", "HOSTSYSOP=Hub Sysop", "MSG_ADDR=1:2/3.4",
        "MAXDIR=C:\\MAX", "QWKDIR=C:\\QWK", "REPDIR=C:\\REP\\", "POINTERDIR=/bbs/pnt",
        "CRCDIR=crc/", "LOGDIR=C:\\LOG\\VESK.LOG", "TEMPDIR=$TEMP$",
        "EXTRACT=pkunzip -o", "COMPRESS=pkzip", "CRCREBUILD=Y", "DUPECONF=1",
        "APPEND=Y", "FIDO_TAGS=N", "ADD_SEENBY=2/3 4/5",
        "CONFERENCE=1,General,1", "CONFERENCE=2,Netmail,9", "CONFERENCE=3,Zzzz,0",
        "CONFERENCE=65535,Edge", "CONFERENCE=4",
        "READONLY=1,2,3,,7", "PRIVATE=1499,1500,-1", "CRCMETHOD=1:0,1,2", "CRCMETHOD=2",
        "ALIAS=LOCAL NAME,HUB NAME", "ALIAS=ONLY ONE", "TCAN=UNWANTED",
        "YOURTAG1=Our tag", "YOURORGIN9=Our origin", "HOSTTAG1=Their tag", "HOSTORGIN2=Their origin",
        "  SYSOPNAME=Indented", "UNKNOWN=SYSOPNAME=Nested", "no equals sign here",
    ]) + "\n"
    seed("config_text", "every-keyword", every.encode())
    seed("config_text", "crlf-lines", every.replace("\n", "\r\n").encode())


def config_file_seeds(tool):
    demo = read(os.path.join(DEMO, "DEMOHUB.cfg"))
    seed("config_file", "demo", b"\x00" + demo)
    seed("config_file", "demo-crlf-ctrl-z", b"\x00" + demo.replace(b"\n", b"\r\n") + b"\x1aAFTER=ignored\n")
    seed("config_file", "demo-nul-inside", b"\x00" + demo[:40] + b"\x00" + demo[40:])
    # Repeated to the limit, one past it and twice it (config_file_fuzz.cpp).
    for option, name in ((1, "at-limit"), (2, "one-past-limit"), (3, "twice-limit")):
        seed("config_file", "demo-" + name, bytes([option]) + demo)


def control_info_seeds(tool):
    items = {
        "threading": b"\x01MSGID: 1:2/3 1a2b3c4d\x01REPLY: <7703.gen@hub.example>\x01TZUTC: -0500",
        "east-and-plus": b"\x01TZUTC: 0100\x01MSGID: <1@a>\x01TZUTC: +0200",
        "bad-offsets": b"\x01TZUTC: 2400\x01TZUTC: -0560\x01TZUTC: 12345",
        "blanks-and-ends": b"\x01MSGID:    spaced value   \x01REPLY:\x01REPLY: later\rcut\nafter",
        "zones-area": b"\x01INTL 2:3/4 1:2/3\x01FMPT 5\x01TOPT 6\x01AREA:ECHO\x01MSGID: 2:3/4.5 00000001",
        "no-colon-nul": b"\x01MSGID 1:2/3 1\x01MSGIDX: no\x01MSGID: yes\x00\x01REPLY: after the NUL",
        "high-bytes": b"\x01MSGID: \xe3\x8d\xff\x01CHRS: CP437 2\x01PID: x",
    }
    for i, (name, ctrl) in enumerate(items.items()):
        seed("control_info", name + "-squish", b"\x00" + ctrl)
        seed("control_info", name + "-msg", b"\x01" + ctrl)


def state_files_seeds(tool):
    pointers = b"".join(struct.pack("<I", (n * 7) % 50) for n in range(1000))
    record = b"VIMP" + struct.pack("<HH", 1, 12)
    for conf, kind, uid, prt in ((0, 1, 4, 0xAAAA), (0, 2, 5, 0xAAAA), (1, 1, 9, 0xBBBB), (2, 3, 60, 0xCCCC)):
        record += struct.pack("<HHII", conf, kind, uid, prt)
    headers = b"[80]\r\nUtf8 = false\r\nSender: Someone\r\nTo: All\r\nSubject: Old\r\n\r\n"
    with tempfile.TemporaryDirectory() as work:
        member = os.path.join(work, "HUB1.MSG")
        with open(member, "wb") as f:
            f.write(b"HUB1".ljust(128) * 3)
        subprocess.run(["zip", "-q", "-j", os.path.join(work, "p.zip"), member], check=True)
        packet = read(os.path.join(work, "p.zip"))
    seed("state_files", "whole", b"\x03" + parts(pointers, record, b"4242\r\n", headers, packet))
    seed("state_files", "cut-short", bytes([0x03 | 1 << 2 | 5 << 4])
         + parts(pointers[:1234], record[:-5], b"", headers[:-8], packet[:36]))
    seed("state_files", "missing-foreign", bytes([2 << 2 | 2 << 4])
         + parts(b"", b"VIMQ" + record[4:], b"not a number", b"[80", packet.replace(b"HUB1.MSG", b"hub1.msg")))
    seed("state_files", "other-member", bytes([0x01 | 3 << 2])
         + parts(pointers * 2, b"", b"99999999999999999999999999", b"\n\n[100000]\nTo: x\n",
                 packet.replace(b"HUB1.MSG", b"HUB2.MSG")))


def qwke_export_seeds(tool):
    def stamp(year, month, day, hour, minute, second=0):
        return struct.pack("<HH", (year - 1980) << 9 | month << 5 | day, hour << 11 | minute << 5 | second // 2)
    when = stamp(2026, 1, 2, 10, 11, 12)
    long_text = b"".join(b"Line %d of a reply, long enough to be wrapped by the export at its width. " % i * 2 + b"\r"
                         for i in range(40))
    replies = {
        "short-names": (0, b"All", b"Sam Sysop", b"Hello", when, b"\x01MSGID: 1:2/3 1a2b3c4d\x01TZUTC: -0500",
                        b"Hello there.\rSecond line.\r"),
        "long-names-mail-ids": (0x08, b"Bartholomew Castellanos the Third", b"Alexandra Montgomery-Whitfield",
                                b"Re: What is the best modem for a two-line board today?", when,
                                b"\x01MSGID: <7703.gen@hub.example>\x01REPLY: <7688.gen@other.example>"
                                b"\x01TZUTC: 0100",
                                b"To: someone else\r\rFrom: not me\rThe body.\r"),
        "kludge-like-top-tagged": (0x04, b"All", b"Sam Sysop", b"Top lines", when, b"",
                                   b"@MSGID: <1@a>\r\rsubject: mine\r @VIA: x\rBody\r--- Editor\r"),
        "long-text-seen-by": (0x14, b"All", b"Sam Sysop", b"A long one", stamp(1999, 12, 31, 23, 59, 58),
                              b"\x01PID: editor\x01TZUTC: +0530", long_text + b"SEEN-BY: 1/2 3/4\r\x01PATH: 1/2\r"),
        "sysop-private-read": (0x1b, b"Sysop", b"SYSOP", b"Private matters", stamp(2079, 12, 31, 0, 0),
                               b"\x01REPLY: 2:3/4 00000001", b"Just for you.\r"),
        "odd-fields": (0x00, b" Leading blank\rand a CR in a name", b"\tTab", b"Subject with \xe3 inside and "
                       b"more than seventy-one characters in all of it, to be cut", struct.pack("<HH", 0xFFFF, 0xFFFF),
                       b"\x01TZUTC: 2400\x01MSGID: " + b"x" * 1500 + b"\x01REPLY:   \x8d\x01MSGID: later",
                       b"\xe3\x00\x8d\r"),
    }
    for name, (option, to, frm, subj, written, ctrl, text) in replies.items():
        seed("qwke_export", name, bytes([option]) + parts(to, frm, subj, written, ctrl, text))


def area_seeds(tool):
    demo = read(os.path.join(DEMO, "areas.txt")).decode("latin-1")
    dat, ndx = tool.areas("demo", demo)
    seed("area_files", "demo-general", b"\x00\x00" + parts(dat, ndx, b"General"))
    seed("area_files", "demo-chatter-5", b"\x05\x00" + parts(dat, ndx, b"chatter"))
    seed("area_files", "demo-missing-200", b"\xc8\x00" + parts(dat, ndx, b"Nowhere"))
    small, small_ndx = tool.areas("small", "Ten Chars!,squish,a/base\nOther,msg,b/dir\nTen Chars!,0x81,c\n", 210)
    seed("area_files", "short-records-last-wins", b"\x01\x00" + parts(small, small_ndx, b"TEN CHARS!"))
    seed("area_files", "zero-record-length", b"\x00\x00" + parts(small[:4] + b"\x00\x00" + small[6:], small_ndx, b"Other"))
    # Past 4 MiB (bit 0 of the second byte): records read from the file
    # itself; with whole records of 600 bytes, conference 7000 lies past the
    # first 4 MiB.
    def past_4mib(conference):
        return bytes([conference & 0xFF, (conference >> 8) << 1 | 1])
    seed("area_files", "past-4mib-far-record", past_4mib(7000) + parts(dat, ndx, b"General"))
    seed("area_files", "past-4mib-short-records", past_4mib(20000) + parts(small, small_ndx, b"Other"))


def squish_seeds(tool):
    sqd = read(os.path.join(FIXTURES, "squish", "testarea.sqd"))
    sqi = read(os.path.join(FIXTURES, "squish", "testarea.sqi"))
    seed("squish_base", "fixture", b"\x00" + parts(sqd, sqi))
    seed("squish_base", "fixture-echo-kill-2", bytes([0x01 | 0x02 | 2 << 2]) + parts(sqd, sqi))
    seed("squish_base", "fixture-no-index", b"\x00" + parts(sqd, b""))
    tool.post("squish", "sq/made", "All", "First", "First text.\r")
    tool.post("squish", "sq/made", "Sysop", "Private", "Second text.\r\x01PID: x\r", "1")
    tool.post("squish", "sq/made", "All", "Long", "Long line of text. " * 200 + "\r")
    made = (read(tool.path("sq/made.sqd")), read(tool.path("sq/made.sqi")))
    seed("squish_base", "made-three", b"\x00" + parts(*made))
    seed("squish_base", "made-kill-1", bytes([0x02 | 1 << 2]) + parts(*made))


def sdm_seeds(tool):
    files = [read(os.path.join(FIXTURES, "sdm", f"{n}.msg")) for n in (1, 2, 3)]
    seed("sdm_area", "fixture", b"\x00" + parts(b"\x01" + files[0], b"\x02" + files[1], b"\x03" + files[2], b""))
    seed("sdm_area", "fixture-gaps-kill-5", bytes([0x03 | 5 << 2])
         + parts(b"\x05" + files[0], b"\x001.MSG\x00" + files[1], b"\xff" + files[2], b""))
    # Names a *.MSG directory may hold besides N.msg (sdm_area_fuzz.cpp: a
    # first byte 0, then the name and a NUL).
    def named(name, data):
        return b"\x00" + name + b"\x00" + data
    seed("sdm_area", "other-names", b"\x01" + parts(named(b"007.msg", files[0]), named(b"4294967296.MSG", files[1]),
                                                    named(b"0.Msg", files[2]), named(b"lastread", b"\x01\x00")))
    seed("sdm_area", "more-other-names", b"\x02" + parts(named(b"65535.msg", files[0]), named(b"1.msg.bak", files[1]),
                                                         named(b"+2.msg", files[2]), named(b"3.ms", files[0])))
    tool.post("msg", "msg/made", "All", "Kludges", "\x01MSGID: 1:2/3 1\r\x01PID: seed\rText.\rSEEN-BY: 2/3\r")
    tool.post("msg", "msg/made", "Sysop", "Private", "Private text.\r", "1")
    made = [read(tool.path(f"msg/made/{n}.msg")) for n in (1, 2)]
    seed("sdm_area", "made-two", b"\x00" + parts(b"\x01" + made[0], b"\x02" + made[1], b"", b""))


def crc_seeds(tool):
    def crc_file(entries, count=None):
        n = len(entries) if count is None else count
        data = struct.pack("<I", n)
        for col in range(3):
            data += b"".join(struct.pack("<I", e[col]) for e in entries)
        return data
    seed("crc_file", "empty", b"\x01")
    seed("crc_file", "no-entries", b"\x01" + crc_file([]))
    seed("crc_file", "three-crc16", b"\x01" + crc_file([(0x1234, 1, 0x5678), (0, 2, 0), (0xFFFF, 3, 0xFFFF)]))
    seed("crc_file", "three-crc32", b"\x02" + crc_file([(0xDEADBEEF, 0, 0x1111), (1, 0, 2), (3, 0, 4)]))
    seed("crc_file", "count-too-high", b"\x01" + crc_file([(1, 1, 1)], count=5))
    seed("crc_file", "count-below-entries", b"\x02" + crc_file([(1, 1, 1), (2, 2, 2)], count=1))
    seed("crc_file", "over-full", b"\x01" + crc_file([], count=3001))
    seed("crc_file", "ragged-size", b"\x01" + crc_file([(1, 1, 1)]) + b"\x00\x00\x00")


def reply_seeds(tool):
    for n in (1, 2, 3):
        text = read(os.path.join(FIXTURES, "texts", f"msg{n}.txt"))
        seed("reply_text", f"fixture-{n}", bytes([n]) + parts(b"Our BBS tag line", text))
    long_word = b"x" * 200
    texts = {
        "seen-by": b"Hello.\rSEEN-BY: 1/2 3/4\rSEEN-BY: 5/6\r\x01PATH: 1/2\r",
        "tear-origin": b"Body text.\r--- Editor 1.0\r * Origin: Somewhere (1:2/3)\r",
        "tear-only": b"Body text.\r\r--- \r\r\r",
        "long-words": long_word + b" short " + long_word + b"\r" + b"word " * 40,
        "tabs-lf-nul": b"a\tb\nc\x00d\r\ne " * 30,
        "high-bytes": bytes(range(128, 256)) * 3,
        "netmail-tag": b"Text\r * PCBoard via NetMail\r",
    }
    for i, (name, text) in enumerate(texts.items()):
        seed("reply_text", name, bytes([i * 37 & 0xFF]) + parts(b"Tag\x00hidden", text))


def headers_seeds(tool):
    sections = {
        "one-section": b"[80]\r\nUtf8 = false\r\nMessage-ID: <7703.gen@hub.example>\r\n"
                       b"WhenWritten:  20260101094700-0500  412c\r\nSender: Alexandra Montgomery-Whitfield\r\n"
                       b"Subject: Re: What is the best modem for a two-line board today?\r\nTo: Bart\r\n",
        "mixed-line-ends-repeats": b"[80]\nTo: A\n[100]\r\nTo: B\nTo: C\n[80]\nTo: D\n[1A0]\n",
        "continuations": b"[80]\nSubject: Long\n  subject\n\tgoes on\nDKIM-Signature: v=1;\n b=abc\n",
        "broken-names": b"[80\nTo: x\n[zz]\n[]\n[00000000000000000000080]\n[ 80]\nTo: y\n",
        "utf8-binary": b"[80]\nUtf8 = true\nSender: J\xc3\xbcrgen\x00tail\n\xff\xfe\x01\n",
    }
    for i, (name, text) in enumerate(sections.items()):
        seed("headers_dat", name, bytes([i * 3]) + text)
    kludges = {
        "qwke-subject": b"Subject: Re: What is the best modem for a two-line board today?\r\rHello all,\r",
        "all-kinds": b"@VIA: NODE/HUB\rTo: A Long Name\rFrom: B\r@MSGID: <1@a>\r@REPLY: <0@b>\r@TZ: 412c\rBody\r",
        "crlf-repeat": b"To: A\r\nTo: B\nFrom: C\r\r\rBody",
        "no-kludges": b"Hello\rTo: not a kludge here\r",
        "unended": b"Subject: " + b"x" * 300,
    }
    for name, text in kludges.items():
        seed("text_kludges", name, text)
    if tool is None:
        return
    # The import loop with QWKE on: the first block ends in "Q", and the
    # packet has a HEADERS.DAT longer than a block (import_packet_fuzz.cpp).
    qwke = (message(1, "ALL", "ALEXANDRA MONTGOMERY-WHIT", "Long", extra="kludge Subject: " + "s" * 150 + "\nkludge\n")
            + message(2, extra="kludge @MSGID: <1@a>\nkludge To: SYSOP\nkludge @REPLY: <0@b>\n")
            + message(1, extra="status vote\n")
            + message(9, extra="kludge From: " + "f" * 300 + "\n")
            + message(2, text="Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\x9cq\xe2\x80\x9d \xe2\x82\xac\n"))
    dat = tool.packet("qwke", qwke)
    offsets = header_offsets(dat)
    headers = (b"[%x]\nSender: Alexandra Montgomery-Whitfield\nMessage-ID: <7@hub>\n" % offsets[0]
               + b"[%x]\r\nTo: SYSOP\r\nX-FTN-MSGID: 1:2/3 4\r\nIn-Reply-To: <7@hub>\r\n" % offsets[1]
               + b"DKIM-Signature: v=1; a=rsa-sha256;\r\n b=" + b"x" * 2000 + b"\r\n\tmore\r\n"
               + b"[%x]\nUtf8 = true\nWhenWritten: 20260101094700-0500\n" % offsets[-1])
    seed("import_packet", "qwke-kludges-headers", import_input(0x05, dat[:127] + b"Q" + dat[128:], headers))


def hub_file_seeds():
    doors = {
        "synchronet": b"DOOR = SYNCHRONET\r\nVERSION = 3.19\r\nSYSTEM = Synchronet BBS\r\nCONTROLNAME = SBBS\r\n"
                      b"CONTROLTYPE = ADD\r\nCONTROLTYPE = DROP\r\nRECEIPT\r\nMIXEDCASE = YES\r\n",
        "lf-lower-eof": b"door=x\ncontrolname=qmail\nmixedcase=no\nfidotag = yes\n\x1aCONTROLNAME = LATER\n",
        "long-control-name": b"CONTROLNAME = " + b"N" * 200 + b"\r\nCONTROLNAME = S\x00B\rMIXEDCASE = MAYBE\r",
        "many-types": b"".join(b"CONTROLTYPE = t%d\r\n" % i for i in range(40)) + b"VERSION = " + b"v" * 80,
    }
    for name, text in doors.items():
        seed("door_id", name, text)
    head = b"Hub\r\nCity\r\n000\r\nSysop\r\n0000,HUB\r\n01-01-2026,09:47:00\r\nNODE1\r\n\r\n0\r\n"
    controls = {
        "synchronet": head + b"42\r\n2\r\n0\r\nE-mail\r\n2001\r\nDOVE-General\r\n2002\r\nDOVE-Sysops\r\n"
                             b"HELLO\r\nBBSNEWS\r\nGOODBYE\r\n",
        "count-promises-more": head + b"5\r\n99\r\n0\r\nMail\r\n1\r\nOne\r\nHELLO\r\n",
        "absurd-numbers": head.replace(b"0000,HUB", b"0000 HUB") + b"-7\n-1\n70000\nBig\n-3\nNeg\n4\nF\n4\nG\n12x\n",
        "cr-nul-control": head.replace(b"\r\n", b"\r") + b"1\r0\r0\rMa\x00i\x1bl\r\x1ajunk",
        "short": b"Hub\n",
    }
    for name, text in controls.items():
        seed("control_dat", name, text)


def archive_seeds(tool):
    """Archives of the kinds a hub may send (archive_reader_fuzz.cpp), made
    with Python's own zipfile and tarfile, among them the shapes the member
    rules refuse."""
    import io
    import tarfile
    import zipfile
    dat = tool.packet("arch", message(1) + message(2, text="Two lines.\nAnd more.\n"))

    def zipped(members, compression=zipfile.ZIP_DEFLATED):
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", compression) as z:
            for name, data, mode in members:
                info = zipfile.ZipInfo(name)
                info.external_attr = mode << 16
                info.compress_type = compression
                z.writestr(info, data)
        return out.getvalue()

    def tarred(members, mode="w:gz"):
        out = io.BytesIO()
        with tarfile.open(fileobj=out, mode=mode) as t:
            for name, data, kind in members:
                info = tarfile.TarInfo(name)
                info.type = kind
                if kind == tarfile.SYMTYPE:
                    info.linkname = data.decode()
                    data = b""
                info.size = len(data)
                t.addfile(info, io.BytesIO(data))
        return out.getvalue()

    f = 0o100644
    seed("archive_reader", "zip-packet", b"\x00" + zipped([("MESSAGES.DAT", dat, f), ("NETFLAGS.DAT", b"", f),
                                                            ("DOOR.ID", b"CONTROLNAME = SBBS\r\n", f)]))
    seed("archive_reader", "zip-stored-all", b"\x03" + zipped([("MESSAGES.DAT", dat, f), ("12.PTR", b"x", f)],
                                                                zipfile.ZIP_STORED))
    seed("archive_reader", "zip-link", b"\x00" + zipped([("MESSAGES.DAT", b"/etc/passwd", 0o120777)]))
    seed("archive_reader", "zip-backslash", b"\x00" + zipped([("MESSAGES.DAT", dat, f), ("x\\y.ptr", b"x", f)]))
    seed("archive_reader", "zip-duplicate", b"\x00" + zipped([("MESSAGES.DAT", dat, f), ("messages.dat", b"x", f)]))
    seed("archive_reader", "tgz-packet", b"\x00" + tarred([("MESSAGES.DAT", dat, tarfile.REGTYPE),
                                                           ("sub/a.ptr", b"x", tarfile.REGTYPE)]))
    seed("archive_reader", "tar-link", b"\x02" + tarred([("MESSAGES.DAT", b"../x", tarfile.SYMTYPE)], "w"))
    seed("archive_reader", "tbz-climbing", b"\x00" + tarred([("MESSAGES.DAT", dat, tarfile.REGTYPE),
                                                             ("../up.ptr", b"x", tarfile.REGTYPE)], "w:bz2"))


def netmail_route_seeds():
    routes = {
        "node-of-the-hub": parts(b"", b"BBSESINF", b"Bob Smith"),
        "typed-address": parts(b"VERT/OTHER/NODE7", b"", b"Zed Zimmer@vert/OTHER/NODE7"),
        "loop": parts(b"OTHER/MYNODE", b"mynode", b"Loop@OTHER/MYNODE"),
        "hub-first": parts(b"VERT", b"vert/x", b"Sysop@VERT"),
        "bad-bytes": parts(b"BBS\x01X/NINECHARSX", b"A//B/", b"Bob\xe3@X\r"),
        "long": parts(b"/".join([b"ID%d" % i for i in range(20)]), b"R" * 3000, b"N" * 30 + b"@" + b"X" * 9),
        "e-mail": parts(b"bob@mail.example", b" ", b"bob@mail.example"),
    }
    for name, data in routes.items():
        seed("netmail_route", name, data)


def edits(*pairs):
    """Edits of a file the program wrote (damage(), fuzz_support.h): offset
    and the byte laid over it by exclusive or; with a cut, the first pair's
    offset is the length."""
    return b"".join(struct.pack("<HB", offset, value) for offset, value in pairs)


def control_queue_seeds():
    def command(kind, conf, count=None):
        return bytes([kind | (4 if count is not None else 0)]) + struct.pack("<H", conf) + bytes([count or 0])
    three = command(1, 12) + command(2, 13) + command(3, 40, 50)
    seed("control_queue", "three-one-sent", bytes([1 << 2]) + parts(b"", three))
    seed("control_queue", "three-none-sent", bytes([63 << 2]) + parts(b"", three + command(1, 65535)))
    seed("control_queue", "three-all-sent", bytes([9 << 2]) + parts(b"", three))
    seed("control_queue", "bad-command", bytes([0]) + parts(edits((12 + 4, 0x07)), three))
    seed("control_queue", "numbers-out-of-order", bytes([0]) + parts(edits((24, 0x01), (36, 0x03)), three))
    seed("control_queue", "cut-in-an-entry", bytes([0x02 | 1 << 2]) + parts(edits((30, 0)), three))
    seed("control_queue", "grown", bytes([0x02]) + parts(edits((60, 0)), three))

    def queue(next_number, entries):
        out = b"VSUB" + struct.pack("<HHI", 1, 12, next_number)
        for number, kind, flag, conf, count in entries:
            out += struct.pack("<IBBHI", number, kind, flag, conf, count)
        return out
    seed("control_queue", "foreign-whole", bytes([0x01 | 1 << 2])
         + parts(queue(9, [(2, 1, 0, 7, 0), (5, 3, 1, 8, 100), (8, 2, 0, 9, 0)]), command(1, 10)))
    seed("control_queue", "foreign-next-number-low", bytes([0x01]) + parts(queue(5, [(5, 1, 0, 7, 0)]), b""))
    seed("control_queue", "foreign-count-without-flag", bytes([0x01])
         + parts(queue(3, [(1, 3, 0, 7, 99), (2, 3, 2, 7, 1)]), b""))


def reply_handover_seeds():
    table = b"".join(struct.pack("<I", (k * 13) % 40) for k in range(1000))
    state = struct.pack("<I", 2) + b"".join(struct.pack("<I", (k * 17) % 60) for k in range(1000))
    seed("reply_handover", "delivered", bytes([0x03, 0]) + parts(table, b"", state))
    seed("reply_handover", "delivered-with-packet-waiting", bytes([0x03 | 0x20 | 0x40, 0]) + parts(table, b"", state))
    seed("reply_handover", "never-delivered", bytes([0x03 | 0x08 | 0x10 | 0x20, 0]) + parts(table, b"", state))
    seed("reply_handover", "empty-directory", bytes([0x03 | 0x08, 0]) + parts(table[:400], b"", state[:44]))
    seed("reply_handover", "leftover-directory", bytes([0x01 | 0x08 | 0x10, 0]) + parts(table, b"", state))
    seed("reply_handover", "cut-pending", bytes([0x03 | 0x80, 0]) + parts(table, edits((100, 0)), state))
    seed("reply_handover", "cut-before-the-number", bytes([0x03 | 0x80, 0]) + parts(table, edits((8 + 4 + 4020 + 36, 0)),
                                                                                   state))
    seed("reply_handover", "bad-signature", bytes([0x03, 0]) + parts(table, edits((1, 0x20)), state))
    seed("reply_handover", "bad-anchor-entry", bytes([0x03, 0]) + parts(table, edits((8 + 4 + 4020 + 9, 0x01)), state))
    seed("reply_handover", "foreign-no-anchors", bytes([0x02 | 0x04, 0])
         + parts(b"", b"VPNP\x01\x00\x00\x00" + struct.pack("<II", 0, 3), b""))
    # A fault in the settling (second option byte: its kind, then which
    # operation of that kind), and the next run settling once more.
    for kind, nth, name in ((1, 1, "write-1"), (1, 3, "write-3"), (2, 1, "rename-1"), (2, 2, "rename-2"),
                            (3, 1, "create-1"), (3, 4, "create-4")):
        seed("reply_handover", "delivered-failing-" + name, bytes([0x03 | 0x20, kind | (nth - 1) << 2])
             + parts(table, b"", state))


def pointer_anchors_seeds():
    def first(squish, sdm, renumber=False, post=False):
        return squish | sdm << 3 | (0x40 if renumber else 0) | (0x80 if post else 0)
    cases = {
        "nothing-passed": (0, 0, b"", b"", b""),
        "passed-some": (first(5, 3), 0, b"", b"", b""),
        "newest-deleted": (first(5, 3), 0, bytes([0x10, 0x04]), b"", b""),
        "newest-deleted-new-post": (first(5, 3, post=True), 0, bytes([0x10, 0x04]), b"", b""),
        "renumbered": (first(6, 6, renumber=True), 0, bytes([0x03, 0x05]), b"", b""),
        "renumbered-new-post": (first(6, 7, renumber=True, post=True), 0, bytes([0x21, 0x41]), b"", b""),
        "every-anchor-gone": (first(4, 4), 0, bytes([0x0E, 0x0E]), b"", b""),
        "reordered": (first(3, 5, post=True), 0x01, bytes([0x01, 0x10]), b"", b""),
        "replaced": (first(3, 5), 0x02, b"", b"", b""),
        "reordered-replaced": (first(7, 2, renumber=True), 0x03, bytes([0x80, 0x01]), b"", b""),
        # The anchors' file damaged where its entries lie (from 4020, 36
        # bytes each: conference, held, area, count, then the anchors).
        "anchor-raised": (first(5, 3), 0, b"", edits((4020 + 12, 0x10)), b""),
        "anchor-print": (first(5, 3), 0, b"", edits((4020 + 16, 0x01), (4020 + 36 + 24, 0x01)), b""),
        "held-set": (first(5, 3), 0, b"", edits((4020 + 2, 0x01)), b""),
        "area-changed": (first(5, 3), 0, b"", edits((4020 + 4, 0x55)), b""),
        "count-high": (first(5, 3), 0, b"", edits((4020 + 8, 0x07)), b""),
        "conference-moved": (first(5, 3), 0, b"", edits((4020, 0x03)), b""),
        "table-changed": (first(5, 3), 0, b"", edits((20, 0x02)), b""),
        "cut-to-one-entry": (first(5, 3), 0x10, b"", edits((4020 + 36, 0)), b""),
        "crc-before": (first(5, 3), 0, b"", edits((12, 0x01), (16, 0x01)), b""),
        "foreign-short": (first(2, 2), 0x04 | 0x08, b"", b"VPNA\x01\x00\x24\x00" + bytes(12),
                          struct.pack("<II", 2, 3)),
        "foreign-none": (first(2, 2), 0x04, b"", b"", b""),
    }
    for name, (one, two, deleted, anchors, pnt) in cases.items():
        seed("pointer_anchors", name, bytes([one, two]) + parts(deleted, anchors, pnt))


def packet_rest_seeds(tool):
    dat = tool.packet("rest", message(1) + message(2, "SYSOP", "HUB NAME", "Mail") + message(1, text="Two.\n")
                      + message(1023) + message(3) + message(2, text="Last.\n"))
    cases = {
        "two-missing": (0x00, b"", bytes([2, 3])),
        "every-message": (0x00, b"", bytes([1] * 6)),
        "first-only-crc": (0x04 | 0x10, b"", bytes([1])),
        "another-packet": (0x00, edits((16, 0xFF)), bytes([1, 1])),
        "other-size": (0x00, edits((8, 0x80)), bytes([4])),
        "numbers-not-rising": (0x00, edits((28, 0x03)), bytes([1, 1, 1])),
        "count-off": (0x00, edits((20, 0x01)), bytes([2])),
        "cut": (0x02, edits((26, 0)), bytes([1, 2])),
        "zero-number": (0x00, edits((24, 0x01)), bytes([1])),
        "foreign": (0x01, b"VRST\x01\x00\x04\x00" + bytes(16), b""),
    }
    for name, (option, record, steps) in cases.items():
        seed("packet_rest", name, bytes([option]) + parts(record, steps, dat))


def hub_files_seeds():
    door = b"DOOR = SYNCHRONET\r\nVERSION = 3.19\r\nCONTROLNAME = SBBS\r\nMIXEDCASE = YES\r\n"
    control = (b"Hub\r\nCity\r\n000\r\nSysop\r\n0000,HUB\r\n01-01-2026,09:47:00\r\nNODE1\r\n\r\n0\r\n42\r\n1\r\n"
               b"0\r\nE-mail\r\n2001\r\nDOVE-General\r\n")
    old_door = b"CONTROLNAME = OLDNAME\r\n"
    old_control = control.replace(b"2001", b"3001")
    seed("hub_files", "both-replace-kept", bytes([0x0F]) + parts(door, control, old_door, old_control))
    seed("hub_files", "first-packet", bytes([0x03 | 0x10]) + parts(door, control, b"", b""))
    seed("hub_files", "none-in-packet", bytes([0x0C]) + parts(door, control, old_door, old_control))
    seed("hub_files", "door-id-past-the-size", bytes([0x01 | 0x04 | 0x20]) + parts(door, b"", old_door, b""))
    seed("hub_files", "empty-files", bytes([0x0F]) + parts(b"", b"", b"", b""))
    seed("hub_files", "kept-foreign", bytes([0x0C]) + parts(b"", b"", b"\x00\xff" * 40, b"\x1a" + control))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--veskutil", required=True)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as work:
        tool = Tool(os.path.abspath(args.veskutil), work)
        import_seeds(tool)
        config_seeds(tool)
        config_file_seeds(tool)
        control_info_seeds(tool)
        state_files_seeds(tool)
        qwke_export_seeds(tool)
        area_seeds(tool)
        squish_seeds(tool)
        sdm_seeds(tool)
        crc_seeds(tool)
        reply_seeds(tool)
        headers_seeds(tool)
        hub_file_seeds()
        archive_seeds(tool)
        netmail_route_seeds()
        control_queue_seeds()
        reply_handover_seeds()
        pointer_anchors_seeds()
        packet_rest_seeds(tool)
        hub_files_seeds()


if __name__ == "__main__":
    main()
