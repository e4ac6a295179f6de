// LoopProbe (in "ProbeScripts.dll"): a game that listens to the displays'
// updated event and asks for `frameRate` frames a second from Awake. Every
// Update it prints "LoopProbe frame=<n> displays-updated=<times the event
// came> mouse-on-screen=<0|1> interval=<the display link's frame interval>".
#include <cstdio>

#include "Classes/DisplayLink.h"
#include "Classes/VororAppController.h"
#include "EngineCallWrappers.h"
#include "Runtime/RenderTargets/ScreenManager.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
int s_DisplaysUpdated = 0;

struct LoopProbe : VororEngine::ScriptBehaviour
{
    int32_t frameRate;
    int32_t frame;

    void Awake()
    {
        ScriptRuntime::Class* own = ScriptRuntime::GetObjectClass(this);
        // The event's static field is the class's once its constructor ran.
        ScriptRuntime::RunClassConstructor(ScriptRuntime::FindClassByTypeName(own, "VororEngine.Display"));
        ScriptRuntime::Class* type = ScriptRuntime::FindClassByTypeName(own, "VororEngine.Display/DisplaysUpdatedDelegate");
        ScriptRuntime::DelegateObject* handler = ScriptRuntime::NewDelegate(type, this, ScriptRuntime::FindMethod(own, "DisplaysUpdated", 0));
        VororEngine::Display::onDisplaysUpdated = ScriptRuntime::CombineDelegates(VororEngine::Display::onDisplaysUpdated, handler);
        if (frameRate != 0)
            EngineCall::Application_set_targetFrameRate(frameRate);
    }
    void DisplaysUpdated() { ++s_DisplaysUpdated; }
    void Update()
    {
        const ScreenManager* screen = GetScreenManagerPtr();
        const VororAppController* app = GetAppController();
        const DisplayLink* link = app != nullptr ? app->displayLink() : nullptr;
        char text[160];
        std::snprintf(text, sizeof(text), "LoopProbe frame=%d displays-updated=%d mouse-on-screen=%d interval=%d", int(++frame),
            s_DisplaysUpdated, screen != nullptr && screen->GetPointerFlag() ? 1 : 0, link != nullptr ? link->GetFrameInterval() : -1);
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text));
    }
};
} // namespace

void DefineLoopProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<LoopProbe>("", "LoopProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("frameRate", &LoopProbe::frameRate)
        .Field("frame", &LoopProbe::frame)
        .Method<&LoopProbe::Awake>("Awake")
        .Method<&LoopProbe::DisplaysUpdated>("DisplaysUpdated")
        .Method<&LoopProbe::Update>("Update");
}
} // namespace ProbeScripts
