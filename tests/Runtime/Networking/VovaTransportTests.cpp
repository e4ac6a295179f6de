// The low-level transport's glue: shutdown and the suspend notice with and
// without an instance, the one-producer one-consumer queue (order, node
// reuse, two threads) and the reliability window.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Networking/ReliabilityWindow.h"
#include "Runtime/Networking/SpscQueue.h"
#include "Runtime/Networking/VovaTransport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
const char kSuspendNotice[] = "Network layer will still work after application suspends";

// Counts destructions in an integer owned by the test, which can still be read after the transport
// is gone.
struct CountedTransport : VovaTransport
{
    explicit CountedTransport(int& destroyed) : destroyed(destroyed) {}
    ~CountedTransport() override { ++destroyed; }
    int& destroyed;
};

TEST(VovaTransport, WithoutAnInstanceShutdownAndSuspendDoNothing)
{
    ConsoleCapture console;
    VovaTransport::Shutdown();
    VovaTransport::OnApplicationSuspend(true);
    // The suspend list is invoked as well as the static function, since the notice can be reached
    // either way.
    GlobalCallbacks::Get()[kPlayerSuspendList].Invoke();
    EXPECT_EQ(console.Get(), "");
}

TEST(VovaTransport, ARunningInstanceSaysItKeepsWorkingAndShutdownDestroysIt)
{
    ConsoleCapture console;
    int destroyed = 0;
    // Made with VR_NEW and not deleted here, because Shutdown destroys the instance it was given.
    CountedTransport* transport = VR_NEW(CountedTransport, kMemVova)(destroyed);
    VovaTransport::SetInstance(transport);
    GlobalCallbacks::Get()[kPlayerSuspendList].Invoke();
    EXPECT_EQ(console.Count(kSuspendNotice), 0u); // not running yet
    transport->SetRunning(true);
    VovaTransport::OnApplicationSuspend(false); // resuming says nothing
    GlobalCallbacks::Get()[kPlayerSuspendList].Invoke();
    EXPECT_EQ(console.Count(kSuspendNotice), 1u);
    VovaTransport::Shutdown();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(VovaTransport::GetInstance(), nullptr);
    GlobalCallbacks::Get()[kPlayerSuspendList].Invoke(); // the notice left the list with it
    // A second Shutdown finds no instance, so neither count moves.
    VovaTransport::Shutdown();
    EXPECT_EQ(console.Count(kSuspendNotice), 1u);
    EXPECT_EQ(destroyed, 1);
}

TEST(SpscQueue, KeepsOrderAndReusesNodesOnceTheConsumerCatchesUp)
{
    SpscQueue<uintptr_t> queue;
    for (uintptr_t i = 0; i < 1000; ++i)
        ASSERT_TRUE(queue.Push(i));
    EXPECT_EQ(queue.GetSize(), 1000);
    // Taken with 1000 values unread. Each later round pushes 999 and drains them, so the nodes
    // already consumed must be enough and the count must not grow.
    const uint32_t nodes = queue.GetNodeCount();
    for (uintptr_t i = 0; i < 1000; ++i)
        ASSERT_EQ(queue.Pop(), i);
    // Emptiness is an empty optional and not a zero, which matters because 0 was pushed as a
    // value.
    EXPECT_FALSE(queue.Pop().has_value());
    EXPECT_EQ(queue.GetSize(), 0);
    for (int round = 0; round < 3; ++round)
    {
        for (uintptr_t i = 0; i < 999; ++i)
            ASSERT_TRUE(queue.Push(i + 7));
        for (uintptr_t i = 0; i < 999; ++i)
            ASSERT_EQ(queue.Pop(), i + 7);
    }
    EXPECT_EQ(queue.GetNodeCount(), nodes);
}

TEST(SpscQueue, OneProducerAndOneConsumerThread)
{
    SpscQueue<uint32_t> queue;
    const uint32_t count = 200000;
    std::thread producer([&] {
        for (uint32_t i = 1; i <= count; ++i)
            while (!queue.Push(i))
                std::this_thread::yield();
    });
    uint32_t expected = 1;
    while (expected <= count)
    {
        if (std::optional<uint32_t> value = queue.Pop())
        {
            ASSERT_EQ(*value, expected);
            ++expected;
        }
        else
            std::this_thread::yield();
    }
    // Once the producer has ended nothing more can arrive, so an empty Pop is final.
    producer.join();
    EXPECT_FALSE(queue.Pop().has_value());
}

// TakeAt counts back from the newest packet: with four pushed, distance 0 is packets[3] and
// distance 3 is packets[0]. It marks a packet as taken but leaves its slot in use. TakeOldest
// frees the slot, and only when the oldest packet has already been taken.
TEST(ReliabilityWindow, TakesByDistanceOnceAndMovesOnFromTheOldest)
{
    int packets[5] = {};
    ReliabilityWindow<int> window(4);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(window.Push(&packets[i]));
    EXPECT_FALSE(window.Push(&packets[4])); // full
    EXPECT_EQ(window.TakeOldest(), nullptr); // the oldest waits
    EXPECT_EQ(window.TakeAt(4), nullptr);    // beyond the window
    EXPECT_EQ(window.TakeAt(0), &packets[3]);
    EXPECT_EQ(window.TakeAt(0), nullptr);    // once
    EXPECT_EQ(window.TakeAt(3), &packets[0]);
    EXPECT_EQ(window.TakeOldest(), &packets[0]);
    EXPECT_EQ(window.GetCount(), 3u);
    EXPECT_EQ(window.TakeOldest(), nullptr); // packets[1] waits
    ASSERT_TRUE(window.Push(&packets[4]));   // the ring wraps
    // The push moved the others one further away: packets[3] is now at distance 1 and packets[1]
    // at 3.
    EXPECT_EQ(window.TakeAt(0), &packets[4]);
    EXPECT_EQ(window.TakeAt(1), nullptr); // packets[3], taken before
    EXPECT_EQ(window.TakeAt(3), &packets[1]);
    EXPECT_EQ(window.TakeOldest(), &packets[1]);
    std::vector<int*> released;
    // Hands back what is left from the oldest on, taken or not: packets[2] was not taken, the
    // other two were.
    window.ReleaseAll([&](int* p) { released.push_back(p); });
    EXPECT_EQ(released, (std::vector<int*>{&packets[2], &packets[3], &packets[4]}));
    EXPECT_EQ(window.GetCount(), 0u);
}
} // namespace
