"""The tree crashmail, the Debian FidoNet tosser, tosses the benchmark's
FidoNet packets in: its settings file and the folders they name. Crashmail is
the benchmark's peer, the program the gateway's *.MSG import is set beside.

  ROOT/crashmail.prefs    the settings (all paths absolute: crashmail wants them so)
  ROOT/inbound/           where the packet is put for a toss
  ROOT/outbound/          where a scan leaves its bundle for the uplink (a toss
                          forwards nothing here)
  ROOT/temp/              what crashmail wants besides
  ROOT/msg/BENCHnnn/      one *.MSG area per hub conference, fido_packet.area_tag
  ROOT/crashmail.dupes    its duplicate history, kept between tosses
  ROOT/crashmail.log      its log, emptied before each toss

The duplicate check is on and duplicates are killed, as the gateway drops
them. For the export side, crashmail scans its areas for messages written
on the BBS (local and not yet sent, mark_local() makes the tossed ones so)
and packs them for the uplink with its ZIP packer, as the gateway packs its
reply packet. Crashmail keeps one history for all areas, in a ring of DUPE_BYTES
bytes (some 50 bytes a message with a MSGID); 16 MB holds about 300,000
messages, so no workload of the benchmark pushes an entry out.
"""

import os
import re
import struct
import zipfile

import fido_packet

DUPE_BYTES = 16 * 1024 * 1024
FOLDERS = ("inbound", "outbound", "temp", "msg")
PREFS = "crashmail.prefs"
LOG = "crashmail.log"
PACKET_NAME = "0000beef.pkt"


def area_folder(root, conference):
    return os.path.join(root, "msg", fido_packet.area_tag(conference))


def prefs_text(root, conferences):
    """The settings for a tree at root (absolute) carrying hub conferences
    1 .. conferences."""
    up, ours = fido_packet.address(fido_packet.UPLINK), fido_packet.address(fido_packet.OURS)
    j = lambda rel: os.path.join(root, rel)  # noqa: E731
    lines = ['SYSOP "Bench Sysop"',
             'LOGFILE "%s"' % j(LOG),
             "LOGLEVEL 3",
             'DUPEFILE "%s" %d' % (j("crashmail.dupes"), DUPE_BYTES),
             "DUPEMODE KILL",
             "LOOPMODE IGNORE",
             "MAXPKTSIZE 500",
             "MAXBUNDLESIZE 1000",
             "DEFAULTZONE %d" % fido_packet.OURS[0],
             'INBOUND "%s"' % j("inbound"),
             'OUTBOUND "%s"' % j("outbound"),
             'TEMPDIR "%s"' % j("temp"),
             'CREATEPKTDIR "%s"' % j("temp"),
             'PACKETDIR "%s"' % j("outbound"),
             'STATSFILE "%s"' % j("crashmail.stats"),
             # the SEEN-BY lines stay in the stored text, as the gateway keeps
             # the lines of a QWK text
             "IMPORTSEENBY",
             'PACKER "ZIP" "zip -j %a %f" "unzip -j %a" "PK"',
             "AKA %s" % ours,
             'DOMAIN "FidoNet"',
             'NODE %s "ZIP" ""' % up,
             'NETMAIL "NETMAIL" %s MSG "%s"' % (ours, j("msg/netmail")),
             'AREA "BAD" %s MSG "%s"' % (ours, j("msg/bad"))]
    for c in range(1, conferences + 1):
        lines.append('AREA "%s" %s MSG "%s"' % (fido_packet.area_tag(c), ours, area_folder(root, c)))
        lines.append("EXPORT %%%s" % up)
    return "\n".join(lines) + "\n"


def make_tree(root, conferences):
    root = os.path.abspath(root)
    for d in FOLDERS:
        os.makedirs(os.path.join(root, d), exist_ok=True)
    for c in range(1, conferences + 1):
        os.makedirs(area_folder(root, c), exist_ok=True)
    with open(os.path.join(root, PREFS), "w") as f:
        f.write(prefs_text(root, conferences))


def command(binary, root, verb="TOSS"):
    """The toss of the inbound packet, or with verb="SCAN" the scan of every
    area for local messages to send."""
    return [binary, "SETTINGS", os.path.join(os.path.abspath(root), PREFS), verb]


# *.MSG header: the attribute word, u16 little-endian at offset 186
ATTR_OFFSET = 186
ATTR_SENT = 0x0008
ATTR_LOCAL = 0x0100


def mark_local(root, conferences):
    """Every stored message of the areas made a local one not yet sent, as
    the BBS's own posts are; returns how many there are."""
    marked = 0
    for c in range(1, conferences + 1):
        folder = area_folder(root, c)
        for e in os.listdir(folder):
            if not (e.lower().endswith(".msg") and e[:-4].isdigit()):
                continue
            with open(os.path.join(folder, e), "r+b") as f:
                head = bytearray(f.read(ATTR_OFFSET + 2))
                attr = struct.unpack_from("<H", head, ATTR_OFFSET)[0]
                f.seek(ATTR_OFFSET)
                f.write(struct.pack("<H", (attr | ATTR_LOCAL) & ~ATTR_SENT))
            marked += 1
    return marked


def scan_count(text):
    """The messages the last scan the log text tells of exported, or -1."""
    m = re.findall(r"(\d+) messages exported", text)
    return int(m[-1]) if m else -1


def bundled_messages(root):
    """Messages in the bundles a scan left in the outbound folder: the
    packets each ZIP bundle holds, read back whole."""
    total = 0
    outbound = os.path.join(root, "outbound")
    for e in sorted(os.listdir(outbound)):
        path = os.path.join(outbound, e)
        if not zipfile.is_zipfile(path):
            continue
        with zipfile.ZipFile(path) as z:
            for name in z.namelist():
                if name.lower().endswith(".pkt"):
                    total += len(fido_packet.read_packet(z.read(name))[1])
    return total


def log_counts(text):
    """(imported, duplicates, bad) of the last toss the log text tells of;
    -1 for a count it does not give."""
    def last(pattern):
        m = re.findall(pattern, text)
        return int(m[-1]) if m else -1
    return (last(r"Imported messages:\s+(\d+)"), last(r"Duplicate messages:\s+(\d+)"),
            last(r"Bad messages:\s+(\d+)"))


def count_messages(root, conferences):
    total = 0
    for c in range(1, conferences + 1):
        try:
            total += sum(1 for e in os.listdir(area_folder(root, c))
                         if e.lower().endswith(".msg") and e[:-4].isdigit())
        except FileNotFoundError:
            pass
    return total
