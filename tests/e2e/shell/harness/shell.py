"""One run of a shell binary on a display, and what a test sees of it:
its stderr lines, its window and that window's pictures."""

from __future__ import annotations

import contextlib
import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

from .base import WINDOW_TITLE, shots_dir, wait_until
from .display import Display, _X11


class Shell:
    """One run of a shell binary on a display."""

    # Xvfb has no GPU; WebKit's accelerated paths only cost start-up time there.
    WEBKIT_ENV = {
        "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
        "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
        "LIBGL_ALWAYS_SOFTWARE": "1",
        "NO_AT_BRIDGE": "1",
        "GDK_BACKEND": "x11",
    }

    # The tests wait for assets by the line the test shell writes for each
    # one it serves, and for events by the line it writes once the page's
    # listeners have run; it writes them only when asked.
    TEST_ENV = {"SHELL_TEST_LOG_SERVED": "1", "SHELL_TEST_LOG_EVENTS": "1"}

    # A blinking caret would keep the window's picture from ever settling.
    GTK_SETTINGS = "[Settings]\ngtk-cursor-blink = false\n"

    def __init__(self, binary: Path, display: Display | None, env: dict | None = None, data_home: Path | None = None):
        self.binary = Path(binary)
        self.display = display
        self._own_data = data_home is None
        self.data_home = Path(data_home) if data_home else Path(tempfile.mkdtemp(prefix="shell-data-"))
        base = display.env() if display else {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.config_home = Path(tempfile.mkdtemp(prefix="shell-config-"))
        (self.config_home / "gtk-3.0").mkdir()
        (self.config_home / "gtk-3.0" / "settings.ini").write_text(self.GTK_SETTINGS)
        self.env = {**base, **self.WEBKIT_ENV, **self.TEST_ENV, "XDG_DATA_HOME": str(self.data_home),
                    "XDG_CONFIG_HOME": str(self.config_home), **(env or {})}
        self._err_file = tempfile.NamedTemporaryFile(prefix="shell-stderr-", delete=False)
        self.proc: subprocess.Popen | None = None
        self.window: int | None = None

    def start(self) -> "Shell":
        if not self.binary.exists():
            raise FileNotFoundError(f"{self.binary} is not built")
        self.proc = subprocess.Popen(
            [str(self.binary)], env=self.env, stdout=subprocess.DEVNULL, stderr=self._err_file, stdin=subprocess.DEVNULL
        )
        return self

    # -- output
    def stderr(self) -> str:
        return Path(self._err_file.name).read_bytes().decode("utf-8", "replace")

    def wait_stderr(self, text: str, timeout: float = 20) -> str:
        return wait_until(lambda: text in self.stderr() and self.stderr(), timeout, what=f"stderr line {text!r}")

    def count_stderr(self, text: str) -> int:
        """Lines of stderr that contain `text`."""
        return sum(text in line for line in self.stderr().splitlines())

    def wait_stderr_count(self, text: str, count: int, timeout: float = 20) -> int:
        return wait_until(lambda: self.count_stderr(text) >= count and self.count_stderr(text), timeout, 0.02,
                          what=f"{count} stderr lines with {text!r}")

    # The test shell tells each event it has handed to the page: "delivered"
    # once the page's listeners have run, "not delivered" when the page has
    # none (or WebKit could not run them). A byte the shell has read from a
    # port reaches the page only then.
    def events_handled(self, event: str) -> int:
        return self.count_stderr(f"[test] delivered {event}") + self.count_stderr(f"[test] not delivered {event}:")

    def wait_events_handled(self, event: str, count: int, timeout: float = 20) -> int:
        return wait_until(lambda: self.events_handled(event) >= count and self.events_handled(event), timeout, 0.02,
                          what=f"the shell to have handed event {event} #{count} to the page")

    # -- window
    def wait_window(self, timeout: float = 30) -> int:
        def find():
            if self.proc.poll() is not None:
                raise RuntimeError(f"shell ended with {self.proc.returncode}:\n{self.stderr()}")
            # --all: by default xdotool takes a window meeting any one of
            # the conditions, so another shell's window on the display.
            out = self.display.run(
                "xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.proc.pid), "--name", f"^{WINDOW_TITLE}$",
                check=False
            )
            ids = [int(x) for x in out.split()]
            return ids[0] if ids else None

        self.window = wait_until(find, timeout, what=f"window {WINDOW_TITLE!r}")
        return self.window

    def window_state(self) -> str:
        return self.display.run("xprop", "-id", str(self.window), "_NET_WM_STATE")

    def is_maximized(self) -> bool:
        state = self.window_state()
        return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state

    def size(self) -> tuple[int, int]:
        out = self.display.run("xwininfo", "-id", str(self.window))
        fields = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
        return int(fields["Width"]), int(fields["Height"])

    def set_maximized(self, on: bool):
        x = _X11(self.display.name)
        try:
            x.client_message(
                self.window,
                "_NET_WM_STATE",
                [1 if on else 0, x.atom("_NET_WM_STATE_MAXIMIZED_VERT"), x.atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1, 0],
            )
        finally:
            x.close()

    def icon_size(self) -> tuple[int, int] | None:
        out = self.display.run("xprop", "-id", str(self.window), "-notype", "32c", "_NET_WM_ICON", check=False)
        if "=" not in out:
            return None
        values = out.split("=", 1)[1].replace("\n", " ").split(",")
        return int(values[0]), int(values[1])

    def screenshot(self, name: str) -> Path:
        return self.display.screenshot(shots_dir() / name)

    def wait_view(self, view: str, timeout: float = 30) -> bytes:
        """Waits until the UI's view `view` (e.g. "LoginView") has had its
        code and its styles served and the window shows it settled; answers
        that picture."""
        prefix = f"/assets/{view}-"

        def served(suffix):
            return any(prefix in line and f"{suffix} ->" in line for line in self.stderr().splitlines())

        wait_until(lambda: served(".js") and served(".css"), timeout, 0.05, what=f"{view}'s code and styles served")
        return self.wait_drawn(view, timeout)

    def picture(self) -> bytes:
        """The window's pixels now, as a binary PPM."""
        return subprocess.run(["import", "-window", str(self.window), "ppm:-"], env=self.display.env(),
                              capture_output=True, check=True).stdout

    def wait_drawn(self, what: str, timeout: float = 30, unlike: bytes | None = None) -> bytes:
        """Waits until the window shows more than one colour (something is
        drawn), the same in two screenshots in a row (nothing moves any more)
        and, when given, other than the picture `unlike` (taken before an
        action whose outcome is awaited). Answers that picture."""
        last = None

        def settled():
            nonlocal last
            shot = self.picture()
            done = shot == last and shot != unlike and not _one_colour(shot)
            last = shot
            return shot if done else None

        return wait_until(settled, timeout, 0.05, what=f"{what} drawn and settled (two equal screenshots)")

    def key(self, *keys: str):
        """Types keys into the window as a user would (xdotool key syntax)."""
        self.display.run("xdotool", "windowactivate", "--sync", str(self.window), check=False)
        self.display.run("xdotool", "key", "--clearmodifiers", *keys)

    def log_in(self, account: str = "admin", password: str = "admin123"):
        """Fills the login page's two fields and presses Enter, by keyboard:
        Tab reaches the account field first from the page as it opens."""
        self.key("Tab")
        self.key(*account)
        self.key("Tab")
        self.key(*password)
        self.key("Return")

    def wheel(self, clicks: int, with_ctrl: bool = False):
        self.display.run("xdotool", "windowactivate", "--sync", str(self.window), check=False)
        self.display.run("xdotool", "mousemove", "--window", str(self.window), "400", "300")
        button = "4" if clicks > 0 else "5"
        cmd = ["xdotool"]
        if with_ctrl:
            cmd += ["keydown", "ctrl"]
        cmd += ["click", "--repeat", str(abs(clicks)), "--delay", "50", button]
        if with_ctrl:
            cmd += ["keyup", "ctrl"]
        self.display.run(*cmd)

    # -- ending
    def close(self):
        """Asks the window manager to close the window (like the title bar's X)."""
        x = _X11(self.display.name)
        try:
            x.client_message(self.window, "_NET_CLOSE_WINDOW", [0, 2, 0, 0, 0])
        finally:
            x.close()

    def wait(self, timeout: float = 20) -> int:
        return self.proc.wait(timeout)

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(5)

    def cleanup(self):
        self.kill()
        with contextlib.suppress(OSError):
            os.unlink(self._err_file.name)
        shutil.rmtree(self.config_home, ignore_errors=True)
        if self._own_data:
            shutil.rmtree(self.data_home, ignore_errors=True)


def _one_colour(ppm: bytes) -> bool:
    """A binary PPM whose pixels are all alike (a page not drawn yet)."""
    header = re.match(rb"P6\s+\d+\s+\d+\s+\d+\s", ppm)
    if not header:
        raise ValueError("not a binary PPM picture")
    pixels = ppm[header.end():]
    return pixels == pixels[:3] * (len(pixels) // 3)
