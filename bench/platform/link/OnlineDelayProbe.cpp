#include "bench/platform/link/OnlineDelayProbe.h"

#include <atomic>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "sarnix/bus/pads.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/PopupStack.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/frontend/LinkLobby.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/online/ProtoSocketClient.h"
#include "scripts/engine/EngineComponents.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
// The two buttons the bench's players press: the host Right, the joining player Left.
struct Watched
{
    const char* name;
    int record; // index in the app's pad record
    int button; // index in the console's pad
};
constexpr Watched kWatched[] = {{"right", kPadRecordRight, PadState::kRight}, {"left", kPadRecordLeft, PadState::kLeft}};

// The local pad record's watched bytes (1 pressed), as the main thread last saw them.
std::atomic<int> g_Local[2] = {0, 0};
std::atomic<uint32_t> g_LastFrame{0};
constexpr uint32_t kRateEvery = 60;
uint32_t g_RateFrom = 0;
uint32_t g_SeenFrame = 0;
int g_SeenLocal[2] = {0, 0};
int g_SeenPad[2][2] = {{0, 0}, {0, 0}};

void Say(const std::string& line)
{
    std::printf("OnlineDelay %s\n", line.c_str());
    std::fflush(stdout);
}

int PressedOnPad(const PadState* pad, int button) { return pad && pad->buttons[button] == 0 ? 1 : 0; }

// On the runner thread, between frames (the pacing clock is read just
// before and just after each one): what changed since the last frame, with
// the frame counter then. A local change and the frame that first runs with
// it are both stamped this way, so their difference is the frames the
// record took to come back from the server.
void LookBetweenFrames()
{
    SarnixConsole& console = EmuHost().Console();
    const uint32_t frame = console.frameCounter;
    if (frame == g_SeenFrame) return;
    g_SeenFrame = frame;
    for (int w = 0; w < 2; ++w)
    {
        if (const int local = g_Local[w].load(); local != g_SeenLocal[w])
        {
            g_SeenLocal[w] = local;
            Say(std::string("local ") + kWatched[w].name + " " + std::to_string(local) + " frame " + std::to_string(frame));
        }
        const PadState* pads[2] = {console.pad1.get(), console.pad2.get()};
        for (int p = 0; p < 2; ++p)
            if (const int pressed = PressedOnPad(pads[p], kWatched[w].button); pressed != g_SeenPad[p][w])
            {
                g_SeenPad[p][w] = pressed;
                Say("pad " + std::to_string(p + 1) + " " + kWatched[w].name + " " + std::to_string(pressed) + " frame " + std::to_string(frame));
            }
    }
    // A run cut short (a lost connection) still gives its rate up to there.
    if (frame >= g_RateFrom && ((frame - g_RateFrom) % kRateEvery == 0 || frame == g_LastFrame.load()))
        Say("frame " + std::to_string(frame) + " at " + std::to_string(ClockMicros()));
    if (frame == g_LastFrame.load()) Say("done");
}

int64_t LookingNow(void*)
{
    LookBetweenFrames();
    return ClockMicros();
}
void SleepMicros(void*, int micros) { usleep(static_cast<useconds_t>(micros)); }

struct OnlineDelayProbe : VororEngine::ScriptBehaviour
{
    Kavrim::PopupHost* host;
    VororEngine::Component* lobbyTemplate;
    VororEngine::GameObject* gameScreen;
    Kavrim::EmuDriver* driver;
    ScriptRuntime::String* serverHost;
    int32_t serverPort;
    ScriptRuntime::String* token;
    int32_t rateFrom;
    int32_t lastFrame;
    int32_t step;
    int32_t socketState;

    void Start()
    {
        host->menuScreen = this;
        g_RateFrom = uint32_t(rateFrom);
        g_LastFrame = uint32_t(lastFrame);
        EmuHost().SetClock({&LookingNow, &SleepMicros, nullptr});
    }

    // Called by the lobby once the server reports both players in.
    void StartPlay() { Kavrim::SetObjectShown(gameScreen, true); }

    void Update()
    {
        if (++step == 2) Join();
        // The connection to the server: 2 connected, 0 closed (lost, or the heartbeat gave up).
        Kavrim::OnlineClient* client = Kavrim::OnlineClient::get_Instance();
        if (const int32_t socket = client && client->get_SocketClient() ? client->get_SocketClient()->get_State() : 0; socket != socketState)
        {
            socketState = socket;
            Say("socket " + std::to_string(socket));
        }
        // The record the app sends the server for this player's pad.
        ScriptRuntime::Array* pads = driver && driver->padInput ? Kavrim::CallNamed<ScriptRuntime::Array*>(driver->padInput, "get_Pads") : nullptr;
        auto* record = pads && ScriptRuntime::GetArrayLength(pads) > 0 ? static_cast<ScriptRuntime::Array*>(ScriptRuntime::ArrayGetRef(pads, 0)) : nullptr;
        if (!record || ScriptRuntime::GetArrayLength(record) < kPadRecordSize) return;
        for (int w = 0; w < 2; ++w) g_Local[w] = ScriptRuntime::ArrayAt<uint8_t>(record, kWatched[w].record) != 0 ? 1 : 0;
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
    }
};

void DefineOnlineDelayProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.Reference("VororEngine.UI.dll");
    m.Reference("KavrimApp.dll");
    using P = OnlineDelayProbe;
    m.DefineClass<P>("", "OnlineDelayProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("host", &P::host, "PopupHost")
        .Field("lobbyTemplate", &P::lobbyTemplate, "VororEngine.Component")
        .Field("gameScreen", &P::gameScreen)
        .Field("driver", &P::driver, "EmuDriver")
        .Field("serverHost", &P::serverHost)
        .Field("serverPort", &P::serverPort)
        .Field("token", &P::token)
        .Field("rateFrom", &P::rateFrom)
        .Field("lastFrame", &P::lastFrame)
        .Field("step", &P::step, ScriptRuntime::kFieldNotSerialized)
        .Field("socketState", &P::socketState, ScriptRuntime::kFieldNotSerialized)
        .Method<&P::Start>("Start")
        .Method<&P::StartPlay>("StartPlay")
        .Method<&P::Update>("Update");
}
} // namespace

void RegisterOnlineDelayProbeModule() { ScriptRuntime::RegisterModule("OnlineDelayProbe.dll", &DefineOnlineDelayProbe); }
