"""Timing one process as the operating system sees it.

The process is started through timeproc (timeproc.c, built by the
benchmark), which takes the wall time with a monotonic clock from just
before the process is forked to the moment it has been reaped, and user and
system CPU time and the peak resident set from the rusage that wait4
returns, which also covers the children the process waited for (the
archivers the gateway runs). Nothing is flushed to disk: before each run the
caller syncs, so that the write-back of the previous run does not land in
this one.

With tty=True the process runs with a pseudo-terminal of 80 x 25 as its
standard input, output and error, and everything it paints is read and
thrown away as fast as it comes, the way a terminal emulator would take it.
"""

import fcntl
import os
import pty
import statistics
import struct
import subprocess
import signal
import termios
import tempfile
import threading
import time


class run_result:
    __slots__ = ("rc", "wall", "user", "sys", "maxrss_kb", "painted")

    def __repr__(self):
        return ("run_result(rc=%d, wall=%.3f, user=%.3f, sys=%.3f, maxrss_kb=%d)"
                % (self.rc, self.wall, self.user, self.sys, self.maxrss_kb))


def _drain(fd, counter):
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:          # EIO: every holder of the slave side is gone
            return
        if not chunk:
            return
        counter[0] += len(chunk)


TIMED_OUT = -1


def timed(launcher, cmd, cwd=None, env=None, tty=False, timeout=None):
    """Runs cmd through the launcher (timeproc) and returns a run_result;
    rc is the exit code, 128 + signal when killed, 127 when not started,
    TIMED_OUT when it ran longer than timeout seconds: then the launcher and
    everything it started are killed (they are a process group of their
    own) and wall is the time waited."""
    master = slave = None
    painted = [0]
    drain = None
    if tty:
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        std = dict(stdin=slave, stdout=slave, stderr=slave)
        drain = threading.Thread(target=_drain, args=(master, painted), daemon=True)
        drain.start()
    else:
        std = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    fd, result = tempfile.mkstemp(prefix="timeproc-", suffix=".txt")
    os.close(fd)
    started = time.monotonic()
    try:
        p = subprocess.Popen([launcher, result] + list(cmd), cwd=cwd, env=env,
                             start_new_session=True, **std)
        if slave is not None:
            os.close(slave)
        try:
            p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
        if drain is not None:
            drain.join(timeout=5)
            os.close(master)
        with open(result) as f:
            fields = f.read().split()
    finally:
        os.unlink(result)
    if p.returncode == -signal.SIGKILL and timeout is not None:
        r = run_result()
        r.rc, r.wall, r.user, r.sys, r.maxrss_kb, r.painted = (
            TIMED_OUT, time.monotonic() - started, 0.0, 0.0, 0, painted[0])
        return r
    if p.returncode != 0 or len(fields) != 5:
        raise RuntimeError("timeproc could not run %s" % cmd[0])
    r = run_result()
    r.rc = int(fields[0])
    r.wall, r.user, r.sys = (float(x) for x in fields[1:4])
    r.maxrss_kb = int(fields[4])
    r.painted = painted[0]
    return r


def median(values):
    return statistics.median(values) if values else float("nan")


def spread(values):
    """(max - min) / median, as a fraction: how far apart the runs were."""
    if len(values) < 2:
        return 0.0
    m = statistics.median(values)
    return (max(values) - min(values)) / m if m > 0 else 0.0
