#!/bin/sh
# check-deb.sh DIR
#
# Checks the package make-deb.sh left in DIR without installing it: its
# control fields, its file list with modes and owners, the examples against
# README.md's blocks, and the programs unpacked from it (dpkg -x) running an
# import of the demo's packet into the demo's areas. Where they are
# installed, systemd-analyze verifies the units and lintian the package
# (failing on errors only; its warnings are printed). Prints one line per
# failure and a closing count; exit code 1 when anything failed.
set -u

here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
. "$here/package.conf"
deb=$(cd "$1" && pwd)/$(deb_name)
passed=0
failed=0

pass() { passed=$((passed + 1)); }
fail() {
    failed=$((failed + 1))
    echo "FAILED: $*"
}
# expect WHAT EXPECTED ACTUAL
expect() {
    if [ "$2" = "$3" ]; then pass; else fail "$1"; printf '  expected: %s\n  actual:   %s\n' "$2" "$3"; fi
}

if [ ! -f "$deb" ]; then
    echo "FAILED: $deb is missing (\"make deb\" builds it)"
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-debcheck-XXXXXX")
trap 'rm -rf "$work"' EXIT

# --- control fields
expect "Package" "$PACKAGE" "$(dpkg-deb -f "$deb" Package)"
expect "Version" "$VERSION" "$(dpkg-deb -f "$deb" Version)"
expect "Architecture" "$(dpkg --print-architecture)" "$(dpkg-deb -f "$deb" Architecture)"
# field NAME PACKAGE...: each package is named in the field.
field() {
    value=$(dpkg-deb -f "$deb" "$1")
    name=$1
    shift
    for dep in "$@"; do
        case ", $value," in
        *", $dep,"* | *", $dep ("*) pass ;;
        *) fail "$name lacks $dep: $value" ;;
        esac
    done
}
field Depends libc6 libstdc++6 libgcc-s1 zlib1g libarchive13 libtinfo6
field Recommends zip unzip
case ", $(dpkg-deb -f "$deb" Depends)," in
*", zip,"* | *", unzip,"* | *", zip ("* | *", unzip ("*) fail "Depends names zip or unzip" ;;
*) pass ;;
esac

# --- the files: mode, owner and name of each, nothing else
LC_ALL=C sort >"$work/want" <<LIST
-rwxr-xr-x root/root ./usr/bin/vesk
-rwxr-xr-x root/root ./usr/bin/vesk-unzip
-rwxr-xr-x root/root ./usr/bin/veskutil
-rw-r--r-- root/root ./usr/share/doc/$PACKAGE/README.md.gz
-rw-r--r-- root/root ./usr/share/doc/$PACKAGE/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/$PACKAGE/copyright
-rw-r--r-- root/root ./usr/share/doc/$PACKAGE/examples/HUB1-dos.cfg
-rw-r--r-- root/root ./usr/share/doc/$PACKAGE/examples/HUB1-linux.cfg
-rw-r--r-- root/root ./usr/share/doc/$PACKAGE/examples/poll.sh
-rw-r--r-- root/root ./usr/share/doc/$PACKAGE/examples/vesk-poll.service
-rw-r--r-- root/root ./usr/share/doc/$PACKAGE/examples/vesk-poll.timer
-rw-r--r-- root/root ./usr/share/man/man1/vesk.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/vesk-unzip.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/veskutil.1.gz
LIST
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort >"$work/got"
if cmp -s "$work/want" "$work/got"; then pass; else
    fail "file list (- expected, + in the package)"
    diff "$work/want" "$work/got" | sed -n 's/^</  -/p; s/^>/  +/p'
fi

# --- unpacked: pages, README and examples are what the tree holds
x=$work/x
dpkg -x "$deb" "$x"
for page in "$top"/man/*.1; do
    expect "$(basename "$page").gz" "$(cat "$page")" "$(gzip -dc "$x/usr/share/man/man1/$(basename "$page").gz")"
done
expect "README.md.gz" "$(cat "$top/README.md")" "$(gzip -dc "$x/usr/share/doc/$PACKAGE/README.md.gz")"
examples=$x/usr/share/doc/$PACKAGE/examples
for unit in vesk-poll.service vesk-poll.timer; do
    expect "examples/$unit" "$(cat "$top/examples/$unit")" "$(cat "$examples/$unit")"
done
for file in HUB1-linux.cfg HUB1-dos.cfg; do
    if grep -q SYSTEM "$examples/$file" && grep -q '^CONFERENCE=' "$examples/$file"; then pass; else
        fail "examples/$file is not a configuration"
    fi
done
if sh -n "$examples/poll.sh" && grep -q 'vesk' "$examples/poll.sh"; then pass; else
    fail "examples/poll.sh is not the poll script"
fi

# --- the unpacked programs import the demo's packet into the demo's areas
bin=$x/usr/bin
run=$work/run
mkdir -p "$run/maxdir" "$run/inbound" "$run/outbound" "$run/pointers" "$run/crc" "$run/msgs"
cp "$top/demo/DEMOHUB.cfg" "$run/"
(
    cd "$run" || exit 1
    PATH=$bin:$PATH
    export PATH
    [ "$(command -v vesk)" = "$bin/vesk" ] || { echo "vesk on PATH is $(command -v vesk)"; exit 1; }
    veskutil mkarea "$top/demo/areas.txt" maxdir >/dev/null &&
        veskutil mkqwk --zip "$top/demo/packet.txt" inbound/DEMOHUB.QWK >/dev/null &&
        vesk import DEMOHUB </dev/null >vesk.out 2>&1
) >"$work/import.err" 2>&1
rc=$?
expect "import with the unpacked vesk: exit code" "0" "$rc"
[ $rc -eq 0 ] || sed 's/^/  /' "$work/import.err"
if tr -d '\r' <"$run/vesk.log" 2>/dev/null | grep -qx '17 messages processed'; then pass; else
    fail "the import's log lacks \"17 messages processed\""
    tr -d '\r' <"$run/vesk.log" 2>/dev/null | sed 's/^/  /'
fi
general=$("$bin/veskutil" dump squish "$run/msgs/general" 2>&1 | sed -n 's/^num_msg: //p')
if [ -n "$general" ] && [ "$general" -gt 0 ]; then pass; else fail "the General area holds no messages"; fi

# --- the units, where systemd-analyze is installed
if command -v systemd-analyze >/dev/null 2>&1; then
    if out=$(systemd-analyze verify --man=no "$examples/vesk-poll.service" "$examples/vesk-poll.timer" 2>&1); then
        pass
    else
        fail "systemd-analyze verify"
        echo "$out" | sed 's/^/  /'
    fi
else
    echo "check-deb.sh: systemd-analyze is not installed: the units are not verified"
fi

# --- lintian, where installed: errors fail, warnings are shown
if command -v lintian >/dev/null 2>&1; then
    # (Its note that root should not run it is left out: the check only reads.)
    out=$(lintian --fail-on error "$deb" 2>&1)
    rc=$?
    out=$(printf '%s\n' "$out" | grep -v '^running with root privileges is not recommended!$')
    [ -n "$out" ] && echo "$out" | sed 's/^/  lintian: /'
    if [ $rc -eq 0 ]; then pass; else fail "lintian reports errors"; fi
else
    echo "check-deb.sh: lintian is not installed: the package is not linted"
fi

echo "package: $passed passed, $failed failed"
[ $failed -eq 0 ]
