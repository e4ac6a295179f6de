// A game continued from a state is the game that saved, member for member:
// one straight run keeps every member of the chips and the bus after each
// frame (ConsoleMembers.h) and a state at every 37th frame; each state is
// loaded into a fresh console and continued, and after every frame each
// member must equal the straight run's at that frame: picture, RAM, the
// frame's samples, the processors' cycles, the sound generators' latches and
// the pads' protocol. The games are shaped like real ones: a Z80 driver that
// writes the DAC's address once and its data many times, mixing two voices
// at an uneven rate paced by the FM's timer, the 68000 reading six-button
// pads every few lines across the frame's end and sending DMA under the
// Z80's bus request; and an add-on game.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sarnix/sarnixMoxState.h"
#include "sarnix/sarnixSoundState.h"
#include "tests/sarnix/state/ConsoleMembers.h"
#include "tests/support/CartridgeConsole.h"
#include "tests/support/Player.h"

namespace side_by_side
{

using testsupport::CartridgeConsole;

constexpr int kEvery = 37;

struct Case
{
    const char* name;
    const char* folder;
    const char* cartridge;
    bool sixButton;
    bool addOn;
    int frames;   // saved at every kEvery-th frame up to here
    int continued; // frames each state is continued
    // Continued from the record alone, as rewind and link play move it: the
    // sound's waves (which only the state file's sound part carries) go
    // uncompared, everything the processors see is.
    bool recordAlone = false;
};

// The buttons held at a frame: a new set every 23 frames, every fourth
// stretch none, on both pads.
void holdButtons(SarnixConsole& console, int frame)
{
    uint8_t pad1[kPadRecordSize] = {}, pad2[kPadRecordSize] = {};
    const uint32_t stretch = uint32_t(frame / 23);
    const uint32_t bits = stretch * 2654435761u;
    if (stretch % 4 != 3)
        for (int b = 0; b < kPadRecordSize; ++b)
        {
            pad1[b] = (bits >> (b + 4)) & 1;
            pad2[b] = (bits >> (b + 17)) & 1;
        }
    console.setInputs(pad1, pad2);
}

std::unique_ptr<CartridgeConsole> start(const Case& c)
{
    ConsoleInitParams params;
    params.addOnGame = c.addOn;
    params.gameIdentity = 0x5DE5B1DEu;
    params.pad1SixButton = params.pad2SixButton = c.sixButton;
    auto console = std::make_unique<CartridgeConsole>(
        testsupport::readFile(testsupport::builtCartridge(c.folder, c.cartridge)), kRegionOverseas, params);
    EXPECT_TRUE(console->loaded && console->initialised) << c.cartridge;
    return console;
}

// The members after a frame, with the 68000's cycles of that frame.
members::Snapshot frameSnapshot(CartridgeConsole& c, bool addOn, int64_t& lastCycles,
                                std::vector<std::string>* names = nullptr, std::vector<size_t>* waves = nullptr)
{
    members::Snapshot s = members::Snapshot::of(*c.console, addOn, names, waves);
    const int64_t cycles = c.console->totalM68kCycles - lastCycles;
    lastCycles = c.console->totalM68kCycles;
    s.member("console.", "68000 cycles of the frame", &cycles, sizeof cycles, alignof(int64_t));
    return s;
}

struct Saved
{
    int frame;
    std::vector<uint8_t> record, sound, addOn;
};

class SideBySide : public testing::TestWithParam<Case>
{
};

TEST_P(SideBySide, EveryMemberAfterEveryFrameIsTheStraightRuns)
{
    const Case& c = GetParam();
    std::vector<std::string> names;
    std::vector<size_t> waves;
    std::vector<members::Snapshot> straight(size_t(c.frames + c.continued) + 1);
    std::vector<Saved> saved;
    {
        auto run = start(c);
        ASSERT_TRUE(run->loaded);
        int64_t cycles = 0;
        for (int frame = 1; frame <= c.frames + c.continued; ++frame)
        {
            holdButtons(*run->console, frame);
            run->runFrames(1);
            const bool first = names.empty();
            straight[size_t(frame)] = frameSnapshot(*run, c.addOn, cycles, first ? &names : nullptr, first ? &waves : nullptr);
            if (frame % kEvery != 0 || frame > c.frames) continue;
            Saved s{frame, std::vector<uint8_t>(consolestate::kRecordSize), std::vector<uint8_t>(soundstate::kBlockSize), {}};
            run->console->getState(s.record.data());
            run->console->getSoundState(s.sound.data());
            if (c.addOn)
            {
                s.addOn.resize(moxstate::kBlockSize);
                run->console->getMoxState(s.addOn.data());
            }
            saved.push_back(std::move(s));
        }
        if (c.addOn)
        {
            ASSERT_TRUE(run->console->moxMode) << "the game never switched the add-on on";
        }
    }
    ASSERT_FALSE(saved.empty());
    for (const Saved& s : saved)
    {
        auto run = start(c);
        run->console->setMachineState(s.record.data(), c.addOn ? s.addOn.data() : nullptr);
        if (!c.recordAlone) run->console->setSoundState(s.sound.data());
        std::vector<bool> compared(names.size(), true);
        for (size_t m : waves)
            compared[m] = !c.recordAlone;
        int64_t cycles = run->console->totalM68kCycles;
        for (int frame = s.frame + 1; frame <= s.frame + c.continued; ++frame)
        {
            holdButtons(*run->console, frame);
            run->runFrames(1);
            const members::Snapshot got = frameSnapshot(*run, c.addOn, cycles);
            const members::Snapshot& want = straight[size_t(frame)];
            ASSERT_EQ(got.hashes.size(), want.hashes.size());
            std::string differ;
            for (size_t m = 0; m < got.hashes.size(); ++m)
                if (compared[m] && got.hashes[m] != want.hashes[m]) differ += " " + names[m];
            ASSERT_TRUE(differ.empty()) << "saved at frame " << s.frame << ", frame " << frame << " differs in:" << differ;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Games, SideBySide,
    testing::Values(Case{"StreamSixButton", "sound", "stream", true, false, 2000, 300},
                    Case{"StreamThreeButton", "sound", "stream", false, false, 370, 300},
                    Case{"Music", "sound", "music", true, false, 370, 120},
                    // More sprites on a line than it shows, every frame, and the status never read.
                    Case{"SpriteOverflow", "video", "video_crowd", false, false, 300, 60},
                    Case{"AddOn", "mox", "mox_layers_other", true, true, 600, 60},
                    Case{"StreamRecordAlone", "sound", "stream", true, false, 600, 300, true},
                    Case{"AddOnRecordAlone", "mox", "mox_layers_other", true, true, 300, 60, true}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Each struct's walk names every member, compared or left: a member added to
// a chip and not walked fails here.
template <class T, class... Extra> void expectCovered(const char* type, const T& object, Extra... extra)
{
    members::Cover cover(&object);
    members::walk(cover, "", object, extra...);
    std::vector<members::Cover::Range> inside;
    for (const auto& r : cover.ranges)
        if (r.offset < sizeof(T)) inside.push_back(r);
    std::sort(inside.begin(), inside.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    size_t at = 0;
    std::string after = "the start";
    for (const auto& r : inside)
    {
        // Padding before a member is less than its alignment.
        EXPECT_LT(r.offset > at ? r.offset - at : 0, r.align) << type << ": bytes no walk names after " << after;
        at = std::max(at, r.offset + r.size);
        after = r.name;
    }
    EXPECT_LT(sizeof(T) - at, alignof(T)) << type << ": bytes no walk names after " << after;
}

TEST(ConsoleMembers, EachChipsWalkNamesEveryMember)
{
    CartridgeConsole c(testsupport::builtCartridge("sound", "stream"));
    const SarnixConsole& s = *c.console;
    expectCovered("M68kCpu", s.m68k);
    expectCovered("Z80Cpu", z80);
    expectCovered("Vdp", s.vdp);
    expectCovered("VdpSprite", s.vdp.sprites[0]);
    expectCovered("OPN2", s.sound.fm);
    expectCovered("OPN2Channel", s.sound.fm.channels[0], members::FmRole::kWhole);
    expectCovered("OPN2Slot", s.sound.fm.channels[0].slots[0], members::FmRole::kWhole);
    expectCovered("PSG", s.sound.psg);
    expectCovered("PadState", *s.pad1, int64_t{0});
    expectCovered("Mem68kBusRegisters", *Mem68kRegisters());
    expectCovered("SuperMox", s.mox);
    expectCovered("SH2Cpu", s.mox.master);
    expectCovered("VdpMox", s.mox.vdp);
    expectCovered("LineSegments", s.seg);
    expectCovered("Eeprom", s.eeprom);
    expectCovered("SH2Periodic", s.mox.master.periodic);
}

} // namespace side_by_side
