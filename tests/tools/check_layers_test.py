#!/usr/bin/env python3
"""tools/check_layers on small trees made in a temporary folder.

Usage: check_layers_test.py PATH_TO_CHECK_LAYERS
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = None

# The top README orders core below the peers app and editor; editor's own README orders its
# subfolders documents below shell.
TOP_README = "# Fixture\n\n```layers\ncore\napp editor\n```\n"
EDITOR_README = "Editor\n\n```layers\ndocuments\nshell\n```\n"

CLEAN = {
    "README.md": TOP_README,
    "editor/README.md": EDITOR_README,
    "core/c.h": "",
    "core/c.cpp": '#include "c.h"\n#include "core/c.h"\n',
    "app/x.h": "",
    "app/x.cpp": '#include "core/c.h"\n#include "app/x.h"\n',
    "editor/documents/d.h": "",
    "editor/documents/d.cpp": '#include "core/c.h"\n#include "editor/documents/d.h"\n',
    "editor/shell/s.h": "",
    # Lower within editor, and lower at the top level.
    "editor/shell/s.cpp": '#include "editor/documents/d.h"\n#include "core/c.h"\n#include <vector>\n',
    # Tests are not checked, and a header in no listed folder is ignored.
    "tests/t.cpp": '#include "editor/shell/s.h"\n',
    "core/uses_tools.cpp": '#include "tools/helper.h"\n',
    "tools/helper.h": "",
}

# The violations the checker must report on top of CLEAN, by file.
VIOLATING = {
    "editor/documents/d2.cpp": '// a higher layer within editor\n#include "editor/shell/s.h"\n',
    "core/c2.cpp": '#include "core/c.h"\n#include "app/x.h"\n',
    "app/y.cpp": '#include "editor/documents/d.h"\n',
}
EXPECTED = [
    "app/y.cpp:1: includes editor/documents/d.h (layer app may not include layer editor)",
    "core/c2.cpp:2: includes app/x.h (layer core may not include layer app)",
    "editor/documents/d2.cpp:2: includes editor/shell/s.h"
    " (layer editor/documents may not include layer editor/shell)",
]


def make_tree(root, files, tracked=None):
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)
    subprocess.run(["git", "init", "-q", root], check=True)
    subprocess.run(["git", "-C", root, "add", "--", *(tracked if tracked is not None else files)],
                   check=True)


def check(root):
    run = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
    return run.returncode, run.stdout.splitlines()


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name

    def tearDown(self):
        self.folder.cleanup()

    def test_clean_tree_passes(self):
        make_tree(self.root, CLEAN)
        code, lines = check(self.root)
        self.assertEqual(code, 0, lines)
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("no violations", lines[0])

    def test_each_violation_is_reported_with_its_layers(self):
        make_tree(self.root, {**CLEAN, **VIOLATING})
        code, lines = check(self.root)
        self.assertEqual(code, 1, lines)
        self.assertEqual(lines[:-1], EXPECTED)
        self.assertIn("3 violations", lines[-1])

    def test_a_library_that_links_a_higher_one_is_reported(self):
        # Each folder's CMakeLists.txt adds its library; documents links core (lower) and shell (higher).
        libraries = {
            "core/CMakeLists.txt": "add_library(core STATIC c.cpp)\n",
            "editor/shell/CMakeLists.txt": "add_library(shell STATIC s.cpp)\ntarget_link_libraries(shell PUBLIC core)\n",
            "editor/documents/CMakeLists.txt": "add_library(documents STATIC d.cpp)\n"
                                               "# a comment naming shell is no link\n"
                                               "target_link_libraries(documents PUBLIC core\n    shell Threads::Threads)\n",
        }
        make_tree(self.root, {**CLEAN, **libraries})
        code, lines = check(self.root)
        self.assertEqual(code, 1, lines)
        self.assertEqual(lines[:-1], ["editor/documents/CMakeLists.txt: documents links shell"
                                      " (layer editor/documents may not link layer editor/shell)"])
        self.assertIn("1 violation ", lines[-1])

    def test_without_a_layers_block_nothing_is_checked(self):
        files = {**CLEAN, **VIOLATING, "README.md": "# Fixture\n", "editor/README.md": "Editor\n"}
        make_tree(self.root, files)
        code, lines = check(self.root)
        self.assertEqual(code, 0, lines)
        self.assertEqual(lines, ["check_layers: no layer order found (no README.md holds a layers block)"])

    def test_an_untracked_readme_gives_no_order(self):
        files = {**CLEAN, **VIOLATING}
        make_tree(self.root, files, tracked=[f for f in files if not f.endswith("README.md")])
        code, lines = check(self.root)
        self.assertEqual(code, 0, lines)
        self.assertIn("no layer order found", lines[0])

    def test_a_missing_layer_folder_fails(self):
        make_tree(self.root, {**CLEAN, "README.md": TOP_README.replace("core\n", "core kernel\n")})
        code, lines = check(self.root)
        self.assertEqual(code, 1, lines)
        self.assertEqual(lines[0], "README.md:4: layer folder kernel does not exist")


if __name__ == "__main__":
    CHECKER = sys.argv.pop(1)
    unittest.main()
