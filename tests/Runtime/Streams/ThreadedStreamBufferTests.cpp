/*
 * Tests a byte stream that a writer fills and a reader empties: as a fixed ring, as a growable
 * recording and as a read-only view of a block. Written items reach the reader through
 * WriteSubmitData, and in the ring ReadReleaseData gives their space back. The reader asks for the
 * same sizes in the same order as they were written. The last test runs the ring between two real
 * threads and compares every item.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/Streams/ThreadedStreamBuffer.h"

namespace
{
struct Item40
{
    uint32_t words[10];
};

TEST(ThreadedStreamBuffer, RingWrapsBothSidesAtTheSameItem)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 100);
    const char* base = static_cast<const char*>(stream.GetBuffer());
    char* w1 = static_cast<char*>(stream.GetWritePointer(40));
    char* w2 = static_cast<char*>(stream.GetWritePointer(40));
    EXPECT_EQ(base, w1);
    EXPECT_EQ(base + 40, w2);
    std::memset(w1, 1, 40);
    std::memset(w2, 2, 40);
    stream.WriteSubmitData();

    const char* r1 = static_cast<const char*>(stream.GetReadPointer(40));
    EXPECT_EQ(1, r1[0]);
    stream.ReadReleaseData();

    // The first item is released: the third goes to the start, skipping the last 20 bytes.
    char* w3 = static_cast<char*>(stream.GetWritePointer(40));
    EXPECT_EQ(base, w3);
    std::memset(w3, 3, 40);
    stream.WriteSubmitData();

    // The reader skips the same 20 bytes by itself: after the item at 40 it asks for 40 more, and
    // only 20 are left before byte 100. Asking for another size could make it wrap elsewhere than
    // the writer did.
    const char* r2 = static_cast<const char*>(stream.GetReadPointer(40));
    const char* r3 = static_cast<const char*>(stream.GetReadPointer(40));
    EXPECT_EQ(base + 40, r2);
    EXPECT_EQ(base, r3);
    EXPECT_EQ(2, r2[0]);
    EXPECT_EQ(3, r3[39]);
    stream.ReadReleaseData();
}

TEST(ThreadedStreamBuffer, GrowableGrowsByBlockOrItem)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 0);
    EXPECT_EQ(0u, stream.GetBufferSize());
    stream.WriteValue<uint32_t>(7);
    EXPECT_EQ(8192u, stream.GetBufferSize());
    std::vector<char> big(10000, 'x');
    // 4 + 8000 = 8004 bytes still fit in 8192. The next 10000 do not, and being more than a block
    // they grow the buffer by their own size, to 18192.
    stream.WriteData(big.data(), 8000);
    EXPECT_EQ(8192u, stream.GetBufferSize());
    stream.WriteData(big.data(), 10000);
    EXPECT_EQ(8192u + 10000u, stream.GetBufferSize());
    EXPECT_EQ(4u + 8000u + 10000u, stream.GetAllocatedSize());
    stream.WriteSubmitData();

    // Replayed by the same thread, then rewound and recorded again.
    EXPECT_EQ(7u, stream.ReadValue<uint32_t>());
    // The two large items are still unread; the reset drops them, and both sides start at the
    // beginning again.
    stream.ResetGrowable();
    stream.WriteValue<uint32_t>(9);
    stream.WriteSubmitData();
    EXPECT_EQ(9u, stream.ReadValue<uint32_t>());
}

TEST(ThreadedStreamBuffer, StreamedPayloadGoesInChunksWithMarkers)
{
    std::vector<unsigned char> payload(10000);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<unsigned char>(i * 7 + 3);
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 0);
    stream.WriteStreamingData(payload.data(), 10000, 4, 4096);
    stream.WriteStreamingData(payload.data(), 10000, 4, 4096);
    stream.WriteValue<uint32_t>(0xabcdef);
    stream.WriteSubmitData();
    // Size word, then 4096, 4096 and 1808 bytes each followed by a marker.
    EXPECT_EQ(2 * (4u + 4096u + 4u + 4096u + 4u + 1808u + 4u) + 4u, stream.GetAllocatedSize());
    const uint32_t* words = static_cast<const uint32_t*>(stream.GetBuffer());
    EXPECT_EQ(10000u, words[0]);
    EXPECT_EQ(1234u, words[1 + 4096 / 4]);
    // This marker is at byte 8200, past a first growth step of 8192, so reading it through
    // GetBuffer needs the grown storage to be one continuous run.
    EXPECT_EQ(1234u, words[1 + 4096 / 4 + 1 + 4096 / 4]);

    std::vector<unsigned char> copy(10000);
    stream.ReadStreamingData(copy.data(), 10000, 4, 4096);
    EXPECT_EQ(payload, copy);
    // A null destination steps over a payload, size word and markers included; the value read next
    // shows that the position is right.
    stream.ReadStreamingData(nullptr, 10000, 4, 4096);
    EXPECT_EQ(0xabcdefu, stream.ReadValue<uint32_t>());
}

TEST(ThreadedStreamBuffer, OversizedItemIsRefusedOnBothSides)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 64);
    stream.WriteValue<uint32_t>(1);
    // A request larger than the whole ring gets null and leaves the position alone, so the values
    // 1 and 2 stay neighbours. The same holds for the reader below.
    EXPECT_EQ(nullptr, stream.GetWritePointer(65));
    stream.WriteValue<uint32_t>(2);
    stream.WriteSubmitData();
    EXPECT_EQ(1u, stream.ReadValue<uint32_t>());
    EXPECT_EQ(nullptr, stream.GetReadPointer(65));
    EXPECT_EQ(2u, stream.ReadValue<uint32_t>());
}

TEST(ThreadedStreamBuffer, ReadOnlyViewStopsAtTheBlockEnd)
{
    const uint32_t block[3] = {10, 20, 30};
    ThreadedStreamBuffer stream;
    stream.CreateReadOnly(block, sizeof(block));
    EXPECT_EQ(10u, stream.ReadValue<uint32_t>());
    EXPECT_EQ(20u, stream.ReadValue<uint32_t>());
    EXPECT_EQ(30u, stream.ReadValue<uint32_t>());
    EXPECT_EQ(nullptr, stream.GetReadPointer(4));
}

// Items of random size whose bytes derive from their index; the reader
// rebuilds each and compares.
uint32_t ItemSize(uint32_t index)
{
    // Sizes run from 4 to 64, which is what the 64-byte arrays below can hold. The product wraps
    // modulo 2^32, as unsigned arithmetic does.
    uint32_t x = index * 2654435761u;
    return 4 + ((x >> 13) % 61);
}

void FillItem(uint32_t index, unsigned char* out, uint32_t size)
{
    uint32_t x = index * 747796405u + 2891336453u;
    for (uint32_t i = 0; i < size; ++i)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<unsigned char>(x);
    }
}

TEST(ThreadedStreamBuffer, MillionsOfItemsPassThroughASmallRing)
{
#if defined(VR_SANITIZED)
    const uint32_t count = 400000; // a tenth under the sanitizers
#else
    const uint32_t count = 4000000;
#endif
    // With 4000000 items this is 500000: the reader pauses at items 0, 500000, 1000000 and
    // 1500000, the writer at 2000000 and three times after.
    const uint32_t pauseEvery = count / 8;
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 1024);
    // Short spins: both sides sleep often, and a busy machine is not kept
    // spinning for a side that is not running.
    stream.SetSpinCount(100);

    std::thread writer([&] {
        unsigned char item[64];
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t size = ItemSize(i);
            FillItem(i, item, size);
            stream.WriteValue<uint32_t>(size);
            stream.WriteData(item, size);
            stream.WriteSubmitData();
            // Second half: a slow writer, so the reader sleeps.
            if (i >= count / 2 && i % pauseEvery == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });

    uint32_t mismatches = 0;
    unsigned char expected[64];
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t size = stream.ReadValue<uint32_t>();
        const void* data = stream.GetReadPointer(size);
        FillItem(i, expected, ItemSize(i));
        // The sizes are compared first, so memcmp reads no more than the 64 bytes of expected.
        // Mismatches are counted and the loop runs on, as leaving it early would destroy a thread
        // that is still joinable, which ends the program.
        if (size != ItemSize(i) || !data || std::memcmp(data, expected, size) != 0)
            ++mismatches;
        // Only after the comparison: data points into the ring, and the writer may reuse the space
        // once it is released.
        stream.ReadReleaseData();
        // First half: a slow reader, so the writer sleeps.
        if (i < count / 2 && i % pauseEvery == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    writer.join();
    EXPECT_EQ(0u, mismatches);
    EXPECT_GT(stream.GetWriterWaitSeconds(), 0.0);
    EXPECT_GT(stream.GetReaderWaitSeconds(), 0.0);
}
}
