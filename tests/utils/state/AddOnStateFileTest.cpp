// State files of a game on the add-on (the add-on's part of version 258, and
// the files of version 257 people still have): the record and the
// add-on's block come back whole, and every damage to the add-on's part, or a
// part that is not the game's, refuses the file with nothing read.
#include <gtest/gtest.h>

#include <functional>

#include "sarnix/sarnixMoxState.h"
#include "sarnix/sarnixState.h"
#include "tests/support/EarlierStateFiles.h"
#include "tests/support/Files.h"
#include "utils/StateFile.h"

namespace addon_state_files
{

// Handed to both Write and Read, so a refusal in these tests never comes from a wrong key. The
// game is told apart by the identities below, both nonzero because four zero bytes in that place
// stand for a record that names no game.
constexpr uint32_t kKey = 0x1F2E3D4Cu;
constexpr uint32_t kGame = 0x6A11CE00u;
constexpr uint32_t kOtherGame = 0x0DD0BA11u;

// Stores v low byte first over the four bytes at `at`: 258 becomes 02 01 00 00. The vector must
// already reach at + 4, as nothing here grows it.
void put32(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get32(const std::vector<uint8_t>& d, size_t at)
{
    // Each byte is widened before its shift: left as a promoted int, a top byte of 0x80 or more
    // shifted by 24 would run into the sign bit.
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

std::vector<uint8_t> record(uint32_t identity = kGame)
{
    std::vector<uint8_t> r(consolestate::kRecordSize);
    // A sparse pattern, so that bytes lost or moved on the way through a file show up in the
    // comparison. Values wrap at 256: byte 89 gets 267, stored as 11.
    for (size_t i = 0; i < r.size(); i += 89)
        r[i] = static_cast<uint8_t>(i * 3);
    // After the pattern, which could otherwise overwrite part of the identity.
    put32(r, consolestate::kGameIdentityOffset, identity);
    return r;
}

// A block as a console writes it: header, fields with some structure, sealed.
std::vector<uint8_t> block(uint32_t identity = kGame)
{
    std::vector<uint8_t> b(moxstate::kBlockSize);
    // Starts past the header, whose words are set one by one below; the bytes between steps stay
    // zero.
    for (size_t i = moxstate::kFieldsOffset; i < b.size(); i += 37)
        b[i] = static_cast<uint8_t>(i * 11);
    std::copy(std::begin(moxstate::kSignature), std::end(moxstate::kSignature), b.begin());
    put32(b, moxstate::kVersionOffset, moxstate::kVersion);
    // The size word counts the whole block, header included.
    put32(b, moxstate::kSizeOffset, static_cast<uint32_t>(moxstate::kBlockSize));
    put32(b, moxstate::kIdentityOffset, identity);
    put32(b, moxstate::kFlagsOffset, moxstate::kFlagOn);
    // Last, because the sum covers the header words too: a flag changed after this fails the
    // check. The sum's own field is still zero here but holds the old sum when AnotherGame seals
    // again, so the result must not depend on it.
    put32(b, moxstate::kChecksumOffset, moxstate::BlockChecksum(b.data(), b.size()));
    return b;
}

class AddOnStateFiles : public testing::Test
{
protected:
    std::string path(const char* name) const { return folder.path(name); }
    testsupport::TempFolder folder;
};

TEST_F(AddOnStateFiles, RecordAndBlockComeBackWhole)
{
    std::string error;
    // The vectors from record() and block() are temporaries that live until the full expression
    // ends, so their data() pointers hold for the whole call.
    ASSERT_TRUE(statefile::Write(path("a.state").c_str(), record().data(), block().data(), kKey, 1, error)) << error;
    const std::vector<uint8_t> file = testsupport::readFile(path("a.state"));
    EXPECT_EQ(get32(file, 24), 258u);
    // The packed record's length. The record starts at byte 28, so the add-on's part starts at 28
    // + payload: four bytes of tag, four of length, then the data to the end of the file.
    const uint32_t payload = get32(file, 16);
    EXPECT_EQ(std::string(file.begin() + 28 + payload, file.begin() + 32 + payload), "MOXS");
    // The 8 is the tag and the length word. With a payload of 30000 in a file of 70000 bytes, the
    // length must read 39964.
    EXPECT_EQ(get32(file, 32 + payload), file.size() - 28 - payload - 8);
    EXPECT_LE(file.size(), statefile::kMaxFileSize);

    std::vector<uint8_t> back(consolestate::kRecordSize);
    std::vector<uint8_t> addOn;
    ASSERT_TRUE(statefile::Read(path("a.state").c_str(), back.data(), &addOn, kKey, kGame, error)) << error;
    EXPECT_EQ(back, record());
    EXPECT_EQ(addOn, block());

    // A file of the console alone leaves no block behind from an earlier read.
    ASSERT_TRUE(statefile::Write(path("b.state").c_str(), record().data(), kKey, 1, error)) << error;
    ASSERT_TRUE(statefile::Read(path("b.state").c_str(), back.data(), &addOn, kKey, kGame, error)) << error;
    EXPECT_TRUE(addOn.empty());
}

struct PartCase
{
    const char* name;
    std::function<void(std::vector<uint8_t>& file, size_t part)> damage; // part: offset of the add-on's length
    const char* message;
    // Goes into the block only; the record keeps kGame, so a different value here makes the
    // add-on's part the one thing that does not match.
    uint32_t blockGame = kGame;
    // When false, Read gets a null pointer in place of the vector for the block.
    bool takesAddOn = true;
};

// AddOnStateFiles is already a testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DamagedParts : public AddOnStateFiles, public testing::WithParamInterface<PartCase>
{
};

TEST_P(DamagedParts, RefuseTheWholeFile)
{
    const PartCase& c = GetParam();
    std::string error;
    ASSERT_TRUE(statefile::Write(path("s.state").c_str(), record().data(), block(c.blockGame).data(), kKey, 1, error));
    std::vector<uint8_t> file = testsupport::readFile(path("s.state"));
    // The offset handed over is that of the part's tag: the length word is at part + 4 and the
    // data begins at part + 8.
    c.damage(file, 28 + get32(file, 16));
    testsupport::writeFile(path("s.state"), file);
    // Neither fill is what a read would leave: any byte written to the record shows, and three
    // bytes of 0xEE differ from both an emptied vector and a full block.
    std::vector<uint8_t> back(consolestate::kRecordSize, 0xEE);
    std::vector<uint8_t> addOn(3, 0xEE);
    EXPECT_FALSE(statefile::Read(path("s.state").c_str(), back.data(), c.takesAddOn ? &addOn : nullptr, kKey, kGame, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(back, std::vector<uint8_t>(consolestate::kRecordSize, 0xEE));
    EXPECT_EQ(addOn, std::vector<uint8_t>(3, 0xEE));
}

// The closing lambda makes each name the test's suffix, so names must be unique and hold no spaces
// or punctuation. Cut keeps the tag and half of the length word.
INSTANTIATE_TEST_SUITE_P(
    AddOnPart, DamagedParts,
    testing::Values(
        PartCase{"BitFlipped", [](std::vector<uint8_t>& f, size_t p) { f[p + 8 + (f.size() - p) / 2] ^= 0x04; },
                 "the state file fails its checksum"},
        PartCase{"LastByteChanged", [](std::vector<uint8_t>& f, size_t) { f.back() ^= 0xFF; }, "fails its checksum"},
        PartCase{"TagChanged", [](std::vector<uint8_t>& f, size_t p) { f[p + 1] ^= 0x01; }, "fails its checksum"},
        PartCase{"Truncated", [](std::vector<uint8_t>& f, size_t) { f.pop_back(); }, "fails its checksum"},
        PartCase{"Appended", [](std::vector<uint8_t>& f, size_t) { f.push_back(0); }, "fails its checksum"},
        PartCase{"LengthHuge",
                 [](std::vector<uint8_t>& f, size_t p)
                 {
                     // The file really grows to the length it claims, so the two agree and size is
                     // the reason expected, although the checksum no longer fits either.
                     f.resize(p + 8 + 4000000);
                     put32(f, p + 4, 4000000);
                 },
                 "larger than any state file"},
        PartCase{"Cut", [](std::vector<uint8_t>& f, size_t p) { f.resize(p + 6); }, "fails its checksum"},
        PartCase{"NoChecksum", [](std::vector<uint8_t>& f, size_t) { put32(f, 8, 0); }, "checksum"},
        PartCase{"AnotherGamesBlock", [](std::vector<uint8_t>&, size_t) {}, "the add-on's part belongs to another game",
                 kOtherGame},
        PartCase{"AReaderThatTakesNoAddOn", [](std::vector<uint8_t>&, size_t) {}, "holds the add-on's part", kGame,
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// A version 257 file, as earlier versions wrote it: loads whole, and its own
// checks still refuse damage to its add-on part.
TEST_F(AddOnStateFiles, AnEarlierFileLoadsAndItsDamagedPartIsRefused)
{
    std::vector<uint8_t> file = testsupport::EarlierStateFile(record().data(), block().data(), kKey, 1);
    testsupport::writeFile(path("e.state"), file);
    std::vector<uint8_t> back(consolestate::kRecordSize), addOn;
    std::string error;
    ASSERT_TRUE(statefile::Read(path("e.state").c_str(), back.data(), &addOn, kKey, kGame, error)) << error;
    EXPECT_EQ(back, record());
    EXPECT_EQ(addOn, block());
    file[file.size() - 100] ^= 0x04;
    testsupport::writeFile(path("e.state"), file);
    EXPECT_FALSE(statefile::Read(path("e.state").c_str(), back.data(), &addOn, kKey, kGame, error));
    // Here the message names the add-on's part; in a version 258 file a flipped bit there is
    // reported against the whole state file, as BitFlipped expects.
    EXPECT_EQ(error, "corrupt: the add-on's part fails its checksum");
}

// The block's own checks, as the link and the front end's states meet them.
TEST(AddOnBlock, ChecksNameWhatIsWrong)
{
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message; // null: accepted
    };
    // The length that differs is the one named: the stored word, or the block's own.
    const std::string length = std::to_string(block().size());
    // Case holds bare pointers, so these strings are named locals that outlive the loop; c_str()
    // of a temporary would dangle.
    const std::string stored = "the add-on's part says it has 12 bytes, not " + length;
    const std::string cut = "the add-on's part has " + std::to_string(block().size() - 1) + " bytes, not " + length;
    // Signature, Version, SizeField and Short leave the old sum in place yet expect their own
    // message, so those checks must come before the checksum. Header leaves 10 bytes, too few to
    // be judged by its size word.
    const Case cases[] = {
        {"Whole", [](std::vector<uint8_t>&) {}, nullptr},
        {"Signature", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "not an add-on state"},
        {"Version", [](std::vector<uint8_t>& b) { put32(b, moxstate::kVersionOffset, 2); }, "of version 2"},
        {"SizeField", [](std::vector<uint8_t>& b) { put32(b, moxstate::kSizeOffset, 12); }, stored.c_str()},
        {"Short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }, cut.c_str()},
        {"Header", [](std::vector<uint8_t>& b) { b.resize(10); }, "not an add-on state"},
        {"Flipped", [](std::vector<uint8_t>& b) { b[b.size() - 100] ^= 1; }, "fails its checksum"},
        {"Flags", [](std::vector<uint8_t>& b) { b[moxstate::kFlagsOffset] ^= 1; }, "fails its checksum"},
        {"AnotherGame",
         [](std::vector<uint8_t>& b)
         {
             put32(b, moxstate::kIdentityOffset, kOtherGame);
             // Sealed again so that the identity is the only thing wrong.
             put32(b, moxstate::kChecksumOffset, moxstate::BlockChecksum(b.data(), b.size()));
         },
         "belongs to another game"},
    };
    for (const Case& c : cases)
    {
        // A new block each time, so one case's damage never reaches the next.
        std::vector<uint8_t> b = block();
        c.damage(b);
        std::string error;
        const bool ok = moxstate::CheckBlock(b.data(), b.size(), kGame, error);
        EXPECT_EQ(ok, c.message == nullptr) << c.name << ": " << error;
        if (c.message) { EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error; }
    }
}

} // namespace addon_state_files
