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
        rows, _, _, _ = reach_check.judge(UNREACHED, entries_of(LIST))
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
        _, uncovered, stale, _ = reach_check.judge(UNREACHED, entries_of(LIST))
        self.assertEqual(uncovered, [("platform/Wrapper.cpp", "EmuWriteRomByte")])
        self.assertEqual([(e["line"], e["file"], e["function"]) for e in stale], [(6, "tools/old.cpp", "*")])

    def test_a_function_that_became_reachable_leaves_its_entry_stale(self):
        reached_again = [u for u in UNREACHED if u[1] != "Light::SetRange(float)"]
        _, _, stale, _ = reach_check.judge(reached_again, entries_of(LIST))
        self.assertEqual([e["line"] for e in stale], [4, 6])

    def test_a_function_only_a_tool_keeps_takes_the_tools_reason_and_only_it(self):
        listed = entries_of("Runtime/*  unused\nRuntime/Camera/Light.cpp  Light::Set*(*  tool\n")
        cases = [
            # (the function, a tool keeps it, wrong)
            ("Light::SetRange(float)", True, False),
            ("Light::SetSpotAngle(float)", False, True),
            ("Light::GetBakeType() const", True, True),
            ("Light::GetBakeType() const", False, False),
        ]
        for readable, tools, wrong in cases:
            with self.subTest(readable=readable, tools=tools):
                for e in listed:
                    e["hits"] = 0
                _, uncovered, _, found = reach_check.judge([("Runtime/Camera/Light.cpp", readable, tools)], listed)
                self.assertEqual(uncovered, [])
                self.assertEqual(bool(found), wrong)

    def test_what_the_players_keep_only_through_the_call_table_takes_its_reason_and_only_it(self):
        listed = entries_of("Runtime/*  unused\nRuntime/Camera/Light.cpp  Light::Set*(*  call-table\n"
                            "Runtime/Camera/Light.cpp  Light::Get*(*  tool\n")
        cases = [
            # (the function, a tool keeps it, only through the table, wrong)
            ("Light::SetRange(float)", False, True, False),
            ("Light::SetRange(float)", True, True, False),
            ("Light::SetRange(float)", False, False, True),
            ("Light::GetBakeType() const", True, True, True),
            ("Light::GetBakeType() const", True, False, False),
            ("Light::Reset()", False, True, True),
        ]
        for readable, tools, table, wrong in cases:
            with self.subTest(readable=readable, tools=tools, table=table):
                for e in listed:
                    e["hits"] = 0
                _, uncovered, _, found = reach_check.judge([("Runtime/Camera/Light.cpp", readable, tools, table)], listed)
                self.assertEqual(uncovered, [])
                self.assertEqual(bool(found), wrong)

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


KINDS_SOURCE = """\
__attribute__((noinline)) inline int Inline(int x) { return x * 5; }
__attribute__((noinline)) static int Local(int x) { return x * 7; }
namespace { __attribute__((noinline)) int Hidden(int x) { return x * 9; } }
int Global(int x) { return Inline(x) + Local(x) + Hidden(x); }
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

    def test_a_weak_and_a_file_local_function_are_candidates(self):
        # An inline function's copy and a function of the file's own are no
        # global functions, and a program may keep them or not all the same.
        with tempfile.TemporaryDirectory() as folder:
            _, obj = compiled(folder, "kinds", KINDS_SOURCE)
            found = {reach_check.demangle([s])[s].rsplit("(", 1)[0] for s, _ in reach_check.global_functions([obj])[obj]}
        self.assertTrue({"Global", "Inline", "Local", "(anonymous namespace)::Hidden"} <= found, found)

    def test_the_start_up_code_of_an_object_no_program_took_reaches_nothing(self):
        for linked, expected in [(False, set()), (True, {"_Z6Helperi"})]:
            with self.subTest(linked=linked):
                self.assertEqual(self.reached(STARTUP_SOURCE, set(), linked), expected)


# A call table filled as a program starts, as the generated one is, and two
# bindings: one whose call a script names, one whose call none does.
BINDINGS_SOURCE = """\
__attribute__((noinline)) int Helper(int x) { return x * 3 + 1; }
__attribute__((noinline)) int OnlyThroughTheTable(int x) { return x * 5 + 2; }
namespace EngineBinding {
int Named(int x) { return Helper(x); }
int Unnamed(int x) { return OnlyThroughTheTable(x); }
}
"""

TABLE_SOURCE = """\
namespace EngineBinding { int Named(int); int Unnamed(int); }
struct Entry { const char* name; int (*binding)(int); };
extern const Entry kTable[] = { {"Named", &EngineBinding::Named}, {"Unnamed", &EngineBinding::Unnamed} };
int main(int argc, char**) { return kTable[argc].binding(argc); }
"""


@unittest.skipUnless(shutil.which("c++"), "needs a compiler")
class CallTable(unittest.TestCase):
    def test_what_only_an_unnamed_binding_reaches_is_reached_only_through_the_table(self):
        with tempfile.TemporaryDirectory() as folder:
            _, bindings = compiled(folder, "bindings", BINDINGS_SOURCE)
            _, table = compiled(folder, "EngineCallTable", TABLE_SOURCE)
            read = [reach_check.object_references(obj) for obj in (bindings, table)]
            unnamed = "_ZN13EngineBinding7UnnamedEi"
            self.assertEqual(reach_check.binding_of(unnamed), "Unnamed")
            cut = {(table, unnamed)}
            whole = reach_check.reached_through(read, {bindings, table}, {"main"}, set())
            without = reach_check.reached_through(read, {bindings, table}, {"main"}, cut)
        names = ["_Z6Helperi", "_ZN13EngineBinding5NamedEi", unnamed, "_Z19OnlyThroughTheTablei"]
        self.assertEqual([n in whole for n in names], [True, True, True, True])
        self.assertEqual([n in without for n in names], [True, True, False, False])


class ScriptMethods(unittest.TestCase):
    """An app script method counts as reached only when something calls it on
    its class: its script name looked up on it (a literal, the constant
    holding it), a persistent call of the app's data whose target is a
    component of its class, or the method called from C++ on its class."""

    APP = """\
inline constexpr const char* kTickName = "Tick";
void Menu::Open() {}
void Menu::Close() {}
void Menu::Tick() {}
void Menu::Spare() {}
void Menu::Helper() {}
void Menu::Other() { Helper(); }
void Menu::Refresh() {}
void Menu::Rebuild() {}
void Menu::Choose() {}
void Menu::OnConfirm() {}
void Menu::Get() {}
void Menu::Pick() {}
void Panel::OnConfirm() {}
void Panel::Get() {}
void DefineMenu(ModuleBuilder& m)
{
    using M = Menu;
    m.DefineClass<M>(kAppNamespace, "Menu")
        .Method<&M::Open>("Open")
        .Method<&M::Close>("Close")
        .Method<&M::Tick>(kTickName)
        .Method<&M::Spare>("Spare")
        .Method<&M::Helper>("Helper")
        .Method<&M::Refresh>("Refresh")
        .Method<&M::Rebuild>("Rebuild")
        .Method<&M::Choose>("Choose")
        .Method<&M::OnConfirm>("OnConfirm")
        .Method<&M::Get>("Get")
        .Method<&M::Pick>("Pick");
    using P = Panel;
    m.DefineClass<P>(kAppNamespace, "Panel")
        .Method<&P::OnConfirm>("OnConfirm")
        .Method<&P::Get>("Get");
}
"""
    CALLER = """\
void Start(Object* menu) { CallNamed<void>(menu, "Open"); Invoke(kTickName, 1.0f); }
void Start::Later()
{
    Menu::Refresh();
    Defer(&Menu::Rebuild);
    Other other;
    other.Pick();
}
"""
    DATA = """\
file level1
object 1 ScriptAsset
  m_ClassName Menu
object 2 ScriptAsset
  m_ClassName Panel
object 10 ScriptBehaviour
  m_Script @1
object 11 ScriptBehaviour
  m_Script @2
object 12 ScriptBehaviour
  m_OnClick.m_PersistentCalls.m_Calls[0].m_Target @10
  m_OnClick.m_PersistentCalls.m_Calls[0].m_MethodName Close
  m_OnClick.m_PersistentCalls.m_Calls[1].m_Target @11
  m_OnClick.m_PersistentCalls.m_Calls[1].m_MethodName OnConfirm
  m_Text Choose a button
"""
    OTHER = """\
void Other::Pick() {}
void Other::Use(Panel* panel) { panel->Get(); Panel::Get(); }
"""

    def unreached(self):
        with tempfile.TemporaryDirectory() as root:
            for path, text in [("scripts/app/menus/Menu.cpp", self.APP), ("scripts/app/menus/Start.cpp", self.CALLER),
                               ("scripts/app/menus/Other.cpp", self.OTHER), ("scripts/app/data/scene.txt.in", self.DATA)]:
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            saved = reach_check.ROOT
            reach_check.ROOT = root
            try:
                return {name for _, name in reach_check.script_methods_unreached()}
            finally:
                reach_check.ROOT = saved

    def test_a_method_counts_as_reached_only_through_its_own_class(self):
        found = self.unreached()
        cases = [
            # (the method, reached, how it is named)
            ("Menu.Open", True, "a literal the C++ looks up"),
            ("Menu.Tick", True, "the constant holding its name"),
            ("Menu.Close", True, "a persistent call on a Menu component"),
            ("Menu.Helper", True, "a call in another function of its class"),
            ("Menu.Refresh", True, "a call by its qualified name"),
            ("Menu.Rebuild", True, "its address passed on"),
            ("Menu.Spare", False, "nothing names it"),
            ("Menu.Choose", False, "only a word of the data's prose"),
            ("Menu.OnConfirm", False, "a persistent call on a Panel component"),
            ("Panel.OnConfirm", True, "a persistent call on a Panel component"),
            ("Menu.Get", False, "Panel's Get called, by name and on an object"),
            ("Panel.Get", True, "called on a Panel"),
            ("Menu.Pick", False, "another class's Pick called on its object"),
        ]
        for name, reached, how in cases:
            with self.subTest(method=name, how=how):
                self.assertEqual("script:" + name not in found, reached)


if __name__ == "__main__":
    unittest.main()
