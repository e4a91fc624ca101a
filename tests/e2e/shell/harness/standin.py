"""The stand-in back-end (tests/server) for the tests that run the real UI
in the test shell, which is built against https://127.0.0.1:$STANDIN_PORT
(default 8443)."""

from __future__ import annotations

import http.client
import json
import os
import ssl
import subprocess
import tempfile
import threading

from .base import REPO, wait_until

STANDIN_PORT = int(os.environ.get("STANDIN_PORT", "8443"))
STANDIN_DIST = REPO / "dist-standin"


class Standin:
    """tests/server on the given port, with a small client for its control API."""

    def __init__(self, port: int):
        self.port = port
        self.proc = None
        self._ctx = ssl._create_unverified_context()
        self._conn = None
        self._err = None

    def start(self):
        self._err = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(
            ["node", str(REPO / "tests" / "server" / "server.mjs"), "--port", str(self.port),
             "--dist", str(STANDIN_DIST)],
            cwd=REPO, stdout=subprocess.PIPE, stderr=self._err, stdin=subprocess.DEVNULL,
        )
        line = self.proc.stdout.readline().decode()
        if not line.startswith("listening"):
            self.proc.wait(5)
            self._err.seek(0)
            raise RuntimeError(f"stand-in did not start on port {self.port}: {line}{self._err.read().decode()}")
        # Whatever else it prints must not fill the pipe and stall it.
        threading.Thread(target=self.proc.stdout.read, daemon=True).start()
        return self

    def stop(self):
        if self._conn:
            self._conn.close()
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        self._err.close()

    def control(self, method: str, path: str, body=None):
        # One kept-alive connection, so a push costs no TLS handshake; the
        # server drops idle ones, and then the call is made on a fresh one.
        payload = None if body is None else json.dumps(body)
        for attempt in (0, 1):
            if self._conn is None:
                self._conn = http.client.HTTPSConnection("127.0.0.1", self.port, context=self._ctx, timeout=10)
            try:
                self._conn.request(method, "/__control" + path, body=payload,
                                   headers={"Content-Type": "application/json"})
                reply = self._conn.getresponse()
                text = reply.read()
            except (http.client.HTTPException, OSError):
                self._conn.close()
                self._conn = None
                if attempt:
                    raise
                continue
            if reply.status >= 400:
                raise AssertionError(f"{method} {path} -> {reply.status}: {text!r}")
            return json.loads(text) if text else None

    def push(self, frame):
        return self.control("POST", "/push", {"frame": frame})

    def reports(self):
        return [f for f in self.control("GET", "/frames") if (f.get("json") or {}).get("type") == "dimmer_status"]

    def wait_report(self, timeout: float = 10, interval: float = 0.005):
        return wait_until(lambda: (self.reports() or [None])[0], timeout, interval, "a dimmer_status report")
