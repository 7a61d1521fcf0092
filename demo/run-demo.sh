#!/bin/sh
# run-demo.sh [BUILD_DIR [RUN_DIR]]
#
# Builds the sample BBS of Dana's Den in demo/run/ (wiped first) from the
# text files beside this script, then walks it through one cycle of the
# gateway: veskutil check reads the configuration, the hub's packet is
# imported (a netmail for the sysop among its messages), the sysop posts two
# replies and answers the netmail, the export packs them for the hub.
# A second hub, whose software speaks QWKE (NOVAHUB.cfg, QWKE=Y), then sends
# a packet with long names and subjects, HEADERS.DAT, a thread, a UTF-8
# message and votes; the sysop answers one of its messages and the export
# sends the answer back the same way. It prints the check, the logs of the
# runs, the messages of every area and of the reply packets, and at the end
# checks that each behaviour the demo is meant to show did happen (exit code
# 1 if one did not).
#
# BUILD_DIR is the CMake build directory (default: build, beside demo/);
# "make demo" builds it first and passes it. Nothing is written outside
# demo/run/, or RUN_DIR when given (the tests give one): that one must be
# new or empty, since it is not wiped.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build=${1:-build}
case $build in
/*) ;;
*) build=$top/$build ;;
esac
for tool in "$build/src/driver/vesk" "$build/tools/veskutil" "$build/vesk-unzip"; do
    if [ ! -x "$tool" ]; then
        echo "run-demo.sh: $tool is missing; \"make demo\" builds it first" >&2
        exit 1
    fi
done
for tool in zip unzip; do
    if ! command -v $tool >/dev/null 2>&1; then
        echo "run-demo.sh: $tool is not installed (Debian package $tool)" >&2
        exit 1
    fi
done

# The configuration names its archivers by bare names, as a sysop would:
# vesk-unzip, veskutil and vesk must be found along PATH.
PATH=$build/src/driver:$build/tools:$build:$PATH
export PATH
BBSID=DEMOHUB

if [ $# -ge 2 ]; then
    run=$2
    if [ -d "$run" ] && [ -n "$(ls -A "$run")" ]; then
        echo "run-demo.sh: $run is not empty" >&2
        exit 1
    fi
else
    run=$here/run
    rm -rf "$run"
fi
mkdir -p "$run"
run=$(cd "$run" && pwd)
cd "$run"

# On a terminal vesk paints its windows at the top of the screen after
# clearing it; scroll what is there out of the way first so it stays in the
# scroll-back.
on_tty=no
[ -t 1 ] && on_tty=yes
make_room() {
    [ $on_tty = yes ] || return 0
    rows=$( (stty size </dev/tty) 2>/dev/null | cut -d' ' -f1)
    case $rows in '' | *[!0-9]*) rows=25 ;; esac
    i=0
    while [ "$i" -lt "$rows" ]; do
        echo
        i=$((i + 1))
    done
}

heading() {
    echo
    echo "=== $*"
    echo
}

# The status window of a run, from its screen dump (rows 7 to 17; the title
# window above it is the same every time).
show_status_window() {
    sed -n '7,17p' "$1" | sed 's/^/    /'
}

# One vesk run: the screen painted live on a terminal, the dump kept in
# NAME-screen.txt, the log lines of this run printed afterwards.
log=vesk.log
vesk_run() {
    name=$1
    shift
    lines_before=0
    [ -f $log ] && lines_before=$(wc -l <$log)
    make_room
    heading "vesk $*"
    status=0
    VESK_SCREEN_DUMP=$run/$name-screen.txt vesk "$@" || status=$?
    if [ $on_tty = yes ]; then
        echo
        echo
        echo
    else
        echo "The status window at the end of the run:"
        show_status_window "$name-screen.txt"
    fi
    echo
    echo "vesk ended with exit code $status. Its lines in $log:"
    tail -n +$((lines_before + 1)) $log | tr -d '\r' | sed 's/^/    /'
    if [ $status -ne 0 ]; then
        echo "run-demo.sh: vesk $* failed" >&2
        exit 1
    fi
}

# veskutil dump of one area, shortened for reading: one line of header per
# message, then the first three and the last two lines of its text (the tag
# and SEEN-BY lines the import added). The whole listing stays in
# dump-NAME.txt.
show_area() {
    number=$1 name=$2 type=$3 path=$4 note=$5
    veskutil dump "$type" "$path" >"dump-$name.txt"
    echo "--- Area $number, $name: $type, $path$note"
    awk '
        function value(line) { sub(/^ *[a-z_]+: /, "", line); gsub(/^"|"$/, "", line); return line }
        function cut(s) { return length(s) > 74 ? substr(s, 1, 71) "..." : s }
        function flush(   i) {
            if (msgn == "") return
            private = substr(attr, length(attr), 1) ~ /[13579bdfBDF]/ ? ", private" : ""
            printf "#%s  %s  %s -> %s%s\n", msgn, written, from, to, private
            printf "    Subject: %s\n", subj
            for (i = 1; i <= lines; i++) {
                if (lines > 6 && i == 4) print "    | ..."
                if (lines <= 6 || i <= 3 || i > lines - 2) printf "    | %s\n", cut(text[i])
            }
            msgn = ""
        }
        /^high_msg:/ { high = $2 }
        /^num_msg:/ { printf "%s messages (highest number %s)\n", $2, high }
        /^msg [0-9]+:/ { flush(); msgn = $2; sub(/:/, "", msgn); lines = 0; section = "" }
        /^  attr:/ { attr = value($0) }
        /^  from:/ { from = value($0) }
        /^  to:/ { to = value($0) }
        /^  subj:/ { subj = value($0) }
        /^  date_written:/ { written = $2 " " substr($3, 1, 5) }
        /^  ctrl / { section = "ctrl" }
        /^  text / { section = "text" }
        /^    \|\\x01(MSGID|REPLY|TZUTC|CHRS|VESK-ROUTE):/ && section == "ctrl" {
            line = substr($0, 10); sub(/\\x00$/, "", line); text[++lines] = "^A" line
        }
        /^    \|/ && section == "text" { line = substr($0, 6); sub(/\\x0D$/, "", line); text[++lines] = line }
        END { flush() }
    ' "dump-$name.txt" | sed 's/^/    /'
    echo
}

# ---------------------------------------------------------------- the BBS

heading "Building the sample BBS in $run"
mkdir maxdir inbound outbound pointers crc msgs
cp "$here/$BBSID.cfg" .
veskutil mkarea "$here/areas.txt" maxdir
echo "AREA.DAT and Area.Ndx in maxdir/, from demo/areas.txt (conference number,"
echo "area name, base type, message path):"
grep -v '^#' "$here/areas.txt" | grep -v '^ *$' | awk -F, '{ printf "    %d  %-9s %-7s %s\n", NR - 1, $1, $2, $3 }'
veskutil mkqwk --zip "$here/packet.txt" inbound/$BBSID.QWK
echo
echo "The hub's packet inbound/$BBSID.QWK, from demo/packet.txt:"
unzip -l inbound/$BBSID.QWK | sed 's/^/    /'
echo
echo "The configuration $BBSID.cfg (comments left out):"
grep -v '^;' $BBSID.cfg | grep -v '^ *$' | sed 's/^/    /'

# ------------------------------------------------------------------ check

heading "veskutil check $BBSID: what vesk would do with this configuration (nothing is changed)"
status=0
veskutil check $BBSID >check.txt || status=$?
sed 's/^/    /' check.txt
if [ $status -ne 0 ]; then
    echo "run-demo.sh: veskutil check $BBSID found something that would stop a run" >&2
    exit 1
fi

# ----------------------------------------------------------------- import

vesk_run import import $BBSID

heading "The areas after the import (veskutil dump: each message's header, the start and end of its text)"
show_area 0 General squish msgs/general ""
show_area 1 Tech squish msgs/tech ""
show_area 2 Chatter msg msgs/chatter ""
show_area 3 Announce squish msgs/announce ", READONLY"
show_area 4 Sysops msg msgs/sysops ", PRIVATE"
show_area 8 Netmail msg msgs/netmail ", the netmail (hub conference 0): VESK-ROUTE is the route it came by"

# ------------------------------------------------------------ two replies

heading "The sysop writes two replies (veskutil post)"
# A BBS editor stores carriage returns as line ends.
tr '\n' '\r' <"$here/reply-sysops.txt" >reply-sysops.msg
tr '\n' '\r' <"$here/reply-tech.txt" >reply-tech.msg
echo "A private reply in Sysops (a PRIVATE conference), to Leo Hart:"
veskutil post msg msgs/sysops --zone 1 --orig 1:234/56 --attr 1 \
    --from "Dana Sysop" --to "Leo Hart" --subj "Re: Link request" reply-sysops.msg | sed 's/^/    /'
echo "A reply in Tech quoting Frank Osei's long lines:"
veskutil post squish msgs/tech --zone 1 --orig 1:234/56 \
    --from "Dana Sysop" --to "Frank Osei" --subj "Re: Squish vs *.MSG" reply-tech.msg | sed 's/^/    /'

heading "The sysop answers the netmail (veskutil post --reply-to 1 in the netmail area)"
# The answer is linked to the netmail it answers, as a BBS reader links it:
# the export sends it back by that netmail's route.
tr '\n' '\r' <"$here/reply-netmail.txt" >reply-netmail.msg
veskutil post msg msgs/netmail --zone 1 --orig 1:234/56 --attr 1 \
    --from "Dana Sysop" --to "Maya Chen" --subj "Re: Your node listing" --reply-to 1 reply-netmail.msg 2>&1 |
    sed 's/^/    /'

# ----------------------------------------------------------------- export

vesk_run export export $BBSID
show_area 8 Netmail msg msgs/netmail ", after the export: the answer is marked sent (attr 0x00000009 in dump-Netmail.txt)"

heading "The reply packet outbound/$BBSID.REP (veskutil rep)"
unzip -l outbound/$BBSID.REP | sed 's/^/    /'
echo
veskutil rep outbound/$BBSID.REP >rep.txt
sed 's/^/    /' rep.txt

# ------------------------------------------------------ a hub that speaks QWKE

heading "A second hub, NovaNet, runs current BBS software: NOVAHUB.cfg sets QWKE=Y"
cp "$here/NOVAHUB.cfg" .
veskutil mkqwk --zip "$here/packet-qwke.txt" inbound/NOVAHUB.QWK
echo "The hub's packet inbound/NOVAHUB.QWK, from demo/packet-qwke.txt (the"
echo "whole names, subjects and ids of its messages are in HEADERS.DAT):"
unzip -l inbound/NOVAHUB.QWK | sed 's/^/    /'
echo
echo "The configuration NOVAHUB.cfg (comments left out):"
grep -v '^;' NOVAHUB.cfg | grep -v '^ *$' | sed 's/^/    /'

log=novahub.log
vesk_run novahub-import import NOVAHUB

heading "The NovaNet areas after the import (kludges of the control information shown as ^A lines)"
show_area 6 Lounge squish msgs/lounge ""
show_area 7 Gated msg msgs/gated ", the UTF-8 message stored in CP437 (\\x82 is e acute, \\x81 u umlaut)"

heading "The sysop answers Alexandra in the Lounge (veskutil post --reply-to 1)"
# A BBS message reader gives a reply its own MSGID and, as its REPLY, the
# MSGID of the message it answers.
tr '\n' '\r' <"$here/reply-lounge.txt" >reply-lounge.msg
veskutil post squish msgs/lounge --zone 1 --orig 1:234/56 \
    --from "Dana Sysop" --to "Alexandra Montgomery-Whitfield" \
    --subj "Re: Best modem for a two-line board today?" \
    --kludge "MSGID: 1:234/56 6a1b2c3d" --reply-to 1 reply-lounge.msg 2>&1 | sed 's/^/    /'

vesk_run novahub-export export NOVAHUB

heading "The reply packet outbound/NOVAHUB.REP (veskutil rep: each message with its HEADERS.DAT section)"
unzip -l outbound/NOVAHUB.REP | sed 's/^/    /'
echo
veskutil rep outbound/NOVAHUB.REP >rep-novahub.txt
sed 's/^/    /' rep-novahub.txt

# ----------------------------------------------------------------- checks

heading "What the demo shows"
failed=0
check() {
    what=$1
    shift
    if "$@" >/dev/null 2>&1; then
        echo "  ok   $what"
    else
        echo "  FAIL $what"
        failed=1
    fi
}

check "veskutil check found nothing that would stop a run, before the first one" \
    sh -c 'grep -q " 0 errors: nothing would stop a run of vesk\$" check.txt &&
           grep -q "does not exist yet: the first import creates it" check.txt'
check "17 of the packet's 21 messages are imported (1 duplicate, 1 refused, 2 unconfigured)" \
    sh -c 'tr -d "\r" <vesk.log | grep -q "^17 messages processed\$"'
check "the second copy of the welcome is dropped as a duplicate and logged" \
    sh -c 'tr -d "\r" <vesk.log | grep -q "^Duplicate message found" &&
           [ "$(grep -c "subj: .Welcome To Demonet" dump-General.txt)" -eq 1 ]'
check "the message to DANA S arrives addressed to Dana Sysop (ALIAS)" \
    grep -q "Dana Sysop" dump-General.txt
check "nothing from the refused sender BULK MAILER is in any area (TCAN)" \
    sh -c '! grep -qi "bulk mailer" dump-*.txt'
check "the message to SYSOP arrives addressed to Hub Operator (HOSTSYSOP)" \
    grep -q "Hub Operator" dump-Sysops.txt
check "hub conference 999, which no CONFERENCE line names, is reported" \
    sh -c 'tr -d "\r" <vesk.log | grep -q "not in your configuration! Hub conference:999"'
check "the netmail To DANASDEN arrives private, for Dana Sysop, with its route and without its @VIA: line" \
    sh -c 'grep -q "to: \"Dana Sysop\"" dump-Netmail.txt && grep -q "attr: 0x00000001" dump-Netmail.txt &&
           grep -q "VESK-ROUTE: DEMOHUB/ORBIT" dump-Netmail.txt && ! grep -q "@VIA" dump-Netmail.txt'
check "the three replies, and nothing else, are in the reply packet" \
    sh -c '[ "$(grep -c "^Message " rep.txt)" -eq 3 ] && grep -q "LEO HART" rep.txt && grep -q "FRANK OSEI" rep.txt'
check "the answer to the netmail goes back by its route: conference 0, To NETMAIL, first line Maya Chen@ORBIT" \
    sh -c 'grep -q "To: *NETMAIL" rep.txt && grep -A1 "^  Text:" rep.txt | grep -q "Maya Chen@ORBIT"'
check "the answer is marked sent in the netmail area, and nothing is deleted" \
    sh -c 'grep -q "attr: 0x00000009" dump-Netmail.txt && grep -q "^num_msg: 2" dump-Netmail.txt'
check "the private reply in the PRIVATE conference goes out marked private" \
    grep -q "Status: *'+'" rep.txt
check "both replies end with a tear line and the sysop's tag line" \
    sh -c '[ "$(grep -c "^ *---\$" rep.txt)" -eq 2 ] &&
           grep -q "\* Vesk-Max 1.00 \* Dana.s Den BBS - sysop desk" rep.txt &&
           grep -q "\* Vesk-Max 1.00 \* Dana.s Den BBS, Springfield" rep.txt'
check "the long quoted paragraph is wrapped on its way to the hub" \
    grep -q "^ *FO> I have been comparing the two message base formats on my system for a *\$" rep.txt
check "the pointer file and the CRC files are there" \
    sh -c '[ -f pointers/$0.PNT ] && ls crc/*.CRC' $BBSID
echo "The NovaNet hub (QWKE=Y):"
check "the two votes are no messages, and the one in a conference not carried raises no report" \
    sh -c '! grep -qi "carol voter" dump-Lounge.txt dump-Gated.txt &&
           ! grep -q "not in your configuration" novahub.log &&
           tr -d "\r" <novahub.log | grep -q "^4 messages processed\$"'
check "the hub's whole names and subjects are stored, its kludge lines are out of the text" \
    sh -c 'grep -q "Alexandra Montgomery-Whitfield" dump-Lounge.txt &&
           grep -q "The long subject of an older node" dump-Gated.txt &&
           ! grep -q "Subject: Best modem" dump-Lounge.txt'
check "the hub's ids thread its messages (^AMSGID, ^AREPLY), a UTF-8 text is stored as CP437" \
    sh -c 'grep -q "REPLY: <1001.lounge@novahub.example>" dump-Lounge.txt &&
           grep -q "CHRS: CP437 2" dump-Gated.txt'
check "the local reply answers the hub's message: In-Reply-To carries the hub's Message-ID" \
    sh -c 'grep -A9 "HEADERS.DAT \[80\]:" rep-novahub.txt | grep -q "In-Reply-To: <1001.lounge@novahub.example>"'
check "the local reply goes out with its whole Subject and To as kludge lines before the text" \
    sh -c 'grep -A3 "^  Text:" rep-novahub.txt | tr "\n" "~" |
           grep -q "~    Subject: Re: Best modem for a two-line board today?~    To: Alexandra Montgomery-Whitfield~    Alexandra, for two"'
check "the reply's header block keeps the names' case, as the hub's DOOR.ID (MIXEDCASE = YES) allows" \
    sh -c 'grep -q "^  From:       Dana Sysop\$" rep-novahub.txt && [ -f pointers/NOVAHUB.DID ]'
check "the reply packet carries HEADERS.DAT with the reply's section: whole names, subject and its own FidoNet id" \
    sh -c 'unzip -l outbound/NOVAHUB.REP | grep -q HEADERS.DAT &&
           grep -A9 "HEADERS.DAT \[80\]:" rep-novahub.txt | tr "\n" "~" |
           grep -q "X-FTN-MSGID: 1:234/56 6a1b2c3d~.*Sender: Dana Sysop~    To: Alexandra Montgomery-Whitfield~    Subject: Re: Best modem for a two-line board today?~"'

echo
if [ $failed -ne 0 ]; then
    echo "run-demo.sh: the demo did not show everything it should (see FAIL above)" >&2
    exit 1
fi
echo "Everything is in $run: vesk.log (novahub.log for NovaNet), the areas"
echo "under msgs/, the reply packets in outbound/, the pointers in pointers/, the"
echo "CRC files in crc/, and the screens of the runs in import-screen.txt,"
echo "export-screen.txt, novahub-import-screen.txt and novahub-export-screen.txt."
