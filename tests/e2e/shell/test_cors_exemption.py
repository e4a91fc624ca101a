"""The server API's CORS exemption from a real page: the probe page inside
the test shell, whose UI is built for https://127.0.0.1:<port>, so the
web view lets calls under /api on that host go without CORS checks. The
exemption stays with the API: a redirect from an exempt path to another
origin is not followed, and a path that a server may read as lying outside
/api/ is not sent, while the API's own calls still go without a preflight.

The servers are this test's own: an HTTPS one on 127.0.0.1 (the stand-in's
certificate, which the test shell accepts from that host) that redirects
from under /api, and plain-HTTP ones on localhost and 127.0.0.2 holding a
"secret" and sending no CORS headers. Every request they get is recorded,
so a redirect not followed is seen as a request that never came.
"""

import contextlib
import http.server
import json
import shutil
import ssl
import tempfile
import threading
import unittest
import urllib.parse
from pathlib import Path

import harness

EXEMPT = harness.CORS_EXEMPT_LINE


class RecordingServer:
    """Answers /api/redir?to=<url> with a redirect there, /api/echo with a
    small JSON and anything else with a secret, without CORS headers but
    for the preflight's; records each request as (method, path)."""

    def __init__(self, host: str, tls: bool):
        self.requests: list[tuple[str, str]] = []
        self._lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _answer(self, status: int, headers: dict, body: bytes = b""):
                self.send_response(status)
                for name, value in headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                with server._lock:
                    server.requests.append((self.command, self.path))
                path, _, query = self.path.partition("?")
                if path == "/api/redir":
                    to = urllib.parse.parse_qs(query)["to"][0]
                    return self._answer(302, {"Location": to})
                if path == "/api/echo":
                    return self._answer(200, {"Content-Type": "application/json"}, b'{"echo":true}')
                self._answer(200, {"Content-Type": "text/plain"}, b"secret")

            # A preflight of a page that may ask (a call outside the
            # exemption with a token header): this server allows it, so a
            # refusal seen by the page is the shell's, not the server's.
            def do_OPTIONS(self):
                with server._lock:
                    server.requests.append((self.command, self.path))
                self._answer(204, {"Access-Control-Allow-Origin": self.headers.get("Origin", "*"),
                                   "Access-Control-Allow-Headers": "*", "Access-Control-Allow-Methods": "GET"})

        self._httpd = http.server.ThreadingHTTPServer((host, 0), Handler)
        self._httpd.daemon_threads = True
        if tls:
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(harness.standin_certificate())
            self._httpd.socket = ctx.wrap_socket(self._httpd.socket, server_side=True)
        self.port = self._httpd.server_address[1]
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)
        self._thread.start()

    def asked_for(self, text: str) -> list[tuple[str, str]]:
        with self._lock:
            return [r for r in self.requests if text in r[1]]

    def close(self):
        self._httpd.shutdown()
        self._httpd.server_close()


# The page's fetch: its status and body, or the name of its failure.
FETCH = """
    try {
      const r = await fetch(%s, {headers: %s});
      return [r.status, await r.text()];
    } catch (e) {
      return e.name;
    }"""


class CorsExemptionFromThePage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.stack = contextlib.ExitStack()
        try:
            cls.api = RecordingServer("127.0.0.1", tls=True)
            cls.stack.callback(cls.api.close)
            cls.other_https = RecordingServer("127.0.0.1", tls=True)
            cls.stack.callback(cls.other_https.close)
            cls.localhost = RecordingServer("localhost", tls=False)
            cls.stack.callback(cls.localhost.close)
            cls.loopback2 = RecordingServer("127.0.0.2", tls=False)
            cls.stack.callback(cls.loopback2.close)
            cls.session = cls.stack.enter_context(harness.probe_session())
            cls.session.shell.wait_stderr(EXEMPT)
        except Exception:
            cls.stack.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.stack.close()

    def fetch(self, url: str, headers: dict | None = None):
        res = self.session.probe.eval(FETCH % (json.dumps(url), json.dumps(headers or {})))
        self.assertTrue(res["ok"], res)
        return res["value"]

    def api_url(self, path: str) -> str:
        return f"https://127.0.0.1:{self.api.port}{path}"

    def test_a_redirect_from_the_api_to_another_origin_is_not_followed(self):
        targets = [
            ("https on another port", self.other_https, f"https://127.0.0.1:{self.other_https.port}"),
            ("plain http on localhost", self.localhost, f"http://localhost:{self.localhost.port}"),
            ("plain http on 127.0.0.2", self.loopback2, f"http://127.0.0.2:{self.loopback2.port}"),
        ]
        for case, (name, server, origin, headers) in enumerate(
                (*target, headers) for target in targets for headers in ({}, {"token": "t"})):
            with self.subTest(target=name, headers=headers):
                tag = f"secret?case={case}"
                redirect = self.api_url("/api/redir?to=" + urllib.parse.quote(f"{origin}/{tag}", safe=""))
                self.assertEqual(self.fetch(redirect, headers), "TypeError")
                # The redirect itself was asked for; where it led, never.
                self.assertEqual(len(self.api.asked_for(urllib.parse.quote(tag, safe=""))), 1)
                self.assertEqual(server.asked_for(tag), [])

    def test_a_path_that_leaves_api_when_decoded_is_not_sent(self):
        for path in ("/api/..%2fsecret", "/api/..%2Fsecret", "/api/%2e%2e%2fsecret", "/api/..%5csecret"):
            with self.subTest(path=path):
                self.assertEqual(self.fetch(self.api_url(path)), "TypeError")
                self.assertEqual(self.api.asked_for(path.split("/")[2]), [])

    def test_the_apis_own_calls_still_go_without_a_preflight(self):
        before = len(self.api.requests)
        self.assertEqual(self.fetch(self.api_url("/api/echo?call=direct"), {"token": "t"}), [200, '{"echo":true}'])
        # A redirect that stays with the API keeps the exemption it has anyway.
        within = self.api_url("/api/redir?to=" + urllib.parse.quote(self.api_url("/api/echo?call=within"), safe=""))
        self.assertEqual(self.fetch(within, {"token": "t"}), [200, '{"echo":true}'])
        self.assertEqual([method for method, _ in self.api.requests[before:]], ["GET", "GET", "GET"])


class WithoutTheGuard(unittest.TestCase):
    def test_nothing_is_exempt_when_the_guard_is_not_beside_the_shell(self):
        """A shell shipped without its guard says so and exempts nothing: its
        calls to the API are preflighted and CORS-checked, as any other
        page's would be (this server sends no CORS headers but the
        preflight's, so the page cannot read the answer)."""
        folder = Path(tempfile.mkdtemp(prefix="shell-no-guard-"))
        self.addCleanup(shutil.rmtree, folder, True)
        binary = folder / harness.probe_bin().name
        shutil.copy2(harness.probe_bin(), binary)
        api = RecordingServer("127.0.0.1", tls=True)
        self.addCleanup(api.close)
        with harness.probe_session(binary=binary) as s:
            s.shell.wait_stderr(f"{folder}/web-extensions/pluv-sass-cors-guard.so is missing")
            res = s.probe.eval(FETCH % (json.dumps(f"https://127.0.0.1:{api.port}/api/echo"), '{"token": "t"}'))
            self.assertEqual(res, {"ok": True, "value": "TypeError"})
            self.assertEqual([method for method, _ in api.requests], ["OPTIONS", "GET"])
            self.assertNotIn("[test] CORS exemption for", s.shell.stderr())


if __name__ == "__main__":
    unittest.main()
