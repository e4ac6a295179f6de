// State files on disk: the header, the round trip, every refusal with its
// message, saves that fail without harming an earlier file, and older saves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include <sys/stat.h>

#include "sarnix/sarnixState.h"
#include "tests/support/EarlierStateFiles.h"
#include "tests/support/Files.h"
#include "utils/Keystream.h"
#include "utils/StateFile.h"

namespace
{

// Key word the files are saved under. The header holds it XORed with 0xA5A5A5A5, and the reader
// must pass the same word: the WrongKey case reads with kKey + 1.
constexpr uint32_t kKey = 0x1F2E3D4Cu;
// The game the reader has loaded, and one of the same key (raw images all
// share the packer's key) that is another game.
constexpr uint32_t kGame = 0x6A11CE00u;
constexpr uint32_t kOtherGame = 0x0DD0BA11u;
// Length of the cartridge the older saves are judged against. A program counter equal to it is
// already one past the last ROM byte and is refused.
constexpr uint32_t kRomLength = 0x20000;
constexpr size_t kRecordSize = consolestate::kRecordSize;

// Reads a little-endian word without a bounds check, so the caller must know that at + 4 bytes
// exist. Each byte is widened to uint32_t before the shift, as a promoted byte moved up by 24
// could run into the sign bit of an int.
uint32_t le32(const std::vector<uint8_t>& d, size_t at)
{
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

// Overwrites four bytes in place, low byte first: 258 becomes 02 01 00 00. The vector is never
// grown, so the word must lie within it.
void putLe32(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A record that compresses like a real one: mostly zero with some structure,
// naming the game `identity` (0: none, as records of earlier versions).
std::vector<uint8_t> sampleRecord(uint32_t frames = 600, uint32_t identity = kGame)
{
    std::vector<uint8_t> r(kRecordSize);
    // One byte in 97 is set, to the low eight bits of i * 7 (byte 97 gets 679, kept as 0xA7). The
    // zeros between them keep the record compressible, without which Write would refuse it.
    for (size_t i = 0; i < r.size(); i += 97)
        r[i] = static_cast<uint8_t>(i * 7);
    // The two named fields go in after the pattern, which could otherwise leave its own bytes in
    // them. Write derives the header's play time from this counter.
    for (size_t i = 0; i < 4; ++i)
        r[consolestate::kFrameCounterOffset + i] = static_cast<uint8_t>(frames >> (8 * i));
    putLe32(r, consolestate::kGameIdentityOffset, identity);
    return r;
}

// Big-endian counterpart of putLe32 for the older save's 68000 fields. Only the low `bytes` bytes
// of v are stored: 0x2704 with 2 gives 27 04.
void putBe(std::vector<uint8_t>& d, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        d[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
}

// An older save image as a running console leaves it: supervisor mode, mask
// 7, the program counter in the cartridge's code; the rest a pattern.
std::vector<uint8_t> oldSaveImage()
{
    std::vector<uint8_t> image(consolestate::kOldSaveSize);
    // The pattern fills the whole image first, and the three fields that ReadOldSave judges are
    // then set over it. In the other order they would hold pattern bytes and the image would be
    // refused.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 13);
    putBe(image, 76, 0x000204, 4); // pc
    putBe(image, 84, 6, 4);        // interrupt level
    // 0x2000 is the supervisor bit, 0x0700 the interrupt mask of 7, and 0x0004 the zero flag.
    putBe(image, 90, 0x2704, 2);   // status register
    return image;
}

// GoogleTest builds a new fixture object for each test, so each has its own TempFolder and may
// reuse simple file names. The count of directory entries in AFailedSaveKeepsTheEarlierFile relies
// on this.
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
    // An assertion that stops the test, since the checks below index into the 28-byte header and
    // would read past the end of a shorter file.
    ASSERT_GT(file.size(), 28u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 8),
              (std::vector<uint8_t>{'V', 'L', 'Q', 'T', 0x28, 0x05, 0x19, 0x79}));
    // The checksum runs over the whole file with its own word already filled in, so its result
    // must not depend on what that word holds. The damage cases below rely on the same property
    // when they renew it.
    EXPECT_EQ(le32(file, 8), statefile::FileChecksum(file.data(), file.size()));
    // Zero is the mark of earlier files written before checksums, so a file written now must not
    // carry it here.
    EXPECT_NE(le32(file, 8), 0u);
    EXPECT_EQ(le32(file, 12), kKey ^ 0xA5A5A5A5u);
    // The length counts the compressed payload alone, without the header. This file has no further
    // parts, so the payload reaches its end.
    EXPECT_EQ(le32(file, 16), file.size() - 28);
    EXPECT_EQ(le32(file, 20), 10u); // 600 frames at 60 Hz
    EXPECT_EQ(le32(file, 24), 258u);

    // The filler differs from the record nearly everywhere, so a byte that Read failed to write
    // would show in the comparison.
    std::vector<uint8_t> back(kRecordSize, 0xEE);
    ASSERT_TRUE(statefile::Read(path("a.state").c_str(), back.data(), kKey, kGame, error)) << error;
    EXPECT_EQ(back, record);
}

// The fourth argument of Write picks the frame rate: with 2, 600 frames are 600 / 50 = 12 seconds,
// where the round trip above passes 1 and gets 10.
TEST_F(StateFiles, PlayTimeOfAPalCartridgeCountsFiftyFramesASecond)
{
    std::string error;
    ASSERT_TRUE(statefile::Write(path("pal.state").c_str(), sampleRecord(600).data(), kKey, 2, error));
    EXPECT_EQ(le32(testsupport::readFile(path("pal.state")), 20), 12u);
}

// One way a state file can be refused. The file is first written correctly under kKey, then
// `damage` edits its bytes, and it is read with `readKey` for the game kGame.
struct RefusalCase
{
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    uint32_t readKey;
    // Only a part of the error text is needed here, as the test searches for it within the
    // message.
    const char* message;
    // Stands last with a default, so that the cases about damage can leave it out and name the
    // loaded game.
    uint32_t written = kGame; // the game the record names
};

class Refusals : public StateFiles, public testing::WithParamInterface<RefusalCase>
{
};

// Writes a good file, applies the case's damage and reads it back. The read must fail with the
// case's message and must not have touched the destination.
TEST_P(Refusals, LeaveTheDestinationAndSayWhy)
{
    const RefusalCase& c = GetParam();
    std::string error;
    ASSERT_TRUE(statefile::Write(path("s.state").c_str(), sampleRecord(600, c.written).data(), kKey, 1, error));
    std::vector<uint8_t> file = testsupport::readFile(path("s.state"));
    c.damage(file);
    testsupport::writeFile(path("s.state"), file);
    std::vector<uint8_t> record(kRecordSize, 0xEE);
    EXPECT_FALSE(statefile::Read(path("s.state").c_str(), record.data(), c.readKey, kGame, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // Every byte must still be the filler, so Read may not decode into the caller's record before
    // its last check has passed: a refused load leaves the running game's data alone.
    EXPECT_EQ(record, std::vector<uint8_t>(kRecordSize, 0xEE));
}

// The messages also pin the order of the checks. UnknownVersion and OversizedPayload leave the
// checksum stale yet expect their own message, so those checks come before it. Bytes after the
// payload are where further parts stand, so a length that is too short, or an appended byte,
// passes the length check and is caught by the checksum; a length that is too long promises bytes
// the file lacks and is refused as such.
INSTANTIATE_TEST_SUITE_P(
    Damage, Refusals,
    testing::Values(
        RefusalCase{"WrongKey", [](std::vector<uint8_t>&) {}, kKey + 1, "the state belongs to another game (it was saved with another cartridge's key)"},
        RefusalCase{"AnotherGameOfTheSameKey", [](std::vector<uint8_t>&) {}, kKey, "the state belongs to another game (0dd0ba11), not to this one (6a11ce00)", kOtherGame},
        RefusalCase{"LengthOneLong", [](std::vector<uint8_t>& f) { putLe32(f, 16, le32(f, 16) + 1); }, kKey,
                    "wrong length"},
        RefusalCase{"LengthOneShort", [](std::vector<uint8_t>& f) { putLe32(f, 16, le32(f, 16) - 1); }, kKey,
                    "fails its checksum"},
        RefusalCase{"Truncated", [](std::vector<uint8_t>& f) { f.pop_back(); }, kKey, "wrong length"},
        RefusalCase{"Appended", [](std::vector<uint8_t>& f) { f.push_back(0); }, kKey, "fails its checksum"},
        RefusalCase{"PlayTimeChanged", [](std::vector<uint8_t>& f) { f[20] ^= 1; }, kKey, "fails its checksum"},
        RefusalCase{"BadSignature", [](std::vector<uint8_t>& f) { f[5] ^= 1; }, kKey, "bad signature"},
        RefusalCase{"HeaderOnlyPart", [](std::vector<uint8_t>& f) { f.resize(20); }, kKey, "shorter"},
        RefusalCase{"ChecksumMismatch", [](std::vector<uint8_t>& f) { putLe32(f, 8, 0x12345678); }, kKey,
                    "checksum"},
        RefusalCase{"PayloadBitFlipped", [](std::vector<uint8_t>& f) { f[f.size() / 2] ^= 0x10; }, kKey, "checksum"},
        RefusalCase{"UnknownVersion", [](std::vector<uint8_t>& f) { putLe32(f, 24, 0xFFFFFFFFu); }, kKey,
                    "the state file is of version 4294967295, which this version cannot load"},
        RefusalCase{"VersionZero", [](std::vector<uint8_t>& f) { putLe32(f, 24, 0); }, kKey, "of version 0"},
        RefusalCase{"AddOnVersionWithoutItsPart", [](std::vector<uint8_t>& f) { putLe32(f, 24, 257); }, kKey,
                    "holds the add-on's part"},
        RefusalCase{"PayloadCut",
                    [](std::vector<uint8_t>& f)
                    {
                        f.erase(f.end() - 100, f.end());
                        // The length is made to agree with the cut file, so that the length check
                        // passes and the checksum has to catch the loss.
                        putLe32(f, 16, static_cast<uint32_t>(f.size() - 28));
                    },
                    kKey, "checksum"},
        RefusalCase{"UnknownPart",
                    [](std::vector<uint8_t>& f)
                    {
                        // A part is a four-byte tag, a little-endian length and that many bytes.
                        // This one is well formed, 4 bytes long, and only its tag is unknown.
                        const uint8_t part[12] = {'X', 'Y', 'Z', 'W', 4, 0, 0, 0, 1, 2, 3, 4};
                        f.insert(f.end(), std::begin(part), std::end(part));
                        // The checksum is renewed over the longer file, as otherwise it would
                        // refuse the file before the part is looked at. The payload length stays,
                        // so the new bytes count as a part behind the payload.
                        putLe32(f, 8, statefile::FileChecksum(f.data(), f.size()));
                    },
                    kKey, "a part this version does not know"},
        RefusalCase{"PartCutShort",
                    [](std::vector<uint8_t>& f)
                    {
                        // A known tag followed by two of the four length bytes: the file ends
                        // inside the part's own 8-byte heading.
                        const uint8_t part[6] = {'S', 'N', 'D', 'S', 4, 0};
                        f.insert(f.end(), std::begin(part), std::end(part));
                        putLe32(f, 8, statefile::FileChecksum(f.data(), f.size()));
                    },
                    kKey, "a part of the state file is cut short"},
        RefusalCase{"PartLongerThanTheFile",
                    [](std::vector<uint8_t>& f)
                    {
                        // The heading is complete but promises 9 bytes where 2 follow; both
                        // numbers appear in the expected message.
                        const uint8_t part[10] = {'S', 'N', 'D', 'S', 9, 0, 0, 0, 1, 2};
                        f.insert(f.end(), std::begin(part), std::end(part));
                        putLe32(f, 8, statefile::FileChecksum(f.data(), f.size()));
                    },
                    kKey, "wrong length: the sound's part promises 9 bytes, the file holds 2"},
        RefusalCase{"OversizedPayload",
                    [](std::vector<uint8_t>& f)
                    {
                        // The payload area becomes one byte longer than a whole record, padded
                        // with zeros. With the length field set to match, only the upper limit on
                        // the payload can refuse it.
                        f.resize(28 + kRecordSize + 1, 0);
                        putLe32(f, 16, static_cast<uint32_t>(kRecordSize + 1));
                    },
                    kKey, "payload length"}),
    [](const auto& info) { return std::string(info.param.name); });

// Files of the earlier versions load as they did, with their own check: a
// version 256 file with the payload's rolling checksum or with 0 (written
// before checksums), and a version 257 file with the add-on's part.
TEST_F(StateFiles, FilesOfTheEarlierVersionsStillLoad)
{
    std::string error;
    const std::vector<uint8_t> written = sampleRecord();
    std::vector<uint8_t> block(moxstate::kBlockSize);
    std::copy(std::begin(moxstate::kSignature), std::end(moxstate::kSignature), block.begin());
    putLe32(block, moxstate::kVersionOffset, moxstate::kVersion);
    putLe32(block, moxstate::kSizeOffset, uint32_t(moxstate::kBlockSize));
    putLe32(block, moxstate::kIdentityOffset, kGame);
    // The block's checksum goes in last because it covers the fields set above; its own word is
    // still zero while it is computed.
    putLe32(block, moxstate::kChecksumOffset, moxstate::BlockChecksum(block.data(), block.size()));
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        bool addOn;
    };
    // The second argument is the add-on's block, or null for a version 256 file. The final false
    // leaves the checksum word at 0.
    const Case cases[] = {{"256", testsupport::EarlierStateFile(written.data(), nullptr, kKey, 1), false},
                          {"256 before checksums", testsupport::EarlierStateFile(written.data(), nullptr, kKey, 1, false), false},
                          {"257", testsupport::EarlierStateFile(written.data(), block.data(), kKey, 1), true}};
    for (const Case& c : cases)
    {
        testsupport::writeFile(path("c.state"), c.file);
        // `sound` starts with three bytes so that finding it empty afterwards proves that Read
        // cleared it, rather than left it alone.
        std::vector<uint8_t> record(kRecordSize), addOn, sound(3);
        EXPECT_TRUE(statefile::Read(path("c.state").c_str(), record.data(), &addOn, &sound, kKey, kGame, error)) << c.name << ": " << error;
        EXPECT_EQ(record, written) << c.name;
        EXPECT_EQ(addOn.empty(), !c.addOn) << c.name;
        EXPECT_TRUE(sound.empty()) << c.name << ": no earlier file holds the sound's part";
        // Their own check still refuses a flipped bit of the payload.
        std::vector<uint8_t> damaged = c.file;
        // Byte 40 is the thirteenth byte of the payload, which begins at 28.
        damaged[40] ^= 0x02;
        testsupport::writeFile(path("c.state"), damaged);
        // The file without a checksum is the exception: nothing in it can reveal the flip, so it
        // is expected to load. The name is compared as a std::string because two char pointers
        // would compare by address.
        EXPECT_EQ(statefile::Read(path("c.state").c_str(), record.data(), &addOn, kKey, kGame, error), c.name == std::string("256 before checksums"))
            << c.name;
    }
}

// Two opposite flips of one bit 32 * k bytes apart cancel in the rolling
// checksum of the earlier versions; every one of a thousand such pairs is
// refused in a file written now.
TEST_F(StateFiles, TwoBitFlipsThatCancelInTheOldChecksumAreRefused)
{
    std::string error;
    ASSERT_TRUE(statefile::Write(path("t.state").c_str(), sampleRecord().data(), kKey, 1, error)) << error;
    const std::vector<uint8_t> good = testsupport::readFile(path("t.state"));
    // A fixed seed makes the same pairs come up in every run, so a failure can be repeated.
    std::mt19937 rng(182);
    std::vector<uint8_t> record(kRecordSize);
    int cases = 0;
    while (cases < 1000)
    {
        // Leaves at least 32 bytes after `first`, so the modulus on the next line is never zero.
        // In a file of 1028 bytes `first` is 28 to 995; from 995 the one step possible, (1027 -
        // 995) / 32 = 1, leads to 1027, the last byte.
        const size_t first = 28 + rng() % (good.size() - 28 - 32);
        const size_t second = first + 32 * (1 + rng() % ((good.size() - 1 - first) / 32));
        const int bit = int(rng() % 8);
        const uint8_t mask = uint8_t(1u << bit);
        // Opposite flips: a 0 that becomes 1 and a 1 that becomes 0.
        if (second >= good.size() || (good[first] & mask) == (good[second] & mask)) continue;
        std::vector<uint8_t> file = good;
        file[first] ^= mask;
        file[second] ^= mask;
        // Proves the premise before the refusal is tested: the old checksum, taken over the
        // payload alone, must be the same for both files. Without this a pair it would have caught
        // anyway could pass as evidence.
        ASSERT_EQ(consolestate::RollingChecksum(file.data() + 28, file.size() - 28, 0),
                  consolestate::RollingChecksum(good.data() + 28, good.size() - 28, 0))
            << "the pair at " << first << " and " << second << " is not one the old checksum misses";
        testsupport::writeFile(path("t.state"), file);
        EXPECT_FALSE(statefile::Read(path("t.state").c_str(), record.data(), kKey, kGame, error)) << first << ", " << second << ", bit " << bit;
        ++cases;
    }
}

// Records of earlier versions name no game: only the key word tells theirs.
TEST_F(StateFiles, AStateThatNamesNoGameLoadsAsBefore)
{
    std::string error;
    const std::vector<uint8_t> earlier = sampleRecord(600, 0);
    ASSERT_TRUE(statefile::Write(path("e.state").c_str(), earlier.data(), kKey, 1, error));
    std::vector<uint8_t> record(kRecordSize);
    // The record's identity is 0 while the reader names kGame. Zero means that no game is named,
    // so it must not be taken for a mismatch; the key word still has to agree.
    ASSERT_TRUE(statefile::Read(path("e.state").c_str(), record.data(), kKey, kGame, error)) << error;
    EXPECT_EQ(record, earlier);
}

TEST_F(StateFiles, AnythingButARegularFileIsRefusedWithoutWaiting)
{
    const std::string pipe = path("pipe.state");
    // Nobody opens the pipe for writing, so a plain blocking open for reading would wait forever
    // and hang the test instead of failing it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct Case
    {
        std::string path;
        const char* reason;
    };
    // /dev/zero never reaches an end, so a reader that went by the data instead of the file's type
    // would not finish either.
    const Case cases[] = {{path("none.state"), "No such file or directory"},
                          {folder.root().string(), "it is a folder, not a file"},
                          {pipe, "it is a named pipe, not a file"},
                          {"/dev/zero", "it is a device, not a file"}};
    std::vector<uint8_t> record(kRecordSize), image(consolestate::kOldSaveSize);
    std::string error;
    for (const Case& c : cases)
    {
        EXPECT_FALSE(statefile::Read(c.path.c_str(), record.data(), kKey, kGame, error)) << c.path;
        EXPECT_EQ(error, c.reason) << c.path;
        // Both readers must give the same reason for the same name, and HasSignature must answer
        // false without waiting as well.
        EXPECT_FALSE(statefile::ReadOldSave(c.path.c_str(), 0, kRomLength, image.data(), error)) << c.path;
        EXPECT_EQ(error, c.reason) << c.path;
        EXPECT_FALSE(statefile::HasSignature(c.path.c_str())) << c.path;
    }
    EXPECT_FALSE(statefile::Read(nullptr, record.data(), kKey, kGame, error));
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
    // The earlier save must be intact byte for byte, so Write may not open it for overwriting
    // before it knows that the new data fits.
    EXPECT_EQ(testsupport::readFile(path("keep.state")), before);
    // Counts the folder's entries: one is keep.state itself, and a leftover from the failed save
    // would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.root()), {}), 1)
        << "a temporary file was left behind";
}

// A save writes a regular file or a new one; whatever else the name is stays as it was.
TEST_F(StateFiles, ASaveReplacesOnlyARegularFile)
{
    const std::string target = path("target.state");
    testsupport::writeFile(target, std::vector<uint8_t>{1, 2, 3});
    ASSERT_EQ(symlink(target.c_str(), path("link.state").c_str()), 0);
    // This link points to a name that does not exist. A save that followed it would create that
    // file, which the last check of the test looks for.
    ASSERT_EQ(symlink(path("nowhere").c_str(), path("dangling.state").c_str()), 0);
    ASSERT_EQ(mkfifo(path("pipe.state").c_str(), 0600), 0);
    std::filesystem::create_directory(path("folder.state"));
    struct Case
    {
        std::string path;
        const char* reason; // null: written
    };
    const Case cases[] = {
        {path("link.state"), "cannot write: it is a symbolic link, not a file"},
        {path("dangling.state"), "cannot write: it is a symbolic link, not a file"},
        {path("pipe.state"), "cannot write: it is a named pipe, not a file"},
        {path("folder.state"), "cannot write: it is a folder, not a file"},
        {"/dev/null", "cannot write: it is a device, not a file"},
        {target, nullptr},
        {path("new.state"), nullptr},
    };
    const std::vector<uint8_t> record = sampleRecord();
    for (const Case& c : cases)
    {
        // lstat describes the link itself rather than its target. Its result is not checked here
        // because new.state does not exist yet; `before` is used only for the refused names, which
        // all exist.
        struct stat before{};
        lstat(c.path.c_str(), &before);
        std::string error;
        const bool written = statefile::Write(c.path.c_str(), record.data(), kKey, 1, error);
        struct stat after{};
        ASSERT_EQ(lstat(c.path.c_str(), &after), 0) << c.path;
        if (c.reason == nullptr)
        {
            EXPECT_TRUE(written) << c.path << ": " << error;
            EXPECT_TRUE(S_ISREG(after.st_mode)) << c.path;
            continue;
        }
        EXPECT_FALSE(written) << c.path;
        EXPECT_EQ(error, c.reason) << c.path;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.path;
        // The same inode shows that the name still stands for the same object, not for another of
        // the same type put in its place.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.path;
    }
    EXPECT_EQ(testsupport::readFile(path("nowhere")).size(), 0u) << "the link's target was created";
}

TEST_F(StateFiles, ASaveIntoAMissingFolderFails)
{
    std::string error;
    // Write does not create the folders on the way to its file; it fails and says something in
    // `error`.
    EXPECT_FALSE(
        statefile::Write(path("no/such/folder.state").c_str(), sampleRecord().data(), kKey, 1, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(StateFiles, OlderSavesMustHaveTheirExactLength)
{
    std::vector<uint8_t> image(consolestate::kOldSaveSize);
    std::string error;
    std::vector<uint8_t> file = oldSaveImage();
    file.pop_back();
    testsupport::writeFile(path("short.sav"), file);
    EXPECT_FALSE(statefile::ReadOldSave(path("short.sav").c_str(), 0, kRomLength, image.data(), error));
    // The message gives both sizes: the file is one byte short of the 141163 an older save has.
    EXPECT_EQ(error, "not a state file: 141162 bytes, with neither a state file's signature nor an older save's 141163 bytes");
}

TEST_F(StateFiles, OlderSavesAreUnscrambledWithTheWord)
{
    const std::vector<uint8_t> plain = oldSaveImage();
    std::vector<uint8_t> scrambled = plain;
    // Scrambles in place with the word 0xCAFE; ReadOldSave has to be given the same word to get
    // the plain image back.
    Keystream(0xCAFE).apply(scrambled.data(), scrambled.size());
    testsupport::writeFile(path("old.sav"), scrambled);
    testsupport::writeFile(path("plain.sav"), plain);

    std::vector<uint8_t> image(consolestate::kOldSaveSize);
    std::string error;
    ASSERT_TRUE(statefile::ReadOldSave(path("old.sav").c_str(), 0xCAFE, kRomLength, image.data(), error)) << error;
    EXPECT_EQ(image, plain);
    // With the word 0 the file is taken as it stands, unscrambled.
    ASSERT_TRUE(statefile::ReadOldSave(path("plain.sav").c_str(), 0, kRomLength, image.data(), error)) << error;
    EXPECT_EQ(image, plain);
}

// A file of the older save's size is a console's state only with its marks:
// random bytes, a cleared file or an image no running console leaves behind
// are refused, and the destination stays as it was.
struct OldSaveCase
{
    // One image of the right size. `make` edits a valid image from oldSaveImage, so a case that
    // changes one field is refused for that field alone.
    const char* name;
    std::function<void(std::vector<uint8_t>&)> make;
    const char* reason; // nullptr: it loads
};

class OlderSaveMarks : public StateFiles, public testing::WithParamInterface<OldSaveCase>
{
};

// A case without a reason must load exactly the bytes of the file. The others must fail with the
// full message, the reason in brackets, and leave the destination's filler untouched.
TEST_P(OlderSaveMarks, TellAStateFromAnyFileOfItsSize)
{
    const OldSaveCase& c = GetParam();
    std::vector<uint8_t> file = oldSaveImage();
    c.make(file);
    testsupport::writeFile(path("o.sav"), file);
    std::vector<uint8_t> image(consolestate::kOldSaveSize, 0xEE);
    std::string error;
    const bool read = statefile::ReadOldSave(path("o.sav").c_str(), 0, kRomLength, image.data(), error);
    if (c.reason == nullptr)
    {
        EXPECT_TRUE(read) << error;
        EXPECT_EQ(image, file);
        return;
    }
    EXPECT_FALSE(read);
    EXPECT_EQ(error, std::string("not a state: it has an older save's size but not its marks (") + c.reason + ")");
    EXPECT_EQ(image, std::vector<uint8_t>(consolestate::kOldSaveSize, 0xEE));
}

// The accepted program counters are even and lie in the cartridge behind its header or in work
// RAM: 0x000204 and 0xFF8000 load, while 0x000180, the odd 0x000205 and 0x020000, the first
// address past this cartridge, do not. The all-zero image passes on its status register and
// interrupt level, and is refused for its program counter.
INSTANTIATE_TEST_SUITE_P(
    Images, OlderSaveMarks,
    testing::Values(
        OldSaveCase{"ARunningConsoles", [](std::vector<uint8_t>&) {}, nullptr},
        OldSaveCase{"CodeInWorkRam", [](std::vector<uint8_t>& f) { putBe(f, 76, 0xFF8000, 4); }, nullptr},
        OldSaveCase{"UserModeWithNoMask", [](std::vector<uint8_t>& f) { putBe(f, 90, 0x0000, 2); }, nullptr},
        OldSaveCase{"Zeros", [](std::vector<uint8_t>& f) { std::fill(f.begin(), f.end(), 0); },
                    "its 68000 program counter (0x000000) points where no game's code runs"},
        OldSaveCase{"RandomBytes",
                    [](std::vector<uint8_t>& f)
                    {
                        std::mt19937 rng(11);
                        for (uint8_t& b : f) b = static_cast<uint8_t>(rng());
                        // Fixes the status register so that the message has a known number. The
                        // 68000 defines only the bits in 0xA71F, and 0x4DEF sets 0x48E0 beyond
                        // them.
                        putBe(f, 90, 0x4DEF, 2);
                    },
                    "its 68000 status register (0x4DEF) sets bits the processor does not have"},
        OldSaveCase{"InterruptLevelEight", [](std::vector<uint8_t>& f) { putBe(f, 84, 8, 4); }, "its 68000 interrupt level (8) is not 0 to 7"},
        OldSaveCase{"OddProgramCounter", [](std::vector<uint8_t>& f) { putBe(f, 76, 0x000205, 4); },
                    "its 68000 program counter (0x000205) points where no game's code runs"},
        OldSaveCase{"ProgramCounterInTheHeader", [](std::vector<uint8_t>& f) { putBe(f, 76, 0x000180, 4); },
                    "its 68000 program counter (0x000180) points where no game's code runs"},
        OldSaveCase{"ProgramCounterPastThisCartridge", [](std::vector<uint8_t>& f) { putBe(f, 76, kRomLength, 4); },
                    "its 68000 program counter (0x020000) points where no game's code runs"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
