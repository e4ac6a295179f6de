/*
 * Keeps named float properties in parallel arrays and reaches them through the slot index a curve
 * was bound to. GenerateBinding turns a name into its hash, BindValue turns that hash into an
 * index stored in customValue, and the float calls use the index to pick a getter or setter. A
 * property must be added before a curve naming it can be generated or bound.
 */
#include "Runtime/Animation/Binding/GenericPropertyBinding.h"

#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/Hashing/CRC32.h"

uint32_t GenericPropertyBinding::NameHash(const char* name)
{
    return CRC32::OfString(name);
}

bool GenericPropertyBinding::AddProperty(const char* name, const TypeRecord* valueType, Getter getter, Setter setter)
{
    // A seventeenth property would write past the tables.
    if (m_Count >= kMaxProperties)
        return false;
    m_NameHashes[m_Count] = GenericPropertyBinding::NameHash(name);
    m_Getters[m_Count] = getter;
    m_Setters[m_Count] = setter;
    m_ValueTypes[m_Count] = valueType;
    ++m_Count;
    return true;
}

int GenericPropertyBinding::FindIndex(uint32_t hash) const
{
    // The first match wins, so a name added twice keeps answering with its earlier slot.
    for (uint32_t i = 0; i < m_Count; ++i)
        if (m_NameHashes[i] == hash)
            return int(i);
    return -1;
}

float GenericPropertyBinding::GetFloatValue(const BoundCurve& curve) const
{
    // With two properties, indices 0 and 1 pass and 2 reads as 0, as does a slot added without a
    // getter.
    if (curve.customValue < 0 || uint32_t(curve.customValue) >= m_Count || !m_Getters[curve.customValue])
        return 0.f;
    return m_Getters[curve.customValue](curve.targetObject, curve);
}

void GenericPropertyBinding::SetFloatValue(const BoundCurve& curve, float value) const
{
    if (curve.customValue < 0 || uint32_t(curve.customValue) >= m_Count || !m_Setters[curve.customValue])
        return;
    m_Setters[curve.customValue](curve.targetObject, curve, value);
}

bool GenericPropertyBinding::GenerateBinding(const char* attributeName, bool isObjectReference, animation::GenericBinding& out) const
{
    if (isObjectReference || !attributeName)
        return false;
    const uint32_t hash = GenericPropertyBinding::NameHash(attributeName);
    if (FindIndex(hash) < 0)
        return false;
    out.attribute = hash;
    return true;
}

const TypeRecord* GenericPropertyBinding::BindValue(Object& target, const animation::GenericBinding& binding, BoundCurve& out) const
{
    const int index = FindIndex(binding.attribute);
    if (index < 0 || binding.isPPtrCurve)
        return nullptr;
    // Slots are never removed or reordered, so a stored index keeps meaning the same property.
    out.customValue = index;
    out.targetObject = &target;
    return m_ValueTypes[index];
}
