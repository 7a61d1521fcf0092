#!/bin/sh
# check-deb.sh DIR
#
# Checks the package make-deb.sh left in DIR without installing it: its
# control fields, its file list with modes and owners, its maintainer
# scripts and conffiles, every file against the tree's, the units' settings,
# the hardening of the binaries (readelf), and the programs unpacked from it
# (dpkg -x) running from their /usr/bin on a fresh tree with the packaged
# example configuration and poll script. Where they are installed,
# systemd-analyze verifies the units, systemd-sysusers makes the user in a
# root of its own, logrotate reads its file, and lintian checks the package
# (failing on errors and on any note about hardening; its warnings are
# printed). Prints one line per failure and a closing count; exit code 1
# when anything failed.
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
field Depends libc6 libstdc++6 libgcc-s1 libarchive13 libisal2 libtinfo6
field Recommends zip unzip
case ", $(dpkg-deb -f "$deb" Depends)," in
*", zip,"* | *", unzip,"* | *", zip ("* | *", unzip ("*) fail "Depends names zip or unzip" ;;
*) pass ;;
esac

# --- the files: mode, owner and name of each, nothing else
LC_ALL=C sort >"$work/want" <<LIST
-rw-r--r-- root/root ./etc/logrotate.d/$PACKAGE
-rw-r--r-- root/root ./lib/systemd/system/vesk-poll.service
-rw-r--r-- root/root ./lib/systemd/system/vesk-poll.timer
-rwxr-xr-x root/root ./usr/bin/vesk
-rwxr-xr-x root/root ./usr/bin/vesk-unzip
-rwxr-xr-x root/root ./usr/bin/veskutil
-rw-r--r-- root/root ./usr/lib/sysusers.d/$PACKAGE.conf
-rw-r--r-- root/root ./usr/share/doc/$PACKAGE/README.md.gz
-rw-r--r-- root/root ./usr/share/doc/$PACKAGE/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/$PACKAGE/copyright
-rw-r--r-- root/root ./usr/share/doc/$PACKAGE/examples/HUB1-dos.cfg
-rw-r--r-- root/root ./usr/share/doc/$PACKAGE/examples/HUB1-linux.cfg
-rw-r--r-- root/root ./usr/share/doc/$PACKAGE/examples/poll.sh
-rw-r--r-- root/root ./usr/share/man/man1/vesk.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/vesk-unzip.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/veskutil.1.gz
LIST
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort >"$work/got"
if cmp -s "$work/want" "$work/got"; then pass; else
    fail "file list (- expected, + in the package)"
    diff "$work/want" "$work/got" | sed -n 's/^</  -/p; s/^>/  +/p'
fi

# --- the maintainer scripts: the log's rotation is a conffile; postinst
# makes the user and enables nothing
ctl=$work/control
dpkg-deb -e "$deb" "$ctl"
expect "conffiles" "/etc/logrotate.d/$PACKAGE" "$(cat "$ctl/conffiles")"
for script in postinst postrm; do
    if [ -x "$ctl/$script" ] && sh -n "$ctl/$script"; then pass; else fail "DEBIAN/$script is no executable script"; fi
done
if grep -q "systemd-sysusers .*$PACKAGE.conf" "$ctl/postinst" &&
    ! grep -v '^ *#' "$ctl/postinst" | grep -Eq 'systemctl .*(enable|start)|deb-systemd-(helper|invoke)'; then
    pass
else
    fail "postinst must make the user and leave the units disabled"
fi

# --- unpacked: every file is what the tree holds
x=$work/x
dpkg -x "$deb" "$x"
# A page is the tree's with the program's version (the package's without
# its Debian revision) in its .TH line.
for page in "$top"/man/*.1; do
    expect "$(basename "$page").gz" "$(sed "s/@PROJECT_VERSION@/${VERSION%-*}/" "$page")" \
        "$(gzip -dc "$x/usr/share/man/man1/$(basename "$page").gz")"
done
expect "README.md.gz" "$(cat "$top/README.md")" "$(gzip -dc "$x/usr/share/doc/$PACKAGE/README.md.gz")"
examples=$x/usr/share/doc/$PACKAGE/examples
units=$x/lib/systemd/system
while read -r source packaged; do
    if cmp -s "$top/$source" "$x/$packaged"; then pass; else fail "$packaged is not $source"; fi
done <<LIST
examples/HUB1-linux.cfg usr/share/doc/$PACKAGE/examples/HUB1-linux.cfg
examples/HUB1-dos.cfg usr/share/doc/$PACKAGE/examples/HUB1-dos.cfg
examples/poll.sh usr/share/doc/$PACKAGE/examples/poll.sh
examples/vesk-poll.service lib/systemd/system/vesk-poll.service
examples/vesk-poll.timer lib/systemd/system/vesk-poll.timer
packaging/sysusers.conf usr/lib/sysusers.d/$PACKAGE.conf
packaging/logrotate etc/logrotate.d/$PACKAGE
LIST

# --- the units: a random delay, a time limit, the drive mapping to fill in;
# verified by systemd-analyze where it is installed
for setting in '^RandomizedDelaySec=' '^TimeoutStartSec=' '^#Environment=VESK_DRIVES='; do
    if grep -q "$setting" "$units/vesk-poll.service" "$units/vesk-poll.timer"; then pass; else fail "the units lack $setting"; fi
done
if command -v systemd-analyze >/dev/null 2>&1; then
    if out=$(systemd-analyze verify --man=no "$units/vesk-poll.service" "$units/vesk-poll.timer" 2>&1); then
        pass
    else
        fail "systemd-analyze verify"
        echo "$out" | sed 's/^/  /'
    fi
else
    echo "check-deb.sh: systemd-analyze is not installed: the units are not verified"
fi

# --- the user, made by systemd-sysusers into an empty root of its own
if command -v systemd-sysusers >/dev/null 2>&1; then
    mkdir -p "$work/sysroot/etc"
    if systemd-sysusers --root="$work/sysroot" "$x/usr/lib/sysusers.d/$PACKAGE.conf" >/dev/null 2>&1 &&
        grep -Eq '^bbs:x:[0-9]+:[0-9]+:[^:]*:/srv/bbs:/usr/sbin/nologin$' "$work/sysroot/etc/passwd"; then
        pass
    else
        fail "systemd-sysusers does not make the user bbs"
        sed 's/^/  /' "$work/sysroot/etc/passwd" 2>/dev/null
    fi
else
    echo "check-deb.sh: systemd-sysusers is not installed: the user is not made"
fi

# --- the log's rotation, read by logrotate where it is installed
if command -v logrotate >/dev/null 2>&1; then
    if out=$(logrotate -d -s "$work/logrotate.state" "$x/etc/logrotate.d/$PACKAGE" 2>&1); then pass; else
        fail "logrotate does not take etc/logrotate.d/$PACKAGE"
        echo "$out" | sed 's/^/  /'
    fi
else
    echo "check-deb.sh: logrotate is not installed: its file is not read"
fi

# --- hardening, as readelf sees it: PIE, full relro (BIND_NOW), the stack
# protector, and fortified functions in the two programs that use them
for tool in vesk veskutil vesk-unzip; do
    elf=$x/usr/bin/$tool
    hardened=yes
    readelf -hW "$elf" | grep -q 'Type:.*DYN' || { fail "$tool is not position-independent"; hardened=no; }
    readelf -lW "$elf" | grep -q 'GNU_RELRO' || { fail "$tool has no relro segment"; hardened=no; }
    readelf -dW "$elf" | grep -Eq 'BIND_NOW|FLAGS_1.*NOW' || { fail "$tool is not linked with BIND_NOW"; hardened=no; }
    readelf --dyn-syms -W "$elf" | grep -q '__stack_chk_fail' || { fail "$tool has no stack protector"; hardened=no; }
    [ $hardened = yes ] && pass
done
for tool in vesk veskutil; do
    if readelf --dyn-syms -W "$x/usr/bin/$tool" | grep -q '__[a-z_]*_chk'; then pass; else
        fail "$tool calls no fortified function"
    fi
done

# --- the installed tools, from /usr/bin, on a fresh tree laid out as the
# README's Linux example (its /srv/bbs moved into the check's folder): the
# packaged configuration and poll script take a packet in and send a reply
bin=$x/usr/bin
srv=$work/srv
upstream=${VERSION%-*}
expect "vesk --version" "vesk (Vesk-Max) $upstream" "$("$bin/vesk" --version 2>&1)"
expect "veskutil --version" "veskutil (Vesk-Max) $upstream" "$("$bin/veskutil" --version 2>&1)"
mkdir -p "$srv/bbs/max" "$srv/bbs/qwk" "$srv/bbs/rep" "$srv/bbs/gate/crc" "$srv/bbs/msg"
sed "s|/srv/bbs|$srv/bbs|g" "$examples/HUB1-linux.cfg" >"$srv/bbs/gate/HUB1.cfg"
sed "s|/srv/bbs|$srv/bbs|g; s|^PATH=.*|PATH=$bin:\$PATH|" "$examples/poll.sh" >"$srv/bbs/gate/poll.sh"
printf 'General,squish,%s\nTech,squish,%s\nNetmail,msg,%s\n' \
    "$srv/bbs/msg/general" "$srv/bbs/msg/tech" "$srv/bbs/msg/netmail" >"$work/areas.txt"
printf 'message\nconf 12\nto ALL\nfrom ALICE WONG\nsubject Hello\ndate 12-21-26\ntime 09:15\ntext\nHello everyone.\n.\n' \
    >"$work/packet.txt"
printf 'Hello hub.\r' >"$work/hello.txt"
(
    set -e
    cd "$srv/bbs/gate"
    "$bin/veskutil" mkarea "$work/areas.txt" "$srv/bbs/max" >/dev/null
    "$bin/veskutil" mkqwk --zip "$work/packet.txt" "$srv/bbs/qwk/HUB1.QWK" >/dev/null
    "$bin/veskutil" check HUB1 >/dev/null
    "$bin/veskutil" post squish "$srv/bbs/msg/general" --from "Dana Sysop" --to All --subj Hello "$work/hello.txt" >/dev/null
    env -i HOME="$work" PATH=/usr/bin:/bin sh "$srv/bbs/gate/poll.sh" </dev/null
) >"$work/poll.out" 2>&1
rc=$?
expect "a poll with the packaged configuration and script: exit code" "0" "$rc"
[ $rc -eq 0 ] || sed 's/^/  /' "$work/poll.out"
if ls "$srv/bbs/qwk/" | grep -q '^HUB1\..*\.done$'; then pass; else fail "the poll did not put the packet away as done"; fi
if "$bin/vesk-unzip" "$srv/bbs/rep/HUB1.REP" "$work/rep" >/dev/null 2>&1 && grep -q 'Hello hub.' "$work/rep/HUB1.MSG"; then
    pass
else
    fail "the reply packet lacks the local message"
fi
if tr -d '\r' <"$srv/bbs/gate/vesk.log" 2>/dev/null | grep -Eq '^[0-9-]{10} [0-9:]{8} \[[0-9]+\] 1 messages processed$'; then
    pass
else
    fail "the log lacks a stamped \"1 messages processed\""
    tr -d '\r' <"$srv/bbs/gate/vesk.log" 2>/dev/null | sed 's/^/  /'
fi

# --- lintian, where installed: errors fail, and so does any note on the
# hardening; warnings are shown
if command -v lintian >/dev/null 2>&1; then
    # (Its note that root should not run it is left out: the check only reads.)
    out=$(lintian --display-info --fail-on error "$deb" 2>&1)
    rc=$?
    out=$(printf '%s\n' "$out" | grep -v '^running with root privileges is not recommended!$')
    [ -n "$out" ] && echo "$out" | sed 's/^/  lintian: /'
    if [ $rc -eq 0 ]; then pass; else fail "lintian reports errors"; fi
    if printf '%s\n' "$out" | grep -q 'hardening-'; then fail "lintian notes missing hardening"; else pass; fi
else
    echo "check-deb.sh: lintian is not installed: the package is not linted"
fi

echo "package: $passed passed, $failed failed"
[ $failed -eq 0 ]
