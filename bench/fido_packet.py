"""FidoNet type 2+ packets: the benchmark's messages as a FidoNet tosser
takes them, so that a tosser can be timed on the very messages the gateway
imports from their QWK twin.

A packet is one packet header, then packed messages one after another, then
two zero bytes. All numbers are u16 little-endian.

Packet header (58 bytes; the 2+ layout, which the capability word marks):

  OFFSET  SIZE  MEANING
  0       2     origin node
  2       2     destination node
  4       2     year (four digits)
  6       2     month, 0 = January
  8       2     day of the month
  10      2     hour
  12      2     minute
  14      2     second
  16      2     baud (0)
  18      2     packet type: 2
  20      2     origin net
  22      2     destination net
  24      1     product code, low byte
  25      1     product revision, major
  26      8     password, NUL-padded
  34      2     origin zone (the older place for it)
  36      2     destination zone (the older place for it)
  38      2     auxiliary net (0)
  40      2     capability word, byte-swapped copy: 0x0100
  42      1     product code, high byte
  43      1     product revision, minor
  44      2     capability word: 0x0001, type 2+
  46      2     origin zone
  48      2     destination zone
  50      2     origin point
  52      2     destination point
  54      4     product data (zero)

Packed message:

  OFFSET  SIZE  MEANING
  0       2     message type: 2
  2       2     origin node
  4       2     destination node
  6       2     origin net
  8       2     destination net
  10      2     attributes (0)
  12      2     cost (0)
  14      20    date and time "DD Mon YY  HH:MM:SS" and its NUL
  then          to (at most 35 bytes), NUL
                from (at most 35 bytes), NUL
                subject (at most 71 bytes), NUL
                text, NUL

The text of a message is its echo's AREA line, a ^AMSGID kludge and then the
very lines of the QWK twin, each ended by a carriage return where the QWK
text ends it with 0xE3. Conference c of the hub is the echo area_tag(c).
The MSGID is made from the packet's seed and the message's place in it, so
the same packet carries the same identities each time it is written (the
second toss of it meets only duplicates), and packets of different seeds
share none.
"""

import struct

PACKET_HEADER = 58
MESSAGE_HEADER = 14
PACKET_TYPE = 2
MESSAGE_TYPE = 2
CAPABILITY = 0x0001
# the tosser's side and the hub's, zone:net/node.point
UPLINK = (1, 234, 1, 0)
OURS = (1, 234, 56, 0)
# the packet's time; every message keeps its own date
PACKET_TIME = (2024, 1, 15, 12, 0, 0)
MONTHS = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
LIMITS = {"to": 35, "from": 35, "subject": 71}


def area_tag(conference):
    """The echo a hub conference is carried in."""
    return "BENCH%03d" % conference


def address(a):
    return "%d:%d/%d.%d" % a


def msgid(seed, index):
    """A serial no other message of any benchmark packet has: seed and
    index mixed by an odd multiplier (a bijection on 32 bits)."""
    return ((((seed & 0xFFF) << 20) | (index & 0xFFFFF)) * 0x9E3779B1) & 0xFFFFFFFF


def fido_date(qwk_date, qwk_time):
    """QWK "MM-DD-YY" and "HH:MM" as the packed message's date field."""
    month, day, year = (int(x) for x in qwk_date.split("-"))
    return "%02d %s %02d  %s:00" % (day, MONTHS[month - 1], year, qwk_time)


def packet_header(orig=UPLINK, dest=OURS, when=PACKET_TIME):
    year, month, day, hour, minute, second = when
    head = bytearray(PACKET_HEADER)
    for offset, value in ((0, orig[2]), (2, dest[2]), (4, year), (6, month - 1), (8, day),
                          (10, hour), (12, minute), (14, second), (18, PACKET_TYPE),
                          (20, orig[1]), (22, dest[1]), (34, orig[0]), (36, dest[0]),
                          (40, 0x0100), (44, CAPABILITY), (46, orig[0]), (48, dest[0]),
                          (50, orig[3]), (52, dest[3])):
        struct.pack_into("<H", head, offset, value)
    head[24] = 0xFE        # product code: "none registered"
    head[25] = 1
    return bytes(head)


def message_text(msg, seed, index):
    lines = [("AREA:" + area_tag(msg.conference)).encode("ascii"),
             ("\x01MSGID: %d:%d/%d %08x" % (UPLINK[:3] + (msgid(seed, index),))).encode("ascii")]
    return b"".join(ln + b"\r" for ln in lines + msg.lines)


def _cut(text, what):
    b = text.encode("ascii") if isinstance(text, str) else text
    if b"\0" in b or len(b) > LIMITS[what]:
        raise ValueError("%s does not fit a packed message: %r" % (what, text))
    return b


def packed_message(msg, seed, index, orig=UPLINK, dest=OURS):
    """(the packed message's bytes, the bytes of its text)."""
    head = struct.pack("<7H", MESSAGE_TYPE, orig[2], dest[2], orig[1], dest[1], 0, 0)
    date = fido_date(msg.date, msg.time).encode("ascii")
    text = message_text(msg, seed, index)
    return b"".join((head, date, b"\0", _cut(msg.to, "to"), b"\0", _cut(msg.frm, "from"), b"\0",
                     _cut(msg.subject, "subject"), b"\0", text, b"\0")), len(text)


def write_packet(path, msgs, seed):
    """Writes the packet of msgs (messages.message, in order) made with
    seed; returns the bytes of message text it holds."""
    total = 0
    with open(path, "wb") as f:
        f.write(packet_header())
        for i, m in enumerate(msgs):
            block, text = packed_message(m, seed, i)
            f.write(block)
            total += text
        f.write(b"\0\0")
    return total


class packed:
    """One message read back from a packet."""
    __slots__ = ("orig", "dest", "date", "to", "frm", "subject", "text")

    def area(self):
        first = self.text.split(b"\r", 1)[0]
        return first[5:].decode("ascii") if first.startswith(b"AREA:") else None

    def body_lines(self):
        """The text's lines without the AREA line and the ^A kludges."""
        lines = self.text.split(b"\r")
        if lines and lines[-1] == b"":
            lines.pop()
        return [ln for ln in lines[1:] if not ln.startswith(b"\x01")]


def read_packet(data):
    """(header fields, [packed]) of a packet's bytes. Raises ValueError
    on anything that is not a whole type 2+ packet."""
    if len(data) < PACKET_HEADER + 2:
        raise ValueError("shorter than a packet header")
    u16 = lambda off: struct.unpack_from("<H", data, off)[0]  # noqa: E731
    if u16(18) != PACKET_TYPE:
        raise ValueError("packet type %d" % u16(18))
    cw = u16(44)
    if cw != struct.unpack_from(">H", data, 40)[0] or not cw & 1:
        raise ValueError("the capability word does not say 2+")
    head = dict(orig=(u16(46), u16(20), u16(0), u16(50)), dest=(u16(48), u16(22), u16(2), u16(52)),
                when=(u16(4), u16(6) + 1, u16(8), u16(10), u16(12), u16(14)))
    pos, out = PACKET_HEADER, []
    while True:
        if pos + 2 > len(data):
            raise ValueError("no end mark")
        kind = u16(pos)
        if kind == 0:
            if pos + 2 != len(data):
                raise ValueError("bytes after the end mark")
            return head, out
        if kind != MESSAGE_TYPE or pos + MESSAGE_HEADER > len(data):
            raise ValueError("no packed message at %d" % pos)
        m = packed()
        m.orig = (u16(pos + 6), u16(pos + 2))
        m.dest = (u16(pos + 8), u16(pos + 4))
        pos += MESSAGE_HEADER
        fields = []
        for limit in (19, 35, 35, 71, None):
            end = data.find(b"\0", pos)
            if end < 0 or (limit is not None and end - pos > limit):
                raise ValueError("field too long or not ended at %d" % pos)
            fields.append(data[pos:end])
            pos = end + 1
        m.date, m.to, m.frm, m.subject, m.text = fields
        out.append(m)
