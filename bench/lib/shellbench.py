"""Pieces shared by the benches that run a WebKitGTK program under Xvfb.

A run starts a program with the page hook preloaded (bench/page_hook.cpp):
the hook adds a script of the bench's own to the program's page and writes
every message the page posts back, with the time it arrived, to a file.
So the release shell is watched from inside its page without carrying a
hook of its own.
"""

from __future__ import annotations

import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "e2e" / "shell"))

import harness  # noqa: E402  (the shell e2e harness: Xvfb, pty controller)

BUILD_TEST = REPO / "build-test"
HOOK = BUILD_TEST / "bench" / "libpluv_page_hook.so"
HEAP_EXTENSIONS = BUILD_TEST / "bench" / "web-extensions"
BARE = BUILD_TEST / "bench" / "bench_bare_webview"
# BENCH_SHELL / BENCH_TEST_SHELL run other builds, e.g. an earlier one for a before-and-after;
# BENCH_DIST / BENCH_TEST_DIST name the UI builds they embed, which the bare window shows then.
RELEASE_SHELL = Path(os.environ.get("BENCH_SHELL", REPO / "build" / "pluv-sass"))
TEST_SHELL = Path(os.environ.get("BENCH_TEST_SHELL", BUILD_TEST / "pluv-sass"))
RELEASE_DIST = Path(os.environ.get("BENCH_DIST", REPO / "dist"))
TEST_DIST = Path(os.environ.get("BENCH_TEST_DIST", REPO / "dist-standin"))


def median(xs):
    return statistics.median(xs)


def target(value: float) -> float:
    """A target, scaled by BENCH_TARGET_SCALE=<factor> when it is set: 0.01,
    say, puts every figure over its target, to see that such a run is
    reported as over target and still exits 0."""
    try:
        scale = float(os.environ.get("BENCH_TARGET_SCALE", ""))
    except ValueError:
        scale = 0.0
    return round(value * scale, 12) if scale > 0 else value


def machine_load() -> str:
    one, five, _ = os.getloadavg()
    return f"load average {one:.1f} (1 min), {five:.1f} (5 min) on {os.cpu_count()} cores"


class HookedRun:
    """One run of a program with the page hook and a page script."""

    def __init__(self, binary: Path, display: harness.Display, script: str, data_home: Path,
                 env: dict | None = None, args: list[str] | None = None):
        self.binary = binary
        self.args = [str(a) for a in args or []]
        self.tmp = Path(tempfile.mkdtemp(prefix="bench-run-"))
        self.script_file = self.tmp / "hook.js"
        self.script_file.write_text(script)
        self.out_file = self.tmp / "messages"
        self.out_file.touch()
        self.env = {
            **display.env(), **harness.Shell.WEBKIT_ENV,
            "XDG_DATA_HOME": str(data_home),
            "LD_PRELOAD": str(HOOK),
            "PLUV_PAGE_HOOK_SCRIPT": str(self.script_file),
            "PLUV_PAGE_HOOK_OUT": str(self.out_file),
            **(env or {}),
        }
        self.proc: subprocess.Popen | None = None
        self.started_at = 0.0
        self._seen = 0

    def start(self) -> "HookedRun":
        self.started_at = time.monotonic()
        # Its own process group, so the web processes go with it at the end.
        self.proc = subprocess.Popen([str(self.binary), *self.args], env=self.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        return self

    def messages(self) -> list[tuple[float, str]]:
        out = []
        for line in self.out_file.read_text().splitlines():
            at, _, text = line.partition(" ")
            out.append((float(at), text))
        return out

    def wait_message(self, prefix: str, timeout: float = 60) -> tuple[float, str]:
        def find():
            if self.proc.poll() is not None:
                raise RuntimeError(f"{self.binary.name} ended with {self.proc.returncode}")
            for at, text in self.messages():
                if text.startswith(prefix):
                    return at, text
            return None
        return harness.wait_until(find, timeout, 0.005, f"page message {prefix!r} from {self.binary.name}")

    def pids(self) -> list[int]:
        """The program and every process of its group (the web processes)."""
        found = []
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                if os.getpgid(int(entry.name)) == self.proc.pid:
                    found.append(int(entry.name))
            except (ProcessLookupError, PermissionError):
                continue
        return sorted(found)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait(5)
            except ProcessLookupError:
                pass
        # Let the group's web processes go before the next run starts.
        deadline = time.monotonic() + 5
        while self.proc and time.monotonic() < deadline:
            try:
                os.killpg(self.proc.pid, 0)
            except ProcessLookupError:
                break
            time.sleep(0.02)
        for f in (self.script_file, self.out_file):
            f.unlink(missing_ok=True)
        os.rmdir(self.tmp)


# Reports "drawn <ms since navigation start>" on the second animation frame
# after an element matching SELECTOR exists and every style sheet of the
# document has loaded: the frame that showed it has been produced by then.
DRAWN_SCRIPT = r"""
(function () {
  if (window.top !== window) return;
  var channel = window.webkit.messageHandlers.pluvPageHook;
  var SELECTOR = %s;
  var done = false;
  function stylesReady() {
    var links = document.querySelectorAll('link[rel="stylesheet"]');
    for (var i = 0; i < links.length; i++) if (!links[i].sheet) return false;
    return true;
  }
  function check() {
    if (done || !document.querySelector(SELECTOR) || !stylesReady()) return;
    done = true;
    observer.disconnect();
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { channel.postMessage('drawn ' + performance.now().toFixed(1)); });
    });
  }
  var observer = new MutationObserver(check);
  observer.observe(document, { childList: true, subtree: true });
  document.addEventListener('load', check, true);
})();
"""


def drawn_script(selector: str) -> str:
    import json
    return DRAWN_SCRIPT % json.dumps(selector)
