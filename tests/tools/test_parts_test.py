#!/usr/bin/env python3
"""cmake/ZephTestParts.cmake in a temporary folder: the CTest entries a test program made of parts
gets, from a stand-in program whose listing names each test's source.

Usage: test_parts_test.py PATH_TO_CTEST PATH_TO_ZephTestParts.cmake
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

CTEST = None
SCRIPT = None

# The stand-in program's tests: (suite, test, source). Shared's tests are in two parts' sources, as
# a fixture from a shared header is; e.cpp is in no part. c.cpp is named relative to the top of the
# build tree, as a compiler cache that rewrites absolute paths leaves a source compiled alone.
TESTS = [
    ("A", "x", "a.cpp"), ("A", "y", "a.cpp"), ("Shared", "s1", "a.cpp"),
    ("B", "p", "b.cpp"), ("B", "q", "b.cpp"), ("Shared", "s2", "b.cpp"),
    ("Inst/Param", "Run/0", "b.cpp"), ("Inst/Param", "Run/1", "b.cpp"),
    ("C", "m", "../c.cpp"), ("C", "n", "../c.cpp"),
    ("Long", "t1", "d.cpp"), ("Short", "t2", "d.cpp"), ("Short2", "t3", "d.cpp"),
    ("E", "z", "e.cpp"),
]

# The parts: name, mode, sources, suites alone, environment of its own.
PARTS = [
    ("p_all", "all", ["a.cpp"], [], []),
    ("p_suite", "suite", ["b.cpp"], [], ["EXTRA=1", "HOME=/given"]),
    ("p_test", "test", ["c.cpp"], [], []),
    ("p_alone", "suite", ["d.cpp"], ["Long"], []),
    ("p_empty", "all", ["f.cpp"], [], []),
]

# The entries a built program gets, with the filter each runs.
EXPECTED = {
    "p_all": "A.*:Shared.s1",
    "p_suite.B": "B.*",
    "p_suite.Shared": "Shared.s2",
    "p_suite.Inst/Param": "Inst/Param.*",
    "p_test.C.m": "C.m",
    "p_test.C.n": "C.n",
    "p_alone.Long": "Long.*",
    "p_alone": "Short.*:Short2.*",
    "prog": "E.*",
}

# A program that writes its listing where --gtest_output names, as GoogleTest does (which writes each
# / of a name or path as \/).
PROGRAM = """#!%s
import json, sys
tests = %r
suites = {}
for suite, test, source in tests:
    path = source if source.startswith("../") else "%s/" + source
    suites.setdefault(suite, []).append({"name": test, "file": path, "line": 1})
listing = {"testsuites": [{"name": s, "testsuite": t} for s, t in suites.items()]}
for arg in sys.argv[1:]:
    if arg.startswith("--gtest_output=json:"):
        with open(arg[len("--gtest_output=json:"):], "w") as f:
            f.write(json.dumps(listing, indent=2).replace("/", "\\/"))
"""


def entries_script(folder, exe):
    lines = ['set(exe "%s")' % exe, 'set(program "prog")', 'set(listing "%s/prog_tests.json")' % folder,
             'set(parts "%s")' % ";".join(p[0] for p in PARTS), 'set(labels "unit;tsan")',
             'set(environment "ZEPH_BACKEND=headless")', 'set(workdir "%s")' % folder,
             'set(homes "%s/homes")' % folder, 'set(build_root "%s/build")' % folder]
    for name, mode, sources, alone, environment in PARTS:
        lines += ['set(part_%s_files "%s")' % (name, ";".join(os.path.join(folder, s) for s in sources)),
                  'set(part_%s_mode "%s")' % (name, mode), 'set(part_%s_alone "%s")' % (name, ";".join(alone)),
                  'set(part_%s_environment "%s")' % (name, ";".join(environment))]
    lines.append('include("%s")' % SCRIPT)
    return "\n".join(lines) + "\n"


def read_entries(folder, built):
    exe = os.path.join(folder, "prog")
    if built:
        with open(exe, "w") as f:
            f.write(PROGRAM % (sys.executable, TESTS, folder))
        os.chmod(exe, 0o755)
    with open(os.path.join(folder, "CTestTestfile.cmake"), "w") as f:
        f.write(entries_script(folder, exe))
    run = subprocess.run([CTEST, "--show-only=json-v1"], cwd=folder, capture_output=True, text=True, check=True)
    result = {}
    for test in json.loads(run.stdout)["tests"]:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        result[test["name"]] = (test.get("command", []), properties)
    return result


class TestParts(unittest.TestCase):
    def test_entries_of_a_built_program(self):
        with tempfile.TemporaryDirectory() as folder:
            folder = os.path.realpath(folder)
            entries = read_entries(folder, built=True)
            self.assertEqual(set(entries), set(EXPECTED) | {"p_empty"})
            for name, filter in EXPECTED.items():
                command, properties = entries[name]
                self.assertEqual(command[1:], ["--gtest_filter=" + filter], name)
                self.assertEqual(sorted(properties["LABELS"]), ["tsan", "unit"], name)
                self.assertEqual(properties["WORKING_DIRECTORY"], folder, name)
                self.assertEqual(properties["FIXTURES_REQUIRED"], ["zeph_source_tree"], name)
                environment = properties["ENVIRONMENT"]
                self.assertIn("ZEPH_BACKEND=headless", environment, name)
                self.assertIn("XDG_RUNTIME_DIR", " ".join(environment), name)
                self.assertTrue(os.path.isdir(os.path.join(folder, "homes", name.replace("/", "_"))), name)
                if name.startswith("p_suite"):
                    # The part's own variables, and none of the home's that they set.
                    self.assertIn("EXTRA=1", environment)
                    self.assertEqual([v for v in environment if v.startswith("HOME=")], ["HOME=/given"])
                else:
                    self.assertIn("HOME=%s/homes/%s" % (folder, name.replace("/", "_")), environment, name)
            # A part whose source has no tests cannot pass.
            command, properties = entries["p_empty"]
            self.assertTrue(properties.get("REQUIRED_FILES"))
            self.assertFalse(any(os.path.exists(f) for f in properties["REQUIRED_FILES"]))

    def test_entries_before_the_program_is_built(self):
        with tempfile.TemporaryDirectory() as folder:
            entries = read_entries(os.path.realpath(folder), built=False)
            self.assertEqual(set(entries), {p[0] for p in PARTS})


if __name__ == "__main__":
    CTEST, SCRIPT = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
