#!/usr/bin/env python3
"""cmake/ZephSourceTreeCheck.cmake on small git checkouts made in a temporary folder: what a test
run may and may not change between the record and the compare step.

Usage: source_tree_check_test.py PATH_TO_CMAKE PATH_TO_ZephSourceTreeCheck.cmake
"""

import os
import subprocess
import sys
import tempfile
import unittest

CMAKE = None
SCRIPT = None

COMMITTED = {
    "tests/data/editor/take.aif": "FORM",
    "tests/data/editor/._take 2.aif": "fork",
    "resources/DLOG/1.txt": "bounds 0 0 10 10\n",
    "editor/a.cpp": "int a;\n",
}


def write(root, path, text, mode="w"):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, mode) as f:
        f.write(text)


def git(root, *args):
    subprocess.run(["git", "-C", root, *args], check=True, capture_output=True)


class SourceTreeCheck(unittest.TestCase):
    def make_checkout(self, folder):
        for path, text in COMMITTED.items():
            write(folder, path, text)
        git(folder, "init", "-q")
        git(folder, "add", ".")
        git(folder, "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "fixture")
        # A change the developer made before the run: the run itself must not change it again.
        write(folder, "tests/data/editor/take.aif", "FORM edited")

    def run_step(self, folder, mode):
        return subprocess.run(
            [CMAKE, "-DMODE=" + mode, "-DSOURCE=" + folder, "-DSTATE=" + os.path.join(folder, "..", "state.txt"),
             "-P", SCRIPT], capture_output=True, text=True)

    def test_changes_during_the_run(self):
        # (what the run does, whether the compare step passes, a text its report must hold)
        cases = [
            ("nothing", lambda d: None, True, "as it was before the run"),
            ("rewrites a tracked fixture", lambda d: write(d, "tests/data/editor/._take 2.aif", "x", "a"), False,
             "._take 2.aif"),
            ("writes a new file beside a fixture", lambda d: write(d, "tests/data/editor/take.aif.ovw", "o"), False,
             "take.aif.ovw"),
            ("removes a resource", lambda d: os.remove(os.path.join(d, "resources/DLOG/1.txt")), False,
             "resources/DLOG/1.txt"),
            ("changes a file already changed before the run", lambda d: write(d, "tests/data/editor/take.aif", "!", "a"),
             False, "tests/data/editor/take.aif"),
            ("changes a source file outside the watched folders", lambda d: write(d, "editor/a.cpp", "int b;\n"), True,
             "as it was before the run"),
        ]
        for name, action, passes, report in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as top:
                folder = os.path.join(top, "src")
                os.makedirs(folder)
                self.make_checkout(folder)
                self.assertEqual(self.run_step(folder, "record").returncode, 0)
                action(folder)
                result = self.run_step(folder, "compare")
                self.assertEqual(result.returncode == 0, passes, result.stdout + result.stderr)
                self.assertIn(report, result.stdout + result.stderr)

    def test_outside_a_checkout_nothing_is_compared(self):
        with tempfile.TemporaryDirectory() as top:
            folder = os.path.join(top, "src")
            write(folder, "tests/data/x", "x")
            self.assertEqual(self.run_step(folder, "record").returncode, 0)
            write(folder, "tests/data/x", "y")
            result = self.run_step(folder, "compare")
            self.assertEqual(result.returncode, 0)
            self.assertIn("not a git checkout", result.stdout + result.stderr)

    def test_compare_without_a_record_fails(self):
        with tempfile.TemporaryDirectory() as top:
            folder = os.path.join(top, "src")
            os.makedirs(folder)
            self.make_checkout(folder)
            result = self.run_step(folder, "compare")
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("no recorded state", result.stderr)


if __name__ == "__main__":
    CMAKE, SCRIPT = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    unittest.main()
