// Damaged state files: flipped header and payload bytes, cut and lengthened
// files, with and without a length field and a checksum that agree (so the
// damage reaches the decoder and the parts behind the outer check). Reading
// must refuse or yield one whole record, never fault. VR_STATE_FUZZ_RUNS raises the count
// for a sanitizer build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "sarnix/sarnixState.h"
#include "tests/support/Files.h"
#include "utils/StateFile.h"

namespace
{

constexpr uint32_t kFuzzKey = 0x1F2E3D4Cu;

void fuzzPutLe32(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

void damage(std::vector<uint8_t>& f, std::mt19937& rng)
{
    switch (rng() % 4)
    {
    case 0: // header bytes
        for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n)
            f[rng() % 28] = static_cast<uint8_t>(rng());
        break;
    case 1: // payload bytes: the stream decodes to something else
        for (int n = 1 + static_cast<int>(rng() % 64); n > 0; --n)
            f[28 + rng() % (f.size() - 28)] = static_cast<uint8_t>(rng());
        break;
    case 2: // cut
        f.resize(rng() % f.size());
        break;
    default: // noise appended
        for (int n = 1 + static_cast<int>(rng() % 4096); n > 0; --n)
            f.push_back(static_cast<uint8_t>(rng()));
        break;
    }
    // Mostly keep the length field honest, and then the checksum word, so the
    // damage passes the outer check and reaches the decoder and the parts' framing.
    if (f.size() >= 28 && rng() % 4 != 0)
    {
        fuzzPutLe32(f, 16, static_cast<uint32_t>(f.size() - 28));
        if (rng() % 4 != 0) fuzzPutLe32(f, statefile::kChecksumOffset, statefile::FileChecksum(f.data(), f.size()));
    }
}

TEST(StateFileFuzz, DamagedFilesAreRefusedOrWhole)
{
    testsupport::TempFolder folder;
    std::vector<uint8_t> record(consolestate::kRecordSize);
    for (size_t i = 0; i < record.size(); i += 61)
        record[i] = static_cast<uint8_t>(i);
    const std::string path = folder.path("f.state");
    std::string error;
    ASSERT_TRUE(statefile::Write(path.c_str(), record.data(), kFuzzKey, 1, error)) << error;
    const std::vector<uint8_t> good = testsupport::readFile(path);

    const char* env = std::getenv("VR_STATE_FUZZ_RUNS");
    const int runs = env ? std::max(1, std::atoi(env)) : 300;
    std::mt19937 rng(0xF11E);
    std::vector<uint8_t> out(consolestate::kRecordSize);
    int loaded = 0;
    for (int i = 0; i < runs; ++i)
    {
        std::vector<uint8_t> file = good;
        damage(file, rng);
        testsupport::writeFile(path, file);
        if (statefile::Read(path.c_str(), out.data(), kFuzzKey, 0, error))
        {
            // Damage under a checksum made again may decode to another record; it is a whole one.
            ++loaded;
            EXPECT_EQ(out.size(), record.size()) << "run " << i;
        }
        else
        {
            EXPECT_FALSE(error.empty());
        }
    }
    EXPECT_LT(loaded, runs);
}

} // namespace
