#!/usr/bin/env python3
"""Start-up: from launch to the login page drawn, in the release shell,
against a bare WebKitGTK window with a custom-scheme page (bench/bare_webview)
from launch to its trivial page drawn. Target: ratio <= 1.3.

"Drawn" is seen from inside the page (the page hook's script): the second
animation frame after the login form's button exists and every style sheet
of the document has loaded; for the bare page, after its one paragraph
exists. Both programs run alternately under one Xvfb, each with a data
folder of its own that is kept across its runs (the clerk's start is a warm
one), after one start of each that is not counted.

    python3 bench/startup.py   # BENCH_ROUNDS (default 9) pairs; BENCH_SHELL runs another release shell
"""

from __future__ import annotations

import os
import sys
import shutil
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "lib"))
import shellbench as sb  # noqa: E402

ROUNDS = int(os.environ.get("BENCH_ROUNDS", "9"))
TARGET = 1.3
LOGIN_READY = ".login-form .login-submit"


PHASES = (("launch -> load", "native load-uri"), ("load -> committed", "native load-committed"),
          ("committed -> drawn", "drawn"))


def one_start(binary: Path, selector: str, display, data_home: Path) -> dict[str, float]:
    """Launch -> drawn (ms), with the steps on the way: the program's call to
    load its page, the page's commit, its drawing."""
    run = sb.HookedRun(binary, display, sb.drawn_script(selector), data_home).start()
    try:
        drawn_at, _ = run.wait_message("drawn", timeout=60)
        seen = {}
        for at, text in run.messages():
            seen.setdefault(text.split(" ", 2)[0] if text.startswith("drawn") else text, at)
        times = {"total": (drawn_at - run.started_at) * 1000}
        before = run.started_at
        for label, key in PHASES:
            at = seen.get(key, before)
            times[label] = (at - before) * 1000
            before = at
        return times
    finally:
        run.stop()


def main():
    for binary in (sb.RELEASE_SHELL, sb.BARE, sb.HOOK):
        if not binary.exists():
            print(f"startup: {binary} is not built (make native native-test)")
            return
    homes = [Path(tempfile.mkdtemp(prefix="bench-startup-")) for _ in range(2)]
    programs = [("shell", sb.RELEASE_SHELL, LOGIN_READY, homes[0]), ("bare", sb.BARE, "#bare", homes[1])]
    launch: dict[str, list[dict[str, float]]] = {"shell": [], "bare": []}
    load_before = sb.machine_load()
    try:
        with sb.harness.Display() as display:
            for _, binary, selector, home in programs:
                one_start(binary, selector, display, home)
            for n in range(ROUNDS):
                order = programs if n % 2 == 0 else programs[::-1]
                for name, binary, selector, home in order:
                    launch[name].append(one_start(binary, selector, display, home))
    finally:
        for home in homes:
            shutil.rmtree(home, ignore_errors=True)

    ratios = [s["total"] / b["total"] for s, b in zip(launch["shell"], launch["bare"])]
    ratio = sb.median(ratios)
    print(f"start-up, {ROUNDS} alternating pairs ({load_before} before, {sb.machine_load()} after)")
    for name in ("shell", "bare"):
        xs = [t["total"] for t in launch[name]]
        steps = ", ".join(f"{label} {sb.median(t[label] for t in launch[name]):.0f}" for label, _ in PHASES)
        print(f"  {name:5} launch -> drawn: median {sb.median(xs):.0f} ms (min {min(xs):.0f}, max {max(xs):.0f}); "
              f"medians of the steps: {steps}")
    verdict = "ok" if ratio <= TARGET else "over target"
    print(f"  ratio login page drawn / bare page drawn: median {ratio:.2f} (target <= {TARGET}) {verdict}")


if __name__ == "__main__":
    main()
