"""End-to-end harness for the native shell (Python 3 standard library only).

What it gives a test:

* ``Display``: an Xvfb server on a free display with the openbox window
  manager, so windows get real maximize/close handling.
* ``Shell``: one run of a shell binary with a given environment and its own
  data folder (``XDG_DATA_HOME``); finds its window by the title
  "Brenvik计费系统", tells whether it is maximized, un-maximizes it, takes
  screenshots, closes the window the way a user does (the window manager's
  close, i.e. WM_DELETE_WINDOW) and returns the exit code and stderr. It
  waits for what the test shell tells on stderr (an asset served, an event
  the page's listeners have run, a navigation refused) and for the window's
  picture to settle.
* ``PtyController``: a serial device played by the test on a pseudo-terminal,
  plugged into a port folder that the shell lists (``SHELL_TEST_PORT_DIR``).
* ``ProbeServer``: the loopback HTTPS server that remote-controls the probe
  page embedded in ``build-test/pluv-sass-probe``. The probe page polls
  ``https://127.0.0.1:PROBE_PORT/next`` for work and posts every answer and
  event to ``/report``. The port is fixed because the page is compiled into
  the binary; a lock file keeps two harness runs from using it at once.
  The server serves the stand-in's self-signed certificate, which the shell
  accepts from 127.0.0.1 when run with ``SHELL_TEST_IGNORE_TLS_ERRORS=1``;
  ``probe_session`` sets it.

Typical use::

    with harness.probe_session(env={"SHELL_TEST_PORT_DIR": ports}) as s:
        s.probe.invoke("write_serial", {"data": [1, 2, 3]})     # -> result dict
        event_id = s.probe.listen("serial:received")            # -> eventId
        s.probe.wait_event("serial:received", timeout=5)        # -> {event, id, payload}
        s.probe.eval("return location.pathname")                # -> result dict
    # leaving the block closes the window and checks nothing; see Shell.close()

Results of ``invoke``/``eval``/``unlisten`` are dicts:
``{"ok": True, "value": ...}`` or ``{"ok": False, "error": "<text>",
"errorType": "string"}`` (``errorType`` is ``typeof`` of what the promise
rejected with).

Nothing here waits for a fixed time: every wait is for a state, through
``wait_until`` (whose pause between two looks is its only sleep) or a
condition the probe server signals, with a time limit and a message naming
what was awaited.

Environment: ``SHELL_TEST_BIN`` (default ``build-test/pluv-sass``) and
``SHELL_PROBE_BIN`` (default ``build-test/pluv-sass-probe``) name the
binaries; ``SHELL_E2E_SHOTS`` names a folder for screenshots (default
``build-test/e2e-shots``).
"""

from __future__ import annotations

import base64
import collections
import contextlib
import ctypes
import ctypes.util
import fcntl
import hashlib
import http.server
import json
import os
import re
import select
import shutil
import socket
import ssl
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse
from pathlib import Path

REPO = Path(__file__).resolve().parents[3]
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


# --------------------------------------------------------------------- X11


class _X11:
    """The few Xlib calls needed to send EWMH client messages."""

    def __init__(self, display: str):
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        self.lib = ctypes.CDLL(name)
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        self.lib.XFlush.argtypes = [ctypes.c_void_p]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = self.lib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open X display {display}")

    def client_message(self, window: int, message_type: str, data: list[int]):
        class XClientMessageEvent(ctypes.Structure):
            _fields_ = [
                ("type", ctypes.c_int),
                ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5),
            ]

        class XEvent(ctypes.Union):
            _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]

        ev = XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.send_event = 1
        ev.xclient.display = self.dpy
        ev.xclient.window = window
        ev.xclient.message_type = self.atom(message_type)
        ev.xclient.format = 32
        for i, v in enumerate(data[:5]):
            ev.xclient.data[i] = v
        root = self.lib.XDefaultRootWindow(self.dpy)
        mask = (1 << 19) | (1 << 20)  # SubstructureNotify | SubstructureRedirect
        self.lib.XSendEvent(self.dpy, root, 0, mask, ctypes.byref(ev))
        self.lib.XFlush(self.dpy)

    def atom(self, name: str) -> int:
        return self.lib.XInternAtom(self.dpy, name.encode(), 0)

    def close(self):
        self.lib.XCloseDisplay(self.dpy)


class Display:
    """Xvfb on a free display number, with openbox."""

    def __init__(self, size: str = "1280x800"):
        self.size = size
        self.name = ""
        self._xvfb = None
        self._wm = None

    def __enter__(self) -> "Display":
        read_fd, write_fd = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{self.size}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_fd],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as r:
            while not number.endswith(b"\n"):
                chunk = r.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb ended before naming its display")
                number += chunk
        self.name = ":" + number.decode().strip()
        self._wm = subprocess.Popen(
            ["openbox", "--sm-disable"], env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL
        )
        wait_until(self._wm_ready, 15, what="openbox")
        return self

    def _wm_ready(self) -> bool:
        out = subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env(), capture_output=True, text=True
        ).stdout
        return "window id" in out

    def env(self) -> dict:
        env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY",)}
        env["DISPLAY"] = self.name
        return env

    def run(self, *args: str, check: bool = True) -> str:
        return subprocess.run(list(args), env=self.env(), capture_output=True, text=True, check=check).stdout

    def screenshot(self, path: Path) -> Path:
        self.run("import", "-window", "root", str(path))
        return path

    def __exit__(self, *exc):
        for proc in (self._wm, self._xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
        return False


# ------------------------------------------------------------------- shell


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


# ------------------------------------------------------------ serial ports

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


# ------------------------------------------------------------ probe server


STANDIN_CERT_DIR = REPO / "tests" / "server" / ".cert"


def standin_certificate() -> Path:
    """The stand-in's key and certificate in one file, made by the stand-in's
    own code if it has not run yet. The test shell accepts this certificate,
    and from 127.0.0.1 only, so the probe server serves it too."""
    script = ("import { loadCertificate } from %s; loadCertificate(%s)"
              % (json.dumps(str(REPO / "tests" / "server" / "lib" / "cert.mjs")), json.dumps(str(STANDIN_CERT_DIR))))
    subprocess.run(["node", "--input-type=module", "-e", script], check=True, capture_output=True)
    return STANDIN_CERT_DIR / "standin.pem"


class ProbeServer:
    """Loopback HTTPS server the probe page talks to."""

    def __init__(self, port: int = PROBE_PORT):
        self.port = port
        self.base = f"https://127.0.0.1:{port}"
        self._work: "collections.deque[dict]" = collections.deque()
        self._current_page = None  # only the page that greeted last gets work
        self._results: dict[int, dict] = {}
        self._events: list[dict] = []
        self._hellos: list[dict] = []
        self._origins: list[str] = []
        self._cond = threading.Condition()
        self._next_id = 1
        self._httpd = None
        self._thread = None
        self._lock_file = None

    # -- lifecycle
    def __enter__(self) -> "ProbeServer":
        self._lock_file = open(Path(tempfile.gettempdir()) / f"pluv-sass-probe-{self.port}.lock", "w")
        fcntl.flock(self._lock_file, fcntl.LOCK_EX)  # another harness run may hold the port
        pair = standin_certificate()
        server = self

        class Handler(_ProbeHandler):
            probe = server

        self._httpd = _QuietServer(("127.0.0.1", self.port), Handler)
        self._httpd.daemon_threads = True
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(pair)
        self._httpd.socket = ctx.wrap_socket(self._httpd.socket, server_side=True)
        self._thread = threading.Thread(target=self._httpd.serve_forever, name="probe-server", daemon=True)
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._httpd.shutdown()
        self._httpd.server_close()
        fcntl.flock(self._lock_file, fcntl.LOCK_UN)
        self._lock_file.close()
        return False

    # -- what the page reported
    def _add(self, item: dict, origin: str):
        with self._cond:
            self._origins.append(origin)
            kind = item.get("kind")
            if kind == "hello":
                self._hellos.append(item)
                self._current_page = item.get("pageId")
            elif kind == "result":
                self._results[item["id"]] = item
            elif kind == "event":
                self._events.append(item)
            self._cond.notify_all()

    def _wait(self, predicate, timeout: float, what: str):
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                value = predicate()
                if value is not None:
                    return value
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"probe: timed out after {timeout:.0f} s waiting for {what}")
                self._cond.wait(left)

    @property
    def hello_count(self) -> int:
        """How many times the page has loaded and greeted."""
        with self._cond:
            return len(self._hellos)

    def wait_hello(self, count: int = 1, timeout: float = 30) -> dict:
        """The page's greeting after its `count`-th load."""
        return self._wait(lambda: self._hellos[count - 1] if len(self._hellos) >= count else None, timeout, "the probe page")

    @property
    def origins(self) -> list[str]:
        with self._cond:
            return list(self._origins)

    # -- work for the page
    def submit(self, **work) -> int:
        with self._cond:
            work_id = self._next_id
            self._next_id += 1
            self._work.append({"id": work_id, **work})
            self._cond.notify_all()
        return work_id

    def result(self, work_id: int, timeout: float = 30) -> dict:
        item = self._wait(lambda: self._results.get(work_id), timeout, f"the answer to work {work_id}")
        return {k: v for k, v in item.items() if k not in ("kind", "id")}

    def invoke(self, cmd: str, args=None, timeout: float = 30) -> dict:
        work = {"op": "invoke", "cmd": cmd}
        if args is not None:
            work["args"] = args
        return self.result(self.submit(**work), timeout)

    def eval(self, code: str, timeout: float = 30) -> dict:
        """Runs `code` as the body of an async function in the page."""
        return self.result(self.submit(op="eval", code=code), timeout)

    def listen(self, event: str, timeout: float = 30) -> int:
        """Subscribes with a lasting callback; every event is reported. Answers the eventId."""
        res = self.result(self.submit(op="listen", event=event), timeout)
        if not res["ok"]:
            raise AssertionError(f"listen {event} failed: {res['error']}")
        return res["value"]

    def unlisten(self, event: str, event_id: int, timeout: float = 30) -> dict:
        return self.result(self.submit(op="unlisten", event=event, eventId=event_id), timeout)

    def events(self, name: str | None = None) -> list[dict]:
        with self._cond:
            return [e for e in self._events if name is None or e["event"] == name]

    def wait_event(self, name: str, count: int = 1, timeout: float = 30) -> dict:
        """The `count`-th event of that name (waits for it)."""
        def pick():
            matching = [e for e in self._events if e["event"] == name]
            return matching[count - 1] if len(matching) >= count else None
        return self._wait(pick, timeout, f"event {name} #{count}")

    def heard(self, name: str | None = None, timeout: float = 30) -> list[dict]:
        """The page's own record of the events its listeners got, oldest
        first: complete once the shell has told the event delivered."""
        res = self.eval("return probeHeard", timeout)
        if not res["ok"]:
            raise AssertionError(f"reading the page's events failed: {res['error']}")
        return [e for e in res["value"] if name is None or e["event"] == name]

    def clear_events(self):
        with self._cond:
            self._events.clear()

    def _next_work(self, page: str, timeout: float) -> dict | None:
        # A page that has gone (the shell was closed or reloaded) may still
        # have a poll waiting here; it must not take work meant for its successor.
        deadline = time.monotonic() + timeout
        with self._cond:
            while not (self._work and page == self._current_page):
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._cond.wait(left)
            return self._work.popleft()

    def _give_back(self, work: dict):
        with self._cond:
            self._work.appendleft(work)
            self._cond.notify_all()


class _QuietServer(http.server.ThreadingHTTPServer):
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Pages that go away mid-request (a closed shell) are normal here.
        pass


class _ProbeHandler(http.server.BaseHTTPRequestHandler):
    probe: ProbeServer
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _cors(self):
        self.send_header("Access-Control-Allow-Origin", self.headers.get("Origin", "*"))
        self.send_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS")
        self.send_header("Access-Control-Allow-Headers", "*")
        self.send_header("Cache-Control", "no-store")

    def _reply(self, status: int, body: bytes = b"", content_type: str = "application/json"):
        self.send_response(status)
        self._cors()
        if body:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body:
            self.wfile.write(body)

    def do_OPTIONS(self):
        self._reply(204)

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path == "/next":
            query = urllib.parse.parse_qs(self.path.split("?", 1)[1] if "?" in self.path else "")
            work = self.probe._next_work(query.get("page", [""])[0], timeout=5)
            if not work:
                return self._reply(204)
            try:
                return self._reply(200, json.dumps(work).encode())
            except (OSError, ssl.SSLError):
                self.probe._give_back(work)
                raise
        if path == "/echo":
            body = json.dumps({"origin": self.headers.get("Origin"), "path": self.path}).encode()
            return self._reply(200, body)
        if path == "/ws" and self.headers.get("Upgrade", "").lower() == "websocket":
            return self._websocket_echo()
        self._reply(404, b'{"error":"not found"}')

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if self.path.split("?", 1)[0] != "/report":
            return self._reply(404, b'{"error":"not found"}')
        try:
            item = json.loads(body)
        except ValueError:
            return self._reply(400, b'{"error":"not json"}')
        self.probe._add(item, self.headers.get("Origin", ""))
        self._reply(200, b"{}")

    # A WebSocket that echoes text frames, enough to prove wss:// works.
    def _websocket_echo(self):
        key = self.headers["Sec-WebSocket-Key"]
        accept = base64.b64encode(hashlib.sha1((key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest())
        self.send_response(101)
        self.send_header("Upgrade", "websocket")
        self.send_header("Connection", "Upgrade")
        self.send_header("Sec-WebSocket-Accept", accept.decode())
        self.end_headers()
        self.wfile.flush()
        self.close_connection = True
        try:
            while True:
                head = self.rfile.read(2)
                if len(head) < 2:
                    return
                opcode, length = head[0] & 0x0F, head[1] & 0x7F
                if length == 126:
                    length = struct.unpack(">H", self.rfile.read(2))[0]
                elif length == 127:
                    length = struct.unpack(">Q", self.rfile.read(8))[0]
                mask = self.rfile.read(4) if head[1] & 0x80 else b"\0\0\0\0"
                data = bytes(b ^ mask[i % 4] for i, b in enumerate(self.rfile.read(length)))
                if opcode == 0x8:  # close
                    self.wfile.write(b"\x88\x00")
                    return
                if opcode == 0x1:
                    out = b"echo:" + data
                    header = bytes([0x81, len(out)]) if len(out) < 126 else bytes([0x81, 126]) + struct.pack(">H", len(out))
                    self.wfile.write(header + out)
                    self.wfile.flush()
        except (OSError, ssl.SSLError):
            return


# ---------------------------------------------------------------- sessions


class Session:
    def __init__(self, display: Display, shell: Shell, probe: ProbeServer | None):
        self.display, self.shell, self.probe = display, shell, probe


@contextlib.contextmanager
def shell_session(binary: Path | None = None, env: dict | None = None, data_home: Path | None = None,
                  display: Display | None = None):
    """A display (unless given), the shell started on it and its window found."""
    with contextlib.ExitStack() as stack:
        disp = display or stack.enter_context(Display())
        shell = Shell(binary or shell_bin(), disp, env=env, data_home=data_home)
        stack.callback(shell.cleanup)
        shell.start()
        shell.wait_window()
        yield Session(disp, shell, None)


@contextlib.contextmanager
def probe_session(env: dict | None = None, data_home: Path | None = None, display: Display | None = None,
                  probe: ProbeServer | None = None, binary: Path | None = None):
    """The probe shell, its control server, and the page loaded and greeting."""
    with contextlib.ExitStack() as stack:
        server = probe or stack.enter_context(ProbeServer())
        hellos = server.hello_count
        full_env = {"SHELL_TEST_IGNORE_TLS_ERRORS": "1", **(env or {})}
        session = stack.enter_context(
            shell_session(binary or probe_bin(), env=full_env, data_home=data_home, display=display))
        session.probe = server
        server.wait_hello(hellos + 1)
        yield session


class ProbePageCase(unittest.TestCase):
    """Tests that share one probe session: the probe shell with its page
    loaded, closed after the last test, which must end it cleanly."""

    @classmethod
    def setUpClass(cls):
        cls.stack = contextlib.ExitStack()
        try:
            cls.session = cls.stack.enter_context(probe_session())
        except Exception:
            cls.stack.close()
            raise
        cls.probe, cls.shell = cls.session.probe, cls.session.shell

    @classmethod
    def tearDownClass(cls):
        cls.shell.close()
        code = cls.shell.wait(20)
        cls.stack.close()
        assert code == 0, f"the probe shell ended with {code}"

    def eval(self, code):
        """Runs `code` in the page; its value, once it answered without an error."""
        res = self.probe.eval(code)
        self.assertTrue(res["ok"], res)
        return res["value"]


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
