"""The reach check: which entry takes a function (the last that matches; a
function no entry takes fails, and so does an entry that takes none), where
its walk starts, and when an app script method counts as called."""

import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1)
loader = importlib.machinery.SourceFileLoader("reach_check", SCRIPT)
spec = importlib.util.spec_from_loader("reach_check", loader)
reach_check = importlib.util.module_from_spec(spec)
loader.exec_module(reach_check)

LIST = """\
# a comment line
Runtime/*                    unused   # a comment after an entry
Runtime/Camera/Light.cpp     Light::Set*(*   script-api
Runtime/Camera/Light.cpp     Light::SetRange(float)   unwired
shims/SoundKit/*             pending
tools/old.cpp                unused
"""

UNREACHED = [
    ("Runtime/Math/Bounds.cpp", "TriangleArea(Vector3f const&, Vector3f const&, Vector3f const&)"),
    ("Runtime/Camera/Light.cpp", "Light::SetSpotAngle(float)"),
    ("Runtime/Camera/Light.cpp", "Light::SetRange(float)"),
    ("Runtime/Camera/Light.cpp", "Light::GetBakeType() const"),
    ("shims/SoundKit/SoundKitSound.cpp", "SoundKit::Sound::getMode(unsigned int*)"),
    ("platform/Wrapper.cpp", "EmuWriteRomByte"),
]


def entries_of(text):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(text)
    try:
        return reach_check.read_entries(f.name)
    finally:
        os.unlink(f.name)


class Entries(unittest.TestCase):
    def test_the_last_matching_entry_takes_each_function(self):
        rows, _, _ = reach_check.judge(UNREACHED, entries_of(LIST))
        reasons = {(source, readable): entry["reason"] if entry else None for source, readable, entry in rows}
        self.assertEqual(reasons, {
            ("Runtime/Math/Bounds.cpp", UNREACHED[0][1]): "unused",
            ("Runtime/Camera/Light.cpp", "Light::SetSpotAngle(float)"): "script-api",
            ("Runtime/Camera/Light.cpp", "Light::SetRange(float)"): "unwired",
            ("Runtime/Camera/Light.cpp", "Light::GetBakeType() const"): "unused",
            ("shims/SoundKit/SoundKitSound.cpp", "SoundKit::Sound::getMode(unsigned int*)"): "pending",
            ("platform/Wrapper.cpp", "EmuWriteRomByte"): None,
        })

    def test_an_unlisted_function_and_an_entry_covering_nothing_fail(self):
        _, uncovered, stale = reach_check.judge(UNREACHED, entries_of(LIST))
        self.assertEqual(uncovered, [("platform/Wrapper.cpp", "EmuWriteRomByte")])
        self.assertEqual([(e["line"], e["file"], e["function"]) for e in stale], [(6, "tools/old.cpp", "*")])

    def test_a_function_that_became_reachable_leaves_its_entry_stale(self):
        reached_again = [u for u in UNREACHED if u[1] != "Light::SetRange(float)"]
        _, _, stale = reach_check.judge(reached_again, entries_of(LIST))
        self.assertEqual([e["line"] for e in stale], [4, 6])

    def test_an_entry_without_a_reason_is_a_mistake_in_the_list(self):
        with self.assertRaises(SystemExit) as raised:
            entries_of("Runtime/Math/Bounds.cpp\n")
        self.assertEqual(raised.exception.code, 2)


# A file of our own compiled as the product's libraries are: each function in
# a section of its own, with the debug information the check reads.
WALK_SOURCE = """\
__attribute__((noinline)) int Helper(int x) { return x * 3 + 1; }
__attribute__((noinline)) int Unreached(int x) { return Helper(x) + 2; }
__attribute__((noinline)) int Kept(int x) { return x + 1; }
"""

STARTUP_SOURCE = """\
__attribute__((noinline)) int Helper(int x) { return x * 3 + 1; }
int value = Helper(4);
"""


def compiled(folder, name, text):
    source = os.path.join(folder, name + ".cpp")
    obj = os.path.join(folder, name + ".o")
    with open(source, "w") as f:
        f.write(text)
    subprocess.run(["c++", "-O2", "-g", "-ffunction-sections", "-fdata-sections", "-c", source, "-o", obj], check=True)
    return source, obj


@unittest.skipUnless(shutil.which("c++") and shutil.which("llvm-dwarfdump"), "needs a compiler and llvm-dwarfdump")
class Walk(unittest.TestCase):
    def reached(self, text, kept, linked):
        with tempfile.TemporaryDirectory() as folder:
            source, obj = compiled(folder, "walk", text)
            files, _, direct = reach_check.debug_entries([obj])[obj]
            return reach_check.settle(obj, {source: ["_Z6Helperi"]}, [source],
                                      {"files": files, "direct": direct, "linked": linked}, kept)

    def test_a_function_called_only_by_an_unreached_one_is_unreached(self):
        # The walk starts from what a program keeps, not from every function of the file.
        cases = [({"_Z4Kepti"}, set()), ({"_Z9Unreachedi"}, {"_Z6Helperi"})]
        for kept, expected in cases:
            with self.subTest(kept=kept):
                self.assertEqual(self.reached(WALK_SOURCE, kept, True), expected)

    def test_the_start_up_code_of_an_object_no_program_took_reaches_nothing(self):
        for linked, expected in [(False, set()), (True, {"_Z6Helperi"})]:
            with self.subTest(linked=linked):
                self.assertEqual(self.reached(STARTUP_SOURCE, set(), linked), expected)


class ScriptMethods(unittest.TestCase):
    """An app script method counts as reached only when something calls it:
    its script name in a literal, the constant holding it, the app's data, or
    the method called from C++."""

    APP = """\
inline constexpr const char* kTickName = "Tick";
void Menu::Open() {}
void Menu::Close() {}
void Menu::Tick() {}
void Menu::Spare() {}
void Menu::Helper() {}
void Menu::Other() { Helper(); }
void DefineMenu(ModuleBuilder& m)
{
    using M = Menu;
    m.DefineClass<M>(kAppNamespace, "Menu")
        .Method<&M::Open>("Open")
        .Method<&M::Close>("Close")
        .Method<&M::Tick>(kTickName)
        .Method<&M::Spare>("Spare")
        .Method<&M::Helper>("Helper");
}
"""
    CALLER = """\
void Start(Object* menu) { CallNamed<void>(menu, "Open"); Invoke(kTickName, 1.0f); }
"""
    DATA = "  m_OnClick.m_PersistentCalls.m_Calls[0].m_MethodName Close\n"

    def test_only_the_methods_nothing_calls_are_listed(self):
        with tempfile.TemporaryDirectory() as root:
            for path, text in [("scripts/app/menus/Menu.cpp", self.APP), ("scripts/app/menus/Start.cpp", self.CALLER),
                               ("scripts/app/data/scene.txt.in", self.DATA)]:
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            saved = reach_check.ROOT
            reach_check.ROOT = root
            try:
                found = reach_check.script_methods_unreached()
            finally:
                reach_check.ROOT = saved
        self.assertEqual(found, [("scripts/app/menus/Menu.cpp", "script:Menu.Spare")])


if __name__ == "__main__":
    unittest.main()
