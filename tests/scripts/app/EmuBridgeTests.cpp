// The emulator bridge on the app kit with the real emulator: the picture it
// hands the texture against the headless player's, rewind pictures, console
// states packed and not, pads, and what it refuses before the C side sees it;
// the base contract's default bodies and virtual slots.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "sarnix/sarnixState.h"
#include "scripts/app/frontend/EmuBridge.h"
#include "tests/scripts/app/BridgeTestSupport.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"
#include "utils/CartridgeHeader.h"
#include "utils/CartridgePacker.h"

namespace
{
using bridgetest::Bytes;
using bridgetest::Copy;
using Kavrim::EmuBridge;
using ScriptRuntime::Array;
using ScriptRuntime::Object;

constexpr uint32_t kPad1State = 0xFF0004; // the demo's copy of pad 1

// A pad source as the controller input will give it: get_Pads hands out its array.
struct TestPads : ScriptRuntime::Object
{
    // One byte array per pad, pad 1 first. An element may be null, which is how the pad test hands
    // over a missing record.
    Array* pads;
    Array* get_Pads() { return pads; }
};

// An emulator that supports nothing optional: it inherits the default bodies.
struct PlainEmulator : Kavrim::EmulatorBase
{
};

// Each test gets a bridge that has been constructed and initialised but has no cartridge yet. The
// helpers call the bridge's methods by name through the script runtime: value arguments go in as
// pointers to locals, references as they are, and value results come back boxed.
class Bridge : public AppKitTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<TestPads>("BridgeTests", "TestPads").Field("pads", &TestPads::pads, "System.Byte[][]").Method<&TestPads::get_Pads>("get_Pads");
        m.DefineClass<PlainEmulator>("BridgeTests", "PlainEmulator").Parent<Kavrim::EmulatorBase>();
    }

protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        // A fatal failure inside the base SetUp returns from that function only, so without this
        // check a bridge would be made on a kit that did not come up.
        if (HasFatalFailure()) return;
        bridgeClass = AppClass("EmuBridge");
        bridge = bridgetest::NewBridge(bridgeClass);
    }
    void TearDown() override
    {
        // The emulator sits behind free functions and is not owned by the bridge object, so it is
        // shut down here and the next test loads into a fresh one.
        EmuShutdown();
        AppKitTest::TearDown();
    }

    // Passes the array's full size as the length and returns LoadGame's result, where 0 means the
    // cartridge was refused. The length test calls LoadGame itself because it needs lengths that
    // do not match.
    int32_t Load(const std::vector<uint8_t>& blob)
    {
        int32_t length = int32_t(blob.size());
        return *static_cast<int32_t*>(ScriptRuntime::Unbox(Call(bridgeClass, "LoadGame", bridge, {Bytes(blob), &length})));
    }
    void LoadDemo()
    {
        const std::vector<uint8_t> blob = testsupport::readFile(AppKit::DemoBlobPath());
        ASSERT_FALSE(blob.empty()) << AppKit::DemoBlobPath();
        ASSERT_NE(Load(blob), 0);
    }
    // Each round runs one frame and then uploads it once, so after Frames(n) the texture shows the
    // last frame and its apply count has grown by n.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            Call(bridgeClass, "RunFrameUnpaced", bridge);
            Call(bridgeClass, "UpdateTexture", bridge);
        }
    }
    // With pack false this is the raw console record of kConsoleStateBytes; with pack true it is a
    // compressed block of varying length, which SetState accepts only when told it is packed.
    Array* State(bool pack) { return static_cast<Array*>(Call(bridgeClass, "GetState", bridge, {&pack})); }
    void SetState(Array* state, bool packed) { Call(bridgeClass, "SetState", bridge, {state, &packed}); }
    // Reads 16 bits at a console address, through the bridge and not the C interface. Addresses
    // such as 0xFF0004 fit a signed 32-bit value, so the cast keeps them unchanged.
    int32_t ReadWord(uint32_t address)
    {
        int32_t a = int32_t(address);
        bool word = true, raw = false;
        return *static_cast<int32_t*>(ScriptRuntime::Unbox(Call(bridgeClass, "ReadMemory", bridge, {&a, &word, &raw})));
    }
    // Returns a copy, so a picture kept by a test does not change when later frames are uploaded.
    // It is empty when the bridge has no texture record.
    std::vector<uint8_t> TextureBytes()
    {
        AppKit::TextureRecord* t = bridgetest::TextureOf(bridge);
        return t ? t->data : std::vector<uint8_t>();
    }
    // Builds a pad source from any number of records, so tests can pass too few, or null ones. The
    // outer array's element class is itself the one-dimensional byte array class, which makes it a
    // byte[][].
    TestPads* Pads(std::initializer_list<Array*> records)
    {
        auto* source = static_cast<TestPads*>(ScriptRuntime::NewObject(AppClass("TestPads", "BridgeTests")));
        source->pads = ScriptRuntime::NewArray(ScriptRuntime::GetArrayClass(ScriptRuntime::FindCorlibClass("System", "Byte"), 1), intptr_t(records.size()));
        intptr_t i = 0;
        for (Array* r : records) ScriptRuntime::ArraySetRef(source->pads, i++, r);
        return source;
    }

    ScriptRuntime::Class* bridgeClass = nullptr;
    EmuBridge* bridge = nullptr;
};

TEST_F(Bridge, InitMakesTheConfiguredPictureAndTexture)
{
    ASSERT_NE(bridge->pixels, nullptr);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(bridge->pixels), Kavrim::kRGB24FrameBytes);
    AppKit::TextureRecord* t = bridgetest::TextureOf(bridge);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 320);
    EXPECT_EQ(t->height, 240);
    EXPECT_EQ(t->format, Kavrim::kTextureFormatRGB24);
    EXPECT_FALSE(t->mipmap);
    EXPECT_EQ(t->wrapMode, Kavrim::kClampWrapMode) << "the picture's edges read their own texels";
    EXPECT_EQ(Call(bridgeClass, "get_Texture", bridge), reinterpret_cast<Object*>(bridge->texture));
    // These tie the bridge's own constants to the emulator's at compile time: a console record or
    // frame buffer of another size stops the build before a copy could run with the wrong length.
    static_assert(Kavrim::kConsoleStateBytes == int32_t(consolestate::kRecordSize));
    static_assert(Kavrim::kRGB24FrameBytes == int32_t(kFramePixels) * 3);
}

// The texture's bytes after N frames, of a blob or of a raw image, are the
// headless player's picture after N frames; a narrow (256-pixel) picture sits 32 columns right with the
// columns left of it black.
struct PictureCase
{
    // Goes into the temporary file names and becomes the test's name suffix, so it must be unique
    // and hold only letters, digits or underscores.
    const char* name;
    int frames;
    // Selects the raw 256-pixel image in place of the demo blob and turns on the column check at
    // the end of the test.
    bool narrow;
};

class BridgePicture : public Bridge, public ::testing::WithParamInterface<PictureCase>
{
};

TEST_P(BridgePicture, TextureBytesAreTheHeadlessPlayersPicture)
{
    const PictureCase& c = GetParam();
    // The narrow one is a person's own raw image, which the bridge and the
    // player both run as it is; the demo is the shipped blob.
    const std::vector<uint8_t> blob =
        testsupport::readFile(c.narrow ? testsupport::builtCartridge("video", "video_cols32") : AppKit::DemoBlobPath());
    ASSERT_FALSE(blob.empty());
    // The bytes given to the bridge are written out again for the player, so both run identical
    // input. The extension follows the kind: .bin for the raw image, .blob for the packed one.
    testsupport::TempFile blobFile(std::string("bridge-") + c.name + (c.narrow ? ".bin" : ".blob"));
    testsupport::writeFile(blobFile.path(), blob);
    ASSERT_NE(Load(blob), 0);
    Array* pixels = bridge->pixels;
    Frames(c.frames);
    EXPECT_EQ(Call(bridgeClass, "get_Pixels", bridge), pixels) << "the same array after every UpdateTexture";
    std::vector<uint8_t> texture = TextureBytes();
    ASSERT_EQ(texture.size(), size_t(Kavrim::kRGB24FrameBytes));
    // Below a short picture's last drawn row the texture holds that row again
    // (a blending filter finds no black there); the picture keeps its undrawn row.
    const int lines = Kavrim::DrawnPictureRows();
    constexpr size_t kRow = 320 * 3;
    // With 224 drawn rows, for example, texture row 224 must equal row 223. The picture's own row
    // 224 is then copied over it, so that the whole-picture comparisons below hold for that row
    // too. Rows further down get no such treatment and must already agree.
    if (lines < 240)
    {
        EXPECT_TRUE(std::equal(texture.begin() + lines * kRow, texture.begin() + (lines + 1) * kRow, texture.begin() + (lines - 1) * kRow));
        const std::vector<uint8_t> picture = Copy(pixels);
        std::copy(picture.begin() + lines * kRow, picture.begin() + (lines + 1) * kRow, texture.begin() + lines * kRow);
    }
    EXPECT_EQ(texture, Copy(pixels));
    // One upload per frame and no more: neither Init nor LoadGame may apply the texture, or the
    // count would exceed the number of frames.
    EXPECT_EQ(bridgetest::TextureOf(bridge)->applies, c.frames);

    const testsupport::TempFile png(std::string("bridge-") + c.name + ".png");
    const testsupport::RunResult run = testsupport::runPlayer({blobFile.path(), "--frames", std::to_string(c.frames), "--png", png.path()});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    testsupport::Picture picture;
    std::string error;
    ASSERT_TRUE(testsupport::readPng(png.path(), picture, error)) << error;
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 240u);
    EXPECT_TRUE(picture.rgb == texture) << "the texture differs from " << run.command;

    if (!c.narrow) return;
    // The emulator's buffer keeps 320 entries a row with the narrow picture starting at column 0.
    // Texture column 32 therefore comes from buffer column 0, and texture column 287 from buffer
    // column 255.
    const uint32_t* frame = EmuHost().GetFrameBuffer();
    size_t lit = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
        {
            const uint8_t* p = &texture[(size_t(y) * 320 + size_t(x)) * 3];
            const uint32_t expected = x < 32 ? 0u : frame[y * 320 + x - 32];
            // The three texture bytes are put together as red, green, blue, and the buffer's top
            // byte is masked off. ASSERT stops at the first wrong pixel; EXPECT could print up to
            // 76,800 failures.
            ASSERT_EQ(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2], expected & 0xFFFFFF) << "column " << x << " row " << y;
            lit += expected != 0;
        }
    // An entirely black picture would pass the shift check whatever the offset, so a good part of
    // the 76,800 pixels has to be non-zero.
    EXPECT_GT(lit, 10000u) << "the picture has something to shift";
}

INSTANTIATE_TEST_SUITE_P(Cartridges, BridgePicture, ::testing::Values(PictureCase{"demo", 90, false}, PictureCase{"cols32", 60, true}),
                         [](const ::testing::TestParamInfo<PictureCase>& i) { return std::string(i.param.name); });

// A wide picture left in the array does not show beside a narrow one.
TEST_F(Bridge, NarrowPictureClearsTheColumnsLeftOfIt)
{
    // The 0xAB fill plays the part of an earlier wide picture. If the bridge wrote only the 256
    // picture columns, these bytes would still be there on the left.
    std::memset(ScriptRuntime::ArrayData(bridge->pixels), 0xAB, size_t(Kavrim::kRGB24FrameBytes));
    const std::vector<uint8_t> rom = testsupport::readFile(testsupport::builtCartridge("video", "video_cols32"));
    std::vector<uint8_t> blob;
    std::string error;
    // Here the same raw image is packed first, so the narrow picture is also covered on the blob
    // path, where the picture cases load it raw.
    ASSERT_TRUE(PackCartridge(rom.data(), uint32_t(rom.size()), CartridgePackOptions{"COLS32"}, blob, error)) << error;
    ASSERT_NE(Load(blob), 0);
    Frames(60);
    const std::vector<uint8_t> texture = TextureBytes();
    // A row is 960 bytes (320 pixels of 3), and the 32 blank columns are its first 96.
    for (int y = 0; y < 240; ++y)
        for (int i = 0; i < 32 * 3; ++i) ASSERT_EQ(texture[size_t(y) * 960 + size_t(i)], 0) << "row " << y;
}

TEST_F(Bridge, RewindStepOnAnEmptyStoreLeavesTheTexture)
{
    LoadDemo();
    // The store has to exist before the frames run, since its pictures are collected while the
    // emulation goes forward.
    int32_t capacity = 15;
    Call(bridgeClass, "RewindCreate", bridge, {&capacity});
    Frames(30);
    const std::vector<uint8_t> before = TextureBytes();
    const int applies = bridgetest::TextureOf(bridge)->applies;
    // The store keeps a picture every few frames: step them all out, newest first.
    int steps = 0;
    while (*static_cast<bool*>(ScriptRuntime::Unbox(Call(bridgeClass, "RewindStep", bridge))) && steps < 1000) ++steps;
    EXPECT_GT(steps, 0);
    // Every successful step uploads one picture, and the final call that found the store empty
    // uploaded none, so the counts match exactly.
    EXPECT_EQ(bridgetest::TextureOf(bridge)->applies, applies + steps);
    const std::vector<uint8_t> last = TextureBytes();
    EXPECT_NE(last, before) << "an earlier picture was shown";
    EXPECT_FALSE(*static_cast<bool*>(ScriptRuntime::Unbox(Call(bridgeClass, "RewindStep", bridge))));
    EXPECT_EQ(TextureBytes(), last);
    EXPECT_EQ(bridgetest::TextureOf(bridge)->applies, applies + steps);
}

TEST_F(Bridge, StatesAreFreshAndPackedOnesRestoreExactly)
{
    LoadDemo();
    Frames(30);
    // No frame runs between the two calls, so the contents must be equal while the arrays must be
    // different objects: a caller may keep one state while asking for another.
    Array* first = State(false);
    Array* second = State(false);
    ASSERT_NE(first, second);
    ASSERT_EQ(ScriptRuntime::GetArrayLength(first), Kavrim::kConsoleStateBytes);
    EXPECT_EQ(Copy(first), Copy(second));
    Array* packed = State(true);
    ASSERT_NE(packed, nullptr);
    EXPECT_GT(ScriptRuntime::GetArrayLength(packed), 0);
    EXPECT_LE(ScriptRuntime::GetArrayLength(packed), Kavrim::kConsoleStateBytes);

    // The ten pictures after the saved point are the reference. Once the packed state is restored,
    // the same ten frames must give them again, and the raw state must end equal to the later one.
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 10; ++i)
    {
        Frames(1);
        pictures.push_back(TextureBytes());
    }
    const std::vector<uint8_t> later = Copy(State(false));
    // Shows that the ten frames really changed the console; otherwise a SetState that did nothing
    // would pass.
    ASSERT_NE(later, Copy(first));

    SetState(packed, true);
    EXPECT_EQ(Copy(State(false)), Copy(first));
    for (int i = 0; i < 10; ++i)
    {
        Frames(1);
        EXPECT_EQ(TextureBytes(), pictures[size_t(i)]) << "picture " << i + 1;
    }
    EXPECT_EQ(Copy(State(false)), later);
}

// An add-on game's packed state (what the online Retry hands the joining
// player) is the whole machine: loaded, the add-on goes on as it was.
TEST_F(Bridge, AnAddOnGamesPackedStateIsTheWholeMachine)
{
    const std::vector<uint8_t> blob = testsupport::readFile(VR_BINARY_DIR "/cartridges/mox/mox_packed.blob");
    ASSERT_FALSE(blob.empty());
    ASSERT_NE(Load(blob), 0);
    Frames(90);
    // Makes sure the cartridge has switched the add-on on by frame 90; without it this would be an
    // ordinary console state and prove nothing more.
    ASSERT_TRUE(EmuHost().Console().moxMode);
    Array* packed = State(true);
    ASSERT_NE(packed, nullptr);
    // Taken with no frame run since the packed state, so it is the exact machine that packed state
    // must bring back.
    std::vector<uint8_t> whole(static_cast<size_t>(EmuGetMachineStateSize()));
    ASSERT_EQ(EmuGetMachineState(whole.data(), int32_t(whole.size())), int32_t(whole.size()));
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 10; ++i)
    {
        Frames(1);
        pictures.push_back(TextureBytes());
    }
    // A state without the add-on's part cannot continue it: refused, nothing changed.
    std::vector<uint8_t> packedRecord(size_t(EmuCompressBound(Kavrim::kConsoleStateBytes)));
    // Packs only the first kConsoleStateBytes of the machine state and drops what follows. The
    // buffer starts at the compressor's upper bound and is then cut to the size really written,
    // since trailing bytes would make it a different block.
    packedRecord.resize(size_t(EmuCompress(reinterpret_cast<const char*>(whole.data()), reinterpret_cast<char*>(packedRecord.data()),
                                           Kavrim::kConsoleStateBytes, int(packedRecord.size()))));
    // By now ten more frames have run, so the record just packed differs from the running console,
    // and a load that was only partly refused would show.
    const std::vector<uint8_t> before = Copy(State(false));
    const int errors = world.CountLogs(0);
    SetState(Bytes(packedRecord), true);
    EXPECT_EQ(world.CountLogs(0), errors + 1);
    EXPECT_EQ(Copy(State(false)), before);

    // Comparing the complete machine state catches add-on parts that the console record alone
    // leaves out; the ten pictures then show that it also runs on the same way.
    SetState(packed, true);
    std::vector<uint8_t> now(whole.size());
    ASSERT_EQ(EmuGetMachineState(now.data(), int32_t(now.size())), int32_t(now.size()));
    EXPECT_EQ(now, whole);
    for (int i = 0; i < 10; ++i)
    {
        Frames(1);
        EXPECT_EQ(TextureBytes(), pictures[size_t(i)]) << "picture " << i + 1;
    }
}

// Every refused state leaves the console as it was and says why in the log.
TEST_F(Bridge, RefusedStatesChangeNothing)
{
    LoadDemo();
    Frames(20);
    // The altered states below come from this earlier moment, not from the current one. If one
    // were loaded in spite of its fault, the console would jump back 20 frames and the comparison
    // with now would fail.
    const std::vector<uint8_t> earlier = Copy(State(false));
    const std::vector<uint8_t> packedEarlier = Copy(State(true));
    Frames(20);
    const std::vector<uint8_t> now = Copy(State(false));
    ASSERT_NE(now, earlier);

    // This block unpacks without error but to 1,000 bytes, so it can be refused only by its
    // unpacked length. The one of 140,621 bytes does the same from the other side, one byte over a
    // full record.
    std::vector<uint8_t> small(1000, 7);
    std::vector<uint8_t> packedSmall(1100);
    packedSmall.resize(size_t(EmuCompress(reinterpret_cast<const char*>(small.data()), reinterpret_cast<char*>(packedSmall.data()), 1000, 1100)));
    std::vector<uint8_t> longer = earlier;
    longer.push_back(0);
    std::vector<uint8_t> packedLonger(200000);
    packedLonger.resize(size_t(EmuCompress(reinterpret_cast<const char*>(longer.data()), reinterpret_cast<char*>(packedLonger.data()), int(longer.size()),
                                           int(packedLonger.size()))));
    struct Refused
    {
        const char* what;
        Array* state;
        bool packed;
    };
    const Refused cases[] = {
        {"null", nullptr, false},
        {"null, packed", nullptr, true},
        {"140,619 bytes", Bytes(earlier.data(), earlier.size() - 1), false},
        {"140,621 bytes", Bytes(longer), false},
        {"a truncated packed block", Bytes(packedEarlier.data(), packedEarlier.size() - 1), true},
        {"a block of 1,000 bytes", Bytes(packedSmall), true},
        {"a block of 140,621 bytes", Bytes(packedLonger), true},
        {"an unpacked state said to be packed", Bytes(earlier), true},
    };
    // The log count is read again for each case, so every refusal must add exactly one line; a
    // silent case cannot be covered by another that logs twice.
    for (const Refused& r : cases)
    {
        const int errors = world.CountLogs(0);
        SetState(r.state, r.packed);
        EXPECT_EQ(Copy(State(false)), now) << r.what;
        EXPECT_EQ(world.CountLogs(0), errors + 1) << r.what;
    }
    Frames(1);
    EXPECT_NE(Copy(State(false)), now) << "the emulation runs on from where it was";
}

TEST_F(Bridge, PadsReachTheConsoleOnlyWhenBothRecordsAreWhole)
{
    LoadDemo();
    std::vector<uint8_t> start(12, 0);
    // A pad record is 12 bytes, one per button, non-zero while held. One button is down here and
    // everything is up in the released record, so the two give different words in the demo's copy.
    start[6] = 1;
    const std::vector<uint8_t> released(12, 0);
    Call(bridgeClass, "SetPad1", bridge, {Bytes(start)});
    // The demo copies the pad to work RAM as it runs, so a change can be seen only after some
    // frames. Three are run before every reading.
    Frames(3);
    const int32_t held = ReadWord(kPad1State);

    // One element: the index error, before anything is sent.
    ScriptRuntime::ExceptionObject* e = CallRaising(bridgeClass, "SetInputs", bridge, {Pads({Bytes(released)})});
    EXPECT_EQ(ScriptRuntime::DescribeException(e).rfind("System.IndexOutOfRangeException", 0), 0u) << ScriptRuntime::DescribeException(e);
    Frames(3);
    EXPECT_EQ(ReadWord(kPad1State), held);

    // Short or missing records are refused with a log line; pad 1 stays held.
    const std::vector<uint8_t> shortRecord(11, 0);
    const int errors = world.CountLogs(0);
    // In this first call pad 1's record is whole and only pad 2's is short, yet neither may be
    // sent. The five calls each log one line, which gives errors + 5.
    Call(bridgeClass, "SetInputs", bridge, {Pads({Bytes(released), Bytes(shortRecord)})});
    Call(bridgeClass, "SetInputs", bridge, {Pads({nullptr, Bytes(released)})});
    Call(bridgeClass, "SetPad1", bridge, {Bytes(shortRecord)});
    Call(bridgeClass, "SetPad1", bridge, {nullptr});
    Call(bridgeClass, "SetPad2", bridge, {nullptr});
    EXPECT_EQ(world.CountLogs(0), errors + 5);
    Frames(3);
    EXPECT_EQ(ReadWord(kPad1State), held);

    Call(bridgeClass, "SetInputs", bridge, {Pads({Bytes(released), Bytes(released)})});
    Frames(3);
    EXPECT_NE(ReadWord(kPad1State), held) << "both whole records are sent";
}

TEST_F(Bridge, CartridgeLengthMustFitItsArray)
{
    const std::vector<uint8_t> blob = testsupport::readFile(AppKit::DemoBlobPath());
    // One byte past the array's end and a negative length: either would let the C side read
    // outside the array, so the bridge has to refuse them itself.
    int32_t tooLong = int32_t(blob.size()) + 1, negative = -1;
    const int errors = world.CountLogs(0);
    for (int32_t* length : {&tooLong, &negative})
        EXPECT_EQ(*static_cast<int32_t*>(ScriptRuntime::Unbox(Call(bridgeClass, "LoadGame", bridge, {Bytes(blob), length}))), 0);
    int32_t zero = 0;
    // A null array is refused even though a length of 0 would fit it.
    EXPECT_EQ(*static_cast<int32_t*>(ScriptRuntime::Unbox(Call(bridgeClass, "LoadGame", bridge, {nullptr, &zero}))), 0);
    EXPECT_EQ(world.CountLogs(0), errors + 3);
    // The refusals leave the bridge usable: the same blob with its right length still loads.
    EXPECT_NE(Load(blob), 0);
}

// A person's raw image runs in the region its header names when it names
// one only (letters, or a newer header's one digit), otherwise overseas: the
// console's version register and its frame period follow.
struct RegionCase
{
    const char* field; // the header's region field, padded with blanks
    uint8_t version;   // bits 7 (overseas) and 6 (PAL) of the version register
    // The length of a frame in microseconds, as GetFramePeriod returns it.
    int32_t period;
};

class BridgeRegion : public Bridge, public testing::WithParamInterface<RegionCase>
{
};

TEST_P(BridgeRegion, TheHeadersOneRegionChoosesTheConsole)
{
    const RegionCase& c = GetParam();
    std::vector<uint8_t> rom = testsupport::readFile(testsupport::builtCartridge("demo", "demo"));
    ASSERT_GE(rom.size(), size_t(kRegionFieldOffset + kRegionFieldSize));
    // The whole field is blanked before the letters go in, so nothing of the demo's own regions
    // remains. The terminator is not copied: "E" becomes an E followed by blanks.
    std::fill_n(rom.begin() + kRegionFieldOffset, kRegionFieldSize, uint8_t(' '));
    std::memcpy(rom.data() + kRegionFieldOffset, c.field, std::strlen(c.field));
    ASSERT_NE(Load(rom), 0);
    // The mask keeps bits 7 and 6 only, as the register's other bits do not tell the region. PAL
    // reads 0xC0 because a PAL console is overseas as well.
    EXPECT_EQ(EmuRead8(0xA10001) & 0xC0, c.version) << "\"" << c.field << "\"";
    EXPECT_EQ(*static_cast<int32_t*>(ScriptRuntime::Unbox(Call(bridgeClass, "GetFramePeriod", bridge))), c.period) << "\"" << c.field << "\"";
}

constexpr uint8_t kOverseas = 0x80, kDomestic = 0x00, kPal = 0xC0;
// One second over 60 and over 50 frames: 1,000,000 / 60 is 16,666 with the fraction dropped, and
// 1,000,000 / 50 is 20,000.
constexpr int32_t kNtscPeriod = 16666, kPalPeriod = 20000;
// As a digit, 1 is domestic, 4 overseas and 8 PAL. "A" is 8 + 2 and names PAL alone, while "5" (4
// + 1) and "F" name several and fall back to overseas. A lone "E" is taken as the letter, and "EE"
// still names one region. "E?" shows that an unknown character spoils the match.
INSTANTIATE_TEST_SUITE_P(Fields, BridgeRegion,
                         testing::Values(RegionCase{"JUE", kOverseas, kNtscPeriod}, RegionCase{"E", kPal, kPalPeriod},
                                         RegionCase{"J", kDomestic, kNtscPeriod}, RegionCase{"U", kOverseas, kNtscPeriod},
                                         RegionCase{"JU", kOverseas, kNtscPeriod}, RegionCase{"UE", kOverseas, kNtscPeriod},
                                         RegionCase{"EE", kPal, kPalPeriod}, RegionCase{"", kOverseas, kNtscPeriod},
                                         RegionCase{"1", kDomestic, kNtscPeriod}, RegionCase{"4", kOverseas, kNtscPeriod},
                                         RegionCase{"8", kPal, kPalPeriod}, RegionCase{"A", kPal, kPalPeriod},
                                         RegionCase{"F", kOverseas, kNtscPeriod}, RegionCase{"5", kOverseas, kNtscPeriod},
                                         RegionCase{"E?", kOverseas, kNtscPeriod}),
                         [](const testing::TestParamInfo<RegionCase>& info)
                         {
                             // Test names may hold only letters, digits and underscores, so "E?"
                             // becomes FieldEOther and the empty field Blank. The cast to uint8_t
                             // keeps a negative char away from isalnum, which is undefined for it.
                             std::string name = "Field";
                             for (const char* c = info.param.field; *c; ++c) name += std::isalnum(uint8_t(*c)) ? std::string(1, *c) : std::string("Other");
                             return name == "Field" ? std::string("Blank") : name;
                         });

TEST_F(Bridge, MemoryWorkRamAndStateFilesGoThroughTheCInterface)
{
    LoadDemo();
    Frames(5);
    int32_t index = 0x100, value = 0x5A;
    Call(bridgeClass, "WriteWorkRam", bridge, {&index, &value});
    EXPECT_EQ(*static_cast<int32_t*>(ScriptRuntime::Unbox(Call(bridgeClass, "ReadWorkRam", bridge, {&index}))), 0x5A);
    // Work RAM begins at 0xFF0000 in the console's address space, so index 0x100 is address
    // 0xFF0100. Reading it both ways shows that the two routes reach the same byte.
    int32_t address = int32_t(0xFF0100);
    EXPECT_EQ(*static_cast<int32_t*>(ScriptRuntime::Unbox(Call(bridgeClass, "Read8", bridge, {&address}))), 0x5A);
    int32_t word = 0x1234;
    bool isWord = true;
    Call(bridgeClass, "WriteMemory", bridge, {&address, &word, &isWord});
    EXPECT_EQ(ReadWord(0xFF0100), 0x1234);

    testsupport::TempFolder folder("bridge-states");
    ScriptRuntime::String* path = ScriptRuntime::NewString(folder.path("slot.state").c_str());
    const std::vector<uint8_t> saved = Copy(State(false));
    EXPECT_TRUE(*static_cast<bool*>(ScriptRuntime::Unbox(Call(bridgeClass, "SaveStateFile", bridge, {path}))));
    // Moves the console on from the saved point, so that the equality below can come only from the
    // file having been loaded.
    Frames(10);
    int32_t olderFormat = 0;
    Call(bridgeClass, "LoadStateFile", bridge, {path, &olderFormat});
    EXPECT_EQ(Copy(State(false)), saved);
    // A null path is reported as a failed save through the return value.
    EXPECT_FALSE(*static_cast<bool*>(ScriptRuntime::Unbox(Call(bridgeClass, "SaveStateFile", bridge, {nullptr}))));
    Call(bridgeClass, "LoadStateFile", bridge, {nullptr, &olderFormat});
}

// The driver reaches the bridge through the base's slots and tests the
// capability interfaces; an emulator without them inherits the nine bodies.
TEST_F(Bridge, SlotsReachTheOverridesAndPlainEmulatorsInheritTheDefaults)
{
    for (size_t i = 0; i < size_t(Kavrim::EmulatorOp::Count); ++i)
    {
        // Looks up the base's slot and asks which method the bridge's class puts there. If the
        // owner is not the bridge's own class, an override is missing or does not match, and the
        // driver would end up in the base's version.
        const ScriptRuntime::Method* slot = Kavrim::EmulatorMethod(Kavrim::EmulatorOp(i));
        EXPECT_EQ(ScriptRuntime::GetMethodClass(ScriptRuntime::GetVirtualMethod(bridge, slot)), bridgeClass) << Kavrim::kEmulatorOps[i].name;
    }
    EXPECT_EQ(Kavrim::CallEmulator<Array*>(bridge, Kavrim::EmulatorOp::get_Pixels), bridge->pixels);
    for (const char* capability : {"IRewindable", "ILinkControl", "ISixButtonPad"})
        EXPECT_TRUE(ScriptRuntime::IsSubclassOf(bridgeClass, AppClass(capability))) << capability;

    ScriptRuntime::Class* plainClass = AppClass("PlainEmulator", "BridgeTests");
    auto* plain = static_cast<Kavrim::EmulatorBase*>(ScriptRuntime::NewObject(plainClass));
    for (const char* capability : {"IRewindable", "ILinkControl", "ISixButtonPad"})
        EXPECT_FALSE(ScriptRuntime::IsSubclassOf(plainClass, AppClass(capability))) << capability;
    using Op = Kavrim::EmulatorOp;
    int defaults = 0;
    // A slot with a body has an invoker and one without has none, so this counts the operations a
    // plain emulator can be asked for. A new default body, or one taken away, changes the 9.
    for (size_t i = 0; i < size_t(Op::Count); ++i)
        defaults += ScriptRuntime::GetVirtualMethod(plain, Kavrim::EmulatorMethod(Op(i)))->invoker != nullptr;
    EXPECT_EQ(defaults, 9);
    // All nine defaults are then called on an emulator that never loaded a game: this one, the
    // next two and the six in the loop. They must do nothing harmful, and RewindStep must answer
    // false, as if the store were empty.
    EXPECT_FALSE(Kavrim::CallEmulator<bool>(plain, Op::RewindStep));
    Kavrim::CallEmulator<void>(plain, Op::RewindCreate, int32_t(15));
    Kavrim::CallEmulator<void>(plain, Op::SetSixButton, true);
    for (Op op : {Op::RunFrameUnpaced, Op::LinkDisconnect, Op::LinkReopen, Op::RegisterHandlers, Op::RewindRestore, Op::LinkQuit})
        Kavrim::CallEmulator<void>(plain, op);
}
} // namespace
