// A scene for the UI event system's tests: the object model and the script
// runtime with "VororEngine.UI.dll" and the test module "UiEventTests.dll"
// (a receiver that notes every event, an input adapter fed from a queue of
// injected frames, and a raycaster that hits screen regions), game objects
// made and destroyed per test, and a clock the tests move.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "scripts/ui/eventsystems/InputModules.h"
#include "scripts/ui/eventsystems/Raycasters.h"

namespace UiTest
{
namespace ES = VororEngine::EventSystems;

// One frame of injected input.
struct InputFrame
{
    VororEngine::Vector2 mouse{0, 0};
    bool mousePresent = true;
    bool down[3] = {}, up[3] = {}, held[3] = {};
    VororEngine::Vector2 scroll{0, 0};
    std::vector<VororEngine::Touch> touches;
    bool touchSupported = false;
    std::map<std::string, float> axes;
    std::vector<std::string> buttonsDown;
};

struct Injected
{
    std::deque<InputFrame> queue;
    InputFrame current;
    float time = 0;
};
Injected& Input();

// Every event a Recorder receives, as "label:Kind".
std::vector<std::string>& Heard();

struct Region
{
    float x0, x1;
    ::GameObject* target;
    int32_t depth;
    float distance;
};
// What the test raycaster hits: each region whose x range holds the pointer.
std::vector<Region>& Regions();

struct Recorder : VororEngine::ScriptBehaviour
{
    ScriptRuntime::String* label;
    int32_t throwOn;          // the kind whose receipt throws, -1 for none
    int32_t selectOnSelect;   // instance ID to select from inside Select, 0 for none
    bool noThresholdOnCandidate;
    int32_t sendUpOn; // the kind whose receipt sends Cancel up from this object, -1 for none

    template <int Kind> void Receive(ES::UiEvent* e);
    // Widget event listeners: note "label:clicked" or "label:true" / "label:false".
    void Clicked() { Heard().push_back(ScriptRuntime::StringToUtf8(label) + ":clicked"); }
    void Changed(bool value) { Heard().push_back(ScriptRuntime::StringToUtf8(label) + (value ? ":true" : ":false")); }
    void Valued(float value);
    void Texted(ScriptRuntime::String* value) { Heard().push_back(ScriptRuntime::StringToUtf8(label) + ":" + ScriptRuntime::StringToUtf8(value)); }
    void Chosen(int32_t value) { Heard().push_back(ScriptRuntime::StringToUtf8(label) + ":" + std::to_string(value)); }
    // A delegate of one of these methods on this recorder (VororAction or VororAction<T>).
    ScriptRuntime::DelegateObject* Listener(const char* method);
    // Trigger callbacks: note "trigger:N".
    template <int N> static void Triggered(ES::UiEvent*) { Heard().push_back("trigger:" + std::to_string(N)); }
};

// A stand-in graphic: notes every tint fade it is asked for.
struct TintFade
{
    VororEngine::Color color;
    float duration;
};
std::vector<TintFade>& Fades();

struct TintProbe : VororEngine::ScriptBehaviour
{
    void FadeTint(VororEngine::Color color, float duration, bool, bool) { Fades().push_back({color, duration}); }
};

// The physics query double: the hits it hands back and the mask it was asked with.
struct FakePhysics
{
    static std::vector<ES::RaycastHitRecord>& Hits();
    static int32_t& LastMask();
    static ScriptRuntime::Array* RaycastAll(VororEngine::Ray ray, float distance, int32_t mask);
};

// Scene helpers.
class Scene : public ::testing::Test
{
public:
    static VororEngine::GameObject* Script(::GameObject& go);

protected:
    void SetUp() override;
    void TearDown() override;

    ::GameObject& Make(const char* name, ::GameObject* parent = nullptr);
    // Adds a Recorder labelled with the object's name.
    Recorder* AddRecorder(::GameObject& go, int32_t throwOn = -1);
    ScriptRuntime::Object* AddScript(::GameObject& go, const char* nameSpace, const char* className);
    // An event system with a standalone module on the injected adapter, and the region raycaster.
    ES::EventSystem* MakeEventSystem(ES::StandaloneInputModule** module = nullptr);
    // Applies the next queued frame (or an idle one) and runs the primary system's Update.
    void Frame();
    // Resumes the coroutines that waited for the next frame (each frame is 1/60 s of unscaled time).
    static void RunCoroutines();

    std::vector<::GameObject*> m_Objects;
    std::vector<int32_t> m_Ids;
};
} // namespace UiTest
