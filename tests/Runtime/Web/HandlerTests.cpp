// Upload and download handlers: the raw upload body, the growing download
// buffer and the script handler with its blocking ring and per-frame pump.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Web/DownloadHandlerScript.h"
#include "Runtime/Web/UploadHandler.h"
#include "Runtime/Web/WebRequestErrors.h"
#include "tests/Runtime/Core/RecordingAllocator.h"
#include "tests/Runtime/Web/WebTestScripts.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
using WebTestScripts::ScriptCalls;
typedef std::chrono::steady_clock Clock;

constexpr auto kGuard = std::chrono::seconds(60); // failure guard only

// A bare i * 7 would repeat every 256 bytes; the i / 251 term shifts the sequence so that lost,
// repeated or swapped blocks show. Byte 0 is 0, while byte 256 is 1.
std::string Pattern(size_t n)
{
    std::string bytes(n, 0);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = char((i * 7 + i / 251) & 255);
    return bytes;
}

// A script handler bound to a recording script object.
struct BoundScriptHandler
{
    DownloadHandlerScript* handler = VR_NEW(DownloadHandlerScript, kMemWebRequest)();
    // Members are initialised in declaration order, so record has to stand before calls, which
    // passes it to NewCalls. The constructor then uses the same number to make the script object.
    int32_t record = 0;
    ScriptCalls& calls = WebTestScripts::NewCalls(record);

    BoundScriptHandler() { SetScriptingObject<DownloadHandler>(*handler, WebTestScripts::NewRecordingHandler(record)); }
    ~BoundScriptHandler()
    {
        // A test may dispose of the handler itself and set the pointer to null; releasing it here
        // as well would be once too often.
        if (handler != nullptr)
        {
            SetScriptingObject<DownloadHandler>(*handler, nullptr);
            handler->Release();
        }
    }
};

// The transfer's side: one OnReceiveData call on a thread of its own.
std::future<size_t> Produce(DownloadHandler& handler, const std::string& bytes)
{
    // launch::async forces a real thread; a deferred call would run only at get() and would never
    // fill the ring. Handler and bytes are captured by reference, so both must outlive the future,
    // and the tests declare the future after them.
    return std::async(std::launch::async, [&handler, &bytes] { return handler.OnReceiveData(bytes.data(), bytes.size()); });
}

// Frames of the main thread until the producer has returned and nothing waits.
bool PumpUntilDrained(std::future<size_t>& producer, DownloadHandlerScript& handler)
{
    const Clock::time_point deadline = Clock::now() + kGuard;
    while (Clock::now() < deadline)
    {
        DownloadHandlerScript::PumpAll();
        // Both conditions are needed. A returned producer may have left its last bytes in the
        // ring, and an empty ring may be about to be refilled. Once the producer is ready nothing
        // more is added, so a zero read after that is final.
        if (producer.wait_for(std::chrono::seconds(0)) == std::future_status::ready && handler.GetPendingByteCount() == 0)
            return true;
        std::this_thread::yield();
    }
    return false;
}

// Waits without pumping, so the script receives nothing meanwhile. The count is read again after
// the loop, so bytes that arrive right at the deadline still count.
bool WaitForPending(DownloadHandlerScript& handler, uint32_t bytes)
{
    const Clock::time_point deadline = Clock::now() + kGuard;
    while (handler.GetPendingByteCount() < bytes && Clock::now() < deadline)
        std::this_thread::yield();
    return handler.GetPendingByteCount() >= bytes;
}

TEST(UploadHandlerRaw, ReadsTheCopyOnceAndRewinds)
{
    char source[] = "0123456789";
    auto* upload = VR_NEW(UploadHandlerRaw, kMemWebRequest)(source, 10);
    source[0] = 'x'; // a private copy
    EXPECT_EQ(upload->GetRemaining(), 10u);
    EXPECT_EQ(upload->GetProgress(), 0.f);

    // Read is asked for elementSize times count bytes and answers in bytes, so two elements of 2
    // give 4. A count of UINT64_MAX must neither overflow nor read past the end: it gets the last
    // 2 bytes, and the next call gets 0.
    struct Step
    {
        uint64_t elementSize, count, expected;
        const char* bytes;
    } steps[] = {{1, 4, 4, "0123"}, {2, 2, 4, "4567"}, {1, UINT64_MAX, 2, "89"}, {1, 4, 0, ""}};
    for (const Step& s : steps)
    {
        // The zero fill ends the text for EXPECT_STREQ, as Read writes only the bytes themselves.
        char out[16] = {};
        EXPECT_EQ(upload->Read(out, s.elementSize, s.count), s.expected);
        EXPECT_STREQ(out, s.bytes);
    }
    EXPECT_EQ(upload->GetRemaining(), 0u);
    EXPECT_EQ(upload->GetBytesSent(), 10u);
    EXPECT_EQ(upload->GetProgress(), 1.f);

    upload->Rewind();
    char four[4];
    EXPECT_EQ(upload->Read(four, 1, 4), 4u);
    EXPECT_FLOAT_EQ(upload->GetProgress(), 0.4f);
    EXPECT_EQ(upload->GetRemaining(), 6u);
    upload->Rewind();
    EXPECT_EQ(upload->GetRemaining(), 10u);
    upload->Release();

    // A null pointer with a length and a valid pointer with length 0 both count as having no data.
    // Read then returns 0xFFFFFFFF, unlike the 0 of a body that has been read to its end, and
    // progress is 1 from the start.
    for (UploadHandlerRaw* empty : {VR_NEW(UploadHandlerRaw, kMemWebRequest)(nullptr, 10), VR_NEW(UploadHandlerRaw, kMemWebRequest)(source, 0)})
    {
        EXPECT_FALSE(empty->HasData());
        EXPECT_EQ(empty->GetRemaining(), 0u);
        EXPECT_EQ(empty->GetProgress(), 1.f);
        EXPECT_EQ(empty->Read(four, 1, 4), 0xFFFFFFFFu);
        empty->Release();
    }
}

TEST(DownloadHandlerBuffer, ProgressFollowsTheAnnouncedLength)
{
    auto* buffer = VR_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    EXPECT_EQ(buffer->GetProgress(), 0.f);
    buffer->OnReceiveContentLength(100);
    const std::string bytes = Pattern(50);
    EXPECT_EQ(buffer->OnReceiveData(bytes.data(), bytes.size()), 50u);
    EXPECT_FLOAT_EQ(buffer->GetProgress(), 0.5f);
    // The capacity is the announced 100 although only 50 bytes have arrived.
    EXPECT_EQ(buffer->GetCapacity(), 100u);
    EXPECT_EQ(buffer->GetDataLength(), 50u);
    EXPECT_EQ(buffer->GetBytesReceived(), 50u);
    EXPECT_EQ(std::string(static_cast<const char*>(buffer->GetData()), 50), bytes);
    EXPECT_FALSE(buffer->IsDone());
    // Completion settles the progress: it goes from 0.5 to 1 although half of the announced bytes
    // never came, and that is not an error.
    buffer->OnCompleteContent();
    EXPECT_TRUE(buffer->IsDone());
    EXPECT_EQ(buffer->GetProgress(), 1.f);
    EXPECT_EQ(buffer->GetErrorCode(), 0);
    buffer->Release();
}

// Checks the exact sizes asked of the allocator. With 1001 bytes after an announcement of 1000,
// the last chunk is a single byte and doubles the buffer to 2000. Without an announcement, 3000
// bytes need 1000, 2000 and then 4000. An announcement of 1 GiB reserves only 64 MiB.
TEST(DownloadHandlerBuffer, ReservesTheAnnouncedLengthOnceUpTo64MiB)
{
    RecordingAllocator memory;
    struct Case
    {
        uint64_t announced;
        size_t received;
        std::vector<size_t> requests; // sizes asked for, in order
    } cases[] = {
        {1000, 1000, {1000}},
        {1000, 1001, {1000, 2000}},         // past it, by doubling
        {0, 3000, {1000, 2000, 4000}},      // without an announcement: doubling
        {uint64_t(1) << 30, 1000, {64u << 20}},
    };
    for (const Case& c : cases)
    {
        memory.clearRequests();
        auto* buffer = VR_NEW(DownloadHandlerBuffer, kMemWebRequest)(memory.label());
        const std::string bytes = Pattern(c.received);
        for (size_t at = 0; at < bytes.size(); at += 1000)
        {
            // Announced before every chunk, as the transport does.
            if (c.announced != 0)
                buffer->OnReceiveContentLength(c.announced);
            const size_t n = std::min<size_t>(1000, bytes.size() - at);
            ASSERT_EQ(buffer->OnReceiveData(bytes.data() + at, n), n);
        }
        std::vector<size_t> sizes;
        // Deallocations are left out, so the list holds just the sizes asked for while growing.
        for (const RecordingAllocator::Request& r : memory.requests())
            if (r.kind != RecordingAllocator::Request::kDeallocate)
                sizes.push_back(r.size);
        EXPECT_EQ(sizes, c.requests) << c.announced << " " << c.received;
        EXPECT_EQ(std::string(static_cast<const char*>(buffer->GetData()), buffer->GetDataLength()), bytes);
        // The cap limits the reservation, not the progress, which still divides by the full
        // announced length.
        if (c.announced > (64u << 20))
        {
            EXPECT_FLOAT_EQ(buffer->GetProgress(), 1000.f / float(c.announced));
        }
        buffer->Release();
    }
}

// The limit of 4096 bytes admits the first 3000 but not 5000. The chunk that does not fit is
// refused whole with a return of 0, the error is set, and the bytes received before it stay
// readable.
TEST(DownloadHandlerBuffer, MemoryThatCannotBeHadEndsWithOutOfMemory)
{
    RecordingAllocator memory;
    memory.setLimit(4096);
    auto* buffer = VR_NEW(DownloadHandlerBuffer, kMemWebRequest)(memory.label());
    // A huge announcement reserves nothing it cannot have.
    buffer->OnReceiveContentLength(uint64_t(1) << 40);
    // A reservation that fails is not an error yet; only data that cannot be stored is.
    EXPECT_EQ(buffer->GetErrorCode(), 0);
    const std::string bytes = Pattern(5000);
    EXPECT_EQ(buffer->OnReceiveData(bytes.data(), 3000), 3000u);
    EXPECT_EQ(buffer->OnReceiveData(bytes.data() + 3000, 2000), 0u);
    EXPECT_EQ(buffer->GetErrorCode(), kWebErrorOutOfMemory);
    EXPECT_EQ(buffer->GetDataLength(), 3000u);
    EXPECT_EQ(std::string(static_cast<const char*>(buffer->GetData()), 3000), bytes.substr(0, 3000));
    buffer->Release();
}

// Runs once with arrays the handler supplies itself and once with a preallocated one of 1000
// bytes, which limits each delivery to its own length.
TEST(DownloadHandlerScript, DeliversEverythingInOrderThroughAFullRing)
{
    for (int32_t preallocated : {0, 1000})
    {
        BoundScriptHandler h;
        ScriptRuntime::Array* array = nullptr;
        if (preallocated != 0)
        {
            array = WebTestScripts::NewByteArray(preallocated);
            h.handler->SetPreallocatedBuffer(array);
        }
        // The data must be larger than the ring, or the producer would return without ever
        // waiting.
        const std::string bytes = Pattern(200000);
        std::future<size_t> producer = Produce(*h.handler, bytes);
        // Nobody takes anything yet: the producer waits on a full ring.
        ASSERT_TRUE(WaitForPending(*h.handler, DownloadHandlerScript::kRingSize));
        EXPECT_EQ(h.handler->GetPendingByteCount(), DownloadHandlerScript::kRingSize);
        // A wait of zero seconds only polls: the producer must still be inside OnReceiveData.
        EXPECT_NE(producer.wait_for(std::chrono::seconds(0)), std::future_status::ready);

        ASSERT_TRUE(PumpUntilDrained(producer, *h.handler)) << preallocated;
        EXPECT_EQ(producer.get(), bytes.size());
        // Compared as a plain condition, so that a failure does not print 200000 bytes.
        EXPECT_TRUE(h.calls.bytes == bytes) << preallocated;
        EXPECT_EQ(h.handler->GetBytesReceived(), bytes.size());
        const int32_t most = preallocated != 0 ? preallocated : int32_t(DownloadHandlerScript::kRingSize);
        for (size_t i = 0; i < h.calls.deliveryLengths.size(); ++i)
        {
            EXPECT_GT(h.calls.deliveryLengths[i], 0);
            EXPECT_LE(h.calls.deliveryLengths[i], most) << i;
            if (array != nullptr)
            {
                EXPECT_EQ(h.calls.deliveryArrays[i], array) << i;
            }
        }
        // The ring was full when pumping began, so the first delivery must use all the room it
        // may: the whole ring, or the whole preallocated array.
        EXPECT_EQ(h.calls.deliveryLengths.front(), most);
        // Having delivered everything does not take the handler off the list, because its content
        // has not been completed.
        EXPECT_TRUE(GetScriptHandlerList().Contains(h.handler));
    }
}

TEST(DownloadHandlerScript, AScriptThatSaysStopReleasesABlockedProducer)
{
    BoundScriptHandler h;
    // The script answers true to delivery 0 and false to delivery 1, so the stop arrives with the
    // transfer under way.
    h.calls.answer = [](size_t index) { return index < 1; };
    const std::string bytes = Pattern(300000);
    std::future<size_t> producer = Produce(*h.handler, bytes);
    ASSERT_TRUE(WaitForPending(*h.handler, DownloadHandlerScript::kRingSize));
    DownloadHandlerScript::PumpAll();
    // The producer refills what the first delivery took.
    ASSERT_TRUE(WaitForPending(*h.handler, 1));
    DownloadHandlerScript::PumpAll();
    ASSERT_EQ(producer.wait_for(kGuard), std::future_status::ready);
    // The stopped call returns 0 even though part of its bytes had already been accepted and
    // delivered.
    EXPECT_EQ(producer.get(), 0u);
    EXPECT_EQ(h.calls.deliveryLengths.size(), 2u);
    EXPECT_TRUE(h.handler->IsAborted());
    EXPECT_FALSE(h.handler->HasPendingData());
    EXPECT_FALSE(GetScriptHandlerList().Contains(h.handler));
    // Refused from now on.
    EXPECT_EQ(h.handler->OnReceiveData(bytes.data(), 10), 0u);
}

// OnCompleteContent calls the script right away, without a pump, but the handler stays on the list
// until the next one. The second pump shows that completion is not repeated.
TEST(DownloadHandlerScript, CompletionRunsOnceAfterTheLastDeliveryAndEndsTheHandlersTurn)
{
    BoundScriptHandler h;
    const std::string bytes = Pattern(70000);
    std::future<size_t> producer = Produce(*h.handler, bytes);
    ASSERT_TRUE(PumpUntilDrained(producer, *h.handler));
    EXPECT_FALSE(h.handler->HasPendingData());
    h.handler->OnCompleteContent();
    EXPECT_EQ(h.calls.completes, 1);
    EXPECT_TRUE(GetScriptHandlerList().Contains(h.handler));
    DownloadHandlerScript::PumpAll();
    EXPECT_FALSE(GetScriptHandlerList().Contains(h.handler));
    DownloadHandlerScript::PumpAll();
    EXPECT_EQ(h.calls.completes, 1);
    EXPECT_EQ(h.calls.deliveriesAfterComplete, 0);
    EXPECT_EQ(h.calls.bytes.size(), bytes.size());
    // A script handler never counts as done by itself.
    EXPECT_FALSE(h.handler->IsDone());

    // Aborted before: no completion at all.
    BoundScriptHandler aborted;
    // The abort comes first here, so the completion that follows must not reach the script.
    aborted.handler->OnAbort();
    aborted.handler->OnCompleteContent();
    EXPECT_EQ(aborted.calls.completes, 0);
}

// Two announcements before one pump give one call, and a pump with nothing new gives none. Lengths
// reach the script as int32_t, so 5 GiB arrives as INT32_MAX.
TEST(DownloadHandlerScript, ContentLengthsReachTheScriptOncePerFrame)
{
    BoundScriptHandler h;
    h.handler->OnReceiveContentLength(1234);
    h.handler->OnReceiveContentLength(1234);
    DownloadHandlerScript::PumpAll();
    DownloadHandlerScript::PumpAll();
    h.handler->OnReceiveContentLength(uint64_t(5) << 30);
    DownloadHandlerScript::PumpAll();
    EXPECT_EQ(h.calls.contentLengths, (std::vector<int32_t>{1234, INT32_MAX}));

    BoundScriptHandler throwing;
    // An exception from the script's length callback aborts the handler and takes it off the list.
    throwing.calls.contentLengthThrows = true;
    throwing.handler->OnReceiveContentLength(10);
    {
        ConsoleCapture console;
        DownloadHandlerScript::PumpAll();
    }
    EXPECT_TRUE(throwing.handler->IsAborted());
    EXPECT_FALSE(GetScriptHandlerList().Contains(throwing.handler));
}

// Values from the script are clamped, so 3 becomes 1 and -1 becomes 0. If the script throws, its
// 0.5 is ignored and the progress is 0, as it is for a handler with no script bound.
TEST(DownloadHandlerScript, ProgressComesFromTheScriptWithinZeroToOne)
{
    struct Case
    {
        float script;
        bool throws;
        float expected;
    } cases[] = {{0.25f, false, 0.25f}, {3.f, false, 1.f}, {-1.f, false, 0.f}, {0.5f, true, 0.f}};
    for (const Case& c : cases)
    {
        BoundScriptHandler h;
        h.calls.progress = c.script;
        h.calls.progressThrows = c.throws;
        ConsoleCapture console;
        EXPECT_EQ(h.handler->GetProgress(), c.expected) << c.script << " " << c.throws;
    }
    auto* unbound = VR_NEW(DownloadHandlerScript, kMemWebRequest)();
    EXPECT_EQ(unbound->GetProgress(), 0.f);
    unbound->Release();
}

TEST(DownloadHandlerScript, ANullScriptObjectLeavesItUnbound)
{
    auto* handler = VR_NEW(DownloadHandlerScript, kMemWebRequest)();
    {
        ConsoleCapture console;
        handler->OnBindScriptingObject(nullptr);
        EXPECT_EQ(console.Count("DownloadHandlerScript::OnBindScriptingObject - bound to NULL scripting object\n"), 1u) << console.Get();
    }
    // Binding null counts as an abort, not just as a missing script, and the handler does not join
    // the list.
    EXPECT_TRUE(handler->IsAborted());
    EXPECT_FALSE(GetScriptHandlerList().Contains(handler));
    handler->Release();
}

TEST(DownloadHandlerScript, ScriptsMayDisposeOfHandlersDuringThePump)
{
    BoundScriptHandler first;
    BoundScriptHandler second;
    // The first's script disposes of both handlers, as a script's Dispose would.
    auto dispose = [](BoundScriptHandler& h) {
        SetScriptingObject<DownloadHandler>(*h.handler, nullptr);
        h.handler->Release();
        // The null pointer tells the fixture's destructor that the handler is already released.
        h.handler = nullptr;
    };
    // Runs inside PumpAll, during the first handler's delivery. The pump must therefore cope with
    // losing both the next handler and the one it is currently serving.
    first.calls.duringReceive = [&] {
        dispose(second);
        dispose(first);
    };
    const std::string bytes = Pattern(100);
    // 100 bytes fit into the ring, so these calls return at once and need no producer thread.
    first.handler->OnReceiveData(bytes.data(), bytes.size());
    second.handler->OnReceiveData(bytes.data(), bytes.size());
    // Measured as a difference, so other handlers on the list would not matter.
    const size_t before = GetScriptHandlerList().GetCount();
    DownloadHandlerScript::PumpAll();
    EXPECT_EQ(GetScriptHandlerList().GetCount(), before - 2);
    EXPECT_EQ(first.calls.deliveryLengths.size(), 1u);
    // The second handler had data waiting, but it was disposed of before its turn and must not be
    // called any more.
    EXPECT_EQ(second.calls.deliveryLengths.size(), 0u);
}

// No pump runs here, so unbinding alone has to end the wait. The blocked call returns 0, and
// without the wake-up the transfer's thread would hang on a ring that nobody empties.
TEST(DownloadHandlerScript, UnbindingWakesAProducerWaitingOnTheRing)
{
    BoundScriptHandler h;
    const std::string bytes = Pattern(100000);
    std::future<size_t> producer = Produce(*h.handler, bytes);
    ASSERT_TRUE(WaitForPending(*h.handler, DownloadHandlerScript::kRingSize));
    SetScriptingObject<DownloadHandler>(*h.handler, nullptr);
    ASSERT_EQ(producer.wait_for(kGuard), std::future_status::ready);
    EXPECT_EQ(producer.get(), 0u);
    EXPECT_FALSE(GetScriptHandlerList().Contains(h.handler));
}
} // namespace
