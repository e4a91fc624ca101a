"""A display, a shell on it and (for the probe shell) its control server,
as one context; and the base class of tests that share one probe session."""

from __future__ import annotations

import contextlib
import unittest
from pathlib import Path

from .base import probe_bin, shell_bin
from .display import Display
from .probe import ProbeServer
from .shell import Shell


class Session:
    def __init__(self, display: Display, shell: Shell, probe: ProbeServer | None):
        self.display, self.shell, self.probe = display, shell, probe


@contextlib.contextmanager
def shell_session(binary: Path | None = None, env: dict | None = None, data_home: Path | None = None,
                  display: Display | None = None):
    """A display (unless given), the shell started on it and its window found."""
    with contextlib.ExitStack() as stack:
        disp = display or stack.enter_context(Display())
        shell = Shell(binary or shell_bin(), disp, env=env, data_home=data_home)
        stack.callback(shell.cleanup)
        shell.start()
        shell.wait_window()
        yield Session(disp, shell, None)


@contextlib.contextmanager
def probe_session(env: dict | None = None, data_home: Path | None = None, display: Display | None = None,
                  probe: ProbeServer | None = None, binary: Path | None = None):
    """The probe shell, its control server, and the page loaded and greeting."""
    with contextlib.ExitStack() as stack:
        server = probe or stack.enter_context(ProbeServer())
        hellos = server.hello_count
        full_env = {"SHELL_TEST_IGNORE_TLS_ERRORS": "1", **(env or {})}
        session = stack.enter_context(
            shell_session(binary or probe_bin(), env=full_env, data_home=data_home, display=display))
        session.probe = server
        server.wait_hello(hellos + 1)
        yield session


class ProbePageCase(unittest.TestCase):
    """Tests that share one probe session: the probe shell with its page
    loaded, closed after the last test, which must end it cleanly."""

    @classmethod
    def setUpClass(cls):
        cls.stack = contextlib.ExitStack()
        try:
            cls.session = cls.stack.enter_context(probe_session())
        except Exception:
            cls.stack.close()
            raise
        cls.probe, cls.shell = cls.session.probe, cls.session.shell

    @classmethod
    def tearDownClass(cls):
        cls.shell.close()
        code = cls.shell.wait(20)
        cls.stack.close()
        assert code == 0, f"the probe shell ended with {code}"

    def eval(self, code):
        """Runs `code` in the page; its value, once it answered without an error."""
        res = self.probe.eval(code)
        self.assertTrue(res["ok"], res)
        return res["value"]
