"""The serial link end to end: the probe page writes through `write_serial`
to a light controller played by this test on a pseudo-terminal, hears its
answers as "serial:received", its unplugging as "serial:error", and gets a
newly plugged controller connected by the shell's monitor.

Besides checking, it measures two times and prints them:
* from the page's `write_serial` call to the bytes arriving on the pty
  (median of 20 calls; page and test share the machine's wall clock);
* from plugging in a new controller until a write waiting for it lands.
"""

import shutil
import statistics
import sys
import tempfile
import termios
import time
import unittest

import harness

ARG_ERROR = "invalid args `data` for command `write_serial`: "


def received_bytes(probe) -> list[int]:
    return [b for e in probe.events("serial:received") for b in e["payload"]["bytes"]]


class SerialLinkEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.port_dir = tempfile.mkdtemp(prefix="shell-ports-")
        cls.controller = harness.PtyController(cls.port_dir)
        cls.session_cm = harness.probe_session(env={"SHELL_TEST_PORT_DIR": cls.port_dir})
        cls.s = cls.session_cm.__enter__()
        cls.probe = cls.s.probe
        cls.probe.listen("serial:received")
        cls.probe.listen("serial:error")

    @classmethod
    def tearDownClass(cls):
        cls.session_cm.__exit__(None, None, None)
        cls.controller.unplug()
        shutil.rmtree(cls.port_dir, ignore_errors=True)

    # Runs first (name order): it needs the first controller still plugged.
    def test_bad_data_is_refused_at_once_and_nothing_is_written(self):
        p = self.probe
        for data in ([1, 256], [-1], [1.5], [True], ["1"], [None], "01 02", None):
            with self.subTest(data=data):
                t0 = time.monotonic()
                res = p.invoke("write_serial", {"data": data}, timeout=10)
                self.assertFalse(res["ok"], res)
                self.assertEqual(res["errorType"], "string")
                self.assertTrue(res["error"].startswith(ARG_ERROR), res["error"])
                self.assertLess(time.monotonic() - t0, 2.0, "refused without waiting for a port")
        self.assertEqual(p.invoke("write_serial", {"bytes": [1]}),
                         {"ok": False, "error": ARG_ERROR + "command write_serial missing required key data",
                          "errorType": "string"})
        # Every call has been answered, so nothing is on its way: the port
        # holds nothing now, and the next test's first read takes exactly
        # its own bytes.
        self.assertEqual(self.controller.read(1, timeout=0)[0], b"")

    # Ends with closing the window, so it must run last.
    def test_write_answer_unplug_replug_then_close(self):
        p, first = self.probe, self.controller

        # The first write waits for the monitor's connect, then lands, as the
        # first bytes the port ever got (the refused calls wrote nothing).
        self.assertEqual(p.invoke("write_serial", {"data": [1, 2, 3]}, timeout=20), {"ok": True, "value": 3})
        self.assertEqual(first.read(3)[0], b"\x01\x02\x03")
        self.assertTrue(first.opened_by_shell())

        # The line as the controller sees it: 9600 8N1, raw, no flow control.
        iflag, oflag, cflag, lflag, ispeed, ospeed, _cc = termios.tcgetattr(first.master)
        self.assertEqual((ispeed, ospeed), (termios.B9600, termios.B9600))
        self.assertEqual(cflag & termios.CSIZE, termios.CS8)
        self.assertEqual(cflag & (termios.PARENB | termios.CSTOPB | termios.CRTSCTS), 0)
        self.assertEqual(iflag & (termios.IXON | termios.IXOFF | termios.ICRNL), 0)
        self.assertEqual(lflag & (termios.ICANON | termios.ECHO | termios.ISIG), 0)
        self.assertEqual(oflag & termios.OPOST, 0)

        # Time from the page's call to the bytes on the pty.
        latencies = []
        for i in range(20):
            work = p.submit(op="eval", code=(
                "const t0 = performance.timeOrigin + performance.now();"
                f"const n = await window.shellInternals.invoke('write_serial', {{data: [{i}, 255]}});"
                "return {t0, n};"))
            data, at = first.read(2)
            res = p.result(work)
            self.assertTrue(res["ok"], res)
            self.assertEqual(res["value"]["n"], 2)
            self.assertEqual(data, bytes([i, 255]))
            latencies.append(at - res["value"]["t0"])
        write_ms = statistics.median(latencies)

        # The controller's answer reaches the page.
        first.send(b"\xaa\x00\xbb")
        harness.wait_until(lambda: len(received_bytes(p)) >= 3, 5, what="the answer")
        self.assertEqual(received_bytes(p), [170, 0, 187])
        self.assertTrue(all(1 <= len(e["payload"]["bytes"]) <= 1024 for e in p.events("serial:received")))
        self.s.shell.screenshot("serial-link-answer.png")

        # Unplugging: one error, with the failing call's own text (that it
        # stays one is checked once the new controller has answered).
        first.unplug()
        err = p.wait_event("serial:error", timeout=5)
        self.assertEqual(err["payload"], {"error": "Input/output error"})

        # A new controller: a write made at once waits for the monitor's next
        # pass and lands on the new pty.
        second = harness.PtyController(self.port_dir, "ttyLIGHT1")
        plugged_at = time.time() * 1000
        work = p.submit(op="invoke", cmd="write_serial", args={"data": [0x7e]})
        data, at = second.read(1, timeout=8)
        self.assertEqual(data, b"\x7e")
        reconnect_ms = at - plugged_at
        self.assertLess(reconnect_ms, 6000, "connected within a monitor pause of about 5 s")
        self.assertEqual(p.result(work), {"ok": True, "value": 1})
        second.send(b"\x55")
        harness.wait_until(lambda: 0x55 in received_bytes(p), 5, what="the new controller's answer")
        # The shell handed the page one error in all, and the page heard one.
        self.assertEqual(self.s.shell.events_handled("serial:error"), 1)
        self.assertEqual(len(p.heard("serial:error")), 1)
        self.assertEqual(len(p.events("serial:error")), 1)

        # Closing the window with the port open ends promptly and cleanly.
        t0 = time.monotonic()
        self.s.shell.close()
        self.assertEqual(self.s.shell.wait(20), 0, self.s.shell.stderr()[-2000:])
        close_s = time.monotonic() - t0
        second.unplug()

        print(f"\n[serial e2e] write_serial call -> bytes on pty: median {write_ms:.1f} ms "
              f"(min {min(latencies):.1f}, max {max(latencies):.1f}, n=20); "
              f"replug -> waiting write landed: {reconnect_ms:.0f} ms; window close -> exit: {close_s:.2f} s",
              file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
