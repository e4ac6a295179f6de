/*
 * Binds animation curves to a small live hierarchy and checks what is read from it and written
 * back. Describe turns transform and float curves into a value layout and an AnimatorCurveSet,
 * Bind builds the bindings from that set, and the tests then edit the value array and call the
 * write functions. The curve set points into vectors owned by the fixture, so those must stay
 * unchanged until the bind that reads them. The last two tests add an avatar and bind without the
 * Bind helper, which passes a null one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Animator/SceneBindings.h"
#include "Runtime/Animation/Binding/BindingKeys.h"
#include "Runtime/Animation/Binding/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Controller/AnimationSetBindings.h"
#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Hashing/CRC32.h"
#include "tests/Runtime/Animation/Binding/BindingCacheProbes.h"

using namespace animation;

namespace
{
// A root "Rig" with children "a" and "b"; "a" carries a probe component.
class SceneBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartBindingCacheProbes();
        rig = &CreateGameObject("Rig", "Transform", nullptr);
        // The check child == &a compares the addresses of the two members, not the objects they
        // point to, so the first round makes "a" and the second "b".
        for (GameObject** child : { &a, &b })
        {
            *child = &CreateGameObject(child == &a ? "a" : "b", "Transform", nullptr);
            (*child)->GetTransform().SetParent(&rig->GetTransform());
        }
        probe = AddComponent<BindingProbe>(*a);
        a->GetTransform().SetLocalPosition(Vector3f(1, 2, 3));
        b->GetTransform().SetLocalPosition(Vector3f(4, 5, 6));
    }
    void TearDown() override
    {
        DestroyAnimatorValueBindings(bindings, allocator);
        DestroyValueArrayConstant(constant, allocator);
        // The children go before their parent. A test that destroys one itself sets the member to
        // null so that this loop passes it by.
        for (GameObject* go : { a, b, rig })
            if (go != nullptr && Object::IDToPointer(go->GetInstanceID()) == go)
                DestroyObjectChecked(go);
    }

    // The value layout of the curves: floats, then one slot per transform
    // curve in its kind.
    void Describe(std::vector<TransformBinding> transformCurves, std::vector<GenericBinding> floatCurves)
    {
        // Kept in members because the curve set below stores their data pointers; the next
        // Describe invalidates them.
        transforms = std::move(transformCurves);
        floats = std::move(floatCurves);
        std::vector<std::pair<uint32_t, uint32_t>> entries; // type, index
        // One counter per kind, because m_Index counts within the array of its own kind. Positions
        // of a and b followed by b's scale get position 0, position 1 and scale 0.
        uint32_t ordinal[3] = {};
        for (size_t i = 0; i < floats.size(); ++i)
            entries.push_back({ kFloatValue, uint32_t(i) });
        for (const TransformBinding& t : transforms)
        {
            // Whatever is neither position nor scale counts as rotation, so an Euler curve also
            // takes a quaternion slot.
            const int kind = t.attribute == kPositionAttribute ? 0 : t.attribute == kScaleAttribute ? 2 : 1;
            entries.push_back({ kind == 0 ? kPositionValue : kind == 1 ? kQuaternionValue : kScaleValue, ordinal[kind]++ });
        }
        DestroyValueArrayConstant(constant, allocator);
        constant = CreateValueArrayConstant(kFloatValue, uint32_t(entries.size()), allocator);
        for (size_t i = 0; i < entries.size(); ++i)
        {
            constant->m_ValueArray[i].m_Type = entries[i].first;
            constant->m_ValueArray[i].m_Index = entries[i].second;
        }
        // Starting from a fresh set drops firstTrimmableTransform and constantValues from an
        // earlier use, so a test sets those two after Describe.
        curves = AnimatorCurveSet();
        curves.transformBindings = transforms.data();
        curves.transformCount = uint32_t(transforms.size());
        curves.floatBindings = floats.data();
        curves.floatCount = uint32_t(floats.size());
        curves.values = constant;
    }

    // Rebuilds the bindings from curves as it stands and hands out a reference that dies with the
    // next Bind or an explicit destroy.
    AnimatorValueBindings& Bind(bool trimming = false)
    {
        DestroyAnimatorValueBindings(bindings, allocator);
        bindings = CreateAnimatorValueBindings(curves, rig->GetTransform(), nullptr, trimming, allocator);
        EXPECT_NE(nullptr, bindings);
        return *bindings;
    }

    // Curves name their target by the CRC32 of its path, so a path that matches nothing can still
    // be described and just stays unbound.
    static TransformBinding Curve(const char* path, uint32_t attribute) { return TransformBinding{ CRC32::OfString(path), attribute }; }
    static GenericBinding Field(const char* path, const char* attribute)
    {
        GenericBinding binding;
        binding.path = CRC32::OfString(path);
        binding.attribute = CRC32::OfString(attribute);
        binding.typeID = TypeOf<BindingProbe>()->classID;
        return binding;
    }

    roduziz::memory::RoduzizAllocator allocator{ kMemAnimation };
    GameObject* rig = nullptr;
    GameObject* a = nullptr;
    GameObject* b = nullptr;
    BindingProbe* probe = nullptr;
    std::vector<TransformBinding> transforms;
    std::vector<GenericBinding> floats;
    std::vector<float> constants;
    ValueArrayConstant* constant = nullptr;
    AnimatorCurveSet curves;
    AnimatorValueBindings* bindings = nullptr;
};

// Trimming works from the last curve backwards and stops at the first one whose constant differs
// from the scene. In the third case b's position matches and goes but a's turned rotation does
// not, so two curves stay; in the fourth b's 6.1 stops it at once and all three stay.
// trimmableCurvesConstant is true where no trimmable curve was left.
TEST_F(SceneBindingsTest, TrimmingDropsTrailingConstantCurvesTheSceneHolds)
{
    Describe({ Curve("a", kPositionAttribute), Curve("a", kRotationAttribute), Curve("b", kPositionAttribute) }, {});
    // Curve 0 cannot be trimmed and so has no entry in the constants, which start at curve 1: four
    // floats of rotation, then three of position.
    curves.firstTrimmableTransform = 1;
    struct Case
    {
        std::vector<float> constants; // a's rotation, then b's position
        bool trimming;
        uint32_t kept;
        bool allConstant;
    };
    const Case cases[] = {
        { { 0, 0, 0, 1, 4, 5, 6 }, true, 1, true },
        { { 0, 0, 0, 1, 4, 5, 6.000005f }, true, 1, true },   // within 1e-5
        { { 0, 0, 0.7071f, 0.7071f, 4, 5, 6 }, true, 2, false },
        { { 0, 0, 0, 1, 4, 5, 6.1f }, true, 3, false },        // the constant rotation before it stays
        { { 0, 0, 0, 1, 4, 5, 6 }, false, 3, false },
    };
    for (const Case& c : cases)
    {
        constants = c.constants;
        curves.constantValues = constants.data();
        AnimatorValueBindings& bound = Bind(c.trimming);
        EXPECT_EQ(c.kept, bound.transformCount) << c.constants[6] << " " << c.constants[2];
        EXPECT_EQ(c.allConstant, bound.trimmableCurvesConstant);
        EXPECT_EQ(&a->GetTransform(), bound.transforms[0].transform);
    }
    // The curves before the trimmable start stay even when the scene holds their value.
    curves.firstTrimmableTransform = 2;
    constants = { 4, 5, 6 };
    curves.constantValues = constants.data();
    EXPECT_EQ(2u, Bind(true).transformCount);
}

// The mask gathers what the bound curves can change. Position with rotation gives 3, and a bound
// scale curve brings in 8 for 11; the scale curve on "missing" finds no transform and adds
// nothing, so that case stays at 3.
TEST_F(SceneBindingsTest, TransformWritesRaiseTheirChangeMask)
{
    struct Case
    {
        std::vector<TransformBinding> curves;
        uint32_t mask;
    };
    const Case cases[] = {
        { { Curve("a", kPositionAttribute), Curve("a", kRotationAttribute) }, 3 },
        { { Curve("a", kPositionAttribute), Curve("b", kScaleAttribute) }, 11 },
        { { Curve("a", kEulerAttribute), Curve("missing", kScaleAttribute) }, 3 }, // an unbound scale curve
    };
    for (const Case& c : cases)
    {
        Describe(c.curves, {});
        EXPECT_EQ(c.mask, Bind().transformChangeMask);
    }

    // Defaults come from the scene; written values reach the transforms.
    Describe({ Curve("a", kPositionAttribute), Curve("b", kPositionAttribute), Curve("b", kScaleAttribute) }, {});
    AnimatorValueBindings& bound = Bind();
    ValueArray& values = *bound.values;
    EXPECT_EQ(2.f, values.m_PositionValues[0].y);
    EXPECT_EQ(6.f, values.m_PositionValues[1].z);
    EXPECT_EQ(1.f, values.m_ScaleValues[0].x);
    values.m_PositionValues[0] = float3{ 7, 8, 9, 0 };
    values.m_PositionValues[1] = float3{ -1, -2, -3, 0 };
    values.m_ScaleValues[0] = float3{ 2, 2, 2, 0 };
    // b is passed as the transform to skip, so its position and scale keep the scene's values
    // while a takes (7, 8, 9).
    WriteTransformBindings(bound, values, &b->GetTransform());
    NotifyTransformChanges(rig->GetTransform(), false);
    EXPECT_EQ(Vector3f(7, 8, 9), a->GetTransform().GetLocalPosition());
    EXPECT_EQ(Vector3f(4, 5, 6), b->GetTransform().GetLocalPosition()) << "the skipped transform";
    EXPECT_EQ(Vector3f(1, 1, 1), b->GetTransform().GetLocalScale());
    WriteTransformBindings(bound, values, nullptr);
    EXPECT_EQ(Vector3f(-1, -2, -3), b->GetTransform().GetLocalPosition());
    EXPECT_EQ(Vector3f(2, 2, 2), b->GetTransform().GetLocalScale());
}

// Each row's awakes is a running total. Visible starts true, so 0.0005, inside the dead band,
// stores false and wakes the target; 0.0009 is still false and wakes nothing. In the fourth row
// the bool stays true and the speed going from 0 to 3 wakes it alone, and in the fifth both values
// change but the target is told once.
TEST_F(SceneBindingsTest, BoolWritesCountAsTrueOutsideTheDeadBandAndOnlyChangesAwakeTheTarget)
{
    Describe({}, { Field("a", "m_Visible"), Field("a", "m_Speed"), Field("missing", "m_Speed") });
    probe->m_Visible = true;
    AnimatorValueBindings& bound = Bind();
    ASSERT_EQ(uint32_t(kBindBool), bound.floats[0].bindType);
    EXPECT_EQ(uint32_t(kUnbound), bound.floats[2].bindType) << "an unfound path stays unbound";
    ValueArray& values = *bound.values;
    EXPECT_EQ(1.f, values.m_FloatValues[0]) << "the default is the scene's";

    struct Frame
    {
        float visible, speed;
        bool stored;
        int awakes; // after this frame
    };
    const Frame frames[] = {
        { 0.0005f, 0.f, false, 1 }, // a change
        { 0.0009f, 0.f, false, 1 }, // none
        { 0.5f, 0.f, true, 2 },
        { 0.7f, 3.f, true, 3 },     // a float change alone
        { 0.f, 4.f, false, 4 },     // two changes of one target: told once
        { 0.f, 4.f, false, 4 },
    };
    for (const Frame& f : frames)
    {
        values.m_FloatValues[0] = f.visible;
        values.m_FloatValues[1] = f.speed;
        WriteFloatBindings(bound, values);
        EXPECT_EQ(f.stored, probe->m_Visible) << f.visible;
        EXPECT_EQ(f.awakes, probe->animatedAwakes) << f.visible;
    }
}

TEST_F(SceneBindingsTest, DestroyedTargetsAreSkippedByTheNextWriteBack)
{
    Describe({ Curve("a", kPositionAttribute), Curve("b", kPositionAttribute) }, { Field("a", "m_Speed") });
    AnimatorValueBindings& bound = Bind();
    ASSERT_EQ(&b->GetTransform(), bound.transforms[1].transform);
    // Destroying a target clears its slot in the live bindings at once and leaves the other slots
    // where they are, so indices into the values still hold.
    DestroyObjectChecked(b);
    b = nullptr;
    EXPECT_EQ(nullptr, bound.transforms[1].transform);
    EXPECT_EQ(&a->GetTransform(), bound.transforms[0].transform);
    DestroyObjectChecked(probe);
    EXPECT_EQ(uint32_t(kUnbound), bound.floats[0].bindType);
    ValueArray& values = *bound.values;
    values.m_PositionValues[0] = float3{ 1, 1, 1, 0 };
    // Values for the dead targets are filled as well, so both write calls have something they must
    // pass over.
    values.m_PositionValues[1] = float3{ 2, 2, 2, 0 };
    values.m_FloatValues[0] = 5.f;
    WriteTransformBindings(bound, values, nullptr);
    WriteFloatBindings(bound, values);
    EXPECT_EQ(Vector3f(1, 1, 1), a->GetTransform().GetLocalPosition());
}

// Root indices count within their kind, with -1 for no curve: a's position takes slot 0, so the
// root's is 1, while its scale is the first of its kind and gets 0.
TEST_F(SceneBindingsTest, TheRootsOwnCurvesAreWrittenApart)
{
    Describe({ Curve("a", kPositionAttribute), Curve("", kPositionAttribute), Curve("", kScaleAttribute) }, {});
    AnimatorValueBindings& bound = Bind();
    EXPECT_EQ(1, bound.rootPositionIndex);
    EXPECT_EQ(-1, bound.rootRotationIndex);
    EXPECT_EQ(0, bound.rootScaleIndex);
    EXPECT_TRUE(HasRootTransformCurves(bound, true));
    ValueArray& values = *bound.values;
    values.m_PositionValues[1] = float3{ 3, 0, 0, 0 };
    values.m_ScaleValues[0] = float3{ 2, 2, 2, 0 };
    // With both flags set the root's position is held back but its scale is still written; the
    // later call with both clear writes the position too.
    WriteRootTransform(bound, values, rig->GetTransform(), true, true);
    EXPECT_EQ(Vector3f(0, 0, 0), rig->GetTransform().GetLocalPosition()) << "skipped";
    EXPECT_EQ(Vector3f(2, 2, 2), rig->GetTransform().GetLocalScale());
    WriteRootTransform(bound, values, rig->GetTransform(), false, false);
    EXPECT_EQ(Vector3f(3, 0, 0), rig->GetTransform().GetLocalPosition());

    Describe({ Curve("a", kPositionAttribute) }, {});
    EXPECT_FALSE(HasRootTransformCurves(Bind(), false));
}

// Without a human the avatar bindings keep one slot per node but leave them all null, while the
// curves still find both their transforms and their nodes.
TEST_F(SceneBindingsTest, AnAvatarWithoutAHumanBindsNoTransforms)
{
    const GenericAvatarNode nodes[] = {
        { -1, 0, IdentityXform() },
        { 0, CRC32::OfString("a"), IdentityXform() },
        { 0, CRC32::OfString("b"), IdentityXform() },
    };
    AvatarConstant* avatar = CreateGenericAvatarConstant(nodes, 3, allocator);
    ASSERT_NE(nullptr, avatar);
    AvatarTransformBindings* avatarBindings = CreateAvatarTransformBindings(rig->GetTransform(), *avatar, allocator);
    ASSERT_NE(nullptr, avatarBindings);
    EXPECT_EQ(3u, avatarBindings->nodeCount);
    EXPECT_EQ(0u, avatarBindings->boundFlags);
    for (uint32_t i = 0; i < avatarBindings->nodeCount; ++i)
        EXPECT_EQ(nullptr, avatarBindings->transforms[i]) << i;
    EXPECT_EQ(rig->GetInstanceID(), avatarBindings->gameObjectInstanceID);
    DestroyAvatarTransformBindings(avatarBindings, allocator);

    // The curves' ordinals land on the nodes their paths name.
    Describe({ Curve("b", kScaleAttribute), Curve("a", kPositionAttribute), Curve("b", kPositionAttribute) }, {});
    DestroyAnimatorValueBindings(bindings, allocator);
    bindings = CreateAnimatorValueBindings(curves, rig->GetTransform(), avatar, false, allocator);
    ASSERT_NE(nullptr, bindings);
    ASSERT_EQ(3u, bindings->nodeCount);
    // An index of ~0u marks a node without a curve. The curves give a's position ordinal 0, b's
    // position 1 and b's scale 0, and those land on nodes 1 and 2.
    EXPECT_EQ(~0u, bindings->nodeValues[0].m_T);
    EXPECT_EQ(0u, bindings->nodeValues[1].m_T);
    EXPECT_EQ(1u, bindings->nodeValues[2].m_T);
    EXPECT_EQ(0u, bindings->nodeValues[2].m_S);
    EXPECT_EQ(&b->GetTransform(), bindings->transforms[0].transform) << "without a human every node takes its curves";
    DestroyGenericAvatarConstant(avatar, allocator);
}
TEST_F(SceneBindingsTest, WithoutAHierarchyTrimmingAndDefaultsComeFromTheAvatarPose)
{
    auto at = [](float x, float y, float z) {
        xform x0 = IdentityXform();
        x0.t = float4{ x, y, z, 0 };
        return x0;
    };
    const GenericAvatarNode nodes[] = {
        { -1, 0, IdentityXform() },
        { 0, CRC32::OfString("a"), at(1, 2, 3) },
        { 0, CRC32::OfString("b"), at(7, 8, 9) },
    };
    AvatarConstant* avatar = CreateGenericAvatarConstant(nodes, 3, allocator);
    ASSERT_NE(nullptr, avatar);
    // The skeleton's own ID array is borrowed as the name list, so both fields are cleared again
    // before the avatar is destroyed and the array keeps a single owner.
    avatar->m_SkeletonNameIDCount = 3;
    avatar->m_SkeletonNameIDArray.Set(avatar->m_AvatarSkeleton->m_ID.Get());

    AvatarTransformBindings* exposed = CreateExposedTransformBindings(rig->GetTransform(), *avatar, allocator);
    ASSERT_NE(nullptr, exposed);
    ASSERT_EQ(2u, exposed->exposedCount) << "the root's children the avatar names";
    EXPECT_EQ(&a->GetTransform(), exposed->exposed[0].transform);
    EXPECT_EQ(2, exposed->exposed[1].nodeIndex);

    Describe({ Curve("a", kPositionAttribute), Curve("a", kScaleAttribute), Curve("b", kPositionAttribute) }, {});
    curves.firstTrimmableTransform = 2;
    constants = { 7, 8, 9 }; // b's position in the pose, not in the scene (4, 5, 6)
    curves.constantValues = constants.data();
    DestroyAnimatorValueBindings(bindings, allocator);
    bindings = CreateOptimizedValueBindings(curves, rig->GetTransform(), *avatar, *exposed, true, allocator);
    ASSERT_NE(nullptr, bindings);
    EXPECT_EQ(2u, bindings->transformCount) << "b's position equals the pose's";
    EXPECT_TRUE(bindings->trimmableCurvesConstant);
    EXPECT_EQ(nullptr, bindings->transforms[0].transform) << "no transforms without a hierarchy";
    ASSERT_EQ(2u, bindings->exposedCount);
    // These flags go by exposed slot, not by node: slot 0 is a, which is node 1.
    EXPECT_EQ(1, bindings->scaleNodeFlags[0]) << "a has a scale curve";
    EXPECT_EQ(0, bindings->scaleNodeFlags[1]);
    EXPECT_EQ(3.f, bindings->values->m_PositionValues[0].z) << "defaults from the pose";
    // Trimming lowered transformCount to 2, yet b's position keeps its value slot and its default,
    // 8 from the pose where the scene has 5.
    EXPECT_EQ(8.f, bindings->values->m_PositionValues[1].y);

    // Destroying an exposed transform forgets it.
    DestroyObjectChecked(b);
    b = nullptr;
    EXPECT_EQ(nullptr, exposed->exposed[1].transform);
    DestroyAvatarTransformBindings(exposed, allocator);
    avatar->m_SkeletonNameIDCount = 0;
    avatar->m_SkeletonNameIDArray.Set(nullptr);
    DestroyGenericAvatarConstant(avatar, allocator);
}
} // namespace
