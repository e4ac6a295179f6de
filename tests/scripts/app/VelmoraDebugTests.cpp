// The app's debug facade: its configuration text and its silent entries.
#include <algorithm>
#include <string>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/app/support/AppKit.h"

namespace
{
using Kavrim::VelmoraDebug;

// What the game screen does on awake: load the configuration while it is empty.
struct GameScreenAwake : VororEngine::ScriptBehaviour
{
    void Awake()
    {
        // The length is the only sign that a load has happened, so a resource with empty text
        // would be loaded again on each awake.
        if (ScriptRuntime::GetStringLength(VelmoraDebug::get_ConfigText()) == 0) VelmoraDebug::LoadConfig();
    }
};

class DebugFacade : public AppKitTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<GameScreenAwake>("DebugTests", "GameScreenAwake")
            .Parent<VororEngine::ScriptBehaviour>()
            .Method<&GameScreenAwake::Awake>("Awake");
    }

protected:
    // Reads the property through the runtime, as a script would. A null result is reported as a
    // failure here and does not pass for empty text.
    std::string ConfigText()
    {
        auto* text = static_cast<ScriptRuntime::String*>(Call(AppClass("VelmoraDebug"), "get_ConfigText"));
        EXPECT_NE(text, nullptr) << "the configuration text is never null";
        return ScriptRuntime::StringToUtf8(text);
    }
    // Counts the requests for exactly this resource name, so loads of other resources do not
    // disturb the result.
    size_t ConfigLoads() const
    {
        return size_t(std::count(platform.resourceLoads.begin(), platform.resourceLoads.end(), std::string(Kavrim::kDebugConfigResource)));
    }
    // The resource is stored with the extension but requested without it, which is why ConfigLoads
    // compares the bare name.
    std::string ConfigFile() const { return std::string(Kavrim::kDebugConfigResource) + ".txt"; }
};

TEST_F(DebugFacade, TheConfigurationIsLoadedByTheFirstAwakeOnly)
{
    // Before any load the text is empty, not null, and reading it does not trigger a load. A value
    // left over from another test would fail here.
    EXPECT_EQ(ConfigText(), "");
    AddTextResource(ConfigFile(), "verbose=1");
    ScriptRuntime::Class* screen = AppClass("GameScreenAwake", "DebugTests");
    // The first awake finds length 0 and loads; the second finds the nine characters of
    // "verbose=1" and skips, leaving one load.
    for (const char* name : {"first", "second"})
        EngineDouble::Send(world.AddComponent(world.NewGameObject(name), screen), "Awake");
    EXPECT_EQ(ConfigLoads(), 1u);
    EXPECT_EQ(ConfigText(), "verbose=1");
}

TEST_F(DebugFacade, EveryLoadReadsTheResourceAgain)
{
    AddTextResource(ConfigFile(), "one");
    Call(AppClass("VelmoraDebug"), "LoadConfig");
    // Replaces the text under the same name. LoadConfig has no guard of its own, so the second
    // call must request the resource again and overwrite "one" with "two".
    AddTextResource(ConfigFile(), "two");
    Call(AppClass("VelmoraDebug"), "LoadConfig");
    EXPECT_EQ(ConfigLoads(), 2u);
    EXPECT_EQ(ConfigText(), "two");
}

TEST_F(DebugFacade, AMissingResourceRaisesTheNullReferenceError)
{
    // No resource was added, so the load raises. The assertion below stops the test if nothing was
    // raised, since the next check needs the exception object.
    ScriptRuntime::ExceptionObject* e = CallRaising(AppClass("VelmoraDebug"), "LoadConfig");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(e)), "System.NullReferenceException");
    EXPECT_EQ(ConfigText(), "");
}

// Every logging entry, with nulls and with values of every kind, returns at
// once: nothing logged, nothing raised, the configuration untouched.
TEST_F(DebugFacade, EntriesDoNothingWhateverTheyAreGiven)
{
    ScriptRuntime::Class* facade = AppClass("VelmoraDebug");
    ScriptRuntime::String* text = ScriptRuntime::NewString("composed");
    int32_t number = 42;
    ScriptRuntime::Object* boxed = ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", "Int32"), &number);
    ScriptRuntime::Object* engineObject = world.NewGameObject("owner")->script;
    int entries = 0;
    // Walks the class's methods until the index runs past the last one, so an entry added to the
    // facade is tested without being listed here.
    for (size_t i = 0; const ScriptRuntime::Method* m = ScriptRuntime::GetClassMethod(facade, i); ++i)
    {
        const std::string name = ScriptRuntime::GetMethodName(m);
        // These two do real work and are covered by the tests above; LoadConfig would also raise
        // here, as no resource exists.
        if (name == "LoadConfig" || name == "get_ConfigText") continue;
        ++entries;
        EXPECT_EQ(ScriptRuntime::GetTypeName(ScriptRuntime::GetMethodReturnType(m)), "System.Void") << name;
        const int n = ScriptRuntime::GetMethodParamCount(m);
        // Each entry runs four times: with null, a string, a boxed 42 and an engine object.
        for (ScriptRuntime::Object* value : {static_cast<ScriptRuntime::Object*>(nullptr), static_cast<ScriptRuntime::Object*>(text), boxed, engineObject})
        {
            std::vector<void*> args(size_t(n), nullptr);
            for (int p = 0; p < n; ++p)
            {
                // A string parameter must not receive another type of object, so it gets the text
                // for any value but null. In the boxed round, a method taking a string and an
                // object gets "composed" and the boxed 42.
                const bool textParam = ScriptRuntime::GetTypeName(ScriptRuntime::GetMethodParamType(m, p)) == "System.String";
                args[size_t(p)] = textParam ? (value ? text : nullptr) : value;
            }
            ScriptRuntime::ExceptionObject* e = nullptr;
            // The entries are static, hence the null target. The exception pointer is declared
            // inside the loop so that one round's error cannot be taken for the next one's.
            ScriptRuntime::Invoke(m, nullptr, args.data(), &e);
            EXPECT_EQ(e, nullptr) << name << ": " << ScriptRuntime::DescribeException(e);
        }
    }
    // Without this count the loop would also pass if it found no methods. Adding or removing an
    // entry means updating the number.
    EXPECT_EQ(entries, 14) << "seven entries the app calls and seven it does not";
    EXPECT_TRUE(world.logs.empty());
    EXPECT_EQ(ConfigText(), "");
}
} // namespace
