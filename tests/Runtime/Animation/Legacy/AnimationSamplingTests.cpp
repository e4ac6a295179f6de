// Sampling the legacy component's states into the hierarchy: layer weights,
// normalisation, the weight floor, quaternion signs, missing and destroyed targets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "tests/Runtime/Animation/Legacy/LegacyTestSupport.h"

using legacytest::LegacyFixture;

namespace
{
namespace legacy_sampling
{
// Tests here go through Sample, which turns a list of clip names, weights and layers into one
// evaluation of the component; a test then reads the transforms or the bound curves back. Clips
// mostly hold a constant value, so the expected result depends on the blend and not on the sampled
// time.
class LegacySampling : public LegacyFixture
{
protected:
    // Sets the states going at the given weights and layers, then samples once.
    void Sample(Animation& animation, std::initializer_list<std::tuple<const char*, float, int32_t>> states)
    {
        // One clock reading both starts the states and drives the update, so no time passes
        // between them and each state is sampled where it stands.
        const double now = legacytest::Now();
        for (const auto& [name, weight, layer] : states)
        {
            AnimationState* state = animation.GetState(name);
            // A fatal assertion in a helper returns from the helper only: the calling test carries
            // on and its own expectations run on an unsampled object.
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
            // Equal keys with zero slopes keep the curve at q over the whole second, wherever it
            // is sampled.
            keys[i].inSlope = keys[i].outSlope = Quaternionf(0, 0, 0, 0);
        }
        clip.m_RotationCurves.resize(1);
        clip.m_RotationCurves[0].curve.SetKeys(keys, 2);
        // Clip() has already called Awake on the clip while it had no curves, so it is called
        // again now that the curve is in place.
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
    // In the third case the upper layer takes 0.25 and leaves 0.75 to the lower one: 0.25 * 5 +
    // 0.75 * 1 = 2. In the second the weights add up to 0.6, so each state gets 0.3 / 0.6 = 0.5
    // and the height is 0.5 * 1 + 0.5 * 5 = 3.
    for (const auto& c : cases)
    {
        GameObject* go = nullptr;
        // The clip names repeat from case to case, but each case has its own component, and states
        // are looked up by name on that component.
        Animation& animation = Animated({ &PositionClip("Low", "", Vector3f(0, 1, 0)), &PositionClip("High", "", Vector3f(0, 5, 0)) }, &go);
        Sample(animation, { { "Low", c.lowWeight, c.lowLayer }, { "High", c.highWeight, c.highLayer } });
        EXPECT_NEAR(Height(*go), c.height, 1e-5f) << c.lowWeight << " " << c.highWeight;
    }
}

TEST_F(LegacySampling, AWeightOfATenThousandthWritesNothing)
{
    GameObject* go = nullptr;
    // This is the only clip that moves Arm. If it were blended there, normalising its tiny weight
    // could bring it up to the full 9, and even without that Arm would leave 0.
    AnimationClip& weak = PositionClip("Weak", "Arm", Vector3f(0, 9, 0));
    Animation& animation = Animated({ &weak, &PositionClip("Strong", "", Vector3f(0, 1, 0)) }, &go);
    // The curve's path is looked up from the animated object, so Arm has to be its child before
    // the sample.
    GameObject& arm = Node("Arm", go->QueryComponent<Transform>());
    Sample(animation, { { "Weak", 0.0001f, 0 }, { "Strong", 1, 0 } });
    EXPECT_FLOAT_EQ(Height(*go), 1.0f);
    EXPECT_FLOAT_EQ(Height(arm), 0.0f);
}

TEST_F(LegacySampling, OppositeQuaternionsBlendToTheSameRotation)
{
    GameObject* go = nullptr;
    // With y and w both sqrt(0.5) the quaternion is a quarter turn about y. Negating all four
    // components gives the same rotation, yet a plain weighted sum of the two would cancel to
    // zero.
    const float h = std::sqrt(0.5f);
    Animation& animation = Animated({ &RotationClip("Plus", Quaternionf(0, h, 0, h)), &RotationClip("Minus", Quaternionf(0, -h, 0, -h)) }, &go);
    Sample(animation, { { "Plus", 0.5f, 0 }, { "Minus", 0.5f, 0 } });
    const Quaternionf q = go->QueryComponent<Transform>()->GetLocalRotation();
    // Either sign of the result is right, hence the absolute values. The product below then checks
    // that y and w agree in sign, since opposite signs would mean a turn the other way.
    EXPECT_NEAR(std::fabs(q.y), h, 1e-5f);
    EXPECT_NEAR(std::fabs(q.w), h, 1e-5f);
    EXPECT_GT(q.y * q.w, 0.0f);
}

TEST_F(LegacySampling, AMissingChildLeavesTheRestOfTheClipPlaying)
{
    GameObject* go = nullptr;
    AnimationClip& clip = PositionClip("Walk", "Missing/Child", Vector3f(0, 7, 0));
    // The copy is pointed at the empty path, which is the animated object itself, while the first
    // curve keeps the path that leads nowhere.
    clip.m_PositionCurves.push_back(clip.m_PositionCurves[0]);
    clip.m_PositionCurves[1].path = "";
    clip.Awake(0);
    Animation& animation = Animated({ &clip }, &go);
    Sample(animation, { { "Walk", 1, 0 } });
    EXPECT_FLOAT_EQ(Height(*go), 7.0f);
    // The curve without a target gets no entry at all, rather than an entry with an empty target.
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
    // TearDown destroys an object only if its instance ID still leads to the recorded pointer, so
    // destroying Arm early does not lead to a second destruction.
    DestroyObjectChecked(&arm);
    // The state is still playing from the first sample. The clip holds 4 throughout, so the later
    // time changes nothing but the set of bindings.
    animation.UpdateAnimation(legacytest::Now() + 0.1);
    EXPECT_EQ(animation.GetBoundCurves().size(), 1u);
    EXPECT_FLOAT_EQ(Height(*go), 4.0f);
}

TEST_F(LegacySampling, MoreThanThirtyTwoStatesBlendThroughTheGeneralPath)
{
    GameObject* go = nullptr;
    std::vector<AnimationClip*> clips;
    for (int k = 0; k < 33; ++k)
        clips.push_back(&PositionClip(("S" + std::to_string(k)).c_str(), "", Vector3f(0, float(k), 0)));
    // Animated takes an initializer list, which cannot be filled from a vector built at run time,
    // so the clips are added to the component by hand.
    Animation& animation = Animated({}, &go);
    for (AnimationClip* clip : clips)
        animation.m_Animations.push_back(PPtr<AnimationClip>(clip));
    animation.BuildAnimationStates();
    const double now = legacytest::Now();
    for (size_t i = 0; i < animation.GetStateCount(); ++i)
    {
        animation.GetStateAt(i).SetPlaying(true, now);
        // Equal weights of 1 add up to 33 and normalise to 1/33 each: the heights 0 to 32 sum to
        // 528, and 528 / 33 = 16.
        animation.GetStateAt(i).SetWeight(1);
    }
    animation.UpdateAnimation(now);
    EXPECT_NEAR(Height(*go), 16.0f, 1e-4f) << "the mean of 0..32";
}

TEST_F(LegacySampling, AdditiveStatesAddTheirChangeFromTheFirstKey)
{
    GameObject* go = nullptr;
    AnimationClip& base = PositionClip("Base", "", Vector3f(0, 1, 0));
    AnimationClip& nod = Clip("Nod", true, AnimationState::kWrapLoop);
    const Vector3Curve::Keyframe keys[] = { legacytest::VectorKey(0, Vector3f(0, 0, 0)), legacytest::VectorKey(1, Vector3f(0, 2, 0)) };
    nod.m_PositionCurves.resize(1);
    nod.m_PositionCurves[0].curve.SetKeys(keys, 2);
    nod.Awake(0);
    Animation& animation = Animated({ &base, &nod }, &go);
    animation.BuildAnimationStates();
    AnimationState& additive = *animation.GetState("Nod");
    additive.SetBlendMode(1);
    // At the last key the clip stands 2 above its first key, which is the change the additive
    // state contributes before weighting.
    additive.SetWrappedTime(1);
    // The result is 1 + 0.5 * 2 = 2. The additive weight stays out of the normalisation; counted
    // in, it would cut Base to 1 / 1.5 of its height.
    Sample(animation, { { "Base", 1, 0 }, { "Nod", 0.5f, 0 } });
    EXPECT_NEAR(Height(*go), 2.0f, 1e-5f) << "1 from the blend, half of the additive 2";
}

TEST_F(LegacySampling, MaterialAttributesNameASlotAPropertyAndAComponent)
{
    const struct
    {
        const char* attribute;
        // When this is false, the kind, slot and component of the row are placeholders that the
        // loop never compares.
        bool binds;
        uint32_t kind;
        // The number after a leading bracket, with or without the closing one, or 0 when the
        // attribute has no bracket.
        int32_t slot;
        int32_t component;
    } cases[] = {
        { "_Glow", true, Animation::BoundCurve::kMaterialFloat, 0, 0 },
        { "_Color.g", true, Animation::BoundCurve::kMaterialVector, 0, 1 },
        { "_Color.a", true, Animation::BoundCurve::kMaterialVector, 0, 3 },
        { "_Color.r", true, Animation::BoundCurve::kMaterialVector, 0, 0 },
        { "_Color.red", false, 0, 0, 0 },
        { "_Color.q", false, 0, 0, 0 },
        { "_MainTex_ST.sy", true, Animation::BoundCurve::kMaterialTextureST, 0, 1 },
        { "_MainTex_ST.ox", true, Animation::BoundCurve::kMaterialTextureST, 0, 2 },
        { "[2._Glow", true, Animation::BoundCurve::kMaterialFloat, 2, 0 },
        { "[3]._Color.b", true, Animation::BoundCurve::kMaterialVector, 3, 2 },
        { "[99999999999999999999._Glow", false, 0, 0, 0 },
        { "[2_Glow", false, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        AnimationClip& clip = Clip("Glow", true, AnimationState::kWrapLoop);
        clip.m_FloatCurves.resize(1);
        const AnimationCurve::Keyframe keys[] = { AnimationCurve::Keyframe(0, 1), AnimationCurve::Keyframe(1, 1) };
        clip.m_FloatCurves[0].curve.SetKeys(keys, 2);
        clip.m_FloatCurves[0].attribute = c.attribute;
        // The class makes this a material curve, and the renderer added below gives the object
        // something that can carry materials.
        clip.m_FloatCurves[0].classID.type = TypeOf<Material>();
        clip.Awake(0);
        GameObject* go = nullptr;
        Animation& animation = Animated({ &clip }, &go);
        ASSERT_NE(AddComponent<MeshRenderer>(*go), nullptr);
        // No material slot to write: the sample binds and writes nothing.
        Sample(animation, { { "Glow", 1, 0 } });
        // Fatal, because the code below reads entry 0, which would not exist if a curve that
        // should bind did not.
        ASSERT_EQ(animation.GetBoundCurves().size(), c.binds ? 1u : 0u) << c.attribute;
        if (!c.binds)
            continue;
        const Animation::BoundCurve& bound = animation.GetBoundCurves()[0];
        EXPECT_EQ(bound.kind, c.kind) << c.attribute;
        EXPECT_EQ(bound.materialIndex, c.slot) << c.attribute;
        EXPECT_EQ(bound.component, c.component) << c.attribute;
    }
}
