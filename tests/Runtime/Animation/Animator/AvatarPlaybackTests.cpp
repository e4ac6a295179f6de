/*
 * Records animator frames into an AvatarPlayback and plays them back by time, with a bounded ring
 * and with an unbounded list. SetCapacity has to come before the first RecordFrame; otherwise
 * there is no buffer and each attempt only warns. RecordFrame stores copies of the avatar memory
 * and of an optional controller memory, and puts the cursor on the new frame. PlayFrame moves the
 * cursor to the frame it picks, and the next recording counts its time from there. Played
 * controller memory can then be restored into a block that the caller provides.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Animator/AvatarPlayback.h"
#include "Runtime/Animation/Data/ControllerRuntime.h"
#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "tests/support/ConsoleCapture.h"

using namespace animation;

namespace
{
// Frames are told apart by the pivot weight their avatar memory carries.
AvatarMemory Memory(float mark)
{
    AvatarMemory memory;
    memory.m_PivotWeight = mark;
    return memory;
}

TEST(AvatarPlayback, ARingKeepsTheLastFramesAndPlaysTheFrameAtATime)
{
    AvatarPlayback playback(kMemAnimation);
    playback.SetCapacity(3);
    ASSERT_EQ(3u, playback.GetFrames().size()) << "a ring is sized before its first write";
    // The first delta, 9, has no effect because the first frame has time 0. The times become 0,
    // 0.5, 0.75, 1.75 and 3.75, all exact in binary, so they can be compared for equality.
    const float deltas[] = { 9.f, 0.5f, 0.25f, 1.f, 2.f };
    struct After
    {
        int32_t start, stop;
        float cursorTime;
    };
    // The ring of three is full after the third frame. The fourth overwrites slot 0 and moves the
    // start to 1; the fifth overwrites slot 1 and moves the start to 2.
    const After after[] = { { 0, 0, 0.f }, { 0, 1, 0.5f }, { 0, 2, 0.75f }, { 1, 0, 1.75f }, { 2, 1, 3.75f } };
    for (int i = 0; i < 5; ++i)
    {
        playback.RecordFrame(Memory(float(i)), nullptr, deltas[i]);
        EXPECT_EQ(after[i].start, playback.GetStart()) << i;
        EXPECT_EQ(after[i].stop, playback.GetStop()) << i;
        EXPECT_EQ(after[i].cursorTime, playback.GetCursorTime()) << "the first frame has time 0, each later one the cursor time plus its delta";
    }
    EXPECT_EQ(3.75f, playback.GetStopTime());

    // Kept: frames 2, 3, 4 at 0.75, 1.75 and 3.75.
    struct Play
    {
        float time;
        float mark;
        float frameTime;
    };
    // A time gives the last frame at or before it: 1.7 still plays the frame at 0.75, and 1.75 the
    // next one. Times outside the kept range give the oldest or the newest frame.
    const Play plays[] = {
        { -5.f, 2, 0.75f }, { 0.f, 2, 0.75f },  { 0.75f, 2, 0.75f }, { 1.7f, 2, 0.75f },
        { 1.75f, 3, 1.75f }, { 3.f, 3, 1.75f }, { 3.75f, 4, 3.75f }, { 100.f, 4, 3.75f },
    };
    for (const Play& p : plays)
    {
        AvatarPlayback::PlayedFrame frame;
        ASSERT_TRUE(playback.PlayFrame(p.time, frame)) << p.time;
        ASSERT_NE(nullptr, frame.avatarMemory);
        EXPECT_EQ(p.mark, frame.avatarMemory->m_PivotWeight) << p.time;
        EXPECT_EQ(p.frameTime, frame.time) << p.time;
        EXPECT_EQ(p.frameTime, playback.GetCursorTime()) << p.time;
    }
}

TEST(AvatarPlayback, WithoutABoundFramesAreAppendedAfterTheCursorFrame)
{
    AvatarPlayback playback(kMemAnimation);
    AvatarPlayback::PlayedFrame frame;
    EXPECT_FALSE(playback.PlayFrame(1.f, frame)) << "nothing stored yet";
    EXPECT_EQ(-1.f, playback.GetCursorTime());
    // A capacity of 0 sets no bound: four frames stay in slots 0 to 3 and the start does not move.
    playback.SetCapacity(0);
    for (int i = 0; i < 4; ++i)
        playback.RecordFrame(Memory(float(i)), nullptr, 1.f);
    EXPECT_EQ(4u, playback.GetFrames().size());
    EXPECT_EQ(0, playback.GetStart());
    EXPECT_EQ(3, playback.GetStop());
    // After playback moved the cursor back, the next frame still lands last
    // and the cursor names it.
    ASSERT_TRUE(playback.PlayFrame(1.5f, frame));
    EXPECT_EQ(1.f, frame.time);
    playback.RecordFrame(Memory(9.f), nullptr, 0.5f);
    EXPECT_EQ(5u, playback.GetFrames().size());
    EXPECT_EQ(4, playback.GetCursor());
    // The new time counts from the frame the cursor was on, 1 + 0.5, and not from the last
    // recorded frame at 3.
    EXPECT_EQ(1.5f, playback.GetCursorTime());
    EXPECT_EQ(9.f, playback.GetFrames()[4].avatarMemory->m_PivotWeight);
}

TEST(AvatarPlayback, WithoutABufferEveryAttemptWarns)
{
    AvatarPlayback playback(kMemAnimation);
    ConsoleCapture console;
    // SetCapacity is left out on purpose. All three attempts warn, nothing is stored, and the
    // start stays at -1, the value for no frames.
    for (int i = 0; i < 3; ++i)
        playback.RecordFrame(Memory(1.f), nullptr, 0.1f);
    EXPECT_EQ(3u, console.Count("Could not record Animator. Frame allocation has failed."));
    EXPECT_TRUE(playback.GetFrames().empty());
    EXPECT_EQ(-1, playback.GetStart());
}

TEST(AvatarPlayback, PlayedControllerMemoryAsksForARebindAndRestoresInPlace)
{
    roduziz::memory::RoduzizAllocator allocator(kMemAnimation);
    // A controller memory of two state machines.
    ControllerMemory controller;
    StateMachineMemory machines[2];
    OffsetPtr<StateMachineMemory> pointers[2];
    float weights[2] = { 1.f, 0.25f };
    for (int i = 0; i < 2; ++i)
        pointers[i].Set(&machines[i]);
    controller.m_StateMachineCount = 2;
    controller.m_StateMachineMemory.Set(pointers);
    controller.m_LayerCount = 2;
    controller.m_LayerWeights.Set(weights);

    AvatarPlayback playback(kMemAnimation);
    playback.SetCapacity(2);
    playback.RecordFrame(Memory(1.f), &controller, 0.f);
    AvatarPlayback::PlayedFrame frame;
    ASSERT_TRUE(playback.PlayFrame(0.f, frame));
    ASSERT_NE(nullptr, frame.controllerMemory);
    // PlayFrame raises the flag in the stored copy. The source machines keep theirs down, so the
    // recording did not share memory with them.
    EXPECT_FALSE(machines[0].m_ResetPlayableGraph) << "the recorded copy is the store's own";
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_TRUE(frame.controllerMemory->m_StateMachineMemory[i]->m_ResetPlayableGraph);

    // The size has to be asked for first: the restored controller is laid out inside the block,
    // which must be large enough and must outlive every use of the result.
    const size_t size = AvatarPlayback::ControllerMemorySize(*frame.controllerMemory);
    std::vector<uint8_t> block(size);
    ControllerMemory* restored = AvatarPlayback::RestoreControllerMemory(*frame.controllerMemory, block.data(), block.size());
    ASSERT_NE(nullptr, restored);
    EXPECT_EQ(2u, restored->m_LayerCount);
    EXPECT_EQ(0.25f, restored->m_LayerWeights[1]);
    EXPECT_TRUE(restored->m_StateMachineMemory[1]->m_ResetPlayableGraph);
    // Eight bytes are fewer than the size needed, so the answer is null and not a partial copy.
    EXPECT_EQ(nullptr, AvatarPlayback::RestoreControllerMemory(*frame.controllerMemory, block.data(), 8)) << "a block too small";
}
} // namespace
