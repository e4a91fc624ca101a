"""What scripts/install-deps.sh installs, depending on the Node.js at hand.

The script runs in a scratch copy of the repository with fake dpkg-query,
apt-get, apt-cache and node on a PATH of their own: apt-get only writes
down what it was asked, and installing nodejs puts a node of the
candidate's version on that PATH. With no Node.js that will do, nothing may
be installed: Debian 12's own nodejs (18) would be installed only to be
refused.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]

# The tools the script and the fakes use from the real system.
TOOLS = ["bash", "awk", "tr", "dirname", "touch", "cat", "chmod", "sed"]

FAKE_NODE = """#!/bin/bash
case "$1" in
  --version) echo "v{version}" ;;
  -p) echo "{major}" ;;
esac
"""

FAKES = {
    # Every package asked about is installed but those in FAKE_MISSING.
    "dpkg-query": """#!/bin/bash
shift 2
for p in "$@"; do
  [[ " $FAKE_MISSING " == *" $p "* ]] || echo "$p install ok installed"
done
""",
    "apt-get": """#!/bin/bash
echo "$*" >>"$FAKE_LOG"
if [ "$1" = install ] && [[ " $* " == *" nodejs "* ]]; then
  version=${FAKE_CANDIDATE#*:}; version=${version%%[-+~]*}
  sed -e "s/{version}/$version/" -e "s/{major}/${version%%.*}/" "$FAKE_NODE_TEMPLATE" >"$FAKE_BIN/node"
  chmod +x "$FAKE_BIN/node"
fi
""",
    "apt-cache": """#!/bin/bash
case "$1" in
  policy) printf 'nodejs:\\n  Installed: (none)\\n  Candidate: %s\\n  Version table:\\n' "$FAKE_CANDIDATE" ;;
  show) printf 'Package: nodejs\\nVersion: %s\\nProvides: %s\\nDescription: JavaScript\\n' \\
          "$FAKE_CANDIDATE" "$FAKE_PROVIDES" ;;
esac
""",
    "id": "#!/bin/bash\necho 0\n",
    "npm": '#!/bin/bash\necho "npm $*" >>"$FAKE_LOG"\n',
}

NODESOURCE_PROVIDES = "nodejs-dev, nodejs-doc, nodejs-legacy, npm"


class NodeBeforeAnythingIsInstalled(unittest.TestCase):
    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="install-deps-"))
        self.addCleanup(shutil.rmtree, self.tmp)

    def run_script(self, *, node, missing, candidate="(none)", provides=""):
        case = Path(tempfile.mkdtemp(dir=self.tmp))
        repo = case / "repo"
        (repo / "scripts").mkdir(parents=True)
        shutil.copy(REPO / "scripts/install-deps.sh", repo / "scripts")
        # npm has nothing to do: every lock file is older than its stamp.
        for folder in (repo, repo / "ui", repo / "tests"):
            (folder / "node_modules").mkdir(parents=True)
            for name in ("package.json", "package-lock.json"):
                (folder / name).write_text("{}\n", encoding="utf-8")
            stamp = folder / "node_modules/.install-stamp"
            stamp.touch()
            os.utime(stamp, (2**31, 2**31))
        bin_dir = case / "bin"
        bin_dir.mkdir()
        for tool in TOOLS:
            (bin_dir / tool).symlink_to(shutil.which(tool))
        for name, body in FAKES.items():
            (bin_dir / name).write_text(body, encoding="utf-8")
            (bin_dir / name).chmod(0o755)
        template = case / "node.template"
        template.write_text(FAKE_NODE, encoding="utf-8")
        if node is not None:
            (bin_dir / "node").write_text(FAKE_NODE.format(version=node, major=node.split(".")[0]), encoding="utf-8")
            (bin_dir / "node").chmod(0o755)
        log = case / "calls.log"
        log.touch()
        env = {
            "PATH": str(bin_dir),
            "HOME": str(case),
            "FAKE_BIN": str(bin_dir),
            "FAKE_LOG": str(log),
            "FAKE_NODE_TEMPLATE": str(template),
            "FAKE_MISSING": " ".join(missing),
            "FAKE_CANDIDATE": candidate,
            "FAKE_PROVIDES": provides,
        }
        result = subprocess.run(
            [shutil.which("bash"), str(repo / "scripts/install-deps.sh")],
            env=env,
            capture_output=True,
            text=True,
            timeout=60,
        )
        calls = log.read_text(encoding="utf-8").splitlines()
        return result, calls

    def test_what_is_installed(self):
        install = "install -y -q --no-install-recommends "
        # (what, node on the PATH, missing packages, apt's nodejs and what it
        # provides, exit code, apt-get calls, text in stderr)
        cases = [
            ("Node 20 on the PATH, nothing missing", "20.20.2", [], "(none)", "", 0, [], ""),
            (
                "Node 20 on the PATH: apt's nodejs and npm are not wanted",
                "20.20.2",
                ["cmake", "nodejs", "npm"],
                "18.20.4+dfsg-1~deb12u3",
                "",
                0,
                ["update -q", install + "cmake"],
                "",
            ),
            (
                "Node 18 on the PATH stops before apt is asked anything",
                "18.19.0",
                ["cmake"],
                "(none)",
                "",
                1,
                [],
                "/node is v18.19.0. Nothing was installed.",
            ),
            (
                "no Node, and apt offers Debian's 18",
                None,
                ["cmake", "nodejs", "npm"],
                "18.20.4+dfsg-1~deb12u3",
                "",
                1,
                ["update -q"],
                "there is none on the PATH, and apt offers nodejs 18.20.4+dfsg-1~deb12u3. Nothing was installed.",
            ),
            (
                "no Node, and apt knows no nodejs",
                None,
                ["nodejs", "npm"],
                "(none)",
                "",
                1,
                ["update -q"],
                "apt offers nodejs (none)",
            ),
            (
                "no Node, and NodeSource's 20, with npm inside",
                None,
                ["cmake", "nodejs", "npm"],
                "20.20.2-1nodesource1",
                NODESOURCE_PROVIDES,
                0,
                ["update -q", install + "cmake nodejs"],
                "",
            ),
            (
                "no Node, and a 22 with an epoch and a separate npm",
                None,
                ["nodejs", "npm"],
                "1:22.3.0-1",
                "",
                0,
                ["update -q", install + "nodejs npm"],
                "",
            ),
        ]
        for what, node, missing, candidate, provides, code, apt_calls, text in cases:
            with self.subTest(what):
                result, calls = self.run_script(node=node, missing=missing, candidate=candidate, provides=provides)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertEqual(calls, apt_calls)
                if text:
                    self.assertIn(text, result.stderr)
                    self.assertIn('README.md, "Node.js 20 on Debian 12"', result.stderr)
                else:
                    self.assertEqual(result.stderr, "")


if __name__ == "__main__":
    unittest.main()
