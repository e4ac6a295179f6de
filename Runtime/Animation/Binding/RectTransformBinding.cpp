#include "Runtime/Animation/Binding/RectTransformBinding.h"

#include <map>
#include <utility>
#include "Runtime/BaseClasses/Transform.h"

namespace
{
std::map<std::pair<const TypeRecord*, int>, const GenericPropertyBinding*>& Registry()
{
    static std::map<std::pair<const TypeRecord*, int>, const GenericPropertyBinding*> registry;
    return registry;
}

GenericPropertyBinding* gRectTransformBinding = nullptr;
}

void AnimationBindingRegistry::Register(const TypeRecord* type, int kind, const GenericPropertyBinding* binding)
{
    Registry()[{ type, kind }] = binding;
}

void AnimationBindingRegistry::Unregister(const TypeRecord* type, int kind)
{
    Registry().erase({ type, kind });
}

const GenericPropertyBinding* AnimationBindingRegistry::Find(const TypeRecord* type, int kind)
{
    auto it = Registry().find({ type, kind });
    return it != Registry().end() ? it->second : nullptr;
}

float GetRectTransformLocalZ(Object* target, const GenericBoundCurve&)
{
    RectTransform* rect = dynamic_object_cast<RectTransform>(target);
    return rect != nullptr ? rect->GetLocalPosition().z : 0.f;
}

void SetRectTransformLocalZ(Object* target, const GenericBoundCurve&, float value)
{
    RectTransform* rect = dynamic_object_cast<RectTransform>(target);
    if (rect == nullptr)
        return;
    const Vector3f position = rect->GetLocalPosition();
    if (position.z == value)
        return;
    rect->SetLocalPosition(Vector3f(position.x, position.y, value));
    rect->UpdateRectTransform(true);
}

void InitializeRectTransformAnimationBinding()
{
    if (gRectTransformBinding != nullptr)
        return;
    static const char kFloatType[] = "float";
    gRectTransformBinding = new GenericPropertyBinding;
    gRectTransformBinding->AddProperty("m_LocalPosition.z", const_cast<char*>(kFloatType), &GetRectTransformLocalZ, &SetRectTransformLocalZ);
    AnimationBindingRegistry::Register(TypeOf<RectTransform>(), AnimationBindingRegistry::kRectTransformBinding, gRectTransformBinding);
}

void CleanupRectTransformAnimationBinding()
{
    if (gRectTransformBinding == nullptr)
        return;
    AnimationBindingRegistry::Unregister(TypeOf<RectTransform>(), AnimationBindingRegistry::kRectTransformBinding);
    delete gRectTransformBinding;
    gRectTransformBinding = nullptr;
}
