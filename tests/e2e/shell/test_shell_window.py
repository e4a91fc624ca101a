"""The shell as a user meets it: the window, the start page, closing it, and
starting without a display."""

import os
import re
import stat
import unittest

import harness

SERVED_ROOT = "[test] served / -> /index.html 200 text/html"


class WindowTest(unittest.TestCase):
    def test_opens_maximized_on_the_start_page_and_a_close_ends_with_0(self):
        shell = self.enterContext(harness.shell_session()).shell
        harness.wait_until(shell.is_maximized, 10, what="the maximized state")
        # The web view asked for the origin's root, answered with index.html.
        shell.wait_stderr(SERVED_ROOT)
        self.assertEqual(shell.icon_size(), (32, 32))

        data_dir = shell.data_home / "com.vdx.dev"
        self.assertTrue(data_dir.is_dir())
        self.assertEqual(stat.S_IMODE(os.stat(data_dir).st_mode), 0o700)

        maximized = shell.wait_drawn("the start page")
        shell.screenshot("window-maximized.png")

        # Restoring gives the window's own size.
        shell.set_maximized(False)
        harness.wait_until(lambda: not shell.is_maximized(), 10, what="the restored state")
        harness.wait_until(lambda: shell.size() == (800, 600), 10, what="an 800x600 window")
        shell.wait_drawn("the page laid out for the new size", unlike=maximized)
        shell.screenshot("window-restored.png")

        shell.close()
        self.assertEqual(shell.wait(20), 0, shell.stderr())
        self.assertNotIn("panicked", shell.stderr())

    def test_writes_no_line_per_asset_unless_asked(self):
        # The probe page greets once its files have been served and run.
        session = self.enterContext(harness.probe_session(env={"SHELL_TEST_LOG_SERVED": "0"}))
        self.assertNotIn("[test] served", session.shell.stderr())

    def test_without_a_display_it_reports_and_ends_with_101(self):
        shell = harness.Shell(harness.shell_bin(), display=None)
        self.addCleanup(shell.cleanup)
        shell.start()
        self.assertEqual(shell.wait(20), 101)
        self.assertRegex(
            shell.stderr(),
            re.compile(r"^thread 'main' panicked at src/app/run_app\.cpp:\d+:\d+: "
                       r"error while building the application: cannot open display", re.M),
        )
        self.assertFalse((shell.data_home / "com.vdx.dev").exists(), "nothing is created without a window")


if __name__ == "__main__":
    unittest.main()
