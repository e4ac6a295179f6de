#pragma once

#include <cstdint>

class Object;

// What the animation system resolves a curve to; the fields this binding uses.
struct GenericBoundCurve
{
    Object* targetObject = nullptr;
    uint32_t attribute = 0;     // the property name's hash
    int32_t propertyIndex = -1;
    bool isObjectReference = false;
};

// Animatable float fields of a native component class, registered by name.
class GenericPropertyBinding
{
public:
    typedef float (*Getter)(Object* target, const GenericBoundCurve& curve);
    typedef void (*Setter)(Object* target, const GenericBoundCurve& curve, float value);
    enum { kMaxProperties = 16 };

    // The full CRC-32 (reflected, initial all ones, final complement) of a name's bytes.
    static uint32_t NameHash(const char* name);

    // Returns false (and stores nothing) once the binding is full.
    bool AddProperty(const char* name, void* typeData, Getter getter, Setter setter);

    float GetFloatValue(const GenericBoundCurve& curve) const;
    void SetFloatValue(const GenericBoundCurve& curve, float value) const;
    int32_t GetObjectReferenceValue(const GenericBoundCurve&) const { return 0; }
    // Resolves a curve's attribute name; object-reference curves never bind here.
    bool GenerateBinding(const char* attributeName, bool isObjectReference, GenericBoundCurve& out) const;
    // The property's type data, with its index stored in the curve; null when unbound.
    void* BindValue(GenericBoundCurve& curve) const;

    uint32_t GetCount() const { return m_Count; }

private:
    int FindIndex(uint32_t hash) const;

    uint32_t m_NameHashes[kMaxProperties] = {};
    Getter m_Getters[kMaxProperties] = {};
    Setter m_Setters[kMaxProperties] = {};
    void* m_TypeData[kMaxProperties] = {};
    uint32_t m_Count = 0;
};

