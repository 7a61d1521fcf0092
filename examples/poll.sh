#!/bin/sh
# /srv/bbs/gate/poll.sh: one mail call: export what the BBS wrote, then
# import the hub's packets when some have come.
PATH=/usr/local/bin:$PATH     # cron's PATH lacks it: vesk, vesk-unzip
export PATH
cd /srv/bbs/gate || exit 1
log=/srv/bbs/gate/vesk.log
qwkdir=/srv/bbs/qwk

# Runs vesk; succeeds only when the run ended normally and kept its work.
# Leaves vesk's exit code in rc.
gate() {
    before=0
    [ -f "$log" ] && before=$(wc -l <"$log")
    vesk "$@"
    rc=$?
    case $rc in
    0)   tail -n +$((before + 1)) "$log" | grep -q 'messages processed' ;;
    3)   echo "poll.sh: vesk $* could not keep all its work: its pointers, its import record, or moving a packet aside (disk full? a folder it cannot write?)" >&2; return 1 ;;
    4)   echo "poll.sh: another run of HUB1 is going on; the next poll does this one's work" >&2; return 1 ;;
    5)   echo "poll.sh: the hub's packet is damaged" >&2; return 1 ;;
    6)   echo "poll.sh: some messages of the hub's packet could not be stored; it stays for the next poll" >&2; return 1 ;;
    255) echo "poll.sh: HUB1.cfg is missing, too old or incomplete" >&2; return 1 ;;
    *)   echo "poll.sh: vesk $* ended with exit code $rc" >&2; return 1 ;;
    esac
}

# Whether a packet of HUB1 waits: HUB1.QWK, or HUB1.QW0 ... HUB1.QW9, the
# names the mailer gives packets fetched while an older one waits.
waiting() {
    for f in "$qwkdir"/*; do
        case $(basename "$f" | tr a-z A-Z) in
        HUB1.QWK | HUB1.QW[0-9]) [ -s "$f" ] && return 0 ;;
        esac
    done
    return 1
}

# The names HUB1.QWK is stored under, in the case the mailer gave it
# (hub1.qwk is HUB1.QWK to vesk); on a host that tells cases apart there
# may be two.
qwk_names() {
    for f in "$qwkdir"/*; do
        case $(basename "$f" | tr a-z A-Z) in
        HUB1.QWK) basename "$f" ;;
        esac
    done
}

failed=0
gate export HUB1 || { echo "poll.sh: export failed, see $log" >&2; failed=1; }
if waiting; then
    stamp=$(date +%Y%m%d%H%M%S)
    qwks=$(qwk_names)
    gate import HUB1
    ok=$?
    # The run's lines, each without the stamp LOGSTAMP=Y puts in front, read
    # as whole lines: a name or subject from the hub may hold the same words.
    new=$(tail -n +$((before + 1)) "$log" | tr -d '\r' | sed 's/^[0-9-]* [0-9:]* \[[0-9]*\] //')
    # vesk takes every waiting packet, oldest first, and moves each HUB1.QW?
    # that it imported whole to HUB1.QW?.done itself; HUB1.QWK is ours to put
    # away once imported: after a good run, or when a run of several packets
    # says so before a later one failed.
    for q in $qwks; do
        if [ $ok = 0 ] || printf '%s\n' "$new" | grep -qxF "Packet $q imported whole"; then
            done_as=$qwkdir/HUB1.$stamp.done
            [ -e "$done_as" ] && done_as=$qwkdir/HUB1.$stamp.$q.done
            [ -f "$qwkdir/$q" ] && mv "$qwkdir/$q" "$done_as"
        fi
    done
    if [ $ok != 0 ] && [ "$rc" = 5 ]; then
        # Damaged: the last packet the run names ("Importing packet 2 of 3:
        # HUB1.QW0"), or the .QWK when it took only that. Never put away as
        # done: set aside for a look, so that the packets after it and the
        # hub's next ones can come in; ask the hub to send it again.
        bad=$(printf '%s\n' "$new" | sed -n 's/^Importing packet [0-9]* of [0-9]*: //p' | tail -n 1)
        bad=${bad:-$qwks}
        mv "$qwkdir/$bad" "$qwkdir/HUB1.$stamp.bad"
        echo "poll.sh: import failed, see $log; the packet $bad is kept as HUB1.$stamp.bad" >&2
        failed=1
    elif [ $ok != 0 ]; then
        # Any other failure, such as 6 (an area that could not take its
        # messages): the packet stays, and the next poll imports it again,
        # which stores what is missing and nothing twice.
        echo "poll.sh: import failed, see $log" >&2
        failed=1
    fi
fi
exit $failed
