/*
 * Drives streamed texture uploads end to end: a command naming a file is queued, passes of the
 * manager read the bytes into a ring buffer, and a later step hands them to the fixture's device,
 * which records the uploads. QueueUpload returns a counter that has to be kept, because IsDone,
 * WaitFor and ReleaseCommand take it together with the command pointer. Some tests use a manager
 * of their own. Those that go through a texture or the device's own entry share the one from
 * GetAsyncUploadManager, so what they queue there has to be finished and released before they end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Runtime/Textures/AsyncUploadManager.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/support/ConsoleCapture.h"

TEST(AsyncUploadRing, AllocatesWrapsAndReleasesInOrder)
{
    // With 16 bytes, the two allocations below take 0 to 8 and 8 to 14, which leaves a tail of 2
    // bytes that is too short for the next request.
    AsyncUploadRingBuffer ring(16);
    uint8_t* base = ring.Allocate(8);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(ring.Allocate(6), base + 8);
    EXPECT_EQ(ring.Allocate(4), nullptr); // 2 bytes at the end, nothing before the reader
    EXPECT_EQ(ring.GetWritePosition(), 14u);
    ring.Release(8);
    // Releasing the first 8 bytes moved the reader to 8, so the front is free up to there. The
    // block has to be contiguous, so the 2 tail bytes are skipped, not used for half of it.
    EXPECT_EQ(ring.Allocate(4), base); // wraps to the front
    EXPECT_TRUE(ring.IsWrapped());
    // The spare byte keeps the writer from catching up with the reader while wrapped. Equal
    // positions mean an empty ring, as the end of this test shows, so a full one must not look the
    // same.
    EXPECT_EQ(ring.Allocate(4), nullptr); // 8 - 4 - 1 free while wrapped
    EXPECT_EQ(ring.Allocate(3), base + 4);
    ring.Release(6);
    EXPECT_EQ(ring.GetReadPosition(), 14u);
    // The reader stands at 14 and the released block lies at the front. The skipped tail does not
    // count towards the 7 bytes: the reader lands on 7, not on (14 + 7) % 16 = 5.
    ring.Release(7);
    EXPECT_FALSE(ring.IsWrapped());
    EXPECT_EQ(ring.GetReadPosition(), 7u);
    EXPECT_EQ(ring.GetWritePosition(), 7u);
    // Empty again: the whole capacity is usable.
    EXPECT_NE(ring.Allocate(16), nullptr);
}

class AsyncUploadTest : public TextureTest
{
protected:
    // The file name is built from the size alone, so two calls with the same size write the same
    // file. Callers remove it when they are finished.
    std::string WriteFile(size_t bytes)
    {
        std::string path = ::testing::TempDir() + "async_upload_" + std::to_string(bytes) + ".resS";
        std::ofstream out(path, std::ios::binary);
        std::string data(bytes, '\0');
        // Byte i holds i * 31 modulo 256, so byte 1 is 31 and byte 2 is 62. The tests compare
        // uploaded bytes with these values to show that the file's content arrived.
        for (size_t i = 0; i < bytes; ++i)
            data[i] = char(i * 31);
        out.write(data.data(), std::streamsize(bytes));
        return path;
    }
    // Fills a command taken from the manager but does not queue it. The file need not exist, which
    // the failure tests rely on.
    AsyncUploadCommand* Command(AsyncUploadManager& manager, const std::string& path, int width, int height, uint32_t id)
    {
        AsyncUploadCommand* c = manager.GetCommand();
        c->textureID = id;
        c->width = width;
        c->height = height;
        c->textureFormat = 4;
        // The cast comes first so that the product is computed in 64 bits: 32768 x 32768 x 4 is
        // 4294967296, which does not fit in 32 bits.
        c->imageSize = int64_t(width) * height * 4;
        c->filePath = core::string(path.c_str());
        c->name = core::string("streamed");
        c->packedSettings = 1u | (uint32_t(kTexDim2D) << 14) | (1u << 22);
        return c;
    }
    // A 4x4 RGBA texture as the loading thread leaves it: its pixels in the
    // resource file, its upload queued.
    Texture2D* MakeLoadedStreamed(const std::string& path)
    {
        Texture2D* t = MakeEmpty();
        t->InitTexture(4, 4, 4, 0, 1, -1, nullptr);
        t->SetIsReadable(false);
        t->ReleaseImageData();
        // The pixels start at offset 0 and take 4 * 4 * 4 = 64 bytes, so the file must hold at
        // least that many.
        t->GetStreamData() = StreamingInfo{ 0, 64, core::string(path.c_str()) };
        // This call queues the upload, and it does so on the shared manager, so tests must look
        // for the command there.
        t->AwakeOnLoadingThread();
        return t;
    }
};

// The image takes 1024 * 1536 * 4 bytes, exactly 6 MiB, against a ring of 4 MiB. The first pass
// parks the command, the second grows the ring to 8 MiB and takes the command up again, and the
// third finishes the upload.
TEST_F(AsyncUploadTest, AnOversizedCommandParksUntilTheRingGrows)
{
    AsyncUploadManager manager;
    const std::string path = WriteFile(1024 * 1536 * 4);
    AsyncUploadCommand* command = Command(manager, path, 1024, 1536, 77);
    const uint32_t noted = manager.QueueUpload(command);

    manager.AsyncResourceUpload(device, 10, 4, 0);
    EXPECT_EQ(manager.GetRingSize(), 4 << 20);
    EXPECT_TRUE(manager.HasParkedCommand());
    // The need is strictly more than the 6 MiB of pixels, so a ring of exactly the image size
    // would not be enough.
    EXPECT_GT(manager.GetRequiredRingSize(), 6 << 20);
    EXPECT_FALSE(manager.IsDone(command, noted));

    manager.AsyncResourceUpload(device, 10, 4, 0);
    EXPECT_FALSE(manager.HasParkedCommand());
    ASSERT_NE(manager.GetRing(), nullptr);
    EXPECT_EQ(manager.GetRing()->GetCapacity(), 8u << 20);
    EXPECT_EQ(manager.GetPeakRingSize(), manager.GetRingSize());

    manager.AsyncResourceUpload(device, 10, 4, 0);
    EXPECT_TRUE(manager.IsDone(command, noted));
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(device.uploads[0].id, 77u);
    EXPECT_EQ(device.uploads[0].width, 1024);
    EXPECT_EQ(device.uploads[0].bytes[1], uint8_t(31));

    // Nothing queued: the next pass frees the ring and resets the counters.
    manager.AsyncResourceUpload(device, 10, 4, 0);
    EXPECT_EQ(manager.GetRing(), nullptr);
    EXPECT_EQ(manager.GetRingSize(), 0);
    EXPECT_EQ(manager.GetStartedCount(), 0);
    std::remove(path.c_str());
}

// A command whose file cannot be read must still count as done, or WaitFor would never return. The
// failure shows only in the console line and in the absence of an upload.
TEST_F(AsyncUploadTest, AFailedReadCompletesTheCommandWithAConsoleLine)
{
    AsyncUploadManager manager;
    AsyncUploadCommand* command = Command(manager, ::testing::TempDir() + "missing.resS", 4, 4, 5);
    const uint32_t noted = manager.QueueUpload(command);
    ConsoleCapture capture;
    manager.WaitFor(device, command->textureID, command, noted, 1);
    EXPECT_TRUE(manager.IsDone(command, noted));
    EXPECT_EQ(capture.Count("async texture load: failed to load streamed from "), 1u);
    EXPECT_TRUE(device.uploads.empty());
}

TEST_F(AsyncUploadTest, ZeroTimeSliceStillReadsAndThenUploads)
{
    AsyncUploadManager manager;
    const std::string path = WriteFile(64);
    AsyncUploadCommand* command = Command(manager, path, 4, 4, 9);
    const uint32_t noted = manager.QueueUpload(command);
    // With a time slice of 0 no number of passes here completes the command. The single pass with
    // a slice of 5 afterwards is enough to upload.
    for (int i = 0; i < 3; ++i)
        manager.AsyncResourceUpload(device, 0, 1, 0);
    EXPECT_FALSE(manager.IsDone(command, noted));
    EXPECT_TRUE(device.uploads.empty());
    manager.AsyncResourceUpload(device, 5, 1, 0);
    EXPECT_TRUE(manager.IsDone(command, noted));
    EXPECT_EQ(device.uploads.size(), 1u);
    std::remove(path.c_str());
}

// The device's own entry runs the one manager's pass on that device.
TEST_F(AsyncUploadTest, TheDevicesEntryRunsTheManagerOnThatDevice)
{
    AsyncUploadManager& manager = GetAsyncUploadManager();
    const std::string path = WriteFile(64);
    AsyncUploadCommand* command = Command(manager, path, 4, 4, 31);
    const uint32_t noted = manager.QueueUpload(command);
    // The pass count is bounded so that an upload that never completes fails the check below
    // instead of hanging the test.
    for (int pass = 0; pass < 500 && !manager.IsDone(command, noted); ++pass)
        device.AsyncResourceUpload(5, 1, 0);
    EXPECT_TRUE(manager.IsDone(command, noted));
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(device.uploads[0].id, 31u);
    EXPECT_EQ(device.uploads[0].bytes[2], uint8_t(62));
    // No texture owns this command, so the test gives it back itself. The pass after it then finds
    // nothing to do and frees the ring of the shared manager.
    manager.ReleaseCommand(command, noted);
    device.AsyncResourceUpload(5, 1, 0);
    EXPECT_EQ(manager.GetRing(), nullptr);
    std::remove(path.c_str());
}

#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"

TEST_F(AsyncUploadTest, StreamedTexturesUploadFromTheirResourceFile)
{
    struct Case
    {
        int size, npot;
        size_t uploads;
        int mainWidth;
    } const cases[] = { { 8, 2, 1, 8 }, { 6, 0, 2, 8 } };
    // The 8 x 8 texture goes up as it is, in one upload. The 6 x 6 one, with npot at 0, is first
    // sent 8 wide, the next power of two, and takes two uploads.
    for (const Case& c : cases)
    {
        GetGraphicsCaps().npot = c.npot;
        // The resource file sits in the working folder; the stored path is relative to it.
        const size_t bytes = size_t(c.size) * size_t(c.size) * 4;
        {
            // The inner block closes the stream, so the bytes are written out before anything
            // reads the file. The 16 leading zero bytes stand in front of the pixels to test the
            // stored offset.
            std::ofstream out("streamed_texture.resS", std::ios::binary);
            for (size_t i = 0; i < bytes + 16; ++i)
                out.put(char(i < 16 ? 0 : (i - 16) * 3));
        }
        Texture2D* source = MakeEmpty();
        ASSERT_TRUE(source->InitTexture(c.size, c.size, 4, 0, 1, -1, nullptr));
        source->SetIsReadable(false);
        source->ReleaseImageData();
        source->GetStreamData() = StreamingInfo{ 16, uint32_t(bytes), core::string("streamed_texture.resS") };
        dynamic_array<uint8_t> stored;
        ASSERT_TRUE(WriteObjectToBytes(*source, stored, 0, nullptr));

        Texture2D* loaded = MakeEmpty();
        {
            MemoryCacheReader cache(stored);
            BinaryStreamReader reader(0, kMemTempAlloc);
            reader.GetCachedReader().Open(&cache, 0, stored.size());
            loaded->TransferRead(reader);
            reader.GetCachedReader().Close();
        }
        // Drops what was recorded so far; otherwise the second case would also count the upload of
        // the first.
        device.uploads.clear();
        device.keepBytes = 1 << 20;
        loaded->AwakeOnLoadingThread();
        ASSERT_NE(loaded->GetPendingUpload(), nullptr);
        // No passes are run by hand here: awaking the texture waits for its pending upload, so the
        // device has the pixels when the call returns.
        loaded->Awake(kAwakeFromLoad);
        ASSERT_EQ(device.uploads.size(), c.uploads) << c.size;
        EXPECT_EQ(device.uploads[0].width, c.mainWidth);
        // Pixel byte 3 is 3 * 3 = 9. Reading from the start of the file instead of offset 16 would
        // give 0.
        EXPECT_EQ(device.uploads[0].bytes[3], uint8_t(9));
        EXPECT_EQ(loaded->GetImageData(), nullptr); // a streamed texture keeps no CPU pixels
        EXPECT_EQ(FindTextureByID(loaded->GetTextureID()), loaded);
        std::remove("streamed_texture.resS");
    }
}

// A command too large for any ring is refused at once; the manager still goes
// idle afterwards and serves the next command.
TEST_F(AsyncUploadTest, ARefusedCommandLeavesTheManagerFreeToGoIdle)
{
    AsyncUploadManager manager;
    AsyncUploadCommand* huge = Command(manager, ::testing::TempDir() + "huge.resS", 32768, 32768, 3);
    // Capturing starts before the command is queued, so the line is caught even if the refusal is
    // reported during QueueUpload itself.
    ConsoleCapture capture;
    const uint32_t hugeNoted = manager.QueueUpload(huge);
    manager.AsyncResourceUpload(device, 10, 1, 0);
    manager.AsyncResourceUpload(device, 10, 1, 0);
    EXPECT_TRUE(manager.IsDone(huge, hugeNoted));
    EXPECT_EQ(capture.Count("async texture load: failed to load streamed from "), 1u);

    const std::string path = WriteFile(64);
    AsyncUploadCommand* small = Command(manager, path, 4, 4, 4);
    const uint32_t noted = manager.QueueUpload(small);
    manager.WaitFor(device, small->textureID, small, noted, 1);
    EXPECT_TRUE(manager.IsDone(small, noted));
    manager.AsyncResourceUpload(device, 10, 1, 0);
    // The ring is freed only when no command is outstanding, so this also shows that the refused
    // one was counted as finished.
    EXPECT_EQ(manager.GetRing(), nullptr) << "idle once everything queued has completed";
    EXPECT_EQ(manager.GetStartedCount(), 0);
    std::remove(path.c_str());
}

#include "Runtime/BaseClasses/TextAsset.h"

// Only a texture's own pending upload is reported, with the counter it noted;
// a done command still answers until the texture lets go of it.
TEST_F(AsyncUploadTest, PendingUploadsAreAnsweredForTexturesOnly)
{
    AsyncUploadManager& manager = GetAsyncUploadManager();
    const std::string path = WriteFile(64);
    Texture2D* streamed = MakeLoadedStreamed(path);
    ASSERT_NE(streamed->GetPendingUpload(), nullptr);
    Texture2D* plain = Make(4, 4, 4);
    Object* text = Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
    made.push_back(text);

    const auto [command, noted] = manager.GetPendingUpload(*streamed);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command, streamed->GetPendingUpload());
    EXPECT_FALSE(manager.IsDone(command, noted));
    EXPECT_EQ(command->textureID, streamed->GetTextureID());
    // The cast gives both list entries the type Object*; a braced list of mixed pointer types
    // would not compile in a range-based for.
    for (Object* other : { static_cast<Object*>(plain), text })
    {
        const auto answer = manager.GetPendingUpload(*other);
        EXPECT_EQ(answer.first, nullptr) << other->GetClassName();
        EXPECT_EQ(answer.second, 0u) << other->GetClassName();
    }

    for (int pass = 0; pass < 500 && !manager.IsDone(command, noted); ++pass)
        device.AsyncResourceUpload(5, 1, 0);
    EXPECT_TRUE(manager.IsDone(command, noted));
    // Being done does not clear the answer: the same command and counter come back until Awake
    // takes the upload.
    EXPECT_EQ(manager.GetPendingUpload(*streamed), std::make_pair(command, noted));
    streamed->Awake(kAwakeFromLoad);
    EXPECT_EQ(manager.GetPendingUpload(*streamed).first, nullptr) << "released once its awake took the upload";
    std::remove(path.c_str());
}

#include "Runtime/SceneManager/LoadOperation.h"

// The loading operations hold a loaded texture back while its streamed upload
// runs (its awake would block on it), and never when no device could run it.
TEST_F(AsyncUploadTest, LoadedTexturesWaitForTheirPendingUpload)
{
    // Setting hooks returns the previous ones, so they are read by swapping in null and put back
    // at once, before a failing assertion could leave the test without them installed.
    const UploadFenceHooks* hooks = SetUploadFenceHooks(nullptr);
    SetUploadFenceHooks(hooks);
    ASSERT_NE(hooks, nullptr) << "the texture layer installs its fence";
    const std::string path = WriteFile(64);
    Texture2D* streamed = MakeLoadedStreamed(path);
    ASSERT_NE(streamed->GetPendingUpload(), nullptr);

    UploadFence fence{};
    EXPECT_FALSE(hooks->getFence(*Make(4, 4, 4), fence));
    ASSERT_TRUE(hooks->getFence(*streamed, fence));
    EXPECT_FALSE(hooks->hasPassed(fence));
    // Without a device no pass can run, so the fence has to report itself passed even though the
    // upload is unfinished; a load waiting on it would otherwise never end.
    SetGfxDevice(nullptr);
    EXPECT_TRUE(hooks->hasPassed(fence));
    SetGfxDevice(&device);
    for (int pass = 0; pass < 500 && !hooks->hasPassed(fence); ++pass)
        device.AsyncResourceUpload(5, 1, 0);
    EXPECT_TRUE(hooks->hasPassed(fence));
    ASSERT_FALSE(device.uploads.empty());
    // Looks at the latest upload, so the check does not depend on the streamed texture being the
    // only one that reached the device.
    EXPECT_EQ(device.uploads.back().id, streamed->GetTextureID());
    streamed->Awake(kAwakeFromLoad);
    std::remove(path.c_str());
}
