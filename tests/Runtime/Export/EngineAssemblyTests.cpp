// The scripting bridge and the script API share one "VororEngine.dll": the
// bridge's manager starts on the API's assembly, and the bridge's calls come
// from the one list like every other engine call.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "EngineCallWrappers.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"
#include "tests/scripts/engine/ScriptExceptionText.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Holds no list of made objects and has no TearDown, so each test that creates game objects must
// destroy them itself before it ends.
class EngineAssembly : public ::testing::Test
{
protected:
    void SetUp() override { StartScripting(); }
};
} // namespace

TEST_F(EngineAssembly, BridgeClassesAndApiClassesLiveInTheOneImage)
{
    // The lookup takes an image that is already loaded, which is why StartScripting has to run
    // first. The assertion stops the test here, since the class lookups below would have no image
    // to search.
    ScriptRuntime::Image* image = ScriptRuntime::FindLoadedImage("VororEngine.dll");
    ASSERT_NE(image, nullptr);
    for (const char* name : {"Object", "GameObject", "Component", "Behaviour", "ScriptBehaviour", "Coroutine", "WaitForSeconds",
                             "SetupCoroutine", "VororException", "Vector3", "Quaternion", "Mathf", "Debug", "Application", "Time"})
        EXPECT_NE(ScriptRuntime::FindClass(image, "VororEngine", name), nullptr) << name;
    // The one Debug class is the API's logging front, not a bare printer.
    ScriptRuntime::Class* debug = ScriptRuntime::FindClass(image, "VororEngine", "Debug");
    // The last argument is the parameter count, so this asks for the LogWarning that takes one
    // argument and not for an overload with another count.
    EXPECT_NE(ScriptRuntime::FindMethod(debug, "LogWarning", 1), nullptr);
}

// Scripts find the API's methods by their script names.
TEST_F(EngineAssembly, ApiMethodsGoByTheirScriptNames)
{
    ScriptRuntime::Image* image = ScriptRuntime::FindLoadedImage("VororEngine.dll");
    ASSERT_NE(image, nullptr);
    const struct
    {
        const char* nameSpace;
        const char* klass;
        const char* method;
        // Part of the lookup, not just a note: a method of the right name with another number of
        // parameters does not satisfy the case.
        int parameters;
    } cases[] = {
        {"VororEngine", "Debug", "get_vororLogger", 0},
        {"VororEngine", "Canvas", "UpdateCanvasesImmediately", 0},
        {"VororEngine", "Texture2D", "CreateExternalTexture", 6},
    };
    for (const auto& c : cases)
    {
        ScriptRuntime::Class* klass = ScriptRuntime::FindClass(image, c.nameSpace, c.klass);
        // A missing class ends the test, because FindMethod would otherwise be asked to search a
        // null class.
        ASSERT_NE(klass, nullptr) << c.klass;
        EXPECT_NE(ScriptRuntime::FindMethod(klass, c.method, c.parameters), nullptr) << c.klass << "." << c.method;
    }
}

TEST_F(EngineAssembly, ComponentsLogThroughTheApiAndMathWorksBesideTheBridge)
{
    // The capture has to exist before the component is added: the probe writes "Probe Awake" while
    // it is being added, not at a later frame.
    ConsoleCapture console;
    GameObject& go = CreateGameObject("probe", "Transform", nullptr);
    ASSERT_NE(Scripting::AddScriptComponent(go, Scripting::FindClass("ProbeScripts.dll", "", "Probe")), nullptr);
    VororEngine::DebugApi::Log(ScriptRuntime::NewString("beside"));
    EXPECT_NE(console.Get().find("Probe Awake\n"), std::string::npos) << console.Get();
    EXPECT_NE(console.Get().find("beside\n"), std::string::npos);
    // x cross y gives z: the z part is 1*1 - 0*0 = 1. Plain math of the API runs here in the same
    // process as the bridge.
    EXPECT_EQ(VororEngine::Vector3::Cross({1, 0, 0}, {0, 1, 0}).z, 1.0f);
    DestroyObjectChecked(&go);
}

TEST_F(EngineAssembly, TheBridgeCallsResolveFromTheListAndGuardTheirReceiver)
{
    GameObject& go = CreateGameObject("holder", "Transform", nullptr);
    ScriptBehaviour* behaviour = Scripting::AddScriptComponent(go, TestClass("Waiter"));
    ASSERT_NE(behaviour, nullptr);
    // The same component seen from the script side. `behaviour` is the engine object and `waiter`
    // its script instance, so a change made through one can be checked through the other.
    auto* waiter = static_cast<VororEngine::ScriptBehaviour*>(behaviour->GetInstance().Get());
    ScriptRuntime::Object* goScript = Scripting::GetOrCreateScriptObject(&go).Get();
    // Pointer equality matters: the binding must hand back the one script object that already
    // stands for the game object, not a second one.
    EXPECT_EQ(waiter->get_gameObject(), goScript);
    EXPECT_TRUE(waiter->get_enabled());
    // Set through the script object and read back from the engine object, which shows that the
    // call reached the engine and did not just change a script field. It is switched on again
    // before the remaining calls.
    waiter->set_enabled(false);
    EXPECT_FALSE(behaviour->GetEnabled());
    waiter->set_enabled(true);
    // The type asked for is Behaviour, so the component has to be found by a base class of its own
    // class.
    ScriptRuntime::Object* transformType = ScriptRuntime::SystemTypeFromClass(Scripting::FindClass("VororEngine.dll", "VororEngine", "Behaviour"));
    EXPECT_EQ(waiter->GetComponent(transformType), waiter) << "the fast path's result comes back through the slot";

    // Only the engine object goes. The script object stays usable as a receiver, with its cached
    // pointer now null, and that is the state the calls below are made in.
    VororEngine::Object::DestroyImmediate(waiter);
    EXPECT_EQ(VororEngine::CachedPtrOf(waiter), nullptr);
    // The arguments are well formed in each call, so the destroyed receiver is what makes it
    // raise. The lambdas capture by reference and run only after the destruction above.
    const std::function<void()> calls[] = {
        [&] { waiter->get_gameObject(); },
        [&] { waiter->get_enabled(); },
        [&] { waiter->set_enabled(true); },
        [&] { waiter->GetComponent(transformType); },
        [&] { waiter->SendMessage(ScriptRuntime::NewString("Nothing"), nullptr, VororEngine::kDontRequireReceiver); },
        [&] { waiter->StartCoroutine(ScriptRuntime::NewString("Loop"), nullptr); },
        [&] { waiter->StopAllCoroutines(); },
        [&] { waiter->InvokeRepeating(ScriptRuntime::NewString("Loop"), 1.0f, 1.0f); },
        [&] { waiter->CancelInvoke(ScriptRuntime::NewString("Loop")); },
    };
    // The text ends in ": " because the exception carries no message of its own after the type
    // name.
    for (const auto& call : calls)
        EXPECT_EQ(RaisedBy(call), "System.NullReferenceException: ");
    // Unlike the calls above, the destroy calls accept a destroyed object and null alike: RaisedBy
    // gives an empty string when nothing was thrown.
    EXPECT_EQ(RaisedBy([&] { VororEngine::Object::DestroyImmediate(waiter); }), "") << "destroying twice is harmless";
    EXPECT_EQ(RaisedBy([&] { VororEngine::Object::DestroyImmediate(nullptr); }), "");
    EXPECT_EQ(RaisedBy([&] { VororEngine::Object::Destroy(waiter, 0.0f); }), "") << "a destroyed object passes Destroy too";
    EXPECT_EQ(RaisedBy([&] { VororEngine::Object::Destroy(nullptr, 1.0f); }), "");
    // Both signatures are resolved and the function pointers compared, so two separate functions
    // that behave alike would not pass.
    EXPECT_EQ(ScriptRuntime::ResolveInternalCall("VororEngine.Object::DestroyObject(VororEngine.Object,System.Single)").function,
              ScriptRuntime::ResolveInternalCall("VororEngine.Object::Destroy(VororEngine.Object,System.Single)").function)
        << "DestroyObject is the same binding";
    // The component was destroyed above, but its game object was not, and it still has to go.
    DestroyObjectChecked(&go);
}

TEST_F(EngineAssembly, InstantiateCopiesTheObjectAndChecksItsArgument)
{
    using VororEngine::ObjectApi;
    GameObject& go = CreateGameObject("crate", "Transform", nullptr);
    GameObject& holder = CreateGameObject("holder", "Transform", nullptr);
    // Instantiate works on script objects, so both engine objects are wrapped first. The parent
    // handed over is the holder's Transform, not its game object.
    auto* source = static_cast<VororEngine::Object*>(Scripting::GetOrCreateScriptObject(&go).Get());
    auto* parent = static_cast<VororEngine::Object*>(Scripting::GetOrCreateScriptObject(holder.GetTransformPtr()).Get());

    // Leads from a script object back to the engine's game object. It gives null once the engine
    // object is destroyed, so it must be asked before, not after. The cast is right only for
    // script objects of game objects.
    auto engineOf = [](VororEngine::Object* o) { return static_cast<GameObject*>(VororEngine::CachedPtrOf(o)); };
    VororEngine::Object* plain = ObjectApi::Instantiate(source);
    ASSERT_NE(engineOf(plain), nullptr);
    // A copy must be a new engine object; the name check below then shows that the copy's name is
    // the source's with "(Clone)" added.
    EXPECT_NE(engineOf(plain), &go);
    EXPECT_STREQ(engineOf(plain)->GetName(), "crate(Clone)");

    // The rotation (0, 0, 0, 1) is the identity. The copy has no parent, so its local position
    // equals the world position asked for, (1, 2, 3).
    VororEngine::Object* placed = ObjectApi::Instantiate(source, VororEngine::Vector3{1, 2, 3}, VororEngine::Quaternion{0, 0, 0, 1});
    ASSERT_NE(engineOf(placed), nullptr);
    EXPECT_EQ(engineOf(placed)->GetTransformPtr()->GetLocalPosition(), Vector3f(1, 2, 3));

    VororEngine::Object* child = ObjectApi::Instantiate(source, parent, true);
    ASSERT_NE(engineOf(child), nullptr);
    EXPECT_EQ(engineOf(child)->GetTransformPtr()->GetParent(), holder.GetTransformPtr());

    EXPECT_EQ(RaisedBy([] { ObjectApi::Instantiate(nullptr); }), "System.ArgumentException: The object to instantiate is null.");
    EXPECT_EQ(RaisedBy([&] { ObjectApi::Instantiate(nullptr, parent); }), "System.ArgumentException: The object to instantiate is null.");
    // The copies go before the holder. The third one is the holder's child, and destroying the
    // holder first would take it along and leave engineOf with nothing to return.
    for (VororEngine::Object* made : {plain, placed, child})
        DestroyObjectChecked(engineOf(made));
    DestroyObjectChecked(&holder);
    // A destroyed source is no longer copied: the engine side raises.
    DestroyObjectChecked(&go);
    // `source` is not null here, only its engine object is gone. That is why the exception differs
    // from the ArgumentException that a null argument gives.
    EXPECT_EQ(RaisedBy([&] { ObjectApi::Instantiate(source); }), "System.NullReferenceException: ");
}

// A copied script component takes its source's script asset, or, without one,
// the class the source is bound to (its fields: ScriptFieldSerializationTests).
TEST_F(EngineAssembly, InstantiateCopiesTheScriptOfComponentsBoundByAssetOrOnlyByClass)
{
    using VororEngine::ObjectApi;
    // In this order: the class has no script asset until the second case makes one.
    struct Case
    {
        const char* what;
        // Chooses how the source is made: true goes through AddScriptComponent, false adds a bare
        // ScriptBehaviour and binds the class to it by hand.
        bool byAsset;
        // Says whether the copy should end up with an asset. It differs from byAsset in the third
        // case, where the source has none but its class does.
        bool copyHasAsset;
    } cases[] = {{"bound only by its class", false, false},
                 {"bound by its script asset", true, true},
                 {"bound only by a class that has a script asset", false, true}};
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        GameObject& go = CreateGameObject("counter", "Transform", nullptr);
        ScriptBehaviour* source = nullptr;
        if (c.byAsset)
            source = Scripting::AddScriptComponent(go, TestClass("Counter"));
        else
        {
            // The component is added without any script and gets its class in the step below.
            // FromObject's result is checked first because it is used at once.
            source = ScriptBehaviour::FromObject(AddComponent(go, TypeOf<ScriptBehaviour>()));
            ASSERT_NE(source, nullptr);
            // The null second argument is the script asset, so the class is bound while the
            // script's instance ID stays 0, as the assertion below confirms.
            source->RebuildScriptInstance(TestClass("Counter"), nullptr);
        }
        ASSERT_NE(source, nullptr) << c.what;
        ASSERT_EQ(source->GetScriptClass(), TestClass("Counter")) << c.what;
        // Guards the setup: without it, a source bound in the wrong way could let the copy's
        // checks pass for the wrong reason.
        ASSERT_EQ(source->GetScriptInstanceID() != 0, c.byAsset) << c.what;

        // The whole game object is copied, and the script component comes with it; the copied
        // component is then looked up on the new game object.
        auto* copied = static_cast<VororEngine::Object*>(ObjectApi::Instantiate(static_cast<VororEngine::Object*>(Scripting::GetOrCreateScriptObject(&go).Get())));
        auto* copy = static_cast<GameObject*>(VororEngine::CachedPtrOf(copied));
        ASSERT_NE(copy, nullptr) << c.what;
        ScriptBehaviour* copiedScript = copy->QueryComponent<ScriptBehaviour>();
        ASSERT_NE(copiedScript, nullptr) << c.what;
        EXPECT_NE(copiedScript, source) << c.what;
        EXPECT_EQ(copiedScript->GetScriptClass(), TestClass("Counter")) << c.what;
        ScriptAsset* asset = GetScriptRuntimeManager().FindScriptForClass(TestClass("Counter"));
        // The condition groups as (copyHasAsset && asset) ? ID : 0. In the first case 0 is
        // expected. In the third the source's own ID is 0, yet the copy must carry the ID of the
        // asset found for the class.
        EXPECT_EQ(copiedScript->GetScriptInstanceID(), c.copyHasAsset && asset ? asset->GetInstanceID() : 0) << c.what;
        ASSERT_NE(copiedScript->GetInstance().Get(), nullptr) << c.what;
        // The copy needs a script instance of its own; sharing the source's would tie the fields
        // of both components together.
        EXPECT_NE(copiedScript->GetInstance().Get(), source->GetInstance().Get()) << c.what;
        // A copy that lost its script could still exist as a component, so the console is searched
        // for the complaint as well.
        EXPECT_EQ(console.Get().find("is missing"), std::string::npos) << c.what << ": " << console.Get();
        DestroyObjectChecked(copy);
        DestroyObjectChecked(&go);
    }
}

TEST_F(EngineAssembly, DontDestroyOnLoadTakesRootsThroughTheirComponents)
{
    GameObject& root = CreateGameObject("root", "Transform", nullptr);
    GameObject& child = CreateGameObject("child", "Transform", nullptr);
    // Makes the child a non-root, which is what the first call below is refused for.
    child.GetTransformPtr()->SetParent(root.GetTransformPtr());
    auto* childTransform = static_cast<VororEngine::Object*>(Scripting::GetOrCreateScriptObject(child.GetTransformPtr()).Get());
    auto* rootTransform = static_cast<VororEngine::Object*>(Scripting::GetOrCreateScriptObject(root.GetTransformPtr()).Get());
    {
        // The capture is scoped to the one refused call, so the count of exactly one message
        // concerns that call alone.
        ConsoleCapture console;
        VororEngine::ObjectApi::DontDestroyOnLoad(childTransform);
        EXPECT_EQ(console.Count("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."), 1u);
    }
    // The child's call must not be passed up to the root either. This has to be checked before the
    // root's own call, which sets the mark.
    EXPECT_FALSE(GetSceneManager().IsDontDestroyOnLoad(root.GetInstanceID())) << "a child is refused";
    VororEngine::ObjectApi::DontDestroyOnLoad(rootTransform);
    EXPECT_TRUE(GetSceneManager().IsDontDestroyOnLoad(root.GetInstanceID()));
    EXPECT_EQ(RaisedBy([] { VororEngine::ObjectApi::DontDestroyOnLoad(nullptr); }), "");
    // Destroying the root is enough, as the child hangs below it. `rootTransform` then stands for
    // a destroyed component in the check that follows.
    DestroyObjectChecked(&root);
    EXPECT_EQ(RaisedBy([&] { VororEngine::ObjectApi::DontDestroyOnLoad(rootTransform); }), "") << "a destroyed object is ignored";
}

TEST_F(EngineAssembly, TransformsCarryPointsBetweenLocalAndWorldSpace)
{
    using VororEngine::Vector3;
    GameObject& parentGo = CreateGameObject("parent", "Transform", nullptr);
    GameObject& childGo = CreateGameObject("child", "Transform", nullptr);
    // Gives the script object of an engine Transform. Repeated calls of the API are compared with
    // these pointers, so they also show that one script object stands for each Transform.
    auto scriptOf = [](Transform* t) { return static_cast<VororEngine::Transform*>(Scripting::GetOrCreateScriptObject(t).Get()); };
    VororEngine::Transform* parent = scriptOf(parentGo.GetTransformPtr());
    VororEngine::Transform* child = scriptOf(childGo.GetTransformPtr());
    ASSERT_NE(parent, nullptr);

    // The parent sits at (10, 0, 0), turned a quarter about y, at twice the size.
    parent->set_position({10, 0, 0});
    parent->set_rotation(VororEngine::Quaternion::Euler(0, 90, 0));
    parent->set_localScale({2, 2, 2});
    // With false the world pose is not kept; the child's place under the parent is then set
    // explicitly by set_localPosition.
    child->SetParent(parent, false);
    EXPECT_EQ(child->get_parent(), parent);
    EXPECT_EQ(parent->get_childCount(), 1);
    EXPECT_EQ(parent->GetChild(0), child);
    EXPECT_TRUE(child->IsChildOf(parent));
    EXPECT_FALSE(parent->IsChildOf(child));
    child->set_localPosition({1, 0, 0});

    struct Case
    {
        const char* what;
        Vector3 got, expected;
    };
    // Points are scaled, turned, then moved. The child's (1, 0, 0) becomes (2, 0, 0), turns to (0,
    // 0, -2) and lands at (10, 0, -2). Likewise (0, 0, 1) gives (0, 0, 2), (2, 0, 0), then (12, 0,
    // 0). A vector skips the move and gives (2, 0, 0); a direction also skips the scale and gives
    // (1, 0, 0).
    const Case cases[] = {
        {"world position", child->get_position(), {10, 0, -2}},
        {"point", parent->TransformPoint({0, 0, 1}), {12, 0, 0}},
        {"inverse point", parent->InverseTransformPoint({12, 0, 0}), {0, 0, 1}},
        {"direction", parent->TransformDirection({0, 0, 1}), {1, 0, 0}},
        {"vector", parent->TransformVector({0, 0, 1}), {2, 0, 0}},
        {"forward", parent->get_forward(), {1, 0, 0}},
    };
    // The comparison uses Vector3's own operator==, and the components are written out so that a
    // failure shows the value that was computed.
    for (const Case& c : cases)
        EXPECT_TRUE(c.got == c.expected) << c.what << ": " << c.got.x << ", " << c.got.y << ", " << c.got.z;

    // Sets a world position while the child is still under the turned and scaled parent, so the
    // setter has to work back to a local position that yields (0, 5, 0).
    child->set_position({0, 5, 0});
    EXPECT_TRUE(child->get_position() == (Vector3{0, 5, 0}));
    // Leaving the parent while keeping the world pose.
    child->SetParent(nullptr, true);
    EXPECT_EQ(child->get_parent(), nullptr);
    EXPECT_TRUE(child->get_position() == (Vector3{0, 5, 0}));
    EXPECT_TRUE(child->get_localPosition() == (Vector3{0, 5, 0}));

    // The parent has no children left after the child moved out, so index 0 is already past the
    // end; -1 covers the other side of the range.
    EXPECT_EQ(RaisedBy([&] { parent->GetChild(0); }), "VororEngine.VororException: Transform child out of bounds");
    EXPECT_EQ(RaisedBy([&] { parent->GetChild(-1); }), "VororEngine.VororException: Transform child out of bounds");
    DestroyObjectChecked(&childGo);
    EXPECT_EQ(RaisedBy([&] { child->get_position(); }), "System.NullReferenceException: ");
    // Here the receiver is alive and the argument is the destroyed one: IsChildOf guards its
    // argument too.
    EXPECT_EQ(RaisedBy([&] { parent->IsChildOf(child); }), "System.NullReferenceException: ");
    DestroyObjectChecked(&parentGo);
}
