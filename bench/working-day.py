#!/usr/bin/env python3
"""A working day, compressed: the test shell with the 500-table board (300
tables running), ticking, while the stand-in pushes at a steady rate table
patches (6 a second), billing notices (3 a second, each a billing reload)
and "dimmer" frames (1 a second) that the relay writes to a pty light
controller, which answers each. Reports how the memory of the shell's
processes (all of them: RSS, and PSS, which counts shared pages once), the
page's JavaScript heap and its DOM node count grew from the settled board
to the end, as ratios and in MB. Target: each at most 1.1 times its value
at the settled board. A ratio over it is printed as such: the memory of
the shell's processes swings by tens of MB with the other WebKit
processes of a busy machine.

The figures only mean something when the day's work happened, so the
verdict fails (exit 1) unless every push reached the page (the stand-in's
`sent` count, not the pushes tried), the controller answered every dimmer
frame, the stand-in got back an "ok" report for each, and every figure was
measured; so does a shell or page hook that is not built.

Every sample is taken right after a full garbage collection of the page's
JavaScript, which also gives the heap's size: a page cannot read either in
WebKitGTK, so the page hook loads a web process extension of the bench's
own (page_heap_extension.cpp) that does both on SIGUSR2. The baseline is
not the first drawn board itself: the page is still busy then, and a heap
read there can sit well above the one it settles at, which hides growth.
It is the first sample past the draw at which repeated collections agree.

    STANDIN_PORT=<n> python3 bench/working-day.py
      BENCH_DAY_SECONDS   the day's length (default 180)
      BENCH_REFUSE_UPGRADES=1   the stand-in refuses the push channel's
                          WebSocket upgrades: shows that the verdict fails
      BENCH_TEST_SHELL    another build of the test shell
      BENCH_TARGET_SCALE  scales the target (bench/lib/shellbench.py)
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
from harness import Standin  # noqa: E402  (tests/e2e/shell is on the path)

SECONDS = float(os.environ.get("BENCH_DAY_SECONDS", "180"))
PORT = int(os.environ.get("STANDIN_PORT", "8443"))
REFUSE_UPGRADES = os.environ.get("BENCH_REFUSE_UPGRADES") == "1"
SAMPLE_EVERY = 15.0
NODES_EVERY_MS = 5000
TARGET = sb.target(1.1)
PUSH_EVERY = 0.1  # one push per step; of ten steps: 6 patches, 3 billing notices, 1 dimmer frame
ACTIVE, TABLES = 300, 500
DIMMER_COM = "01 02 03"
DIMMER_BYTES = bytes.fromhex(DIMMER_COM)
ANSWER = b"\xaa\xbb"
# The baseline: collections a second apart after the draw, until three in a
# row lie within SETTLED of their least (or SETTLE_LIMIT s have passed).
SETTLE_EVERY, SETTLE_LIMIT, SETTLED = 1.0, 30.0, 0.01
CHANNEL_WAIT = 30.0  # for the push channel to be open before the day starts
REPORTS_WAIT = 10.0  # for the last reports past the day's end (the relay times out an answer after 2.5 s)


def process_tree(root: int) -> list[int]:
    children: dict[int, list[int]] = {}
    for pid, ppid, _ in sb.harness.processes():
        children.setdefault(ppid, []).append(pid)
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
    """The light controller: answers every whole dimmer frame it is sent, and
    counts what it answered and what it could not take as one."""

    def __init__(self, port_dir: str):
        super().__init__(port_dir)
        self.answered = 0
        self.stray = 0  # bytes that were not part of a dimmer frame
        self._pending = b""
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._stop.is_set():
            if select.select([self.master], [], [], 0.2)[0]:
                try:
                    self._take(os.read(self.master, 1024))
                except OSError:
                    return

    def _take(self, data: bytes):
        # A frame may come in pieces; it is answered once it is whole.
        self._pending += data
        while self._pending:
            if self._pending.startswith(DIMMER_BYTES):
                self._pending = self._pending[len(DIMMER_BYTES):]
                os.write(self.master, ANSWER)
                self.answered += 1
            elif DIMMER_BYTES.startswith(self._pending):
                return
            else:
                self.stray += 1
                self._pending = self._pending[1:]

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
    return {"type": "dimmer", "data": {"com": DIMMER_COM, "mode": "COM", "id": f"d{step}"}}


class Ledger:
    """What the day pushed, and what of it the stand-in says reached a page."""

    def __init__(self):
        self.tried = 0
        self.delivered = 0  # pushes that reached at least one open socket
        self.copies = 0  # sockets reached, summed over the pushes
        self.dimmer_ids: list[str] = []

    def record(self, pushed: dict, reply) -> None:
        self.tried += 1
        sent = reply.get("sent") if isinstance(reply, dict) else None
        if isinstance(sent, int) and sent > 0:
            self.delivered += 1
            self.copies += sent
        if pushed["type"] == "dimmer":
            self.dimmer_ids.append(pushed["data"]["id"])


def good_report_ids(reports: list[dict]) -> list[str]:
    """The ids of the dimmer reports that carry the controller's answer."""
    answer = " ".join(f"{b:02x}" for b in ANSWER)
    out = []
    for report in reports:
        data = (report.get("json") or {}).get("data") or {}
        if data.get("ok") is True and data.get("response") == answer:
            out.append(data.get("id"))
    return out


def work_faults(ledger: Ledger, answered: int, stray: int, report_ids: list[str], reports: int) -> list[str]:
    """Why the day's work did not happen as pushed; empty when it did."""
    faults = []
    if ledger.tried == 0:
        faults.append("nothing was pushed")
    if ledger.delivered < ledger.tried:
        faults.append(f"{ledger.tried - ledger.delivered} of {ledger.tried} pushes reached no page")
    if ledger.copies > ledger.delivered:
        faults.append(f"{ledger.copies - ledger.delivered} pushes reached more than one socket")
    dimmers = len(ledger.dimmer_ids)
    if dimmers == 0:
        faults.append("no dimmer frame was pushed")
    if answered != dimmers:
        faults.append(f"the controller answered {answered} of {dimmers} dimmer frames")
    if stray:
        faults.append(f"the controller got {stray} bytes that were no dimmer frame")
    missing = set(ledger.dimmer_ids) - set(report_ids)
    if missing:
        faults.append(f"{len(missing)} of {dimmers} dimmer frames got no answered report back")
    if reports != dimmers:
        faults.append(f"{reports} dimmer reports for {dimmers} dimmer frames")
    return faults


def settled_sample(run) -> tuple[list[float], tuple[float, dict]]:
    """Collections a second apart from the draw on, until the heap they leave
    stops moving: the heaps read on the way, and the sample to start from."""
    heaps: list[float] = []
    deadline = time.monotonic() + SETTLE_LIMIT
    while True:
        heap, mem = collected_sample(run)
        heaps.append(heap)
        last = heaps[-3:]
        if len(last) == 3 and max(last) - min(last) <= SETTLED * min(last):
            return heaps, (heap, mem)
        if time.monotonic() >= deadline:
            return heaps, (heap, mem)
        time.sleep(SETTLE_EVERY)


def push_channel_open(standin) -> bool:
    try:
        sb.harness.wait_until(lambda: standin.control("GET", "/sockets"), CHANNEL_WAIT, 0.1, "the push channel")
        return True
    except TimeoutError:
        return False


def wait_reports(standin, ledger: Ledger) -> list[dict]:
    """The dimmer reports, once one has come for every dimmer frame pushed or
    REPORTS_WAIT s have passed."""
    wanted = set(ledger.dimmer_ids)
    reports: list[dict] = []

    def all_in():
        nonlocal reports
        reports = standin.reports()
        return wanted <= set(good_report_ids(reports))
    try:
        sb.harness.wait_until(all_in, REPORTS_WAIT, 0.1, "a report for every dimmer frame")
    except TimeoutError:
        pass
    return reports


def mb(kb_or_bytes: float, unit: float) -> str:
    # Rounded first, so a change of a few kB reads +0.0, not -0.0.
    return f"{round(kb_or_bytes / unit, 1) + 0.0:+.1f} MB"


def main() -> int:
    missing = [str(binary) for binary in (sb.TEST_SHELL, sb.HOOK, sb.HEAP_EXTENSIONS) if not binary.exists()]
    if missing:
        print(f"working-day: FAILED: not built: {', '.join(missing)} (make native-test)")
        return 1
    load_before = sb.machine_load()
    ports = tempfile.mkdtemp(prefix="bench-day-ports-")
    data_home = Path(tempfile.mkdtemp(prefix="bench-day-data-"))
    standin = Standin(PORT).start()
    controller = AnsweringController(ports)
    run = None
    samples: list[tuple[float, float, dict]] = []
    nodes: list[tuple[float, int]] = []
    ledger = Ledger()
    reports: list[dict] = []
    try:
        standin.control("POST", "/board/fixture", {"name": "large", "tables": TABLES, "active": ACTIVE, "types": 5})
        if REFUSE_UPGRADES:
            standin.control("POST", "/upgrades", {"refuse": True})
            print("working day: the stand-in refuses WebSocket upgrades (BENCH_REFUSE_UPGRADES=1)", flush=True)
        money = [t["number"] for t in standin.control("GET", "/board/state")["tables"] if t["order_id"] != "0"]
        with sb.harness.Display("1440x900") as display:
            run = sb.HookedRun(sb.TEST_SHELL, display, page_script(money), data_home, env={
                "SHELL_TEST_IGNORE_TLS_ERRORS": "1",
                "SHELL_TEST_PORT_DIR": ports,
                "PLUV_PAGE_HOOK_EXTENSIONS": str(sb.HEAP_EXTENSIONS),
            }).start()
            _, text = run.wait_message("board ", timeout=120)
            print(f"working day: board of {TABLES} tables drawn {float(text.split()[1]):.0f} ms after the login press",
                  flush=True)
            drawn = time.monotonic()
            settling, baseline = settled_sample(run)
            baseline_at = time.monotonic()
            print(f"  heap after collections from the draw on, MB: {', '.join(f'{h / 1e6:.2f}' for h in settling)}"
                  f" (baseline {baseline_at - drawn:.0f} s past the draw)", flush=True)
            if not push_channel_open(standin):
                print(f"  no push channel open {CHANNEL_WAIT:.0f} s past the baseline; the day goes on without one",
                      flush=True)
            start = time.monotonic()
            samples.append((0.0, *baseline))
            next_sample = start + SAMPLE_EVERY
            step = 0
            while time.monotonic() - start < SECONDS or step % 10:
                pushed = frame(step)
                ledger.record(pushed, standin.push(pushed))
                step += 1
                now = time.monotonic()
                if now >= next_sample:
                    samples.append((now - start, *collected_sample(run)))
                    next_sample += SAMPLE_EVERY
                time.sleep(max(0.0, start + step * PUSH_EVERY - time.monotonic()))
            # The last billing reloads land, and the page counts its nodes once more.
            time.sleep(NODES_EVERY_MS / 1000 + 0.5)
            samples.append((time.monotonic() - start, *collected_sample(run)))
            # The counts from the baseline on (the hook stamps them with the same clock).
            nodes = [(at - start, int(t.split()[1])) for at, t in run.messages()
                     if t.startswith("nodes ") and at >= baseline_at]
            reports = wait_reports(standin, ledger)
    finally:
        if run:
            run.stop()
        controller.unplug()
        standin.stop()
        shutil.rmtree(ports, ignore_errors=True)
        shutil.rmtree(data_home, ignore_errors=True)

    report_ids = good_report_ids(reports)
    faults = work_faults(ledger, controller.answered, controller.stray, report_ids, len(reports))
    first, last = samples[0][2], samples[-1][2]
    print(f"  {SECONDS:.0f} s: {ledger.tried} pushes tried, {ledger.delivered} delivered "
          f"(to {ledger.copies} sockets in all); {len(ledger.dimmer_ids)} dimmer frames, "
          f"{controller.answered} answered by the controller, {len(report_ids)} answered reports back "
          f"({len(reports)} reports in all); {load_before} before, {sb.machine_load()} after")
    print("  memory, MB (RSS / PSS) at the baseline -> end:")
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
    # label, values at the end, value at the baseline, how a difference is printed
    measures = (
        ("memory (RSS, all processes)", [total(m, "rss") for _, _, m in late], total(first, "rss"),
         lambda d: mb(d, 1024)),
        ("memory (PSS, all processes)", [total(m, "pss") for _, _, m in late], total(first, "pss"),
         lambda d: mb(d, 1024)),
        ("JavaScript heap", [heap for _, heap, _ in late], samples[0][1], lambda d: mb(d, 1e6)),
        ("DOM nodes", late_nodes, nodes[0][1] if nodes else 0, lambda d: f"{d:+.0f} nodes"),
    )
    within = True
    for label, values, at_first, growth in measures:
        if not values or not at_first:
            print(f"  ratio {label} end / baseline: not measured")
            faults.append(f"the {label} was not measured")
            continue
        median, last_one = sb.median(values) / at_first, values[-1] / at_first
        within = within and max(median, last_one) <= TARGET
        verdict = "not judged" if faults else "ok" if max(median, last_one) <= TARGET else "over target"
        print(f"  ratio {label} end / baseline: median {median:.2f} ({growth(sb.median(values) - at_first)}) "
              f"over the last minute's {len(values)} samples, last {last_one:.2f} ({growth(values[-1] - at_first)}) "
              f"(target <= {TARGET}) {verdict}")
    if faults:
        print("  the day's work did not happen: " + "; ".join(faults))
        print("  verdict: FAILED (the figures above do not measure the day they were meant to)")
        return 1
    print(f"  verdict: {'ok' if within else 'over target'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
