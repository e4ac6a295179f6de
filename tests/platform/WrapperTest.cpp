/*
 * Drives the emulator through its Emu* functions and, where a host of its own is needed, through
 * EmuWrapper directly. Most tests build a small looping ROM, pack it into a blob and load it into
 * the host that EmuHost() returns, then compare ROM bytes, memory, pacing or pixels with known
 * values. That host is shared between tests, so the fixture configures it again before each one
 * and a test loads the game it needs. Refusal tests load a good game first where they must show
 * that a failed load leaves it intact, using the frame counter as proof that it still runs.
 */
#include "platform/Wrapper.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/EmuWrapper.h"
#include "tests/support/Files.h"
#include "utils/CartridgeBlob.h"
#include "utils/CartridgePacker.h"

namespace
{

// A ROM whose program loops forever: SSP, PC = 0x200, "bra.s *" at 0x200,
// its header's ROM end its last byte.
std::vector<uint8_t> loopRom(size_t size, uint32_t seed)
{
    // A fixed seed makes the image repeatable, and different seeds give different images, so a
    // byte comparison can tell which ROM is in the buffer.
    std::mt19937 rng(seed);
    std::vector<uint8_t> rom(size);
    for (auto& b : rom)
        b = static_cast<uint8_t>(rng() % 4); // compressible noise
    // Both vectors are big-endian longs: the stack pointer 0x00FFFF00, then the start address
    // 0x00000200. The image must reach past 0x201, because the writes below are not
    // bounds-checked.
    const uint8_t vectors[8] = {0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x00};
    std::copy(vectors, vectors + 8, rom.begin());
    rom[0x200] = 0x60;
    rom[0x201] = 0xFE;
    // Stores size - 1 big-endian, high byte first: 1024 gives 0x3FF, written as 00 00 03 FF at
    // 0x1A4 to 0x1A7.
    for (int i = 0; i < 4; ++i) rom[0x1A4 + i] = static_cast<uint8_t>((size - 1) >> (24 - 8 * i));
    return rom;
}

std::vector<uint8_t> packRom(const std::vector<uint8_t>& rom, int32_t region)
{
    CartridgePackOptions options;
    options.gameName = "WRAPPER TEST";
    options.region = region;
    std::vector<uint8_t> blob;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT expands to a plain return and cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(PackCartridge(rom.data(), static_cast<uint32_t>(rom.size()), options, blob, error));
    return blob;
}

class Wrapper : public testing::Test
{
protected:
    void SetUp() override
    {
        EmuConfigure();
        EmuHost().DisableAudioDevice();
    }
    void load(const std::vector<uint8_t>& rom, int32_t region = 0)
    {
        const auto blob = packRom(rom, region);
        // A failed ASSERT here leaves only this helper; the calling test carries on unless it
        // checks for fatal failures itself.
        ASSERT_EQ(EmuLoadGame(blob.data(), static_cast<int32_t>(blob.size())), 1);
    }
};

TEST_F(Wrapper, PackThenLoadRoundTripsEveryRomByte)
{
    // 307203 bytes: an odd length, so the last ROM byte, index 307202, has no partner in its
    // 16-bit word and is read at buffer offset 307203.
    const auto rom = loopRom(300 * 1024 + 3, 1);
    load(rom);
    // The buffer keeps the two bytes of each 16-bit word swapped, so ROM byte i is found at offset
    // i ^ 1: 0x200 is at 0x201 and the other way round.
    for (uint32_t i = 0; i < rom.size(); ++i)
        ASSERT_EQ(EmuReadRomByte(i ^ 1), rom[i]) << i;
    EXPECT_EQ(EmuReadRomByte(EmuWrapper::kCartridgeBufferSize - 1), 0);
    EXPECT_EQ(EmuReadRomByte(EmuWrapper::kCartridgeBufferSize), 0); // outside: 0
    EXPECT_EQ(EmuRead8(0x200), 0x60);                               // and the 68000 sees it in its own order
    // A second argument of 1 reads 16 bits and 0 reads 32; the two opcode bytes 0x60 and 0xFE come
    // back as one big-endian word.
    EXPECT_EQ(EmuReadMemory(0x200, 1, 0), 0x60FEu);
}

TEST_F(Wrapper, RomByteWritesStayInsideTheBuffer)
{
    load(loopRom(1024, 2));
    // Buffer offset 0x301 is the swapped place of 68000 address 0x300, which is why the next read
    // uses the even address.
    EmuWriteRomByte(0x301, 0xAB);
    EXPECT_EQ(EmuRead8(0x300), 0xAB);
    EmuWriteRomByte(EmuWrapper::kCartridgeBufferSize + 5, 0xCD); // ignored
    EXPECT_EQ(EmuReadRomByte(EmuWrapper::kCartridgeBufferSize + 5), 0);
}

struct RegionCase
{
    int32_t headerRegion;
    uint8_t versionRegister;
    int32_t frameRate;
    // Microseconds per frame, rounded down: 1000000 / 60 = 16666 and 1000000 / 50 = 20000.
    int32_t period;
    // The 44100 Hz default rate divided by the frame rate: 44100 / 60 = 735 and 44100 / 50 = 882.
    int32_t samplesPerFrame;
};

// Takes WithParamInterface instead of TestWithParam, since Wrapper already derives from
// testing::Test and a second such base would be ambiguous.
class WrapperRegion : public Wrapper, public testing::WithParamInterface<RegionCase>
{
};

TEST_P(WrapperRegion, SetsStandardPacingAndSoundFrame)
{
    const RegionCase& c = GetParam();
    load(loopRom(1024, 3), c.headerRegion);
    EXPECT_EQ(EmuRead8(0xA10001), c.versionRegister);
    EXPECT_EQ(EmuHost().FrameRate(), c.frameRate);
    EXPECT_EQ(EmuHost().CurrentPeriod(), c.period);
    EXPECT_EQ(EmuHost().SamplesPerFrame(), c.samplesPerFrame);
}

// Regions 0 and 7 expect identical results; only 2 selects 50 Hz, and its register value differs
// from theirs in bit 6 alone.
INSTANTIATE_TEST_SUITE_P(Regions, WrapperRegion,
                         testing::Values(RegionCase{1, 0x01, 60, 16666, 735},
                                         RegionCase{0, 0x81, 60, 16666, 735},
                                         RegionCase{7, 0x81, 60, 16666, 735},
                                         RegionCase{2, 0xC1, 50, 20000, 882}));

TEST_F(Wrapper, RefusedBlobsReturnZero)
{
    auto blob = packRom(loopRom(2048, 4), 0);
    // Makes sure that the length of 20 used below really cuts the blob short.
    ASSERT_GT(blob.size(), 100u);
    blob.pop_back();
    EXPECT_EQ(EmuLoadGame(blob.data(), static_cast<int32_t>(blob.size())), 0);
    // Zero length is tested with a valid pointer, because a null one ends the process instead of
    // returning 0.
    EXPECT_EQ(EmuLoadGame(blob.data(), 0), 0);
    EXPECT_EQ(EmuLoadGame(blob.data(), 20), 0);
}

TEST_F(Wrapper, RefusedBlobLeavesTheLoadedGameRunning)
{
    const auto rom = loopRom(4096, 8);
    load(rom);
    EmuRunFrameUnpaced();
    // Another seed and the 50 Hz region, so anything applied from this blob before its refusal
    // would show in the ROM bytes or the frame rate.
    auto bad = packRom(loopRom(4096, 9), 2);
    // One flipped bit leaves the size right, so the refusal has to come from checking the
    // contents.
    bad[bad.size() / 2] ^= 0x40;
    EXPECT_EQ(EmuLoadGame(bad.data(), static_cast<int32_t>(bad.size())), 0);
    for (uint32_t i = 0; i < rom.size(); ++i)
        ASSERT_EQ(EmuReadRomByte(i ^ 1), rom[i]) << i;
    EXPECT_EQ(EmuHost().FrameRate(), 60);
    const uint32_t frames = EmuHost().Console().frameCounter;
    EmuRunFrameUnpaced();
    EXPECT_EQ(EmuHost().Console().frameCounter, frames + 1);
}

// A raw image starts as the blob packed from it starts: the same bytes, the
// same standard, and a state file saved with one loads with the other.
TEST_F(Wrapper, ARawImageLoadsAsItsBlobLoads)
{
    testsupport::TempFolder folder("wrapper-raw");
    for (const int32_t region : {0, 2})
    {
        const auto rom = loopRom(200 * 1024 + 1, 20 + uint32_t(region));
        load(rom, region);
        // Moves the counter away from 0, so the saved frame can be told from the fresh start of
        // the raw load that follows.
        for (int i = 0; i < 30; ++i) EmuRunFrameUnpaced();
        const std::string path = folder.path("state" + std::to_string(region));
        ASSERT_EQ(EmuSaveStateFile(path.c_str()), 1);
        const uint32_t savedAt = EmuHost().Console().frameCounter;

        ASSERT_EQ(EmuLoadRawGame(rom.data(), static_cast<int32_t>(rom.size()), region, "WRAPPER TEST"), 1);
        EXPECT_EQ(EmuGetRefusal(nullptr, 0), 0);
        for (uint32_t i = 0; i < rom.size(); ++i)
            ASSERT_EQ(EmuReadRomByte(i ^ 1), rom[i]) << i;
        // The size is 204801, so the first byte past the image belongs at offset 204800, inside
        // the word that holds the last ROM byte.
        EXPECT_EQ(EmuReadRomByte(static_cast<uint32_t>(rom.size()) ^ 1), 0) << "past the image the buffer is clear";
        EXPECT_EQ(EmuHost().FrameRate(), region == 2 ? 50 : 60);
        EXPECT_EQ(EmuHost().Loader().GetGameName(), "WRAPPER TEST");
        EXPECT_EQ(EmuHost().Console().frameCounter, 0u);
        ASSERT_EQ(EmuLoadStateFile(path.c_str(), 0), 1) << "the blob's state file belongs to the raw image's game";
        EXPECT_EQ(EmuHost().Console().frameCounter, savedAt);
    }
}

// The checks a blob's image gets are made on a raw image too, and a refused
// image leaves the game that runs running.
TEST_F(Wrapper, RawImagesThatCannotRunAreRefusedAndTheGameRunsOn)
{
    const auto running = loopRom(4096, 30);
    load(running);
    std::vector<uint8_t> oddStart = loopRom(4096, 31);
    // Byte 7 is the low byte of the start address, which becomes 0x201; the 68000 cannot execute
    // from an odd address.
    oddStart[7] = 0x01;
    const std::vector<uint8_t> tooLarge = loopRom(EmuWrapper::kCartridgeBufferSize + 2, 32);
    struct Case
    {
        const std::vector<uint8_t>* rom;
        // The length passed to the load, which may be less than the vector's size to imitate a
        // truncated image.
        int32_t length;
        const char* name;
        const char* reason;
    };
    const std::string longName(48, 'N');
    // The first two cases also carry the odd start address, yet expect a complaint about length,
    // so the length checks must come before the vector check.
    const Case cases[] = {
        {&oddStart, 0, nullptr, "the ROM image is empty"},
        {&oddStart, 200, nullptr, "too short to hold the 68000's vector table"},
        {&oddStart, 4096, nullptr, "its reset vector (0x201)"},
        {&tooLarge, static_cast<int32_t>(tooLarge.size()), nullptr, "larger than the cartridge buffer"},
        {&running, 4096, longName.c_str(), "longer than 47 bytes"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(EmuLoadRawGame(c.rom->data(), c.length, 0, c.name), 0) << c.reason;
        char reason[200];
        EmuGetRefusal(reason, sizeof reason);
        EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << reason;
        for (uint32_t i = 0; i < running.size(); ++i)
            ASSERT_EQ(EmuReadRomByte(i ^ 1), running[i]) << c.reason << ": byte " << i;
        const uint32_t frames = EmuHost().Console().frameCounter;
        EmuRunFrameUnpaced();
        EXPECT_EQ(EmuHost().Console().frameCounter, frames + 1) << c.reason;
    }
}

TEST(WrapperDeathTest, NullBlobIsAProgrammingError)
{
    EmuConfigure();
    // The call runs in a child process, and the text must match what that process prints to stderr
    // as it dies.
    EXPECT_DEATH(EmuLoadGame(nullptr, 10), "config != NULL && data != NULL");
}

TEST(EmuConfig, OutOfRangeValuesRestoreTheDefaults)
{
    EmuConfig c{};
    c.SetDefaults();
    EXPECT_TRUE(c.IsValid());
    c.outputHeight = 200; // bounds are inclusive
    c.sampleRate = 48000;
    EXPECT_TRUE(c.IsValid());
    c.sampleRate = 48001;
    EXPECT_FALSE(c.IsValid());
    EmuWrapper host;
    // Configure writes the defaults back through the pointer. One bad field resets the others as
    // well: the height of 200 was valid, yet becomes 480.
    host.Configure(&c);
    EXPECT_EQ(c.sampleRate, 44100);
    EXPECT_EQ(c.outputHeight, 480);
}

TEST_F(Wrapper, MemoryAccessGoesThroughTheMap)
{
    load(loopRom(1024, 5));
    EmuWriteMemory(0xFF1000, 0x12345678, 0);
    EXPECT_EQ(EmuReadMemory(0xFF1000, 0, 0), 0x12345678u);
    EXPECT_EQ(EmuReadMemory(0xFF1000, 0, 1), 0x12345678u); // the raw flag changes nothing
    EXPECT_EQ(EmuReadMemory(0xFF1002, 1, 1), 0x5678u);
    // The last argument selects a 16-bit write, so 0xEF01 replaces 0x1234 and the word at 0xFF1002
    // keeps 0x5678.
    EmuWriteMemory(0xFF1000, 0xABCDEF01, 1); // low 16 bits only
    EXPECT_EQ(EmuReadMemory(0xFF1000, 1, 0), 0xEF01u);
    EmuWrite8(0xFF2001, 0x77);
    EXPECT_EQ(EmuRead8(0xFF2001), 0x77);
    EXPECT_EQ(EmuReadWorkRam(0x2001), 0x77);
    // Work RAM offsets are the low 16 bits of the 68000 address; the even byte is the high half,
    // so 0x66 joins the earlier 0x77 as 0x6677.
    EmuWriteWorkRam(0x2000, 0x66);
    EXPECT_EQ(EmuReadMemory(0xFF2000, 1, 0), 0x6677u);
    EXPECT_EQ(EmuReadWorkRam(0x10000), 0); // outside work RAM
}

// Picture copies: the start column follows the VDP's line offset, and nothing
// is written past a row of `pitch` pixels.
struct CopyCase
{
    int32_t lineOffset;
    int32_t pitch;
    // The line offset less 8, so 40 gives column 32. It has no meaning when pixels is 0.
    int32_t firstColumn;
    // What fits between the first column and the pitch: 100 - 32 = 68, and none when the pitch of
    // 20 ends before column 32.
    int32_t pixels;
};

class WrapperCopy : public Wrapper, public testing::WithParamInterface<CopyCase>
{
};

TEST_P(WrapperCopy, WritesOnlyInsideEachRow)
{
    const CopyCase& c = GetParam();
    load(loopRom(1024, 6));
    EmuRunFrameUnpaced();
    SarnixConsole& console = EmuHost().Console();
    auto* frame = const_cast<uint32_t*>(console.getFrameBuffer());
    // Each pixel encodes its column in the low bits. Column 319 gives 0x10216F: the carry reaches
    // green, so the checks below use red, which stays 0x10, and blue modulo 256.
    for (int i = 0; i < kFramePixels; ++i)
        frame[i] = 0x102030u + static_cast<uint32_t>(i % 320);
    // Set after the frame has run, so that running it cannot replace the value before the copy.
    console.vdp.lineOffset = c.lineOffset;
    // A pitch of 0 still gets one pixel per row here, which keeps the buffer and the row
    // arithmetic valid.
    const size_t rowBytes = static_cast<size_t>(std::max(c.pitch, 1)) * 3;
    // The 0xEE fill differs from the red value 0x10, so an untouched pixel is recognisable; the 64
    // extra bytes catch writes past the last row.
    std::vector<uint8_t> dst(rowBytes * kFrameHeight + 64, 0xEE);
    EmuCopyFrameRGB24(dst.data(), c.pitch);
    for (int row = 0; row < kFrameHeight; ++row)
    {
        for (int x = 0; x < std::max(c.pitch, 1); ++x)
        {
            const uint8_t* p = dst.data() + row * rowBytes + x * 3;
            const bool written = x >= c.firstColumn && x < c.firstColumn + c.pixels;
            if (written)
            {
                ASSERT_EQ(p[0], 0x10);
                ASSERT_EQ(p[2], static_cast<uint8_t>(0x30 + (x - c.firstColumn)));
            }
            else if (c.pitch > 0)
            {
                ASSERT_EQ(p[0], 0xEE) << "row " << row << " column " << x;
            }
        }
    }
    EXPECT_EQ(dst[rowBytes * kFrameHeight], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(Pitches, WrapperCopy,
                         testing::Values(CopyCase{8, 320, 0, 320}, CopyCase{40, 320, 32, 288},
                                         CopyCase{40, 100, 32, 68}, CopyCase{8, 100, 0, 100},
                                         CopyCase{40, 0, 0, 0}, CopyCase{40, 20, 0, 0}));

TEST_F(Wrapper, FirstPixelIsRedGreenBlue)
{
    load(loopRom(1024, 7));
    EmuRunFrameUnpaced();
    const_cast<uint32_t*>(EmuHost().GetFrameBuffer())[0] = 0x00A1B2C3;
    uint8_t rgb[3];
    EmuGetFirstPixelRGB(rgb);
    EXPECT_EQ(rgb[0], 0xA1);
    EXPECT_EQ(rgb[1], 0xB2);
    EXPECT_EQ(rgb[2], 0xC3);
}

// The console draws 224 rows, or 240 once a game sets the 240-line mode's bit of register 1.
TEST_F(Wrapper, VisibleLinesFollowTheGamesLineMode)
{
    // The return to 0x44 shows that the 240-line mode does not survive into the next game loaded;
    // the two values differ only in bit 3.
    for (const auto& [mode, lines] : {std::pair{0x44, 224}, std::pair{0x4C, 240}, std::pair{0x44, 224}})
    {
        // move.w #0x81xx, (0xC00004).l, then bra.s * at 0x208.
        std::vector<uint8_t> rom = loopRom(1024, 11);
        const uint8_t program[10] = {0x33, 0xFC, 0x81, uint8_t(mode), 0x00, 0xC0, 0x00, 0x04, 0x60, 0xFE};
        // Replaces the loop that loopRom put at 0x200; the move takes 8 bytes, so the new loop
        // lands at 0x208.
        std::copy(program, program + 10, rom.begin() + 0x200);
        load(rom);
        // The first frame executes the register write, so the second begins with the mode already
        // set.
        EmuRunFrameUnpaced();
        EmuRunFrameUnpaced();
        EXPECT_EQ(EmuGetVisibleLines(), lines) << std::hex << mode;
    }
}

// A host whose game never loaded, or whose cartridge was refused, has no
// console: no pads, memory or chips. Every call that needs one does nothing
// (reads give 0) instead of reaching what was never made.
TEST(WrapperWithoutConsole, EveryCallThatNeedsTheConsoleIsRefused)
{
    // Static, so the lambdas below can use it without capturing; a lambda with captures would not
    // convert to a function pointer.
    static const uint8_t pad[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const std::pair<const char*, void (*)(EmuWrapper&)> calls[] = {
        {"SetSixButton", [](EmuWrapper& w) { w.SetSixButton(false); }},
        {"SetPad1", [](EmuWrapper& w) { w.SetPad1(pad); }},
        {"SetPad2", [](EmuWrapper& w) { w.SetPad2(pad); }},
        {"SetInputs", [](EmuWrapper& w) { w.SetInputs(pad, pad); }},
        {"ReadByte", [](EmuWrapper& w) { EXPECT_EQ(w.ReadByte(0xFF0000), 0); }},
        {"WriteByte", [](EmuWrapper& w) { w.WriteByte(0xFF0000, 7); }},
        {"ReadMemory", [](EmuWrapper& w) { EXPECT_EQ(w.ReadMemory(0xFF0000, true), 0u); }},
        {"WriteMemory", [](EmuWrapper& w) { w.WriteMemory(0xA10003, 0x40, true); }},
        {"RunFrameUnpaced", [](EmuWrapper& w) { w.RunFrameUnpaced(); }},
    };
    for (bool refusedLoad : {false, true})
        for (const auto& [name, call] : calls)
        {
            SCOPED_TRACE(testing::Message() << name << (refusedLoad ? " after a refused cartridge" : " before any game"));
            // A new host for each call, so no call can depend on what an earlier one left behind.
            EmuWrapper host;
            host.DisableAudioDevice();
            EmuConfig config;
            config.SetDefaults();
            ASSERT_EQ(host.Configure(&config), 1);
            const uint8_t broken[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            if (refusedLoad)
            {
                ASSERT_EQ(host.EmuInit(broken, 8), 0);
            }
            call(host);
            // The call must not have created a console as a side effect either.
            EXPECT_FALSE(host.HasConsole());
        }
}

TEST(WrapperLz4, CompressesAndRefusesMalformedInput)
{
    std::string text(4000, 'k');
    // LZ4's worst case for 4000 bytes is 4000 + 4000 / 255 + 16 = 4031, so 5000 is enough for any
    // input of this length.
    std::vector<char> packed(5000);
    const int n = EmuCompress(text.data(), packed.data(), 4000, 5000);
    ASSERT_GT(n, 0);
    std::vector<char> out(4000);
    EXPECT_EQ(EmuDecompress(packed.data(), out.data(), n, 4000), 4000);
    EXPECT_EQ(std::string(out.begin(), out.end()), text);
    // Too small an output capacity gives a negative result, not a count of the bytes that fitted.
    EXPECT_LT(EmuDecompress(packed.data(), out.data(), n, 100), 0);
}

} // namespace
