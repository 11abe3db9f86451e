#!/usr/bin/env python3
"""tools/check_test_odr on objects compiled from small sources in a temporary folder.

Usage: check_test_odr_test.py PATH_TO_CHECK_TEST_ODR CXX_COMPILER
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = None
CXX = None

SHARED_HEADER = "inline int Shared(int x) { return x + 1; }\n"

# Each case: the sources of one program, how they are compiled (each alone, or all in one batch as a
# unity build does, and with what options beyond -O0 and the line tables), and the names the checker
# must report (none for a clean program).
CLASHING_INLINES = {
    "a.cpp": "inline int Helper() { return 1; }\nint A() { return Helper(); }\n",
    "b.cpp": "inline int Helper() { return 2; }\nint B() { return Helper(); }\n",
}
CASES = [
    ("inline functions of one name in two sources", "alone", CLASHING_INLINES, ["Helper()"]),
    # The line table's older layout (folders and files numbered from 1), and an optimised compile
    # (two rows at a function's first address, its body's line the later one).
    ("inline functions of one name, older line tables", ("alone", "-gdwarf-4"), CLASHING_INLINES,
     ["Helper()"]),
    ("inline functions of one name, optimised", ("alone", "-O1"), {
        "a.cpp": "inline int Helper(int x) { return x * 3; }\n"
                 "int A(int x) { return Helper(x); }\nint (*TakeA)(int) = Helper;\n",
        "b.cpp": "inline int Helper(int x)\n{\n    return x * 5;\n}\n"
                 "int B(int x) { return Helper(x); }\nint (*TakeB)(int) = Helper;\n",
    }, ["Helper(int)"]),
    ("in-class member functions of one class name in two sources", "alone", {
        "a.cpp": "struct Probe { int Get() { return 1; } };\nint A() { return Probe().Get(); }\n",
        "b.cpp": "struct Probe { int Get() { return 2; } };\nint B() { return Probe().Get(); }\n",
    }, ["Probe::Get()"]),
    ("a non-inline function and an inline one of one name", "alone", {
        "a.cpp": "int Helper() { return 1; }\nint A() { return Helper(); }\n",
        "b.cpp": "inline int Helper() { return 2; }\nint B() { return Helper(); }\n",
    }, ["Helper()"]),
    ("the same inline function from a shared header", "alone", {
        "shared.h": SHARED_HEADER,
        "a.cpp": '#include "shared.h"\nint A() { return Shared(1); }\n',
        "b.cpp": '#include "shared.h"\nint B() { return Shared(2); }\n',
    }, []),
    ("file-local helpers of one name in two translation units", "alone", {
        "a.cpp": "namespace { int Helper(int x) { return x; } }\nint A() { return Helper(1); }\n",
        "b.cpp": "static int Helper(double x) { return int(x) + 1; }\nint B() { return Helper(2.0); }\n",
    }, []),
    ("file-local overloads of two sources in one batch", "batch", {
        "a.cpp": "namespace { int Helper(int x) { return x; } }\nint A() { return Helper(1); }\n",
        "b.cpp": "namespace { int Helper(double x) { return int(x) + 1; } }\nint B() { return Helper(2.0); }\n",
    }, ["Helper"]),
    ("file-local helpers of other names in one batch", "batch", {
        "a.cpp": "namespace { int HelperA(int x) { return x; } }\nint A() { return HelperA(1); }\n",
        "b.cpp": "namespace { int HelperB(double x) { return int(x); } }\nint B() { return HelperB(2.0); }\n",
    }, []),
]


def compile_case(folder, how, files):
    how, *options = (how,) if isinstance(how, str) else how
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    sources = sorted(name for name in files if name.endswith(".cpp"))
    if how == "batch":
        with open(os.path.join(folder, "batch.cxx"), "w") as f:
            f.writelines('#include "%s"\n' % os.path.join(folder, name) for name in sources)
        sources = ["batch.cxx"]
    objects = []
    for source in sources:
        obj = os.path.join(folder, source + ".o")
        # Compiled from the temporary folder's parent, as a check run from a clone under /tmp does: clang
        # then lists the compiled file twice in its line table, which the checker must see as one.
        subprocess.run([CXX, "-std=c++20", "-g1", "-O0", *options, "-c", "-x", "c++",
                        os.path.join(folder, source), "-o", obj], check=True, cwd=os.path.dirname(folder))
        objects.append(obj)
    return objects


class CheckTestOdrTest(unittest.TestCase):
    def test_cases(self):
        for title, how, files, expected in CASES:
            with self.subTest(title), tempfile.TemporaryDirectory() as folder:
                objects = compile_case(folder, how, files)
                run = subprocess.run([sys.executable, CHECKER, "--objects"] + objects,
                                     capture_output=True, text=True)
                lines = run.stdout.splitlines()
                self.assertEqual(run.returncode, 1 if expected else 0, run.stdout + run.stderr)
                self.assertEqual(len(lines), len(expected), run.stdout)
                for name, line in zip(expected, lines):
                    self.assertIn(name, line)
                    # Both sources are named.
                    self.assertIn("a.cpp", line)
                    self.assertIn("b.cpp", line)


if __name__ == "__main__":
    CHECKER, CXX = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
