#include "Runtime/Animation/Binding/GenericPropertyBinding.h"

#include "Runtime/Hashing/CRC32.h"

uint32_t GenericPropertyBinding::NameHash(const char* name)
{
    return CRC32::OfString(name);
}

bool GenericPropertyBinding::AddProperty(const char* name, void* typeData, Getter getter, Setter setter)
{
    // A seventeenth property would write past the tables.
    if (m_Count >= kMaxProperties)
        return false;
    m_NameHashes[m_Count] = GenericPropertyBinding::NameHash(name);
    m_Getters[m_Count] = getter;
    m_Setters[m_Count] = setter;
    m_TypeData[m_Count] = typeData;
    ++m_Count;
    return true;
}

int GenericPropertyBinding::FindIndex(uint32_t hash) const
{
    for (uint32_t i = 0; i < m_Count; ++i)
        if (m_NameHashes[i] == hash)
            return int(i);
    return -1;
}

float GenericPropertyBinding::GetFloatValue(const GenericBoundCurve& curve) const
{
    if (curve.propertyIndex < 0 || uint32_t(curve.propertyIndex) >= m_Count || !m_Getters[curve.propertyIndex])
        return 0.f;
    return m_Getters[curve.propertyIndex](curve.targetObject, curve);
}

void GenericPropertyBinding::SetFloatValue(const GenericBoundCurve& curve, float value) const
{
    if (curve.propertyIndex < 0 || uint32_t(curve.propertyIndex) >= m_Count || !m_Setters[curve.propertyIndex])
        return;
    m_Setters[curve.propertyIndex](curve.targetObject, curve, value);
}

bool GenericPropertyBinding::GenerateBinding(const char* attributeName, bool isObjectReference, GenericBoundCurve& out) const
{
    if (isObjectReference || !attributeName)
        return false;
    const uint32_t hash = GenericPropertyBinding::NameHash(attributeName);
    if (FindIndex(hash) < 0)
        return false;
    out.attribute = hash;
    return true;
}

void* GenericPropertyBinding::BindValue(GenericBoundCurve& curve) const
{
    const int index = FindIndex(curve.attribute);
    if (index < 0 || curve.isObjectReference)
        return nullptr;
    curve.propertyIndex = index;
    return m_TypeData[index];
}
