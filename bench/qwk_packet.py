"""QWK message files: the hub's MESSAGES.DAT and the reply message file.

A message file is a sequence of 128-byte blocks. The first block is the
packet's own header (not a message); then every message is one header block
followed by its text blocks, each text line ended by the byte 0xE3 and the
last block filled with blanks.

Header block:

  OFFSET  SIZE  MEANING
  0       1     status flag (' ' public, unread)
  1       7     message number, decimal, blank-padded
  8       8     date MM-DD-YY
  16      5     time HH:MM
  21      25    to, blank-padded
  46      25    from, blank-padded
  71      25    subject, blank-padded
  96      12    password, blanks
  108     8     reference number, decimal, blank-padded
  116     6     block count incl. this block, decimal, left-aligned
  122     1     0xE1 active
  123     2     hub conference number, u16 little-endian
  125     2     logical message number, u16 little-endian
  127     1     '*' the message carries a network tag
"""

import os
import struct
import subprocess

BLOCK = 128
PACKET_TITLE = b"Vesk-Max benchmark packet"


def field(text, width):
    """text cut or blank-padded to width bytes."""
    if isinstance(text, str):
        text = text.encode("ascii")
    return text[:width].ljust(width, b" ")


def text_blocks(msg):
    """The message's text blocks: its lines with 0xE3 ends, padded with
    blanks to whole blocks."""
    body = msg.text_bytes()
    n = (len(body) + BLOCK - 1) // BLOCK
    return body.ljust(n * BLOCK, b" ")


def header_block(msg, number, blocks):
    head = b"".join((
        b" ",
        field(str(number), 7),
        field(msg.date, 8),
        field(msg.time, 5),
        field(msg.to, 25),
        field(msg.frm, 25),
        field(msg.subject, 25),
        b" " * 12,
        field(msg.refnum, 8),
        field(str(blocks), 6),
        b"\xe1",
        struct.pack("<H", msg.conference),
        struct.pack("<H", number & 0xFFFF),
        b"*"))
    assert len(head) == BLOCK
    return head


def message_blocks(msg, number):
    body = text_blocks(msg)
    return header_block(msg, number, len(body) // BLOCK + 1) + body


def write_messages_dat(path, msgs):
    """Writes MESSAGES.DAT; returns (messages, bytes of text blocks)."""
    text = 0
    with open(path, "wb") as f:
        f.write(field(PACKET_TITLE, BLOCK))
        for n, m in enumerate(msgs, 1):
            blocks = message_blocks(m, n)
            f.write(blocks)
            text += len(blocks) - BLOCK
    return len(msgs), text


def zip_packet(messages_dat, packet):
    """Packs MESSAGES.DAT into the archive packet with the real zip, the
    member name being MESSAGES.DAT whatever the file is called here."""
    if os.path.exists(packet):
        os.unlink(packet)
    folder = os.path.dirname(os.path.abspath(messages_dat))
    if os.path.basename(messages_dat) != "MESSAGES.DAT":
        raise ValueError("the member must be a file named MESSAGES.DAT")
    subprocess.run(["zip", "-j", "-q", os.path.abspath(packet), "MESSAGES.DAT"],
                   cwd=folder, check=True)


def read_messages(data, first_block_is_title=True):
    """Parses a block file: yields (header block, text bytes) per message.
    Stops at a block count without digits or a message cut short, as the
    gateway does; the caller compares the number it got."""
    pos = BLOCK if first_block_is_title else 0
    while pos + BLOCK <= len(data):
        head = data[pos:pos + BLOCK]
        digits = head[116:122].strip().split(b" ")[0]
        if not digits.isdigit() or int(digits) < 1:
            return
        n = int(digits)
        end = pos + n * BLOCK
        if end > len(data):
            return
        yield head, data[pos + BLOCK:end]
        pos = end
