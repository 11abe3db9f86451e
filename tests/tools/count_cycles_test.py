#!/usr/bin/env python3
"""tools/count_cycles on small trees made in a temporary folder.

Usage: count_cycles_test.py PATH_TO_COUNT_CYCLES
"""

import os
import subprocess
import sys
import tempfile
import unittest

COUNTER = None

# x and y include each other (y by the bare name from its own folder): one cycle of two units. z and
# w only include x; x names w in a comment only. q and r in another folder include each other too, by
# their headers alone. In other/, o (its source and header) and p close a cycle through o's header.
# An untracked file that would close a cycle with z does not count.
TREE = {
    "editor/a/x.h": "#pragma once\n",
    "editor/a/x.cpp": '#include "editor/a/x.h"\n#include "editor/a/y.h"\n// #include "editor/a/w.h"\n',
    "editor/a/y.h": "#pragma once\n",
    "editor/a/y.cpp": '#include "y.h"\n#include "x.h"\n',
    "editor/a/z.cpp": '#include "editor/a/x.h"\n',
    "editor/a/w.cpp": '/* #include "editor/a/z.h" */\n#include "editor/a/x.h"\n',
    "editor/b/q.h": '#pragma once\n#include "editor/b/r.h"\n',
    "editor/b/r.h": '#pragma once\n#include "editor/b/q.h"\n',
    "other/o.cpp": '#include "other/p.h"\n',
    "other/p.h": '#include "other/o.h"\n',
    "other/o.h": "",
}
UNTRACKED = {"editor/a/x.inc": '#include "editor/a/z.h"\n', "editor/a/z.h": '#include "editor/a/x.h"\n'}


def count(root, *args):
    result = subprocess.run([sys.executable, COUNTER, "--root", root, *args], capture_output=True, text=True)
    return result.returncode, result.stdout.strip().split("\n")


class CountCyclesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        root = self.root = self.folder.name
        for path, text in TREE.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as handle:
                handle.write(text)
        subprocess.run(["git", "init", "-q", root], check=True)
        subprocess.run(["git", "-C", root, "add", "."], check=True)
        for path, text in UNTRACKED.items():
            with open(os.path.join(root, path), "w") as handle:
                handle.write(text)

    def tearDown(self):
        self.folder.cleanup()

    def test_cycles_of_the_folder_with_their_units(self):
        code, lines = count(self.root, "--list")
        self.assertEqual(code, 0, lines)
        self.assertEqual(lines, ["2 units in editor/a", "    editor/a/x", "    editor/a/y",
                                 "2 units in editor/b", "    editor/b/q", "    editor/b/r",
                                 "editor: 2 unit cycles, 4 units in them"])

    def test_another_folder(self):
        code, lines = count(self.root, "other")
        self.assertEqual(code, 0, lines)
        self.assertEqual(lines, ["2 units in other", "other: 1 unit cycles, 2 units in them"])


if __name__ == "__main__":
    COUNTER = sys.argv.pop(1)
    unittest.main()
