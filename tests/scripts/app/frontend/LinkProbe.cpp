/*
 * Runs a scripted player through local link play inside the app and reports progress as printed
 * lines that a test reads. The scene data sets the role, port and code; Update then counts frames,
 * opens the lobby on the second one, retries the joiner's connect, feeds the command file to the
 * driver and reports status popup changes. Start has to run before play begins, since it registers
 * the probe as the host's menu screen and installs the hashing clock. The lobby calls back into
 * StartPlay, which shows the game screen.
 */
#include "tests/scripts/app/frontend/LinkProbe.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/PopupStack.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/StatusPopup.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/frontend/LinkLobby.h"
#include "scripts/app/platform/StatusPopupManager.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/ui/widgets/InputField.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/app/frontend/ProbeHashing.h"
#include "tests/support/EngineCallDouble.h"

namespace
{
// These values must agree with kHost and kJoiner in LinkPlayers.h, which writes them into the
// probe's role field.
constexpr int32_t kRoleHost = 1;
constexpr int32_t kRoleJoin = 2;
constexpr int kJoinAttempts = 20;

// Link servers in tests listen on the loopback only: the local network
// player's address is 127.0.0.1 here, whatever interfaces the machine has.
ScriptRuntime::String* LoopbackAddress() { return ScriptRuntime::NewString("127.0.0.1"); }

// Flushed line by line, because the test reads the output while the player still runs and
// PrintedCode accepts a code only once its newline is there.
void Say(const std::string& line)
{
    std::printf("LinkProbe %s\n", line.c_str());
    std::fflush(stdout);
}


// The fields down to commands come from the scene data; the rest are run-time state, marked as not
// serialized in DefineLinkProbe.
struct LinkProbe : VororEngine::ScriptBehaviour
{
    Kavrim::PopupHost* host;
    Kavrim::UIManager* screen;
    VororEngine::Component* modeSelect;
    VororEngine::GameObject* gameScreen;
    Kavrim::EmuDriver* driver;
    Kavrim::StatusPopupManager* statusManager;
    int32_t role;
    int32_t port;
    ScriptRuntime::String* code;
    int32_t hashFrom;
    int32_t hashTo;
    // A line each: "pause" or "resume" for the driver, as a player would.
    ScriptRuntime::String* commands;
    int32_t step;
    int32_t joins;
    int32_t commandsDone;
    // The status popups seen, numbered from 1, and the open one's state (-1: none).
    int32_t statusSeen;
    int32_t statusState;
    Kavrim::LinkLobbyPopup* lobby;

    // Returns the top popup only when its class is exactly LinkLobbyPopup, and null for a missing
    // or empty stack or another popup on top, so the static cast is never made on a different
    // type.
    Kavrim::LinkLobbyPopup* TopLobby()
    {
        ScriptRuntime::StackObject* stack = screen->popupStack;
        if (!stack || stack->size < 1) return nullptr;
        auto* top = static_cast<ScriptRuntime::Object*>(ScriptRuntime::ArrayGetRef(stack->array, stack->size - 1));
        return ScriptRuntime::GetObjectClass(top) == Kavrim::AppClassNamed("LinkLobbyPopup") ? static_cast<Kavrim::LinkLobbyPopup*>(top) : nullptr;
    }

    // The clock goes in before the game screen starts the runner thread.
    void Start()
    {
        host->menuScreen = this;
        // -1 stands for no popup. Left at 0, the first check without a popup would look like a
        // change and print "status 0 closed".
        statusState = -1;
        probescene::InstallHashingClock("LinkProbe", uint32_t(hashFrom), uint32_t(hashTo));
    }

    // Called by the lobby once the link is up.
    void StartPlay()
    {
        Say("play starts in mode " + std::to_string(host->playMode));
        Kavrim::SetObjectShown(gameScreen, true);
    }

    void Update()
    {
        ++step;
        if (step == 2) OpenLobby();
        // The first connect comes from OpenLobby at step 2, the retries at steps 120, 240 and so
        // on, until the play mode turns to local link. With kJoinAttempts at 20, the last try
        // falls on step 2280.
        if (role == kRoleJoin && lobby && host->playMode != Kavrim::kPlayLocalLink && step % 120 == 0) Join();
        RunCommands();
        WatchStatusPopup();
    }

    // Reads the command file from its start on each update and skips the commandsDone lines
    // already handled, so the test can append lines while the player runs.
    void RunCommands()
    {
        std::ifstream in(ScriptRuntime::StringToUtf8(commands));
        std::string line;
        // Only whole lines: the test may be writing the last one.
        for (int32_t at = 0; std::getline(in, line) && !in.eof(); ++at)
        {
            if (at < commandsDone) continue;
            // A command waits for the driver to be in the state it acts on
            // (the game may still be starting when the test sends it).
            const int32_t state = driver->get_State();
            // Breaking before the count goes up keeps this line for the next update and holds back
            // those after it, so commands run in file order.
            if ((line == "pause" && state != Kavrim::kEmuRunning) || (line == "resume" && state != Kavrim::kEmuPaused)) break;
            ++commandsDone;
            if (line == "pause")
            {
                driver->Pause();
                Say("paused");
            }
            else if (line == "resume")
            {
                driver->Resume();
                Say("resumed");
            }
        }
    }

    // Prints only on a change of state. A popup opening in state 0 and moving to 1 gives "status 1
    // open state 0", "status 1 open state 1", then "status 1 closed"; the number rises only when
    // the previous state was -1.
    void WatchStatusPopup()
    {
        if (!statusManager) return;
        Kavrim::StatusPopup* popup = statusManager->statusPopup;
        const int32_t state = Kavrim::Alive(popup) ? popup->state : -1;
        if (state == statusState) return;
        if (statusState == -1) ++statusSeen;
        statusState = state;
        Say("status " + std::to_string(statusSeen) + (state == -1 ? " closed" : " open state " + std::to_string(state)));
    }

    void OpenLobby()
    {
        *static_cast<int32_t*>(Kavrim::StaticFieldNamed("AppConfig", "linkPort")) = port;
        // The port is already in AppConfig here, ahead of the Host or Join call that opens the
        // lobby.
        auto* select = static_cast<Kavrim::PlayModeSelectPopup*>(host->GetFactory()->CreateFrom(modeSelect, ScriptRuntime::InternString("")));
        if (role == kRoleHost)
            select->Host();
        else
            select->Join();
        lobby = TopLobby();
        if (!lobby)
        {
            ScriptRuntime::StackObject* stack = screen->popupStack;
            // A size of -1 in the message means there was no stack at all, as opposed to an empty
            // one.
            const int32_t size = stack ? stack->size : -1;
            Say("opened no lobby: " + std::to_string(size) + " popups, the top one " +
                (size > 0 ? ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(static_cast<ScriptRuntime::Object*>(
                                ScriptRuntime::ArrayGetRef(stack->array, size - 1))))
                          : "none"));
            // lobby stays null here, which also keeps Update from retrying the connect.
            return;
        }
        if (role == kRoleHost) Say("code " + ScriptRuntime::StringToUtf8(lobby->codeText->get_text()));
        if (role == kRoleJoin)
        {
            lobby->codeInput->set_text(code);
            Join();
        }
    }

    // Presses connect (again, while no link came up: the code stays typed).
    void Join()
    {
        if (joins >= kJoinAttempts) return;
        ++joins;
        Say("joins " + ScriptRuntime::StringToUtf8(lobby->codeInput->get_text()));
        lobby->JoinLocal();
    }
};

void DefineLinkProbe(ScriptRuntime::ModuleBuilder& m)
{
    ScriptRuntime::AddInternalCall("VororEngine.NetworkPlayer::Internal_GetLocalIP()", EngineDouble::Double<&LoopbackAddress>());
    m.Reference("VororEngine.dll");
    m.Reference("VororEngine.UI.dll");
    m.Reference("KavrimApp.dll");
    using P = LinkProbe;
    // The field names are the keys that WritePlayer in LinkPlayers.h writes into the scene, so a
    // rename has to be made in both places.
    m.DefineClass<P>("", "LinkProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("host", &P::host, "PopupHost")
        .Field("screen", &P::screen, "UIManager")
        .Field("modeSelect", &P::modeSelect, "VororEngine.Component")
        .Field("gameScreen", &P::gameScreen)
        .Field("driver", &P::driver, "EmuDriver")
        .Field("statusManager", &P::statusManager, "StatusPopupManager")
        .Field("role", &P::role)
        .Field("port", &P::port)
        .Field("code", &P::code)
        .Field("commands", &P::commands)
        .Field("hashFrom", &P::hashFrom)
        .Field("hashTo", &P::hashTo)
        .Field("step", &P::step, ScriptRuntime::kFieldNotSerialized)
        .Field("joins", &P::joins, ScriptRuntime::kFieldNotSerialized)
        .Field("commandsDone", &P::commandsDone, ScriptRuntime::kFieldNotSerialized)
        .Field("statusSeen", &P::statusSeen, ScriptRuntime::kFieldNotSerialized)
        .Field("statusState", &P::statusState, ScriptRuntime::kFieldNotSerialized)
        .Field("lobby", &P::lobby, "LinkLobbyPopup", ScriptRuntime::kFieldNotSerialized)
        .Method<&P::Start>("Start")
        .Method<&P::StartPlay>("StartPlay")
        .Method<&P::Update>("Update");
}
} // namespace

// The module name must match the probeAssembly that WritePlayer sets.
void RegisterLinkProbeModule() { ScriptRuntime::RegisterModule("LinkProbe.dll", &DefineLinkProbe); }
