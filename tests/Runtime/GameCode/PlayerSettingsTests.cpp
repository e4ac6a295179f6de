/*
 * Checks how player settings are stored, read back, repaired and used by the engine host. The
 * storage tests write one object to bytes and read them into a second whose fields differ
 * beforehand, so a matching value must have come from the bytes. Tests of engine-wide lookups put
 * the settings into the manager table, and empty that slot before destroying the object so the
 * table keeps no pointer to it.
 */
#include <gtest/gtest.h>

#include <string>

#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/ScreenManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// The caller owns the result and ends it with Object::DestroySingle. Several tests call this
// twice, so starting the classes has to stand being repeated.
PlayerSettings* MakePlayerSettings()
{
    StartPlayerClasses();
    return static_cast<PlayerSettings*>(Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Reads the bytes over the object as it stands, without resetting it first. The closing check
// compares where the reader stopped with the size written, so a field written but not read, or the
// reverse, shows up even when no test looks at its value.
void ReadBack(PlayerSettings& into, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cache(bytes);
    BinaryStreamReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().Open(&cache, 0, bytes.size());
    into.TransferRead(reader);
    EXPECT_EQ(reader.GetCachedReader().Close(), bytes.size());
}

TEST(PlayerSettings, DefaultsSurviveAWriteAndARead)
{
    PlayerSettings* written = MakePlayerSettings();
    // Writing also changes the object in memory, which is why the check after the write looks at
    // the source and not only at the copy.
    written->macFullscreenMode = 0;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBytes(*written, bytes, 0, nullptr));
    // A stored 0 leaves 1 in memory.
    EXPECT_EQ(written->macFullscreenMode, 1);
    PlayerSettings* read = MakePlayerSettings();
    // These two differ from the defaults on purpose: without that, a read that did nothing would
    // still pass the checks on them.
    read->bundleVersion = "changed";
    read->m_StackTraceTypes.clear();
    ReadBack(*read, bytes);
    EXPECT_STREQ(read->bundleVersion.c_str(), "1.0");
    EXPECT_STREQ(read->macAppStoreCategory.c_str(), "public.app-category.games");
    EXPECT_EQ(read->m_StackTraceTypes.size(), 6u);
    EXPECT_EQ(read->macFullscreenMode, 1);
    EXPECT_EQ(read->vrSettings.hololens.depthFormat, 1);
    EXPECT_FLOAT_EQ(read->splashScreen.m_SplashScreenBackgroundColor.g, 44.0f / 255.0f);
    EXPECT_EQ(read->defaultScreenWidth, 1024);
    Object::DestroySingle(written);
    Object::DestroySingle(read);
}

TEST(PlayerSettings, ConsistencyRepairsColorSpaceAndStackTraces)
{
    PlayerSettings* settings = MakePlayerSettings();
    // Out-of-range values go to the nearest end of 0 to 1: 7 becomes 1 and -3 becomes 0, while 0
    // and 1 stay.
    struct { int stored, repaired; } colorSpaces[] = { { 7, 1 }, { -3, 0 }, { 1, 1 }, { 0, 0 } };
    for (auto& c : colorSpaces)
    {
        settings->m_ActiveColorSpace = c.stored;
        settings->CheckConsistency();
        EXPECT_EQ(settings->GetDesiredColorSpace(), c.repaired);
    }
    // The list is brought to six entries. Three stored ones keep their places and 1 fills the
    // rest, so 0, 2, 0 becomes 0, 2, 0, 1, 1, 1. Two more make eight, and the next check cuts it
    // back to six.
    settings->m_StackTraceTypes.clear();
    for (int v : { 0, 2, 0 })
        settings->m_StackTraceTypes.push_back(v);
    settings->CheckConsistency();
    EXPECT_EQ(std::vector<int32_t>(settings->m_StackTraceTypes.begin(), settings->m_StackTraceTypes.end()),
        (std::vector<int32_t>{ 0, 2, 0, 1, 1, 1 }));
    for (int v : { 2, 2 })
        settings->m_StackTraceTypes.push_back(v);
    settings->CheckConsistency();
    EXPECT_EQ(settings->m_StackTraceTypes.size(), 6u);
    ConsoleCapture console;
    // Orientation 3 is accepted, while 4 is refused with one logged message.
    EXPECT_FALSE(settings->GetAutoRotationAllowed(4));
    EXPECT_TRUE(settings->GetAutoRotationAllowed(3));
    EXPECT_EQ(console.Count("orientation out of range"), 1u);
    // No consistency check runs after this, so the getter itself has to turn -0.5 into 0.
    settings->splashScreen.m_SplashScreenOverlayOpacity = -0.5f;
    EXPECT_EQ(settings->splashScreen.GetSplashScreenOverlayOpacity(), 0.0f);
    Object::DestroySingle(settings);
}

TEST(PlayerSettings, AspectRatiosAreStoredInTheirOrderAndAligned)
{
    AspectRatios ratios;
    // Four flags are cleared, so the single 1 in the bytes gives the place of the one left at its
    // default: fourth. Five flags take five bytes, and three zero bytes pad them to a multiple of
    // four.
    ratios.others = ratios.r4x3 = ratios.r5x4 = ratios.r16x10 = false;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteValueToBytes(ratios, bytes, 0));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), (std::vector<uint8_t>{ 0, 0, 0, 1, 0, 0, 0, 0 }));
}

// The math and shader code read the colour space that was stored, not a
// second copy of it.
TEST(PlayerSettings, ActiveColorSpaceIsTheStoredOne)
{
    PlayerSettings* settings = MakePlayerSettings();
    // With no settings in the table the answer is -1, distinct from the stored values 0 and 1.
    EXPECT_EQ(GetActiveColorSpace(), -1);
    SetManagerInTable(kPlayerSettingsIndex, settings);
    EXPECT_EQ(GetActiveColorSpace(), 0);
    settings->m_ActiveColorSpace = 1;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBytes(*settings, bytes, 0, nullptr));
    PlayerSettings* read = MakePlayerSettings();
    ReadBack(*read, bytes);
    // A new object starts with colour space 0, as seen above, so the 1 found through the table now
    // can only come from the bytes read.
    SetManagerInTable(kPlayerSettingsIndex, read);
    EXPECT_EQ(GetActiveColorSpace(), 1);
    SetManagerInTable(kPlayerSettingsIndex, nullptr);
    Object::DestroySingle(settings);
    Object::DestroySingle(read);
}
}

namespace
{
// The application identifier is the record's last field: data stored before
// it existed reads through its own type tree and leaves the identifier as it was.
TEST(PlayerSettings, DataStoredWithoutTheIdentifierStillReads)
{
    PlayerSettings* written = MakePlayerSettings();
    written->productName = "Old";
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBytes(*written, bytes, 0, nullptr));
    TypeTree tree;
    GenerateObjectTypeTree(*written, tree, 0);
    // Level 1 holds the record's direct fields. Node 0 is the root and is skipped, so 0 can stand
    // for not found.
    size_t identifierNode = 0;
    for (size_t i = 1; i < tree.Nodes().size(); ++i)
        if (tree.Nodes()[i].level == 1 && std::string(TypeTreeIterator(&tree, i).Name()) == "applicationIdentifier")
            identifierNode = i;
    ASSERT_EQ(identifierNode + 4, tree.Nodes().size()) << "the last field: a string node, its array, size and data";
    TypeTree older;
    // Keeping only the nodes before the identifier gives the tree of a record that ends one field
    // sooner. The string buffer is passed whole, so the remaining nodes can still find their
    // names.
    older.Assign(tree.Nodes().data(), identifierNode, tree.StringBuffer().data(), tree.StringBuffer().size());

    PlayerSettings* read = MakePlayerSettings();
    read->applicationIdentifier = "org.example.kept";
    MemoryCacheReader cache(bytes);
    // The bytes still hold the identifier at their end, but this tree does not describe it, so the
    // reader has no field to put it in.
    TypeTreeReader reader(older.Root(), &cache, 0, bytes.size(), 0, kMemTempAlloc);
    read->TransferCheckedRead(reader);
    EXPECT_STREQ(read->productName.c_str(), "Old");
    EXPECT_STREQ(read->applicationIdentifier.c_str(), "org.example.kept");

    written->applicationIdentifier = "org.example.game";
    read->Reset();
    EXPECT_STREQ(read->applicationIdentifier.c_str(), "org.example.kept") << "an identity setting has no default";
    bytes.clear();
    ASSERT_TRUE(WriteObjectToBytes(*written, bytes, 0, nullptr));
    // Read with the current layout, the stored identifier does replace the one that was kept until
    // now.
    ReadBack(*read, bytes);
    EXPECT_STREQ(read->applicationIdentifier.c_str(), "org.example.game");
    Object::DestroySingle(written);
    Object::DestroySingle(read);
}
} // namespace

TEST(PlayerSettings, TheHostStartsTheScreenInTheOrientationsTheyAllowAndMakesTheBlitTextureBeforeTheGraphics)
{
    // One row for each stored default orientation and what the host should then report. The
    // numbering differs between the two: stored 2 asks for orientation 4, and stored 3 for 3.
    // Stored 4 is the one row that autorotates, and stored 5 makes no request, so the 0 in its
    // orientation column is not compared.
    struct Case
    {
        int defaultOrientation;
        bool requested;
        int orientation;
        bool autorotate;
    } cases[] = {{0, true, 1, false}, {1, true, 2, false}, {2, true, 4, false}, {3, true, 3, false}, {4, true, 5, true}, {5, false, 0, false}};
    PlayerSettings* settings = MakePlayerSettings();
    SetManagerInTable(kPlayerSettingsIndex, settings);
    // These flags do not limit a fixed default: row 1 still requests orientation 2, although it is
    // switched off here.
    settings->allowedAutorotateToPortrait = true;            // orientation 1
    settings->allowedAutorotateToPortraitUpsideDown = false; // orientation 2
    settings->allowedAutorotateToLandscapeRight = true;      // orientation 4
    settings->allowedAutorotateToLandscapeLeft = false;      // orientation 3
    for (const Case& c : cases)
    {
        // Drops the state of the row before. Without it the last row, which expects no request,
        // could find the one made by the row above.
        ResetScreenManager();
        settings->defaultScreenOrientation = c.defaultOrientation;
        EngineInitApplicationNoGraphics("/b");
        EXPECT_EQ(EngineHasOrientationRequest(), c.requested) << c.defaultOrientation;
        if (c.requested)
        {
            EXPECT_EQ(EngineScreenOrientation(), c.orientation) << c.defaultOrientation;
        }
        EXPECT_EQ(EngineShouldAutorotate(), c.autorotate) << c.defaultOrientation;
        EXPECT_TRUE(EngineIsOrientationEnabled(1));
        EXPECT_FALSE(EngineIsOrientationEnabled(2));
        EXPECT_TRUE(EngineIsOrientationEnabled(4));
        EXPECT_FALSE(EngineIsOrientationEnabled(3));
    }
    // The texture the host's blit binds was made in the start-up without graphics, once.
    dynamic_array<Object*> blits(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<LowerResBlitTexture>(), blits);
    // The start-up ran once for each of the six rows, yet a single texture exists, so later runs
    // made no further one.
    EXPECT_EQ(blits.size(), 1u);
    SetManagerInTable(kPlayerSettingsIndex, nullptr);
    Object::DestroySingle(settings);
    EngineResetHostInterface();
}
