#!/usr/bin/env python3
"""A working day, compressed: the test shell with the 500-table board (300
tables running), ticking, while the stand-in pushes at a steady rate table
patches (6 a second), billing notices (3 a second, each a billing reload)
and "dimmer" frames (1 a second) that the relay writes to a pty light
controller, which answers each. Reports how the memory of the shell's
processes (all of them: RSS, and PSS, which counts shared pages once), the
page's JavaScript heap and its DOM node count grew from the first drawn
board to the end. Target: each at most 1.1 times its value at the first
drawn board.

Every sample is taken right after a full garbage collection of the page's
JavaScript, which also gives the heap's size: a page cannot read either in
WebKitGTK, so the page hook loads a web process extension of the bench's
own (page_heap_extension.cpp) that does both on SIGUSR2.

    STANDIN_PORT=<n> python3 bench/working-day.py   # BENCH_DAY_SECONDS (default 180); BENCH_TEST_SHELL
"""

from __future__ import annotations

import json
import os
import select
import shutil
import signal
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "lib"))
import shellbench as sb  # noqa: E402
from test_light_relay import Standin  # noqa: E402  (tests/e2e/shell is on the path)

SECONDS = float(os.environ.get("BENCH_DAY_SECONDS", "180"))
PORT = int(os.environ.get("STANDIN_PORT", "8443"))
SAMPLE_EVERY = 15.0
NODES_EVERY_MS = 5000
TARGET = 1.1
PUSH_EVERY = 0.1  # one push per step; of ten steps: 6 patches, 3 billing notices, 1 dimmer frame
ACTIVE, TABLES = 300, 500


def process_tree(root: int) -> list[int]:
    children: dict[int, list[int]] = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        ppid = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(ppid, []).append(int(entry.name))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def memory(root: int) -> dict[str, dict[str, int]]:
    """kB of RSS and PSS per process name, for the whole tree."""
    out: dict[str, dict[str, int]] = {}
    for pid in process_tree(root):
        try:
            name = Path(f"/proc/{pid}/comm").read_text().strip()
            fields = {}
            for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines()[1:]:
                key, value = line.split(":", 1)
                fields[key] = int(value.split()[0])
        except (OSError, ValueError, IndexError):
            continue
        entry = out.setdefault(name, {"rss": 0, "pss": 0})
        entry["rss"] += fields.get("Rss", 0)
        entry["pss"] += fields.get("Pss", 0)
    return out


def total(sample: dict, key: str) -> int:
    return sum(v[key] for v in sample.values())


def web_process(root: int) -> int:
    for pid in process_tree(root):
        try:
            if Path(f"/proc/{pid}/comm").read_text().startswith("WebKitWebProces"):
                return pid
        except OSError:
            continue
    raise RuntimeError("the shell has no web process")


def collected_sample(run) -> tuple[float, dict]:
    """The page's JavaScript heap (bytes) right after a full collection, and
    then the memory of every process."""
    def heaps():
        return [t for _, t in run.messages() if t.startswith("web heap ")]
    before = len(heaps())
    os.kill(web_process(run.proc.pid), signal.SIGUSR2)
    line = sb.harness.wait_until(lambda: heaps()[before] if len(heaps()) > before else None, 30, 0.02,
                                 "the page's heap after a collection")
    return float(line.split()[2]), memory(run.proc.pid)


class AnsweringController(sb.harness.PtyController):
    """The light controller: answers every frame it is sent."""

    def __init__(self, port_dir: str):
        super().__init__(port_dir)
        self.answered = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._stop.is_set():
            if select.select([self.master], [], [], 0.2)[0]:
                try:
                    os.read(self.master, 1024)
                    os.write(self.master, b"\xaa\xbb")
                    self.answered += 1
                except OSError:
                    return

    def unplug(self):
        self._stop.set()
        self._thread.join(2)
        super().unplug()


def page_script(money: list[str]) -> str:
    template = (sb.REPO / "bench" / "lib" / "board-page.js").read_text()
    return template.replace("/*ARGS*/", f"{TABLES}, {json.dumps(money)}, {NODES_EVERY_MS}, 500")


def frame(step: int) -> dict:
    """The push of one step. Patches open an idle table and close it again
    with the next one, so after every ten steps the board is as it began."""
    kind = step % 10
    if kind < 6:
        patch = step // 10 * 6 + kind
        n = ACTIVE + (patch // 2) % (TABLES - ACTIVE)
        return {"type": "table_update", "data": {"id": str(10000 + n), "status": 2 if patch % 2 == 0 else 1}}
    if kind < 9:
        n = (step // 10 * 3 + kind - 6) % ACTIVE
        return {"type": "table_billing",
                "data": {"table_id": str(10000 + n), "order_id": f"o-{10000 + n}", "billing_id": f"b-{10000 + n}"}}
    return {"type": "dimmer", "data": {"com": "01 02 03", "mode": "COM", "id": f"d{step}"}}


def main():
    for binary in (sb.TEST_SHELL, sb.HOOK):
        if not binary.exists():
            print(f"working-day: {binary} is not built (make native-test)")
            return
    load_before = sb.machine_load()
    ports = tempfile.mkdtemp(prefix="bench-day-ports-")
    data_home = Path(tempfile.mkdtemp(prefix="bench-day-data-"))
    standin = Standin(PORT).start()
    controller = AnsweringController(ports)
    run = None
    samples: list[tuple[float, float, dict]] = []
    nodes: list[tuple[float, int]] = []
    sent = 0
    try:
        standin.control("POST", "/board/fixture", {"name": "large", "tables": TABLES, "active": ACTIVE, "types": 5})
        money = [t["number"] for t in standin.control("GET", "/board/state")["tables"] if t["order_id"] != "0"]
        with sb.harness.Display("1440x900") as display:
            run = sb.HookedRun(sb.TEST_SHELL, display, page_script(money), data_home, env={
                "SHELL_TEST_IGNORE_TLS_ERRORS": "1",
                "SHELL_TEST_PORT_DIR": ports,
                "PLUV_PAGE_HOOK_EXTENSIONS": str(sb.HEAP_EXTENSIONS),
            }).start()
            board_at, text = run.wait_message("board ", timeout=120)
            print(f"working day: board of {TABLES} tables drawn {float(text.split()[1]):.0f} ms after the login press",
                  flush=True)
            start = time.monotonic()
            samples.append((0.0, *collected_sample(run)))
            next_sample = start + SAMPLE_EVERY
            step = 0
            while time.monotonic() - start < SECONDS or step % 10:
                standin.push(frame(step))
                sent += 1
                step += 1
                now = time.monotonic()
                if now >= next_sample:
                    samples.append((now - start, *collected_sample(run)))
                    next_sample += SAMPLE_EVERY
                time.sleep(max(0.0, start + step * PUSH_EVERY - time.monotonic()))
            # The last billing reloads land, and the page counts its nodes once more.
            time.sleep(NODES_EVERY_MS / 1000 + 0.5)
            samples.append((time.monotonic() - start, *collected_sample(run)))
            nodes = [(at - board_at, int(t.split()[1])) for at, t in run.messages() if t.startswith("nodes ")]
            reports = len(standin.reports())
    finally:
        if run:
            run.stop()
        controller.unplug()
        standin.stop()
        shutil.rmtree(ports, ignore_errors=True)
        shutil.rmtree(data_home, ignore_errors=True)

    first, last = samples[0][2], samples[-1][2]
    print(f"  {SECONDS:.0f} s, {sent} pushes ({reports} dimmer reports back, {controller.answered} answers); "
          f"{load_before} before, {sb.machine_load()} after")
    print("  memory, MB (RSS / PSS) at the first drawn board -> end:")
    for name in sorted(set(first) | set(last)):
        a, b = first.get(name, {"rss": 0, "pss": 0}), last.get(name, {"rss": 0, "pss": 0})
        print(f"    {name:22} {a['rss'] / 1024:7.1f} / {a['pss'] / 1024:7.1f} -> {b['rss'] / 1024:7.1f} / {b['pss'] / 1024:7.1f}")
    print("  trend of the total PSS, MB: " + ", ".join(f"{at:.0f}s {total(m, 'pss') / 1024:.0f}" for at, _, m in samples))
    print("  trend of the JavaScript heap, MB: " + ", ".join(f"{at:.0f}s {heap / 1e6:.1f}" for at, heap, _ in samples))
    print("  DOM nodes: " + ", ".join(f"{at:.0f}s {n}" for at, n in nodes))
    # "At the end" is the last minute: its median, and the last sample on its own.
    end_from = samples[-1][0] - 60
    late = [s for s in samples if s[0] >= end_from]
    late_nodes = [n for at, n in nodes if at >= nodes[-1][0] - 60] if nodes else []
    measures = (
        ("memory (RSS, all processes)", [total(m, "rss") for _, _, m in late], total(first, "rss")),
        ("memory (PSS, all processes)", [total(m, "pss") for _, _, m in late], total(first, "pss")),
        ("JavaScript heap", [heap for _, heap, _ in late], samples[0][1]),
        ("DOM nodes", late_nodes, nodes[0][1] if nodes else 0),
    )
    for label, values, at_first in measures:
        if not values or not at_first:
            print(f"  ratio {label} end / first drawn board: not measured")
            continue
        median, last_one = sb.median(values) / at_first, values[-1] / at_first
        verdict = "ok" if max(median, last_one) <= TARGET else "over target"
        print(f"  ratio {label} end / first drawn board: median {median:.2f} over the last minute's "
              f"{len(values)} samples, last {last_one:.2f} (target <= {TARGET}) {verdict}")


if __name__ == "__main__":
    main()
