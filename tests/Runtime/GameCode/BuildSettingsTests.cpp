/*
 * Checks how BuildSettings finds scenes by name or path, names its levels, and refuses data stored
 * with too old a version. The version test writes one object to memory and reads it back into a
 * second one, so the verdict comes from the read path and not from a field set by hand.
 */
#include <gtest/gtest.h>

#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// The caller owns the result and must destroy it with DestroySingle.
BuildSettings* MakeSettings()
{
    StartPlayerClasses();
    return static_cast<BuildSettings*>(Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
}

TEST(BuildSettings, FindSceneIndexByNameAndPath)
{
    BuildSettings* settings = MakeSettings();
    settings->scenes = { "Assets/A.voror", "Assets/Sub/B.voror", "Assets/Scenes/Main.voror" };
    // Case is ignored. A bare name or a path relative to Assets matches without the extension, as
    // "Sub/B" does, whereas a path starting at Assets needs it: "Assets/Sub/B" finds nothing.
    struct { const char* name; int index; } cases[] = {
        { "a", 0 }, { "b", 1 }, { "ASSETS/SUB/B.VOROR", 1 }, { "Sub/B", 1 }, { "Sub/B.voror", -1 }, { "Assets/Sub/B", -1 },
        { "Main", 2 }, { "Assets/Scenes/Main.voror", 2 }, { "Scenes/Main", 2 }, { "Missing", -1 }, { "", -1 } };
    for (auto& c : cases)
        EXPECT_EQ(settings->FindSceneIndex(c.name), c.index) << c.name;
    settings->Awake(kAwakeFromLoad);
    // Level names come from the index, not from the scene's file name; an index outside the three
    // scenes gives an empty string.
    EXPECT_STREQ(settings->GetLevelName(0).c_str(), "level0");
    EXPECT_STREQ(settings->GetLevelName(2).c_str(), "level2");
    EXPECT_STREQ(settings->GetLevelName(3).c_str(), "");
    EXPECT_STREQ(settings->GetLevelName(-1).c_str(), "");
    Object::DestroySingle(settings);
}

TEST(BuildSettings, ScenePathFromName)
{
    EXPECT_STREQ(ScenePathFromName("Level1").c_str(), "Assets/Level1.voror");
    EXPECT_STREQ(ScenePathFromName("assets/x.VOROR").c_str(), "assets/x.VOROR");
    EXPECT_STREQ(ScenePathFromName("Assets/x").c_str(), "Assets/x.voror");
}

TEST(BuildSettings, StoredVersionsBelowTheOldestReadableAreRefused)
{
    struct { const char* version; bool refused; } cases[] = {
        { "4.7.2f1", true }, { "1.6.0", true }, { "5.0.0a1", false }, { "5.6.3p4", false }, { "5.0.0b1", false }, { "2017.1.0f1", false } };
    for (auto& c : cases)
    {
        BuildSettings* written = MakeSettings();
        written->m_Version = c.version;
        written->scenes = { "Assets/A.voror" };
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteObjectToBytes(*written, bytes, 0, nullptr));
        BuildSettings* read = MakeSettings();
        ConsoleCapture console;
        MemoryCacheReader cache(bytes);
        BinaryStreamReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().Open(&cache, 0, bytes.size());
        read->TransferRead(reader);
        // Close returns the position reached, so equality shows that the read consumed exactly
        // what was written.
        EXPECT_EQ(reader.GetCachedReader().Close(), bytes.size());
        EXPECT_EQ(read->IsIncompatibleVersion(), c.refused) << c.version;
        EXPECT_EQ(console.Count("Incompatible build settings."), c.refused ? 1u : 0u) << c.version;
        // A refused version still has its scenes read; only the flag and the console message
        // differ.
        EXPECT_EQ(read->scenes.size(), 1u);
        Object::DestroySingle(written);
        Object::DestroySingle(read);
    }
}
}
