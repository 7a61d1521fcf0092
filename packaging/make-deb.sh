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
# /usr/share/man/man1, the systemd units of examples/ in /lib/systemd/system
# (disabled: postinst only reloads systemd), the user bbs in
# /usr/lib/sysusers.d/vesk-max.conf (made by postinst), the log's rotation in
# /etc/logrotate.d/vesk-max (a conffile), and in /usr/share/doc/vesk-max/ the
# README, the copyright and Debian changelog, and examples/: the example
# configurations (Linux and DOS paths) and the poll script of examples/,
# which the README shows and its tests run.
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

units=$root/lib/systemd/system
install -d "$root/DEBIAN" "$root/usr/bin" "$root/usr/share/man/man1" "$doc/examples" "$units" \
    "$root/usr/lib/sysusers.d" "$root/etc/logrotate.d"

# Binaries stripped as Debian's own helpers strip them.
for tool in $tools; do
    install -m 755 "$tool" "$root/usr/bin/"
    strip --remove-section=.comment --remove-section=.note --strip-unneeded "$root/usr/bin/$(basename "$tool")"
done

# The pages as the build made them from man/, with the project version.
for page in "$top"/man/*.1; do
    gzip -9n <"$build/man/$(basename "$page")" >"$root/usr/share/man/man1/$(basename "$page").gz"
done

gzip -9n <"$top/README.md" >"$doc/README.md.gz"
install -m 644 "$here/copyright" "$doc/copyright"
gzip -9n <"$here/changelog" >"$doc/changelog.Debian.gz"

install -m 644 "$top/examples/HUB1-linux.cfg" "$top/examples/HUB1-dos.cfg" "$top/examples/poll.sh" "$doc/examples/"
install -m 644 "$top/examples/vesk-poll.service" "$top/examples/vesk-poll.timer" "$units/"
install -m 644 "$here/sysusers.conf" "$root/usr/lib/sysusers.d/$PACKAGE.conf"
install -m 644 "$here/logrotate" "$root/etc/logrotate.d/$PACKAGE"
install -m 755 "$here/postinst" "$here/postrm" "$root/DEBIAN/"
echo "/etc/logrotate.d/$PACKAGE" >"$root/DEBIAN/conffiles"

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
# md5sums holds every file but the conffiles, which dpkg tracks itself.
(cd "$root" && find usr lib -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums" "$root/DEBIAN/conffiles"

dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
