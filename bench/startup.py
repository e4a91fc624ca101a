#!/usr/bin/env python3
"""Start-up: from launch to the login page drawn, in the release shell,
against the floor: a bare WebKitGTK window (bench/bare_webview) that shows
the same UI build (dist/) over the same kind of origin, a custom scheme
registered secure and CORS-enabled, with the files read from disk. The page's
own work is the same on both sides, so the ratio is the shell's own cost
(its Brotli-compressed assets, its start-up script and bridge, its window
and web context). Target: ratio <= 1.1. The bare window's trivial page is
timed as well, for information: what WebKit needs to show anything at all.

"Drawn" is seen from inside the page (the page hook's script): the second
animation frame after the login form's button exists and every style sheet
of the document has loaded; for the trivial page, after its one paragraph
exists. The three run in turn under one Xvfb, each with a data folder of
its own that is kept across its runs (the clerk's start is a warm one),
after one start of each that is not counted. A start whose page never draws
fails the bench.

    python3 bench/startup.py   # BENCH_ROUNDS (default 9) rounds
    # BENCH_SHELL / BENCH_DIST: another release shell and the UI build it embeds
    # BENCH_DETAIL=1: also the time each program took to answer its page's requests
    # BENCH_TARGET_SCALE: scales the target (bench/lib/shellbench.py)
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
DETAIL = os.environ.get("BENCH_DETAIL") == "1"
TARGET = sb.target(1.1)
LOGIN_READY = ".login-form .login-submit"


PHASES = (("launch -> load", "native load-uri"), ("load -> committed", "native load-committed"),
          ("committed -> drawn", "drawn"))


def one_start(binary: Path, args: list, selector: str, display, data_home: Path) -> dict[str, float]:
    """Launch -> drawn (ms), with the steps on the way: the program's call to
    load its page, the page's commit, its drawing."""
    env = {"PLUV_PAGE_HOOK_SCHEME_TIMES": "1"} if DETAIL else None
    run = sb.HookedRun(binary, display, sb.drawn_script(selector), data_home, env=env, args=args).start()
    try:
        drawn_at, _ = run.wait_message("drawn", timeout=60)
        seen = {}
        for at, text in run.messages():
            seen.setdefault(text.split(" ", 2)[0] if text.startswith("drawn") else text, at)
        times = {"total": (drawn_at - run.started_at) * 1000}
        # The program's answers to the page's requests up to the drawing.
        served = [float(text.split(" ")[2]) for at, text in run.messages()
                  if text.startswith("native served ") and at <= drawn_at]
        times["answers"] = len(served)
        times["serving"] = sum(served)
        times["longest answer"] = max(served, default=0.0)
        before = run.started_at
        for label, key in PHASES:
            at = seen.get(key, before)
            times[label] = (at - before) * 1000
            before = at
        return times
    finally:
        run.stop()


def main() -> int:
    for need in (sb.RELEASE_SHELL, sb.BARE, sb.HOOK, sb.RELEASE_DIST / "index.html"):
        if not need.exists():
            print(f"startup: {need} is not built (make native native-test)")
            return 1
    homes = [Path(tempfile.mkdtemp(prefix="bench-startup-")) for _ in range(3)]
    programs = [("shell", sb.RELEASE_SHELL, [], LOGIN_READY, homes[0]),
                ("floor", sb.BARE, ["--dist", sb.RELEASE_DIST], LOGIN_READY, homes[1]),
                ("trivial", sb.BARE, [], "#bare", homes[2])]
    launch: dict[str, list[dict[str, float]]] = {name: [] for name, *_ in programs}
    load_before = sb.machine_load()
    try:
        with sb.harness.Display() as display:
            for _, binary, args, selector, home in programs:
                one_start(binary, args, selector, display, home)
            for n in range(ROUNDS):
                order = programs[n % 3:] + programs[:n % 3]
                for name, binary, args, selector, home in order:
                    launch[name].append(one_start(binary, args, selector, display, home))
    except (RuntimeError, TimeoutError) as error:
        print(f"start-up: FAILED: {error}")
        return 1
    finally:
        for home in homes:
            shutil.rmtree(home, ignore_errors=True)

    def ratio_to(name):
        return sb.median(s["total"] / b["total"] for s, b in zip(launch["shell"], launch[name]))

    print(f"start-up, {ROUNDS} rounds in turn ({load_before} before, {sb.machine_load()} after)")
    for name in launch:
        xs = [t["total"] for t in launch[name]]
        steps = ", ".join(f"{label} {sb.median(t[label] for t in launch[name]):.0f}" for label, _ in PHASES)
        print(f"  {name:7} launch -> drawn: median {sb.median(xs):.0f} ms (min {min(xs):.0f}, max {max(xs):.0f}); "
              f"medians of the steps: {steps}")
        if DETAIL:
            runs = launch[name]
            print(f"          its scheme answers: {sb.median(t['answers'] for t in runs):.0f}, median "
                  f"{sb.median(t['serving'] for t in runs):.1f} ms in all (longest "
                  f"{sb.median(t['longest answer'] for t in runs):.1f} ms)")
    ratio = ratio_to("floor")
    print(f"  (login page drawn / the bare window's trivial page drawn: median {ratio_to('trivial'):.2f})")
    verdict = "ok" if ratio <= TARGET else "over target"
    print(f"  ratio shell / floor (the same login page): median {ratio:.2f} (target <= {TARGET}) {verdict}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
