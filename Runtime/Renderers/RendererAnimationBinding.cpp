#include "Runtime/Renderers/RendererAnimationBinding.h"

#include <cstring>
#include "Runtime/Animation/Binding/GenericPropertyBinding.h"
#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
    const char kMaterialSlotPrefix[] = "m_Materials.Array.data[";

    Renderer* BoundRenderer(const BoundCurve& bound)
    {
        return dynamic_object_cast<Renderer>(bound.targetObject);
    }
}

const TypeRecord* ObjectReferenceAnimationBinding::BindValue(Object& target, const animation::GenericBinding& binding, BoundCurve& out) const
{
    if (!binding.isPPtrCurve)
        return nullptr;
    out.customValue = int32_t(binding.attribute);
    out.targetObject = &target;
    return GetReferencedType();
}

const TypeRecord* RendererAnimationBinding::GetReferencedType() const
{
    return TypeOf<Material>();
}

bool RendererAnimationBinding::GenerateBinding(const char* path, bool isObjectReference, animation::GenericBinding& out) const
{
    const size_t prefix = sizeof(kMaterialSlotPrefix) - 1;
    if (!isObjectReference || path == nullptr || std::strncmp(path, kMaterialSlotPrefix, prefix) != 0)
        return false;
    const char* digits = path + prefix;
    const char* close = std::strchr(digits, ']');
    if (close == nullptr || close == digits)
        return false;
    // Only plain decimal slot numbers: a negative or overlong number names no slot.
    int64_t index = 0;
    for (const char* c = digits; c != close; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
        index = index * 10 + (*c - '0');
        if (index > INT32_MAX)
            return false;
    }
    out.attribute = uint32_t(index);
    return true;
}

void RendererAnimationBinding::SetObjectReferenceValue(const BoundCurve& bound, int32_t instanceID) const
{
    Renderer* r = BoundRenderer(bound);
    if (r != nullptr && bound.customValue >= 0 && bound.customValue < r->GetMaterialCount())
        r->SetSharedMaterial(instanceID, bound.customValue);
}

int32_t RendererAnimationBinding::GetObjectReferenceValue(const BoundCurve& bound) const
{
    Renderer* r = BoundRenderer(bound);
    if (r != nullptr && bound.customValue >= 0 && bound.customValue < r->GetMaterialCount())
        return r->GetMaterialID(bound.customValue);
    return 0;
}

float GetRendererReceiveShadows(Object* target, const BoundCurve&)
{
    Renderer* r = dynamic_object_cast<Renderer>(target);
    return r != nullptr && r->GetReceiveShadows() ? 1.0f : 0.0f;
}

void SetRendererReceiveShadows(Object* target, const BoundCurve&, float value)
{
    if (Renderer* r = dynamic_object_cast<Renderer>(target))
        r->SetReceiveShadows(value < -0.001f || value > 0.001f);
}

void AddRendererGenericProperties(GenericPropertyBinding& binding)
{
    binding.AddProperty("m_ReceiveShadows", TypeOf<bool>(), &GetRendererReceiveShadows, &SetRendererReceiveShadows);
}
