// The bindings of a controller's clips: constant transform values written
// once, varying ones evaluated, clips without sampled curves left out, and a
// rotation bound two ways counted once.
#include <gtest/gtest.h>

#include <initializer_list>

#include "Runtime/Animation/Controller/AnimationSetBindings.h"
#include "Runtime/Animation/Binding/BindingKeys.h"
#include "tests/Runtime/Animation/Clip/ClipTestSupport.h"

using namespace animation;

namespace
{
namespace animation_set_tests
{
// The class number Bind gives to each binding, so these tests deal with transform curves alone.
constexpr int32_t kTransform = 4;

GenericBinding Bind(uint32_t path, uint32_t attribute, uint8_t customType = 0)
{
    GenericBinding b;
    b.path = path;
    b.attribute = attribute;
    b.typeID = kTransform;
    b.customType = customType;
    return b;
}

// Holds one set and the clips it was built from. TearDown destroys the set first and the clips
// after it, so the set never outlives its clips.
class AnimationSetBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override { cliptest::StartClipTests(); }
    void TearDown() override
    {
        DestroyAnimationSetBindings(m_Set, m_Allocator);
        for (AnimationClip* clip : m_Clips)
            DestroyObjectChecked(clip);
    }
    // A clip whose first `animated` floats are curves and whose other floats
    // are the constant values given.
    AnimationClip* Clip(std::initializer_list<GenericBinding> bindings, uint32_t animated, std::initializer_list<float> constants)
    {
        // The caller must supply as many floats as the bindings need, since nothing here checks
        // it: three each for position, scale and Euler angles, four for a quaternion. A position
        // and a scale with nothing animated, for example, take six constants.
        AnimationClip* clip = cliptest::NewClip();
        m_Clips.push_back(clip);
        for (const GenericBinding& b : bindings)
            clip->m_ClipBindingConstant.genericBindings.push_back(b);
        ClipMuscleConstant* muscle = clip->GetOrCreateMuscleClip();
        clip->SetMuscleClipSize(1);
        roduziz::memory::Allocator& a = clip->GetClipAllocator();
        animation::Clip* sampled = CreateIfNull(muscle->m_Clip, &a);
        // Just the count is set and no keys are written; the tests look at how bindings are
        // arranged and do not sample the clip.
        sampled->m_StreamedClip.curveCount = animated;
        // The array must be sized before the copy below writes into it, and its memory comes from
        // the clip's own allocator.
        ResizeBlobArray(sampled->m_ConstantClip.dataCount, sampled->m_ConstantClip.data, static_cast<uint32_t>(constants.size()), &a);
        std::copy(constants.begin(), constants.end(), sampled->m_ConstantClip.data.Get());
        return clip;
    }
    // Meant for one call per test: a second would replace m_Set, and TearDown destroys just the
    // set held last.
    const AnimationSetBindings& Build(std::initializer_list<AnimationClip*> clips)
    {
        std::vector<AnimationClip*> list(clips);
        m_Set = CreateAnimationSetBindings(list.data(), static_cast<uint32_t>(list.size()), m_Allocator);
        EXPECT_NE(m_Set, nullptr);
        return *m_Set;
    }

    roduziz::memory::RoduzizAllocator m_Allocator{kMemAnimation};
    AnimationSetBindings* m_Set = nullptr;
    std::vector<AnimationClip*> m_Clips;
};

TEST_F(AnimationSetBindingsTest, AScaleConstantInEveryClipIsOneConstantEntry)
{
    // Both clips give path 1 the same scale, so the two bindings merge into one entry with three
    // constant floats, and no float is left to evaluate.
    const AnimationSetBindings& set =
        Build({Clip({Bind(1, kScaleAttribute)}, 0, {1, 1, 1}), Clip({Bind(1, kScaleAttribute)}, 0, {1, 1, 1})});
    ASSERT_EQ(set.transformBindingCount, 1u);
    EXPECT_EQ(set.animatedTransformCount, 0);
    ASSERT_EQ(set.constantValueCount, 3u);
    EXPECT_EQ(set.constantValues[2], 1.0f);
    EXPECT_EQ(set.animationSet->scaleCount, 1u);
    EXPECT_EQ(set.animationSet->clips[0].valueCount, 0) << "nothing of the clip varies";
}

TEST_F(AnimationSetBindingsTest, ConstantsThatDifferBetweenClipsVary)
{
    // The positions differ in y alone, 0 against 1, but the binding varies as a whole, so the
    // first clip evaluates three floats. The scale exists in one clip only, which does not make it
    // vary.
    const AnimationSetBindings& set = Build({Clip({Bind(1, kPositionAttribute), Bind(2, kScaleAttribute)}, 0, {0, 0, 0, 1, 1, 1}),
        Clip({Bind(1, kPositionAttribute)}, 0, {0, 1, 0})});
    ASSERT_EQ(set.transformBindingCount, 2u);
    EXPECT_EQ(set.animatedTransformCount, 1);
    EXPECT_EQ(set.transformBindings[0].path, 1u) << "the varying position comes first";
    EXPECT_EQ(set.constantValueCount, 3u) << "only the scale is constant";
    // The table gives the place in the clip's floats where the position starts, here 0 in both
    // clips; -1 stands for a clip that lacks the curve.
    EXPECT_EQ(set.animationSet->clips[0].positions[0], 0);
    EXPECT_EQ(set.animationSet->clips[1].positions[0], 0);
    EXPECT_EQ(set.animationSet->clips[1].scales[0], -1) << "the second clip has no scale";
    EXPECT_EQ(set.animationSet->clips[0].valueCount, 3);
}

TEST_F(AnimationSetBindingsTest, AClipWithoutSampledCurvesHasNoTables)
{
    // Has a binding but no muscle clip, so there is nothing to sample.
    AnimationClip* bare = cliptest::NewClip();
    m_Clips.push_back(bare);
    bare->m_ClipBindingConstant.genericBindings.push_back(Bind(5, kPositionAttribute));
    // The bare clip and the null entry still take a slot each, which keeps the set's clip indices
    // equal to those of the list passed in. Just the middle clip contributes a binding.
    const AnimationSetBindings& set = Build({bare, Clip({Bind(1, kPositionAttribute)}, 3, {}), nullptr});
    ASSERT_EQ(set.animationSet->clipCount, 3u);
    EXPECT_EQ(set.animationSet->clips[0].clip, nullptr);
    EXPECT_EQ(set.animationSet->clips[0].positions, nullptr);
    EXPECT_EQ(set.animationSet->clips[2].positions, nullptr);
    EXPECT_EQ(set.transformBindingCount, 1u) << "the bare clip's binding takes no part";
    EXPECT_EQ(set.animatedTransformCount, 1);
}

TEST_F(AnimationSetBindingsTest, QuaternionAndEulerCurvesOfOnePathAreOneRotation)
{
    // Path 3 is a quaternion of four floats in one clip and Euler angles of three in the other.
    // They share one rotation, and each clip fills the table of its own kind and leaves -1 in the
    // other.
    const AnimationSetBindings& set = Build({Clip({Bind(3, kRotationAttribute)}, 4, {}), Clip({Bind(3, kEulerAttribute, 14)}, 3, {})});
    EXPECT_EQ(set.animationSet->rotationCount, 1u);
    ASSERT_EQ(set.transformBindingCount, 1u);
    const AnimationSetClip& quaternion = set.animationSet->clips[0];
    const AnimationSetClip& euler = set.animationSet->clips[1];
    EXPECT_EQ(quaternion.rotations[0], 0);
    EXPECT_EQ(quaternion.eulers[0], -1);
    EXPECT_EQ(euler.rotations[0], -1);
    EXPECT_EQ(euler.eulers[0], 0);
    // The order is derived from the binding's custom type: 14 gives 4 here.
    EXPECT_EQ(euler.eulerOrders[0], 4);
    ASSERT_EQ(set.animationSet->values->m_Count, 1u);
    EXPECT_EQ(set.animationSet->values->m_ValueArray[0].m_Type, 7u);
    // The value is identified by the path that was bound, 3.
    EXPECT_EQ(set.animationSet->values->m_ValueArray[0].m_ID, 3u);
}
} // namespace animation_set_tests
} // namespace
