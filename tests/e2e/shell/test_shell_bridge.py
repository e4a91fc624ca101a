"""The bridge from a real page: the probe page inside the shell, remote-
controlled by the harness, calls commands and reads page globals."""

import json
import os
import shutil
import stat
import tempfile
import unittest
from pathlib import Path

import harness

NOT_ALLOWED = " not allowed by ACL"


class BridgeFromThePage(harness.ProbePageCase):

    def test_the_page_starts_at_the_root_of_the_apps_origin(self):
        hello = self.probe.wait_hello()
        self.assertEqual(hello["href"], "pluv://app.localhost/")
        self.assertEqual(hello["pathname"], "/")
        self.assertTrue(hello["isNativeShell"])
        self.assertEqual(set(self.probe.origins), {"pluv://app.localhost"})

    def test_the_pages_own_requests_get_their_type_and_the_apps_origin(self):
        rows = self.eval("""
            const out = [];
            for (const path of ['/probe.js', '/', '/overview?tab=1#top', '/assets/missing.svg']) {
              const r = await fetch(path);
              const body = await r.text();
              out.push([path, r.status, r.headers.get('content-type'),
                        r.headers.get('access-control-allow-origin'), body.includes('Shell probe')]);
            }
            return out;""")
        self.assertEqual(rows, [
            ["/probe.js", 200, "text/javascript", "pluv://app.localhost", False],
            ["/", 200, "text/html", "pluv://app.localhost", True],
            ["/overview?tab=1#top", 200, "text/html", "pluv://app.localhost", True],
            ["/assets/missing.svg", 200, "image/svg+xml", "pluv://app.localhost", True],
        ])

    def test_the_presence_flag_is_read_only(self):
        self.assertEqual(
            self.eval("window.isNativeShell = false; delete window.isNativeShell; return window.isNativeShell"), True)
        self.assertEqual(
            self.eval("try { 'use strict'; Object.defineProperty(window, 'isNativeShell', {value: false}); }"
                      " catch (e) { return [window.isNativeShell, e.name]; } return 'redefined'"),
            [True, "TypeError"])
        self.assertEqual(self.eval("return shellInternals.metadata"),
                         {"currentWindow": {"label": "main"}, "currentWebview": {"label": "main"}})

    def test_unknown_and_unpermitted_commands_are_refused_with_a_text(self):
        cases = [
            ("nope", "Command nope not found"),
            ("Write_serial", "Command Write_serial not found"),
            ("write_serial ", "Command write_serial  not found"),
            ("write_seria", "Command write_seria not found"),
            ("plugin:window|close", "Command plugin:window|close" + NOT_ALLOWED),
            ("plugin:event|emit", "Command plugin:event|emit" + NOT_ALLOWED),
        ]
        for cmd, text in cases:
            with self.subTest(cmd=cmd):
                self.assertEqual(self.probe.invoke(cmd, {}), {"ok": False, "error": text, "errorType": "string"})

    def test_listen_and_unlisten(self):
        first = self.probe.listen("serial:received")
        second = self.probe.listen("serial:error")
        self.assertIsInstance(first, int)
        self.assertNotEqual(first, second)
        self.assertEqual(self.probe.unlisten("serial:received", first), {"ok": True, "value": None})
        self.assertEqual(self.probe.unlisten("serial:error", second), {"ok": True, "value": None})
        bad = self.probe.invoke("plugin:event|listen", {"event": "no spaces", "handler": 1})
        self.assertFalse(bad["ok"])
        self.assertEqual(bad["errorType"], "string")

    def test_write_serial_is_offered_and_answers(self):
        # A bad argument is answered at once, without touching any port.
        res = self.probe.invoke("write_serial", {"data": [256]}, timeout=10)
        self.assertFalse(res["ok"])
        self.assertEqual(res["errorType"], "string")
        self.assertNotIn("not found", res["error"])

    def test_accessors_the_page_puts_on_object_prototype_never_see_the_token(self):
        """Every object the start-up script builds a call from is out of the
        page's reach: accessors on Object.prototype for the message's keys,
        for toJSON and for a property descriptor's keys never meet an object
        holding the token, and the calls still work."""
        seen, answers = self.eval("""
            const ownKeys = Object.getOwnPropertyNames;
            const ownField = Object.getOwnPropertyDescriptor;
            const names = ['args', 'raw', 'token', 'cmd', 'toJSON',
                           'get', 'set', 'value', 'writable', 'enumerable', 'configurable'];
            const seen = [];
            // The bridge token is 32 hex digits.
            const look = (what, target) => {
              if (target === null || typeof target !== 'object') return;
              for (const key of ownKeys(target)) {
                const field = ownField(target, key);
                if (typeof field.value === 'string' && /^[0-9a-f]{32}$/.test(field.value))
                  seen.push(what + ' saw the token as ' + key);
              }
            };
            for (const name of names) {
              Object.defineProperty(Object.prototype, name, {
                __proto__: null, configurable: true,
                get() { look('get ' + name, this); return undefined; },
                set(v) { look('set ' + name, this); },
              });
            }
            let answers;
            try {
              answers = [
                await shellInternals.invoke('plugin:event|listen', {event: 'serial:error', handler: 1})
                  .then((v) => typeof v, (e) => e),
                await shellInternals.invoke('nope', new Uint8Array([1, 2])).catch((e) => e),
                await shellInternals.invoke('write_serial', {data: [256]}).catch((e) => e.slice(0, 48)),
              ];
            } finally {
              for (const name of names) delete Object.prototype[name];
            }
            return [seen, answers];""")
        self.assertEqual(seen, [])
        self.assertEqual(answers, ["number", "Command nope not found",
                                   "invalid args `data` for command `write_serial`: "])

    def test_a_frame_has_no_way_to_the_shell(self):
        value = self.eval("""
            const f = document.createElement('iframe');
            f.srcdoc = '<p>inner</p>';
            document.body.appendChild(f);
            await new Promise(r => f.onload = r);
            const w = f.contentWindow;
            const seen = [typeof w.shellInternals, typeof w.isNativeShell, typeof w.__pluvShellPost,
                          typeof w.webkit?.messageHandlers?.pluvShell, typeof window.__pluvShellPost,
                          typeof window.webkit?.messageHandlers?.pluvShell];
            f.remove();
            return seen;""")
        self.assertEqual(value, ["undefined"] * 6)

    def test_a_message_nested_too_deep_is_refused_and_the_shell_answers_the_next(self):
        reply = self.eval("""
            let deep = [];
            for (let i = 0; i < 40; i++) deep = [deep];
            return await shellInternals.invoke('write_serial', {data: deep}).catch((e) => e);""")
        self.assertEqual(reply, "malformed invoke message: nested deeper than 32 arrays and objects")
        self.assertEqual(self.probe.invoke("nope", {}), {"ok": False, "error": "Command nope not found",
                                                         "errorType": "string"})

    def test_navigation_away_from_the_app_stays_outside_the_web_view(self):
        # The page never learns that a navigation was refused; the test shell
        # tells it on stderr.
        outside = "https://127.0.0.1:%d/echo" % harness.PROBE_PORT
        refused = "[test] refused navigation to " + outside
        before = self.shell.count_stderr(refused)
        self.eval("location.href = %s; return null" % json.dumps(outside))
        self.shell.wait_stderr_count(refused, before + 1)
        self.assertEqual(self.eval("return location.href"), "pluv://app.localhost/")
        self.assertEqual(self.eval("return String(window.open(%s))" % json.dumps(outside)), "null")

    def test_keyboard_and_wheel_do_not_zoom(self):
        measure = "return [devicePixelRatio, innerWidth, innerHeight, visualViewport.scale]"
        after_two_frames = "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
        before = self.eval(measure)
        # The page notes what reaches it, so each step is known to have been
        # delivered before the zoom is compared: a key that never arrived
        # would otherwise pass for one that did not zoom.
        self.eval("""
            window.zoomSeen = [];
            addEventListener('keydown', (e) => zoomSeen.push((e.ctrlKey ? 'ctrl+' : '') + e.key), true);
            addEventListener('wheel', (e) => zoomSeen.push((e.ctrlKey ? 'ctrl+' : '') + 'wheel-' + (e.deltaY < 0 ? 'up' : 'down')),
                             {capture: true, passive: true});
            return true;""")
        shell = self.shell
        steps = [
            ("ctrl+plus", lambda: shell.key("ctrl+plus"), "ctrl++"),
            ("ctrl+equal", lambda: shell.key("ctrl+equal"), "ctrl+="),
            ("ctrl+minus", lambda: shell.key("ctrl+minus"), "ctrl+-"),
            ("ctrl+0", lambda: shell.key("ctrl+0"), "ctrl+0"),
            ("ctrl+wheel up", lambda: shell.wheel(3, with_ctrl=True), "ctrl+wheel-up"),
            ("ctrl+wheel down", lambda: shell.wheel(-3, with_ctrl=True), "ctrl+wheel-down"),
        ]
        for name, act, seen in steps:
            with self.subTest(step=name):
                self.eval("zoomSeen.length = 0; return true")
                act()
                harness.wait_until(lambda: seen in self.eval("return zoomSeen"), 5, what=f"{name} reaching the page")
                # A zoom would follow the event within a frame or two: the
                # page measures after two frames have been drawn.
                self.assertEqual(self.eval(after_two_frames + measure), before)

    def test_the_page_reaches_a_loopback_https_server_and_websocket(self):
        # Outside /api this is an ordinary cross-origin call, which names the
        # app's origin.
        echo = self.eval("const r = await fetch('https://127.0.0.1:%d/echo'); return await r.json()" % harness.PROBE_PORT)
        self.assertEqual(echo["origin"], "pluv://app.localhost")
        reply = self.eval("""
            return await new Promise((resolve, reject) => {
              const ws = new WebSocket('wss://127.0.0.1:%d/ws');
              ws.onopen = () => ws.send('ping');
              ws.onmessage = (e) => { resolve(e.data); ws.close(); };
              ws.onerror = () => reject('websocket failed');
              setTimeout(() => reject('websocket timed out'), 5000);
            });""" % harness.PROBE_PORT)
        self.assertEqual(reply, "echo:ping")

    def test_the_stand_ins_certificate_is_accepted_from_its_host_only(self):
        """The same server with the same certificate, named localhost (which
        the certificate names too): the test shell accepts its self-signed
        certificate only from the host of the server the UI is built for."""
        fetch = "try { await fetch('https://%s:%d/echo'); return 'answered'; } catch (e) { return e.name; }"
        self.assertEqual(self.eval(fetch % ("127.0.0.1", harness.PROBE_PORT)), "answered")
        self.assertEqual(self.eval(fetch % ("localhost", harness.PROBE_PORT)), "TypeError")
        socket = """
            return await new Promise((resolve) => {
              const ws = new WebSocket('wss://localhost:%d/ws');
              ws.onopen = () => { resolve('open'); ws.close(); };
              ws.onerror = () => resolve('refused');
            });""" % harness.PROBE_PORT
        self.assertEqual(self.eval(socket), "refused")


# Run in a sandboxed srcdoc frame of the probe page, with BIG the value to
# post: every road a frame script might take to the shell, each tried and
# what it met sent to the page.
FRAME_POSTS = """
    const big = BIG;
    const roads = [
      ['message handler', () => window.webkit.messageHandlers.pluvShell.postMessage(big)],
      ['its own post function', () => window.__pluvShellPost(big, () => {})],
      ['the top window', () => top.__pluvShellPost(big, () => {})],
      ['the top bridge', () => top.shellInternals.invoke('nope', big)],
    ];
    const met = [];
    for (const [road, post] of roads) {
      try {
        await post();
        met.push(road + ': posted');
      } catch (e) {
        met.push(road + ': refused');
      }
    }
    parent.postMessage(met, '*');"""

# In the probe page: the frame above, then the page's next ordinary call,
# timed from when the frame has posted; its answer and time, and what the
# frame met.
FLOOD_THEN_CALL = """
    const f = document.createElement('iframe');
    f.sandbox = 'allow-scripts';
    f.srcdoc = '<script>(async () => {' + %s + '})()<' + '/script>';
    const met = new Promise((resolve) => addEventListener('message', (e) => resolve(e.data), {once: true}));
    document.body.appendChild(f);
    const roads = await met;
    f.remove();
    const start = performance.now();
    const answer = await shellInternals.invoke('nope', {}).catch((e) => e);
    return [roads, answer, performance.now() - start];"""


class NothingAFramePostsHoldsTheShell(harness.ProbePageCase):
    """WebKit builds what a script message handler is posted on the shell's
    event-loop thread, before the shell can look at it; the shell has no
    handler, and the page's one way in checks a call's text in the web
    process. So a frame that posts millions of values or a huge text holds
    up nothing: the page's next call is answered at once."""

    def test_a_sandboxed_frames_flood_holds_up_no_call_of_the_page(self):
        cases = [
            ("3,000,000 empty objects", "Array.from({length: 3e6}, () => ({}))"),
            ("a 256 MiB text", "'x'.repeat(256 * 1024 * 1024)"),
        ]
        for what, big in cases:
            with self.subTest(what):
                roads, answer, took_ms = self.eval(FLOOD_THEN_CALL % json.dumps(FRAME_POSTS.replace("BIG", big)))
                self.assertEqual([road for road in roads if road.endswith("posted")], [], roads)
                self.assertEqual(len(roads), 4)
                self.assertEqual(answer, "Command nope not found")
                self.assertLess(took_ms, 1000)

    def test_the_pages_own_call_over_the_limit_is_refused_in_its_web_process(self):
        answer, took_ms, listened = self.eval("""
            const huge = await shellInternals.invoke('nope', {s: 'x'.repeat(256 * 1024 * 1024)}).catch((e) => e);
            const start = performance.now();
            await shellInternals.invoke('nope', {}).catch((e) => e);
            const took = performance.now() - start;
            const id = await shellInternals.invoke('plugin:event|listen', {event: 'serial:error', handler: 1});
            return [huge, took, typeof id];""")
        self.assertEqual(answer, "malformed invoke message: longer than 16777216 bytes")
        self.assertLess(took_ms, 1000)
        self.assertEqual(listened, "number")

    def test_the_pages_calls_are_answered_in_the_order_they_were_made(self):
        answers = self.eval("""
            const calls = [];
            for (let i = 0; i < 50; i++)
              calls.push(i % 2 ? shellInternals.invoke('nope' + i, {}).catch((e) => e)
                               : shellInternals.invoke('plugin:event|listen', {event: 'serial:error', handler: i}));
            return await Promise.all(calls);""")
        ids = answers[0::2]
        self.assertEqual(ids, sorted(ids))
        self.assertEqual(len(set(ids)), 25)
        self.assertEqual(answers[1::2], ["Command nope%d not found" % i for i in range(1, 50, 2)])


class WithoutThePageChannel(unittest.TestCase):
    def test_the_shell_says_so_and_the_pages_calls_fail_at_once(self):
        folder = Path(tempfile.mkdtemp(prefix="shell-no-channel-"))
        self.addCleanup(shutil.rmtree, folder, True)
        binary = folder / harness.probe_bin().name
        shutil.copy2(harness.probe_bin(), binary)
        with harness.probe_session(binary=binary) as s:
            s.shell.wait_stderr(f"{folder}/web-extensions/pluv-sass-page-channel.so is missing: "
                                "the page cannot call the shell")
            self.assertEqual(s.probe.invoke("nope", {}, timeout=10),
                             {"ok": False, "errorType": "string",
                              "error": "the shell cannot be called: its web process module is not loaded"})
            self.assertEqual(s.probe.eval("return [isNativeShell, typeof shellInternals.invoke]"),
                             {"ok": True, "value": [True, "function"]})
            s.shell.close()
            self.assertEqual(s.shell.wait(20), 0)


class StorageAcrossRestarts(unittest.TestCase):
    def test_local_storage_and_indexeddb_survive_a_restart(self):
        data = Path(tempfile.mkdtemp(prefix="shell-persist-"))
        self.addCleanup(shutil.rmtree, data, True)
        open_db = """
            const db = await new Promise((res, rej) => {
              const r = indexedDB.open('probe-db', 1);
              r.onupgradeneeded = () => r.result.createObjectStore('kv');
              r.onsuccess = () => res(r.result);
              r.onerror = () => rej(String(r.error));
            });"""
        with harness.Display() as display, harness.ProbeServer() as server:
            with harness.probe_session(display=display, probe=server, data_home=data) as s:
                res = s.probe.eval(open_db + """
                    await new Promise((res, rej) => {
                      const tx = db.transaction('kv', 'readwrite');
                      tx.objectStore('kv').put({rows: [1, 2]}, 'table');
                      tx.oncomplete = res; tx.onerror = () => rej(String(tx.error));
                    });
                    db.close();
                    localStorage.setItem('access_token', 'tok-1');
                    return true;""")
                self.assertTrue(res["ok"], res)
                # Closed right after the writes, as a user might.
                s.shell.close()
                self.assertEqual(s.shell.wait(20), 0)
            self.assertEqual(stat.S_IMODE(os.stat(data / "com.vdx.dev").st_mode), 0o700)
            with harness.probe_session(display=display, probe=server, data_home=data) as s:
                res = s.probe.eval(open_db + """
                    const row = await new Promise((res, rej) => {
                      const q = db.transaction('kv').objectStore('kv').get('table');
                      q.onsuccess = () => res(q.result); q.onerror = () => rej(String(q.error));
                    });
                    db.close();
                    return [localStorage.getItem('access_token'), row];""")
                self.assertEqual(res, {"ok": True, "value": ["tok-1", {"rows": [1, 2]}]})
                s.shell.close()
                self.assertEqual(s.shell.wait(20), 0)


if __name__ == "__main__":
    unittest.main()
