#include "Runtime/Renderers/RendererAnimationBinding.h"

#include <cstring>
#include "Runtime/Animation/Binding/GenericPropertyBinding.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
    const char kMaterialSlotPrefix[] = "m_Materials.Array.data[";

    Renderer* RendererOf(const BoundCurveValue& bound)
    {
        return dynamic_object_cast<Renderer>(bound.targetObject);
    }
}

bool RendererAnimationBinding::GenerateBinding(const char* path, bool isObjectReference, int32_t& customValue) const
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
    customValue = int32_t(index);
    return true;
}

void RendererAnimationBinding::SetPPtrValue(const BoundCurveValue& bound, int32_t instanceID) const
{
    Renderer* r = RendererOf(bound);
    if (r != nullptr && bound.customValue >= 0 && bound.customValue < r->GetMaterialCount())
        r->SetSharedMaterial(instanceID, bound.customValue);
}

int32_t RendererAnimationBinding::GetPPtrValue(const BoundCurveValue& bound) const
{
    Renderer* r = RendererOf(bound);
    if (r != nullptr && bound.customValue >= 0 && bound.customValue < r->GetMaterialCount())
        return r->GetMaterialID(bound.customValue);
    return 0;
}

float GetRendererReceiveShadows(Object* target, const GenericBoundCurve&)
{
    Renderer* r = dynamic_object_cast<Renderer>(target);
    return r != nullptr && r->GetReceiveShadows() ? 1.0f : 0.0f;
}

void SetRendererReceiveShadows(Object* target, const GenericBoundCurve&, float value)
{
    if (Renderer* r = dynamic_object_cast<Renderer>(target))
        r->SetReceiveShadows(value < -0.001f || value > 0.001f);
}

void AddRendererGenericProperties(GenericPropertyBinding& binding)
{
    static char s_BoolType[] = "bool";
    binding.AddProperty("m_ReceiveShadows", s_BoolType, &GetRendererReceiveShadows, &SetRendererReceiveShadows);
}
