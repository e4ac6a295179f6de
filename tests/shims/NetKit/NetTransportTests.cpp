// The transport's clock, random source and shared-buffer release rule.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "shims/NetKit/NetTransport.h"

using namespace NetKit::NetTransport;

TEST(NetTransport, MillisecondsWrapAfterThirtyTwoBits)
{
    struct Case
    {
        double seconds;
        uint32_t ms;
    };
    // The product is taken modulo 2^32: 4294968.0 s is 4294968000 ms, and less 4294967296 that
    // leaves 704.
    const Case cases[] = { { 0.0, 0u }, { 1.5, 1500u }, { 4294967.295, 4294967295u }, { 4294967.296, 0u }, { 4294968.0, 704u } };
    for (const Case& c : cases)
        EXPECT_EQ(MillisecondsOf(c.seconds), c.ms) << c.seconds;
}

TEST(NetTransport, ActivityBeforeTheClocksStartIsStillInThePast)
{
    // A connection reset at start stores GetTimeMs() - 1500, below zero.
    const uint32_t start = 0, lastActivity = start - 1500u;
    EXPECT_EQ(ElapsedMs(start, lastActivity), 1500u);
    EXPECT_EQ(ElapsedMs(start + 100u, lastActivity), 1600u);
    // Unsigned subtraction handles the wrap: 6 ms from 4294967290 up to zero, then 5 more, make
    // 11.
    EXPECT_EQ(ElapsedMs(5u, 4294967290u), 11u) << "across the wrap";
}

TEST(NetTransport, ASeedRepeatsTheSequence)
{
    SeedRandom(0);
    // These exact values are a contract, as the peer identity test builds its expected identifier
    // from the first two. A changed generator has to update both places.
    EXPECT_EQ(NextRandom(), 1900725526u);
    EXPECT_EQ(NextRandom(), 1900725046u);
    EXPECT_EQ(NextRandom(), 559298752u);
}

TEST(NetTransport, ThreadsDrawTogether)
{
    SeedRandom(12345);
    std::vector<std::thread> threads;
    std::atomic<uint32_t> stuck{ 0 };
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each thread keeps its own set, so only NextRandom and the atomic counter are shared.
            // The verdict is read after the joins, when no thread can still add to it.
            std::set<uint32_t> seen;
            for (int i = 0; i < 10000; ++i)
                seen.insert(NextRandom());
            // Contention may repeat a value now and then, never stall the source.
            if (seen.size() < 100)
                stuck.fetch_add(1);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(stuck.load(), 0u);
}
