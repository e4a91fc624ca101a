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

    python3 bench/startup.py            # BENCH_ROUNDS (default 9) pairs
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


def one_start(binary: Path, selector: str, display, data_home: Path) -> tuple[float, float]:
    """Launch -> drawn (ms), and navigation start -> drawn as the page saw it."""
    run = sb.HookedRun(binary, display, sb.drawn_script(selector), data_home).start()
    try:
        at, text = run.wait_message("drawn", timeout=60)
        return (at - run.started_at) * 1000, float(text.split()[1])
    finally:
        run.stop()


def main():
    for binary in (sb.RELEASE_SHELL, sb.BARE, sb.HOOK):
        if not binary.exists():
            print(f"startup: {binary} is not built (make native native-test)")
            return
    homes = [Path(tempfile.mkdtemp(prefix="bench-startup-")) for _ in range(2)]
    programs = [("shell", sb.RELEASE_SHELL, LOGIN_READY, homes[0]), ("bare", sb.BARE, "#bare", homes[1])]
    launch = {"shell": [], "bare": []}
    in_page = {"shell": [], "bare": []}
    load_before = sb.machine_load()
    try:
        with sb.harness.Display() as display:
            for _, binary, selector, home in programs:
                one_start(binary, selector, display, home)
            for n in range(ROUNDS):
                order = programs if n % 2 == 0 else programs[::-1]
                for name, binary, selector, home in order:
                    total, page = one_start(binary, selector, display, home)
                    launch[name].append(total)
                    in_page[name].append(page)
    finally:
        for home in homes:
            shutil.rmtree(home, ignore_errors=True)

    ratios = [s / b for s, b in zip(launch["shell"], launch["bare"])]
    ratio = sb.median(ratios)
    print(f"start-up, {ROUNDS} alternating pairs ({load_before} before, {sb.machine_load()} after)")
    for name in ("shell", "bare"):
        xs = launch[name]
        print(f"  {name:5} launch -> drawn: median {sb.median(xs):.0f} ms (min {min(xs):.0f}, max {max(xs):.0f}); "
              f"of it in the page after navigation start: median {sb.median(in_page[name]):.0f} ms")
    verdict = "ok" if ratio <= TARGET else "over target"
    print(f"  ratio login page drawn / bare page drawn: median {ratio:.2f} (target <= {TARGET}) {verdict}")


if __name__ == "__main__":
    main()
