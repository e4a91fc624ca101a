"""A web process that dies does not leave a dead window: the test kills the
probe page's web process (the shell's WebKitWebProcess child) with
SIGKILL, and the shell says so on stderr and loads the start page again,
once per crash; the page answers, draws and calls the bridge again. A page
that keeps dying is given up after three reloads within a minute: the
window then shows the shell's own page, in Chinese, saying that the page
stopped and that the app must be closed and started again."""

import collections
import contextlib
import os
import re
import signal
import unittest

import harness

RELOADED = "the page's web process crashed; loading the start page again"
GIVEN_UP = ("the page's web process crashed again, after 3 reloads within 60 s; the page is not loaded again, "
            "the window shows that it stopped")
# The stopped page's background and its heading's colour.
STOPPED_BACKGROUND = bytes.fromhex("f5f7fa")
STOPPED_HEADING = bytes.fromhex("c45656")


def pixels(ppm: bytes) -> collections.Counter:
    """How many pixels of each colour (8 bits a channel) a binary PPM
    picture has; ImageMagick writes a window's with 16 bits a channel."""
    header = re.match(rb"P6\s+\d+\s+\d+\s+(\d+)\s", ppm)
    body = ppm[header.end():]
    if int(header.group(1)) > 255:
        body = body[::2]  # the high byte of each channel
    return collections.Counter(body[i:i + 3] for i in range(0, len(body) - 2, 3))


def web_processes(shell_pid: int) -> list[int]:
    """The pids of the shell's web processes (WebKit starts them as its
    children; the kernel cuts their name to 15 characters)."""
    return [pid for pid, ppid, name in harness.processes() if ppid == shell_pid and name == "WebKitWebProces"]


class WebProcessCrash(unittest.TestCase):
    def test_the_page_comes_back_after_each_crash_of_its_web_process(self):
        with contextlib.ExitStack() as stack:
            s = stack.enter_context(harness.probe_session())
            shell, probe = s.shell, s.probe
            for crash in (1, 2):
                with self.subTest(crash=crash):
                    pids = harness.wait_until(lambda: web_processes(shell.proc.pid), 20, what="the web process")
                    self.assertEqual(len(pids), 1, pids)
                    hellos = probe.hello_count
                    os.kill(pids[0], signal.SIGKILL)

                    shell.wait_stderr_count(RELOADED, crash)
                    hello = probe.wait_hello(hellos + 1)
                    self.assertEqual((hello["href"], hello["isNativeShell"]), ("pluv://app.localhost/", True))
                    self.assertEqual(probe.invoke("nope", {}), {"ok": False, "error": "Command nope not found",
                                                                 "errorType": "string"})
                    shell.wait_drawn("the page loaded again")
                    self.assertNotIn(pids[0], web_processes(shell.proc.pid))
            shell.close()
            self.assertEqual(shell.wait(20), 0, shell.stderr())
            self.assertNotIn("panicked", shell.stderr())

    def test_a_page_that_keeps_dying_gives_way_to_the_shells_own_stopped_page(self):
        with harness.probe_session() as s:
            shell, probe = s.shell, s.probe
            served = "[test] served / ->"
            for crash in (1, 2, 3, 4):
                # Each after the page is back, as fast as a page that dies
                # at once after each load: four within a minute.
                pids = harness.wait_until(lambda: web_processes(shell.proc.pid), 20, what="the web process")
                before = shell.wait_drawn(f"the page before crash {crash}")
                pages = shell.count_stderr(served)
                os.kill(pids[0], signal.SIGKILL)
                if crash < 4:
                    shell.wait_stderr_count(RELOADED, crash)
                    probe.wait_hello(crash + 1)

            shell.wait_stderr(GIVEN_UP)

            def stopped_page_shown():
                colours = pixels(shell.wait_drawn("the stopped page", unlike=before))
                # Its background around the text, and its heading drawn.
                return colours[STOPPED_BACKGROUND] > sum(colours.values()) // 2 and colours[STOPPED_HEADING] > 0

            harness.wait_until(stopped_page_shown, 30, what="the stopped page in the window")
            shell.screenshot("web-process-stopped-page.png")
            # The shell's own page: nothing of the app's was served for it,
            # and the probe page did not come back.
            self.assertEqual(shell.count_stderr(served), pages)
            self.assertEqual(probe.hello_count, 4)
            self.assertEqual(shell.count_stderr(RELOADED), 3)

            shell.close()
            self.assertEqual(shell.wait(20), 0, shell.stderr())
            self.assertNotIn("panicked", shell.stderr())


if __name__ == "__main__":
    unittest.main()
