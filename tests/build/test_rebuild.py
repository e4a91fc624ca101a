"""Which build steps a change brings about, and that nothing else is redone.

The make rules are checked with ``make -n`` in a scratch copy of the
Makefile, the scripts and ui/ (without its packages), first marked up to
date with ``make -t``: cheap, and independent of the real build's state.
The Ninja side is checked on the real test build when there is one: the
embedded asset table depends on every file of the UI build, and a second
build of the shell finds nothing to do.

Standard library only; run with ``scripts/run-unittests.py tests/build``.
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]

# The commands of the Makefile's steps, as `make -n` prints them.
STEPS = {
    "typecheck": re.compile(r"npm --prefix ui run typecheck$"),
    "dist": re.compile(r"npm --prefix ui run build:fast$"),
    "dist-standin": re.compile(r"npm --prefix ui run build:fast -- --outDir \.\./dist-standin$"),
    "configure": re.compile(r"^cmake -S \. -B build "),
    "configure-test": re.compile(r"^cmake -S \. -B build-test "),
    "release shell": re.compile(r"^cmake --build build$"),
    "test build": re.compile(r"^cmake --build build-test$"),
    "test shell": re.compile(r"^cmake --build build-test --target pluv-sass$"),
    "configure-asan": re.compile(r"^cmake -S \. -B build-asan "),
    "configure-tsan": re.compile(r"^cmake -S \. -B build-tsan "),
    "configure-lint": re.compile(r"^cmake -S \. -B build-lint "),
    "asan build": re.compile(r"^cmake --build build-asan --target shell_tests serial_tests$"),
    "tsan build": re.compile(r"^cmake --build build-tsan --target shell_tests serial_tests$"),
    "lint": re.compile(r"^scripts/lint\.sh build-lint$"),
}

# Settings a surrounding make or shell would otherwise pass in.
INHERITED = {"MAKEFLAGS", "MFLAGS", "GNUMAKEFLAGS", "MAKELEVEL", "MAKEOVERRIDES", "STANDIN_PORT"}
AGE = 1000  # seconds every file is moved into the past once marked up to date

VUE = "ui/board/FeeItemSwipe.vue"


def edit(rel):
    def change(root: Path):
        with open(root / rel, "a", encoding="utf-8") as f:
            f.write("\n")
    return change


def add_with_old_time(rel):
    def change(root: Path):
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("<template><p>new</p></template>\n", encoding="utf-8")
        old = path.stat().st_mtime - 10 * AGE
        os.utime(path, (old, old))
    return change


def remove(rel):
    return lambda root: (root / rel).unlink()


UI_REBUILD_RUN = {"typecheck", "dist-standin", "test shell"}
# The sanitizer builds hand their inputs to Ninja, and their tests need no UI.
SANITIZER_BUILDS = {"asan build", "tsan build"}
UI_REBUILD_TEST = {"typecheck", "dist", "dist-standin", "release shell", "test build"} | SANITIZER_BUILDS
NOTHING_RUN = {"test shell"}
NOTHING_TEST = {"release shell", "test build"} | SANITIZER_BUILDS
# The linters read the sources themselves: no build but the compile
# database's configuration, and that once.
LINT = {"lint"}

# (what, change to the scratch copy, goal, environment, steps expected)
CASES = [
    ("nothing changed", None, "run", {}, NOTHING_RUN),
    ("nothing changed", None, "test", {}, NOTHING_TEST),
    ("a .vue file edited", edit(VUE), "run", {}, UI_REBUILD_RUN),
    ("a .vue file edited", edit(VUE), "test", {}, UI_REBUILD_TEST),
    ("index.html edited", edit("ui/index.html"), "run", {}, UI_REBUILD_RUN),
    ("the lock file edited", edit("ui/package-lock.json"), "run", {}, UI_REBUILD_RUN),
    ("a file added with an old time", add_with_old_time("ui/board/Extra.vue"), "run", {}, UI_REBUILD_RUN),
    ("a .env file added with an old time", add_with_old_time("ui/.env.production"), "test", {}, UI_REBUILD_TEST),
    ("a file removed", remove(VUE), "run", {}, UI_REBUILD_RUN),
    ("an installed package changed", add_with_old_time("ui/node_modules/some-pkg/index.js"), "run", {}, NOTHING_RUN),
    # The test shell is built for the stand-in's address too, so it is
    # configured again.
    ("another stand-in port", None, "run", {"STANDIN_PORT": "9999"}, {"dist-standin", "configure-test", "test shell"}),
    ("another stand-in port", None, "test", {"STANDIN_PORT": "9999"},
     {"dist-standin", "configure-test", "release shell", "test build"} | SANITIZER_BUILDS),
    ("a VITE_ setting", None, "test", {"VITE_APP_TITLE": "x"},
     {"dist", "dist-standin", "release shell", "test build"} | SANITIZER_BUILDS),
    ("nothing changed", None, "lint", {}, LINT),
    ("a .vue file edited", edit(VUE), "lint", {}, LINT),
    ("another stand-in port", None, "lint", {"STANDIN_PORT": "9999"}, LINT),
    ("no ASan configuration", remove("build-asan/build.ninja"), "test", {}, NOTHING_TEST | {"configure-asan"}),
    ("no TSan configuration", remove("build-tsan/build.ninja"), "test", {}, NOTHING_TEST | {"configure-tsan"}),
    ("no lint configuration", remove("build-lint/build.ninja"), "lint", {}, LINT | {"configure-lint"}),
    # The stand-in build sets the server addresses itself.
    ("VITE_API_BASE_URL set", None, "run", {"VITE_API_BASE_URL": "https://example.test"}, NOTHING_RUN),
    ("VITE_SOCKET_URL set", None, "run", {"VITE_SOCKET_URL": "wss://example.test/socket"}, NOTHING_RUN),
    # The release's UI is built for the server; the shell itself names none,
    # so it is not configured again.
    ("VITE_API_BASE_URL set", None, "test", {"VITE_API_BASE_URL": "https://example.test"},
     NOTHING_TEST | {"dist"}),
]


def base_env():
    return {k: v for k, v in os.environ.items() if k not in INHERITED and not k.startswith("VITE_")}


def make(root: Path, *args, env=None):
    return subprocess.run(["make", "--no-print-directory", *args], cwd=root, env=env or base_env(),
                          capture_output=True, text=True, timeout=60)


def steps(dry_run_output: str) -> set[str]:
    lines = dry_run_output.splitlines()
    return {name for name, pattern in STEPS.items() if any(pattern.search(line) for line in lines)}


class MakeRules(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        """A scratch copy in which every step is done, its files older than now."""
        cls.tmp = tempfile.TemporaryDirectory(prefix="rebuild-rules-")
        root = cls.built = Path(cls.tmp.name) / "built"
        root.mkdir()
        shutil.copy2(REPO / "Makefile", root)
        shutil.copytree(REPO / "scripts", root / "scripts")
        shutil.copytree(REPO / "ui", root / "ui", ignore=shutil.ignore_patterns("node_modules"))
        for d in ("dist", "dist-standin", "build", "build-test", "build-asan", "build-tsan", "build-lint"):
            (root / d).mkdir()
        touched = make(root, "-t", "test", "lint")
        if touched.returncode != 0:
            cls.tmp.cleanup()
            raise AssertionError(touched.stderr)
        for path in root.rglob("*"):
            st = path.stat()
            os.utime(path, ns=(st.st_atime_ns - AGE * 10**9, st.st_mtime_ns - AGE * 10**9))
        cls.pristine = Path(cls.tmp.name) / "pristine"
        shutil.copytree(root, cls.pristine)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def scratch_built(self) -> Path:
        """The built scratch tree as it was, times kept. It stays in its
        place: the test build's CMake settings name that folder."""
        root = self.built
        shutil.rmtree(root)
        shutil.copytree(self.pristine, root)
        return root

    def test_steps_after_a_change(self):
        for what, change, goal, env, expected in CASES:
            with self.subTest(what, goal=goal, env=env):
                root = self.scratch_built()
                if change:
                    change(root)
                dry = make(root, "-n", goal, env={**base_env(), **env})
                self.assertEqual(dry.returncode, 0, dry.stderr)
                self.assertEqual(steps(dry.stdout), expected, dry.stdout)

    def test_stand_in_build_uses_the_port(self):
        root = self.scratch_built()
        env = {**base_env(), "STANDIN_PORT": "9999", "VITE_SOCKET_URL": "wss://elsewhere.test/socket"}
        dry = make(root, "-n", "run", env=env)
        lines = [l for l in dry.stdout.splitlines() if STEPS["dist-standin"].search(l)]
        self.assertEqual(len(lines), 1, dry.stdout)
        line = lines[0]
        self.assertIn("VITE_API_BASE_URL=https://127.0.0.1:9999 ", line)
        # Its push channel follows the API's address, as a release's does:
        # no socket address of its own, nor one from the environment.
        self.assertIn(" VITE_SOCKET_URL= ", line)
        self.assertNotIn("elsewhere.test", line)

    def test_release_names_no_server_address(self):
        # The page's calls to its server are CORS-checked as any page's, so
        # the release shell needs no word of the address; it is named empty
        # whatever the UI is built for, so a cached one from an earlier
        # configuration goes.
        url = "https://api.example.test/base?a=1&b=2"
        cases = [
            ("on the command line", ["VITE_API_BASE_URL=" + url], {}),
            ("in the environment", [], {"VITE_API_BASE_URL": url}),
            ("not set", [], {}),
        ]
        for what, args, env in cases:
            with self.subTest(what):
                root = self.scratch_built()
                (root / "build" / "build.ninja").unlink()
                dry = make(root, "-n", "native", *args, env={**base_env(), **env})
                self.assertEqual(dry.returncode, 0, dry.stderr)
                lines = [l for l in dry.stdout.splitlines() if STEPS["configure"].search(l)]
                self.assertEqual(len(lines), 1, dry.stdout)
                self.assertRegex(lines[0], r" -DSHELL_API_BASE_URL=(\s|$)")
                self.assertNotIn("example.test", lines[0])
                self.assertEqual(lines[0].count("SHELL_API_BASE_URL"), 1, lines[0])

    def test_settled_after_the_rebuild(self):
        # Stamps that were rewritten on every read would rebuild every time.
        root = self.scratch_built()
        edit(VUE)(root)
        env = {**base_env(), "STANDIN_PORT": "9999", "VITE_APP_TITLE": "x"}
        self.assertEqual(make(root, "-t", "test", env=env).returncode, 0)
        self.assertEqual(steps(make(root, "-n", "test", env=env).stdout), NOTHING_TEST)


BUILD_TEST = REPO / "build-test"


@unittest.skipUnless((BUILD_TEST / "build.ninja").is_file(), "no test build (make test builds it)")
class NinjaRules(unittest.TestCase):
    def asset_dir(self) -> Path:
        cache = (BUILD_TEST / "CMakeCache.txt").read_text(encoding="utf-8")
        return Path(re.search(r"^SHELL_ASSET_DIR:PATH=(.*)$", cache, re.M).group(1))

    def test_asset_table_depends_on_every_ui_file(self):
        query = subprocess.run(["ninja", "-C", str(BUILD_TEST), "-t", "query", "src/pluv-sass_assets.cpp"],
                               capture_output=True, text=True, check=True).stdout
        asset_dir = self.asset_dir()
        inputs = {Path(l.strip()) for l in query.splitlines() if l.strip().startswith(str(asset_dir) + "/")}
        files = {p for p in asset_dir.rglob("*") if p.is_file()}
        self.assertIn(asset_dir / "index.html", files)
        self.assertEqual(inputs, files)

    def test_second_shell_build_does_nothing(self):
        build = ["cmake", "--build", str(BUILD_TEST), "--target", "pluv-sass"]
        subprocess.run(build, capture_output=True, check=True, timeout=600)
        again = subprocess.run(build, capture_output=True, text=True, check=True, timeout=600)
        self.assertIn("no work to do", again.stdout)


if __name__ == "__main__":
    unittest.main()
