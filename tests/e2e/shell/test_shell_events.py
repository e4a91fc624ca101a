"""Native events reach the page: every listener of the event's name gets
{event, id, payload}, and a new document starts without listeners. The
serial link serves as the event source, on a pseudo-terminal."""

import shutil
import tempfile
import time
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
            self.assertEqual(p.events("serial:error"), [], f"listener {other} hears only its own event")

            # A listener that was let go of hears nothing more.
            self.assertTrue(p.unlisten("serial:received", second)["ok"])
            p.clear_events()
            self.device.send(b"\x01")
            self.assertEqual(p.wait_event("serial:received")["id"], first)
            time.sleep(0.5)
            self.assertEqual(len(p.events("serial:received")), 1)

            # A new document has no listeners of its own yet.
            p.submit(op="eval", code="location.reload(); return null")
            p.wait_hello(2)
            p.clear_events()
            self.device.send(b"\x02")
            time.sleep(1.0)
            self.assertEqual(p.events(), [])
            again = p.listen("serial:received")
            self.device.send(b"\x03")
            self.assertEqual(p.wait_event("serial:received"),
                             {"kind": "event", "event": "serial:received", "id": again, "payload": {"bytes": [3]}})

            s.shell.close()
            self.assertEqual(s.shell.wait(20), 0)


if __name__ == "__main__":
    unittest.main()
