// Hostile records: real records with bytes flipped, whole blocks of noise and
// random older save images must load and run without a fault or a hang. The
// count is small for the normal suite; VR_STATE_FUZZ_RUNS raises it for a
// sanitizer build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "tests/sarnix/state/StateTestSupport.h"

namespace
{

int fuzzRuns(int normal)
{
    const char* env = std::getenv("VR_STATE_FUZZ_RUNS");
    return env ? std::max(1, std::atoi(env)) : normal;
}

// Block boundaries of the record, so that noise also lands whole on each block.
constexpr size_t kBlocks[] = {0, 168, 272, 66268, 66820, 66884, 132420, 140612, 140620};

void mutate(std::vector<uint8_t>& data, std::mt19937& rng)
{
    switch (rng() % 3)
    {
    case 0: // a few bytes anywhere
        for (int n = 1 + static_cast<int>(rng() % 16); n > 0; --n)
            data[rng() % data.size()] = static_cast<uint8_t>(rng());
        break;
    case 1: // bytes of the small register blocks, where every field matters
    {
        for (int n = 1 + static_cast<int>(rng() % 32); n > 0; --n)
        {
            const size_t block = rng() % 2 == 0 ? rng() % 272 : 65952 + 272 + rng() % 44;
            data[block] = static_cast<uint8_t>(rng());
        }
        for (int n = static_cast<int>(rng() % 32); n > 0; --n)
            data[66268 + rng() % (66884 - 66268)] = static_cast<uint8_t>(rng());
        break;
    }
    default: // one block of noise
    {
        const size_t b = rng() % (std::size(kBlocks) - 1);
        for (size_t i = kBlocks[b]; i < kBlocks[b + 1] && i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(rng());
    }
    }
}

TEST(StateFuzz, HostileRecordsLoadAndRun)
{
    statetest::CartridgeConsole c(statetest::cartridgePath("demo"));
    ASSERT_TRUE(c.loaded);
    c.runFrames(30);
    const std::vector<uint8_t> base = statetest::capture(*c.console);
    std::mt19937 rng(0x5EED);
    const int runs = fuzzRuns(150);
    for (int i = 0; i < runs; ++i)
    {
        std::vector<uint8_t> record = base;
        mutate(record, rng);
        c.console->setState(record.data());
        c.runFrames(1);
    }
}

TEST(StateFuzz, RandomOlderSavesLoadAndRun)
{
    statetest::CartridgeConsole c(statetest::cartridgePath("demo"));
    ASSERT_TRUE(c.loaded);
    std::mt19937 rng(0x01D5);
    std::vector<uint8_t> image(consolestate::kOldSaveSize);
    const int runs = fuzzRuns(150) / 10 + 1;
    for (int i = 0; i < runs; ++i)
    {
        for (uint8_t& b : image)
            b = static_cast<uint8_t>(rng());
        c.console->setStateWithOldSaveType(image.data());
        c.runFrames(1);
    }
}

} // namespace
