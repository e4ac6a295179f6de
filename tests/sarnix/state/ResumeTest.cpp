// A state saved part-way and loaded into a fresh console carries on exactly as
// the uninterrupted run: same pictures and samples, bit for bit.
#include <gtest/gtest.h>

#include "tests/sarnix/state/StateTestSupport.h"

namespace
{

using statetest::CartridgeConsole;

constexpr int kSaveFrame = 300;
constexpr int kEndFrame = 600;

class Resume : public testing::TestWithParam<std::string>
{
};

// Hashes of every frame from the save point to the end.
std::vector<uint64_t> runAndHash(CartridgeConsole& c, int frames)
{
    std::vector<uint64_t> hashes;
    for (int i = 0; i < frames; ++i)
    {
        c.runFrames(1);
        hashes.push_back(statetest::frameHash(c));
    }
    return hashes;
}

TEST_P(Resume, MatchesTheUninterruptedRun)
{
    const std::string path = statetest::cartridgePath(GetParam());
    std::vector<uint8_t> saved;
    std::vector<uint64_t> expected;
    {
        CartridgeConsole straight(path);
        ASSERT_TRUE(straight.loaded) << path;
        straight.runFrames(kSaveFrame);
        saved = statetest::capture(*straight.console);
        expected = runAndHash(straight, kEndFrame - kSaveFrame);
    }
    CartridgeConsole resumed(path);
    resumed.console->setState(saved.data());
    EXPECT_EQ(resumed.console->frameCounter, static_cast<uint32_t>(kSaveFrame));
    const std::vector<uint64_t> got = runAndHash(resumed, kEndFrame - kSaveFrame);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << "first difference at frame " << kSaveFrame + 1 + i;
}

INSTANTIATE_TEST_SUITE_P(Cartridges, Resume, testing::ValuesIn(statetest::resumeCartridges()),
                         [](const auto& info) { return info.param; });

} // namespace
