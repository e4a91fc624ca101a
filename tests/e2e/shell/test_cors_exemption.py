"""The page's cross-origin loads from a real page: the probe page inside the
test shell, whose UI is built for a server on https://127.0.0.1. The web
view exempts no path of that host from CORS checks, so a page script reads
nothing there that the server did not allow, on any road it has: not
through a redirect from under /api, not through a path that the host reads
as lying outside /api/, however the page loads it; and a load refused fails
at once rather than hanging.

The servers are this test's own: an HTTPS "API" on 127.0.0.1 (the stand-in's
certificate, which the test shell accepts from that host) that answers CORS
under /api/ as a real API does, and redirects from there; and targets that
send no CORS headers at all: the rest of the API's host, another HTTPS port
of it, and plain HTTP on localhost and 127.0.0.2. Each serves a secret as
text, as a 1x1 GIF (what an image would load) or as an event stream (what an
EventSource would hear), so that any load the page reads shows up; the
API's own answers say "api" instead.
"""

import base64
import http.server
import json
import posixpath
import ssl
import threading
import unittest
import urllib.parse

import harness

# The page's bound on a load: one that has neither failed nor been read by
# then is reported as stuck. A refused load fails in milliseconds.
BOUND_MS = 3000

GIF = base64.b64decode("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7")


class RecordingServer:
    """Serves /api/redir?to=<url>[&code=<3xx>] as a redirect there and
    anything else as a secret, in the form its `as` query asks for
    ("image", "events", text otherwise). With `api_cors`, answers under
    /api/ (as this server reads the path: escapes decoded, dot segments
    resolved) carry CORS headers for any origin and preflights there are
    allowed, as a real API's are; every other answer has none. Records each
    request as (method, path, whether it carried the token header)."""

    def __init__(self, host: str, tls: bool, api_cors: bool = False):
        self.requests: list[tuple[str, str, bool]] = []
        self._lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            # Headers and body go in separate writes; unbatched, so that a
            # load takes milliseconds rather than a delayed ACK's 40.
            disable_nagle_algorithm = True

            def log_message(self, *args):
                pass

            def _record(self):
                with server._lock:
                    server.requests.append((self.command, self.path, "token" in self.headers))

            def _in_api(self) -> bool:
                path = posixpath.normpath(urllib.parse.unquote(self.path.partition("?")[0]))
                return api_cors and path.startswith("/api/")

            def _answer(self, status: int, headers: dict, body: bytes = b""):
                self.send_response(status)
                if self._in_api():
                    self.send_header("Access-Control-Allow-Origin", self.headers.get("Origin", "*"))
                    self.send_header("Access-Control-Allow-Headers", self.headers.get(
                        "Access-Control-Request-Headers", "token"))
                    self.send_header("Access-Control-Allow-Methods", "GET, POST")
                for name, value in headers.items():
                    self.send_header(name, value)
                self.send_header("Cache-Control", "no-store")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                self._record()
                path, _, query = self.path.partition("?")
                params = urllib.parse.parse_qs(query)
                if path == "/api/redir":
                    return self._answer(int(params.get("code", ["302"])[0]), {"Location": params["to"][0]})
                form = params.get("as", ["text"])[0]
                if form == "image":
                    return self._answer(200, {"Content-Type": "image/gif"}, GIF)
                if form == "events":
                    return self._answer(200, {"Content-Type": "text/event-stream"}, b"data: %s\n\n" % self._word())
                self._answer(200, {"Content-Type": "text/plain"}, self._word())

            # What the answer says: "api" where it allows other origins to
            # read it, "secret" where it does not.
            def _word(self) -> bytes:
                return b"api" if self._in_api() else b"secret"

            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length", "0")))
                self.do_GET()

            def do_OPTIONS(self):
                self._record()
                self._answer(204, {})

        self._httpd = http.server.ThreadingHTTPServer((host, 0), Handler)
        self._httpd.daemon_threads = True
        if tls:
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(harness.standin_certificate())
            self._httpd.socket = ctx.wrap_socket(self._httpd.socket, server_side=True)
        self.port = self._httpd.server_address[1]
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)
        self._thread.start()

    def asked_for(self, text: str) -> list[tuple[str, str, bool]]:
        with self._lock:
            return [r for r in self.requests if text in r[1]]

    def close(self):
        self._httpd.shutdown()
        self._httpd.server_close()


# Every way a page script loads a URL, each settling as {read: ...},
# {failed: <name>} or, past the bound, {stuck: <ms>}. The synchronous
# request runs in the top frame, in a sandboxed srcdoc frame (an opaque
# origin) and in a dedicated worker, each a road of its own into the
# network stack.
LOAD = """
const BOUND_MS = %d;
const req = %s;
function settle(start) {
  return new Promise((resolve) => {
    setTimeout(() => resolve({stuck: BOUND_MS}), BOUND_MS);
    start(resolve);
  });
}
function syncXhr(req) {
  const x = new XMLHttpRequest();
  x.open(req.method, req.url, false);
  for (const [name, value] of Object.entries(req.headers)) x.setRequestHeader(name, value);
  try {
    x.send(req.body);
    return {read: [x.status, x.responseText]};
  } catch (e) {
    return {failed: e.name};
  }
}
const call = 'syncXhr(' + JSON.stringify(req) + ')';
const loads = {
  'fetch': () => settle((done) => fetch(req.url, {method: req.method, headers: req.headers, body: req.body})
    .then(async (r) => done({read: [r.status, await r.text()]}), (e) => done({failed: e.name}))),
  'async XHR': () => settle((done) => {
    const x = new XMLHttpRequest();
    x.open(req.method, req.url);
    for (const [name, value] of Object.entries(req.headers)) x.setRequestHeader(name, value);
    x.onload = () => done({read: [x.status, x.responseText]});
    x.onerror = () => done({failed: 'error'});
    x.send(req.body);
  }),
  'sync XHR': () => syncXhr(req),
  'sync XHR in a sandboxed frame': () => settle((done) => {
    const frame = document.createElement('iframe');
    frame.sandbox = 'allow-scripts';
    frame.srcdoc = '<script>' + syncXhr + ';parent.postMessage(' + call + ', "*")</' + 'script>';
    addEventListener('message', function heard(e) {
      if (e.source !== frame.contentWindow) return;
      removeEventListener('message', heard);
      frame.remove();
      done(e.data);
    });
    document.body.append(frame);
  }),
  "a worker's sync XHR": () => settle((done) => {
    const code = syncXhr + ';postMessage(' + call + ')';
    const worker = new Worker(URL.createObjectURL(new Blob([code], {type: 'text/javascript'})));
    worker.onmessage = (e) => { worker.terminate(); done(e.data); };
    worker.onerror = (e) => { worker.terminate(); done({broken: e.message}); };
  }),
  '<img crossorigin>': () => settle((done) => {
    const img = new Image();
    img.crossOrigin = 'anonymous';
    img.onload = () => done({read: [img.naturalWidth, img.naturalHeight]});
    img.onerror = () => done({failed: 'error'});
    img.src = req.url;
  }),
  'EventSource': () => settle((done) => {
    const source = new EventSource(req.url);
    source.onmessage = (e) => { source.close(); done({read: e.data}); };
    source.onerror = () => { source.close(); done({failed: 'error'}); };
  }),
};
return await loads[%s]();
"""

# The loads that can send a method, headers and a body of the page's own.
SHAPED_LOADS = ("fetch", "async XHR", "sync XHR", "sync XHR in a sandboxed frame", "a worker's sync XHR")
LOADS = (*SHAPED_LOADS, "<img crossorigin>", "EventSource")
# What each load is asked for, and in what form the target serves it.
FORM = {"<img crossorigin>": "image", "EventSource": "events"}
# A plain GET (a simple request: no preflight) and the kind of call the UI
# makes, a JSON POST with the token header (preflighted, and redirected
# with 307 so that the method and body would go along).
PLAIN_GET = {"method": "GET", "headers": {}, "body": None}
TOKEN_POST = {"method": "POST", "headers": {"token": "t", "Content-Type": "application/json"}, "body": '{"a":1}'}


class CrossOriginLoadsFromThePage(harness.ProbePageCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            for name, host, tls, api_cors in [("api", "127.0.0.1", True, True),
                                              ("other_https", "127.0.0.1", True, False),
                                              ("localhost", "localhost", False, False),
                                              ("loopback2", "127.0.0.2", False, False)]:
                server = RecordingServer(host, tls, api_cors)
                cls.stack.callback(server.close)
                setattr(cls, name, server)
        except Exception:
            cls.stack.close()
            raise
        cls.case = 0

    def load(self, how: str, url: str, request: dict):
        return self.eval(LOAD % (BOUND_MS, json.dumps({**request, "url": url}), json.dumps(how)))

    def api_url(self, path: str) -> str:
        return f"https://127.0.0.1:{self.api.port}{path}"

    def redirect(self, to: str, code: int, hops: int = 1) -> str:
        for _ in range(hops):
            to = self.api_url(f"/api/redir?code={code}&to=" + urllib.parse.quote(to, safe=""))
        return to

    def tag(self) -> str:
        type(self).case += 1
        return f"case{type(self).case}"

    def test_no_load_reads_what_the_apis_host_or_a_redirect_from_it_leads_to(self):
        # (target, the server holding it, its URL for a tag and a form, and
        # whether the API redirects there or the page asks for it directly)
        other_port = f"https://127.0.0.1:{self.other_https.port}"
        plain_localhost = f"http://localhost:{self.localhost.port}"
        plain_loopback2 = f"http://127.0.0.2:{self.loopback2.port}"
        targets = [
            ("another port of the API's host", self.other_https, lambda q: f"{other_port}/secret?{q}", 1),
            ("the API's host outside /api/", self.api, lambda q: self.api_url(f"/secret?{q}"), 1),
            ("plain http on localhost", self.localhost, lambda q: f"{plain_localhost}/secret?{q}", 1),
            ("plain http on 127.0.0.2, three hops", self.loopback2, lambda q: f"{plain_loopback2}/secret?{q}", 3),
            ("an escaped / the API's host reads as leaving /api/", self.api,
             lambda q: self.api_url(f"/api/..%2fsecret?{q}"), 0),
            ("escaped dots and / the API's host reads as leaving /api/", self.api,
             lambda q: self.api_url(f"/api/%2e%2e%2fsecret?{q}"), 0),
        ]
        loads = [(how, PLAIN_GET) for how in LOADS] + [(how, TOKEN_POST) for how in SHAPED_LOADS]
        for target, server, url_of, hops in targets:
            for how, request in loads:
                with self.subTest(target=target, how=how, method=request["method"]):
                    tag = self.tag()
                    url = url_of(f"as={FORM.get(how, 'text')}&{tag}")
                    if hops:
                        url = self.redirect(url, 307 if request["method"] == "POST" else 302, hops)
                    outcome = self.load(how, url, request)
                    self.assertEqual(list(outcome), ["failed"], outcome)
                    # A call the page shaped (its method, headers, body) never
                    # reaches a target that has not allowed it: at most the
                    # preflight that asks.
                    if request is TOKEN_POST:
                        shaped = [r for r in server.asked_for(tag)
                                  if r[0] != "OPTIONS" and not r[1].startswith("/api/redir")]
                        self.assertEqual(shaped, [])

    def test_every_load_reads_what_the_api_allows(self):
        """The same roads to the API's own answers, which allow any origin:
        each is read, also through a redirect that stays under /api/. So a
        road that failed for a reason of its own could not pass above. The
        page's calls with the token header are preflighted, as any page's
        cross-origin calls are."""
        expected = {"<img crossorigin>": [1, 1], "EventSource": "api"}
        for how in LOADS:
            for request in (PLAIN_GET, TOKEN_POST) if how in SHAPED_LOADS else (PLAIN_GET,):
                for hops in (0, 1):
                    with self.subTest(how=how, method=request["method"], hops=hops):
                        tag = self.tag()
                        url = self.api_url(f"/api/echo?as={FORM.get(how, 'text')}&{tag}")
                        url = self.redirect(url, 307, hops)
                        self.assertEqual(self.load(how, url, request), {"read": expected.get(how, [200, "api"])})
                        methods = [r[0] for r in self.api.asked_for(tag)]
                        self.assertEqual(methods.count("OPTIONS") > 0, request is TOKEN_POST, methods)


if __name__ == "__main__":
    unittest.main()
