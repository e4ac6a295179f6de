// State files on disk: the header, the round trip, every refusal with its
// message, saves that fail without harming an earlier file, and older saves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "sarnix/sarnixState.h"
#include "tests/support/Files.h"
#include "utils/Keystream.h"
#include "utils/StateFile.h"

namespace
{

constexpr uint32_t kKey = 0x1F2E3D4Cu;
constexpr size_t kRecordSize = consolestate::kRecordSize;

uint32_t le32(const std::vector<uint8_t>& d, size_t at)
{
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

void putLe32(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A record that compresses like a real one: mostly zero with some structure.
std::vector<uint8_t> sampleRecord(uint32_t frames = 600)
{
    std::vector<uint8_t> r(kRecordSize);
    for (size_t i = 0; i < r.size(); i += 97)
        r[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < 4; ++i)
        r[consolestate::kFrameCounterOffset + i] = static_cast<uint8_t>(frames >> (8 * i));
    r[consolestate::kReservedOffset] = 0;
    return r;
}

class StateFiles : public testing::Test
{
protected:
    std::string path(const char* name) const { return folder.path(name); }
    testsupport::TempFolder folder;
};

TEST_F(StateFiles, RoundTripWithTheHeaderLaidOut)
{
    const std::vector<uint8_t> record = sampleRecord(600);
    std::string error;
    ASSERT_TRUE(statefile::Write(path("a.state").c_str(), record.data(), kKey, 1, error)) << error;
    const std::vector<uint8_t> file = testsupport::readFile(path("a.state"));
    ASSERT_GT(file.size(), 28u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 8),
              (std::vector<uint8_t>{'V', 'L', 'Q', 'T', 0x28, 0x05, 0x19, 0x79}));
    EXPECT_EQ(le32(file, 8), 0u);
    EXPECT_EQ(le32(file, 12), kKey ^ 0xA5A5A5A5u);
    EXPECT_EQ(le32(file, 16), file.size() - 28);
    EXPECT_EQ(le32(file, 20), 10u); // 600 frames at 60 Hz
    EXPECT_EQ(le32(file, 24), 256u);

    std::vector<uint8_t> back(kRecordSize, 0xEE);
    ASSERT_TRUE(statefile::Read(path("a.state").c_str(), back.data(), kKey, error)) << error;
    EXPECT_EQ(back, record);
}

TEST_F(StateFiles, PlayTimeOfAPalCartridgeCountsFiftyFramesASecond)
{
    std::string error;
    ASSERT_TRUE(statefile::Write(path("pal.state").c_str(), sampleRecord(600).data(), kKey, 2, error));
    EXPECT_EQ(le32(testsupport::readFile(path("pal.state")), 20), 12u);
}

struct RefusalCase
{
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    uint32_t readKey;
    const char* message;
};

class Refusals : public StateFiles, public testing::WithParamInterface<RefusalCase>
{
};

TEST_P(Refusals, LeaveTheDestinationAndSayWhy)
{
    const RefusalCase& c = GetParam();
    std::string error;
    ASSERT_TRUE(statefile::Write(path("s.state").c_str(), sampleRecord().data(), kKey, 1, error));
    std::vector<uint8_t> file = testsupport::readFile(path("s.state"));
    c.damage(file);
    testsupport::writeFile(path("s.state"), file);
    std::vector<uint8_t> record(kRecordSize, 0xEE);
    EXPECT_FALSE(statefile::Read(path("s.state").c_str(), record.data(), c.readKey, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(record, std::vector<uint8_t>(kRecordSize, 0xEE));
}

INSTANTIATE_TEST_SUITE_P(
    Damage, Refusals,
    testing::Values(
        RefusalCase{"WrongKey", [](std::vector<uint8_t>&) {}, kKey + 1, "wrong key"},
        RefusalCase{"LengthOneShort", [](std::vector<uint8_t>& f) { putLe32(f, 16, le32(f, 16) - 1); }, kKey,
                    "wrong length"},
        RefusalCase{"Truncated", [](std::vector<uint8_t>& f) { f.pop_back(); }, kKey, "wrong length"},
        RefusalCase{"Appended", [](std::vector<uint8_t>& f) { f.push_back(0); }, kKey, "wrong length"},
        RefusalCase{"BadSignature", [](std::vector<uint8_t>& f) { f[5] ^= 1; }, kKey, "bad signature"},
        RefusalCase{"HeaderOnlyPart", [](std::vector<uint8_t>& f) { f.resize(20); }, kKey, "shorter"},
        RefusalCase{"ChecksumMismatch", [](std::vector<uint8_t>& f) { putLe32(f, 8, 0x12345678); }, kKey,
                    "checksum"},
        RefusalCase{"PayloadCut",
                    [](std::vector<uint8_t>& f)
                    {
                        f.erase(f.end() - 100, f.end());
                        putLe32(f, 16, static_cast<uint32_t>(f.size() - 28));
                    },
                    kKey, "does not expand"},
        RefusalCase{"OversizedPayload",
                    [](std::vector<uint8_t>& f)
                    {
                        f.resize(28 + kRecordSize + 1, 0);
                        putLe32(f, 16, static_cast<uint32_t>(kRecordSize + 1));
                    },
                    kKey, "payload length"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StateFiles, AMatchingChecksumIsAccepted)
{
    std::string error;
    ASSERT_TRUE(statefile::Write(path("c.state").c_str(), sampleRecord().data(), kKey, 1, error));
    std::vector<uint8_t> file = testsupport::readFile(path("c.state"));
    putLe32(file, 8, statefile::PayloadChecksum(file.data() + 28, file.size() - 28));
    ASSERT_NE(le32(file, 8), 0u);
    testsupport::writeFile(path("c.state"), file);
    std::vector<uint8_t> record(kRecordSize);
    EXPECT_TRUE(statefile::Read(path("c.state").c_str(), record.data(), kKey, error)) << error;
}

TEST_F(StateFiles, MissingFilesAndFoldersAreRefused)
{
    std::vector<uint8_t> record(kRecordSize);
    std::string error;
    EXPECT_FALSE(statefile::Read(path("none.state").c_str(), record.data(), kKey, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_FALSE(statefile::Read(folder.root().c_str(), record.data(), kKey, error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_FALSE(statefile::Read(nullptr, record.data(), kKey, error));
}

TEST_F(StateFiles, AFailedSaveKeepsTheEarlierFile)
{
    std::string error;
    ASSERT_TRUE(statefile::Write(path("keep.state").c_str(), sampleRecord().data(), kKey, 1, error));
    const std::vector<uint8_t> before = testsupport::readFile(path("keep.state"));

    // Noise does not compress: its LZSS stream would outgrow the payload area.
    std::vector<uint8_t> noise(kRecordSize);
    std::mt19937 rng(7);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(rng());
    EXPECT_FALSE(statefile::Write(path("keep.state").c_str(), noise.data(), kKey, 1, error));
    EXPECT_NE(error.find("does not compress"), std::string::npos) << error;
    EXPECT_EQ(testsupport::readFile(path("keep.state")), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.root()), {}), 1)
        << "a temporary file was left behind";
}

TEST_F(StateFiles, ASaveIntoAMissingFolderFails)
{
    std::string error;
    EXPECT_FALSE(
        statefile::Write(path("no/such/folder.state").c_str(), sampleRecord().data(), kKey, 1, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(StateFiles, OlderSavesMustHaveTheirExactLength)
{
    std::vector<uint8_t> image(consolestate::kOldSaveSize);
    std::string error;
    testsupport::writeFile(path("short.sav"), std::vector<uint8_t>(consolestate::kOldSaveSize - 1));
    EXPECT_FALSE(statefile::ReadOldSave(path("short.sav").c_str(), 0, image.data(), error));
    EXPECT_NE(error.find("141162"), std::string::npos) << error;
}

TEST_F(StateFiles, OlderSavesAreUnscrambledWithTheWord)
{
    std::vector<uint8_t> plain(consolestate::kOldSaveSize);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i * 13);
    std::vector<uint8_t> scrambled = plain;
    Keystream(0xCAFE).apply(scrambled.data(), scrambled.size());
    testsupport::writeFile(path("old.sav"), scrambled);
    testsupport::writeFile(path("plain.sav"), plain);

    std::vector<uint8_t> image(consolestate::kOldSaveSize);
    std::string error;
    ASSERT_TRUE(statefile::ReadOldSave(path("old.sav").c_str(), 0xCAFE, image.data(), error)) << error;
    EXPECT_EQ(image, plain);
    ASSERT_TRUE(statefile::ReadOldSave(path("plain.sav").c_str(), 0, image.data(), error)) << error;
    EXPECT_EQ(image, plain);
}

} // namespace
