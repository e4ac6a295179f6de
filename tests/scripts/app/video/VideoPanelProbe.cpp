/*
 * Starts a video panel inside the running player and watches it until the movie is visible or a
 * frame budget runs out. Start calls the panel once, then Update polls the player's state, its
 * texture and the surface's tint, and ends the run with one log line and a quit. The panel and the
 * player are reached by method name through the script runtime, so no header of theirs is needed
 * here. The log lines are the probe's result: the test that launches the player searches its
 * output for them.
 */
#include "tests/scripts/app/video/VideoPanelProbe.h"

#include <string>
#include <type_traits>

#include "EngineCallWrappers.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
struct VideoPanelProbe : VororEngine::ScriptBehaviour
{
    VororEngine::ScriptBehaviour* panel;
    VororEngine::ScriptBehaviour* player;
    ScriptRuntime::Object* surfaceRenderer; // the surface's CanvasRenderer
    int32_t budget;
    int32_t seen;
    bool done;

    // Looks the method up by name and parameter count on the target's own class. An exception is
    // logged, not passed on, so the probe keeps polling and the test finds the line in the output.
    // R must be the exact type of a boxed result, because the unboxed pointer is cast without a
    // check; a null result gives R().
    template <class R> static R CallOn(ScriptRuntime::Object* target, const char* method, void** args, int count)
    {
        ScriptRuntime::ExceptionObject* failure = nullptr;
        ScriptRuntime::Object* result = ScriptRuntime::Invoke(
            ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(target), method, count), target, args, &failure);
        if (failure) Say("VideoPanelProbe exception " + ScriptRuntime::DescribeException(failure));
        if constexpr (std::is_same_v<R, void>)
            return;
        else if constexpr (std::is_pointer_v<R>)
            return static_cast<R>(result);
        else
            return result ? *static_cast<R*>(ScriptRuntime::Unbox(result)) : R();
    }
    static void Say(const std::string& text) { VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str())); }

    void Start()
    {
        // A value argument is passed by its address, so the variable has to live until the call
        // returns.
        int32_t layout = 0;
        void* args[] = {&layout};
        CallOn<void>(panel, "Play", args, 1);
    }

    void Update()
    {
        if (done) return;
        ++seen;
        VororEngine::Color tint{};
        EngineCall::CanvasRenderer_INTERNAL_CALL_GetColor(surfaceRenderer, &tint);
        const bool playing = CallOn<int32_t>(player, "GetState", nullptr, 0) == 3;
        const bool textured = CallOn<ScriptRuntime::Object*>(player, "GetTexture", nullptr, 0) != nullptr;
        // Full opacity is required because a surface still fading in would mix the movie with the
        // black background and spoil the colour in the last picture. Success is tested before the
        // budget, so a movie that shows on the very last frame still counts.
        if (playing && textured && tint.a >= 1.0f)
            Say("VideoPanelProbe showing at frame " + std::to_string(seen));
        else if (seen >= budget)
            Say("VideoPanelProbe gave up at frame " + std::to_string(seen));
        else
            return;
        // Keeps a further Update from logging or quitting a second time.
        done = true;
        EngineCall::Application_Quit();
    }
};

void DefineVideoPanelProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    using P = VideoPanelProbe;
    // The public field names are the ones the scene text sets on the probe, so a rename has to be
    // made in both places.
    m.DefineClass<P>("", "VideoPanelProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("panel", &P::panel, "VororEngine.ScriptBehaviour")
        .Field("player", &P::player, "VororEngine.ScriptBehaviour")
        .Field("surfaceRenderer", &P::surfaceRenderer, "VororEngine.CanvasRenderer")
        .Field("budget", &P::budget)
        .Field("seen", &P::seen, ScriptRuntime::kFieldPrivate)
        .Field("done", &P::done, ScriptRuntime::kFieldPrivate)
        .Method<&P::Start>("Start")
        .Method<&P::Update>("Update");
}
} // namespace

void RegisterVideoPanelProbeModule()
{
    ScriptRuntime::RegisterModule("VideoPanelProbe.dll", &DefineVideoPanelProbe);
}
