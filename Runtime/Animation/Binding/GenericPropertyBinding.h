#pragma once

#include <cstdint>

#include "Runtime/Animation/Binding/AnimationBinding.h"

// Animatable float fields of a native component class, registered by name:
// the custom binding a module registers for properties its stored fields do
// not expose directly.
class GenericPropertyBinding : public IAnimationBinding
{
public:
    typedef float (*Getter)(Object* target, const BoundCurve& curve);
    typedef void (*Setter)(Object* target, const BoundCurve& curve, float value);
    enum { kMaxProperties = 16 };

    // The full CRC-32 (reflected, initial all ones, final complement) of a name's bytes.
    static uint32_t NameHash(const char* name);

    // Returns false (and stores nothing) once the binding is full.
    bool AddProperty(const char* name, const TypeRecord* valueType, Getter getter, Setter setter);

    float GetFloatValue(const BoundCurve& curve) const override;
    void SetFloatValue(const BoundCurve& curve, float value) const override;
    void SetObjectReferenceValue(const BoundCurve&, int32_t) const override {}
    int32_t GetObjectReferenceValue(const BoundCurve&) const override { return 0; }
    // Object-reference curves never bind here; the attribute stays the name's hash.
    bool GenerateBinding(const char* attributeName, bool isObjectReference, animation::GenericBinding& out) const override;
    // The property's value type, with its index stored in the curve; null when unbound.
    const TypeRecord* BindValue(Object& target, const animation::GenericBinding& binding, BoundCurve& out) const override;

    uint32_t GetCount() const { return m_Count; }

private:
    int FindIndex(uint32_t hash) const;

    uint32_t m_NameHashes[kMaxProperties] = {};
    Getter m_Getters[kMaxProperties] = {};
    Setter m_Setters[kMaxProperties] = {};
    const TypeRecord* m_ValueTypes[kMaxProperties] = {};
    uint32_t m_Count = 0;
};
