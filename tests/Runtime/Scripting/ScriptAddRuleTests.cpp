// The add rules that script classes bring through their attributes, adding
// from script code, and tags from script strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptingObjectModel.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/ConsoleCapture.h"

// The camera class lives in its own module; naming its registrar keeps it in this program.
[[gnu::used]] static ModuleClassRegistrar* const kAddRuleCameraRegistrar = &gCameraClasses;

namespace
{
// Limited to one per game object by the attribute that DefineRuleTests attaches. The tests use
// just the class identity, parent and attributes, so the struct has no members.
struct Single : VororEngine::ScriptBehaviour
{
};
// Carries no attribute of its own, so a refusal that involves it shows that the limit follows the
// parent chain from Single.
struct SingleChild : Single
{
};
struct NeedsBodies : VororEngine::ScriptBehaviour
{
};
struct NeedsCamera : VororEngine::ScriptBehaviour
{
};
struct NeedsSingle : VororEngine::ScriptBehaviour
{
};
// Derives from the plain script object rather than a component, for the case where script code
// asks to add something that is not an engine type.
struct Plain : ScriptRuntime::Object
{
};
// Script classes of native components live in the engine's namespaces.
struct NativeCamera : ScriptRuntime::Object
{
};
struct NativeBody : ScriptRuntime::Object
{
};
struct NativeBody2D : ScriptRuntime::Object
{
};

void DefineRuleTests(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<Single>("RuleTests", "Single").Parent<VororEngine::ScriptBehaviour>().Attribute("VororEngine.DisallowMultipleComponent");
    m.DefineClass<SingleChild>("RuleTests", "SingleChild").Parent<Single>();
    m.DefineClass<NeedsBodies>("RuleTests", "NeedsBodies")
        .Parent<VororEngine::ScriptBehaviour>()
        .Attribute("VororEngine.RequireComponent", {"VororEngine.Tests.Rigidbody", "vororengine.Rigidbody2D"});
    m.DefineClass<NeedsCamera>("RuleTests", "NeedsCamera")
        .Parent<VororEngine::ScriptBehaviour>()
        .Attribute("VororEngine.RequireComponent", {"VororEngine.Tests.Camera"});
    m.DefineClass<NeedsSingle>("RuleTests", "NeedsSingle")
        .Parent<VororEngine::ScriptBehaviour>()
        .Attribute("VororEngine.RequireComponent", {"RuleTests.Single"});
    m.DefineClass<Plain>("RuleTests", "Plain");
    m.DefineClass<NativeCamera>("VororEngine.Tests", "Camera").Parent("VororEngine.Component");
    m.DefineClass<NativeBody>("VororEngine.Tests", "Rigidbody").Parent("VororEngine.Component");
    m.DefineClass<NativeBody2D>("vororengine", "Rigidbody2D").Parent("VororEngine.Component");
}

// The comma expression registers the module while static data is initialised and then yields true,
// so the module is known before SetUp loads it by name.
const bool g_RuleModuleRegistered = (ScriptRuntime::RegisterModule("RuleTests.dll", &DefineRuleTests), true);

ScriptingClassPtr RuleClass(const char* name) { return Scripting::FindClass("RuleTests.dll", "RuleTests", name); }

// Gives each test a game object named X that holds just a Transform. The script runtime is shared
// between tests, so SetUp adds the rule module and the script assets when they are absent and
// leaves them in place.
struct ScriptAddRules : ::testing::Test
{
    GameObject* go = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(g_RuleModuleRegistered);
        ScriptRuntimeManager& manager = StartScripting();
        std::vector<core::string>& names = manager.GetAssemblyNames();
        if (std::find(names.begin(), names.end(), core::string("RuleTests.dll")) == names.end())
        {
            names.push_back(core::string("RuleTests.dll"));
            manager.LoadAssemblies();
        }
        // Gives each behaviour class a script asset that the manager can find by class. Looking
        // first avoids a second asset for the same class when several tests run in one process.
        for (const char* name : {"Single", "SingleChild", "NeedsBodies", "NeedsCamera", "NeedsSingle"})
            if (manager.FindScriptForClass(RuleClass(name)) == nullptr)
                CreateScriptAssetForClass(RuleClass(name));
        go = &CreateGameObjectWithHideFlags("X", true, 0, "Transform", nullptr);
    }
    void TearDown() override { DestroyObjectChecked(go); }

    // Lists the components in their order on the object, so that order can be checked as well as
    // presence. A behaviour with a script class gives that class's name, since all script
    // behaviours share one native type.
    std::vector<std::string> ComponentNames() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            Voror::Component* c = go->GetComponentPtrAtIndex(i);
            ScriptBehaviour* b = ScriptBehaviour::FromObject(c);
            out.push_back(b && b->GetScriptClass() ? ScriptRuntime::GetClassName(b->GetScriptClass()) : c->GetClassName());
        }
        return out;
    }
    // Adds by the native route, with ScriptBehaviour as the type and the script class beside it.
    // The reason for a refusal lands in `error`, whereas AddComponentFromScript reports to the
    // console.
    Voror::Component* AddScript(const char* name, core::string* error)
    {
        return AddComponent(*go, TypeOf<ScriptBehaviour>(), RuleClass(name), error);
    }
};

// Tries equal classes, parent then child, and child then parent. The last message is longer
// because the class already present is the child, so it also names the class that carries the
// limit.
TEST_F(ScriptAddRules, ASingleInstanceClassRefusesASecondOfItsKind)
{
    const struct
    {
        const char* first;
        const char* second;
        const char* error;
    } cases[] = {
        {"Single", "Single", "Can't add 'Single' to X because a 'Single' is already added to the game object!"},
        {"Single", "SingleChild", "Can't add 'SingleChild' to X because a 'Single' is already added to the game object!"},
        {"SingleChild", "Single",
         "Can't add 'Single' to X because a 'SingleChild' is already added to the game object!\nA GameObject can only contain one 'Single' "
         "component."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        core::string error;
        Voror::Component* first = AddScript(c.first, &error);
        ASSERT_NE(nullptr, first) << error.c_str();
        EXPECT_EQ(nullptr, AddScript(c.second, &error));
        EXPECT_EQ(c.error, std::string(error.c_str()));
        EXPECT_EQ(2, go->GetComponentCount());
        // Back to the Transform alone, or the next pair would be refused at its first add.
        DestroyObjectChecked(first);
    }
    // Classes outside the chain are not limited.
    core::string error;
    ASSERT_NE(nullptr, AddScript("NeedsCamera", &error)) << error.c_str();
    ASSERT_NE(nullptr, AddScript("NeedsCamera", &error)) << error.c_str();
}

TEST_F(ScriptAddRules, RequiredComponentsComeFirstOrTheWholeAddIsRefused)
{
    core::string error;
    Voror::Component* added = AddScript("NeedsCamera", &error);
    ASSERT_NE(nullptr, added) << error.c_str();
    EXPECT_EQ(RuleClass("NeedsCamera"), ScriptBehaviour::FromObject(added)->GetScriptClass());
    EXPECT_EQ((std::vector<std::string>{"Transform", "Camera", "NeedsCamera"}), ComponentNames());

    // A camera already there satisfies the requirement again.
    ASSERT_NE(nullptr, AddScript("NeedsCamera", &error)) << error.c_str();
    EXPECT_EQ(4, go->GetComponentCount());

    ASSERT_NE(nullptr, AddScript("NeedsSingle", &error)) << error.c_str();
    // The missing Single is added just before the script that requires it, taking the count from 4
    // to 6.
    EXPECT_EQ((std::vector<std::string>{"Transform", "Camera", "NeedsCamera", "NeedsCamera", "Single", "NeedsSingle"}), ComponentNames());

    // Rigidbody and Rigidbody2D conflict: nothing of the request is added.
    EXPECT_EQ(nullptr, AddScript("NeedsBodies", &error));
    EXPECT_EQ("Can't add component 'Rigidbody2D' to X because it conflicts with the 'Rigidbody' derived component!", std::string(error.c_str()));
    // Still 6: Rigidbody comes first in the requirement list, yet it is not left behind when
    // Rigidbody2D is refused.
    EXPECT_EQ(6, go->GetComponentCount());
}

// The cases share one game object and depend on their order. The first Camera is added and makes
// the second a duplicate; SingleChild is added and makes Single a refusal. The `console` text is
// searched for in refused cases, so it is empty for added ones.
TEST_F(ScriptAddRules, AddingFromScriptCode)
{
    auto type = [](ScriptingClassPtr k) { return ScriptRuntime::SystemTypeFromClass(k); };
    const struct
    {
        ScriptRuntime::Object* reflectionType;
        bool added;
        const char* console;
    } cases[] = {
        {nullptr, false, "AddComponent asking for invalid type"},
        {type(GetCoreScriptingClasses().scriptBehaviour), false,
         "AddComponent with ScriptBehaviour is not allowed. Create a class that derives from ScriptBehaviour and add it instead."},
        {type(RuleClass("Plain")), false, "AddComponent asking for \"Plain\" which is not a Voror engine type."},
        {type(Scripting::FindClass("RuleTests.dll", "VororEngine.Tests", "Camera")), true, ""},
        {type(Scripting::FindClass("RuleTests.dll", "VororEngine.Tests", "Camera")), false,
         "Can't add component 'Camera' to X because such a component is already added to the game object!"},
        {type(RuleClass("SingleChild")), true, ""},
        {type(RuleClass("Single")), false, "A GameObject can only contain one 'Single' component."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.console);
        ConsoleCapture console;
        // The count before the add is also the index where the new component must land: with just
        // the Transform it is 1, so the first Camera is expected at index 1.
        const int before = go->GetComponentCount();
        ScriptRuntime::Object* result = go->AddComponentFromScript(c.reflectionType);
        EXPECT_EQ(c.added, result != nullptr);
        EXPECT_EQ(before + (c.added ? 1 : 0), go->GetComponentCount());
        if (c.added)
            EXPECT_EQ(Scripting::GetOrCreateScriptObject(&go->GetComponentAtIndex(before)).Get(), result);
        else
            EXPECT_NE(std::string::npos, console.Get().find(c.console)) << console.Get();
    }
}

TEST_F(ScriptAddRules, TagsFromScriptStrings)
{
    // There may be no tag manager yet. One is produced, reset and then installed, and it stays
    // installed for later tests.
    if (GetTagManagerPtr() == nullptr)
    {
        Object* tags = Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault);
        tags->Reset();
        SetTagManagerPtr(static_cast<TagManager*>(tags));
    }
    EXPECT_EQ(5, StringToTagOrThrow(ScriptRuntime::NewString("MainCamera")));
    const struct
    {
        const char* name;
        const char* exceptionClass;
        const char* message;
    } cases[] = {
        {nullptr, "NullReferenceException", "Tag: tag name is null."},
        {"NoSuchTag", "VororException", "Tag: NoSuchTag is not defined."},
    };
    for (const auto& c : cases)
    {
        try
        {
            // A null name is passed as a null string, not an empty one, to reach the null case. A
            // call that returns runs on into ADD_FAILURE, since a missing exception would
            // otherwise pass unnoticed.
            StringToTagOrThrow(c.name ? ScriptRuntime::NewString(c.name) : nullptr);
            ADD_FAILURE() << "no exception for " << (c.name ? c.name : "null");
        }
        catch (const ScriptRuntime::ScriptThrow& thrown)
        {
            EXPECT_STREQ(c.exceptionClass, ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(thrown.exception)));
            EXPECT_EQ(c.message, ScriptRuntime::StringToUtf8(thrown.exception->message));
        }
    }
}
} // namespace
