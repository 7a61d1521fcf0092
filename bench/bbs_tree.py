"""A BBS tree for one benchmark workload: the gateway's configuration file,
the BBS's area files and the folders the settings name.

  ROOT/VESKNET.cfg     the configuration (BBS ID VESKNET)
  ROOT/max/            MAXDIR: AREA.DAT and Area.Ndx
  ROOT/qwk/ rep/ pnt/  QWKDIR, REPDIR, POINTERDIR
  ROOT/crc/            CRCDIR: the duplicate-check files
  ROOT/areas/          the message bases, one per area
  ROOT/temp            TEMPDIR (made and removed by each run)
  ROOT/vesk.log        LOGDIR

Area n (conference number n, record n of AREA.DAT) carries hub conference
n + 1. The duplicate check is on everywhere: CRC-16 for the first half of
the areas, CRC-32 for the other half. The configuration sets no EXTRACT and
no COMPRESS unless asked to, so the gateway unpacks the hub's packet and
packs the reply itself, in its own process, as a sysop's setup does.

AREA.DAT record (the fields the gateway reads; the rest is zero):

  OFFSET  SIZE  MEANING
  0       4     "ADAT" (first record only, but every record gets it)
  4       2     record length, u16 little-endian
  48      2     message-base type, u16: 0x02 Squish, 0x01 *.MSG
  50      120   message path, NUL-terminated
  170     40    area name, NUL-terminated

Area.Ndx entry:

  OFFSET  SIZE  MEANING
  0       4     byte offset of the area's record in AREA.DAT, u32 LE
  4       10    area name, NUL-padded (no terminator at 10 characters)
"""

import array
import os
import random
import struct
import sys

BBSID = "VESKNET"
RECORD_LENGTH = 600
TYPE_SQUISH = 0x02
TYPE_MSG = 0x01
KINDS = {"squish": TYPE_SQUISH, "msg": TYPE_MSG}

# The capacities of the settings this tree fills (without the separator the
# gateway appends).
MAXDIR_CAPACITY = 62
DIR_CAPACITY = 78
FILE_CAPACITY = 79
COMMAND_CAPACITY = 127
PATH_CAPACITY = 119


def area_name(n):
    return "BENCH%03d" % (n + 1)


def area_path(root, kind, n):
    return os.path.join(root, "areas", "%s%03d" % ("sq" if kind == "squish" else "msg", n + 1))


def area_record(kind, path, name):
    rec = bytearray(RECORD_LENGTH)
    rec[0:4] = b"ADAT"
    struct.pack_into("<H", rec, 4, RECORD_LENGTH)
    struct.pack_into("<H", rec, 48, KINDS[kind])
    p = path.encode("ascii")
    if len(p) > PATH_CAPACITY:
        raise ValueError("message path longer than %d bytes: %s" % (PATH_CAPACITY, path))
    rec[50:50 + len(p)] = p
    nm = name.encode("ascii")[:39]
    rec[170:170 + len(nm)] = nm
    return bytes(rec)


def index_entry(n, name):
    return struct.pack("<I", n * RECORD_LENGTH) + name.encode("ascii")[:10].ljust(10, b"\0")


def config_text(root, areas, extract=None, compress=None, extra=()):
    def check(key, value, capacity):
        if len(value) > capacity:
            raise ValueError("%s would be %d characters, more than its %d: choose a "
                             "shorter run directory" % (key, len(value), capacity))
        return "%s=%s" % (key, value)

    j = lambda rel: os.path.join(root, rel)  # noqa: E731
    lines = ["; Vesk-Max benchmark settings for this SYSTEM",
             "SYSOPNAME=Bench Sysop",
             "HOSTSYSOP=Hub Sysop",
             check("MAXDIR", j("max"), MAXDIR_CAPACITY),
             check("QWKDIR", j("qwk"), DIR_CAPACITY),
             check("REPDIR", j("rep"), DIR_CAPACITY),
             check("POINTERDIR", j("pnt"), DIR_CAPACITY),
             check("CRCDIR", j("crc"), DIR_CAPACITY),
             check("LOGDIR", j("vesk.log"), FILE_CAPACITY),
             check("TEMPDIR", j("temp"), FILE_CAPACITY)]
    lines += [check(key, command, COMMAND_CAPACITY)
              for key, command in (("EXTRACT", extract), ("COMPRESS", compress)) if command]
    lines += ["MSG_ADDR=1:234/56"] + list(extra)
    lines += ["CONFERENCE=%d,%s,0" % (n + 1, area_name(n)) for n in range(areas)]
    half = (areas + 1) // 2
    if half:
        lines.append("CRCMETHOD=1:" + ",".join(str(n) for n in range(half)))
    if areas > half:
        lines.append("CRCMETHOD=2:" + ",".join(str(n) for n in range(half, areas)))
    return "\n".join(lines) + "\n"


def make_tree(root, kind, areas, extract=None, compress=None, extra=()):
    """Writes an empty BBS tree of `areas` areas of the given kind; extra
    lines go into its configuration. Without extract or compress the
    gateway's built-in archiver does that side."""
    for d in ("max", "qwk", "rep", "pnt", "crc", "areas"):
        os.makedirs(os.path.join(root, d), exist_ok=True)
    with open(os.path.join(root, "max", "AREA.DAT"), "wb") as dat, \
            open(os.path.join(root, "max", "Area.Ndx"), "wb") as ndx:
        for n in range(areas):
            path = area_path(root, kind, n)
            dat.write(area_record(kind, path, area_name(n)))
            ndx.write(index_entry(n, area_name(n)))
            if kind == "msg":
                os.makedirs(path, exist_ok=True)
    with open(os.path.join(root, BBSID + ".cfg"), "w") as f:
        f.write(config_text(root, areas, extract, compress, extra))


def crc_file(root, kind, n):
    """The CRC file of area n: CRCDIR and the last part of the area's path."""
    return os.path.join(root, "crc", os.path.basename(area_path(root, kind, n)) + ".CRC")


def fill_crc_files(root, kind, areas, entries, seed):
    """Every area's CRC file holding `entries` entries of random CRCs, as a
    file that has reached a window of that length holds them:

      OFFSET    SIZE    MEANING
      0         4       count N, u32 little-endian
      4         4 * N   text CRCs
      4 + 4N    4 * N   message numbers (0)
      4 + 8N    4 * N   CRC-16 of the To name
    """
    rng = random.Random(seed)
    for n in range(areas):
        text = array.array("I", (rng.getrandbits(32) for _ in range(entries)))
        to = array.array("I", (rng.getrandbits(16) for _ in range(entries)))
        if sys.byteorder != "little":
            text.byteswap()
            to.byteswap()
        with open(crc_file(root, kind, n), "wb") as f:
            f.write(struct.pack("<I", entries))
            f.write(text.tobytes())
            f.write(bytes(4 * entries))
            f.write(to.tobytes())


def _find(folder, name):
    """The entry of folder whose name matches ignoring case, or None."""
    try:
        for e in os.listdir(folder):
            if e.lower() == name.lower():
                return os.path.join(folder, e)
    except FileNotFoundError:
        pass
    return None


def count_messages(root, kind, areas):
    """Messages stored in the tree's areas: *.msg files of a *.MSG area,
    num_msg of a Squish base header."""
    total = 0
    for n in range(areas):
        path = area_path(root, kind, n)
        if kind == "msg":
            if os.path.isdir(path):
                total += sum(1 for e in os.listdir(path)
                             if e.lower().endswith(".msg") and e[:-4].isdigit())
        else:
            sqd = _find(os.path.dirname(path), os.path.basename(path) + ".sqd")
            if sqd:
                with open(sqd, "rb") as f:
                    head = f.read(8)
                if len(head) == 8:
                    total += struct.unpack_from("<I", head, 4)[0]
    return total
