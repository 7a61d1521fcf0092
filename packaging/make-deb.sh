#!/bin/sh
# make-deb.sh BUILD_DIR OUT_DIR
#
# Builds the Debian package vesk-max_1.00-1_ARCH.deb (package.conf) in OUT_DIR from the
# Release build in BUILD_DIR (vesk, veskutil and vesk-unzip built there) and prints its
# path. Run from anywhere; the files come from the source tree this script
# sits in. Needs dpkg-deb and dpkg-shlibdeps (dpkg-dev); no root and no
# fakeroot: the files are owned by root in the package (--root-owner-group).
#
# What goes in: the three tools in /usr/bin, the manual pages compressed in
# /usr/share/man/man1, and in /usr/share/doc/vesk-max/ the README, the
# copyright and Debian changelog, and examples/: the README's example
# configurations (Linux and DOS paths) and poll script, taken from README.md
# by their first lines so that the package ships what the README shows (and
# its tests run), and the systemd units of examples/.
set -eu

if [ $# -ne 2 ]; then
    echo "usage: make-deb.sh BUILD_DIR OUT_DIR" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

. "$here/package.conf"
arch=$(dpkg --print-architecture)
deb=$out/$(deb_name)

tools="$build/src/driver/vesk $build/tools/veskutil $build/vesk-unzip"
for tool in $tools; do
    if [ ! -x "$tool" ]; then
        echo "make-deb.sh: $tool is missing; \"make deb\" builds it first" >&2
        exit 1
    fi
done

umask 022
work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
doc=$root/usr/share/doc/$PACKAGE

# The fenced block of README.md whose first line starts with $1, without its
# fences; fails when there is none.
readme_block() {
    awk -v first="$1" '
        fence && !inside && index($0, first) == 1 { inside = 1 }
        /^```/ { if (inside) { found = 1; exit } fence = 1; next }
        { if (inside) print; else fence = 0 }
        END { exit found ? 0 : 1 }
    ' "$top/README.md" >"$2" || {
        echo "make-deb.sh: README.md has no block starting with \"$1\"" >&2
        exit 1
    }
}

install -d "$root/DEBIAN" "$root/usr/bin" "$root/usr/share/man/man1" "$doc/examples"

# Binaries stripped as Debian's own helpers strip them.
for tool in $tools; do
    install -m 755 "$tool" "$root/usr/bin/"
    strip --remove-section=.comment --remove-section=.note --strip-unneeded "$root/usr/bin/$(basename "$tool")"
done

for page in "$top"/man/*.1; do
    gzip -9n <"$page" >"$root/usr/share/man/man1/$(basename "$page").gz"
done

gzip -9n <"$top/README.md" >"$doc/README.md.gz"
install -m 644 "$here/copyright" "$doc/copyright"
gzip -9n <"$here/changelog" >"$doc/changelog.Debian.gz"

readme_block "; Vesk-Max SYSTEM configuration for a Linux host" "$doc/examples/HUB1-linux.cfg"
readme_block "; Vesk-Max SYSTEM configuration with DOS paths" "$doc/examples/HUB1-dos.cfg"
readme_block "$POLL_SCRIPT_FIRST_LINE" "$doc/examples/poll.sh"
install -m 644 "$top/examples/vesk-poll.service" "$top/examples/vesk-poll.timer" "$doc/examples/"
chmod 644 "$doc/examples/"*

# The shared libraries the binaries link against, as dpkg-shlibdeps finds
# them; it wants a debian/control to read, which only needs to name the
# package.
mkdir -p "$work/src/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$PACKAGE" "$PACKAGE" >"$work/src/debian/control"
shlibs=$(cd "$work/src" && dpkg-shlibdeps -O "$root/usr/bin/vesk" "$root/usr/bin/veskutil" "$root/usr/bin/vesk-unzip" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p')
if [ -z "$shlibs" ]; then
    echo "make-deb.sh: dpkg-shlibdeps found no shared libraries" >&2
    exit 1
fi

size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
{
    echo "Package: $PACKAGE"
    echo "Version: $VERSION"
    echo "Architecture: $arch"
    echo "Maintainer: $MAINTAINER"
    echo "Installed-Size: $size"
    echo "Depends: $shlibs"
    echo "Recommends: $RECOMMENDS"
    echo "Section: $SECTION"
    echo "Priority: optional"
    echo "Description: $SUMMARY"
    sed 's/^$/./; s/^/ /' "$here/description"
} >"$root/DEBIAN/control"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
