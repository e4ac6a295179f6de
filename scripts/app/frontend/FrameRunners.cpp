#include "scripts/app/frontend/FrameRunners.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "scripts/app/AppModule.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/online/ProtoSocketClient.h"
#include "scripts/engine/EngineText.h"

namespace Kavrim
{
using ScriptRuntime::Array;
using ScriptRuntime::Method;
using ScriptRuntime::Object;

namespace
{
// A test's own wait between polls; none: each runner's own.
std::atomic<FrameRunner::IdleWait> g_IdleWait{nullptr};
std::atomic<LinkRunner::PeriodObserver> g_PeriodObserver{nullptr};

std::atomic_ref<bool> StopFlag(const FrameRunner* r) { return std::atomic_ref<bool>(const_cast<bool&>(r->stopRequested)); }

// The bridge's own body of an operation, resolved inside a pass and called after it.
const Method* Override(EmulatorBase* bridge, EmulatorOp op)
{
    if (!bridge) ScriptRuntime::ThrowNullReference();
    return ScriptRuntime::GetVirtualMethod(bridge, EmulatorMethod(op));
}

// A runner's fault goes to the engine log with what it ended.
void ReportFault(const char* ended, const ScriptRuntime::ScriptThrow& t)
{
    const std::string text = std::string(ended) + ": " + ScriptRuntime::DescribeException(t.exception);
    VororEngine::DebugApi::LogError(ScriptRuntime::NewString(text.c_str()));
}

using Clock = std::chrono::steady_clock;
constexpr auto kIdleSleep = std::chrono::milliseconds(LinkRunner::FramePeriodMicros / 1000);

ScriptRuntime::Class* s_FrameRunner = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {{kAppAssembly, kAppNamespace, "FrameRunner", &s_FrameRunner}};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, 1, nullptr, 0, 0};
} // namespace

void FrameRunner::Constructor() { statusText = ScriptRuntime::NewString(""); }
bool FrameRunner::StopRequested() const { return StopFlag(this).load(); }
void FrameRunner::RequestStop() { StopFlag(this).store(true); }
void FrameRunner::SetIdleWait(IdleWait wait) { g_IdleWait.store(wait); }
void FrameRunner::Idle()
{
    if (IdleWait wait = g_IdleWait.load())
        wait();
    else
        std::this_thread::yield();
}

void EmuRunner::Run()
{
    for (;;)
    {
        const Method* frame = nullptr;
        bool end = false;
        {
            ScriptRuntime::ManagedScope pass;
            try
            {
                if (StopRequested())
                    end = true;
                else if (const int32_t s = driver->get_State(); s == kEmuRunning || s == kEmuPaused)
                    frame = Override(bridge, EmulatorOp::RunFrame);
            }
            catch (const ScriptRuntime::ScriptThrow& t)
            {
                ReportFault("EmuRunner ended", t);
                end = true;
            }
        }
        if (end) break;
        // The paced frame (or, paused, its pacing alone) runs outside the scope.
        if (frame)
            ScriptRuntime::CallDirect<void>(frame, bridge);
        else
            Idle();
    }
    driver->set_State(kEmuRunnerEnded);
}

int32_t LinkRunner::PeriodForLag(int32_t lag)
{
    const auto reductionFor = [](int32_t l) { return int32_t(std::min<int64_t>(int64_t(FramePeriodMicros) * l / CatchUpDivisor, MaxPeriodReduction)); };
    if (!catchingUp)
    {
        if (lag >= CatchUpStartLag)
        {
            catchingUp = true;
            largestLag = lag;
            reduction = reductionFor(lag);
        }
    }
    else if (lag > largestLag)
    {
        largestLag = lag;
        reduction = reductionFor(lag);
    }
    else if (lag <= CatchUpEndLag)
    {
        catchingUp = false;
        reduction = 0;
    }
    return std::max(FramePeriodMicros - reduction, MinPeriodMicros);
}

void LinkRunner::SetPeriodObserver(PeriodObserver observer) { g_PeriodObserver.store(observer); }

int32_t LinkRunner::ComputePeriod() { return PeriodForLag(CallNamed<int32_t>(client, "FramesQueued", frame)); }

const Method* LinkRunner::Pass(int64_t elapsedMicros, int32_t& wait)
{
    wait = 0;
    const int32_t driverState = driver->get_State();
    // The runner starts before the game does: until the console is made
    // (running or paused) a state request or a received state waits, as the
    // console has no state to give or take yet.
    const bool consoleMade = driverState == kEmuRunning || driverState == kEmuPaused;
    // Read and cleared in one step: a request the main thread raises
    // meanwhile is not lost.
    if (consoleMade && CallNamed<bool>(client, "TakeStateUploadRequest"))
    {
        CallNamed<void>(client, "SendState", CallEmulator<Array*>(bridge, EmulatorOp::GetState, true), frame);
    }
    else if (consoleMade && CallNamed<int32_t>(client, "get_stateReceived") != 0)
    {
        frame = CallNamed<int32_t>(client, "get_receivedStateFrame");
        Array* state = CallNamed<Array*>(client, "get_receivedState");
        if (state && ScriptRuntime::GetArrayLength(state) > 0) CallEmulator<void>(bridge, EmulatorOp::SetState, state, true);
        ++frame;
        CallNamed<void>(client, "set_stateReceived", int32_t(0));
        CallNamed<void>(client, "set_receivedStateFrame", int32_t(0));
        CallNamed<void>(client, "set_receivedState", static_cast<Array*>(nullptr));
    }
    // Packets are taken while paused too: the restart after a lost peer
    // arrives while its popup holds the game.
    if (consoleMade)
    {
        try
        {
            CallNamed<void>(client, "ProcessReceived");
        }
        catch (const ScriptRuntime::ScriptThrow& t)
        {
            // An input the server sent that cannot be read: playing on would
            // leave the two consoles apart unseen. The connection ends as a
            // lost one, so the player gets the connection popup and may
            // reconnect; the runner stays for the game start that follows.
            ReportFault("LinkRunner: the online session ended on a packet that does not decode", t);
            CallNamed<void>(CallNamed<Object*>(client, "get_SocketClient"), "Close", true);
            return nullptr;
        }
    }
    if (driverState != kEmuRunning) return nullptr;
    Object* inputs = CallNamed<Object*>(client, "GetInputsForFrame", frame);
    if (!inputs) return nullptr;
    if (Array* pad1 = CallNamed<Array*>(inputs, "get_Field2")) CallEmulator<void>(bridge, EmulatorOp::SetPad1, pad1);
    if (Array* pad2 = CallNamed<Array*>(inputs, "get_Field3")) CallEmulator<void>(bridge, EmulatorOp::SetPad2, pad2);
    const int32_t period = ComputePeriod();
    if (PeriodObserver observe = g_PeriodObserver.load()) observe(period);
    wait = int32_t(std::max<int64_t>(period - elapsedMicros, 0));
    return Override(bridge, EmulatorOp::RunFrameWithPeriod);
}

void LinkRunner::Run()
{
    Clock::time_point last = Clock::now();
    while (!StopRequested())
    {
        const Method* frameCall = nullptr;
        int32_t wait = 0;
        bool end = false;
        {
            ScriptRuntime::ManagedScope pass;
            try
            {
                frameCall = Pass(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - last).count(), wait);
            }
            catch (const ScriptRuntime::ScriptThrow& t)
            {
                // The main thread closes the session when the game ends (a
                // friend who left, a countdown run out); a send the runner had
                // under way then fails, and that is the end, not a fault.
                Object* socket = CallNamed<Object*>(client, "get_SocketClient");
                if (socket && CallNamed<int32_t>(socket, "get_State") != kSocketConnected)
                    VororEngine::DebugApi::LogDetail(ScriptRuntime::NewString("LinkRunner: the online session closed under it; the runner ends"));
                else
                    ReportFault("LinkRunner ended", t);
                end = true;
            }
        }
        if (end) break;
        if (frameCall)
        {
            ScriptRuntime::CallDirect<void>(frameCall, bridge, wait);
            ++frame;
        }
        else if (IdleWait idle = g_IdleWait.load())
            idle();
        else
            std::this_thread::sleep_for(kIdleSleep);
        last = Clock::now();
    }
    driver->set_State(kEmuRunnerEnded);
}

int32_t UnpacedFramesDue(int32_t& owedMicros, int64_t elapsedMicros, int32_t periodMicros)
{
    if (periodMicros <= kDisplayPacedPeriodMicros)
    {
        owedMicros = 0;
        return 1;
    }
    const int64_t owed = std::max<int64_t>(owedMicros + elapsedMicros, 0);
    const int32_t frames = int32_t(std::min<int64_t>(owed / periodMicros, kMostUnpacedFramesAtOnce));
    owedMicros = int32_t(std::min<int64_t>(owed - int64_t{frames} * periodMicros, periodMicros - 1));
    return frames;
}

void* StartRunnerThread(FrameRunner* runner)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    if (!runner) ScriptRuntime::ThrowNullReference();
    // Resolved here, on the main thread: the thread only calls.
    const Method* run = ScriptRuntime::GetVirtualMethod(runner, ScriptRuntime::FindMethod(s_FrameRunner, "Run", 0));
    ScriptRuntime::Domain* domain = ScriptRuntime::GetDomain();
    // The runner stays reachable through the driver's field until Stop has joined the thread.
    return new std::thread([runner, run, domain] {
        ScriptRuntime::ThreadInfo* attached = ScriptRuntime::AttachCurrentThread(domain);
        ScriptRuntime::CallDirect<void>(run, runner);
        ScriptRuntime::DetachThread(attached);
    });
}

void JoinRunnerThread(void* thread)
{
    auto* t = static_cast<std::thread*>(thread);
    if (t->joinable()) t->join();
    delete t;
}

void DefineFrameRunners(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    m.DefineClass<FrameRunner>(kAppNamespace, "FrameRunner")
        .Abstract()
        .Field("stopRequested", &FrameRunner::stopRequested, kFieldPrivate)
        .Field("statusText", &FrameRunner::statusText)
        .Method<&FrameRunner::Constructor>(".ctor")
        .AbstractMethod("Run", "System.Void");
    m.DefineClass<EmuRunner>(kAppNamespace, "EmuRunner")
        .Parent<FrameRunner>()
        .Field("driver", &EmuRunner::driver, "EmuDriver", kFieldPrivate)
        .Field("bridge", &EmuRunner::bridge, "EmulatorBase", kFieldPrivate)
        .Method<&EmuRunner::Run>("Run")
        .Override();
    using L = LinkRunner;
    m.DefineClass<L>(kAppNamespace, "LinkRunner")
        .Parent<FrameRunner>()
        .Field("driver", &L::driver, "EmuDriver", kFieldPrivate)
        .Field("client", &L::client, "OnlineClient", kFieldPrivate)
        .Field("bridge", &L::bridge, "EmulatorBase", kFieldPrivate)
        .Field("frame", &L::frame)
        .Field("catchingUp", &L::catchingUp, kFieldPrivate)
        .Field("largestLag", &L::largestLag, kFieldPrivate)
        .Field("reduction", &L::reduction, kFieldPrivate)
        .Method<&L::Run>("Run")
        .Override()
        .Method<&L::ComputePeriod>("ComputePeriod")
        .Method<&L::PeriodForLag>("PeriodForLag", {"lag"});
}
} // namespace Kavrim
