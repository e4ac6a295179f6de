/*
 * Lets animation curves drive the local z of a rect transform through a single heap-allocated
 * property binding. Initialization builds it and gives the animation module its address; curve
 * reads and writes then arrive at the two z functions. Cleanup undoes this in reverse order.
 */
#include "Runtime/Animation/Binding/RectTransformBinding.h"

#include "Runtime/Animation/IAnimation.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/Transform.h"

namespace
{
GenericPropertyBinding* gRectTransformBinding = nullptr;
}

float GetRectTransformLocalZ(Object* target, const BoundCurve&)
{
    RectTransform* rect = dynamic_object_cast<RectTransform>(target);
    return rect != nullptr ? rect->GetLocalPosition().z : 0.f;
}

void SetRectTransformLocalZ(Object* target, const BoundCurve&, float value)
{
    RectTransform* rect = dynamic_object_cast<RectTransform>(target);
    if (rect == nullptr)
        return;
    // All three components are read because x and y are written back unchanged along with the new
    // z.
    const Vector3f position = rect->GetLocalPosition();
    if (position.z == value)
        return;
    rect->SetLocalPosition(Vector3f(position.x, position.y, value));
    rect->UpdateRectTransform(true);
}

void InitializeRectTransformAnimationBinding()
{
    // A repeated call keeps the existing binding, so pointers already handed out stay valid.
    if (gRectTransformBinding != nullptr)
        return;
    gRectTransformBinding = new GenericPropertyBinding;
    gRectTransformBinding->AddProperty("m_LocalPosition.z", TypeOf<float>(), &GetRectTransformLocalZ, &SetRectTransformLocalZ);
    if (IAnimation* animation = GetAnimationInterface())
        animation->RegisterAnimationBinding(TypeOf<RectTransform>(), kRectTransformBinding, gRectTransformBinding);
}

void CleanupRectTransformAnimationBinding()
{
    if (gRectTransformBinding == nullptr)
        return;
    // Withdrawn before the delete, as the module was given only a pointer and would otherwise be
    // left with a dangling one.
    if (IAnimation* animation = GetAnimationInterface())
        animation->RegisterAnimationBinding(TypeOf<RectTransform>(), kRectTransformBinding, nullptr);
    delete gRectTransformBinding;
    gRectTransformBinding = nullptr;
}

const GenericPropertyBinding* GetRectTransformAnimationBinding()
{
    return gRectTransformBinding;
}
