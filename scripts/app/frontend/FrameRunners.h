// The runner threads' bodies. A FrameRunner's Run is the body of one
// std::thread attached to the script runtime; it holds a managed scope for one
// pass at a time (reading the driver's state, resolving a call), never across
// a paced frame or a sleep, so that the collector waits for a pass at most.
//
// EmuRunner loops on the emulator's paced frame (60 Hz or 50 Hz) while the
// driver runs or is paused (paused frames are skipped by the emulator but
// still paced); before the game starts it yields between polls. LinkRunner
// runs the online game's frames whose inputs the server delivered, paced to a
// period that shrinks while input frames queue up. Both leave the driver in
// state 4 when they end.
#pragma once

#include <cstdint>

#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
struct EmuDriver;
struct EmulatorBase;

struct FrameRunner : ScriptRuntime::Object
{
    bool stopRequested; // atomic: the driver sets it, the runner reads it
    ScriptRuntime::String* statusText;

    void Constructor();
    bool StopRequested() const;
    void RequestStop();

    // Waits between polls of a runner that waits for the game to start; a
    // test hands in a wait of its own to see the polls.
    using IdleWait = void (*)();
    static void SetIdleWait(IdleWait wait);
    static void Idle();
};

struct EmuRunner : FrameRunner
{
    EmuDriver* driver;
    EmulatorBase* bridge;

    void Run();
};

struct LinkRunner : FrameRunner
{
    static constexpr int32_t FramesPerSecond = 60;
    static constexpr int32_t FramePeriodMicros = 16667;
    static constexpr int32_t CatchUpStartLag = 4;
    static constexpr int32_t CatchUpEndLag = 0;
    static constexpr int32_t CatchUpDivisor = 180;
    static constexpr int32_t MaxPeriodReduction = 15000;
    static constexpr int32_t TicksPerMicrosecond = 10;
    static constexpr int32_t MinPeriodMicros = 1667;

    EmuDriver* driver;
    ScriptRuntime::Object* client; // OnlineClient
    EmulatorBase* bridge;
    int32_t frame;
    bool catchingUp;
    int32_t largestLag;
    int32_t reduction;

    void Run();
    // One pass, inside the runner's managed scope: answers a state request
    // or loads a received state, takes the received packets and, running,
    // sets the pads of the next frame whose inputs are in. Returns the frame
    // call to make after the scope (null: none yet) and its wait, the frame's
    // period less the time since the last frame.
    const ScriptRuntime::Method* Pass(int64_t elapsedMicros, int32_t& wait);
    // The period of the next frame from the client's queued input frames.
    int32_t ComputePeriod();
    // Sees the period of every frame the runner runs; a test hands one in.
    using PeriodObserver = void (*)(int32_t periodMicros);
    static void SetPeriodObserver(PeriodObserver observer);
    int32_t PeriodForLag(int32_t lag);
};

// Without a runner thread the driver's Update runs the console's frames. The
// display paces a 60 Hz console, one frame each player frame; a console of a
// longer period (PAL's 50 Hz) runs the frames the player's clock owes it:
// `owedMicros` carries what is owed from one player frame to the next,
// `elapsedMicros` is the player frame's time. At most two frames a player
// frame: a long one (a stall) owes no more, so no burst follows it.
inline constexpr int32_t kDisplayPacedPeriodMicros = 16667;
inline constexpr int32_t kMostUnpacedFramesAtOnce = 2;
int32_t UnpacedFramesDue(int32_t& owedMicros, int64_t elapsedMicros, int32_t periodMicros);

// The thread: attached to the runtime for its life, running the runner's Run.
void* StartRunnerThread(FrameRunner* runner);
void JoinRunnerThread(void* thread);

void DefineFrameRunners(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
