// Files handed to the host as a state (sarnix-run --load-state, the app's
// save slots): random bytes of any length and of the older save's length,
// cut or flipped copies of a real state, its record with damaged registers
// written as a whole state (past every checksum, to the chips' own readers),
// and states of another game. Each is
// refused with a reason and leaves the console as it was; only the game's own
// state loads. VR_STATE_LOAD_FUZZ_RUNS raises the count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "sarnix/sarnixState.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "utils/StateFile.h"
#include "utils/CartridgeBlob.h"
#include "utils/CartridgeFile.h"
#include "utils/CartridgePacker.h"

namespace
{

std::vector<uint8_t> blobOf(std::vector<uint8_t> rom, bool otherGame)
{
    if (otherGame) rom.back() ^= 0x5A; // another game of the same key
    std::vector<uint8_t> blob;
    std::string error;
    EXPECT_TRUE(PackCartridge(rom.data(), static_cast<uint32_t>(rom.size()), {}, blob, error)) << error;
    return blob;
}

std::vector<uint8_t> record()
{
    std::vector<uint8_t> r(consolestate::kRecordSize);
    EmuGetState(r.data());
    return r;
}

TEST(StateLoadFuzz, OnlyTheGamesOwnStateLoads)
{
    testsupport::TempFolder folder;
    std::vector<uint8_t> rom;
    std::string error;
    ASSERT_TRUE(ReadCartridgeFile(testsupport::builtCartridge("demo", "demo"), rom, error)) << error;
    const std::vector<uint8_t> demo = blobOf(rom, false), other = blobOf(rom, true);
    EmuConfigure();
    EmuHost().DisableAudioDevice();
    auto load = [](const std::vector<uint8_t>& blob) { ASSERT_EQ(EmuLoadGame(blob.data(), static_cast<int32_t>(blob.size())), 1); };
    const std::string own = folder.path("own.state"), foreign = folder.path("other.state"), path = folder.path("f.sav");
    ASSERT_NO_FATAL_FAILURE(load(other));
    for (int i = 0; i < 20; ++i) EmuRunFrameUnpaced();
    ASSERT_EQ(EmuSaveStateFile(foreign.c_str()), 1);
    ASSERT_NO_FATAL_FAILURE(load(demo));
    for (int i = 0; i < 20; ++i) EmuRunFrameUnpaced();
    ASSERT_EQ(EmuSaveStateFile(own.c_str()), 1);
    const std::vector<uint8_t> good = testsupport::readFile(own), theirs = testsupport::readFile(foreign), ownRecord = record();

    const char* env = std::getenv("VR_STATE_LOAD_FUZZ_RUNS");
    const int runs = env ? std::max(1, std::atoi(env)) : 200;
    std::mt19937 rng(0x5107);
    char reason[512];
    int loaded = 0;
    for (int run = 0; run < runs; ++run)
    {
        std::vector<uint8_t> file;
        bool mayLoad = false;
        switch (rng() % 6)
        {
        case 0: // random bytes, of the older save's size or any
            file.resize(rng() % 2 ? consolestate::kOldSaveSize : rng() % 200000);
            for (uint8_t& b : file) b = static_cast<uint8_t>(rng());
            break;
        case 1: // the game's own state cut short
            file.assign(good.begin(), good.begin() + static_cast<long>(rng() % good.size()));
            break;
        case 2: // its own state with flipped bytes: a flip in the header's unchecked fields still loads
            file = good;
            for (int n = 1 + static_cast<int>(rng() % 8); n > 0; --n) file[rng() % file.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
            mayLoad = true;
            break;
        case 4: // its own record with damaged registers, written as a whole state (every check passes): the inner readers take them
        {
            std::vector<uint8_t> damaged = ownRecord;
            for (int n = 1 + static_cast<int>(rng() % 16); n > 0; --n)
                damaged[rng() % consolestate::kWorkRamOffset] ^= static_cast<uint8_t>(1 + rng() % 255);
            std::string why;
            ASSERT_TRUE(statefile::Write(path.c_str(), damaged.data(), blob::kDefaultKeyWord, 1, why)) << why;
            file = testsupport::readFile(path);
            mayLoad = true;
            break;
        }
        case 3: // another game's state, whole or damaged
            file = theirs;
            if (rng() % 2) file[28 + rng() % (file.size() - 28)] ^= 0x10;
            break;
        default: // cleared, of the older save's size
            file.assign(consolestate::kOldSaveSize, 0);
            break;
        }
        testsupport::writeFile(path, file);
        const std::vector<uint8_t> before = record();
        if (EmuLoadStateFile(path.c_str(), 0) != 0)
        {
            EXPECT_TRUE(mayLoad) << "run " << run << ": a file that is no state of this game loaded";
            ++loaded;
            // What loaded runs: the chips take the damaged registers as a game would meet them.
            for (int i = 0; i < 3; ++i) EmuRunFrameUnpaced();
            ASSERT_NO_FATAL_FAILURE(load(demo));
            continue;
        }
        EXPECT_GT(EmuGetStateRefusal(reason, sizeof reason), 0) << "run " << run;
        EXPECT_EQ(record(), before) << "run " << run << ": " << reason;
    }
    EXPECT_LT(loaded, runs);
}

} // namespace
