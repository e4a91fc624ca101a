"""Native events reach the page: every listener of the event's name gets
{event, id, payload}, and a new document starts without listeners. The
serial link serves as the event source, on a pseudo-terminal."""

import shutil
import tempfile
import unittest

import harness


class EventsToThePage(unittest.TestCase):
    def setUp(self):
        ports = tempfile.mkdtemp(prefix="shell-ports-")
        self.addCleanup(shutil.rmtree, ports, True)
        self.device = harness.PtyController(ports, "ttyPROBE0")
        self.addCleanup(self.device.unplug)
        self.env = {"SHELL_TEST_PORT_DIR": ports}

    def test_every_listener_gets_the_event_until_the_page_reloads(self):
        with harness.probe_session(env=self.env) as s:
            p = s.probe
            first = p.listen("serial:received")
            second = p.listen("serial:received")
            other = p.listen("serial:error")
            # A write waits for the port to be opened; after it the reader runs.
            self.assertEqual(p.invoke("write_serial", {"data": [1]}, timeout=20), {"ok": True, "value": 1})
            self.assertEqual(self.device.read(1)[0], b"\x01")

            self.device.send(b"\xaa\xbb")
            got = sorted((p.wait_event("serial:received", n) for n in (1, 2)), key=lambda e: e["id"])
            self.assertEqual(got, [
                {"kind": "event", "event": "serial:received", "id": first, "payload": {"bytes": [170, 187]}},
                {"kind": "event", "event": "serial:received", "id": second, "payload": {"bytes": [170, 187]}},
            ])
            # The page's own record is complete: both reports came after the
            # listeners ran.
            self.assertEqual(p.heard("serial:error"), [], f"listener {other} hears only its own event")
            self.assertEqual(p.events("serial:error"), [], f"listener {other} hears only its own event")

            # A listener that was let go of hears nothing more: once the
            # shell has handed the event over, the page heard it only once.
            self.assertTrue(p.unlisten("serial:received", second)["ok"])
            handled = s.shell.events_handled("serial:received")
            self.device.send(b"\x01")
            s.shell.wait_events_handled("serial:received", handled + 1)
            ids = [e["id"] for e in p.heard("serial:received")]
            self.assertEqual((sorted(ids[:2]), ids[2:]), (sorted([first, second]), [first]))
            self.assertEqual(p.wait_event("serial:received", 3)["id"], first)

            # A new document has no listeners of its own yet: the shell
            # hands it nothing.
            p.submit(op="eval", code="location.reload(); return null")
            p.wait_hello(2)
            p.clear_events()
            handled = s.shell.events_handled("serial:received")
            self.device.send(b"\x02")
            s.shell.wait_events_handled("serial:received", handled + 1)
            self.assertIn("[test] not delivered serial:received: no listener", s.shell.stderr())
            self.assertEqual(p.heard(), [])
            self.assertEqual(p.events(), [])
            again = p.listen("serial:received")
            self.device.send(b"\x03")
            self.assertEqual(p.wait_event("serial:received"),
                             {"kind": "event", "event": "serial:received", "id": again, "payload": {"bytes": [3]}})

            s.shell.close()
            self.assertEqual(s.shell.wait(20), 0)

    def test_the_line_per_delivered_event_is_written_only_when_asked(self):
        for setting, written in (("1", True), ("0", False)):
            with self.subTest(SHELL_TEST_LOG_EVENTS=setting):
                with harness.probe_session(env={**self.env, "SHELL_TEST_LOG_EVENTS": setting}) as s:
                    p = s.probe
                    heard_by = p.listen("serial:received")
                    self.assertEqual(p.invoke("write_serial", {"data": [1]}, timeout=20), {"ok": True, "value": 1})
                    self.assertEqual(self.device.read(1)[0], b"\x01")
                    self.device.send(b"\x07")
                    self.assertEqual(p.wait_event("serial:received")["id"], heard_by)
                    if written:
                        s.shell.wait_stderr("[test] delivered serial:received")
                    s.shell.close()
                    self.assertEqual(s.shell.wait(20), 0)
                    # Ended: whatever the shell was to write is written.
                    lines = [l for l in s.shell.stderr().splitlines() if "delivered" in l]
                    self.assertEqual(lines, ["[test] delivered serial:received"] if written else [])
                self.device.drain()


if __name__ == "__main__":
    unittest.main()
