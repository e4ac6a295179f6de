#include <gtest/gtest.h>

#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "tests/Runtime/GfxDevice/threaded/ThreadedTestDevice.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
const float kBlack[4] = { 0, 0, 0, 1 };

ThreadedDisplayList* RecordClear(GfxDeviceClient& client, RectInt viewport)
{
    EXPECT_TRUE(client.BeginDisplayListRecording());
    client.SetViewport(viewport);
    client.Clear(1, kBlack, 1, 0);
    ThreadedDisplayList* list = nullptr;
    EXPECT_TRUE(client.EndDisplayListRecording(list));
    return list;
}
} // namespace

class DisplayLists : public testing::TestWithParam<bool>
{
};

TEST_P(DisplayLists, ReplayTheirRecordedCalls)
{
    ClientWithDevice cd(GetParam());
    GfxDeviceClient& client = *cd.client;
    ThreadedDisplayList* list = RecordClear(client, RectInt{ 0, 0, 64, 32 });
    ASSERT_NE(list, nullptr);
    // Recorded calls reach the device only through the list's first play.
    client.SetViewport(RectInt{ 0, 0, 1, 1 });
    list->Call(client);
    list->Call(client);
    client.FinishCommands();
    EXPECT_EQ(cd.device->CountCalls("Clear"), 3u);
    EXPECT_EQ(cd.device->GetViewport().width, 64);
    list->Release();
}

// Values that came from the global sheet are fetched again on each call from
// the sheet the list is called with; the material's stay as recorded.
TEST_P(DisplayLists, GlobalValuesAreTakenFromTheSheetOfEachCall)
{
    ClientWithDevice cd(GetParam());
    GfxDeviceClient& client = *cd.client;
    const int32_t tint = 7101, world = 7102, strength = 7103;
    ShaderPropertySheet material, globals;
    material.SetFloat(strength, 0.5f);
    const float red[4] = { 1, 0, 0, 1 };
    globals.SetVector(tint, red);
    float twice[16] = {};
    for (int i = 0; i < 4; ++i)
        twice[i * 5] = 2;
    globals.SetMatrix(world, twice);
    ASSERT_TRUE(client.BeginDisplayListRecording());
    client.SetShaderPropertiesFromSheets(&material, &globals);
    ThreadedDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndDisplayListRecording(list));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetPatches().size(), 2u);
    EXPECT_EQ(list->GetPatchBytes(), 16u + 64u);

    // The call's sheet has a new tint and no matrix: identity takes its place.
    ShaderPropertySheet now;
    const float blue[4] = { 0, 0, 1, 1 };
    now.SetVector(tint, blue);
    list->Call(client, &now);
    list->Call(client);
    client.FinishCommands();
    const auto& applied = cd.device->appliedSheets;
    ASSERT_EQ(applied.size(), 6u);
    const struct
    {
        size_t sheet;
        float tint2, matrix0;
    } plays[] = { { 0, 0, 2 }, { 2, 1, 1 }, { 4, 1, 1 } };
    for (const auto& p : plays)
    {
        SCOPED_TRACE(p.sheet);
        const ShaderPropertySheet& g = applied[p.sheet];
        float v[4] = {};
        g.GetVector(g.FindPropertyIndex(tint, kSheetVector), v);
        EXPECT_EQ(v[2], p.tint2) << "a call without a sheet keeps the values of the last one";
        EXPECT_EQ(g.GetStoredValue(g.FindPropertyIndex(world, kSheetMatrix))[0], p.matrix0);
        EXPECT_EQ(g.GetStoredValue(g.FindPropertyIndex(world, kSheetMatrix))[5], p.matrix0);
        const ShaderPropertySheet& m = applied[p.sheet + 1];
        EXPECT_EQ(m.GetFloat(m.FindPropertyIndex(strength, kSheetFloat)), 0.5f);
    }
    list->Release();
}

TEST_P(DisplayLists, EmptyRecordingHoldsOnlyTheEnd)
{
    ClientWithDevice cd(GetParam());
    ASSERT_TRUE(cd.client->BeginDisplayListRecording());
    ThreadedDisplayList* list = nullptr;
    ASSERT_TRUE(cd.client->EndDisplayListRecording(list));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetSize(), 4u);
    list->Call(*cd.client);
    cd.client->FinishCommands();
    list->Release();
}

// Long and short recordings are copied in their own ways while the recording
// buffer is reused; the next recording starts empty, and each list plays
// what was recorded into it. (Draws are recorded only when threaded;
// otherwise they reach the device at once.)
TEST(GfxDeviceClientDisplayLists, LongAndShortRecordingsFollowingEachOtherPlayTheirOwnDraws)
{
    ClientWithDevice cd(true);
    GfxDeviceClient& client = *cd.client;
    ThreadedDisplayList* lists[3] = {};
    const int counts[3] = { 3000, 5, 2000 };
    int first = 0;
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(client.BeginDisplayListRecording());
        NumberedDraws::Send(client, first, counts[i]);
        ASSERT_TRUE(client.EndDisplayListRecording(lists[i]));
        first += counts[i];
    }
    for (ThreadedDisplayList* list : lists)
        list->Call(client);
    client.FinishCommands();
    ASSERT_EQ(cd.device->drawCalls.size(), size_t(2 * first));
    // Each list played once as its recording ended, then once more.
    NumberedDraws::Expect(*cd.device, 0, 0, first);
    size_t at = size_t(first);
    first = 0;
    for (int i = 0; i < 3; ++i)
    {
        NumberedDraws::Expect(*cd.device, at, first, counts[i]);
        at += size_t(counts[i]);
        first += counts[i];
    }
    for (ThreadedDisplayList* list : lists)
        list->Release();
}

TEST_P(DisplayLists, RefuseNestedRecording)
{
    ClientWithDevice cd(GetParam());
    ConsoleCapture console;
    ASSERT_TRUE(cd.client->BeginDisplayListRecording());
    EXPECT_FALSE(cd.client->BeginDisplayListRecording());
    EXPECT_EQ(console.Count("nested recording is refused"), 1u);
    ThreadedDisplayList* list = nullptr;
    EXPECT_TRUE(cd.client->EndDisplayListRecording(list));
    EXPECT_TRUE(cd.client->IsSerializing() == GetParam());
    list->Release();
}

TEST_P(DisplayLists, UploadMakesTheRecordingUnusableButStillHappens)
{
    ClientWithDevice cd(GetParam());
    const uint8_t pixels[16] = { 1, 2, 3, 4 };
    ASSERT_TRUE(cd.client->BeginDisplayListRecording());
    cd.client->UploadTexture2D(11, 2, pixels, sizeof(pixels), 2, 2, 4, 1, 0, 0);
    ThreadedDisplayList* list = nullptr;
    EXPECT_FALSE(cd.client->EndDisplayListRecording(list));
    EXPECT_EQ(list, nullptr);
    cd.client->FinishCommands();
    EXPECT_EQ(cd.device->uploads, 1);
    EXPECT_EQ(cd.device->uploadHash, HashBytes(ThreadedTestDevice().uploadHash, pixels, sizeof(pixels)));
}

TEST_P(DisplayLists, CalledInsideAnotherPlayWithIt)
{
    ClientWithDevice cd(GetParam());
    GfxDeviceClient& client = *cd.client;
    ThreadedDisplayList* inner = RecordClear(client, RectInt{ 0, 0, 8, 8 });
    ASSERT_TRUE(client.BeginDisplayListRecording());
    inner->Call(client);
    client.SetWireframe(true);
    ThreadedDisplayList* outer = nullptr;
    ASSERT_TRUE(client.EndDisplayListRecording(outer));
    outer->Call(client);
    client.FinishCommands();
    EXPECT_EQ(cd.device->CountCalls("Clear"), 3u);
    EXPECT_TRUE(cd.device->GetWireframe());
    outer->Release();
    // The outer list's calls have returned, so only the caller's reference is left.
    EXPECT_EQ(inner->RefCount(), 1);
    inner->Release();
}

TEST_P(DisplayLists, PlayingDeeperThanFourLevelsIsRefused)
{
    ClientWithDevice cd(GetParam());
    GfxDeviceClient& client = *cd.client;
    std::vector<ThreadedDisplayList*> lists{ RecordClear(client, RectInt{ 0, 0, 8, 8 }) };
    ConsoleCapture console;
    for (int level = 1; level < 5; ++level)
    {
        ASSERT_TRUE(client.BeginDisplayListRecording());
        lists.back()->Call(client);
        ThreadedDisplayList* next = nullptr;
        ASSERT_TRUE(client.EndDisplayListRecording(next));
        lists.push_back(next);
    }
    client.FinishCommands();
    // Levels 1-4 played their inner clear; the five-deep play stopped short.
    EXPECT_EQ(cd.device->CountCalls("Clear"), 4u);
    EXPECT_EQ(console.Count("nested deeper than 4 levels"), 1u);
    // Every play has returned: each list is held by the test and, but for
    // the outermost, by the list that calls it.
    for (size_t i = 0; i < lists.size(); ++i)
        EXPECT_EQ(lists[i]->RefCount(), i + 1 < lists.size() ? 2 : 1) << i;
    for (ThreadedDisplayList* list : lists)
        list->Release();
}

INSTANTIATE_TEST_SUITE_P(GfxDeviceClient, DisplayLists, testing::Values(false, true),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "Threaded" : "Direct"; });

TEST(GfxDeviceWorkerDeathTest, UnknownCommandStopsTheWorker)
{
    ClientWithDevice cd(false);
    const int32_t bytes[] = { 10001, 10043, 10118 };
    ThreadedDisplayList* list = new ThreadedDisplayList(bytes, sizeof(bytes));
    EXPECT_DEATH(cd.client->GetWorker().PlayDisplayListNow(list), "Gfx command not handled: 10043 \\(Last command: 10001\\)");
    list->Release();
}
