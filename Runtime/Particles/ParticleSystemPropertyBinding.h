#pragma once

// The particle system's one animation binding: every animatable module value,
// keyed by the CRC-32 of its attribute path ("ForceModule.x.scalar"), in one
// table sorted by key. Reads and writes go to the module that owns the key.

#include <cstdint>

#include "Runtime/Animation/Binding/AnimationBinding.h"
#include "Runtime/Core/DynamicArray.h"

class ParticleSystem;
class ParticleSystemBindingTable;

// A module's animatable values, read and written by index on a system.
class IParticleSystemModulePropertyBindings
{
public:
    IParticleSystemModulePropertyBindings() = default;
    IParticleSystemModulePropertyBindings(const IParticleSystemModulePropertyBindings&) = delete;
    IParticleSystemModulePropertyBindings& operator=(const IParticleSystemModulePropertyBindings&) = delete;

    // One entry per value, with index 0, 1, 2... in the module's order.
    virtual void GenerateBindings(ParticleSystemBindingTable& table) const = 0;
    virtual float GetFloatValue(ParticleSystem& system, int index) const = 0;
    virtual void SetFloatValue(ParticleSystem& system, int index, float value) const = 0;
    virtual ~IParticleSystemModulePropertyBindings() {}
};

struct ParticleSystemBindingEntry
{
    uint32_t key;
    const IParticleSystemModulePropertyBindings* bindings;
    const TypeRecord* valueType; // bool for the on/off values, float for the rest
    int32_t index;
};

class ParticleSystemBindingTable
{
public:
    void Add(uint32_t key, const IParticleSystemModulePropertyBindings* bindings, const TypeRecord* valueType, int32_t index);
    // Orders the entries by key, compared as signed 32-bit values.
    void Sort();
    // The entry for `key`, or null.
    const ParticleSystemBindingEntry* Find(uint32_t key) const;
    size_t size() const { return m_Entries.size(); }
    const ParticleSystemBindingEntry& operator[](size_t i) const { return m_Entries[i]; }

private:
    dynamic_array<ParticleSystemBindingEntry> m_Entries;
};

class ParticleSystemPropertyBinding final : public IAnimationBinding
{
public:
    ParticleSystemPropertyBinding();

    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetObjectReferenceValue(const BoundCurve&, int32_t) const override {}
    int32_t GetObjectReferenceValue(const BoundCurve&) const override { return 0; }
    // True when the path's key is in the table; the key is the attribute.
    bool GenerateBinding(const char* attribute, bool isObjectReference, animation::GenericBinding& out) const override;
    // The entry's value type for a particle system target; the curve keeps
    // the entry's place in the table.
    const TypeRecord* BindValue(Object& target, const animation::GenericBinding& binding, BoundCurve& out) const override;

    const ParticleSystemBindingTable& GetTable() const { return m_Table; }

private:
    const ParticleSystemBindingEntry* EntryOf(const BoundCurve& bound, ParticleSystem*& system) const;

    ParticleSystemBindingTable m_Table;
};

// The binding while the particle module runs with animation present.
const ParticleSystemPropertyBinding* GetParticleSystemPropertyBinding();
