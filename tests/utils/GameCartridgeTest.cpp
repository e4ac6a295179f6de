// A person's cartridge file as the app takes it: the console's and the
// add-on's headers read as the console and the add-on's boot programs read
// them, and the file checked and named before anything runs it.
#include "utils/GameCartridge.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/RefusedCartridges.h"
#include "utils/CLoader.h"
#include "utils/CartridgeHeader.h"
#include "utils/CartridgePacker.h"

namespace
{
constexpr size_t kRomSize = 0x2000;

// The value goes in big-endian, the order the 68000 reads: the first byte is shifted down by 24,
// so 0x3F0 becomes 00 00 03 F0. Nothing checks the range, so at + 3 must lie inside the image.
void PutLong(std::vector<uint8_t>& rom, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) rom[at + i] = uint8_t(value >> (24 - 8 * i));
}

// The field is filled to its full size: a shorter text is padded with spaces, a longer one is cut,
// and no terminating zero is written. An empty text therefore blanks the field.
void PutText(std::vector<uint8_t>& rom, size_t at, size_t size, const std::string& text)
{
    for (size_t i = 0; i < size; ++i) rom[at + i] = i < text.size() ? uint8_t(text[i]) : ' ';
}

// A small add-on cartridge: its start at 0x3F0 and a program the header names.
std::vector<uint8_t> AddOnRom()
{
    // The filler is not zero, so a field that no line below sets holds a large value: the long at
    // 0x1A4 reads 0x4E4E4E4E.
    std::vector<uint8_t> rom(kRomSize, 0x4E);
    PutLong(rom, 0, 0x00FFFE00);
    PutLong(rom, 4, 0x3F0);
    PutText(rom, kSystemNameOffset, kSystemNameSize, "DRAVONA MOX");
    PutText(rom, kDomesticNameOffset, kHeaderNameSize, "ADD-ON  TEST");
    PutText(rom, kOverseasNameOffset, kHeaderNameSize, "  ADD-ON   TEST  ");
    // A zero checksum word asks for no checksum, so the range end at 0x1A4, still 0x4E4E4E4E, is
    // not held against the image.
    rom[0x18E] = rom[0x18F] = 0;
    // The first five are source, destination, length, master entry and slave entry. The program
    // takes 0x400 bytes from 0x1000 and so ends at 0x1400, well inside the 0x2000-byte image.
    const uint32_t fields[] = {0x1000, 0x06000000, 0x400, 0x06000000, 0x06000004, 0x06000000, 0x06000000};
    for (size_t i = 0; i < 7; ++i) PutLong(rom, kAddOnHeaderOffset + 0x14 + 4 * i, fields[i]);
    return rom;
}

std::string Write(const testsupport::TempFolder& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = folder.path(name);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file, so the path can be read as soon as it is returned. A file already there under that
    // name is overwritten.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Packing succeeds even for images that the loaders' check refuses, such as one whose add-on
// header names no program. That lets the tests below hide a bad image inside a well-formed blob.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& rom, const std::string& name)
{
    CartridgePackOptions options;
    options.gameName = name;
    std::vector<uint8_t> blob;
    std::string error;
    EXPECT_TRUE(PackCartridge(rom.data(), uint32_t(rom.size()), options, blob, error)) << error;
    return blob;
}

TEST(CartridgeHeader, TheAddOnHeaderIsJudgedByTheBootProgramsRules)
{
    struct Case
    {
        const char* what;
        size_t at;
        uint32_t value;
        const char* reason; // empty: accepted
    };
    // Each row overwrites one long of a fresh good image. A source of 0x3FFF00 plus 0x400 bytes
    // ends at 0x400300, past 4 MiB. A length of 0x40002 from 0x1000 ends at 0x41002, beyond this
    // small image, yet the memory's reason is expected: the ROM rule is not measured against the
    // image's own size. A destination of 0x0603FF00 plus 0x400 runs 0x300 bytes past 0x06040000,
    // where the 256 KiB end.
    const Case cases[] = {
        {"as made", 0x3D4, 0x1000, ""},
        {"an odd length rounds up", 0x3DC, 0x3FF, ""},
        {"no length", 0x3DC, 0, "names no program"},
        // Rounded up to a word in 64 bits: the largest length is too long, never none.
        {"the largest length", 0x3DC, 0xFFFFFFFF, "the add-on's program (0x100000000 bytes at 0x1000) lies outside the ROM"},
        {"an odd source", 0x3D4, 0x1001, "odd offset"},
        {"a source past the ROM", 0x3D4, 0x3FFF00, "outside the ROM"},
        {"more than its memory", 0x3DC, 0x40002, "does not fit its 256 KiB memory"},
        {"past the end of its memory", 0x3D8, 0x0603FF00, "does not fit its 256 KiB memory"},
        {"a master entry off the bus", 0x3E0, 0x04000000, "master entry (0x4000000)"},
        {"an odd slave entry", 0x3E4, 0x06000011, "slave entry"},
        {"a slave entry in ROM", 0x3E4, 0x22000400, ""},
        {"a checksum range below its start", 0x1A4, 0x1FF, "checksum's range"},
        {"a checksum range past the window", 0x1A4, 0x400000, "checksum's range"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> rom = AddOnRom();
        PutLong(rom, c.at, c.value);
        // With the word left at zero the range end is not judged, as the other rows show, and the
        // last two rows would test nothing.
        if (c.at == 0x1A4) rom[0x18F] = 1; // the checksum is asked for
        std::string reason;
        bool checksum = false;
        const bool accepted = CheckAddOnHeader(rom.data(), rom.size(), reason, &checksum);
        EXPECT_EQ(accepted, c.reason[0] == '\0') << c.what << ": " << reason;
        if (!accepted) { EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason; }
        // The flag tells a refusal over the checksum's range from the other refusals; it must stay
        // false for those and for accepted images.
        EXPECT_EQ(checksum, c.at == 0x1A4 && !accepted) << c.what;
    }
    std::string reason;
    // One byte less than the header needs: the size passed in counts, not the bytes that happen to
    // follow in memory.
    EXPECT_FALSE(CheckAddOnHeader(AddOnRom().data(), kAddOnHeaderEnd - 1, reason));
    EXPECT_NE(reason.find("ends before"), std::string::npos) << reason;
}

TEST(CartridgeHeader, ARawImageMustStartThe68000InsideItselfAndNamesComeFromTheHeader)
{
    std::vector<uint8_t> rom = AddOnRom();
    std::string reason;
    EXPECT_TRUE(CheckRawImage(rom.data(), rom.size(), reason)) << reason;
    EXPECT_FALSE(CheckRawImage(rom.data(), 0xFF, reason));
    EXPECT_NE(reason.find("vector table (255 of 256 bytes)"), std::string::npos) << reason;
    PutLong(rom, 4, 0x3F1);
    EXPECT_FALSE(CheckRawImage(rom.data(), rom.size(), reason));
    EXPECT_NE(reason.find("odd address"), std::string::npos) << reason;
    // The first address after the image's last byte. It is even, so the rule on odd addresses
    // cannot refuse it first.
    PutLong(rom, 4, uint32_t(kRomSize));
    EXPECT_FALSE(CheckRawImage(rom.data(), rom.size(), reason));
    EXPECT_NE(reason.find("outside the image"), std::string::npos) << reason;
    // Even addresses again: both ends of the forbidden range and the header's first byte. 0x1FE is
    // the last even address below 0x200, which is accepted further down.
    for (uint32_t start : {0x0u, 0x100u, 0x1FEu})
    {
        PutLong(rom, 4, start);
        EXPECT_FALSE(CheckRawImage(rom.data(), rom.size(), reason)) << start;
        EXPECT_NE(reason.find("points into the vector table or the header"), std::string::npos) << reason;
    }
    PutLong(rom, 4, 0x200);
    EXPECT_TRUE(CheckRawImage(rom.data(), rom.size(), reason)) << reason;
    // The header's ROM end is never a reason: real headers state ends short
    // of, past or far past their image, the window's last byte or none.
    for (uint32_t romEnd : {uint32_t(kRomSize - 1), uint32_t(kRomSize), uint32_t(kRomSize + 1), 0x7FFFFu, 0xFFFFFu, 0x3FFFFEu,
                            0x3FFFFFu, 0x400000u, 0xFFFFFFFFu, 0u})
    {
        PutLong(rom, kRomEndOffset, romEnd);
        EXPECT_TRUE(CheckRawImage(rom.data(), rom.size(), reason)) << std::hex << romEnd << ": " << reason;
        // A cut image passes too: the start at 0x200 (512) still lies inside 1000 bytes, whatever
        // end the header states.
        EXPECT_TRUE(CheckRawImage(rom.data(), 1000, reason)) << std::hex << romEnd << ": " << reason;
    }

    rom = AddOnRom();
    EXPECT_TRUE(NamesAddOn(rom.data(), rom.size()));
    // The cut leaves "DRAVONA " and drops the part that sets the add-on's name apart from the
    // console's, so the image must not count as the add-on's.
    EXPECT_FALSE(NamesAddOn(rom.data(), kSystemNameOffset + 8));
    // Outer spaces are trimmed and inner runs become one space. Both name fields reduce to the
    // same text, so this line alone does not tell which one was read.
    EXPECT_EQ(HeaderGameName(rom.data(), rom.size()), "ADD-ON TEST");
    rom[kOverseasNameOffset + 4] = 0x07; // not text: the domestic name stands
    EXPECT_EQ(HeaderGameName(rom.data(), rom.size()), "ADD-ON TEST");
    // The overseas name is still damaged from the step above, so now neither field holds a usable
    // name and the result is empty.
    rom[kDomesticNameOffset] = 0xC3;
    EXPECT_EQ(HeaderGameName(rom.data(), rom.size()), "");
    PutText(rom, kSystemNameOffset, kSystemNameSize, "DRAVONA KAVRIM");
    EXPECT_FALSE(NamesAddOn(rom.data(), rom.size()));
}

// Whatever the system name says, an image laid out as the add-on's cartridges
// are (its start right after the add-on's header, comparing the add-on's
// identification) is made for the add-on, and its add-on header is checked.
TEST(CartridgeHeader, AnImageLaidOutForTheAddOnIsOneWhateverItsSystemName)
{
    const uint8_t compare[] = {0x0C, 0xB9, 0x4D, 0x41, 0x52, 0x53, 0x00, 0xA1, 0x30, 0xEC}; // cmp.l #id, 0xA130EC
    struct Case
    {
        const char* what;
        uint32_t start;
        size_t compareAt; // 0: no compare
        bool laidOut;
    };
    // The search for the compare begins at the start address and covers less than 0x800 bytes:
    // 0x500 is 0x110 bytes in and counts, while 0xBF0 is already too far. The last row has the
    // compare at its start, but a start other than 0x3F0 rules it out.
    const Case cases[] = {
        {"the compare first", 0x3F0, 0x3F0, true},
        {"the compare further on", 0x3F0, 0x500, true},
        {"the compare past the start-up code", 0x3F0, 0x3F0 + 0x800, false},
        {"no compare", 0x3F0, 0, false},
        {"another start", 0x400, 0x400, false},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> rom = AddOnRom();
        // With the add-on's name gone, the layout alone decides, which is why both functions below
        // must give the same answer.
        PutText(rom, kSystemNameOffset, kSystemNameSize, "ANOTHER SYSTEM");
        PutLong(rom, 4, c.start);
        if (c.compareAt) std::copy(std::begin(compare), std::end(compare), rom.begin() + long(c.compareAt));
        EXPECT_EQ(LaidOutForAddOn(rom.data(), rom.size()), c.laidOut) << c.what;
        EXPECT_EQ(MadeForAddOn(rom.data(), rom.size()), c.laidOut) << c.what;
        // The damage shows whether the add-on's header is read at all: an image laid out for the
        // add-on is refused for it, and the others pass with the same damage.
        PutLong(rom, 0x3DC, 0); // the add-on's header names no program
        std::string reason;
        EXPECT_EQ(CheckCartridgeImage(rom.data(), rom.size(), reason), !c.laidOut) << c.what;
        if (c.laidOut) { EXPECT_EQ(reason, "it is laid out for the add-on, but the add-on's header names no program (length 0)") << c.what; }
    }
}

// The table every loader and the packer share: the loaders' reading refuses
// each in one sentence that names the file.
TEST(GameCartridge, TheSharedTableOfRefusedCartridgesIsRefusedByTheLoadersCheck)
{
    testsupport::TempFolder folder("game-cartridge-table");
    for (const testsupport::RefusedCartridge& c : testsupport::RefusedCartridges())
    {
        ASSERT_FALSE(c.bytes.empty()) << c.file;
        const std::string path = Write(folder, c.file, c.bytes);
        GameCartridge game;
        std::string error;
        EXPECT_FALSE(ReadGameCartridge(path, game, error)) << c.file;
        // The whole message is compared, so a change of wording in the loaders' check has to be
        // made in the shared table too.
        EXPECT_EQ(error, path + ": " + c.reason) << c.file;
    }
}

TEST(GameCartridge, ARawImageStaysRawUnderItsNameAndABlobGivesBackItsImage)
{
    testsupport::TempFolder folder("game-cartridge");
    const std::vector<uint8_t> rom = AddOnRom();
    GameCartridge raw, packed;
    std::string error;
    ASSERT_TRUE(ReadGameCartridge(Write(folder, "raw.bin", rom), raw, error)) << error;
    EXPECT_FALSE(raw.packed);
    EXPECT_EQ(raw.rom, rom);
    EXPECT_TRUE(raw.blob.empty()) << "a raw image is loaded as it is, never packed";
    // File() gives back what was read from disk: the image for a raw file, the blob for a packed
    // one.
    EXPECT_EQ(raw.File(), rom);
    EXPECT_EQ(raw.name, "ADD-ON TEST");
    // A name is cut to 47 characters, not refused.
    EXPECT_EQ(LoadableGameName(std::string(60, 'N')), std::string(47, 'N'));

    ASSERT_TRUE(ReadGameCartridge(Write(folder, "game.blob", Pack(rom, "STORED NAME")), packed, error)) << error;
    EXPECT_TRUE(packed.packed);
    EXPECT_EQ(packed.rom, rom);
    EXPECT_EQ(packed.File(), packed.blob);
    EXPECT_EQ(packed.name, "ADD-ON TEST") << "the header's name before the blob's";

    // Without a name in the header: the blob's, else the file's own.
    std::vector<uint8_t> nameless = rom;
    // One write blanks both names, which relies on the overseas field following the domestic one
    // directly.
    PutText(nameless, kDomesticNameOffset, 2 * kHeaderNameSize, "");
    ASSERT_TRUE(ReadGameCartridge(Write(folder, "nameless.blob", Pack(nameless, "STORED NAME")), packed, error)) << error;
    EXPECT_EQ(packed.name, "STORED NAME");
    // Just the last extension is dropped, so the dot inside the name survives.
    ASSERT_TRUE(ReadGameCartridge(Write(folder, "my game.v2.bin", nameless), raw, error)) << error;
    EXPECT_EQ(raw.name, "my game.v2");
}

TEST(GameCartridge, FilesTheAppCannotRunAreRefusedWithOneSentenceNamingThem)
{
    testsupport::TempFolder folder("game-cartridge-refused");
    std::vector<uint8_t> badAddOn = AddOnRom();
    PutLong(badAddOn, 0x3DC, 0);
    std::vector<uint8_t> damaged = Pack(AddOnRom(), "DAMAGED");
    // An exclusive or with a nonzero value is sure to change the byte, whatever the packer put
    // there.
    damaged[damaged.size() - 3] ^= 0x5A;
    const std::string text = "not a game, only words, and more words than a vector table holds\n";
    std::vector<uint8_t> intoHeader = AddOnRom();
    // 0x180 lies between the vector table and 0x200. Packed below, it shows that the reset vector
    // is checked on the unpacked image as well.
    PutLong(intoHeader, 4, 0x180);
    // Nobody ever writes to this pipe, so a reader that simply opened it would wait forever;
    // /dev/zero below would never end. Both have to be refused by their kind before any reading.
    const std::string pipe = folder.path("pipe.bin");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct Case
    {
        std::string path;
        const char* reason;
    };
    // The files are written while this table is built, so they all exist before the first one is
    // read.
    const Case cases[] = {
        {folder.path("missing.bin"), "No such file or directory"},
        {folder.root().string(), "it is a folder, not a file"},
        {Write(folder, "empty.bin", {}), "the file is empty"},
        {Write(folder, "large.bin", std::vector<uint8_t>(kCartridgeCapacity + 1)), "larger than the 4 MiB cartridge buffer"},
        {Write(folder, "text.bin", std::vector<uint8_t>(text.begin(), text.end())), "not a cartridge: it is too short to hold the 68000's vector table"},
        {Write(folder, "damaged.blob", damaged), "not a cartridge: the loader refused it: "},
        {Write(folder, "addon.bin", badAddOn), "its header names the add-on, but the add-on's header names no program"},
        {Write(folder, "addon.blob", Pack(badAddOn, "ADD-ON")), "its header names the add-on, but"},
        {pipe, "it is a named pipe, not a file"},
        {"/dev/zero", "it is a device, not a file"},
        {Write(folder, "zeros.bin", std::vector<uint8_t>(128 * 1024)), "not a cartridge: its reset vector (0x0) points into the vector table or the header"},
        {Write(folder, "header.blob", Pack(intoHeader, "HEADER")), "not a cartridge: its reset vector (0x180) points into the vector table or the header"},
    };
    for (const Case& c : cases)
    {
        GameCartridge game;
        std::string error;
        EXPECT_FALSE(ReadGameCartridge(c.path, game, error)) << c.path;
        // rfind with position 0 tests for a prefix: the message must begin with the path.
        EXPECT_EQ(error.rfind(c.path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// Damaged raw images and blobs: each is taken or refused with a sentence, never more.
TEST(GameCartridge, DamagedFilesAreTakenOrRefusedWithoutFault)
{
    const char* env = std::getenv("VR_GAME_CARTRIDGE_FUZZ_RUNS");
    // A value that is not a number reads as 0 and is raised to 1, so at least one run takes place.
    const int runs = env ? std::max(1, std::atoi(env)) : 150;
    testsupport::TempFolder folder("game-cartridge-fuzz");
    const std::vector<uint8_t> sources[] = {AddOnRom(), Pack(AddOnRom(), "FUZZ")};
    // The fixed seed gives the same damage on each execution, so a run number in a failure message
    // can be reproduced.
    std::mt19937 rng(77);
    int refused = 0;
    // Overwrites one to six bytes. About half the positions fall in 0x100 to 0x3EF, the rest
    // anywhere. The emptiness test keeps the remainder by size from dividing by zero, and the
    // later range test covers files cut shorter than the headers.
    const auto flip = [&rng](std::vector<uint8_t>& bytes) {
        for (int flips = 1 + int(rng() % 6); flips > 0 && !bytes.empty(); --flips)
        {
            // Mostly the headers' fields, now and then anywhere.
            const size_t at = rng() % 2 ? 0x100 + rng() % 0x2F0 : rng() % bytes.size();
            if (at < bytes.size()) bytes[at] = uint8_t(rng());
        }
    };
    for (int run = 0; run < runs; ++run)
    {
        // Runs go in fours: 0 and 2 damage the raw image, 1 damages a finished blob, and 3
        // replaces the blob with one packed from a damaged image.
        std::vector<uint8_t> bytes = sources[run % 2];
        // A blob packed from a damaged image: its checksum holds, and the damage reaches the headers' readers inside.
        if (run % 4 == 3)
        {
            std::vector<uint8_t> rom = AddOnRom();
            flip(rom);
            bytes = Pack(rom, "FUZZ");
        }
        // About one run in three is cut to a random length, from nothing up to the full size.
        bytes.resize(rng() % 3 ? bytes.size() : rng() % (bytes.size() + 1));
        // The fourth kind is left alone here, since damage after packing would break the checksum
        // that lets its contents through.
        if (run % 4 != 3) flip(bytes);
        const std::string path = Write(folder, "fuzz.bin", bytes);
        GameCartridge game;
        std::string error;
        if (ReadGameCartridge(path, game, error))
        {
            EXPECT_FALSE(game.File().empty()) << "run " << run;
            // An accepted file has a name even when the damage ruined both header names, because
            // the file's own name is the last resort.
            EXPECT_FALSE(game.name.empty()) << "run " << run;
        }
        else
        {
            ++refused;
            EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << "run " << run << ": " << error;
        }
    }
    EXPECT_GT(refused, 0);
}
} // namespace
