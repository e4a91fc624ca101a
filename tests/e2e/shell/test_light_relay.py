"""The road of one light-control command through the whole system: the
stand-in back-end pushes a "dimmer" frame over the socket, the real UI inside
the shell's test build writes it to a pseudo-terminal light controller, and
the controller's answer (or its silence) comes back to the stand-in as
"dimmer_status".

The test shell embeds the UI built against https://127.0.0.1:$STANDIN_PORT
(default 8443), so the stand-in must listen there.
"""

import contextlib
import os
import shutil
import statistics
import tempfile
import time
import unittest

import harness

STANDIN_PORT = int(os.environ.get("STANDIN_PORT", "8443"))
FRAME = {"type": "dimmer", "data": {"com": "01 02 03", "mode": "COM", "id": "d1"}}


class LightRelayEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with contextlib.ExitStack() as stack:
            # The light controller, the only serial port the shell sees.
            ports = tempfile.mkdtemp(prefix="light-ports-")
            stack.callback(shutil.rmtree, ports, True)
            cls.controller = harness.PtyController(ports)
            stack.callback(cls.controller.unplug)
            cls.standin = harness.Standin(STANDIN_PORT).start()
            stack.callback(cls.standin.stop)
            cls.shell = stack.enter_context(harness.shell_session(env={
                "SHELL_TEST_PORT_DIR": ports,
                "SHELL_TEST_IGNORE_TLS_ERRORS": "1",
            })).shell
            cls._log_in()
            cls.stack = stack.pop_all()

    @classmethod
    def _log_in(cls):
        # The data folder is new, so the app opens on its login page; wait
        # until that page's code has been served and it is drawn.
        cls.shell.wait_view("LoginView")
        # As a user at the keyboard: Tab to the account field, type, Tab to
        # the password, type, Enter.
        cls.shell.log_in()
        try:
            harness.wait_until(lambda: cls.standin.control("GET", "/sockets"), 20, 0.1, "the push channel to open")
        except TimeoutError:
            cls.shell.screenshot("light-login-failed.png")
            raise
        # The relay takes commands from its start, before the socket opens,
        # and holds them until it hears the serial line: a push may follow
        # at once.
        cls.shell.screenshot("light-logged-in.png")

    @classmethod
    def tearDownClass(cls):
        cls.stack.close()

    def setUp(self):
        self.controller.drain()
        self.standin.control("DELETE", "/frames")

    def test_the_push_channel_opens_at_the_api_server(self):
        """The embedded UI names the API's address alone; its socket goes to
        that server's /socket with the login's token, from the shell's page."""
        api = f"https://127.0.0.1:{STANDIN_PORT}"
        bundles = [p.read_text(encoding="utf-8") for p in (harness.STANDIN_DIST / "assets").glob("*.js")]
        self.assertTrue(any(api in text for text in bundles), "the UI is built for the stand-in")
        self.assertFalse(any(f"wss://127.0.0.1:{STANDIN_PORT}" in text for text in bundles),
                         "the UI carries no push address of its own")

        [session] = [s for s in self.standin.control("GET", "/sessions") if s["account"] == "admin"]
        upgrades = self.standin.control("GET", "/requests?kind=upgrade")
        self.assertTrue(upgrades, "the shell asked the stand-in for a socket")
        for upgrade in upgrades:
            self.assertEqual((upgrade["path"], upgrade["status"]), ("/socket", 101), upgrade)
            self.assertEqual(upgrade["query"], {"token": session["token"]})
            self.assertEqual(upgrade["headers"].get("origin"), harness.ORIGIN)
        [socket] = self.standin.control("GET", "/sockets")
        self.assertEqual((socket["account"], socket["token"]), ("admin", session["token"]))

    def test_an_answer_comes_back_as_dimmer_status(self):
        self.standin.push(FRAME)
        # The first write waits for the shell to open the port (within ~5 s).
        got, _ = self.controller.read(3, timeout=20)
        self.assertEqual(got, b"\x01\x02\x03")
        self.controller.send(b"\xaa\xbb")
        report = self.standin.wait_report()["json"]
        self.assertEqual(list(report), ["type", "data", "time"])
        self.assertEqual(report["data"], {
            "com": "01 02 03", "mode": "COM", "id": "d1", "ok": True, "response": "aa bb", "error": "",
        })
        self.assertRegex(report["time"], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")

    def test_no_answer_gives_a_time_out_and_a_late_answer_is_dropped(self):
        self.standin.push({"type": "dimmer", "data": {"com": "0a", "mode": "COM", "id": "t1"}})
        got, written_at = self.controller.read(1, timeout=20)
        self.assertEqual(got, b"\x0a")
        report = self.standin.wait_report(timeout=10, interval=0.05)["json"]
        waited = time.time() * 1000 - written_at
        self.assertEqual(report["data"], {
            "com": "0a", "mode": "COM", "id": "t1", "ok": False, "response": "", "error": "响应超时",
        })
        self.assertGreaterEqual(waited, 2400, "the answer time-out is 2500 ms")

        # An answer with nothing in flight changes nothing; the next command
        # takes its own answer. The page cannot tell a late byte from a quick
        # answer, so t2 is pushed only once the page's listeners have had it.
        handled = self.shell.events_handled("serial:received")
        self.controller.send(b"\xee")
        self.shell.wait_events_handled("serial:received", handled + 1)
        self.standin.control("DELETE", "/frames")
        self.standin.push({"type": "dimmer", "data": {"com": "ON", "mode": "COM_ASCII", "id": "t2"}})
        self.assertEqual(self.controller.read(2, timeout=20)[0], b"ON")
        self.controller.send(b"\x01")
        data = self.standin.wait_report()["json"]["data"]
        self.assertEqual((data["id"], data["ok"], data["response"]), ("t2", True, "01"))

    def test_latency_of_both_legs(self):
        """Measured, not asserted: push -> bytes on the port, answer -> report."""
        to_port, to_server = [], []
        for n in range(20):
            self.standin.control("DELETE", "/frames")
            frame = {"type": "dimmer", "data": {"com": "01 02 03", "mode": "COM", "id": f"m{n}"}}
            pushed = time.time() * 1000
            self.standin.push(frame)
            got, arrived = self.controller.read(3, timeout=20)
            self.assertEqual(got, b"\x01\x02\x03")
            to_port.append(arrived - pushed)

            answered = time.time()
            self.controller.send(b"\xaa\xbb")
            report = self.standin.wait_report(timeout=5, interval=0.002)
            self.assertEqual(report["json"]["data"]["response"], "aa bb")
            # The stand-in stamps each frame with its own clock (ms since the epoch).
            to_server.append(report["time"] - answered * 1000)
        print(
            f"\nlight relay, median of {len(to_port)} commands: "
            f"push -> bytes on the port {statistics.median(to_port):.1f} ms, "
            f"answer -> report at the server {statistics.median(to_server):.1f} ms (target < 20 ms each)",
            flush=True,
        )


if __name__ == "__main__":
    unittest.main()
