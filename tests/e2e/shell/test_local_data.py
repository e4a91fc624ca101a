"""The local database page inside the shell: a SQLite file picked through
WebKitGTK's own file chooser is imported, and the imported rows are still
there after the shell restarts.

Three runs of the test shell on one data folder, with the stand-in back-end
running throughout (the UI embedded in the test build talks to
https://127.0.0.1:$STANDIN_PORT, default 8443):

1. log in, pick the file in the chooser (Ctrl+L, the path, Enter) and wait
   until the rows are in the web view's IndexedDB on disk;
2. open the imported table on the page, edit one row and save it; the
   change is queued in IndexedDB;
3. the shell mounts, uploads the queued change, and the stand-in receives
   the row as the page read it back after the restart.

Every step waits for something it can see (a served asset, an open socket,
the chooser window, records on disk, a request at the stand-in) rather than
for a fixed time.
"""

import contextlib
import os
import shutil
import sqlite3
import tempfile
import unittest

import harness

STANDIN_PORT = int(os.environ.get("STANDIN_PORT", "8443"))
ROWS = 30


class LocalDataInTheShell(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="local-data-e2e-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.data_home = os.path.join(self.tmp, "data")
        os.makedirs(self.data_home)
        self.fixture = os.path.join(self.tmp, "club.db")
        with contextlib.closing(sqlite3.connect(self.fixture)) as db:
            db.execute("create table club_members (id integer primary key, name text, points integer)")
            db.executemany("insert into club_members values (?, ?, ?)",
                           [(i, f"member-{i}", i * 10) for i in range(1, ROWS + 1)])
            db.commit()
        self.standin = harness.Standin(STANDIN_PORT).start()
        self.addCleanup(self.standin.stop)
        self.display = self.enterContext(harness.Display())

    # -- one run of the shell on the data folder, opened on the local database page
    def start_shell(self) -> harness.Shell:
        shell = harness.Shell(harness.shell_bin(), self.display, data_home=self.data_home, env={
            "SHELL_TEST_IGNORE_TLS_ERRORS": "1",
            "SHELL_TEST_START_PATH": "/data",
        })
        self.addCleanup(shell.cleanup)
        shell.start()
        shell.wait_window()
        return shell

    def wait_page(self, shell: harness.Shell):
        """The shell is up (its push channel open), the page's code and
        styles are served and the window shows it settled."""
        harness.wait_until(lambda: self.standin.control("GET", "/sockets"), 30, 0.1, "the push channel to open")
        shell.wait_view("LocalDatabaseView")

    def chooser(self, shell: harness.Shell):
        ids = self.display.run("xdotool", "search", "--onlyvisible", "--pid", str(shell.proc.pid), check=False).split()
        others = [int(i) for i in ids if int(i) != shell.window]
        return others[0] if others else None

    def pick_file(self, shell: harness.Shell, chooser: int, path: str):
        """Types the path into the chooser's location field and opens it. The
        field completes names as they are typed and may take the first
        Enter for that, so Enter is pressed again while the chooser is open."""
        self.display.run("xdotool", "windowactivate", "--sync", str(chooser), check=False)
        self.display.run("xdotool", "key", "--clearmodifiers", "ctrl+l")
        self.display.run("xdotool", "type", "--delay", "20", path)
        for _ in range(5):
            if self.chooser(shell) is None:
                return
            self.display.run("xdotool", "windowactivate", "--sync", str(chooser), check=False)
            self.display.run("xdotool", "key", "--clearmodifiers", "Return")
            with contextlib.suppress(TimeoutError):
                harness.wait_until(lambda: self.chooser(shell) is None, 4, 0.1, "the chooser to close")
        shell.screenshot("local-data-chooser-stuck.png")
        self.fail("the file chooser did not take the path")

    def close(self, shell: harness.Shell, name: str):
        shell.screenshot(name)
        shell.close()
        self.assertEqual(shell.wait(20), 0, shell.stderr())

    def test_an_import_through_the_file_chooser_survives_a_restart(self):
        # Run 1: log in, import through the chooser.
        shell = self.start_shell()
        shell.wait_view("LoginView")
        shell.log_in()
        self.wait_page(shell)
        harness.wait_until(lambda: harness.local_store_counts(self.data_home), 20, 0.2, "the page to open its local store")

        # Four toolbar buttons, then the file picker's own control.
        for _ in range(5):
            shell.key("Tab")
        shell.key("Return")
        chooser = harness.wait_until(lambda: self.chooser(shell), 20, 0.1, "WebKitGTK's file chooser")
        shell.screenshot("local-data-chooser.png")
        self.pick_file(shell, chooser, self.fixture)

        counts = harness.wait_until(
            lambda: (c := harness.local_store_counts(self.data_home)).get("local_table_rows") == ROWS and c, 30, 0.2,
            f"{ROWS} imported rows in IndexedDB")
        self.assertEqual(counts["local_table_meta"], 1)
        self.assertEqual(counts["sync_queue"], 0, "an import is not queued")
        served = [l for l in shell.stderr().splitlines() if ".wasm" in l]
        self.assertRegex("\n".join(served), r"/assets/sql-wasm-[\w-]+\.wasm -> \S+ 200 application/wasm")
        self.close(shell, "local-data-imported.png")

        # Run 2: the session and the rows are still there; edit row 1.
        shell = self.start_shell()
        self.wait_page(shell)
        self.assertNotIn("/assets/LoginView-", shell.stderr(), "the session survives the restart")
        # Toolbar (4), the picker and its button, then the table's entry.
        for _ in range(7):
            shell.key("Tab")
        entry = shell.wait_drawn("the table's entry focused")
        shell.key("Return")
        shell.wait_drawn("the imported table", unlike=entry)
        shell.key("Tab")  # the first row's "编辑"
        row = shell.wait_drawn("the first row's 编辑 focused")
        shell.key("Return")
        shell.wait_drawn("the edit dialog", unlike=row)
        # The dialog opens on its first field, id; then come name and points.
        shell.key("Tab")
        shell.key("ctrl+a")
        self.display.run("xdotool", "type", "--delay", "20", "renamed-1")
        shell.key("Tab")  # points
        shell.key("Tab")  # 取消
        shell.key("Tab")  # 保存到本地库
        shell.screenshot("local-data-editing.png")
        shell.key("Return")
        harness.wait_until(lambda: harness.local_store_counts(self.data_home).get("sync_queue") == 1, 20, 0.2,
                           "the edit queued in IndexedDB")
        self.close(shell, "local-data-edited.png")

        # Run 3: the queued edit goes up when the shell mounts, with the row
        # as it was read back from the store.
        self.standin.control("DELETE", "/requests")
        shell = self.start_shell()
        ops = harness.wait_until(lambda: self.standin.control("GET", "/sync/operations"), 30, 0.2,
                                 "the queued edit at the stand-in")
        self.assertEqual(len(ops), 1)
        op = ops[0]
        self.assertEqual((op["tableName"], op["action"], op["rowKey"], op["status"]),
                         ("club_members", "update", 1, "pending"))
        self.assertEqual(op["row"], {"id": 1, "name": "renamed-1", "points": 10})
        self.wait_page(shell)
        self.close(shell, "local-data-after-restart.png")


if __name__ == "__main__":
    unittest.main()
