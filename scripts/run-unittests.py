#!/usr/bin/env python3
"""Runs the Python test files of one folder, as `python3 -m unittest
discover` does, but fails when it finds no test at all: a folder whose
tests went missing must not pass with nothing run.

    scripts/run-unittests.py <folder> [-v]
"""

import os
import sys
import unittest


def main(argv: list[str]) -> int:
    args = [a for a in argv if a != "-v"]
    if len(args) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder = args[0]
    if not os.path.isdir(folder):
        print(f"no test folder {folder}", file=sys.stderr)
        return 1
    suite = unittest.defaultTestLoader.discover(folder, pattern="test_*.py", top_level_dir=folder)
    if suite.countTestCases() == 0:
        print(f"no tests found in {folder} (test_*.py)", file=sys.stderr)
        return 1
    result = unittest.TextTestRunner(verbosity=2 if "-v" in argv else 1).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
