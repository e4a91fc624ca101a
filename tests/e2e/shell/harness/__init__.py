"""End-to-end harness for the native shell (Python 3 standard library only).

The tests' one entry: ``import harness``, then ``harness.<name>``. Each job
has its module here (``display``, ``shell``, ``serial_port``, ``probe``,
``websocket_echo``, ``sessions``, and the fixtures of the tests that run the
real UI: ``standin``, ``local_store``); every name is offered here too.

What it gives a test:

* ``Display``: an Xvfb server on a free display with the openbox window
  manager, so windows get real maximize/close handling.
* ``Shell``: one run of a shell binary with a given environment and its own
  data folder (``XDG_DATA_HOME``); finds its window by the title
  "Brenvik计费系统", tells whether it is maximized, un-maximizes it, takes
  screenshots, closes the window the way a user does (the window manager's
  close, i.e. WM_DELETE_WINDOW) and returns the exit code and stderr. It
  waits for what the test shell tells on stderr (an asset served, an event
  the page's listeners have run, a navigation refused) and for the window's
  picture to settle.
* ``PtyController``: a serial device played by the test on a pseudo-terminal,
  plugged into a port folder that the shell lists (``SHELL_TEST_PORT_DIR``).
* ``ProbeServer``: the loopback HTTPS server that remote-controls the probe
  page embedded in ``build-test/pluv-sass-probe``. The probe page polls
  ``https://127.0.0.1:PROBE_PORT/next`` for work and posts every answer and
  event to ``/report``. The port is fixed because the page is compiled into
  the binary; a lock file keeps two harness runs from using it at once.
  The server serves the stand-in's self-signed certificate, which the shell
  accepts from 127.0.0.1 when run with ``SHELL_TEST_IGNORE_TLS_ERRORS=1``;
  ``probe_session`` sets it. Its ``/ws`` is a WebSocket that echoes text.
* ``Standin``: the stand-in back-end (tests/server) on ``STANDIN_PORT``, with
  a client for its control API; ``local_store_counts``: the records per
  object store of the page's local database, read from the data folder.

Typical use::

    with harness.probe_session(env={"SHELL_TEST_PORT_DIR": ports}) as s:
        s.probe.invoke("write_serial", {"data": [1, 2, 3]})     # -> result dict
        event_id = s.probe.listen("serial:received")            # -> eventId
        s.probe.wait_event("serial:received", timeout=5)        # -> {event, id, payload}
        s.probe.eval("return location.pathname")                # -> result dict
    # leaving the block closes the window and checks nothing; see Shell.close()

Results of ``invoke``/``eval``/``unlisten`` are dicts:
``{"ok": True, "value": ...}`` or ``{"ok": False, "error": "<text>",
"errorType": "string"}`` (``errorType`` is ``typeof`` of what the promise
rejected with).

Nothing here waits for a fixed time: every wait is for a state, through
``wait_until`` (whose pause between two looks is its only sleep) or a
condition the probe server signals, with a time limit and a message naming
what was awaited.

Environment: ``SHELL_TEST_BIN`` (default ``build-test/pluv-sass``) and
``SHELL_PROBE_BIN`` (default ``build-test/pluv-sass-probe``) name the
binaries; ``SHELL_E2E_SHOTS`` names a folder for screenshots (default
``build-test/e2e-shots``).
"""

from .base import (ORIGIN, PROBE_PORT, REPO, WINDOW_TITLE, free_port, probe_bin, processes,
                   shell_bin, shots_dir, wait_until)
from .display import Display, _X11
from .local_store import local_store_counts
from .probe import STANDIN_CERT_DIR, ProbeServer, _ProbeHandler, _QuietServer, standin_certificate
from .serial_port import TIOCGEXCL, PtyController
from .sessions import ProbePageCase, Session, probe_session, shell_session
from .shell import Shell, _one_colour
from .standin import STANDIN_DIST, STANDIN_PORT, Standin
from .websocket_echo import serve_websocket_echo

__all__ = [
    "ORIGIN", "PROBE_PORT", "REPO", "WINDOW_TITLE", "free_port", "probe_bin", "processes",
    "shell_bin", "shots_dir", "wait_until", "Display", "local_store_counts", "STANDIN_CERT_DIR", "ProbeServer",
    "standin_certificate", "TIOCGEXCL", "PtyController", "ProbePageCase", "Session", "probe_session",
    "shell_session", "Shell", "STANDIN_DIST", "STANDIN_PORT", "Standin", "serve_websocket_echo",
]
