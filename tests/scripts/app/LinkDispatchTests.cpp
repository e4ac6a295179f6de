// Link events through the bridge's registrations and the native callback
// dispatcher, with frames on a runner thread: the emulator's console is the
// link server, the test plays its client through a raw endpoint. The link
// layer raises its events on the frame thread under the emulator's frame
// lock; the handlers, run by the main thread's drain, pause and resume the
// emulator. Meant for the thread sanitizer too: nothing may race or hang.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "scripts/app/frontend/EmuBridge.h"
#include "scripts/app/menus/NativeCallbackDispatcher.h"
#include "tests/platform/link/LinkProcessHelpers.h"
#include "tests/platform/link/LinkRawPeer.h"
#include "tests/scripts/app/BridgeTestSupport.h"

namespace
{
using Kavrim::EmulatorOp;
using ScriptRuntime::String;

constexpr double kWaitSeconds = 120; // a failure guard only; the sanitizer is slow

struct Handled
{
    bool paused;
    bool mainThread;
};
std::vector<Handled> g_Handled;
Kavrim::EmuBridge* g_Bridge = nullptr;

// The test's receivers of the paused and running events: they do what the
// status popups do to the emulator.
struct LinkProbe : ScriptRuntime::Object
{
    static void OnPaused(String*)
    {
        g_Handled.push_back({true, ScriptRuntime::IsMainThread()});
        Kavrim::CallEmulator<void>(g_Bridge, EmulatorOp::Pause);
    }
    static void OnRunning(String*)
    {
        g_Handled.push_back({false, ScriptRuntime::IsMainThread()});
        Kavrim::CallEmulator<void>(g_Bridge, EmulatorOp::Resume);
    }
};

size_t Count(bool paused)
{
    size_t n = 0;
    for (const Handled& h : g_Handled) n += h.paused == paused;
    return n;
}

class LinkDispatch : public AppKitTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<LinkProbe>("LinkTests", "LinkProbe")
            .Method<&LinkProbe::OnPaused>("OnPaused", {"text"})
            .Method<&LinkProbe::OnRunning>("OnRunning", {"text"});
    }

protected:
    void TearDown() override
    {
        EmuLinkStop();
        for (void (*clear)(void*, EmuLinkCallback) : {&EmuLinkSetPausedCallback, &EmuLinkSetRunningCallback, &EmuLinkSetServerDisconnectedCallback,
                                                      &EmuLinkSetClientDisconnectedCallback, &EmuLinkSetRefusedCallback})
            clear(nullptr, nullptr);
        EmuShutdown();
        g_Bridge = nullptr;
        AppKitTest::TearDown();
    }
};

TEST_F(LinkDispatch, CallbacksFromLinkedFramesOnARunnerReachHandlersThatPauseAndResume)
{
    g_Handled.clear();
    ScriptRuntime::Class* bridgeClass = AppClass("EmuBridge");
    g_Bridge = bridgetest::NewBridge(bridgeClass);
    const uint32_t keepBridge = ScriptRuntime::NewGCHandle(g_Bridge, ScriptRuntime::kHandleStrong);
    const std::vector<uint8_t> blob = testsupport::readFile(AppKit::DemoBlobPath());
    ASSERT_FALSE(blob.empty());
    ASSERT_NE(Kavrim::CallEmulator<int32_t>(g_Bridge, EmulatorOp::LoadGame, bridgetest::Bytes(blob), int32_t(blob.size())), 0);
    Kavrim::CallEmulator<void>(g_Bridge, EmulatorOp::SetSoundEnabled, false);

    ScriptRuntime::Class* dispatcherClass = AppClass("NativeCallbackDispatcher");
    auto* dispatcher = static_cast<Kavrim::NativeCallbackDispatcher*>(world.AddComponent(world.NewGameObject("Persistent"), dispatcherClass));
    EngineDouble::Send(dispatcher, "Awake");
    Call(bridgeClass, "RegisterHandlers", g_Bridge);
    // The paused and running events go to the probe, through the bridge's own registrars.
    ScriptRuntime::Class* probe = AppClass("LinkProbe", "LinkTests");
    ScriptRuntime::Class* handler = AppClass("NativeMessageHandler");
    for (int event : {0, 1})
        Call(dispatcherClass, "Register", dispatcher,
             {ScriptRuntime::ArrayGetRef(Kavrim::EmuBridge::s_Registrars, event),
              ScriptRuntime::NewDelegate(handler, nullptr, ScriptRuntime::FindMethod(probe, event == 0 ? "OnPaused" : "OnRunning", 1))});

    const int port = linktest::FreeUdpPort();
    ASSERT_EQ(EmuLinkStartServer("127.0.0.1", port), 1);
    EmuLinkAttachConsole();
    const uint32_t startFrame = EmuHost().Console().frameCounter;

    std::atomic<bool> stop{false};
    std::thread runner([&] {
        while (!stop.load()) g_Bridge->RunFrameWithPeriod(1000);
    });
    linktest::RawPeer peer;
    const auto until = [&](const std::function<bool()>& done) {
        const auto deadline = linktest::Clock::now() + std::chrono::duration<double>(kWaitSeconds);
        while (linktest::Clock::now() < deadline)
        {
            peer.Pump(0.002);
            ScriptRuntime::ExceptionObject* e = CallRaising(dispatcherClass, "Drain", dispatcher);
            EXPECT_EQ(e, nullptr) << ScriptRuntime::DescribeException(e);
            if (done()) return true;
        }
        return false;
    };

    bool linked = peer.Connect(port) && until([&] { return peer.Connected(); });
    if (linked)
    {
        peer.Send(linktest::message(LinkMessageType::RequestState));
        linked = until([&] { return peer.Count(LinkMessageType::State) == 1; });
    }
    if (linked)
    {
        peer.Send(linktest::message(LinkMessageType::StateAck));
        peer.Send(linktest::message(LinkMessageType::Frame, linktest::u32s({startFrame + 1})));
        linked = until([&] { return Count(false) == 1; });
    }
    // The peer pauses and resumes; each event's handler pauses or resumes this side.
    int cycles = 0;
    for (; linked && cycles < 3; ++cycles)
    {
        peer.Send(linktest::message(LinkMessageType::Pause));
        if (!until([&] { return Count(true) == size_t(cycles + 1); })) break;
        peer.Send(linktest::message(LinkMessageType::Resume));
        if (!until([&] { return Count(false) == size_t(cycles + 2); })) break;
    }
    stop = true;
    runner.join();
    ScriptRuntime::FreeGCHandle(keepBridge);

    ASSERT_TRUE(linked) << "the raw client did not link";
    EXPECT_EQ(cycles, 3);
    EXPECT_EQ(Count(true), 3u);
    EXPECT_EQ(Count(false), 4u);
    for (const Handled& h : g_Handled) EXPECT_TRUE(h.mainThread);
}
} // namespace
