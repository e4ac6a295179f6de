// The generator of the wrappers and the registrar, run on small lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "tests/support/Player.h"

namespace
{
namespace fs = std::filesystem;

// What one run of the generator left behind. The four texts are filled only when `ok` is true, so
// a test asserts `ok` before it searches them.
struct Generated
{
    bool ok;
    std::string types, wrappers, bindings, table;
};

// Reads the whole file through its stream buffer. A file that cannot be opened gives an empty
// string and no error.
std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the real generator script in a CMake process on the given list, reads the four files it
// wrote into memory and removes the directory again, so the result does not depend on the disk.
Generated Generate(const std::string& list)
{
    // The process ID keeps test programs running at the same time apart. Within one process the
    // name repeats, which is why the directory is cleared before use.
    const fs::path dir = fs::temp_directory_path() / ("engine-call-generator-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the generator opens the list.
    std::ofstream(dir / "calls.txt") << list;
    // The -D definitions stand before -P because CMake script mode takes only variables defined
    // ahead of the script.
    testsupport::Process cmake(VR_CMAKE_COMMAND,
                               {"-DLIST=" + (dir / "calls.txt").string(), "-DOUT=" + (dir / "out").string(), "-P",
                                VR_SOURCE_DIR "/Runtime/Export/GenerateEngineCalls.cmake"},
                               (dir / "log.txt").string());
    // A process that did not start is not waited for; it counts as a failure just like a result
    // other than 0.
    Generated g{cmake.started() && cmake.wait(120) == 0, "", "", "", ""};
    if (g.ok)
    {
        g.types = ReadFile(dir / "out" / "EngineCallTypes.h");
        g.wrappers = ReadFile(dir / "out" / "EngineCallWrappers.h");
        g.bindings = ReadFile(dir / "out" / "EngineBindings.h");
        g.table = ReadFile(dir / "out" / "EngineCallTable.cpp");
    }
    fs::remove_all(dir);
    return g;
}

// Each line gives the script's type name, the C++ type on the script's side and the one on the
// engine's side. Char and StateInfo differ between the sides, Int32 does not, and Vector3& shows a
// by-reference type.
const char* kTypes = "type System.Void void void\n"
                     "type System.Int32 int32_t int32_t\n"
                     "type VororEngine.Vector3& VororEngine::Vector3* Vector3f*\n"
                     "type System.Char char16_t uint16_t\n"
                     "type VororEngine.StateInfo VororEngine::StateInfo StateInfoRecord\n";
} // namespace

TEST(EngineCallGenerator, OneLineGivesTheWrapperTheBindingAndTheTableEntry)
{
    const Generated g = Generate(std::string(kTypes) +
                                 "call this VororEngine.Thing/Inner::Move(VororEngine.Vector3&,System.Int32) System.Void\n"
                                 "call static VororEngine.Thing::Count() System.Int32\n"
                                 "alias VororEngine.Thing::CountAlias VororEngine.Thing::Count\n");
    ASSERT_TRUE(g.ok);
    // The name drops the namespace and joins the rest with underscores:
    // VororEngine.Thing/Inner::Move becomes Thing_Inner_Move. The `this` kind puts the receiver in
    // front as `self`, and the wrapper takes the script's Vector3.
    EXPECT_NE(g.wrappers.find("inline void Thing_Inner_Move(ScriptRuntime::Object* self, VororEngine::Vector3* a0, int32_t a1)"), std::string::npos)
        << g.wrappers;
    EXPECT_NE(g.wrappers.find("\"VororEngine.Thing/Inner::Move(VororEngine.Vector3&,System.Int32)\""), std::string::npos);
    EXPECT_NE(g.wrappers.find("struct Vector3;"), std::string::npos);
    // One type per call, the engine's: the binding is declared with it and the wrapper calls through it.
    EXPECT_NE(g.types.find("struct Vector3f;"), std::string::npos) << g.types;
    EXPECT_NE(g.types.find("using Thing_Inner_Move = void(ScriptRuntime::Object* self, Vector3f* a0, int32_t a1);"), std::string::npos)
        << g.types;
    EXPECT_NE(g.types.find("using Thing_Count = int32_t();"), std::string::npos);
    EXPECT_NE(g.bindings.find("EngineCallType::Thing_Inner_Move Thing_Inner_Move;"), std::string::npos) << g.bindings;
    EXPECT_NE(g.wrappers.find("InternalCall<EngineCallType::Thing_Inner_Move>"), std::string::npos);
    // Only the pointer whose type differs between the sides is cast; `self` and the integer go
    // through unchanged.
    EXPECT_NE(g.wrappers.find("return call(self, reinterpret_cast<Vector3f*>(a0), a1);"), std::string::npos) << g.wrappers;
    // The table is keyed by the name without its parameter list, while the wrapper asks with the
    // full signature.
    EXPECT_NE(g.table.find("{\"VororEngine.Thing/Inner::Move\", &EngineBinding::Thing_Inner_Move}"), std::string::npos) << g.table;
    // An alias adds a table entry that points to its target's binding, so no CountAlias function
    // is needed.
    EXPECT_NE(g.table.find("{\"VororEngine.Thing::CountAlias\", &EngineBinding::Thing_Count}"), std::string::npos);
}

TEST(EngineCallGenerator, TypesThatDifferBetweenTheSidesAreConvertedInTheWrapper)
{
    const Generated g = Generate(std::string(kTypes) + "call this VororEngine.Thing::Letter(System.Char) System.Char\n"
                                                       "call this VororEngine.Thing::State(System.Int32) VororEngine.StateInfo\n");
    ASSERT_TRUE(g.ok);
    EXPECT_NE(g.types.find("using Thing_Letter = uint16_t(ScriptRuntime::Object* self, uint16_t a0);"), std::string::npos) << g.types;
    // The argument is cast to the engine's type on the way in and the result back to the script's
    // on the way out.
    EXPECT_NE(g.wrappers.find("return static_cast<char16_t>(call(self, static_cast<uint16_t>(a0)));"), std::string::npos) << g.wrappers;
    // A record of another type on each side is written through a last parameter.
    EXPECT_NE(g.types.find("struct StateInfoRecord;"), std::string::npos) << g.types;
    EXPECT_NE(g.types.find("using Thing_State = void(ScriptRuntime::Object* self, int32_t a0, StateInfoRecord* result);"), std::string::npos)
        << g.types;
    // With the result type as a template parameter, its full definition is needed only where the
    // wrapper is used, so a forward declaration is enough for the header itself.
    EXPECT_NE(g.wrappers.find("template <class Result = VororEngine::StateInfo> inline Result Thing_State(ScriptRuntime::Object* self, int32_t a0)"),
              std::string::npos)
        << g.wrappers;
    EXPECT_NE(g.wrappers.find("call(self, a0, reinterpret_cast<StateInfoRecord*>(&result));"), std::string::npos) << g.wrappers;
}

// Script code can be compiled against a pending call, but nothing is registered for it.
TEST(EngineCallGenerator, PendingCallGetsItsWrapperButNoBindingOrTableEntry)
{
    const Generated g = Generate(std::string(kTypes) + "pending this VororEngine.Thing::Later(System.Int32) System.Int32\n");
    ASSERT_TRUE(g.ok);
    EXPECT_NE(g.wrappers.find("inline int32_t Thing_Later(ScriptRuntime::Object* self, int32_t a0)"), std::string::npos) << g.wrappers;
    EXPECT_EQ(g.bindings.find("Thing_Later"), std::string::npos) << g.bindings;
    EXPECT_EQ(g.table.find("Thing_Later"), std::string::npos) << g.table;
}

// Each list is wrong in one way and follows the same type lines as the good lists, so a missing
// type is the cause only in the case meant for it. The generator must fail as a whole, not drop
// the bad line.
TEST(EngineCallGenerator, BadListsAreRefused)
{
    const char* bad[] = {
        "call static VororEngine.A::F() System.Void\ncall static VororEngine.A::F(System.Int32) System.Void\n", // one name twice
        "call static VororEngine.A::F() System.Void\nalias VororEngine.B::G VororEngine.A::Missing\n",           // alias of nothing
        "call static VororEngine.A::F() System.Void\nalias VororEngine.A::F VororEngine.A::F\n",                // alias of a listed name
        "call static VororEngine.A::F(VororEngine.Unknown&) System.Void\n",                                      // by-reference type without a line
        "call static VororEngine.A::F System.Void\n",                                                            // no parameter list
        "call sometimes VororEngine.A::F() System.Void\n",                                                       // neither static nor this
        "calls static VororEngine.A::F() System.Void\n",                                                         // unknown line kind
        "pending static VororEngine.A::F() System.Void\nalias VororEngine.B::G VororEngine.A::F\n",            // alias of a pending call
        "pending static VororEngine.A::F() System.Void\ncall static VororEngine.A::F() System.Void\n",         // pending and listed
    };
    for (const char* list : bad)
        EXPECT_FALSE(Generate(std::string(kTypes) + list).ok) << list;
}
