/*
 * Gives the join test a scene script with two parts: in Update it can raise the lobby-ready event
 * once the manager listens, and when play starts it logs the mode it finds and quits. The test
 * searches the player's output for both log lines, so their wording must match its checks.
 */
#include "tests/scripts/app/periphery/DeepLinkJoinProbe.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/framework/FrameworkSupport.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/menus/DeepLinkingManager.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
void SayFromDeepLinkJoinProbe(const std::string& text) { VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str())); }

// The cast is unchecked, so T must be the type registered under className. Null passes through
// when nothing is found, so callers test for it.
template <class T> T* FindInScene(const char* className)
{
    return static_cast<T*>(VororEngine::ObjectApi::FindObjectOfType(VororEngine::TypeOf(Kavrim::AppClassNamed(className))));
}

struct DeepLinkJoinProbe : VororEngine::ScriptBehaviour
{
    bool raiseLobbyReady;
    bool raised;

    void Update()
    {
        if (!raiseLobbyReady || raised) return;
        auto* manager = FindInScene<Kavrim::DeepLinkingManager>("DeepLinkingManager");
        // Until the manager listens, raised stays false and the next Update tries again.
        if (!manager || !manager->lobbyListener) return;
        raised = true;
        SayFromDeepLinkJoinProbe("DeepLinkJoinProbe waiting for the lobby: raising the event");
        Kavrim::EventHub::TriggerEvent(ScriptRuntime::InternString(Kavrim::kLobbyReadyEvent));
    }
    void StartGame()
    {
        // Without a host the log says mode -1, so the test still finds the text it waits for and
        // then fails on the mode.
        auto* host = FindInScene<Kavrim::PopupHost>("PopupHost");
        SayFromDeepLinkJoinProbe("DeepLinkJoinProbe StartGame in mode " + std::to_string(host ? host->get_PlayMode() : -1));
        EngineCall::Application_Quit();
    }
};

void DefineDeepLinkJoinProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.Reference("KavrimApp.dll");
    m.DefineClass<DeepLinkJoinProbe>("", "DeepLinkJoinProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("raiseLobbyReady", &DeepLinkJoinProbe::raiseLobbyReady)
        .Field("raised", &DeepLinkJoinProbe::raised, ScriptRuntime::kFieldPrivate)
        .Method<&DeepLinkJoinProbe::Update>("Update")
        .Method<&DeepLinkJoinProbe::StartGame>("StartGame");
}
} // namespace

void RegisterDeepLinkJoinProbeModule() { ScriptRuntime::RegisterModule("DeepLinkJoinProbe.dll", &DefineDeepLinkJoinProbe); }
