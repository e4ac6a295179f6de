/*
 * Checks the quality settings: the built-in levels, the clamping of bad values, the choice of the
 * current level, and the reading of older and damaged stored data. The usual path is to Reset to a
 * known list with level 5 current, change a field, run CheckConsistency, Awake or ApplySettings,
 * and read the result back. The stored-form tests write bytes together with a type tree and read
 * them into a settings object. Some tests also install global state, namely the preference reader,
 * the LOD manager, the manager table and the device, and it has to be withdrawn before the objects
 * behind it go away.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "Runtime/Graphics/LODSelection.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/support/DamagedBytes.h"

namespace
{
// Gives each test a settings object of its own, made by the object factory rather than on the
// stack, and therefore destroyed through the object system as well.
struct Quality : ::testing::Test
{
    QualitySettings* quality = nullptr;
    void SetUp() override
    {
        StartPlayerClasses();
        quality = static_cast<QualitySettings*>(Object::Produce(TypeOf<QualitySettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, quality);
    }
    void TearDown() override
    {
        // The reader is installed globally and not on the object, so without this it would outlive
        // the test and steer the next Awake.
        SetQualityPreferenceReader(nullptr);
        Object::DestroySingle(quality);
    }
};

TEST_F(Quality, ResetGivesTheSixBuiltInLevels)
{
    // Set to 3 before the reset, so that finding 3 afterwards shows that Reset leaves this field
    // alone.
    quality->m_StrippedMaximumLODLevel = 3;
    quality->Reset();
    ASSERT_EQ(6u, quality->m_QualitySettings.size());
    const char* names[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(std::string(names[i]), quality->m_QualitySettings[size_t(i)].name.c_str());
    EXPECT_EQ(5, quality->GetCurrentIndex());
    EXPECT_EQ(3, quality->m_StrippedMaximumLODLevel) << "kept by the reset";
    const QualitySetting& fastest = quality->m_QualitySettings[0];
    const QualitySetting& good = quality->m_QualitySettings[3];
    const QualitySetting& fantastic = quality->m_QualitySettings[5];
    EXPECT_EQ(1, fastest.textureQuality);
    EXPECT_EQ(0.3f, fastest.lodBias);
    // Splits are compared as bit patterns, which allows no rounding difference: these are the
    // floats nearest to 1/3, 1/15 and 7/15.
    EXPECT_EQ(0x3EAAAAABu, std::bit_cast<uint32_t>(good.shadowCascade2Split));
    EXPECT_EQ(0x3D888889u, std::bit_cast<uint32_t>(good.shadowCascade4Split.x));
    EXPECT_EQ(0x3EEEEEEFu, std::bit_cast<uint32_t>(good.shadowCascade4Split.z));
    EXPECT_TRUE(good.softVegetation);
    EXPECT_FALSE(good.softParticles);
    EXPECT_EQ(40.f, good.shadowDistance);
    EXPECT_EQ(4, fantastic.shadowCascades);
    EXPECT_EQ(4096, fantastic.particleRaycastBudget);
    EXPECT_EQ(2, quality->m_QualitySettings[4].antiAliasing);
}

TEST_F(Quality, AnEmptyListGetsGood)
{
    quality->m_QualitySettings.clear();
    // Index 4 lies beyond the single level that the check adds, so the index has to come back to 0
    // along with the list repair.
    quality->m_CurrentQuality = 4;
    quality->CheckConsistency();
    ASSERT_EQ(1u, quality->m_QualitySettings.size());
    EXPECT_STREQ("Good", quality->m_QualitySettings[0].name.c_str());
    EXPECT_EQ(256, quality->m_QualitySettings[0].particleRaycastBudget);
    EXPECT_EQ(0, quality->GetCurrentIndex());
}

// Each case spoils one field of level 2, runs the check and looks at that field alone. The name is
// printed on failure, since the lambdas themselves tell a reader of the log nothing.
TEST_F(Quality, ConsistencyClamps)
{
    struct Case
    {
        const char* name;
        void (*set)(QualitySetting&);
        bool (*check)(const QualitySetting&);
    };
    // Counts with a fixed set of allowed values go down to the nearest allowed one: 3 cascades
    // become 2, 9 become 4, and antialiasing 5 becomes 4 while 1 becomes 0. The NaN case matters
    // because each ordered comparison with NaN is false, so a plain "less than the minimum" test
    // would let it through; it must end at 0.01 like a zero bias.
    const Case cases[] = {
        {"cascades 3", [](QualitySetting& q) { q.shadowCascades = 3; }, [](const QualitySetting& q) { return q.shadowCascades == 2; }},
        {"cascades 9", [](QualitySetting& q) { q.shadowCascades = 9; }, [](const QualitySetting& q) { return q.shadowCascades == 4; }},
        {"aa 3", [](QualitySetting& q) { q.antiAliasing = 3; }, [](const QualitySetting& q) { return q.antiAliasing == 2; }},
        {"aa 5", [](QualitySetting& q) { q.antiAliasing = 5; }, [](const QualitySetting& q) { return q.antiAliasing == 4; }},
        {"aa 16", [](QualitySetting& q) { q.antiAliasing = 16; }, [](const QualitySetting& q) { return q.antiAliasing == 8; }},
        {"aa 1", [](QualitySetting& q) { q.antiAliasing = 1; }, [](const QualitySetting& q) { return q.antiAliasing == 0; }},
        {"weights 3", [](QualitySetting& q) { q.blendWeights = 3; }, [](const QualitySetting& q) { return q.blendWeights == 2; }},
        {"lod bias 0", [](QualitySetting& q) { q.lodBias = 0; }, [](const QualitySetting& q) { return q.lodBias == 0.01f; }},
        {"lod bias NaN", [](QualitySetting& q) { q.lodBias = NAN; }, [](const QualitySetting& q) { return q.lodBias == 0.01f; }},
        {"max lod 9", [](QualitySetting& q) { q.maximumLODLevel = 9; }, [](const QualitySetting& q) { return q.maximumLODLevel == 7; }},
        {"negative distance", [](QualitySetting& q) { q.shadowDistance = -1; }, [](const QualitySetting& q) { return q.shadowDistance == 0; }},
        {"texture quality 11", [](QualitySetting& q) { q.textureQuality = 11; }, [](const QualitySetting& q) { return q.textureQuality == 10; }},
        {"vsync -1", [](QualitySetting& q) { q.vSyncCount = -1; }, [](const QualitySetting& q) { return q.vSyncCount == 0; }},
    };
    for (const Case& c : cases)
    {
        // Starts every case from the built-in levels, so a value spoiled by one case can't reach
        // the next.
        quality->Reset();
        c.set(quality->m_QualitySettings[2]);
        quality->CheckConsistency();
        EXPECT_TRUE(c.check(quality->m_QualitySettings[2])) << c.name;
    }
}

// Global so that the reader lambda can return it without a capture while the loop changes it.
int g_StoredPreference = 0;

TEST_F(Quality, PreferenceSelectsTheLevelClamped)
{
    // Any other key yields -7, which is no valid level, so asking for the wrong name would make
    // the cases that expect 3 and 2 fail.
    SetQualityPreferenceReader([](const char* key, int) { return std::string(key) == "VororGraphicsQuality" ? g_StoredPreference : -7; });
    // Four levels leave the indexes 0 to 3, so 99 becomes 3, -1 becomes 0 and 2 stays.
    for (const auto& [stored, expected] : {std::pair{99, 3}, std::pair{-1, 0}, std::pair{2, 2}})
    {
        quality->Reset();
        quality->m_QualitySettings.resize(4);
        // Level 1 is none of the expected results, so a preference that was ignored would show up
        // in each case.
        quality->m_CurrentQuality = 1;
        g_StoredPreference = stored;
        quality->Awake(kAwakeFromLoad);
        EXPECT_EQ(expected, quality->GetCurrentIndex()) << stored;
    }
    // This reader hands back its fallback, as happens when nothing is stored. The level can then
    // stay at 1 because the fallback Awake passes in is the serialized level.
    SetQualityPreferenceReader([](const char*, int fallback) { return fallback; });
    quality->m_CurrentQuality = 1;
    quality->Awake(kAwakeFromLoad);
    EXPECT_EQ(1, quality->GetCurrentIndex()) << "no stored preference keeps the serialized level";
}

TEST_F(Quality, ShadowDistanceIsNeverNegative)
{
    // Reset makes level 5 current, and the setter writes into the current level, which is why the
    // value is looked up in element 5 below.
    quality->Reset();
    quality->SetShadowDistance(-5);
    EXPECT_EQ(0.f, quality->GetShadowDistance());
    quality->SetShadowDistance(12);
    EXPECT_EQ(12.f, quality->m_QualitySettings[5].shadowDistance);
}

TEST_F(Quality, ApplyingSetsTheLODManager)
{
    // The manager has to exist before ApplySettings runs, because that call pushes values into it
    // and the test reads them back from there.
    CreateLODSelectionManager();
    quality->Reset();
    quality->m_StrippedMaximumLODLevel = 2;
    quality->ApplySettings();
    // The bias comes from level 5, the current one after the reset.
    EXPECT_EQ(2.0f, GetLODSelectionManager()->GetLODBias());
    EXPECT_EQ(2, GetLODSelectionManager()->GetMaximumLODLevel()) << "raised to the stripped level";
    // The larger of the two limits wins: the stripped level 2 raised the lower built-in value
    // before, while 5 is already above 2 and passes unchanged.
    quality->m_QualitySettings[5].maximumLODLevel = 5;
    quality->ApplySettings();
    EXPECT_EQ(5, GetLODSelectionManager()->GetMaximumLODLevel());
    DestroyLODSelectionManager();
    quality->ApplySettings(); // without a manager nothing is reached
}
} // namespace

namespace
{
    // A level as the first version stored it: the vertical sync as a flag.
    struct OlderLevel
    {
        core::string name;
        int32_t pixelLightCount = 0;
        // Differs from the 0 that a version 2 file must give, so the test can tell a value that
        // was read from one that was replaced.
        int32_t shadowProjection = 1;
        bool syncToVBL = false;
        // Reports the name of the real class, so the stored type tree looks like one made from a
        // quality level and not from this test type.
        static const char* GetTypeString() { return "QualitySetting"; }
        template<class T>
        void Transfer(T& t)
        {
            t.SetVersion(1);
            t.Transfer(name, "name");
            // The characters of a name can end at any byte, so padding is needed before the
            // integers that follow. The flag below is a single byte and is padded for the same
            // reason.
            t.Align();
            t.Transfer(pixelLightCount, "pixelLightCount");
            t.Transfer(shadowProjection, "shadowProjection");
            t.Transfer(syncToVBL, "syncToVBL");
            t.Align();
        }
    };

    // The manager as versions 2 to 4 stored it: six named level fields up to
    // version 3, the list from version 4, and per-platform default levels.
    struct OlderQuality
    {
        // Chosen by the test at run time; it decides both the version number written and the
        // layout of the levels.
        int version = 3;
        int32_t current = 5;
        OlderLevel levels[6];
        // Among the four defaults and the stored current level 5, only the mobile one is 1. A
        // current index of 1 after reading can therefore come from no other field.
        int32_t standalone = 3, web = 3, mobile = 1, editor = 4;
        static const char* GetTypeString() { return "QualitySettings"; }
        template<class T>
        void Transfer(T& t)
        {
            static const char* const kNames[6] = { "Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic" };
            t.SetVersion(version);
            t.Transfer(current, "m_CurrentQuality");
            if (version <= 3)
            {
                // Up to version 3 the level's name is the name of its field, so the six levels are
                // told apart by field and not by position in a list.
                for (int i = 0; i < 6; ++i)
                    t.Transfer(levels[i], kNames[i]);
            }
            else
            {
                // The list is a local copy, so this branch serves writing and type tree building,
                // the two uses made of it here.
                std::vector<OlderLevel> list(levels, levels + 6);
                t.Transfer(list, "m_QualitySettings");
            }
            t.Transfer(standalone, "m_DefaultStandaloneQuality");
            t.Transfer(web, "m_DefaultWebPlayerQuality");
            t.Transfer(mobile, "m_DefaultMobileQuality");
            t.Transfer(editor, "m_EditorQuality");
        }
    };
}

// Writes the same six levels in each older layout, reads the bytes with the type tree of that
// layout, and expects the same current list from all of them. The settings object is shared by the
// three cases, so each read also has to replace what the one before it left.
TEST_F(Quality, OlderStoredFormsBecomeTheList)
{
    struct Case
    {
        int version;
        int32_t expectedProjection;
    };
    // Version 2 predates the shadow projection: every level reads 0.
    const Case cases[] = { { 2, 0 }, { 3, 1 }, { 4, 1 } };
    for (const Case& c : cases)
    {
        OlderQuality older;
        older.version = c.version;
        for (int i = 0; i < 6; ++i)
        {
            // The stored name isn't kept: level 4 must come back as "Beautiful", the built-in name
            // for its position.
            older.levels[i].name = "Custom";
            // Light counts 1 to 6 reveal levels that were lost or swapped, and the alternating
            // flag must turn into a sync count of 0 or 1.
            older.levels[i].pixelLightCount = i + 1;
            older.levels[i].syncToVBL = i % 2 == 1;
        }
        // The tree is generated from the older struct, so it describes the bytes as they were
        // stored. The checked read uses it to find fields that the current class no longer lays
        // out in this way.
        TypeTree tree(kMemTypeTree);
        GenerateTypeTreeOf(older, tree, 0);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteValueToBytes(older, bytes, 0));
        MemoryCacheReader cache(bytes);
        TypeTreeReader reader(tree.Root(), &cache, 0, bytes.size(), 0, kMemTempAlloc);
        quality->TransferCheckedRead(reader);
        ASSERT_EQ(quality->m_QualitySettings.size(), 6u) << c.version;
        EXPECT_EQ(quality->GetCurrentIndex(), 1) << "the mobile default is the level: " << c.version;
        for (int i = 0; i < 6; ++i)
        {
            const QualitySetting& q = quality->m_QualitySettings[size_t(i)];
            EXPECT_EQ(q.pixelLightCount, i + 1) << c.version;
            EXPECT_EQ(q.vSyncCount, i % 2) << c.version;
            EXPECT_EQ(q.shadowProjection, c.expectedProjection) << c.version;
        }
        EXPECT_EQ(quality->m_QualitySettings[4].name, "Beautiful") << c.version;
    }
}

// Reads many damaged copies of a valid object and asks only that, after the consistency check, the
// list isn't empty and the current index lies inside it. Which values survive the damage is left
// open.
TEST_F(Quality, DamagedStoredFormsReadWithoutHarm)
{
    quality->Reset();
    // Puts a longer string in the middle of the data, so the damage can also fall on a name and
    // not just on numbers.
    quality->m_QualitySettings[2].name = "A longer level name than usual";
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBytes(*quality, bytes, 0, nullptr));
    // The tree is built from the undamaged object. Only the data is damaged, never its
    // description.
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    quality->TransferTypeTree(generator);
    testsupport::ForEachDamagedCopy(bytes, "VR_QUALITY_FUZZ_RUNS", 300, 47u, [&](const dynamic_array<uint8_t>& damaged) {
        // Each copy is read twice, once straight through the binary reader and once guided by the
        // type tree, because the two take different paths through the same bytes.
        for (bool checked : { false, true })
        {
            // A new object for each read keeps the leftovers of one damaged copy from hiding or
            // causing a failure in the next.
            QualitySettings* q = static_cast<QualitySettings*>(Object::Produce(TypeOf<QualitySettings>(), 0, kMemBaseObject, kCreateObjectDefault));
            MemoryCacheReader cache(damaged);
            if (checked)
            {
                TypeTreeReader reader(tree.Root(), &cache, 0, damaged.size(), 0, kMemTempAlloc);
                q->TransferCheckedRead(reader);
            }
            else
            {
                BinaryStreamReader reader(0, kMemTempAlloc);
                reader.GetCachedReader().Open(&cache, 0, damaged.size());
                q->TransferRead(reader);
                // The reader was opened by hand on a cache local to this pass, so it is closed
                // while that cache still exists.
                reader.GetCachedReader().Close();
            }
            // A damaged read may leave any index or an empty list; the bounds below hold only once
            // this call has repaired them.
            q->CheckConsistency();
            EXPECT_FALSE(q->m_QualitySettings.empty());
            EXPECT_GE(q->GetCurrentIndex(), 0);
            EXPECT_LT(size_t(q->GetCurrentIndex()), q->m_QualitySettings.size());
            Object::DestroySingle(q);
        }
    });
}

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

namespace
{
// Notes the arguments of each upload pass and uploads nothing, so a test can count the passes and
// see how they were sized.
struct UploadPassDevice : RecordingGfxDevice
{
    struct Pass
    {
        int timeSliceMs, bufferSizeMB, stopTextureID;
    };
    std::vector<Pass> passes;
    void AsyncResourceUpload(int timeSliceMs, int bufferSizeMB, int stopTextureID) override
    {
        passes.push_back({ timeSliceMs, bufferSizeMB, stopTextureID });
    }
};
} // namespace

// Every integration step of the loading thread's operations runs one upload
// pass sized by the current quality level, with or without work to integrate.
TEST_F(Quality, PreloadIntegrationRunsAnUploadPassOfTheCurrentLevel)
{
    quality->Reset();
    // Level 1 is made current and given values of its own, so sizes taken from level 5, the one
    // current after a reset, would not match.
    quality->m_CurrentQuality = 1;
    quality->m_QualitySettings[1].asyncUploadTimeSlice = 7;
    quality->m_QualitySettings[1].asyncUploadBufferSize = 9;
    // The preload manager isn't handed the settings; it reaches them through this table, as it
    // reaches the device through the global one.
    SetManagerInTable(kQualitySettingsIndex, quality);
    UploadPassDevice device;
    SetGfxDevice(&device);
    // Runs one integration step directly. The false result says that nothing was integrated, yet a
    // pass is expected, and UpdatePreloading adds the second.
    EXPECT_FALSE(GetPreloadManager().IntegrateOnMainThread(0, 0));
    GetPreloadManager().UpdatePreloading();
    // Both globals are cleared before the checks: the device is a local of this test, and the
    // settings are destroyed in TearDown. An assertion that ends the test early then leaves no
    // dangling pointer.
    SetGfxDevice(nullptr);
    SetManagerInTable(kQualitySettingsIndex, nullptr);
    ASSERT_EQ(2u, device.passes.size());
    for (const auto& pass : device.passes)
    {
        EXPECT_EQ(7, pass.timeSliceMs);
        EXPECT_EQ(9, pass.bufferSizeMB);
        EXPECT_EQ(0, pass.stopTextureID);
    }
    // Without a device there is nothing to run.
    EXPECT_FALSE(GetPreloadManager().IntegrateOnMainThread(0, 0));
}
