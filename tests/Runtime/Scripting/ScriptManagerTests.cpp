/*
 * Tests the script runtime manager and the pieces around it: the mapping between native types and
 * script classes, script assets and their caches, what a reload of the assemblies runs again, and
 * the animation binding of a behaviour's enabled flag. Tests that need the runtime begin with
 * StartScripting, which hands back the manager, and most work on classes of the shared test
 * module. Game objects and assets made by a test are destroyed by it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptBehaviourAnimationBinding.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/ConsoleCapture.h"

// The renderer module registers the mesh filter.
[[gnu::used]] static ModuleClassRegistrar* const kRendererRegistrar = &gRendererClasses;
// The camera class lives in its own module; naming its registrar keeps it in this program.
[[gnu::used]] static ModuleClassRegistrar* const kCameraRegistrar = &gCameraClasses;

namespace
{
TEST(ScriptManager, NativeTypesMapToTheirOwnOrNearestWrappedClass)
{
    ScriptRuntimeManager& manager = StartScripting();
    struct Case
    {
        const TypeRecord* type;
        const char* className;
    };
    const Case cases[] = {
        {TypeOf<GameObject>(), "GameObject"},
        {TypeOf<Transform>(), "Transform"},
        {TypeOf<RectTransform>(), "RectTransform"},
        {TypeOf<MeshFilter>(), "MeshFilter"},
        {TypeOf<MeshRenderer>(), "Renderer"}, // no class of its own: the nearest base that has one
        {TypeOf<Camera>(), "Camera"},
        {TypeOf<Object>(), nullptr},
    };
    // A null class name stands for a type that maps to no script class, such as Object. The
    // "(none)" text keeps a missing class from being passed on and makes the mismatch readable.
    for (const Case& c : cases)
    {
        ScriptingClassPtr klass = manager.GetClassForNativeType(c.type);
        if (c.className == nullptr)
            EXPECT_EQ(klass, nullptr);
        else
            EXPECT_STREQ(klass ? ScriptRuntime::GetClassName(klass) : "(none)", c.className) << c.type->className;
    }
    EXPECT_EQ(manager.NativeTypeForClass(Scripting::FindClass("VororEngine.dll", "VororEngine", "Behaviour")), TypeOf<Behaviour>());
    EXPECT_EQ(manager.NativeTypeForClass(TestClass("Recorder")), nullptr) << "the reverse table holds exact names only";
    // Unlike the manager's table, this lookup also answers for classes without an entry of their
    // own: Recorder gives null above and ScriptBehaviour here.
    EXPECT_EQ(Scripting::GetNativeTypeForScriptClass(TestClass("Recorder")), TypeOf<ScriptBehaviour>());
    EXPECT_EQ(Scripting::GetNativeTypeForScriptClass(TestClass("Settings")), TypeOf<ScriptBehaviour>());
}

TEST(ScriptManager, ScriptComponentsGetTheirScriptObjectOnlyFromTheirInstance)
{
    StartScripting();
    GameObject& go = CreateGameObjectWithHideFlags("bare", true, 0, "Transform", nullptr);
    // Adding with a null class leaves the behaviour without a script instance. Its script object
    // is then null instead of a wrapper made on demand.
    Voror::Component* bare = AddComponent(go, TypeOf<ScriptBehaviour>(), nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(Scripting::GetOrCreateScriptObject(bare).Get(), nullptr);
    DestroyObjectChecked(&go);
}

TEST(ScriptManager, AScriptableClassIsRefusedAsAComponent)
{
    StartScripting();
    GameObject& go = CreateGameObjectWithHideFlags("refuses", true, 0, "Transform", nullptr);
    ConsoleCapture console;
    EXPECT_EQ(Scripting::AddScriptComponent(go, TestClass("Settings")), nullptr);
    EXPECT_EQ(console.Count("Can't add script behaviour Settings. The script needs to derive from ScriptBehaviour!"), 1u);
    EXPECT_EQ(go.GetComponentCount(), 1);
    DestroyObjectChecked(&go);
}

TEST(ScriptManager, AssetsShareOneCacheThatLeavesTheMapWithItsLastHolder)
{
    ScriptRuntimeManager& manager = StartScripting();
    ScriptingClassPtr klass = TestClass("Misdeclared");
    ScriptAsset* asset = CreateScriptAssetForClass(klass);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetClass(), klass);
    EXPECT_EQ(manager.FindCacheForClass(ScriptCacheKey(klass)), asset->GetCache());
    EXPECT_EQ(manager.FindScriptForClass(klass), asset);
    // The lookup takes the bare class name or the name with its namespace; a wrong namespace finds
    // nothing even though the class name matches.
    EXPECT_EQ(manager.FindScriptByClassName("Misdeclared"), asset);
    EXPECT_EQ(manager.FindScriptByClassName("ScriptingTests.Misdeclared"), asset);
    EXPECT_EQ(manager.FindScriptByClassName("Other.Misdeclared"), nullptr);
    EXPECT_EQ(asset->GetScriptFullClassName(), core::string("ScriptingTests.Misdeclared"));
    // The asset is the one holder of the cache that this test creates, so destroying it must take
    // the cache out of the map.
    Object::DestroySingle(asset);
    EXPECT_EQ(manager.FindCacheForClass(ScriptCacheKey(klass)), nullptr);
}

TEST(ScriptManager, LoadingTheAssembliesAddsTheEngineUnhandledExceptionHandlerOnce)
{
    ScriptRuntimeManager& manager = StartScripting();
    manager.LoadAssemblies(); // a second load adds no second handler
    const ScriptRuntime::Method* check =
        ScriptRuntime::FindMethod(Scripting::FindClass("VororEngine.dll", "VororEngine", "Object"), "CheckNullArgument", 2);
    ASSERT_NE(check, nullptr);
    // The null first argument makes the check throw, and the second becomes the message text.
    void* args[] = {nullptr, ScriptRuntime::NewString("nobody takes this")};
    ConsoleCapture console;
    testing::internal::CaptureStderr();
    // The last argument is null, so the exception cannot be handed back and counts as unhandled,
    // which brings in the engine's handler. Standard error is captured and dropped around the call
    // to keep its output out of the test's own.
    ScriptRuntime::Invoke(check, nullptr, args, nullptr);
    testing::internal::GetCapturedStderr();
    // The exception's text as StackTraceUtility makes it: the class's own name, then the message.
    EXPECT_EQ(console.Count("ArgumentException: nobody takes this"), 1u) << "logged by the engine's handler, once:\n" << console.Get();
}

namespace class_cache_tests
{
std::vector<std::string> g_CacheCalls;
void BuildCache() { g_CacheCalls.push_back("build"); }
void ReleaseCache() { g_CacheCalls.push_back("release"); }
} // namespace class_cache_tests

TEST(ScriptManager, ClassCacheCallbacksAreKeptOnceAndRunAtEveryAssemblyLoad)
{
    using namespace class_cache_tests;
    ScriptRuntimeManager& manager = StartScripting();
    Scripting::RegisterClassCacheCallbacks(&BuildCache, &ReleaseCache);
    Scripting::RegisterClassCacheCallbacks(&BuildCache, &ReleaseCache);
    // Cleared after the registrations, so that the list holds just the calls of the reload. The
    // pair registered twice must still give one release and one build.
    g_CacheCalls.clear();
    manager.LoadAssemblies();
    EXPECT_EQ(g_CacheCalls, (std::vector<std::string>{"release", "build"})) << "each once, the old table going first";
}

TEST(ScriptManager, ScriptTypeErrorsNameTheClass)
{
    struct Case
    {
        int type;
        const char* name;
        const char* text;
    };
    // A missing script ignores the name, an empty name turns into 'Unknown', and a valid behaviour
    // type gives an empty text.
    const Case cases[] = {
        {kScriptTypeMissing, "A", "The referenced script on this Behaviour is missing!"},
        {kScriptTypeGeneric, "A", "The class named 'A' is generic. Generic ScriptBehaviours are not supported!"},
        {kScriptTypeAbstract, "", "The class named 'Unknown' is abstract. The script class can't be abstract!"},
        {kScriptTypeNotDerived, "B", "The class named 'B' is not derived from ScriptBehaviour or ScriptableObject!"},
        {kScriptTypeBehaviour, "B", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatScriptTypeError(c.type, c.name), core::string(c.text));
}

TEST(ScriptBehaviourAnimation, EnabledFollowsTheCurveAroundAThreshold)
{
    StartScripting();
    GameObject& go = CreateGameObjectWithHideFlags("animated", true, 0, "Transform", nullptr);
    ScriptBehaviour* b = Scripting::AddScriptComponent(go, TestClass("Greeter"));
    ASSERT_NE(b, nullptr);
    ScriptBehaviourPropertyBinding binding;
    animation::GenericBinding generated;
    BoundCurve bound;
    // The bound value is reported as a bool, though it is set and read as a float.
    ASSERT_EQ(TypeOf<bool>(), binding.BindValue(*b, generated, bound));
    EXPECT_EQ(b, bound.targetObject);
    struct Case
    {
        float value;
        bool enabled;
    };
    // The distance from zero decides, not the sign: 0.0005 either way is off and 0.002 either way
    // is on. Reading back gives 1 or 0, not the value that was set.
    for (const Case& c : {Case{0.0005f, false}, Case{0.002f, true}, Case{-0.0005f, false}, Case{-0.002f, true}})
    {
        binding.SetFloatValue(bound, c.value);
        EXPECT_EQ(b->GetEnabled(), c.enabled) << c.value;
        EXPECT_EQ(binding.GetFloatValue(bound), c.enabled ? 1.0f : 0.0f);
    }
    // The property name has to match exactly: a different case or a longer name is refused, and so
    // is the right name when the second argument is true.
    EXPECT_TRUE(binding.GenerateBinding("m_Enabled", false, generated));
    EXPECT_FALSE(binding.GenerateBinding("m_enabled", false, generated));
    EXPECT_FALSE(binding.GenerateBinding("m_Enabled2", false, generated));
    EXPECT_FALSE(binding.GenerateBinding("m_Enabled", true, generated));
    // With this flag set the same behaviour no longer binds, and null comes back in place of a
    // type.
    generated.isPPtrCurve = 1;
    EXPECT_EQ(nullptr, binding.BindValue(*b, generated, bound));
    RegisterScriptBehaviourAnimationBinding();
    EXPECT_EQ(GetScriptBehaviourAnimationBinding(), nullptr) << "nothing without the animation module";
    DestroyObjectChecked(&go);
}
} // namespace
