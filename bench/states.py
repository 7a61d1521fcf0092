"""Putting a work tree back into a saved state, cheaply.

A run of 50,000 messages into *.MSG areas leaves 50,000 new files. Once
those have been written back to the disk, removing them costs far more than
making them did (every freed block is discarded on the device: some 17 s
for 50,000 files on the machine this was written on), while files removed
before their write-back cost almost nothing. So a tree is not thrown away
and copied anew before every run: reconcile() removes what the run added,
copies back only the files it changed, and is called right after the run's
check, before the next sync writes the new files out.

A snapshot is a plain copy (cp -a), never hard links: the gateway changes
files in place (Squish bases, CRC files), which would change the snapshot
too.
"""

import os
import shutil
import subprocess


def snapshot(src, dst):
    """dst becomes a copy of src, times and modes kept."""
    if os.path.lexists(dst):
        shutil.rmtree(dst)
    subprocess.run(["cp", "-a", src, dst], check=True)


def _same(a, b):
    return a.st_size == b.st_size and a.st_mtime_ns == b.st_mtime_ns


def reconcile(snap, work):
    """Makes work hold exactly what snap holds: entries that snap lacks are
    removed, files that differ in size or modification time are copied
    back, missing ones are copied. Returns the number of entries removed
    and copied."""
    if not os.path.isdir(work):
        snapshot(snap, work)
        return 1
    changed = 0
    want = {e.name: e for e in os.scandir(snap)}
    for e in os.scandir(work):
        s = want.get(e.name)
        if s is None or s.is_dir(follow_symlinks=False) != e.is_dir(follow_symlinks=False):
            if e.is_dir(follow_symlinks=False):
                shutil.rmtree(e.path)
            else:
                os.unlink(e.path)
            changed += 1
    for name, s in want.items():
        target = os.path.join(work, name)
        if s.is_dir(follow_symlinks=False):
            if not os.path.isdir(target):
                snapshot(s.path, target)
                changed += 1
            else:
                changed += reconcile(s.path, target)
            continue
        try:
            have = os.stat(target, follow_symlinks=False)
        except FileNotFoundError:
            have = None
        if have is None or not _same(have, s.stat(follow_symlinks=False)):
            # a new inode, never a write through the old one: the old one
            # may be shared with another name (a packet linked in)
            if have is not None:
                os.unlink(target)
            shutil.copy2(s.path, target, follow_symlinks=False)
            changed += 1
    shutil.copystat(snap, work)
    return changed


def clear(path):
    """Removes path, whatever it is, if it is there."""
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.unlink(path)
