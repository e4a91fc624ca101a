"""The loopback HTTPS server that remote-controls the probe page embedded
in build-test/pluv-sass-probe."""

from __future__ import annotations

import collections
import fcntl
import http.server
import json
import ssl
import subprocess
import tempfile
import threading
import time
import urllib.parse
from pathlib import Path

from .base import PROBE_PORT, REPO
from .websocket_echo import serve_websocket_echo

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
            return serve_websocket_echo(self)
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
