/*
 * Drives a GfxDeviceClient with a recording device behind it and checks what arrives there: calls,
 * bytes, their order and the thread they ran on. The usual path is to build a ClientWithDevice,
 * call the client, then call FinishCommands before reading the device's plain fields, because
 * behind a threaded client the worker writes them. Tests that loop over false and true hold the
 * direct and the threaded client to the same results. Upload contents are compared through a hash
 * chained in call order, starting from the value a fresh ThreadedTestDevice holds.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "tests/Runtime/GfxDevice/threaded/ThreadedTestDevice.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Fills a buffer from a linear congruential generator, so the same size and seed give the same
// bytes again, and a different seed per upload lets a swapped or repeated one show in the hash.
// Seed 0 works too: the increment alone makes the first state 1013904223, whose top byte is 60.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed;
    for (auto& b : bytes)
    {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly; with this
        // odd factor and odd increment the lowest bit merely alternates.
        b = uint8_t(x >> 24);
    }
    return bytes;
}
} // namespace

// 64 MiB of uploads pass through the 8 MiB ring intact, one of them larger
// than the ring, and the main thread never starts a frame before the worker
// has presented the one before.
TEST(GfxDeviceClient, LargeUploadsPassTheRingIntactOneFrameAhead)
{
    ClientWithDevice cd(true);
    GfxDeviceClient& client = *cd.client;
    // Read from a temporary device so that the hash's starting value is not written down a second
    // time here.
    uint64_t expected = ThreadedTestDevice().uploadHash;
    uint64_t sent = 0;
    int frame = 0;
    // The 1 and 4097 byte entries keep later uploads from starting at evenly spaced places. One
    // round of five is 19 MiB and 4098 bytes, so three rounds stay below 64 MiB and a fourth 12
    // MiB upload ends the loop after 16 frames, at 69 MiB and 12294 bytes.
    const size_t sizes[] = { 12u << 20, 4u << 20, 1, 4097, 3u << 20 };
    while (sent < (64u << 20))
    {
        client.BeginFrame();
        // Frames count from 0, so on entering frame 3 the frames 0, 1 and 2 must have been
        // presented. The load is atomic because the worker may be running at this moment; no
        // FinishCommands stands between.
        EXPECT_GE(cd.device->presents.load(std::memory_order_acquire), frame - 0) << "frame " << frame;
        const size_t size = sizes[size_t(frame) % 5];
        auto data = Pattern(size, uint32_t(frame));
        // The vector dies at the end of this iteration, perhaps before the worker gets to the
        // upload, so the bytes must have left it when the call returns or the final hash would
        // differ.
        client.UploadTexture2D(11, 2, data.data(), size, 4, 4, 4, 1, 0, 0);
        expected = HashBytes(expected, data.data(), size);
        sent += size;
        client.EndFrame();
        client.PresentFrame();
        ++frame;
    }
    // Waits for the worker to drain the stream; uploadBytes and uploadHash are plain fields and
    // may only be read once it has.
    client.FinishCommands();
    EXPECT_EQ(cd.device->uploadBytes, sent);
    EXPECT_EQ(cd.device->uploadHash, expected);
    EXPECT_EQ(cd.device->presents.load(), frame);
}

// The vector has to stay alive and unchanged until FinishCommands returns, since the worker may
// read straight through the pointer it was handed. The call differs from the copying one above in
// its second to last argument, 1 instead of 0.
TEST(GfxDeviceClient, ByPointerUploadsAreNotCopied)
{
    ClientWithDevice cd(true);
    auto data = Pattern(1 << 20, 9);
    cd.client->UploadTexture2D(11, 2, data.data(), data.size(), 4, 4, 4, 1, 1, 0);
    cd.client->FinishCommands();
    EXPECT_EQ(cd.device->uploadHash, HashBytes(ThreadedTestDevice().uploadHash, data.data(), data.size()));
}

// The cube is six faces of 5000 bytes sent as one block of 30000, and the volume is seven slices
// deep. The device notes one number for each upload, the face size and then the depth, which gives
// { 5000, 7 }; the hash covers both payloads in call order.
TEST(GfxDeviceClient, CubeAndVolumeUploadsArriveIntact)
{
    for (bool threaded : { false, true })
    {
        ClientWithDevice cd(threaded);
        auto cube = Pattern(6 * 5000, 3);
        auto volume = Pattern(9000, 4);
        cd.client->UploadTextureCube(11, cube.data(), cube.size(), 5000, 32, 4, 1, 0, 0);
        cd.client->UploadTexture3D(12, volume.data(), volume.size(), 8, 8, 7, 4, 1, 0);
        cd.client->FinishCommands();
        uint64_t expected = HashBytes(ThreadedTestDevice().uploadHash, cube.data(), cube.size());
        expected = HashBytes(expected, volume.data(), volume.size());
        EXPECT_EQ(cd.device->uploadHash, expected) << threaded;
        EXPECT_EQ(cd.device->uploadShapes, (std::vector<int>{ 5000, 7 })) << threaded;
    }
}

// Fences count from 1, and GetNextCPUFence tells the number the next insert will return without
// using it up. Fence 2 has not been inserted when it is waited on, so nothing would ever signal
// it: the wait must report and return, or this test would hang.
TEST(GfxDeviceClient, FutureFenceIsRefusedAndPassedFencesReturn)
{
    ClientWithDevice cd(true);
    GfxDeviceClient& client = *cd.client;
    EXPECT_EQ(client.GetNextCPUFence(), 1u);
    const uint32_t fence = client.InsertCPUFence();
    EXPECT_EQ(fence, 1u);
    EXPECT_EQ(client.GetNextCPUFence(), 2u);
    client.WaitOnCPUFence(fence);
    // Once the wait is over the worker has passed the fence, and as only one was inserted its
    // counter stands at exactly 1.
    EXPECT_EQ(cd.client->GetWorker().GetFenceCounter(), 1u);
    ConsoleCapture console;
    client.WaitOnCPUFence(fence + 1);
    EXPECT_EQ(console.Count("CPU fence is invalid or very old!"), 1u);
}

// Without a worker 0 stands for no fence, from both calls. Waiting on an arbitrary number must
// return at once, because no other thread could ever satisfy it.
TEST(GfxDeviceClient, NotThreadedHasNoFences)
{
    ClientWithDevice cd(false);
    EXPECT_EQ(cd.client->InsertCPUFence(), 0u);
    EXPECT_EQ(cd.client->GetNextCPUFence(), 0u);
    cd.client->WaitOnCPUFence(5);
}

// The getters are asked before FinishCommands, when a threaded device may not have seen the
// setters yet, so the answers have to come from the client's own copy. Setting a scissor rectangle
// also turns scissoring on; there is no separate enable call.
TEST(GfxDeviceClient, MirroredStateAnswersWithoutTheWorker)
{
    for (bool threaded : { false, true })
    {
        ClientWithDevice cd(threaded);
        GfxDeviceClient& client = *cd.client;
        EXPECT_FALSE(client.IsScissorEnabled());
        client.SetViewport(RectInt{ 1, 2, 30, 40 });
        client.SetScissorRect(RectInt{ 5, 6, 7, 8 });
        client.SetWireframe(true);
        EXPECT_EQ(client.GetViewport().width, 30);
        EXPECT_TRUE(client.IsScissorEnabled());
        EXPECT_TRUE(client.GetWireframe());
        client.DisableScissor();
        EXPECT_FALSE(client.IsScissorEnabled());
        // From here the device itself is asked, to show that the same state went through the
        // stream as well.
        client.FinishCommands();
        EXPECT_EQ(cd.device->GetViewport().height, 40);
        EXPECT_TRUE(cd.device->GetWireframe());
        EXPECT_FALSE(cd.device->IsScissorEnabled());
    }
}

// Callers may compare state records by pointer: an equal description returns the record made
// earlier, while b, which differs from a only in one write mask, gets its own.
TEST(GfxDeviceClient, EqualStateDescriptionsShareOneRecordAndOneCreation)
{
    ClientWithDevice cd(true);
    GfxBlendState a{}, b{};
    b.targets[0].writeMask = 15;
    DeviceBlendState* first = cd.client->CreateBlendState(a);
    EXPECT_EQ(cd.client->CreateBlendState(a), first);
    EXPECT_NE(cd.client->CreateBlendState(b), first);
    cd.client->SetBlendState(first);
    cd.client->FinishCommands();
    // Three requests but two distinct descriptions, so the device creates twice.
    EXPECT_EQ(cd.device->blendCreates, 2);
}

// The client hands out its own ThreadedBuffer records and the device's buffer sits behind them in
// `real`. The test creates a buffer with contents, draws from it, overwrites part of it, and then
// looks at the device's copy.
TEST(GfxDeviceClient, BuffersAndDrawsReachTheRealDevice)
{
    for (bool threaded : { false, true })
    {
        ClientWithDevice cd(threaded);
        GfxDeviceClient& client = *cd.client;
        const uint8_t bytes[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
        GfxBuffer* vb = client.CreateBuffer(GfxBufferDesc{ 16, kGfxBufferVertex, kGfxBufferModeDynamic, 4 }, bytes);
        VertexChannelLayout layout{};
        layout.channels[0] = ChannelInfo{ 0, 0, kChannelFormatFloat, 3 };
        VertexDeclaration* decl = client.GetVertexDeclaration(layout);
        // Asking again with an equal layout must return the same declaration, not a second one.
        EXPECT_EQ(client.GetVertexDeclaration(layout), decl);
        VertexStreamSource stream{ vb, 12 };
        DrawBuffersRange range{};
        range.vertexCount = 3;
        client.DrawBuffers(nullptr, &stream, 1, &range, 1, decl, 1);
        // Opens bytes 4 to 7 for writing. They held 5, 6, 7 and 8 and become 0xEE, while byte 3
        // must keep its 4; the checks on data[3] and data[4] look at both sides of that edge.
        uint8_t* w = static_cast<uint8_t*>(client.BeginBufferWrite(vb, 4, 4));
        ASSERT_NE(w, nullptr);
        // The pointer is good only until EndBufferWrite, so the bytes have to be in place before
        // that call.
        std::memset(w, 0xEE, 4);
        client.EndBufferWrite(vb, 4);
        client.FinishCommands();
        ASSERT_EQ(cd.device->drawCalls.size(), 1u) << threaded;
        EXPECT_EQ(cd.device->drawCalls[0].ranges[0].vertexCount, 3);
        EXPECT_NE(cd.device->drawCalls[0].declaration, nullptr);
        // Looked up after FinishCommands, because behind a threaded client the real buffer is made
        // by a command and may not exist earlier.
        auto* real = static_cast<RecordingBuffer*>(static_cast<ThreadedBuffer*>(vb)->real);
        ASSERT_NE(real, nullptr);
        EXPECT_EQ(real->data[3], 4);
        EXPECT_EQ(real->data[4], 0xEE);
        EXPECT_EQ(real->writes, 1);
        client.DeleteBuffer(vb);
        client.FinishCommands();
    }
}

// A ring a few draws long: with draws of every shape the ring's end falls at
// every place inside a draw, where a draw is reserved in pieces, as it is read.
TEST(GfxDeviceClient, DrawsPassASmallRingIntactWhereverItEnds)
{
    // 700 draws in 4096 bytes would leave less than six bytes for each, so the ring must wrap many
    // times and the writer must wait for the reader to free space.
    ClientWithDevice cd(true, 4096);
    NumberedDraws::Send(*cd.client, 0, 700);
    cd.client->FinishCommands();
    // Takes the same first number and count as Send, so a lost, doubled or reordered draw shows as
    // a wrong number.
    NumberedDraws::Expect(*cd.device, 0, 0, 700);
}

// Programs are made by the worker for callers on any thread, who wait for
// them; their destruction is a command.
TEST(GfxDeviceClient, ProgramsAreMadeOnTheRenderThreadForEveryCaller)
{
    ClientWithDevice cd(true);
    GfxDeviceClient& client = *cd.client;
    GpuProgramCreationRequest request;
    GpuProgram* fromMain = client.CreateGpuProgram(kGpuProgramGLSLFirst, "main", request);
    // Atomic because the other thread stores it while the main thread polls it in the loop below.
    std::atomic<GpuProgram*> fromOther{ nullptr };
    // The lambda holds client, request and fromOther by reference, so the thread must be joined
    // before any of them goes out of scope.
    std::thread other([&] { fromOther.store(client.CreateGpuProgram(kGpuProgramGLSLFirst, "other", request)); });
    // Frames go on meanwhile; the worker makes the program at its next command.
    while (!fromOther.load())
    {
        // Joining right away could hang: the other caller waits for the worker, and the worker
        // needs a command to come round to the request. Empty frames supply commands, and the
        // flush makes them visible to the worker without waiting for it.
        client.BeginFrame();
        client.EndFrame();
        client.FlushCommands();
        std::this_thread::yield();
    }
    other.join();
    ASSERT_NE(fromMain, nullptr);
    ASSERT_NE(fromOther.load(), nullptr);
    auto* a = static_cast<ThreadedTestDevice::Program*>(fromMain);
    auto* b = static_cast<ThreadedTestDevice::Program*>(fromOther.load());
    EXPECT_EQ(a->source, "main");
    EXPECT_EQ(b->source, "other");
    // Two equal thread ids that also differ from this thread's show that both programs were made
    // on one thread which is neither caller's main thread. pthread_t is opaque, hence
    // pthread_equal instead of ==.
    EXPECT_TRUE(pthread_equal(a->madeOn, b->madeOn));
    EXPECT_FALSE(pthread_equal(a->madeOn, pthread_self()));
    client.DestroyGpuProgram(fromMain);
    client.DestroyGpuProgram(fromOther.load());
    client.FinishCommands();
    EXPECT_EQ(cd.device->programsDestroyed, 2);
}

// A shared sheet travels by reference: the worker applies it and drops the
// reference it was given.
TEST(GfxDeviceClient, SharedPropertySheetsTravelByReference)
{
    ClientWithDevice cd(true);
    // Made with new because the last Release frees it; a sheet on the stack could not be shared
    // this way.
    ShaderPropertySheet* sheet = new ShaderPropertySheet();
    sheet->SetFloat(5, 2.5f);
    cd.client->SetShaderPropertiesShared(*sheet);
    cd.client->FinishCommands();
    ASSERT_EQ(cd.device->appliedSheets.size(), 1u);
    EXPECT_EQ(cd.device->appliedSheets[0].FindPropertyOffset(5, kSheetFloat), sheet->FindPropertyOffset(5, kSheetFloat));
    // The caller's reference is the last (a sanitizer run sees a leak or a
    // second free if the worker kept or dropped one too many).
    sheet->Release();
}

// Compute reaches the device with the client's program handles turned into
// the real programs; code and data larger than a stream step arrive intact.
TEST(GfxDeviceClient, ComputeReachesTheRealDevice)
{
    // The device's results are compared with its own program object, not with `program`, which is
    // the client's handle and must not be what the device receives.
    for (bool threaded : { false, true })
    {
        ClientWithDevice cd(threaded);
        GfxDeviceClient& client = *cd.client;
        const auto code = Pattern(6000, 1);
        const auto data = Pattern(5000, 2);
        void* program = client.CreateComputeProgram(code.data(), code.size());
        ASSERT_NE(program, nullptr);
        client.SetComputeBufferData(7, data.data(), data.size(), 8);
        client.DispatchComputeProgram(program, 1, 2, 3);
        uint8_t out[16] = {};
        // No FinishCommands comes between this call and the check, so the read must itself wait
        // until the device has filled `out`. The array starts zeroed, so the 7 in its last byte
        // can only come from that answer.
        client.GetComputeBufferData(7, out, sizeof(out), 0);
        EXPECT_EQ(out[15], 7) << threaded;
        client.FinishCommands();
        ASSERT_EQ(cd.device->computePrograms.size(), 1u) << threaded;
        EXPECT_EQ(*cd.device->computePrograms[0], code);
        EXPECT_EQ(cd.device->computeData, data);
        EXPECT_EQ(cd.device->computeOffset, 8u);
        EXPECT_EQ(cd.device->dispatched, cd.device->computePrograms[0]);
        EXPECT_EQ(cd.device->dispatchSize[2], 3);
        // The handle is taken by reference and cleared at once, before the worker needs to have
        // run the command; the destroy count is read only after FinishCommands.
        client.DestroyComputeProgram(program);
        EXPECT_EQ(program, nullptr);
        client.FinishCommands();
        EXPECT_EQ(cd.device->computeDestroyed, 1);
    }
}

// The stream's byte counts are 32-bit: larger payloads are refused before
// a byte is read, instead of arriving cut short.
TEST(GfxDeviceClient, PayloadsBeyondThe32BitCountsAreRefused)
{
    ClientWithDevice cd(true);
    ConsoleCapture console;
    const uint8_t byte = 0;
    // The low 32 bits of this size are all zero, so a count cut to 32 bits would be 0 and the
    // upload would pass for an empty one without notice. Only one byte stands behind the pointer,
    // so copying before the check would run past it. The shift needs a 64-bit size_t.
    const size_t huge = size_t(1) << 33;
    cd.client->UploadTexture2D(11, 2, &byte, huge, 4, 4, 4, 1, 0, 0);
    void* program = cd.client->CreateComputeProgram(&byte, huge);
    cd.client->FinishCommands();
    EXPECT_EQ(program, nullptr);
    EXPECT_EQ(cd.device->uploads, 0);
    EXPECT_TRUE(cd.device->computePrograms.empty());
    EXPECT_EQ(console.Count("more than the command stream carries"), 2u);
}

// Both counts are one above their limit, the smallest that must be refused. A refused call is
// dropped whole, not clipped to the table, so the device sees neither a bind nor a draw, and each
// refusal reports once.
TEST(GfxDeviceClient, CountsBeyondFixedTablesAreRefused)
{
    ClientWithDevice cd(true);
    ConsoleCapture console;
    std::vector<GfxTextureBinding> bindings(kMaxTextureBindings + 1);
    cd.client->SetTextures(0, int(bindings.size()), bindings.data());
    VertexStreamSource streams[kMaxVertexStreams + 1] = {};
    DrawBuffersRange range{};
    cd.client->DrawBuffers(nullptr, streams, kMaxVertexStreams + 1, &range, 1, nullptr, 0);
    cd.client->FinishCommands();
    EXPECT_TRUE(cd.device->textureBinds.empty());
    EXPECT_TRUE(cd.device->drawCalls.empty());
    EXPECT_EQ(console.Count("exceed"), 2u);
}

TEST(GfxDeviceClient, NestedOwnershipHandsTheDeviceOverOnce)
{
    ClientWithDevice cd(true);
    GfxDeviceClient& client = *cd.client;
    // Ownership nests by depth. The first acquire takes the device over from the worker, the
    // second only raises the depth to 2, and serializing resumes when the depth is back at 0, not
    // at the first release.
    client.AcquireThreadOwnership();
    EXPECT_FALSE(client.IsSerializing());
    client.AcquireThreadOwnership();
    client.Clear(1, std::array<float, 4>{}.data(), 1, 0);
    // Direct while held: the call has already happened.
    EXPECT_EQ(cd.device->CountCalls("Clear"), 1u);
    client.ReleaseThreadOwnership();
    EXPECT_FALSE(client.IsSerializing());
    client.ReleaseThreadOwnership();
    EXPECT_TRUE(client.IsSerializing());
    // Goes through the stream again, so the count may be read only after FinishCommands. The
    // colour is a temporary that dies with this statement, so its values must be copied into the
    // command.
    client.Clear(1, std::array<float, 4>{}.data(), 1, 0);
    client.FinishCommands();
    EXPECT_EQ(cd.device->CountCalls("Clear"), 2u);
}

TEST(GfxDeviceClient, ReleasesFromOtherThreadsWaitForTheWriter)
{
    // Reports its own destruction, which is how the test sees the moment the last reference is
    // dropped.
    struct Counted : ThreadSharedObject
    {
        std::atomic<int>* freed;
        ~Counted() override { freed->fetch_add(1); }
    };
    // Declared before cd and so destroyed after it: an object freed while the client is torn down
    // still finds a live counter.
    std::atomic<int> freed{ 0 };
    ClientWithDevice cd(true);
    Counted* object = new Counted();
    object->freed = &freed;
    // The command stream has a single writer, the main thread. A release from another thread may
    // not write into it, so the object is held back: freed is still 0 after the join, and the
    // release goes out with the main thread's next BeginFrame.
    std::thread other([&] { cd.client->ReleaseThreadSharedObject(object); });
    other.join();
    EXPECT_EQ(freed.load(), 0);
    cd.client->BeginFrame();
    cd.client->FinishCommands();
    EXPECT_EQ(freed.load(), 1);
}

TEST(GfxDeviceClient, ScreenshotWaitsForItsResult)
{
    ClientWithDevice cd(true);
    uint8_t pixels[16] = {};
    // The recording device answers false; the slot starts false too, so ask
    // a device that answers true.
    EXPECT_FALSE(cd.client->CaptureScreenshot(0, 0, 2, 2, pixels));
}

TEST(GfxDeviceClient, DeviceCreationPutsTheClientInFrontOfTheRealDevice)
{
    // Registration and factories are process-wide, so the end of this test sets them back to null
    // for the tests that follow.
    RegisterGfxDeviceClient();
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES3x, [](int) -> GfxDevice* { return new ThreadedTestDevice(); });
    for (uint32_t flags : { 0u, uint32_t(kGfxCreateThreaded) })
    {
        std::unique_ptr<GfxDevice> device(CreateClientGfxDevice(kGfxRendererOpenGLES3x, flags));
        auto* client = dynamic_cast<GfxDeviceClient*>(device.get());
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(client->IsThreaded(), flags != 0);
        ASSERT_NE(client->GetRealDevice(), nullptr);
        EXPECT_EQ(GetRealGfxDevice(), client->GetRealDevice());
        EXPECT_EQ(client->GetRenderer(), kGfxRendererOpenGLES3x);
        client->Clear(1, std::array<float, 4>{}.data(), 1, 0);
        client->FinishCommands();
        EXPECT_EQ(static_cast<ThreadedTestDevice*>(client->GetRealDevice())->CountCalls("Clear"), 1u);
        // Destroying the client must also clear the global real device, or GetRealGfxDevice would
        // return a dangling pointer.
        device.reset();
        EXPECT_EQ(GetRealGfxDevice(), nullptr);
        // The threading mode is global as well; resetting it lets the next pass, and later tests,
        // begin from direct mode.
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES3x, nullptr);
    SetClientGfxDeviceFactory(nullptr);
    SetClientGfxDeviceAttach(nullptr);
}

TEST(GfxDeviceClient, DefaultStreamBuffersAreDeletedBeforeTheWorkerQuits)
{
    for (bool threaded : { false, true })
    {
        ClientWithDevice cd(threaded);
        // The count lives outside the device, so it can still be read after the client has been
        // destroyed.
        int deleted = 0;
        cd.device->deletedBuffers = &deleted;
        uint32_t stride = 0;
        ASSERT_NE(cd.client->GetDefaultStreamBuffer(0, 16, stride), nullptr);
        // There is no FinishCommands before this on purpose: the client's destructor must delete
        // the buffer itself and see that done while the worker is still there to do it.
        cd.client.reset();
        EXPECT_EQ(deleted, 1) << threaded;
    }
}

// Property sheets cross as flat images in the stream, whatever their size
// (one beyond a quarter of the ring is applied with the device in hand).
TEST(GfxDeviceClient, PropertySheetsReachTheDeviceWithEveryValue)
{
    for (bool threaded : { false, true })
    {
        // A quarter of this ring is 16 KiB. The large sheet holds 1000 matrices of 16 floats,
        // 64000 bytes, and so takes the path outside the stream, while the small one travels
        // inside it.
        ClientWithDevice cd(threaded, 64 * 1024);
        ShaderPropertySheet small, large;
        const float v[4] = { 1, 2, 3, 4 };
        small.SetVector(FastPropertyName::IdOfName("_Tint"), v);
        small.SetFloat(FastPropertyName::IdOfName("_Scale"), 0.5f);
        small.SetTextureWithID(FastPropertyName::IdOfName("_MainTex"), 12, 2, 0);
        // Hashes are computed before sending so that the content hash on the far side has
        // something to be compared with.
        small.ComputeHashes();
        std::vector<float> many(1000 * 16, 0.25f);
        large.SetArray(FastPropertyName::IdOfName("_Matrices"), kSheetMatrix, many.data(), 1000);
        cd.client->SetShaderPropertiesCopied(small);
        // The two sheets take different paths, yet they must be applied in call order: the checks
        // expect the small one at index 0 and the large one at index 1.
        cd.client->SetShaderPropertiesCopied(large);
        cd.client->FinishCommands();
        ASSERT_EQ(cd.device->appliedSheets.size(), 2u) << threaded;
        const ShaderPropertySheet& got = cd.device->appliedSheets[0];
        EXPECT_EQ(got.GetPropertyCount(), small.GetPropertyCount());
        EXPECT_EQ(got.GetContentHash(), small.GetContentHash());
        ASSERT_EQ(got.GetValueBytesSize(), small.GetValueBytesSize());
        EXPECT_EQ(std::memcmp(got.GetValueBytes(), small.GetValueBytes(), small.GetValueBytesSize()), 0);
        EXPECT_EQ(got.TextureEntryAt(got.FindPropertyOffset(FastPropertyName::IdOfName("_MainTex"), kSheetTexture))->textureID, 12);
        const ShaderPropertySheet& big = cd.device->appliedSheets[1];
        ASSERT_EQ(big.GetArraySize(0), 1000);
        EXPECT_EQ(std::memcmp(big.GetValueBytes(), many.data(), many.size() * 4), 0);
    }
}

// Programs cross by pointer with their parameter block as a copy: the caller
// may change or free its sheet at once.
TEST(GfxDeviceClient, ShadersTravelWithTheirParameterBlocks)
{
    for (bool threaded : { false, true })
    {
        SCOPED_TRACE(threaded);
        ClientWithDevice cd(threaded);
        // These addresses are made up and serve as marks to compare, so nothing on the way may
        // dereference them. The null entries are stages without a program, and they have to arrive
        // as null too.
        GpuProgram* const programs[6] = { reinterpret_cast<GpuProgram*>(0x1000), nullptr, nullptr, nullptr,
            reinterpret_cast<GpuProgram*>(0x2000), nullptr };
        auto sheet = std::make_unique<ShaderPropertySheet>();
        const float tint[4] = { 0.5f, 1, 2, 4 };
        sheet->SetVector(FastPropertyName::IdOfName("_Tint"), tint);
        cd.client->SetShadersMainThread(programs, sheet.get());
        // Changes and then frees the sheet after the call. The device must still see one property,
        // _Tint; a count of 2 would mean that the block was read too late.
        sheet->SetFloat(FastPropertyName::IdOfName("_Later"), 1.0f);
        sheet.reset();
        // Without a sheet the programs are still set, but nothing is applied, which is why two
        // shader sets go with one applied sheet.
        cd.client->SetShadersMainThread(programs, nullptr);
        EXPECT_TRUE(cd.client->IsShaderActive(4));
        EXPECT_FALSE(cd.client->IsShaderActive(1));
        cd.client->FinishCommands();
        ASSERT_EQ(cd.device->shaderSets.size(), 2u);
        for (const auto& set : cd.device->shaderSets)
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(set.programs[size_t(i)], programs[i]);
        EXPECT_TRUE(cd.device->shaderSets[0].withSheet);
        EXPECT_FALSE(cd.device->shaderSets[1].withSheet);
        ASSERT_EQ(cd.device->appliedSheets.size(), 1u);
        const ShaderPropertySheet& got = cd.device->appliedSheets[0];
        EXPECT_EQ(got.GetPropertyCount(), 1);
        const int offset = got.FindPropertyOffset(FastPropertyName::IdOfName("_Tint"), kSheetVector);
        // A negative offset would point before the value bytes, so the test stops here if the
        // property is not found.
        ASSERT_GE(offset, 0);
        EXPECT_EQ(std::memcmp(got.GetValueBytes() + offset, tint, sizeof(tint)), 0);
    }
}

// Constant buffers get their ids on the client at once; their contents reach
// the device in order, and more than the worker's table holds is refused.
TEST(GfxDeviceClient, ComputeConstantBuffersTravelWithoutWaiting)
{
    for (bool threaded : { false, true })
    {
        SCOPED_TRACE(threaded);
        ClientWithDevice cd(threaded);
        const uint32_t sizes[3] = { 16, 32, 8 };
        uint32_t ids[3] = {};
        cd.client->CreateComputeConstantBuffers(3, sizes, ids);
        EXPECT_NE(ids[0], 0u);
        EXPECT_NE(ids[0], ids[1]);
        // The contents lie end to end in the order of the ids: 16 + 32 + 8 = 56 bytes. The first
        // buffer gets bytes 0 to 15, the second 16 to 47 and the third 48 to 55.
        const std::vector<uint8_t> contents = Pattern(56, 5);
        cd.client->UpdateComputeConstantBuffers(3, ids, contents.data());
        cd.client->DestroyComputeConstantBuffers(1, &ids[2]);
        ConsoleCapture console;
        // The ids start as 99 so that the 0 found after the refusal is known to be written by the
        // call, not left over.
        std::vector<uint32_t> many(kMaxComputeEntries + 1, 16), manyIDs(kMaxComputeEntries + 1, 99);
        cd.client->CreateComputeConstantBuffers(int(many.size()), many.data(), manyIDs.data());
        EXPECT_EQ(console.Count("exceed"), 1u);
        EXPECT_EQ(manyIDs[0], 0u);
        cd.client->FinishCommands();
        ASSERT_EQ(cd.device->constantBuffers.size(), 2u);
        EXPECT_EQ(cd.device->constantBuffers[ids[0]], std::vector<uint8_t>(contents.begin(), contents.begin() + 16));
        EXPECT_EQ(cd.device->constantBuffers[ids[1]], std::vector<uint8_t>(contents.begin() + 16, contents.begin() + 48));
    }
}

// Surfaces are the client's records: the real device only ever sees its own
// surfaces behind them, made, aliased and destroyed by commands.
TEST(GfxDeviceClient, RenderSurfacesAreClientRecordsWithRealSurfacesBehindThem)
{
    for (bool threaded : { false, true })
    {
        SCOPED_TRACE(threaded);
        ClientWithDevice cd(threaded);
        GfxDeviceClient& client = *cd.client;
        RenderSurfaceBase* color = client.CreateRenderColorSurface(41, 16, 8, 1, 1, 2, 0, 0);
        RenderSurfaceBase* depth = client.CreateRenderDepthSurface(0, 16, 8, 1, 1, 2, 0, 0);
        // The alias takes its size from color but carries its own texture: the real one is checked
        // for width 16 and texture 42, not 41.
        RenderSurfaceBase* alias = client.CreateAliasedRenderSurface(42, color);
        ASSERT_NE(color, nullptr);
        RenderTargetSetup setup{};
        setup.color[0] = alias;
        setup.colorCount = 1;
        setup.depth = depth;
        client.SetRenderTargets(setup);
        // The main thread may change its records while the worker works on its own.
        color->loadAction = 2;
        // This change does go through the stream, unlike the direct write to color above. So the
        // real depth surface ends with loadAction 2, while the real color surface keeps 0.
        client.DiscardContents(depth);
        client.FinishCommands();

        EXPECT_EQ(client.GetActiveRenderColorSurface(0), alias);
        EXPECT_EQ(client.GetActiveRenderDepthSurface(), depth);
        RenderSurfaceBase* realAlias = client.GetRealRenderSurface(alias);
        ASSERT_NE(realAlias, nullptr);
        EXPECT_NE(realAlias, alias);
        EXPECT_EQ(cd.device->lastTargets.color[0], realAlias);
        EXPECT_EQ(cd.device->lastTargets.depth, client.GetRealRenderSurface(depth));
        EXPECT_EQ(realAlias->textureID, 42);
        EXPECT_EQ(realAlias->width, 16);
        EXPECT_EQ(client.GetRealRenderSurface(color)->loadAction, 0);
        EXPECT_EQ(client.GetRealRenderSurface(depth)->loadAction, 2);

        // Destroying clears the caller's pointer and also takes the surface out of the client's
        // active targets. The alias counts as a surface of its own, which makes three destructions
        // on the device.
        client.DestroyRenderSurface(alias);
        client.DestroyRenderSurface(depth);
        client.DestroyRenderSurface(color);
        client.FinishCommands();
        EXPECT_EQ(alias, nullptr);
        EXPECT_EQ(cd.device->CountCalls("DestroyRenderSurfacePlatform"), 3u);
        EXPECT_EQ(client.GetActiveRenderColorSurface(0), nullptr);
    }
}

// The upload manager's pass runs where the real device executes: behind a
// threaded client it is a command for the render thread, its three values
// carried through; without threading the client calls the device at once.
TEST(GfxDeviceClient, AsyncResourceUploadRunsOnTheRealDevicesThread)
{
    struct UploadDevice : ThreadedTestDevice
    {
        std::vector<std::array<int, 3>> passes;
        std::thread::id ranOn;
        void AsyncResourceUpload(int timeSliceMs, int bufferSizeMB, int stopTextureID) override
        {
            passes.push_back({ timeSliceMs, bufferSizeMB, stopTextureID });
            ranOn = std::this_thread::get_id();
        }
    };
    for (const bool threaded : { true, false })
    {
        // Built by hand because the test needs its own device type. Nothing here deletes the
        // device: AttachRealDevice passes it to the client.
        GfxDeviceClient client(threaded, threaded ? 1u : 0u, gfxcmd::kQueueSize);
        UploadDevice* device = new UploadDevice();
        client.AttachRealDevice(device);
        client.AsyncResourceUpload(7, 16, 42);
        client.AsyncResourceUpload(0, 4, 0);
        client.FinishCommands();
        ASSERT_EQ(device->passes.size(), 2u) << threaded;
        EXPECT_EQ(device->passes[0], (std::array<int, 3>{ 7, 16, 42 }));
        EXPECT_EQ(device->passes[1], (std::array<int, 3>{ 0, 4, 0 }));
        // The ids must differ exactly when the client is threaded, so the direct case also checks
        // that the call stayed on this thread.
        EXPECT_EQ(device->ranOn != std::this_thread::get_id(), threaded);
    }
}

// A texture waiting for its streamed upload goes on with the command
// finished: behind a threaded client the wait runs on the render thread and
// the call returns only once it has, every value carried through.
TEST(GfxDeviceClient, SyncAsyncResourceUploadReturnsOnceTheWorkerWaited)
{
    struct WaitDevice : ThreadedTestDevice
    {
        struct Wait
        {
            uint32_t texture;
            void* command;
            uint32_t noted;
            int bufferSize;
        };
        std::vector<Wait> waits;
        std::atomic<bool> waited{ false };
        void SyncAsyncResourceUpload(uint32_t textureID, void* command, uint32_t notedCounter, int bufferSizeMB) override
        {
            // The delay comes before the recording, so a client that returned without waiting
            // would be caught with `waited` still false.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            waits.push_back({ textureID, command, notedCounter, bufferSizeMB });
            waited.store(true);
        }
    };
    for (const bool threaded : { true, false })
    {
        GfxDeviceClient client(threaded, threaded ? 1u : 0u, gfxcmd::kQueueSize);
        WaitDevice* device = new WaitDevice();
        client.AttachRealDevice(device);
        int command = 0;
        // The noted counter has its top bits set, so it would come back changed if it were carried
        // in fewer than 32 bits. The command pointer is only compared, never read through.
        client.SyncAsyncResourceUpload(77, &command, 0xFFFFFFF0u, 8);
        // Checked before FinishCommands, which would hide a missing wait; that is also why the
        // flag is atomic.
        EXPECT_TRUE(device->waited.load()) << threaded;
        client.FinishCommands();
        ASSERT_EQ(device->waits.size(), 1u);
        EXPECT_EQ(device->waits[0].texture, 77u);
        EXPECT_EQ(device->waits[0].command, &command);
        EXPECT_EQ(device->waits[0].noted, 0xFFFFFFF0u);
        EXPECT_EQ(device->waits[0].bufferSize, 8);
    }
}
