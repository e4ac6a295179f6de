// The emulator driver's scene on the app kit: the UI hub's root with its play
// mode, the pad source, the screen's raw image and the driver wired to them,
// the demo cartridge as the configured resource and the real emulator behind
// the bridge. The emulator's pacing may run on a clock of the test's, whose
// sleeps pass at once and are counted.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/frontend/FrameRunners.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/online/ProtoSocketClient.h"
#include "tests/scripts/app/online/support/LoopbackPeer.h"
#include "tests/scripts/app/support/AppKit.h"

namespace drivertest
{
// Pacing that takes no time: every sleep moves the clock on and is counted.
struct InstantPacing
{
    std::atomic<int64_t> now{1'000'000};
    std::atomic<uint64_t> sleeps{0};
    std::atomic<uint64_t> reads{0};

    static int64_t Read(void* self)
    {
        auto* p = static_cast<InstantPacing*>(self);
        ++p->reads;
        return p->now.load();
    }
    static void Sleep(void* self, int micros)
    {
        auto* p = static_cast<InstantPacing*>(self);
        p->now += micros;
        ++p->sleeps;
    }
    void Install() { EmuHost().SetClock({&Read, &Sleep, this}); }
};

inline int64_t SystemNow(void*) { return ClockMicros(); }
inline void SystemSleep(void*, int micros) { std::this_thread::sleep_for(std::chrono::microseconds(micros)); }
inline void UseSystemPacing() { EmuHost().SetClock({&SystemNow, &SystemSleep, nullptr}); }

// Polls until the condition holds; false after the guard's seconds (a failure guard only).
inline bool WaitUntil(const std::function<bool()>& done, double guardSeconds = 120)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(guardSeconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The demo cartridge's frame counter (a long at work RAM 0, V-interrupts taken).
inline uint32_t DemoFrameCount()
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; ++i) v = v << 8 | EmuReadWorkRam(i);
    return v;
}

class DriverScene : public AppKitTest
{
protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        AddResource(std::string(AppKit::kCartridgeResource) + ".bytes", testsupport::readFile(AppKit::DemoBlobPath()));
    }
    void TearDown() override
    {
        if (driver && driver->runner) driver->EndRunner();
        CloseClient();
        EmuShutdown();
        UseSystemPacing();
        Kavrim::FrameRunner::SetIdleWait(nullptr);
        driver = nullptr;
        AppKitTest::TearDown();
    }

    // The scene for a play mode on a device generation; Start not yet run.
    void Make(int32_t playMode, int32_t generation)
    {
        platform.deviceGeneration = generation;
        // The driver finds the hub by type: only this scene's may be found.
        if (hub) world.Destroy(hub);
        EngineDouble::GameObjectRecord* game = world.NewGameObject("Game");
        hub = world.AddComponent(world.NewGameObject("PopupHost"), AppClass("PopupHost"));
        Kavrim::CallNamed<void>(hub, "set_PlayMode", playMode);
        pads = world.AddComponent(game, AppClass("PadInput"));
        // As the scene starts it: its pads and action set exist before the first frame.
        EngineDouble::Send(pads, "Awake");
        EngineDouble::Send(pads, "Start");
        client = world.AddComponent(world.NewGameObject("Online"), AppClass("OnlineClient"));
        EngineDouble::Send(client, "Awake");
        ScriptRuntime::Class* rawImage =
            ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "RawImage");
        image = world.AddComponent(world.NewGameObject("Screen"), rawImage);
        driver = static_cast<Kavrim::EmuDriver*>(world.AddComponent(game, AppClass("EmuDriver")));
        driver->padInput = static_cast<VororEngine::Behaviour*>(pads);
        driver->screenImage = reinterpret_cast<VororEngine::UI::RawImage*>(image);
        if (playMode == Kavrim::kPlayOnline) ConnectClient();
    }
    // The connection's reader thread is let go before its peer closes, so
    // no loss is reported into a scene that is gone.
    void CloseClient()
    {
        if (!peer) return;
        if (connectedClient) Call(AppClass("OnlineClient"), "Teardown", connectedClient);
        connectedClient = nullptr;
        peer.reset();
    }
    // Online play starts by telling the server the game is ready, which needs
    // a connection: a loopback peer of the test's takes it.
    void ConnectClient()
    {
        CloseClient();
        peer = std::make_unique<onlinetest::LoopbackPeer>();
        ASSERT_TRUE(peer->Listening()) << peer->Error();
        int32_t port = peer->Port();
        ScriptRuntime::String* host = ScriptRuntime::NewString(peer->Host());
        Call(AppClass("OnlineClient"), "Connect", client, {host, &port});
        connectedClient = client;
        ASSERT_TRUE(peer->Accept());
        auto* online = static_cast<Kavrim::OnlineClient*>(client);
        ASSERT_TRUE(onlinetest::WaitUntil([&] { return online->SocketClient->get_State() == Kavrim::kSocketConnected; }));
    }
    void Start() { Call(AppClass("EmuDriver"), "Start", driver); }
    void StartGame() { Call(AppClass("EmuDriver"), "StartGame", driver); }
    int32_t PlayMode() { return Kavrim::CallNamed<int32_t>(hub, "get_PlayMode"); }

    ScriptRuntime::Object* hub = nullptr;
    ScriptRuntime::Object* pads = nullptr;
    ScriptRuntime::Object* client = nullptr;
    std::unique_ptr<onlinetest::LoopbackPeer> peer;
    ScriptRuntime::Object* connectedClient = nullptr; // the one the peer serves
    ScriptRuntime::Object* image = nullptr;
    Kavrim::EmuDriver* driver = nullptr;
};
} // namespace drivertest
