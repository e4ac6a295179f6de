// Frame pacing against a fake clock: no real time is measured.
#include <gtest/gtest.h>

#include <vector>

#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "utils/CartridgePacker.h"

namespace
{

// Time moves only when the host sleeps or when a frame "works": the first
// clock reading after the frame's start is `work` microseconds later.
struct FakeClock
{
    int64_t now = 1000000;
    int64_t work = 0;
    int readsThisFrame = 0;
    int sleeps = 0;

    static int64_t read(void* c)
    {
        auto* self = static_cast<FakeClock*>(c);
        if (++self->readsThisFrame == 2) self->now += self->work;
        return self->now;
    }
    static void sleep(void* c, int micros)
    {
        auto* self = static_cast<FakeClock*>(c);
        self->now += micros;
        ++self->sleeps;
    }
};

class Pacing : public testing::Test
{
protected:
    void SetUp() override
    {
        EmuConfigure();
        EmuHost().DisableAudioDevice();
        std::vector<uint8_t> rom(1024, 0);
        rom[1] = 0xFF;
        rom[6] = 0x02;
        rom[0x200] = 0x60;
        rom[0x201] = 0xFE;
        CartridgePackOptions options;
        options.region = region();
        std::vector<uint8_t> blob;
        std::string error;
        ASSERT_TRUE(PackCartridge(rom.data(), 1024, options, blob, error));
        ASSERT_EQ(EmuLoadGame(blob.data(), static_cast<int32_t>(blob.size())), 1);
        EmuHost().SetClock({FakeClock::read, FakeClock::sleep, &clock});
    }
    void TearDown() override { EmuHost().SetClock({FakeClock::read, FakeClock::sleep, &spare}); }
    virtual int32_t region() const { return 0; }

    // Runs one frame; returns the fake time it took.
    int64_t frame(void (*run)())
    {
        const int64_t before = clock.now;
        clock.readsThisFrame = 0;
        run();
        return clock.now - before;
    }

    FakeClock clock;
    FakeClock spare;
};

TEST_F(Pacing, LongRunKeepsTheNtscPeriod)
{
    clock.work = 3000;
    int64_t total = 0;
    for (int i = 0; i < 120; ++i)
        total += frame(EmuRunFrame);
    // Each frame wakes up to 1000 us early and the carry makes it up next time.
    EXPECT_NEAR(static_cast<double>(total), 120 * 16666.0, 1100.0);
    EXPECT_LE(EmuHost().Carry(), 0);
    EXPECT_GT(EmuHost().Carry(), -1100);
}

class PalPacing : public Pacing
{
    int32_t region() const override { return 2; }
};

TEST_F(PalPacing, LongRunKeepsThePalPeriod)
{
    clock.work = 5000;
    int64_t total = 0;
    for (int i = 0; i < 100; ++i)
        total += frame(EmuRunFrame);
    EXPECT_NEAR(static_cast<double>(total), 100 * 20000.0, 1100.0);
}

TEST_F(Pacing, GivenPeriodIsKept)
{
    clock.work = 1000;
    int64_t total = 0;
    for (int i = 0; i < 50; ++i)
        total += frame([] { EmuRunFrameWithPeriod(10000); });
    EXPECT_NEAR(static_cast<double>(total), 50 * 10000.0, 1100.0);
}

TEST_F(Pacing, AFrameLeavingAtMost100MicrosDoesNotSleep)
{
    clock.work = 16666 - 100;
    frame(EmuRunFrame);
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_EQ(EmuHost().Carry(), -100); // the frame ended 100 us early
    // 5000 us left: sleeps in 100 us steps until 1000 us before the deadline
    // and carries the shortfall.
    clock.work = 16666 - 5000 + 100;
    frame(EmuRunFrame);
    EXPECT_EQ(clock.sleeps, 40);
    EXPECT_EQ(EmuHost().Carry(), -1000);
}

TEST_F(Pacing, LateFramesCarryAtMostOnePeriod)
{
    clock.work = 500000; // a long stall
    frame(EmuRunFrame);
    EXPECT_EQ(EmuHost().Carry(), 16666);
    clock.work = 1000;
    frame(EmuRunFrame); // still behind: no sleep
    EXPECT_EQ(clock.sleeps, 0);
}

TEST_F(Pacing, PausedFramesRunNothingButTakeTheirPeriod)
{
    const uint32_t before = EmuHost().Console().frameCounter;
    EmuPause();
    clock.work = 2000;
    int64_t total = 0;
    for (int i = 0; i < 30; ++i)
        total += frame(EmuRunFrame);
    EXPECT_EQ(EmuHost().Console().frameCounter, before);
    EXPECT_NEAR(static_cast<double>(total), 30 * 16666.0, 1100.0);
    // A frame with a given period runs even while paused.
    frame([] { EmuRunFrameWithPeriod(16666); });
    EXPECT_EQ(EmuHost().Console().frameCounter, before + 1);
    EmuResume();
    frame(EmuRunFrame);
    EXPECT_EQ(EmuHost().Console().frameCounter, before + 2);
}

TEST_F(Pacing, UnpacedFramesNeitherSleepNorReadTheClock)
{
    frame(EmuRunFrameUnpaced);
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_EQ(clock.readsThisFrame, 0);
}

} // namespace
