// Sampling the legacy component's states into the hierarchy: layer weights,
// normalisation, the weight floor, quaternion signs, missing and destroyed targets.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/Runtime/Animation/Legacy/LegacyTestSupport.h"

using legacytest::LegacyFixture;

namespace
{
namespace legacy_sampling
{
class LegacySampling : public LegacyFixture
{
protected:
    // Sets the states going at the given weights and layers, then samples once.
    void Sample(Animation& animation, std::initializer_list<std::tuple<const char*, float, int32_t>> states)
    {
        const double now = legacytest::Now();
        for (const auto& [name, weight, layer] : states)
        {
            AnimationState* state = animation.GetState(name);
            ASSERT_NE(state, nullptr) << name;
            state->SetPlaying(true, now);
            state->SetWeight(weight);
            state->SetLayer(layer);
        }
        animation.UpdateAnimation(now);
    }
    AnimationClip& RotationClip(const char* name, const Quaternionf& q)
    {
        AnimationClip& clip = Clip(name, true, AnimationState::kWrapLoop);
        QuaternionCurve::Keyframe keys[2];
        for (int i = 0; i < 2; ++i)
        {
            keys[i].time = float(i);
            keys[i].value = q;
            keys[i].inSlope = keys[i].outSlope = Quaternionf(0, 0, 0, 0);
        }
        clip.m_RotationCurves.resize(1);
        clip.m_RotationCurves[0].curve.SetKeys(keys, 2);
        clip.Awake(0);
        return clip;
    }
};

float Height(GameObject& go)
{
    return go.QueryComponent<Transform>()->GetLocalPosition().y;
}
} // namespace legacy_sampling
} // namespace

using namespace legacy_sampling;

TEST_F(LegacySampling, LayersAndWeightsShareTheBlend)
{
    const struct
    {
        float lowWeight, highWeight;
        int32_t lowLayer, highLayer;
        float height;
    } cases[] = {
        { 1, 1, 0, 1, 5 },        // the higher layer takes everything
        { 0.3f, 0.3f, 0, 0, 3 },  // one layer: normalised to halves
        { 1, 0.25f, 0, 1, 2 },    // the higher layer leaves three quarters
    };
    for (const auto& c : cases)
    {
        GameObject* go = nullptr;
        Animation& animation = Animated({ &PositionClip("Low", "", Vector3f(0, 1, 0)), &PositionClip("High", "", Vector3f(0, 5, 0)) }, &go);
        Sample(animation, { { "Low", c.lowWeight, c.lowLayer }, { "High", c.highWeight, c.highLayer } });
        EXPECT_NEAR(Height(*go), c.height, 1e-5f) << c.lowWeight << " " << c.highWeight;
    }
}

TEST_F(LegacySampling, AWeightOfATenThousandthWritesNothing)
{
    GameObject* go = nullptr;
    AnimationClip& weak = PositionClip("Weak", "Arm", Vector3f(0, 9, 0));
    Animation& animation = Animated({ &weak, &PositionClip("Strong", "", Vector3f(0, 1, 0)) }, &go);
    GameObject& arm = Node("Arm", go->QueryComponent<Transform>());
    Sample(animation, { { "Weak", 0.0001f, 0 }, { "Strong", 1, 0 } });
    EXPECT_FLOAT_EQ(Height(*go), 1.0f);
    EXPECT_FLOAT_EQ(Height(arm), 0.0f);
}

TEST_F(LegacySampling, OppositeQuaternionsBlendToTheSameRotation)
{
    GameObject* go = nullptr;
    const float h = std::sqrt(0.5f);
    Animation& animation = Animated({ &RotationClip("Plus", Quaternionf(0, h, 0, h)), &RotationClip("Minus", Quaternionf(0, -h, 0, -h)) }, &go);
    Sample(animation, { { "Plus", 0.5f, 0 }, { "Minus", 0.5f, 0 } });
    const Quaternionf q = go->QueryComponent<Transform>()->GetLocalRotation();
    EXPECT_NEAR(std::fabs(q.y), h, 1e-5f);
    EXPECT_NEAR(std::fabs(q.w), h, 1e-5f);
    EXPECT_GT(q.y * q.w, 0.0f);
}

TEST_F(LegacySampling, AMissingChildLeavesTheRestOfTheClipPlaying)
{
    GameObject* go = nullptr;
    AnimationClip& clip = PositionClip("Walk", "Missing/Child", Vector3f(0, 7, 0));
    clip.m_PositionCurves.push_back(clip.m_PositionCurves[0]);
    clip.m_PositionCurves[1].path = "";
    clip.Awake(0);
    Animation& animation = Animated({ &clip }, &go);
    Sample(animation, { { "Walk", 1, 0 } });
    EXPECT_FLOAT_EQ(Height(*go), 7.0f);
    EXPECT_EQ(animation.GetBoundCurves().size(), 1u);
}

TEST_F(LegacySampling, DestroyingAnAnimatedChildRebindsAtTheNextSample)
{
    GameObject* go = nullptr;
    AnimationClip& clip = PositionClip("Walk", "Arm", Vector3f(0, 4, 0), AnimationState::kWrapLoop);
    clip.m_PositionCurves.push_back(clip.m_PositionCurves[0]);
    clip.m_PositionCurves[1].path = "";
    clip.Awake(0);
    Animation& animation = Animated({ &clip }, &go);
    GameObject& arm = Node("Arm", go->QueryComponent<Transform>());
    Sample(animation, { { "Walk", 1, 0 } });
    EXPECT_FLOAT_EQ(Height(arm), 4.0f);
    EXPECT_EQ(animation.GetBoundCurves().size(), 2u);
    EXPECT_EQ(animation.GetAffectedTransforms().size(), 1u) << "the root's notice covers its child";
    DestroyObjectChecked(&arm);
    animation.UpdateAnimation(legacytest::Now() + 0.1);
    EXPECT_EQ(animation.GetBoundCurves().size(), 1u);
    EXPECT_FLOAT_EQ(Height(*go), 4.0f);
}
