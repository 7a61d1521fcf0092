"""The packets of one benchmark run, made once into the run's data folder.

  data/m<N>/MESSAGES.DAT, data/m<N>.QWK     seed 1: the measured packets; the
                                             smaller ones are the first N
                                             messages of the largest
  data/pre<N>/MESSAGES.DAT, data/pre<N>.QWK  seed 2: what the areas already
                                             hold in the "existing" state
  data/set/MESSAGES.DAT, data/set.QWK       fills the areas of the Set
                                             workload: seed 3, every area
                                             gets the same number
  data/g<N>/MESSAGES.DAT, data/g<N>.QWK     the messages of m<N>, conference
                                             by conference (each keeps its
                                             order), as a QWK door packs them

Each packet has a small JSON file beside it with its message count and the
bytes of its text blocks (what megabytes per second are counted in). The
measured and the preload packets also have their FidoNet twin beside them,
data/m<N>.PKT and data/pre<N>.PKT (fido_packet.py): the same messages for
crashmail, the peer the gateway is set beside.
"""

import json
import os

import fido_packet
import messages
import qwk_packet

CONFERENCES = 10


class packet:
    __slots__ = ("name", "qwk", "dat", "pkt", "messages", "text_bytes")

    def __repr__(self):
        return "packet(%s, %d messages, %d text bytes)" % (self.name, self.messages, self.text_bytes)


def _write(folder, name, msgs, seed=None):
    """The packet name of msgs, made unless it is there; with a seed (the
    one msgs were made with), its FidoNet twin too."""
    p = packet()
    p.name = name
    p.dat = os.path.join(folder, name, "MESSAGES.DAT")
    p.qwk = os.path.join(folder, name + ".QWK")
    p.pkt = os.path.join(folder, name + ".PKT") if seed is not None else None
    meta = os.path.join(folder, name + ".json")
    if _have(folder, name, twin=seed is not None):
        with open(meta) as f:
            m = json.load(f)
        p.messages, p.text_bytes = m["messages"], m["text_bytes"]
        return p
    os.makedirs(os.path.dirname(p.dat), exist_ok=True)
    p.messages, p.text_bytes = qwk_packet.write_messages_dat(p.dat, msgs)
    qwk_packet.zip_packet(p.dat, p.qwk)
    if p.pkt:
        fido_packet.write_packet(p.pkt, msgs, seed)
    with open(meta, "w") as f:
        json.dump({"messages": p.messages, "text_bytes": p.text_bytes}, f)
    return p


def _have(folder, name, twin=False):
    return all(os.path.exists(os.path.join(folder, x))
               for x in (name + ".json", name + ".QWK", os.path.join(name, "MESSAGES.DAT"))
               + ((name + ".PKT",) if twin else ()))


def measured(folder, sizes, log=print):
    """{N: packet} for every N in sizes, all from one seed-1 message list."""
    names = {n: "m%d" % n for n in sizes}
    if all(_have(folder, nm, twin=True) for nm in names.values()):
        return {n: _write(folder, nm, None, 1) for n, nm in names.items()}
    log("making packets of %s messages" % ", ".join("{:,}".format(n) for n in sorted(sizes)))
    msgs = messages.make_messages(1, max(sizes), CONFERENCES)
    return {n: _write(folder, nm, msgs[:n], 1) for n, nm in names.items()}


def preload(folder, count, log=print):
    name = "pre%d" % count
    if _have(folder, name, twin=True):
        return _write(folder, name, None, 2)
    log("making the packet of {:,} messages the areas already hold".format(count))
    return _write(folder, name, messages.make_messages(2, count, CONFERENCES), 2)


def grouped(folder, count, log=print):
    """The messages of the measured packet of count, grouped by conference
    (a stable sort: each conference keeps its order)."""
    name = "g%d" % count
    if _have(folder, name):
        return _write(folder, name, None)
    log("making the packet of {:,} messages grouped by conference".format(count))
    msgs = messages.make_messages(1, count, CONFERENCES)
    msgs.sort(key=lambda m: m.conference)
    return _write(folder, name, msgs)


def set_packet(folder, areas, per_area, log=print):
    """areas x per_area messages, area by area in turn so each gets per_area."""
    name = "set%dx%d" % (areas, per_area)
    if _have(folder, name):
        return _write(folder, name, None)
    log("making the packet that fills {} areas with {} messages each".format(areas, per_area))
    msgs = messages.make_messages(3, areas * per_area, 1)
    for i, m in enumerate(msgs):
        m.conference = i % areas + 1
    return _write(folder, name, msgs)
