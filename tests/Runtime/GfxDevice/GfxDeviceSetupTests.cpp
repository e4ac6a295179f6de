/*
 * Exercises how command line options, processor count and host rendering API decide which graphics
 * device is built and in which threading mode. SetArgs feeds the option parsers, which fill global
 * settings; InitializeGfxDevice then uses the registered factories for a real device and, where
 * the mode calls for it, a client in front. That state is process-wide, so tests that change it
 * hold a SetupScope, which resets it on exit.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/CommandLine/CommandLine.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

namespace
{
void SetArgs(std::vector<const char*> args)
{
    // Slot 0 is the program name by argv convention. The vector is a by-value copy, so the case
    // tables stay unchanged.
    args.insert(args.begin(), "player");
    InitializeCommandLineOptions(int(args.size()), args.data());
}

// A client stand-in: a recording device that is not threadable.
class FakeClient : public RecordingGfxDevice
{
public:
    FakeClient() { m_IsThreadable = 0; }
};

struct SetupScope
{
    // Also runs when a failed ASSERT returns early. The front device goes before the real one, and
    // clearing the factories matters to NoRealDeviceFailsAndResetsTheMode, which counts on Metal
    // having none.
    ~SetupScope()
    {
        DestroyGfxDevice();
        DestroyRealGfxDevice();
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        SetForcedGfxThreading(kGfxForceNothing);
        SetRealGfxDeviceFactory(kGfxRendererOpenGLES3x, nullptr);
        SetRealGfxDeviceFactory(kGfxRendererMetal, nullptr);
        SetClientGfxDeviceFactory(nullptr);
        SetProcessorCountOverride(0);
        SetHostRenderingAPIForTests(3);
        SetArgs({});
        GetGraphicsJobsSettings() = GraphicsJobsSettings();
    }
};
} // namespace

// Precedence is a fixed order of options, not their place on the command line: direct beats st and
// st beats mt, so { mt, st } gives st. Only the winner is recorded, and the list does not pile up
// from case to case.
TEST(GfxDeviceSetup, ThreadingOptionsFirstPresentWins)
{
    SetupScope scope;
    struct Case
    {
        std::vector<const char*> args;
        int forced;
        const char* recorded;
    } cases[] = {
        { {}, kGfxForceNothing, nullptr },
        { { "-force-gfx-direct" }, kGfxForceDirect, "-force-gfx-direct" },
        { { "-force-gfx-mt" }, kGfxForceThreaded, "-force-gfx-mt" },
        { { "-force-gfx-mt", "-force-gfx-st" }, kGfxForceSingleThreaded, "-force-gfx-st" },
        { { "-force-gfx-direct", "-force-gfx-st" }, kGfxForceDirect, "-force-gfx-direct" },
    };
    for (const Case& c : cases)
    {
        SetForcedGfxThreading(kGfxForceNothing);
        SetArgs(c.args);
        ParseGfxThreadingOptions();
        EXPECT_EQ(GetForcedGfxThreading(), c.forced);
        const std::vector<core::string>& recorded = GetRecognisedGfxOptions();
        if (!c.recorded)
            EXPECT_TRUE(recorded.empty());
        else
        {
            ASSERT_EQ(recorded.size(), 1u);
            EXPECT_STREQ(recorded[0].c_str(), c.recorded);
        }
    }
}

// With nothing forced, Metal is threaded only with several processors and an interactive run: 4
// interactive sets the flag, while 1 interactive or 8 non-interactive gives 0. A forced choice
// overrides both. kGfxCreateNoClient can stand beside the threaded flag, as for forced direct.
TEST(GfxDeviceSetup, ThreadingChoiceByOptionProcessorsAndRun)
{
    struct Case
    {
        int renderer, forced, processors;
        bool interactive;
        uint32_t flags;
    } cases[] = {
        { kGfxRendererMetal, kGfxForceNothing, 4, true, kGfxCreateThreaded },
        { kGfxRendererMetal, kGfxForceNothing, 1, true, 0 },
        { kGfxRendererMetal, kGfxForceThreaded, 1, true, kGfxCreateThreaded },
        { kGfxRendererMetal, kGfxForceNothing, 8, false, 0 },
        { kGfxRendererMetal, kGfxForceThreaded, 8, false, kGfxCreateThreaded },
        { kGfxRendererMetal, kGfxForceSingleThreaded, 8, true, 0 },
        { kGfxRendererMetal, kGfxForceDirect, 8, true, kGfxCreateThreaded | kGfxCreateNoClient },
        { kGfxRendererOpenGLES3x, kGfxForceThreaded, 8, true, kGfxCreateThreaded | kGfxCreateNoClient },
        { kGfxRendererOpenGLES20, kGfxForceNothing, 1, true, kGfxCreateNoClient },
        { kGfxRendererNull, kGfxForceNothing, 1, true, kGfxCreateNoClient },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideGfxCreateFlags(c.renderer, c.forced, c.processors, c.interactive, 0), c.flags)
            << c.renderer << " forced " << c.forced << " cpus " << c.processors << " interactive " << c.interactive;
    EXPECT_EQ(RendererForHostAPI(2), 8);
    EXPECT_EQ(RendererForHostAPI(3), 11);
    EXPECT_EQ(RendererForHostAPI(4), 16);
    EXPECT_EQ(RendererForHostAPI(0), 4);
    EXPECT_TRUE(RendererSupportsClient(16));
    EXPECT_FALSE(RendererSupportsClient(11));
    EXPECT_FALSE(RendererSupportsClient(23));
}

TEST(GfxDeviceSetup, GlesRunsDirectWhateverTheOptions)
{
    SetupScope scope;
    SetHostRenderingAPIForTests(3);
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES3x, [](int) -> GfxDevice* { return new RecordingGfxDevice(); });
    SetArgs({ "-force-gfx-mt" });
    ParseGfxThreadingOptions();
    // Compared as a difference, because earlier initialisations in the same process may have
    // raised the count.
    const int inited = GetHostGfxInitedCountForTests();
    GfxDevice* device = InitializeGfxDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(GetGfxDevice(), device);
    EXPECT_EQ(GetRealGfxDevice(), device);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeDirect);
    EXPECT_EQ(GetHostGfxInitedCountForTests(), inited + 1);
    EXPECT_NE(GetInstalledGfxPlayerLoopStep(), nullptr);
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
}

// The returned device shows which layer is in front: FakeClient is not threadable, while direct
// mode returns the RecordingGfxDevice itself. With -batchmode four processors no longer give
// threading, but an explicit mt still does.
TEST(GfxDeviceSetup, MetalModesBehindTheClient)
{
    SetupScope scope;
    SetHostRenderingAPIForTests(4);
    SetRealGfxDeviceFactory(kGfxRendererMetal, [](int) -> GfxDevice* { return new RecordingGfxDevice(kGfxRendererMetal); });
    SetClientGfxDeviceFactory([](bool, uint32_t) -> GfxDevice* { return new FakeClient(); });
    struct Case
    {
        std::vector<const char*> args;
        int processors;
        int mode;
        bool client;
    } cases[] = {
        { {}, 4, kGfxThreadingModeThreaded, true },
        { {}, 1, kGfxThreadingModeNonThreadedClient, true },
        { { "-force-gfx-mt" }, 1, kGfxThreadingModeThreaded, true },
        { { "-batchmode" }, 4, kGfxThreadingModeNonThreadedClient, true },
        { { "-batchmode", "-force-gfx-mt" }, 4, kGfxThreadingModeThreaded, true },
        { { "-force-gfx-direct" }, 4, kGfxThreadingModeDirect, false },
    };
    for (const Case& c : cases)
    {
        SetForcedGfxThreading(kGfxForceNothing);
        SetArgs(c.args);
        SetProcessorCountOverride(c.processors);
        ParseGfxThreadingOptions();
        GfxDevice* device = InitializeGfxDevice(0);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(GetGfxThreadingMode(), c.mode) << c.processors;
        EXPECT_EQ(device->IsThreadable(), !c.client);
        EXPECT_EQ(GetRealGfxDevice()->GetRenderer(), kGfxRendererMetal);
        // SetupScope acts once, after the loop, so each round has to clear both devices and the
        // mode itself.
        DestroyGfxDevice();
        DestroyRealGfxDevice();
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
}

TEST(GfxDeviceSetup, NoRealDeviceFailsAndResetsTheMode)
{
    SetupScope scope;
    SetHostRenderingAPIForTests(0);
    EXPECT_EQ(InitializeGfxDevice(0), nullptr);
    EXPECT_FALSE(IsGfxDevice());

    SetHostRenderingAPIForTests(4); // Metal without a back end
    SetClientGfxDeviceFactory([](bool, uint32_t) -> GfxDevice* { return new FakeClient(); });
    // Four processors would choose the threaded mode, so finding Direct afterwards shows that the
    // failed start reset it.
    SetProcessorCountOverride(4);
    EXPECT_EQ(InitializeGfxDevice(0), nullptr);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeDirect);
    EXPECT_EQ(GetRealGfxDevice(), nullptr);
}

TEST(GfxDeviceSetup, GraphicsJobsOption)
{
    SetupScope scope;
    struct Case
    {
        std::vector<const char*> args;
        bool enabled;
        int mode;
    } cases[] = {
        { { "-force-gfx-jobs", "native" }, true, 0 },
        { { "-force-gfx-jobs", "legacy" }, true, 1 },
        { { "-force-gfx-jobs", "off" }, false, 7 },
        { { "-force-gfx-jobs", "nativeX" }, true, 7 },
        { { "-force-gfx-jobs" }, true, 7 },
        { {}, false, 7 },
    };
    for (const Case& c : cases)
    {
        // Starts from the opposite value, so the expected one must have been written. Mode 7 is a
        // marker: where 7 is expected the option leaves the mode alone, as nativeX does while
        // still enabling jobs.
        GetGraphicsJobsSettings() = { !c.enabled, 7 };
        // Without the option nothing is written, so the starting value itself has to be the
        // expected false.
        if (c.args.empty())
            GetGraphicsJobsSettings().enabled = false;
        SetArgs(c.args);
        ApplyGraphicsJobsOption();
        EXPECT_EQ(GetGraphicsJobsSettings().enabled, c.enabled) << c.args.size();
        EXPECT_EQ(GetGraphicsJobsSettings().mode, c.mode) << c.args.size();
    }
}
