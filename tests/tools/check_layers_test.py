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


class TreeTestCase(unittest.TestCase):
    """A test over a tree of its own, made in a temporary folder and removed after it."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name

    def tearDown(self):
        self.folder.cleanup()


class CheckLayersTest(TreeTestCase):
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


# Static initialisers that install a hook, each spelling as a source file under core/: the checker
# reports each at the line given.
STATIC_INSTALLS = {
    "comma": ("namespace\n{\nconst bool sInstalled = (RUR_SetIdleWork(&Serve), true);\n}\n", 3),
    "split over lines": ("namespace\n{\n\nconst bool sInstalled =\n    (APM_SetProgressHooks({&A, &B}),\n"
                         "     true);\n} // namespace\n", 4),
    "lambda": ("const bool kInstalled = []\n{\n    APS_SetWindowRoutines(&routines);\n    return true;\n}();\n", 1),
    "qualified": ("static const bool s = (platform::audiounit::SetGenericViewHooks(&k), true);\n", 1),
    "direct call": ("namespace a::b {\nint sInstalled = InstallHandlers();\n}\n", 2),
    "brace": ("static bool sRegistered{RegisterThing(1)};\n", 1),
    "constructor object": ("struct Installer\n{\n    Installer() { RUR_SetMenuHooks({}); }\n};\n"
                           "Installer sInstaller;\n", 5),
    "constructor function": ("__attribute__((constructor)) static void Wire()\n{\n    RUR_SetHook(&F);\n}\n", 1),
}

# What stays allowed: the same calls made inside functions, a local static, a function with a default
# argument, a type whose member function sets something, and commented-out or quoted installers.
ALLOWED_INSTALLS = (
    "void InstallShellServices()\n{\n    RUR_SetMenuHooks({&A});\n    static bool once = (RUR_SetIdle(&B), true);\n}\n"
    "int F(int a = 0, int b = SetUp(1))\n{\n    return a;\n}\n"
    "std::string Line(const std::string& text = {}, int menu = 0)\n{\n    return text;\n}\n"
    "void Title(int w)\n{\n    SetItemText(w, 1);\n}\n"
    "int kAfter = 0;\n"
    "struct Window\n{\n    void Show() { SetWindowTitle(\"x\"); }\n};\n"
    "// const bool sInstalled = (RUR_SetIdleWork(&Serve), true);\n"
    "const char* kText = \"const bool s = (RUR_SetX(1), true);\";\n"
    "const Rect kBox = {0, 0, 10, 10};\n"
)


class WiringTest(TreeTestCase):
    def test_each_spelling_of_a_static_install_is_reported(self):
        for name, (text, line) in STATIC_INSTALLS.items():
            with self.subTest(name):
                root = os.path.join(self.root, name.replace(" ", "_"))
                make_tree(root, {**CLEAN, "core/wired.cpp": text})
                code, lines = check(root)
                self.assertEqual(code, 1, lines)
                self.assertEqual(len(lines), 2, lines)
                self.assertTrue(lines[0].startswith(f"core/wired.cpp:{line}: "), lines)
                self.assertIn("installs a hook", lines[0])

    def test_installs_from_functions_pass(self):
        make_tree(self.root, {**CLEAN, "core/wired.cpp": ALLOWED_INSTALLS, "tests/t2.cpp": STATIC_INSTALLS["comma"][0]})
        code, lines = check(self.root)
        self.assertEqual(code, 0, lines)

    def test_a_program_source_including_a_test_seam_is_reported(self):
        seam = {
            "core/headless/test_input.h": "",
            # The backend that provides the seam and the tests may include it.
            "core/headless/test_input.cpp": '#include "core/headless/test_input.h"\n',
            "tests/t2.cpp": '#include "core/headless/test_input.h"\n',
            "core/navigation.cpp": '#include "core/c.h"\n#include "core/headless/test_input.h"\n',
        }
        make_tree(self.root, {**CLEAN, **seam})
        code, lines = check(self.root)
        self.assertEqual(code, 1, lines)
        self.assertEqual(lines[:-1], ["core/navigation.cpp:2: includes the test seam core/headless/test_input.h"
                                      " (only tests and its own backend may)"])

    def test_the_editor_linked_whole_is_reported(self):
        cases = {
            "editor folder": ("editor/CMakeLists.txt",
                              "add_library(zeph_editor INTERFACE)\n"
                              "target_link_options(zeph_editor INTERFACE LINKER:--whole-archive)\n", 2),
            "editor library named elsewhere": ("app/CMakeLists.txt",
                                               "add_executable(tool t.cpp)\ntarget_link_libraries(tool PRIVATE\n"
                                               "    \"$<LINK_LIBRARY:WHOLE_ARCHIVE,shell>\")\n", 2),
        }
        shell = {"editor/shell/CMakeLists.txt": "add_library(shell STATIC s.cpp)\n"}
        for name, (path, text, line) in cases.items():
            with self.subTest(name):
                root = os.path.join(self.root, name.replace(" ", "_"))
                make_tree(root, {**CLEAN, **shell, path: text})
                code, lines = check(root)
                self.assertEqual(code, 1, lines)
                self.assertEqual(len(lines), 2, lines)
                self.assertTrue(lines[0].startswith(f"{path}:{line}: links the editor whole"), lines)

    def test_another_library_linked_whole_passes(self):
        text = ("add_library(cf STATIC c.cpp)\n# --whole-archive for the editor, in a comment\n"
                "add_executable(tool t.cpp)\ntarget_link_libraries(tool PRIVATE \"$<LINK_LIBRARY:WHOLE_ARCHIVE,cf>\")\n")
        make_tree(self.root, {**CLEAN, "core/CMakeLists.txt": text})
        code, lines = check(self.root)
        self.assertEqual(code, 0, lines)


class PlayQueueTest(TreeTestCase):
    """Only editor/playback names the play queue's variables in code."""

    def test_a_use_outside_playback_is_reported(self):
        # (file, text, the line reported)
        cases = {
            "count in a shell file": ("editor/shell/s2.cpp", "int f()\n{\n    return numAQ.load();\n}\n", 3),
            "entry in a header": ("editor/documents/d2.h", "// the queue\nextern AQEvent audio_Q[29];\n", 2),
            "position in another area": ("app/z.cpp", "int32_t p = gPosition;\n", 1),
            "channel": ("core/c3.cpp", "void g() { SMchan = nullptr; }\n", 1),
            "current entry": ("editor/shell/s3.cpp", "\n\nint16_t i = currAQ;\n", 3),
        }
        for name, (path, text, line) in cases.items():
            with self.subTest(name):
                root = os.path.join(self.root, name.replace(" ", "_"))
                make_tree(root, {**CLEAN, path: text})
                code, lines = check(root)
                self.assertEqual(code, 1, lines)
                self.assertEqual(len(lines), 2, lines)
                self.assertTrue(lines[0].startswith(f"{path}:{line}: names the play queue's "), lines)

    def test_playback_tests_and_comments_may_name_them(self):
        allowed = {
            "editor/playback/q.cpp": "std::atomic<int16_t> numAQ{0};\nint16_t currAQ = 0;\n",
            "editor/playback/q.h": "extern AQEvent audio_Q[29];\nextern int32_t gPosition;\n",
            "tests/q_test.cpp": "int main() { return numAQ + currAQ; }\n",
            "editor/shell/s4.cpp": "// reads numAQ through RUR_AQCount\nconst char* k = \"gPosition\";\n"
                                   "int numAQs = 0, myPosition = 0;\n",
        }
        make_tree(self.root, {**CLEAN, **allowed})
        code, lines = check(self.root)
        self.assertEqual(code, 0, lines)


class PlaybackOwnerTest(TreeTestCase):
    """Once editor/playback has its owner (playback.h), its state lives in that object only."""

    OWNER = {
        "editor/playback/playback.h": "#pragma once\nstruct QueueState\n{\n    int numAQ = 0;\n};\n"
                                      "struct Playback\n{\n    QueueState queue;\n};\nPlayback& ThePlayback();\n",
        "editor/playback/playback.cpp": "namespace\n{\nconstinit Playback sPlayback;\n}\n"
                                        "Playback& ThePlayback()\n{\n    return sPlayback;\n}\n",
    }

    def test_a_new_global_in_playback_is_reported(self):
        # (file, text, the line reported, the variable named)
        cases = {
            "plain": ("editor/playback/q.cpp", "#include <atomic>\n\nint16_t gCount = 0;\n", 3, "gCount"),
            "file static": ("editor/playback/q.cpp", "static float sRate = 1.0f;\n", 1, "sRate"),
            "anonymous namespace atomic": ("editor/playback/q.cpp",
                                           "namespace\n{\nstd::atomic<bool> sStop{false};\n}\n", 3, "sStop"),
            "second declarator": ("editor/playback/q.cpp", "int32_t kFixed = 1, gLast = -1;\n", 1, "kFixed"),
            "pointer to const": ("editor/playback/q.cpp", "const char* gName = nullptr;\n", 1, "gName"),
            "function pointer": ("editor/playback/q.cpp", "void (*gHook)(int16_t) = nullptr;\n", 1, "gHook"),
            "in a header": ("editor/playback/q.h", "#pragma once\ninline int gShown = 0;\n", 2, "gShown"),
            "array after a type": ("editor/playback/q.cpp", "struct Slot\n{\n    int a;\n} gSlots[4];\n", 1,
                                   "gSlots"),
        }
        for name, (path, text, line, variable) in cases.items():
            with self.subTest(name):
                root = os.path.join(self.root, name.replace(" ", "_"))
                make_tree(root, {**CLEAN, **self.OWNER, path: text})
                code, lines = check(root)
                self.assertEqual(code, 1, lines)
                self.assertTrue(lines[0].startswith(f"{path}:{line}: a mutable global {variable} outside the "
                                                    f"Playback object"), lines)
                self.assertEqual(lines[-1].split(":")[0], "check_layers", lines)

    def test_members_constants_declarations_and_the_instance_pass(self):
        allowed = {
            "editor/playback/q.h": "#pragma once\nconstexpr int kMax = 4;\nextern int gOld;\nstruct Entry;\n"
                                   "struct PlayState\n{\n    int count = 0;\n    static int shared;\n};\n"
                                   "int RUR_Count(int index = 0);\nusing Proc = void (*)(int);\n",
            "editor/playback/q.cpp": "const char* const kName = \"x\";\nstatic const int kTable[2] = {1, 2};\n"
                                     "constexpr double kRate = 44100.0;\nvoid (*const kProc)(int) = nullptr;\n"
                                     "int RUR_Count(int index)\n{\n    static int calls = 0;\n"
                                     "    int local = index;\n    return local + ++calls;\n}\n",
            # Other folders are not this check's business, nor are tests.
            "editor/shell/s5.cpp": "int gElsewhere = 0;\n",
            "tests/p_test.cpp": "int gTestOnly = 0;\n",
        }
        make_tree(self.root, {**CLEAN, **self.OWNER, **allowed})
        code, lines = check(self.root)
        self.assertEqual(code, 0, lines)

    def test_without_the_owner_playback_is_not_checked(self):
        make_tree(self.root, {**CLEAN, "editor/playback/q.cpp": "int16_t gCount = 0;\n"})
        code, lines = check(self.root)
        self.assertEqual(code, 0, lines)


class OwnedFoldersTest(TreeTestCase):
    """editor/prefs, dialogs, processing, navigation and formats keep their state in their owner objects,
    as playback does."""

    # folder: (the owner's header, its text, the instance file, its text, the owner's name)
    OWNERS = {
        "editor/prefs": ("rur_prefs.h", "#pragma once\nstruct Preferences\n{\n    short gSnapMode = 0;\n};\n"
                         "Preferences& ThePreferences();\n",
                         "rur_prefs.cpp", "namespace\n{\nconstinit Preferences sPreferences;\n}\n", "Preferences"),
        "editor/dialogs": ("dialog_state.h", "#pragma once\nstruct Dialogs\n{\n    int gNROut = 0;\n};\n"
                           "Dialogs& TheDialogs();\n",
                           "dialog_state.cpp", "namespace\n{\nconstinit Dialogs sDialogs;\n}\n", "Dialogs"),
        "editor/processing": ("processing.h", "#pragma once\nstruct GainState\n{\n    int32_t theMax = 0;\n};\n"
                              "struct Processing\n{\n    GainState gain;\n};\nProcessing& TheProcessing();\n",
                              "processing.cpp", "Processing& TheProcessing()\n{\n    static Processing processing;\n"
                              "    return processing;\n}\n", "Processing"),
        "editor/navigation": ("navigation.h", "#pragma once\nstruct Navigation\n{\n    bool gNavStarted = false;\n};\n"
                              "Navigation& TheNavigation();\n",
                              "navigation.cpp", "namespace\n{\nconstinit Navigation sNavigation;\n}\n", "Navigation"),
        "editor/formats": ("file_formats.h", "#pragma once\nstruct FileFormats\n{\n    int16_t gFileType = 0;\n};\n"
                           "FileFormats& TheFileFormats();\n",
                           "file_formats.cpp", "namespace\n{\nconstinit FileFormats sFileFormats;\n}\n",
                           "FileFormats"),
    }

    def owner_files(self, folder):
        header, header_text, instance, instance_text, _ = self.OWNERS[folder]
        return {f"{folder}/{header}": header_text, f"{folder}/{instance}": instance_text}

    def test_a_global_outside_the_owner_is_reported(self):
        for folder, (_, _, _, _, owner) in self.OWNERS.items():
            with self.subTest(folder):
                root = os.path.join(self.root, folder.replace("/", "_"))
                path = f"{folder}/x.cpp"
                make_tree(root, {**CLEAN, **self.owner_files(folder),
                                 path: "namespace\n{\nconst int kLimit = 2;\nint sCount = 0;\n}\n"})
                code, lines = check(root)
                self.assertEqual(code, 1, lines)
                self.assertTrue(lines[0].startswith(f"{path}:4: a mutable global sCount outside the {owner} "
                                                    f"object"), lines)
                self.assertEqual(len(lines), 2, lines)

    def test_the_owner_its_instance_and_constants_pass(self):
        for folder in self.OWNERS:
            with self.subTest(folder):
                root = os.path.join(self.root, folder.replace("/", "_"))
                make_tree(root, {**CLEAN, **self.owner_files(folder),
                                 f"{folder}/x.cpp": "constexpr int kLimit = 2;\nextern int gOld;\n"
                                                    "int Count()\n{\n    static int calls = 0;\n"
                                                    "    return ++calls;\n}\n"})
                code, lines = check(root)
                self.assertEqual(code, 0, lines)


# The documents layer's interface to the layers above it, its one install function, and its view hooks'
# struct: the hook types a setter may store.
UPCALLS_HEADER = ("#pragma once\n"
                  "using CountHook = int (*)();\n"
                  "struct ViewHooks\n{\n    void (*redraw)(int);\n};\n"
                  "struct DocumentsUpcalls\n{\n    CountHook count;\n    ViewHooks view;\n};\n"
                  "bool InstallDocumentsUpcalls(const DocumentsUpcalls& upcalls);\n")
UPCALLS_SOURCE = ('#include "editor/documents/upcalls.h"\n'
                  "namespace\n{\nDocumentsUpcalls sUpcalls{};\n}\n"
                  "bool InstallDocumentsUpcalls(const DocumentsUpcalls& upcalls)\n{\n"
                  "    if (!upcalls.count)\n        return false;\n    sUpcalls = upcalls;\n    return true;\n}\n")


class SetterTest(TreeTestCase):
    """A function that only stores a hook it is given into a global (and returns) is reported in editor/;
    the layer's install function (in check_layers' table; the fixture's is a setter too, which count_globals
    counts), a value's setter, a class's own member and code outside editor/ are not."""

    SETTERS = {
        # A function pointer into the file's own global.
        "editor/documents/s1.cpp": "namespace\n{\nint (*sCount)() = nullptr;\n}\n"
                                   "void SetCountHook(int (*count)())\n{\n    sCount = count;\n}\n",
        # An alias of a function pointer, declared in a header, into a member of an owner object, with
        # a fallback.
        "editor/documents/s2.cpp": '#include "editor/documents/upcalls.h"\nstruct Owner\n{\n    CountHook hook;\n};\n'
                                   "Owner& TheOwner();\n"
                                   "void SetHook(CountHook hook)\n{\n    TheOwner().hook = hook ? hook : nullptr;\n}\n",
        # A struct of hooks by reference, and an atomic's store, into another file's global.
        "editor/shell/s3.cpp": '#include "editor/documents/upcalls.h"\n#include <atomic>\n'
                               "extern ViewHooks gView;\nextern std::atomic<CountHook> gCount;\n"
                               "void SetViewHooks(const ViewHooks& hooks, CountHook count)\n{\n"
                               "    gView = hooks;\n    gCount.store(count);\n}\n",
        # A guard that refuses a null hook does not make a setter an install function.
        "editor/shell/s4.cpp": '#include "editor/documents/upcalls.h"\nnamespace\n{\nCountHook sCount;\n}\n'
                               "bool SetCountChecked(CountHook count)\n{\n    if (!count)\n        return false;\n"
                               "    sCount = count;\n    return true;\n}\n",
    }
    NOT_SETTERS = {
        "editor/documents/upcalls.h": UPCALLS_HEADER,
        "editor/documents/upcalls.cpp": UPCALLS_SOURCE,
        "editor/documents/globals.cpp": '#include "editor/documents/upcalls.h"\n#include <atomic>\n'
                                        "ViewHooks gView{};\nstd::atomic<CountHook> gCount{nullptr};\n"
                                        "int gRate = 0;\n"
                                        # A value's setter.
                                        "void SetRate(int rate)\n{\n    gRate = rate;\n}\n"
                                        # A setter that does more than store is a routine of its own.
                                        "void UseHooks(const ViewHooks& hooks)\n{\n    gView = hooks;\n"
                                        "    gView.redraw(gRate);\n}\n",
        # A class's member.
        "editor/shell/member.cpp": '#include "editor/documents/upcalls.h"\nclass Holder\n{\npublic:\n'
                                   "    void Set(CountHook hook);\nprivate:\n    CountHook fHook;\n};\n"
                                   "void Holder::Set(CountHook hook)\n{\n    fHook = hook;\n}\n",
        # Outside editor/.
        "core/hook.cpp": "namespace\n{\nvoid (*sHook)();\n}\nvoid SetCoreHook(void (*hook)())\n{\n"
                         "    sHook = hook;\n}\n",
    }

    def test_stray_setters_are_reported_and_the_install_passes(self):
        make_tree(self.root, {**CLEAN, **self.NOT_SETTERS, **self.SETTERS})
        code, lines = check(self.root)
        self.assertEqual(code, 1, lines)
        reported = [line.split(" stores a hook")[0] for line in lines[:-1]]
        self.assertEqual(reported, ["editor/documents/s1.cpp:5: SetCountHook",
                                    "editor/documents/s2.cpp:7: SetHook",
                                    "editor/shell/s3.cpp:5: SetViewHooks",
                                    "editor/shell/s4.cpp:6: SetCountChecked"])
        self.assertIn("4 violations", lines[-1])

    def test_the_install_function_value_setters_and_members_pass(self):
        make_tree(self.root, {**CLEAN, **self.NOT_SETTERS})
        code, lines = check(self.root)
        self.assertEqual(code, 0, lines)

    def test_count_globals_counts_them_per_layer(self):
        # count_globals reads the tree it sits in: a copy of both tools in the fixture's tools/.
        tools = os.path.join(self.root, "tools")
        os.makedirs(tools)
        for tool in ("check_layers", "count_globals"):
            with open(os.path.join(os.path.dirname(CHECKER), tool)) as f:
                text = f.read()
            with open(os.path.join(tools, tool), "w") as f:
                f.write(text)
        # The program's wiring calls one setter; a test calls another, which stays a seam for tests.
        callers = {"editor/shell/wiring.cpp": "void SetCountHook(int (*count)());\nvoid Wire()\n{\n"
                                              "    SetCountHook(nullptr);\n}\n",
                   "tests/fake.cpp": "void Fake()\n{\n    SetHook(nullptr);\n}\n"}
        make_tree(self.root, {**CLEAN, **self.NOT_SETTERS, **self.SETTERS, **callers})
        run = subprocess.run([sys.executable, os.path.join(tools, "count_globals"), "--setters"],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.splitlines(), ["editor/documents: 2", "editor/shell: 2",
                                                   "editor: 4 single-slot setters, 3 of them called by tests"
                                                   " only (1 install function of the layers' interfaces"
                                                   " apart)"])


if __name__ == "__main__":
    CHECKER = sys.argv.pop(1)
    unittest.main()
