"""A bench whose work cannot happen fails instead of passing.

Each bench is pointed at a build that is not there and must exit 1 saying
so, before it starts anything; `scripts/run-bench.sh` must fail when a bench
fails or a native bench is not built, and pass when every bench does. (That
a figure over its target exits 0 takes a real run: `BENCH_TARGET_SCALE=0.01
make bench`.)
"""

from __future__ import annotations

import os
import shutil
import stat
import subprocess
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
NOWHERE = "/nonexistent/bench-build"


def run(args, env=None, cwd=REPO):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True, timeout=120,
                          env={**os.environ, **(env or {})})


class BenchesWithoutABuildFail(unittest.TestCase):
    def test_each_bench(self):
        # (bench, command, settings that point it at a missing build)
        cases = [
            ("local import, shell", ["node", "bench/local-import.mjs"], {"BENCH_TEST_SHELL": NOWHERE}),
            ("local import, UI", ["node", "bench/local-import.mjs"],
             {"BENCH_UI": NOWHERE, "BENCH_ENGINES": "chromium"}),
            ("login to board", ["node", "bench/login-board.mjs"], {"BENCH_TEST_SHELL": NOWHERE}),
            ("table action", ["node", "bench/table-action.mjs"], {"BENCH_TEST_DIST": NOWHERE}),
            ("UI size", ["node", "bench/ui-size.mjs", NOWHERE], {}),
            ("start-up", ["python3", "bench/startup.py"], {"BENCH_SHELL": NOWHERE}),
            ("working day", ["python3", "bench/working-day.py"], {"BENCH_TEST_SHELL": NOWHERE}),
        ]
        for what, command, env in cases:
            with self.subTest(what):
                result = run(command, env)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(NOWHERE, result.stdout)
                self.assertRegex(result.stdout, r"FAILED|not built")


class TheBenchRunner(unittest.TestCase):
    """scripts/run-bench.sh in a scratch tree of stand-in benches."""

    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="run-bench-"))
        self.addCleanup(shutil.rmtree, self.tmp)
        (self.tmp / "scripts").mkdir()
        shutil.copy(REPO / "scripts/run-bench.sh", self.tmp / "scripts")
        (self.tmp / "bench").mkdir()
        (self.tmp / "bench/a.mjs").write_text("console.log('a ran')\n")
        (self.tmp / "bench/b.py").write_text("print('b ran')\n")

    def native_bench(self, code: int):
        path = self.tmp / "build-test/bench/bench_asset_serving"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(f"#!/bin/sh\necho native ran\nexit {code}\n")
        path.chmod(path.stat().st_mode | stat.S_IXUSR)

    def test_outcomes(self):
        # (what, the native bench's exit code or None when not built, a bench script that fails, exit code)
        cases = [
            ("every bench did its work", 0, None, 0),
            ("the native bench is not built", None, None, 1),
            ("the native bench fails", 1, None, 1),
            ("a bench script fails", 0, "c.mjs", 1),
        ]
        for what, native, failing, code in cases:
            with self.subTest(what):
                shutil.rmtree(self.tmp / "build-test", ignore_errors=True)
                for stale in self.tmp.glob("bench/c.*"):
                    stale.unlink()
                if native is not None:
                    self.native_bench(native)
                if failing:
                    (self.tmp / "bench" / failing).write_text("process.exitCode = 1\n")
                result = run([str(self.tmp / "scripts/run-bench.sh")], cwd=self.tmp)
                self.assertEqual(result.returncode, code, result.stdout + result.stderr)
                # The others ran all the same.
                self.assertIn("a ran", result.stdout)
                self.assertIn("b ran", result.stdout)
                if code:
                    self.assertIn("benches whose work did not happen", result.stdout)


if __name__ == "__main__":
    unittest.main()
