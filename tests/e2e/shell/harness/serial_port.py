"""A serial device played by the test on a pseudo-terminal."""

from __future__ import annotations

import fcntl
import os
import select
import struct
import time

TIOCGEXCL = 0x80045440  # _IOR('T', 0x40, int)


class PtyController:
    """A serial device on the master side of a pseudo-terminal, plugged into
    the shell's port folder as a symlink to the slave. The line is left as
    the shell sets it when it opens the port."""

    def __init__(self, port_dir: str, entry: str = "ttyLIGHT0"):
        self.master, self.slave = os.openpty()
        self.link = os.path.join(port_dir, entry)
        os.symlink(os.ttyname(self.slave), self.link)
        self.plugged = True

    def opened_by_shell(self) -> bool:
        """The shell opens its port for exclusive use."""
        buf = bytearray(4)
        fcntl.ioctl(self.slave, TIOCGEXCL, buf)
        return struct.unpack("i", buf)[0] == 1

    def read(self, n: int, timeout: float = 5.0) -> tuple[bytes, float]:
        """Up to n bytes (fewer once `timeout` s have passed; with 0, what
        is there now), and the wall-clock time (ms) the last one came."""
        got, at = b"", 0.0
        deadline = time.monotonic() + timeout
        while len(got) < n:
            left = max(0.0, deadline - time.monotonic())
            if not select.select([self.master], [], [], left)[0]:
                break
            got += os.read(self.master, n - len(got))
            at = time.time() * 1000
        return got, at

    def drain(self):
        while select.select([self.master], [], [], 0)[0]:
            os.read(self.master, 1024)

    def send(self, data: bytes):
        os.write(self.master, data)

    def unplug(self):
        if self.plugged:
            self.plugged = False
            os.remove(self.link)
            os.close(self.master)
            os.close(self.slave)
