"""A web process that dies does not leave a dead window: the test kills the
probe page's web process (the shell's WebKitWebProcess child) with
SIGKILL, and the shell says so on stderr and loads the start page again,
once per crash; the page answers, draws and calls the bridge again."""

import contextlib
import os
import signal
import unittest

import harness

RELOADED = "the page's web process crashed; loading the start page again"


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


if __name__ == "__main__":
    unittest.main()
