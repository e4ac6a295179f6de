/*
 * Drives one app player through online play without the web API and reports what happens on
 * stdout. Start installs the hashing clock, and the second Update opens the join lobby and hands
 * it a server record built from the probe's own fields. The lobby later calls back into StartPlay,
 * which shows the game screen. Each Update also runs the commands that have become possible and
 * then prints changes in link signal, status popup and pause menu, so a command's visible effect
 * can be reported in the same frame.
 */
#include "tests/scripts/app/frontend/OnlineProbe.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/PopupStack.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/StatusPopup.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/frontend/LinkLobby.h"
#include "scripts/app/online/HeartbeatMonitor.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/platform/StatusPopupManager.h"
#include "scripts/engine/EngineComponents.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/app/frontend/ProbeHashing.h"

namespace
{
void Say(const std::string& line)
{
    // Flushed line by line, since stdout sent to a file or pipe is buffered and a test waiting for
    // a line would not see it in time.
    std::printf("OnlineProbe %s\n", line.c_str());
    std::fflush(stdout);
}


struct OnlineProbe : VororEngine::ScriptBehaviour
{
    Kavrim::PopupHost* host;
    VororEngine::Component* lobbyTemplate;
    VororEngine::GameObject* gameScreen;
    Kavrim::EmuDriver* driver;
    Kavrim::StatusPopupManager* statusManager;
    ScriptRuntime::String* serverHost;
    int32_t serverPort;
    ScriptRuntime::String* token;
    int32_t hashFrom;
    int32_t hashTo;
    // A line each: "pause" or "resume", as a player would.
    ScriptRuntime::String* commands;
    int32_t step;
    // How many lines of the command file are finished with; it is the only record of the place in
    // the file between frames.
    int32_t commandsDone;
    // The status popups seen, numbered from 1, and the open one's state (-1: none).
    int32_t statusSeen;
    int32_t statusState;
    bool pauseMenuOpen;

    // The clock goes in before the game screen starts the runner thread.
    void Start()
    {
        host->menuScreen = this;
        // Has to be set before the first WatchPopups: from 0, having no popup would count as a
        // change and print "status 0 closed".
        statusState = -1;
        probescene::InstallHashingClock("OnlineProbe", uint32_t(hashFrom), uint32_t(hashTo));
    }

    // Called by the lobby once the server reports both players in.
    void StartPlay()
    {
        Say("play starts in mode " + std::to_string(host->playMode));
        Kavrim::SetObjectShown(gameScreen, true);
    }

    void Update()
    {
        // The counter runs on past 2, so the join is tried just once, even if no lobby opens.
        if (++step == 2) Join();
        RunCommands();
        WatchPopups();
    }

    // What the web API's join reply would do: the lobby gets the server record.
    void Join()
    {
        auto* lobby = static_cast<Kavrim::LinkLobbyPopup*>(host->GetFactory()->CreateFrom(lobbyTemplate, ScriptRuntime::InternString(Kavrim::kLobbyJoinOnline)));
        if (!lobby)
        {
            Say("opened no lobby");
            return;
        }
        auto* record = static_cast<Kavrim::OnlineServerRecord*>(ScriptRuntime::NewObject(Kavrim::AppClassNamed("OnlineServerRecord")));
        record->host = serverHost;
        record->port = serverPort;
        record->token = token;
        lobby->OnJoinReply(record);
        Say("joins");
    }

    void RunCommands()
    {
        // Reopened each frame to pick up lines added since. Finished lines are read again and
        // skipped by count, so the file may only be appended to.
        std::ifstream in(ScriptRuntime::StringToUtf8(commands));
        std::string line;
        // Only whole lines: the test may be writing the last one.
        for (int32_t at = 0; std::getline(in, line) && !in.eof(); ++at)
        {
            if (at < commandsDone) continue;
            const int32_t state = driver->get_State();
            // A command that doesn't fit the driver's state yet stays uncounted and is tried again
            // next frame, holding back those behind it. With "pause" then "resume" in the file,
            // "resume" waits until the driver reports paused.
            if ((line == "pause" && state != Kavrim::kEmuRunning) || (line == "resume" && state != Kavrim::kEmuPaused)) break;
            // Lines that are neither command are counted too, and so passed over.
            ++commandsDone;
            if (line == "pause")
            {
                statusManager->OpenPauseMenu();
                Say("paused");
            }
            else if (line == "resume")
            {
                statusManager->SetSessionStatus(1);
                statusManager->ResumeFromPopups();
                Say("resumed");
            }
        }
    }

    void WatchPopups()
    {
        // The link signal the game screen's indicator shows (the heartbeat's grade).
        static int32_t shownSignal = -1;
        Kavrim::OnlineClient* client = Kavrim::OnlineClient::get_Instance();
        Kavrim::HeartbeatMonitor* heartbeat = client ? client->get_Heartbeat() : nullptr;
        // Without a client or heartbeat the signal reads 0. As shownSignal starts at -1, the first
        // frame prints a signal even then.
        if (const int32_t signal = heartbeat ? heartbeat->get_Quality() : 0; signal != shownSignal)
        {
            shownSignal = signal;
            Say("signal " + std::to_string(signal));
        }
        if (!statusManager) return;
        Kavrim::StatusPopup* popup = statusManager->statusPopup;
        const int32_t state = Kavrim::Alive(popup) ? popup->state : -1;
        if (state != statusState)
        {
            // The number rises only when a popup appears after none. Going from -1 to 3, to 5 and
            // back to -1 prints "status 1 open state 3", "status 1 open state 5" and "status 1
            // closed"; the next popup is number 2.
            if (statusState == -1) ++statusSeen;
            statusState = state;
            Say("status " + std::to_string(statusSeen) + (state == -1 ? " closed" : " open state " + std::to_string(state)));
        }
        const bool menu = Kavrim::Alive(statusManager->pauseMenu);
        if (menu != pauseMenuOpen)
        {
            pauseMenuOpen = menu;
            Say(menu ? "pause menu open" : "pause menu closed");
        }
    }
};

// The field names here are the keys the scene description sets, so a rename must be made in both.
// The probe's own counters and last-seen states are marked as not serialized, as they belong to
// the run and not to the data.
void DefineOnlineProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.Reference("VororEngine.UI.dll");
    m.Reference("KavrimApp.dll");
    using P = OnlineProbe;
    m.DefineClass<P>("", "OnlineProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("host", &P::host, "PopupHost")
        .Field("lobbyTemplate", &P::lobbyTemplate, "VororEngine.Component")
        .Field("gameScreen", &P::gameScreen)
        .Field("driver", &P::driver, "EmuDriver")
        .Field("statusManager", &P::statusManager, "StatusPopupManager")
        .Field("serverHost", &P::serverHost)
        .Field("serverPort", &P::serverPort)
        .Field("token", &P::token)
        .Field("commands", &P::commands)
        .Field("hashFrom", &P::hashFrom)
        .Field("hashTo", &P::hashTo)
        .Field("step", &P::step, ScriptRuntime::kFieldNotSerialized)
        .Field("commandsDone", &P::commandsDone, ScriptRuntime::kFieldNotSerialized)
        .Field("statusSeen", &P::statusSeen, ScriptRuntime::kFieldNotSerialized)
        .Field("statusState", &P::statusState, ScriptRuntime::kFieldNotSerialized)
        .Field("pauseMenuOpen", &P::pauseMenuOpen, ScriptRuntime::kFieldNotSerialized)
        .Method<&P::Start>("Start")
        .Method<&P::StartPlay>("StartPlay")
        .Method<&P::Update>("Update");
}
} // namespace

void RegisterOnlineProbeModule() { ScriptRuntime::RegisterModule("OnlineProbe.dll", &DefineOnlineProbe); }
