/*
 * Checks that the only animatable property of a RectTransform is the z of its local position. The
 * binding exists between its initialize and cleanup calls, so its pointer is fetched after the
 * first and not used after the second. The test generates a binding by name, binds it to a rect,
 * writes through the curve, and then points the same curve at a plain transform.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/Binding/RectTransformBinding.h"
#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

namespace
{
TEST(RectTransformBinding, OnlyTheLocalZIsAnimatable)
{
    StartObjectModel();
    InitializeRectTransformAnimationBinding();
    const GenericPropertyBinding* binding = GetRectTransformAnimationBinding();
    ASSERT_NE(nullptr, binding);

    animation::GenericBinding generated;
    for (const char* name : { "m_LocalPosition.x", "m_LocalPosition.y", "m_LocalPosition", "m_LocalRotation.z" })
        EXPECT_FALSE(binding->GenerateBinding(name, false, generated)) << name;
    EXPECT_FALSE(binding->GenerateBinding("m_LocalPosition.z", true, generated)) << "not as a reference curve";
    ASSERT_TRUE(binding->GenerateBinding("m_LocalPosition.z", false, generated));
    EXPECT_EQ(GenericPropertyBinding::NameHash("m_LocalPosition.z"), generated.attribute);

    GameObject& go = CreateGameObject("panel", "RectTransform", nullptr);
    RectTransform& rect = static_cast<RectTransform&>(go.GetTransform());
    // Gives the layout a non-zero x and y, so that a write to z that disturbed either of them
    // would show in the comparisons below.
    rect.SetAnchoredPosition(Vector2f(3, 4));
    const Vector3f before = rect.GetLocalPosition();
    BoundCurve curve;
    EXPECT_EQ(TypeOf<float>(), binding->BindValue(rect, generated, curve));
    binding->SetFloatValue(curve, 7.5f);
    EXPECT_EQ(7.5f, binding->GetFloatValue(curve));
    EXPECT_EQ(before.x, rect.GetLocalPosition().x);
    EXPECT_EQ(before.y, rect.GetLocalPosition().y);
    EXPECT_EQ(Vector2f(3, 4), rect.GetAnchoredPosition()) << "the layout keeps x and y";

    // A plain transform is not bound: reads give 0 and writes change nothing.
    GameObject& plain = CreateGameObject("plain", "Transform", nullptr);
    plain.GetTransform().SetLocalPosition(Vector3f(1, 2, 3));
    // The target is swapped in an already bound curve without calling BindValue, so the getter and
    // setter themselves have to notice that it is no RectTransform. The z set to 3 above must
    // survive the write of 9.
    curve.targetObject = &plain.GetTransform();
    EXPECT_EQ(0.f, binding->GetFloatValue(curve));
    binding->SetFloatValue(curve, 9.f);
    EXPECT_EQ(3.f, plain.GetTransform().GetLocalPosition().z);

    DestroyObjectChecked(&plain);
    DestroyObjectChecked(&go);
    CleanupRectTransformAnimationBinding();
    EXPECT_EQ(nullptr, GetRectTransformAnimationBinding());
}
}
