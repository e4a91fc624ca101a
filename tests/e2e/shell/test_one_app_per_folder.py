"""One running app per data folder. A second start on a folder whose app
runs starts no app of its own: with a desktop session bus it asks the
running app to bring its window forward and exits with 0, without one it
says so on stderr and exits with 75. Either way the running app's window,
data and uploads are left alone.

The queue of pending operations is the reason: two apps on one folder
would each upload it. The test queues four operations in the folder's
IndexedDB (a login through the real UI makes the session and the store,
the probe page of the same origin then puts the operations), starts two
shells on it at once, and counts what reaches the stand-in back-end.

Every step waits for something it can see (a window, an ended process, a
request at the stand-in, the window manager's state) rather than for a
fixed time.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest

import harness

STANDIN_PORT = int(os.environ.get("STANDIN_PORT", "8443"))
SYNC_PATH = "/api/sync/local-operation"
EXIT_ALREADY_RUNNING = 75

# Four operations as the page queues them (ids sort in creation order):
# two creates, an update and a delete.
QUEUE_FOUR = r"""
const base = Date.now()
const at = new Date(base).toISOString()
const op = (n, action, rowKey, row) => ({
  id: `${base + n}-${String(n).padStart(13, '0')}`,
  tableName: 'demo_members', action, rowKey, row, status: 'pending', createdAt: at, updatedAt: at,
})
const ops = [
  op(1, 'create', 101, { id: 101, name: 'new-101' }),
  op(2, 'create', 102, { id: 102, name: 'new-102' }),
  op(3, 'update', 1, { id: 1, name: 'renamed-1' }),
  op(4, 'delete', 2, null),
]
const db = await new Promise((resolve, reject) => {
  const open = indexedDB.open('pluv-local-db')
  open.onsuccess = () => resolve(open.result)
  open.onerror = () => reject(open.error)
})
await new Promise((resolve, reject) => {
  const tx = db.transaction('sync_queue', 'readwrite')
  for (const o of ops) tx.objectStore('sync_queue').put(o)
  tx.oncomplete = resolve
  tx.onerror = () => reject(tx.error)
})
db.close()
return ops.map((o) => o.id)
"""


class SessionBus:
    """A desktop session bus of the test's own (dbus-daemon --session)."""

    def __enter__(self) -> "SessionBus":
        self.proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.address = self.proc.stdout.readline().decode().strip()
        if not self.address:
            self.proc.wait(5)
            raise RuntimeError(f"dbus-daemon did not start ({self.proc.returncode})")
        return self

    def env(self) -> dict:
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(10)
        self.proc.stdout.close()
        return False


class OneAppPerDataFolder(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="one-app-e2e-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        # Where a session bus would be, none: the app is on its own.
        self.no_bus = {"DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.tmp}/no-bus"}
        self.display = self.enterContext(harness.Display())

    def folder(self, name: str) -> str:
        path = os.path.join(self.tmp, name)
        os.makedirs(path, exist_ok=True)
        return path

    def shell(self, data_home: str, env: dict, binary=None) -> harness.Shell:
        shell = harness.Shell(binary or harness.shell_bin(), self.display, data_home=data_home,
                              env={"SHELL_TEST_IGNORE_TLS_ERRORS": "1", **env})
        self.addCleanup(shell.cleanup)
        return shell

    def started_at_once(self, data_home: str, env: dict) -> list:
        shells = [self.shell(data_home, env), self.shell(data_home, env)]
        for s in shells:
            s.start()
        return shells

    def one_ended(self, shells: list, what: str):
        """(the start that ended, the one still running)."""
        try:
            ended = harness.wait_until(lambda: next((s for s in shells if s.proc.poll() is not None), None), 60,
                                       what=f"one of two starts on one data folder to end ({what})")
        except TimeoutError:
            raise AssertionError(f"both starts on one data folder run ({what})") from None
        running = next(s for s in shells if s is not ended)
        return ended, running

    def active_window(self) -> int | None:
        out = self.display.run("xprop", "-root", "_NET_ACTIVE_WINDOW", check=False)
        m = re.search(r"window id # (0x[0-9a-f]+)", out)
        return int(m.group(1), 16) if m else None

    def in_front(self, shell: harness.Shell) -> bool:
        return self.active_window() == shell.window and "_NET_WM_STATE_HIDDEN" not in shell.window_state()

    def close(self, shell: harness.Shell):
        shell.close()
        self.assertEqual(shell.wait(20), 0, shell.stderr())

    # -- the folder with a session and four pending operations
    def queue_four(self, standin: harness.Standin, data_home: str) -> list:
        shell = self.shell(data_home, self.no_bus)
        shell.start()
        shell.wait_window()
        shell.wait_view("LoginView")
        shell.log_in()
        harness.wait_until(lambda: standin.control("GET", "/sockets"), 30, 0.1, "the push channel to open")
        harness.wait_until(lambda: harness.local_store_counts(data_home), 20, 0.2, "the page to open its local store")
        self.close(shell)

        with harness.probe_session(data_home=data_home, display=self.display, env=self.no_bus) as s:
            res = s.probe.eval(QUEUE_FOUR)
            self.assertTrue(res["ok"], res)
            s.shell.close()
            self.assertEqual(s.shell.wait(20), 0, s.shell.stderr())
        self.assertEqual(harness.local_store_counts(data_home).get("sync_queue"), 4)
        return res["value"]

    def test_two_starts_at_once_give_one_app_and_one_upload_of_each_pending_operation(self):
        standin = harness.Standin(STANDIN_PORT).start()
        self.addCleanup(standin.stop)
        data_home = self.folder("data")
        queued = self.queue_four(standin, data_home)
        standin.control("DELETE", "/requests")
        self.assertEqual(standin.control("GET", "/sync/operations"), [])

        def uploads():
            return standin.control("GET", f"/requests?method=POST&path={SYNC_PATH}")

        shells = self.started_at_once(data_home, self.no_bus)
        try:
            second, first = self.one_ended(shells, "no session bus")
        except AssertionError as e:
            got = harness.wait_until(lambda: len(uploads()) >= 4 and uploads(), 60, what="the uploads")
            raise AssertionError(f"{e}: the stand-in got {len(got)} uploads of {len(queued)} operations") from None

        # The second start said why it ended, naming the running app.
        self.assertEqual(second.proc.returncode, EXIT_ALREADY_RUNNING, second.stderr())
        folder = os.path.join(data_home, "com.vdx.dev")
        self.assertRegex(
            second.stderr(),
            re.compile("^" + re.escape(
                f"pluv-sass already runs on the data folder {folder} (process {first.proc.pid}), so no second app "
                "is started; with no session bus its window cannot be brought forward (") + r"[^\n]*No such file[^\n]*\)$",
                re.M))

        # The first one runs on and uploads the queue; after it has ended
        # nothing more can come.
        first.wait_window()
        harness.wait_until(lambda: len(uploads()) >= len(queued), 60, 0.2, "the queued operations at the stand-in")
        self.close(first)
        self.assertEqual([r["body"]["id"] for r in uploads()], queued, "each operation once, in queue order")
        self.assertEqual([(o["action"], o["rowKey"]) for o in standin.control("GET", "/sync/operations")],
                         [("create", 101), ("create", 102), ("update", 1), ("delete", 2)])

    def test_an_app_ended_any_way_but_a_close_leaves_its_folder_free(self):
        # Killed, its lock goes with the process; its window destroyed by
        # another X client (not the window manager's close), the app ends
        # as after a close, its exit hooks run, and nothing stays behind.
        def killed(app):
            app.proc.send_signal(signal.SIGKILL)
            self.assertEqual(app.wait(10), -signal.SIGKILL)

        def window_destroyed(app):
            self.display.run("xdotool", "windowclose", str(app.window))
            self.assertEqual(app.wait(20), 0, app.stderr())
            self.assertNotIn("panicked", app.stderr())

        data_home = self.folder("data")
        for how in (killed, window_destroyed):
            with self.subTest(how=how.__name__):
                app = self.shell(data_home, self.no_bus).start()
                app.wait_window()
                how(app)
                # At once: the folder is free for the next start.
                again = self.shell(data_home, self.no_bus).start()
                again.wait_window()
                self.close(again)

    def test_what_is_deleted_in_the_folder_while_its_app_runs_leaves_that_app_the_only_one(self):
        # The lock is on the folder: no file in it, not even one an older
        # version kept its lock on, frees the folder when it goes.
        data_home = self.folder("data")
        folder = os.path.join(data_home, "com.vdx.dev")
        os.makedirs(folder)
        with open(os.path.join(folder, "instance.lock"), "w") as old:
            old.write("1\n")
        app = self.shell(data_home, self.no_bus).start()
        app.wait_window()
        app.wait_view("LoginView")
        deleted = [e.name for e in os.scandir(folder) if not e.is_dir(follow_symlinks=False)]
        for name in deleted:
            os.unlink(os.path.join(folder, name))
        self.assertIn("instance.lock", deleted)

        second = self.shell(data_home, self.no_bus).start()
        self.assertEqual(second.wait(30), EXIT_ALREADY_RUNNING, second.stderr())
        self.assertIn(f"already runs on the data folder {folder} (process {app.proc.pid})", second.stderr())
        self.assertIsNone(app.proc.poll(), "the first app runs on")
        self.assertEqual(self.display.run("xdotool", "search", "--all", "--onlyvisible", "--name",
                                          f"^{harness.WINDOW_TITLE}$", check=False).split(), [str(app.window)],
                         "one window on the display")
        self.close(app)

    def test_with_a_session_bus_a_second_start_brings_the_window_of_its_own_folder_forward(self):
        bus = self.enterContext(SessionBus())
        one, two = self.folder("one"), self.folder("two")
        shells = self.started_at_once(one, bus.env())
        other = self.shell(two, bus.env()).start()
        second, first = self.one_ended(shells, "with a session bus")
        self.assertEqual(second.wait(20), 0, second.stderr())
        self.assertNotIn("already runs", second.stderr(), "a start that handed over says nothing")
        first.wait_window()
        other.wait_window()
        apps = {one: first, two: other}

        # Each in turn minimized, then asked for by a start on its folder.
        for folder in (one, two, one):
            app = apps[folder]
            with self.subTest(folder=os.path.basename(folder)):
                self.display.run("xdotool", "windowminimize", "--sync", str(app.window), check=False)
                harness.wait_until(lambda: "_NET_WM_STATE_HIDDEN" in app.window_state(), 10,
                                   what="the window minimized")
                again = self.shell(folder, bus.env()).start()
                self.assertEqual(again.wait(30), 0, again.stderr())
                harness.wait_until(lambda: self.in_front(app), 10, what="the folder's window in front")
                for running in apps.values():
                    self.assertIsNone(running.proc.poll(), "both apps run on")
        for app in apps.values():
            self.close(app)


if __name__ == "__main__":
    unittest.main()
