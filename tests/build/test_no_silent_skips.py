"""A test suite that finds nothing to run fails instead of passing.

Each runner `make test` uses is given an empty set of tests (or one that
does not match anything) and must fail; the Python runner must still pass a
folder with a passing test and fail one with a failing test.
"""

from __future__ import annotations

import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]

PASSING = "import unittest\n\nclass T(unittest.TestCase):\n    def test_ok(self):\n        pass\n"
FAILING = "import unittest\n\nclass T(unittest.TestCase):\n    def test_bad(self):\n        self.fail('bad')\n"


def run(args, cwd=REPO):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True, timeout=120)


class EmptySuitesFail(unittest.TestCase):
    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="no-silent-skips-"))
        self.addCleanup(shutil.rmtree, self.tmp)

    def test_python_runner(self):
        # (what, files in the folder, exit code, text expected in stderr)
        cases = [
            ("no folder", None, 1, "no test folder"),
            ("an empty folder", {}, 1, "no tests found"),
            ("no file named test_*.py", {"check_a.py": PASSING}, 1, "no tests found"),
            ("a passing test", {"test_a.py": PASSING}, 0, "OK"),
            ("a failing test", {"test_a.py": PASSING, "test_b.py": FAILING}, 1, "FAILED"),
        ]
        for i, (what, files, code, text) in enumerate(cases):
            with self.subTest(what):
                folder = self.tmp / f"case{i}"
                if files is not None:
                    folder.mkdir()
                    for name, body in files.items():
                        (folder / name).write_text(body, encoding="utf-8")
                result = run([str(REPO / "scripts/run-unittests.py"), str(folder)])
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(text, result.stderr)

    def test_ctest_with_no_tests(self):
        result = run(["ctest", "--no-tests=error", "--test-dir", str(self.tmp)])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("No tests were found", result.stdout + result.stderr)

    def test_browser_runner_with_no_specs(self):
        runner = self.tmp / "e2e/run-browser.mjs"
        (self.tmp / "e2e/browser").mkdir(parents=True)
        shutil.copy(REPO / "tests/e2e/run-browser.mjs", runner)
        result = run(["node", str(runner)])
        self.assertEqual(result.returncode, 1)
        self.assertIn("no browser specs found", result.stderr)

    def test_vitest_with_no_matching_file(self):
        result = run(["npm", "--prefix", "ui", "run", "test", "--silent", "--", "no-such-test-file"])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("No test files found", result.stdout + result.stderr)


class EveryCtestCallRefusesNoTests(unittest.TestCase):
    def test_scripts_and_makefile(self):
        files = [*sorted((REPO / "scripts").glob("*.sh")), REPO / "Makefile", REPO / ".ci/run"]
        calls = []
        for path in files:
            for n, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                code = line.split("#", 1)[0]
                if re.search(r"(^|[\s(\"'])ctest\s", code):
                    calls.append((f"{path.relative_to(REPO)}:{n}", code))
        self.assertTrue(calls, "no ctest call found")
        for where, code in calls:
            self.assertIn("--no-tests=error", code, where)


if __name__ == "__main__":
    unittest.main()
