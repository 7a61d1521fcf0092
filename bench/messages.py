"""Echo mail as a QWK hub sends it: the messages of the benchmark packets.

Every message is made from a seeded random generator, so the same seed and
index always give the same message, and packets of different seeds share no
text. A text is 200 to 3,000 bytes (log-uniform, mean about 1,000) of
ordinary lines of at most 70 columns: a greeting, sometimes a quoted
passage, paragraphs, a sign-off, mostly a tear and origin line, and in about
one message of ten the SEEN-BY lines a FidoNet-gated echo carries along.

Names are drawn from a large pool and only one message in ten goes to All,
so that the 16-bit duplicate check rarely takes two different messages for
one: the first import of a packet is (nearly) all new messages.
"""

import math
import random

FIRST = ("John Mary Peter Anna Mark Linda Paul Susan Erik Olga Ivan Helga Tom "
         "Nina Frank Carol Alex Maria Bob Irene Jan Kari Lars Eva Hans Ingrid "
         "Mike Julia Steve Petra Dave Sonja Rick Tanja Bill Greta Gary Vera "
         "Ron Alice Ken Judy Sergei Elena Dmitri Heidi Oleg Karin Victor Rosa "
         "Henry Laura Simon Clara Oscar Edith Ralph Doris Walter Ruth Hugo "
         "Marta Felix Agnes Leon Bertha Arne Silke Bruno Dagmar Kurt Gisela "
         "Ernst Hilde Otto Lotte Willi Frieda Gustav Ilse Jens Britta Nils "
         "Astrid Sven Tove Pekka Aino Jussi Liisa Tapio Raili Mikko Sanna").split()
LAST = ("Smith Johnson Miller Brown Wilson Moore Taylor Anderson Thomas Jackson "
        "White Harris Martin Thompson Garcia Clark Lewis Walker Hall Young King "
        "Wright Scott Green Baker Adams Nelson Hill Campbell Mitchell Roberts "
        "Carter Phillips Evans Turner Parker Collins Edwards Stewart Morris "
        "Nilsson Petrov Schmidt Larsen Novak Kowalski Berg Virtanen Dubois "
        "Fischer Weber Meyer Wagner Becker Schulz Hoffmann Koch Richter Klein "
        "Wolf Neumann Schwarz Zimmermann Braun Hartmann Lange Werner Krause "
        "Lehmann Jansen Visser Bakker Smit Mulder Bos Vos Peters Hendriks Dekker "
        "Lindqvist Holm Dahl Lund Strand Moen Haug Bakke Nieminen Laine Heikkinen "
        "Koskinen Makinen Salo Rossi Russo Ferrari Bianchi Romano Colombo").split()
WORDS = (
    "the of and to a in is it you that he was for on are with as I his they be "
    "at one have this from or had by hot word but what some we can out other "
    "were all there when up use your how said an each she which do their time "
    "if will way about many then them write would like so these her long make "
    "thing see him two has look more day could go come did number sound no most "
    "people my over know water than call first who may down side been now find "
    "modem board system sysop node point echo area message netmail mailer "
    "tosser packet nodelist uplink downlink zone net hub crash hold poll "
    "connect baud line dial answer file request attach archive bundle inbound "
    "outbound reader editor config setting manual version update patch bug "
    "disk drive memory printer screen keyboard mouse network server client "
    "door game menu user caller login password upload download protocol "
    "zmodem ymodem xmodem ansi terminal emulation color font window program "
    "source compile library function pointer buffer string kernel driver "
    "weekend evening morning night yesterday tomorrow today week month year "
    "really quite just still already never always often sometimes maybe "
    "good bad new old big small fast slow cheap expensive simple strange "
    "think believe remember forget wonder agree doubt hope guess suppose "
    "problem question answer reason idea point matter case fact example "
    "computer phone cable power supply fan noise light switch button box"
).split()
SUBJECTS = (
    "Modem settings|Nodelist update|New tosser version|BBS software|"
    "Dial-up still alive|Echomail routing|Zmodem problems|Old hardware|"
    "Weekend plans|Packet sizes|Squish vs JAM|Message bases|Door games|"
    "ANSI art|Hub down again?|Poll schedule|Power outage|Backup strategy|"
    "Linux as a BBS host|DOS emulation|Areafix question|Dupes in this echo|"
    "Test, please ignore|Tear lines|Origin line length|SEEN-BY lines|"
    "Happy new year|The weather|Selling an old modem|Keyboard layout|"
    "FidoNet history|QWK readers|Offline mail|Reply packets|Disk space|"
    "Archivers").split("|")
BBS = ("Nightowl Lighthouse Crossroads Harbour Thunder Starlight Underground "
       "Basement Midnight Backwater Riverside Hilltop Northern Southern "
       "Eastside Westgate Pioneer Frontier Twilight Sunrise").split()
READERS = ("OLX 1.53", "Blue Wave 2.30", "SLMR 2.1a", "OFFLINE 1.58", "Qmail 4.0")

MIN_TEXT = 200
MAX_TEXT = 3000
WIDTH = 70
SEENBY_SHARE = 0.1


class message:
    """One message: hub conference, header fields (text, already in the
    widths the QWK header block gives them) and the text lines."""
    __slots__ = ("conference", "to", "frm", "subject", "date", "time", "refnum", "lines")

    def text_bytes(self):
        """The text as the block file holds it before padding: every line
        ended by the QWK line end 0xE3."""
        return b"".join(line + b"\xe3" for line in self.lines)


def _wrap(words, width):
    lines, cur, used = [], [], -1
    for w in words:
        if cur and used + 1 + len(w) > width:
            lines.append(" ".join(cur))
            cur, used = [w], len(w)
        else:
            cur.append(w)
            used += 1 + len(w)
    if cur:
        lines.append(" ".join(cur))
    return lines


def _sentence(rng):
    ws = rng.choices(WORDS, k=rng.randint(5, 18))
    ws[0] = ws[0].capitalize()
    ws[-1] += rng.choice(".....?!")
    return ws


def _paragraph(rng):
    """Two to five sentences' worth of words, drawn in one go."""
    n = rng.randint(15, 70)
    ws = rng.choices(WORDS, k=n)
    at = 0
    while at < n:
        ws[at] = ws[at].capitalize()
        at += rng.randint(5, 18)
        ws[min(at, n) - 1] += rng.choice(".....?!")
    return ws


def _name(rng):
    return "%s %s" % (rng.choice(FIRST), rng.choice(LAST))


def _line_pool(rng, size=20000):
    """Body lines of 60 to 70 columns, wrapped from random paragraphs once per
    packet; messages draw their paragraphs from it, which keeps making
    100,000 messages a matter of seconds."""
    pool = []
    while len(pool) < size:
        pool += _wrap(_paragraph(rng), rng.randint(60, WIDTH))[:-1]  # whole lines only
    return pool


def _body(rng, pool, to_first, frm_first, target):
    """Lines whose total length (each with its line end) comes close to
    target bytes, ending with a sign-off, tear, origin and SEEN-BY lines."""
    tail = []
    style = rng.random()
    if style < 0.45:
        tail.append("--- " + rng.choice(READERS))
        tail.append(" * Origin: %s %s BBS (1:%d/%d)" % (
            rng.choice(BBS), rng.choice(BBS), rng.randint(100, 399), rng.randint(1, 999)))
    elif style < 0.75:
        tail.append("---")
        tail.append(" * %s * %s" % (rng.choice(READERS).split()[0],
                                    " ".join(_sentence(rng)[:6])[:50]))
    if rng.random() < SEENBY_SHARE:
        nodes = sorted(rng.sample(range(1, 999), rng.randint(4, 30)))
        tail += _wrap(["SEEN-BY:", "%d/%d" % (rng.randint(100, 399), nodes[0])]
                      + [str(n) for n in nodes[1:]], WIDTH)
    signoff = rng.choice(("Regards, %s" % frm_first, "Bye, %s" % frm_first,
                          "CU, %s" % frm_first, "Take care,", frm_first))
    room = target - sum(len(x) + 1 for x in tail) - len(signoff) - 1
    out = [rng.choice(("Hello %s!" % to_first, "Hi %s," % to_first, "Hello All!",
                       "Greetings %s." % to_first, "Hi there,")), ""]
    used = sum(len(x) + 1 for x in out)
    if room > 400 and rng.random() < 0.5:
        initials = to_first[0] + rng.choice(LAST)[0]
        for ln in _wrap(_sentence(rng) + _sentence(rng), WIDTH - 5):
            out.append(" %s> %s" % (initials, ln))
            used += len(out[-1]) + 1
        out.append("")
        used += 1
    while used < room:
        for ln in rng.choices(pool, k=rng.randint(2, 7)):
            left = room - used - 1
            if left <= 0:
                break
            if len(ln) > left:
                ln = ln[:left].rstrip() or ln[:1]
            out.append(ln)
            used += len(ln) + 1
        if used < room:
            out.append("")
            used += 1
    return out + [signoff] + tail


def make_messages(seed, count, conferences, first_conference=1):
    """count messages of the given seed, each in one of the hub conferences
    first_conference .. first_conference + conferences - 1, picked at
    random so that the conferences are interleaved as on a real hub."""
    rng = random.Random(seed * 7919 + 17)
    pool = _line_pool(rng)
    msgs = []
    for _ in range(count):
        m = message()
        m.conference = first_conference + rng.randrange(conferences)
        frm_first, frm_last = rng.choice(FIRST), rng.choice(LAST)
        if rng.random() < 0.1:
            to, to_first = "ALL", "All"
        else:
            to_first = rng.choice(FIRST)
            to = ("%s %s" % (to_first, rng.choice(LAST))).upper()
        m.to = to
        m.frm = ("%s %s" % (frm_first, frm_last)).upper()
        subj = rng.choice(SUBJECTS)
        m.subject = ("Re: " + subj if rng.random() < 0.6 else subj)[:25]
        m.date = "%02d-%02d-%02d" % (rng.randint(1, 12), rng.randint(1, 28), rng.choice((23, 24)))
        m.time = "%02d:%02d" % (rng.randint(0, 23), rng.randint(0, 59))
        m.refnum = str(rng.randint(1, 99999)) if m.subject.startswith("Re:") else ""
        target = int(math.exp(rng.uniform(math.log(MIN_TEXT), math.log(MAX_TEXT))))
        m.lines = [ln.encode("ascii") for ln in _body(rng, pool, to_first, frm_first, target)]
        msgs.append(m)
    return msgs
