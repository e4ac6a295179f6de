// A clip's curve, key and event lines: written through the engine's
// transfers and read back by the player's reader.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Clip/ClipMuscleConstant.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "tests/support/Files.h"
#include "tests/tools/mkplayerdata/ReadBack.h"
#include "tests/tools/mkplayerdata/WriteDescription.h"
#include "tools/mkplayerdata/ClipExtras.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

[[gnu::used]] static ModuleClassRegistrar* const* const kClipExtras = &gPlayerDataClipExtras;

namespace
{
namespace clip_extras
{
float WordFloat(const animation::StreamedClip& clip, size_t i)
{
    float f;
    std::memcpy(&f, &clip.data[i], 4);
    return f;
}
} // namespace clip_extras
} // namespace

using namespace clip_extras;

TEST(PlayerDataClips, KeysBecomeStreamedSegmentsAndLegacyCurves)
{
    testsupport::TempFolder folder("clip-data");
    std::string error;
    const std::string text = "file sharedassets0.assets\n"
                             "object 1 AnimationClip\n  m_Name Rise\n"
                             "  curve float body m_Weight Animator\n  key 0 0 2 2\n  key 1 2 2 2\n"
                             "  curve position arm\n  key 0 1 1 1\n  key 1 1 1 1\n"
                             "  event 0.5 OnStep left\n  loop\n";
    ASSERT_TRUE(WriteDescribedPlayerData(folder, text, error)) << error;
    ReadBack back(folder.root().string(), "sharedassets0.assets", TypeOf<AnimationClip>(), {});
    AnimationClip* clip = dynamic_object_cast<AnimationClip>(back.object);
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->GetName(), "Rise");
    EXPECT_FALSE(clip->m_Legacy);

    ASSERT_EQ(clip->m_FloatCurves.size(), 1u);
    const AnimationCurve& legacy = clip->m_FloatCurves[0].curve;
    ASSERT_EQ(legacy.GetKeyCount(), 2u);
    EXPECT_EQ(legacy.GetKey(1).time, 1.0f);
    EXPECT_EQ(legacy.GetKey(1).value, 2.0f);
    EXPECT_EQ(legacy.GetKey(0).outSlope, 2.0f);
    EXPECT_STREQ(clip->m_FloatCurves[0].classID.type->className, "Animator");

    const animation::ClipMuscleConstant* constant = clip->GetRuntimeMuscleClip();
    ASSERT_NE(constant, nullptr) << "a stored size and the constant";
    EXPECT_EQ(constant->m_StopTime, 1.0f);
    EXPECT_TRUE(constant->m_LoopTime);
    ASSERT_NE(constant->m_Clip.Get(), nullptr);
    const animation::StreamedClip& streamed = constant->m_Clip->m_StreamedClip;
    EXPECT_EQ(streamed.curveCount, 1u) << "the flat position values are constants";
    EXPECT_EQ(constant->m_Clip->m_ConstantClip.dataCount, 3u);
    // Frame 0: time 0, one key of curve 0 with c0 … c3.
    ASSERT_GE(streamed.dataCount, 7u);
    EXPECT_EQ(WordFloat(streamed, 0), 0.0f);
    EXPECT_EQ(streamed.data[1], 1u);
    EXPECT_EQ(streamed.data[2], 0u);
    EXPECT_EQ(WordFloat(streamed, 3), 0.0f);
    EXPECT_EQ(WordFloat(streamed, 4), 0.0f);
    EXPECT_EQ(WordFloat(streamed, 5), 2.0f);
    EXPECT_EQ(WordFloat(streamed, 6), 0.0f);
    // The last frame lies past the stop and holds the last value.
    const size_t last = streamed.dataCount - 7;
    EXPECT_GT(WordFloat(streamed, last), 1.0f);
    EXPECT_EQ(WordFloat(streamed, last + 6), 2.0f);

    ASSERT_EQ(clip->m_ClipBindingConstant.genericBindings.size(), 2u);
    EXPECT_EQ(clip->m_ClipBindingConstant.genericBindings[1].attribute, 1u) << "a position binding";
    ASSERT_EQ(clip->m_Events.size(), 1u);
    EXPECT_EQ(clip->m_Events[0].functionName, "OnStep");
    EXPECT_EQ(clip->m_Events[0].data, "left");

    // The stored size is the one the reader needed: its blob took one block.
    EXPECT_EQ(clip->GetClipAllocator().GetBlockCount(), 1u);
}

// Curves a module's binding serves carry that binding's kind and attribute,
// as in clips made for the player: a renderer's material colour component
// (kind 22: the name's hash, component and colour kind), a sprite
// renderer's sprite (kind 23, an object curve whose keys index the clip's
// table of referenced objects, each held until the next key), a trail's
// width (kind 30). The bindings
// list the streamed values before the constant ones, in the clip's order.
TEST(PlayerDataClips, ModuleBindingsNameTheirCurves)
{
    testsupport::TempFolder folder("clip-bindings");
    std::string error;
    const std::string text = "file sharedassets0.assets\n"
                             "object 1 AnimationClip\n"
                             "  curve float cube material._Color.a MeshRenderer\n  key 0 1\n  key 1 1\n"
                             "  curve float cube material._Color.g MeshRenderer\n  key 0 0\n  key 1 1\n"
                             "  curve object sprite m_Sprite SpriteRenderer\n  key 0 @2\n  key 0.5 none\n  key 1 @2\n"
                             "  curve float trail m_Parameters.widthMultiplier TrailRenderer\n  key 0 1\n  key 1 2\n"
                             "object 2 Material\n";
    ASSERT_TRUE(WriteDescribedPlayerData(folder, text, error)) << error;
    ReadBack back(folder.root().string(), "sharedassets0.assets", TypeOf<AnimationClip>(), {});
    AnimationClip* clip = dynamic_object_cast<AnimationClip>(back.object);
    ASSERT_NE(clip, nullptr);
    const auto& bindings = clip->m_ClipBindingConstant.genericBindings;
    ASSERT_EQ(bindings.size(), 4u);
    EXPECT_EQ(bindings[0].customType, 22u) << "the streamed green first";
    EXPECT_EQ(bindings[0].attribute, PropertyNameHash("_Color") | (1u << 30) | (1u << 28));
    EXPECT_EQ(bindings[1].customType, 23u);
    EXPECT_EQ(bindings[1].isPPtrCurve, 1u);
    EXPECT_EQ(bindings[1].attribute, 0u);
    EXPECT_EQ(bindings[2].customType, 30u) << "a trail's width";
    EXPECT_EQ(bindings[3].customType, 22u) << "the constant alpha last";
    EXPECT_EQ(bindings[3].attribute, PropertyNameHash("_Color") | (1u << 30) | (3u << 28));
    const auto& references = clip->m_ClipBindingConstant.pptrCurveMapping;
    ASSERT_EQ(references.size(), 2u);
    EXPECT_NE(references[0].instanceID, 0);
    EXPECT_EQ(references[1].instanceID, 0);
    ASSERT_EQ(clip->m_PPtrCurves.size(), 1u);
    EXPECT_EQ(clip->m_PPtrCurves[0].curve.size(), 3u);
    // The sprite's keys: entry 0, then entry 1, each held (no slope).
    const animation::StreamedClip& streamed = clip->GetRuntimeMuscleClip()->m_Clip->m_StreamedClip;
    EXPECT_EQ(streamed.curveCount, 3u);
    bool sawHeld = false;
    for (size_t w = 0; w + 1 < streamed.dataCount;)
    {
        const uint32_t keys = streamed.data[w + 1];
        for (uint32_t k = 0; k < keys; ++k)
        {
            const size_t key = w + 2 + k * 5;
            if (streamed.data[key] == 1u && WordFloat(streamed, w) == 0.5f)
            {
                EXPECT_EQ(WordFloat(streamed, key + 3), 0.0f);
                EXPECT_EQ(WordFloat(streamed, key + 4), 1.0f);
                sawHeld = true;
            }
        }
        w += 2 + keys * 5;
    }
    EXPECT_TRUE(sawHeld);
}

TEST(PlayerDataClips, LegacyClipsKeepOnlyTheirCurves)
{
    testsupport::TempFolder folder("clip-legacy");
    std::string error;
    ASSERT_TRUE(WriteDescribedPlayerData(folder, "file sharedassets0.assets\nobject 1 AnimationClip\n  legacy\n  curve rotation \"\"\n  key 0 0 0 0 1\n", error))
        << error;
    ReadBack back(folder.root().string(), "sharedassets0.assets", TypeOf<AnimationClip>(), {});
    AnimationClip* clip = dynamic_object_cast<AnimationClip>(back.object);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->m_Legacy);
    ASSERT_EQ(clip->m_RotationCurves.size(), 1u);
    EXPECT_EQ(clip->m_RotationCurves[0].path, "");
    EXPECT_EQ(clip->GetRuntimeMuscleClip(), nullptr);
}

TEST(PlayerDataClips, MalformedClipLinesAreRefusedWithTheirLine)
{
    struct Case
    {
        const char* lines;
        const char* message;
    };
    const Case cases[] = {
        { "  key 0 1\n", "line 3: AnimationClip field 'key': a key comes after its curve line" },
        { "  curve bend arm\n", "line 3: AnimationClip field 'curve': a curve is position|rotation|euler|scale|float|object PATH [ATTRIBUTE CLASS]" },
        { "  curve object arm m_Sprite SpriteRenderer\n  key 0 1\n", "line 4: AnimationClip field 'key': " },
        { "  curve object arm m_Sprite SpriteRenderer\n  key 0 @9\n", "line 4: AnimationClip field 'key': " },
        { "  curve object arm m_Sprite SpriteRenderer\n  key soon none\n", "line 4: AnimationClip field 'key': an object key is TIME and @REF or none" },
        { "  curve float arm m_X NoSuchClass\n", "line 3: AnimationClip field 'curve': no class 'NoSuchClass'" },
        { "  curve scale arm\n  key 0 1 1\n", "line 4: AnimationClip field 'key': a scale key is TIME and 3 values" },
        { "  curve float a b Animator\n  key 1 0\n  key 0.5 0\n", "line 5: AnimationClip field 'key': keys come in rising time" },
        { "  event soon OnStep\n", "line 3: AnimationClip field 'event': an event is TIME FUNCTION [ARG]" },
        { "  legacy yes\n", "line 3: AnimationClip field 'legacy': legacy takes no value" },
    };
    for (const Case& c : cases)
    {
        testsupport::TempFolder folder("clip-bad");
        std::string error;
        EXPECT_FALSE(WriteDescribedPlayerData(folder, std::string("file a\nobject 1 AnimationClip\n") + c.lines, error)) << c.lines;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}
