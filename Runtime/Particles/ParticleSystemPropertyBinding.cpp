#include "Runtime/Particles/ParticleSystemPropertyBinding.h"

#include <algorithm>
#include <iterator>

#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/Animation/IAnimation.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"

namespace
{
// One module's row table as that module's bindings: the rows name, read and
// write; this only finds the module on the system.
template<class Module, size_t N>
class ModuleTableBindings final : public IParticleSystemModulePropertyBindings
{
public:
    typedef ModuleBindingRow<Module> Rows[N];
    ModuleTableBindings(Module ParticleSystemModuleSet::*member, const Rows& rows) : m_Member(member), m_Rows(rows) {}

    void GenerateBindings(ParticleSystemBindingTable& table) const override
    {
        for (size_t i = 0; i < N; ++i)
            table.Add(CRC32::OfString(m_Rows[i].name), this, i == 0 ? TypeOf<bool>() : TypeOf<float>(), int32_t(i));
    }
    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        return GetBoundValue(m_Rows, system.GetModules().*m_Member, index);
    }
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        SetBoundValue(&system, m_Rows, system.GetModules().*m_Member, index, value);
    }

private:
    Module ParticleSystemModuleSet::*m_Member;
    const Rows& m_Rows;
};

template<class Module, size_t N>
ModuleTableBindings<Module, N> TableBindings(Module ParticleSystemModuleSet::*member, const ModuleBindingRow<Module> (&rows)[N])
{
    return ModuleTableBindings<Module, N>(member, rows);
}

// The system's own values, offered under unprefixed paths ahead of the
// Initial module's rows: indices 0–2, then the module's rows from 3.
struct SystemValueRow
{
    const char* name;
    float (*get)(const ParticleSystem&);
    void (*set)(ParticleSystem&, float);
};
const SystemValueRow kSystemValueRows[] = {
    { "looping", [](const ParticleSystem& s) { return s.GetLooping() ? 1.0f : 0.0f; },
      [](ParticleSystem& s, float value) { s.SetLooping(BindingFlag(value)); } },
    { "simulationSpeed", [](const ParticleSystem& s) { return s.GetSimulationSpeed(); },
      [](ParticleSystem& s, float value) { s.SetSimulationSpeed(value); } },
    { "startDelay", [](const ParticleSystem& s) { return s.GetStartDelay(); },
      [](ParticleSystem& s, float value) { s.SetStartDelay(value); } },
};
constexpr int kSystemValueCount = int(std::size(kSystemValueRows));

class InitialBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void GenerateBindings(ParticleSystemBindingTable& table) const override
    {
        for (int i = 0; i < kSystemValueCount; ++i)
            table.Add(CRC32::OfString(kSystemValueRows[i].name), this, i == 0 ? TypeOf<bool>() : TypeOf<float>(), i);
        for (size_t i = 0; i < std::size(InitialModulePropertyBindings::kRows); ++i)
            table.Add(CRC32::OfString(InitialModulePropertyBindings::kRows[i].name), this, TypeOf<float>(), kSystemValueCount + int32_t(i));
    }
    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        if (index >= 0 && index < kSystemValueCount)
            return kSystemValueRows[index].get(system);
        return InitialModulePropertyBindings::GetFloatValue(system.GetModules().initial, index - kSystemValueCount);
    }
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        if (index < 0 || index >= kSystemValueCount)
        {
            InitialModulePropertyBindings::SetFloatValue(&system, system.GetModules().initial, index - kSystemValueCount, value);
            return;
        }
        // The update job reads these settings (and evaluates the delay's
        // curve, which the write rebuilds): like every other value, wait.
        system.SyncJobs(true);
        kSystemValueRows[index].set(system, value);
    }
};

// In the order the table is generated in.
const auto kClampVelocityBindings = TableBindings(&ParticleSystemModuleSet::clampVelocity, ClampVelocityModulePropertyBindings::kRows);
const auto kColorBySpeedBindings = TableBindings(&ParticleSystemModuleSet::colorBySpeed, ColorBySpeedModulePropertyBindings::kRows);
const auto kColorBindings = TableBindings(&ParticleSystemModuleSet::color, ColorModulePropertyBindings::kRows);
const auto kCustomDataBindings = TableBindings(&ParticleSystemModuleSet::customData, CustomDataModulePropertyBindings::kRows);
const auto kExternalForcesBindings = TableBindings(&ParticleSystemModuleSet::externalForces, ExternalForcesModulePropertyBindings::kRows);
const auto kForceBindings = TableBindings(&ParticleSystemModuleSet::force, ForceModulePropertyBindings::kRows);
const auto kInheritVelocityBindings = TableBindings(&ParticleSystemModuleSet::inheritVelocity, InheritVelocityModulePropertyBindings::kRows);
const InitialBindings kInitialBindings{};
const auto kNoiseBindings = TableBindings(&ParticleSystemModuleSet::noise, NoiseModulePropertyBindings::kRows);
const auto kRotationBySpeedBindings = TableBindings(&ParticleSystemModuleSet::rotationBySpeed, RotationBySpeedModulePropertyBindings::kRows);
const auto kRotationBindings = TableBindings(&ParticleSystemModuleSet::rotation, RotationModulePropertyBindings::kRows);
const auto kSizeBySpeedBindings = TableBindings(&ParticleSystemModuleSet::sizeBySpeed, SizeBySpeedModulePropertyBindings::kRows);
const auto kSizeBindings = TableBindings(&ParticleSystemModuleSet::size, SizeModulePropertyBindings::kRows);
const auto kUVBindings = TableBindings(&ParticleSystemModuleSet::uv, UVModulePropertyBindings::kRows);
const auto kVelocityBindings = TableBindings(&ParticleSystemModuleSet::velocity, VelocityModulePropertyBindings::kRows);

const IParticleSystemModulePropertyBindings* const kModuleBindings[] = {
    &kClampVelocityBindings, &kColorBySpeedBindings, &kColorBindings, &kCustomDataBindings, &kExternalForcesBindings,
    &kForceBindings, &kInheritVelocityBindings, &kInitialBindings, &kNoiseBindings, &kRotationBySpeedBindings,
    &kRotationBindings, &kSizeBySpeedBindings, &kSizeBindings, &kUVBindings, &kVelocityBindings,
};

bool KeyBefore(const ParticleSystemBindingEntry& a, uint32_t key)
{
    return int32_t(a.key) < int32_t(key);
}

ParticleSystemPropertyBinding* gBinding = nullptr;
}

void ParticleSystemBindingTable::Add(uint32_t key, const IParticleSystemModulePropertyBindings* bindings, const TypeRecord* valueType, int32_t index)
{
    m_Entries.push_back({ key, bindings, valueType, index });
}

void ParticleSystemBindingTable::Sort()
{
    std::sort(m_Entries.begin(), m_Entries.end(),
              [](const ParticleSystemBindingEntry& a, const ParticleSystemBindingEntry& b) { return KeyBefore(a, b.key); });
}

const ParticleSystemBindingEntry* ParticleSystemBindingTable::Find(uint32_t key) const
{
    const ParticleSystemBindingEntry* end = m_Entries.begin() + m_Entries.size();
    const ParticleSystemBindingEntry* it = std::lower_bound(m_Entries.begin(), end, key, KeyBefore);
    return it != end && it->key == key ? it : nullptr;
}

ParticleSystemPropertyBinding::ParticleSystemPropertyBinding()
{
    for (const IParticleSystemModulePropertyBindings* bindings : kModuleBindings)
        bindings->GenerateBindings(m_Table);
    m_Table.Sort();
}

bool ParticleSystemPropertyBinding::GenerateBinding(const char* attribute, bool isObjectReference, animation::GenericBinding& out) const
{
    out.attribute = CRC32::OfString(attribute != nullptr ? attribute : "");
    return !isObjectReference && m_Table.Find(out.attribute) != nullptr;
}

const TypeRecord* ParticleSystemPropertyBinding::BindValue(Object& target, const animation::GenericBinding& binding, BoundCurve& out) const
{
    const ParticleSystemBindingEntry* entry = m_Table.Find(binding.attribute);
    if (binding.isPPtrCurve || entry == nullptr || dynamic_object_cast<ParticleSystem>(&target) == nullptr)
        return nullptr;
    // The table is fixed once built: the curve keeps the entry's place.
    out.customValue = int32_t(entry - &m_Table[0]);
    out.targetObject = &target;
    return entry->valueType;
}

const ParticleSystemBindingEntry* ParticleSystemPropertyBinding::EntryOf(const BoundCurve& bound, ParticleSystem*& system) const
{
    system = dynamic_object_cast<ParticleSystem>(bound.targetObject);
    if (system == nullptr || bound.customValue < 0 || size_t(bound.customValue) >= m_Table.size())
        return nullptr;
    return &m_Table[size_t(bound.customValue)];
}

float ParticleSystemPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    ParticleSystem* system;
    const ParticleSystemBindingEntry* entry = EntryOf(bound, system);
    return entry != nullptr ? entry->bindings->GetFloatValue(*system, entry->index) : 0.0f;
}

void ParticleSystemPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    ParticleSystem* system;
    if (const ParticleSystemBindingEntry* entry = EntryOf(bound, system))
        entry->bindings->SetFloatValue(*system, entry->index, value);
}

const ParticleSystemPropertyBinding* GetParticleSystemPropertyBinding()
{
    return gBinding;
}

void ParticleSystem::CreatePropertyBinding()
{
    IAnimation* animation = GetAnimationInterface();
    if (animation == nullptr || gBinding != nullptr)
        return;
    gBinding = VR_NEW(ParticleSystemPropertyBinding, kMemParticles)();
    animation->RegisterAnimationBinding(TypeOf<ParticleSystem>(), kParticleSystemBinding, gBinding);
}

void ParticleSystem::DestroyPropertyBinding()
{
    if (gBinding == nullptr)
        return;
    if (IAnimation* animation = GetAnimationInterface())
        animation->RegisterAnimationBinding(TypeOf<ParticleSystem>(), kParticleSystemBinding, nullptr);
    DeleteWithLabel(gBinding, kMemParticles);
    gBinding = nullptr;
}
