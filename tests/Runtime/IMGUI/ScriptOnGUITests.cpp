// OnGUI of script behaviours: linked into the dispatcher while enabled, run
// through the module with a layout pass first, exceptions logged and the clip
// stack emptied.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "EngineCallWrappers.h"
#include "scripts/engine/EngineMath.h"
#include "tests/scripts/engine/ScriptExceptionText.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "scripts/engine/EngineGUI.h"
#include "tests/Runtime/IMGUI/GUITestRenderer.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Event types in the order the probe's OnGUI saw them. SetUp empties the list for each test.
std::vector<int32_t>& Seen()
{
    static std::vector<int32_t> seen;
    return seen;
}

// Script behaviour that records each event, uses presses and can be told to throw halfway through
// OnGUI.
struct GUIProbe : VororEngine::ScriptBehaviour
{
    int32_t throws;
    void OnGUI()
    {
        GUIDisplayState& state = GetCurrentGUIDisplayState();
        Seen().push_back(state.Event().type);
        float scroll[2] = {}, render[2] = {};
        // The clip is pushed before the possible throw. When the exception skips the Pop below,
        // cleaning up the stack is left to the dispatcher, and that is what the throwing test
        // relies on.
        state.ClipStack().Push(state.Event(), GUIRect{0, 0, 10, 10}, scroll, render, false);
        if (throws != 0)
            ScriptRuntime::ThrowSystemException("InvalidOperationException", "gui fails");
        state.ClipStack().Pop(state.Event());
        // Reached only when nothing was thrown, so a press stays unused after an exception.
        if (state.Event().type == kGUIMouseDown)
            state.Event().type = kGUIUsed;
    }
};

// Draws a label with a style of its own through the script GUI classes and the engine calls.
struct LabelProbe : VororEngine::ScriptBehaviour
{
    void OnGUI()
    {
        VororEngine::GUIStyle* style = VororEngine::GUIStyle::New();
        // Sets the background on the native style behind the script object. The ID 100 has to
        // match the texture the test registers.
        static_cast<::GUIStyle*>(style->m_NativePtr)->states[::GUIStyle::kNormal].background.instanceID = 100;
        const VororEngine::Rect rect{10, 20, 30, 40};
        VororEngine::GUI::DrawLabel(rect, VororEngine::GUIContent::New(ScriptRuntime::NewString("")), style);
    }
};

// Describes the test assembly to the script runtime. The engine assembly is referenced because
// both classes derive from its ScriptBehaviour.
void DefineGUIScripts(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<GUIProbe>("GUITests", "GUIProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("throws", &GUIProbe::throws, ScriptRuntime::kFieldPrivate)
        .Method<&GUIProbe::OnGUI>("OnGUI");
    m.DefineClass<LabelProbe>("GUITests", "LabelProbe").Parent<VororEngine::ScriptBehaviour>().Method<&LabelProbe::OnGUI>("OnGUI");
}

class ScriptOnGUI : public ::testing::Test
{
protected:
    // Brings up the object model, script runtime and GUI module once for all tests of the fixture.
    // Order matters: the test module and the player hooks are registered before the runtime
    // starts, and the manager is given its assembly names before Awake runs.
    static void SetUpTestSuite()
    {
        StartObjectModel();
        RegisterEngineApiModule();
        RegisterScriptInternalCalls();
        ScriptRuntime::RegisterModule("GUITests.dll", &DefineGUIScripts);
        SetScriptingPlayerHooks(FakePlayer::Hooks());
        const char* argv[] = {"tests"};
        ScriptRuntimeManager::InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, argv);
        auto* manager = static_cast<ScriptRuntimeManager*>(Object::Produce(TypeOf<ScriptRuntimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        manager->GetAssemblyNames() = {"VororEngine.dll", "GUITests.dll"};
        manager->Awake(kAwakeFromLoad);
        InitializeIMGUIModule();
    }
    void SetUp() override
    {
        Seen().clear();
        go = &CreateGameObjectWithHideFlags("gui", true, 0, "Transform", nullptr);
        // Adding the component also enters it in the GUI dispatcher, which is why the first test
        // finds one behaviour without enabling anything.
        probe = Scripting::AddScriptComponent(*go, Scripting::FindClass("GUITests.dll", "GUITests", "GUIProbe"));
        ASSERT_NE(probe, nullptr);
    }
    // Destroying the object takes its components along, so the dispatcher starts the next test
    // without leftovers.
    void TearDown() override { DestroyObjectChecked(go); }

    GameObject* go = nullptr;
    ScriptBehaviour* probe = nullptr;
};
} // namespace

TEST_F(ScriptOnGUI, AnEnabledBehaviourGetsLayoutThenTheEvent)
{
    EXPECT_EQ(GetGUIDispatcher().BehaviourCount(), 1u);
    GetGUIDispatcher().RepaintDisplay(0);
    // One repaint calls OnGUI twice, since layout always precedes the real event here.
    EXPECT_EQ(Seen(), (std::vector<int32_t>{kGUILayout, kGUIRepaint}));

    InputEvent press;
    press.type = kGUIMouseDown;
    GetGUIDispatcher().DispatchEvent(press, true);
    // The dispatcher works on the caller's event, so the use made of it in OnGUI is visible in
    // press.
    EXPECT_EQ(press.type, kGUIUsed);
    EXPECT_TRUE(probe->DidStart());

    probe->SetEnabled(false);
    // Disabling unlinks the behaviour from the dispatcher at once, and the repaint below then
    // calls nothing.
    EXPECT_EQ(GetGUIDispatcher().BehaviourCount(), 0u);
    Seen().clear();
    GetGUIDispatcher().RepaintDisplay(0);
    EXPECT_TRUE(Seen().empty());
}

TEST_F(ScriptOnGUI, AThrowingOnGUIIsLoggedAndLeavesNoClipsBehind)
{
    // The script object is an instance of the C++ class itself, so its field can be set by a cast.
    static_cast<GUIProbe*>(probe->GetInstance().Get())->throws = 1;
    ConsoleCapture console;
    InputEvent press;
    press.type = kGUIMouseDown;
    GetGUIDispatcher().DispatchEvent(press, true);
    EXPECT_EQ(press.type, kGUIMouseDown);
    // A throw in the layout pass does not cancel the press that follows, so the same message is
    // logged twice.
    EXPECT_EQ(console.Count("gui fails"), 2u) << console.Get(); // the layout pass and the press
    EXPECT_EQ(console.Count("GUIClips"), 0u);
    EXPECT_EQ(GetGUIDisplayState(0).ClipStack().Depth(), 0u);
}

TEST_F(ScriptOnGUI, AScriptLabelIsDrawnThroughTheEngineCalls)
{
    // Takes the probe out of the dispatcher, leaving LabelProbe as the only behaviour that runs.
    probe->SetEnabled(false);
    ScriptBehaviour* label = Scripting::AddScriptComponent(*go, Scripting::FindClass("GUITests.dll", "GUITests", "LabelProbe"));
    ASSERT_NE(label, nullptr);
    GUITestRenderer renderer;
    // After the renderer is built, because its constructor empties the texture table.
    GUITestRenderer::AddTexture(100, 8, 8);
    ConsoleCapture console;
    GetGUIDispatcher().RepaintDisplay(0);
    // OnGUI runs for layout and for repaint, yet only one of the passes draws.
    ASSERT_EQ(renderer.draws.size(), 1u) << console.Get();
    EXPECT_EQ(renderer.draws[0].texture, 100);
    EXPECT_EQ(renderer.draws[0].rect.x, 10.f);
    EXPECT_EQ(renderer.draws[0].rect.height, 40.f);
}

TEST_F(ScriptOnGUI, GUILayerHitTestIsBoundAndNeedsALiveLayer)
{
    VororEngine::Vector3 position{ 5, 5, 0 };
    // A null layer and a null position raise the same exception type with different messages: an
    // empty one here, and (null) for the position below.
    EXPECT_EQ(RaisedBy([&] { EngineCall::GUILayer_INTERNAL_CALL_HitTest(nullptr, &position); }), "System.NullReferenceException: ");
    const TypeRecord* type = TypeRegistry::FindTypeByName("GUILayer");
    ASSERT_NE(type, nullptr);
    Object* layer = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
    ScriptRuntime::Object* script = Scripting::GetOrCreateScriptObject(layer).Get();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(RaisedBy([&] { EngineCall::GUILayer_INTERNAL_CALL_HitTest(script, nullptr); }), "System.NullReferenceException: (null)");
    ScriptRuntime::Object* hit = nullptr;
    EXPECT_EQ(RaisedBy([&] { hit = EngineCall::GUILayer_INTERNAL_CALL_HitTest(script, &position); }), "");
    EXPECT_EQ(hit, nullptr) << "a layer on no camera hits nothing";
    // The script object outlives the native layer. After this the call fails just as it does for a
    // null layer.
    Object::DestroySingle(layer);
    EXPECT_EQ(RaisedBy([&] { EngineCall::GUILayer_INTERNAL_CALL_HitTest(script, &position); }), "System.NullReferenceException: ");
}

TEST_F(ScriptOnGUI, TheDefaultFontIsTheTextModulesBuiltinFont)
{
    TextRendering::Font* builtin = TextRendering::GetBuiltinFont();
    ASSERT_NE(builtin, nullptr);
    ConsoleCapture console;
    // A default style names no font, so the lookup falls back to the built-in one. No
    // GUITestRenderer is alive here, as its font hook would return null.
    EXPECT_EQ(GetGUIStyleFont(GUIStyle()), builtin) << "the built-in resource's font name stands for it";
    EXPECT_EQ(console.Count("Couldn't load default font"), 0u);
}
