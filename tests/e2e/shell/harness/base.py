"""What every part of the harness and every test shares: where the repo
and the binaries are, the app's fixed names, and the one way of waiting."""

from __future__ import annotations

import os
import socket
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[4]
WINDOW_TITLE = "Brenvik计费系统"
ORIGIN = "pluv://app.localhost"
# Fixed: the probe page (tests/e2e/shell/probe/probe.js) has it compiled in.
PROBE_PORT = 47831


def shell_bin() -> Path:
    return Path(os.environ.get("SHELL_TEST_BIN", REPO / "build-test" / "pluv-sass"))


def probe_bin() -> Path:
    return Path(os.environ.get("SHELL_PROBE_BIN", REPO / "build-test" / "pluv-sass-probe"))


def shots_dir() -> Path:
    d = Path(os.environ.get("SHELL_E2E_SHOTS", REPO / "build-test" / "e2e-shots"))
    d.mkdir(parents=True, exist_ok=True)
    return d


def wait_until(predicate, timeout: float, interval: float = 0.1, what: str = "condition"):
    """The first true value of predicate(), looked at every `interval` s
    until `timeout` s have passed; then TimeoutError naming `what`."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def processes() -> list[tuple[int, int, str]]:
    """(pid, parent pid, name) of every process running now. The kernel
    cuts names to 15 characters, and a name may hold blanks or ")"."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue  # ended meanwhile
        # "<pid> (<name>) <state> <ppid> ..."
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        found.append((int(entry.name), ppid, name))
    return found


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
