/*
 * Lets animation curves read and write a renderer's material slots, its shader properties, its
 * shadow receiving and, for trails and lines, the width multiplier. For the two material bindings,
 * GenerateBinding packs a curve's text path into a 32-bit attribute, BindValue turns that into the
 * custom value of a BoundCurve, and the get and set calls decode the value at each access. A slot
 * curve replaces the material reference itself, while a property curve leaves the materials alone
 * and writes to the renderer's sheet. The binding objects sit in file-wide pointers, filled by the
 * register functions and freed and nulled by the unregister functions.
 */
#include "Runtime/Renderers/RendererAnimationBinding.h"

#include <cstring>
#include <string>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/Binding/GenericPropertyBinding.h"
#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/Animation/IAnimation.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/Objects/Material.h"

namespace
{
    const char kMaterialSlotPrefix[] = "m_Materials.Array.data[";

    const char kMaterialPropertyPrefix[] = "material.";
    // The four bits above this mask hold component and kind, so a name hash loses its top four
    // bits. The same mask has to be used when the attribute is made and when the hash is looked
    // up, or no name would match.
    constexpr uint32_t kPropertyBits = 0x0FFFFFFFu;

    Renderer* BoundRenderer(const BoundCurve& bound)
    {
        return dynamic_object_cast<Renderer>(bound.targetObject);
    }

    // These three take a custom value apart. 0x50000012, for example, gives property id 0x12,
    // component 1 and kind 1, which is the g of a colour.
    uint32_t PropertyOf(const BoundCurve& bound) { return uint32_t(bound.customValue) & kPropertyBits; }
    int ComponentOf(const BoundCurve& bound) { return int((uint32_t(bound.customValue) >> 28) & 3u); }
    int KindOf(const BoundCurve& bound) { return int((uint32_t(bound.customValue) >> 30) & 3u); }

    int32_t EmissionColorID()
    {
        static const int32_t id = FastPropertyName::IdOfName("_EmissionColor");
        return id;
    }

    // The renderer's first material that has the property, as the renderer's
    // own sheet falls back to it.
    Material* FirstMaterialWith(Renderer& r, int32_t name)
    {
        // Slots are searched in order, so when several materials have the property the lowest slot
        // decides the value.
        for (int slot = 0; slot < r.GetMaterialCount(); ++slot)
        {
            Material* material = dynamic_object_cast<Material>(Object::IDToPointer(r.GetMaterialID(slot)));
            if (material != nullptr && material->HasProperty(name))
                return material;
        }
        return nullptr;
    }

    // Shared by all strip classes: the first registration creates it, and the count below tells
    // when the last one is withdrawn.
    GenericPropertyBinding* gStripProperties = nullptr;
    int gStripRegistrations = 0;

    // A trail's or a line's shared parameters; null for other objects.
    const LineParameters* StripParameters(Object* target)
    {
        if (const TrailRenderer* trail = dynamic_object_cast<TrailRenderer>(target))
            return &trail->GetParameters();
        if (const LineRenderer* line = dynamic_object_cast<LineRenderer>(target))
            return &line->GetParameters();
        return nullptr;
    }

    // Objects that are neither a trail nor a line read 0, and the setter below ignores them.
    float GetStripWidthMultiplier(Object* target, const BoundCurve&)
    {
        const LineParameters* p = StripParameters(target);
        return p != nullptr ? p->widthMultiplier : 0.0f;
    }

    void SetStripWidthMultiplier(Object* target, const BoundCurve&, float value)
    {
        if (TrailRenderer* trail = dynamic_object_cast<TrailRenderer>(target))
            trail->GetParametersForWrite().widthMultiplier = value;
        else if (LineRenderer* line = dynamic_object_cast<LineRenderer>(target))
            line->GetParametersForWrite().widthMultiplier = value;
    }

    // The three objects are made and freed together, so this pointer alone serves as the test for
    // whether they exist.
    RendererAnimationBinding* gMaterialSlots = nullptr;
    RendererMaterialAnimationBinding* gMaterialProperties = nullptr;
    GenericPropertyBinding* gGenericProperties = nullptr;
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
    // The size of the array counts the terminating zero, which must not take part in the
    // comparison.
    const size_t prefix = sizeof(kMaterialSlotPrefix) - 1;
    if (!isObjectReference || path == nullptr || std::strncmp(path, kMaterialSlotPrefix, prefix) != 0)
        return false;
    const char* digits = path + prefix;
    const char* close = std::strchr(digits, ']');
    // "data[]" has no digits between the brackets and is refused here; otherwise the loop below
    // would run zero times and name slot 0.
    if (close == nullptr || close == digits)
        return false;
    // Only plain decimal slot numbers: a negative or overlong number names no slot.
    int64_t index = 0;
    for (const char* c = digits; c != close; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
        index = index * 10 + (*c - '0');
        // Testing after each digit keeps the 64-bit index from overflowing however long the text
        // is: it is at most INT32_MAX before the next multiplication. "12" goes 1, then 1 * 10 + 2
        // = 12. The limit also keeps the attribute non-negative when BindValue casts it to a
        // signed custom value.
        if (index > INT32_MAX)
            return false;
    }
    out.attribute = uint32_t(index);
    return true;
}

void RendererAnimationBinding::SetObjectReferenceValue(const BoundCurve& bound, int32_t instanceID) const
{
    Renderer* r = BoundRenderer(bound);
    // The slot is checked at each write and not just at binding, because the material count can
    // change in between and SetSharedMaterial indexes the list without a check of its own.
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

bool RendererMaterialAnimationBinding::GenerateBinding(const char* path, bool isObjectReference, animation::GenericBinding& out) const
{
    const size_t prefix = sizeof(kMaterialPropertyPrefix) - 1;
    if (isObjectReference || path == nullptr || std::strncmp(path, kMaterialPropertyPrefix, prefix) != 0)
        return false;
    // "_Color.g" splits at the dot into name "_Color" and letter "g", giving kind 1 and component
    // 1. Text without a dot, such as "_Glossiness", stays a whole float with component 0.
    const std::string text(path + prefix);
    const size_t dot = text.find('.');
    std::string name = text;
    uint32_t kind = kWholeFloat, component = 0;
    if (dot != std::string::npos)
    {
        // One letter after the dot names the component: r g b a of a colour, x y z w of a vector.
        if (dot + 2 != text.size())
            return false;
        static const char kColour[] = "rgba", kVector[] = "xyzw";
        const char letter = text[dot + 1];
        const char* c = std::strchr(kColour, letter);
        const char* v = std::strchr(kVector, letter);
        // strchr also finds the terminating zero of a string, so a zero letter would count as a
        // match at index 4, outside the two component bits.
        if (letter == '\0' || (c == nullptr && v == nullptr))
            return false;
        kind = c != nullptr ? kColorComponent : kVectorComponent;
        component = uint32_t(c != nullptr ? c - kColour : v - kVector);
        name = text.substr(0, dot);
    }
    // The id is looked up again by the name's hash when the curve binds.
    FastPropertyName::IdOfName(name.c_str());
    // Kind and component end up in the top hex digit: "_Color.g" gives 5, a vector's "w" gives 3
    // and a whole float gives 8.
    out.attribute = (PropertyNameHash(name.c_str()) & kPropertyBits) | (kind << 30) | (component << 28);
    return true;
}

const TypeRecord* RendererMaterialAnimationBinding::BindValue(Object& target, const animation::GenericBinding& binding, BoundCurve& out) const
{
    if (binding.isPPtrCurve)
        return nullptr;
    // An id still at -1 after the lookup is stored as 0x0FFFFFFF in the property bits. Kind and
    // component are carried over from the attribute unchanged.
    int32_t id = -1;
    FastPropertyName::FindByNameHash(id, binding.attribute & kPropertyBits);
    out.customValue = int32_t((uint32_t(id) & kPropertyBits) | (binding.attribute & ~kPropertyBits));
    out.targetObject = &target;
    return TypeOf<float>();
}

float RendererMaterialAnimationBinding::GetFloatValue(const BoundCurve& bound) const
{
    Renderer* r = BoundRenderer(bound);
    if (r == nullptr)
        return 0.0f;
    const int32_t name = int32_t(PropertyOf(bound));
    const int kind = KindOf(bound), component = ComponentOf(bound);
    // Two bits can hold 3, but GenerateBinding makes only kinds 0 to 2, so 3 reads as 0 and is not
    // written.
    if (kind == 3)
        return 0.0f;
    // The sheet is asked before the materials, so a value an earlier curve wrote there is what
    // comes back. The lookup uses the type that matches the kind: a float entry does not answer
    // for a vector curve.
    if (const ShaderPropertySheet* sheet = r->GetCustomPropertySheet())
    {
        const int index = sheet->FindPropertyIndex(name, kind == kWholeFloat ? kSheetFloat : kSheetVector);
        if (index >= 0)
        {
            if (kind == kWholeFloat)
                return sheet->GetFloat(index);
            float v[4];
            sheet->GetVector(index, v);
            return v[component];
        }
    }
    if (Material* material = FirstMaterialWith(*r, name))
    {
        if (kind == kWholeFloat)
            return material->GetFloat(name);
        float v[4];
        // GetColor serves vector and colour curves alike; the component index then picks the
        // channel.
        material->GetColor(name, v);
        return v[component];
    }
    return 0.0f;
}

void RendererMaterialAnimationBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    Renderer* r = BoundRenderer(bound);
    const int kind = KindOf(bound);
    if (r == nullptr || kind == 3)
        return;
    const int32_t name = int32_t(PropertyOf(bound));
    const int component = ComponentOf(bound);
    // Taken only after the early return above, so a curve that writes nothing does not make a
    // sheet for the renderer.
    ShaderPropertySheet& sheet = r->GetPropertySheetForWrite();
    if (kind == kWholeFloat)
        sheet.SetFloat(name, value);
    else
    {
        // A clip on some channels leaves the others as the material has them.
        // The property's kind decides the colour-space conversion, whichever
        // letter the clip names the channel by; only a property nothing
        // holds yet goes by the letter.
        float start[4] = { 0, 0, 0, 0 };
        uint32_t flags = kind == kColorComponent ? uint32_t(kPropertyFlagGamma) : 0u;
        const int held = sheet.FindPropertyIndex(name, kSheetVector);
        if (held >= 0)
            flags = (sheet.GetDescriptor(held) & kSheetDescGamma) != 0 ? uint32_t(kPropertyFlagGamma) : 0u;
        else if (Material* material = FirstMaterialWith(*r, name))
        {
            material->GetColor(name, start);
            flags = material->GetPropertyFlags(name, kSheetVector);
        }
        // On the first write to a colour that only a material holds, start carries the material's
        // four channels, and component 1, for instance, puts the new value in g. Once the sheet
        // holds the vector, start stays zero and the material is no longer consulted.
        sheet.SetVectorComponent(name, component, start, flags, value);
    }
    // Both branches have changed the sheet by now, so its hashes are recomputed once, after the
    // write and before the early returns below.
    sheet.ComputeHashes();
    // Realtime GI takes an emissive colour once it is whole: after its blue.
    if (component != 2 || name != EmissionColorID() || r->m_LightmapIndexDynamic > 0xFFFD)
        return;
    IEnlighten* gi = GetEnlightenInterface();
    const int index = gi != nullptr ? sheet.FindPropertyIndex(name, kSheetVector) : -1;
    if (index < 0)
        return;
    // The whole vector is read back from the sheet, so red and green written by earlier curves go
    // along with the blue just set. Writes to the other channels end before this point, which
    // gives one update per colour and not one per channel.
    float colour[4];
    sheet.GetVector(index, colour);
    gi->UpdateRendererEmissiveColor(r->GetInstanceID(), colour);
}

float GetRendererReceiveShadows(Object* target, const BoundCurve&)
{
    Renderer* r = dynamic_object_cast<Renderer>(target);
    return r != nullptr && r->GetReceiveShadows() ? 1.0f : 0.0f;
}

void SetRendererReceiveShadows(Object* target, const BoundCurve&, float value)
{
    // The sign does not matter: -1 and 0.5 both turn receiving on, 0.0005 turns it off. NaN fails
    // both comparisons and so counts as off.
    if (Renderer* r = dynamic_object_cast<Renderer>(target))
        r->SetReceiveShadows(value < -0.001f || value > 0.001f);
}

void AddRendererGenericProperties(GenericPropertyBinding& binding)
{
    binding.AddProperty("m_ReceiveShadows", TypeOf<bool>(), &GetRendererReceiveShadows, &SetRendererReceiveShadows);
}

void RegisterRendererAnimationBindings()
{
    IAnimation* animation = GetAnimationInterface();
    if (animation == nullptr || gMaterialSlots != nullptr)
        return;
    // Looks the id up now and keeps it in the function's static, so that SetFloatValue later only
    // compares numbers.
    EmissionColorID();
    gMaterialSlots = VR_NEW(RendererAnimationBinding, kMemAnimation)();
    gMaterialProperties = VR_NEW(RendererMaterialAnimationBinding, kMemAnimation)();
    gGenericProperties = VR_NEW(GenericPropertyBinding, kMemAnimation)();
    AddRendererGenericProperties(*gGenericProperties);
    animation->RegisterAnimationBinding(TypeOf<Renderer>(), kRendererBinding, gMaterialSlots);
    animation->RegisterAnimationBinding(TypeOf<Renderer>(), kRendererMaterialBinding, gMaterialProperties);
    animation->RegisterAnimationBinding(TypeOf<Renderer>(), kRendererGenericBinding, gGenericProperties);
}

void UnregisterRendererAnimationBindings()
{
    if (gMaterialSlots == nullptr)
        return;
    // The animation module was given these raw pointers, so null is registered in their place
    // before the objects are deleted. When the module is already gone, only the deletion remains.
    if (IAnimation* animation = GetAnimationInterface())
        for (int32_t kind : { kRendererBinding, kRendererMaterialBinding, kRendererGenericBinding })
            animation->RegisterAnimationBinding(TypeOf<Renderer>(), kind, nullptr);
    DeleteWithLabel(gMaterialSlots, kMemAnimation);
    DeleteWithLabel(gMaterialProperties, kMemAnimation);
    DeleteWithLabel(gGenericProperties, kMemAnimation);
    gMaterialSlots = nullptr;
    gMaterialProperties = nullptr;
    gGenericProperties = nullptr;
}

void AddStripRendererGenericProperties(GenericPropertyBinding& binding)
{
    binding.AddProperty("m_Parameters.widthMultiplier", TypeOf<float>(), &GetStripWidthMultiplier, &SetStripWidthMultiplier);
}

void RegisterStripRendererAnimationBinding(const TypeRecord* rendererClass)
{
    IAnimation* animation = GetAnimationInterface();
    if (animation == nullptr)
        return;
    // The second strip class finds the binding already made and registers the same object, so the
    // property is added just once.
    if (gStripProperties == nullptr)
    {
        gStripProperties = VR_NEW(GenericPropertyBinding, kMemAnimation)();
        AddStripRendererGenericProperties(*gStripProperties);
    }
    animation->RegisterAnimationBinding(rendererClass, kStripRendererBinding, gStripProperties);
    ++gStripRegistrations;
}

void UnregisterStripRendererAnimationBinding()
{
    // With two registrations the first call takes the count from 2 to 1 and returns; the second
    // reaches 0 and goes on to free the binding. Without a binding the count is left untouched.
    if (gStripProperties == nullptr || --gStripRegistrations > 0)
        return;
    if (IAnimation* animation = GetAnimationInterface())
        animation->RegisterAnimationBinding(TypeOf<Renderer>(), kStripRendererBinding, nullptr);
    DeleteWithLabel(gStripProperties, kMemAnimation);
    gStripProperties = nullptr;
    gStripRegistrations = 0;
}
