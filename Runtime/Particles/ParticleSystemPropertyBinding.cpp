/*
 * Lets animation curves read and write particle system values by name. Each bindings object adds
 * entries to one table, pairing the CRC32 of a property path with itself, a value type and an
 * index of its own. The table is sorted once, in the constructor, and a path is then looked up by
 * its hash. BindValue stores the entry's position in the curve, so later reads and writes go
 * straight to the entry and on to the module without hashing again. One shared binding object is
 * registered with the animation module, and must be unregistered before it is deleted.
 */
#include "Runtime/Particles/ParticleSystemPropertyBinding.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/Animation/IAnimation.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Particles/Modules/TriggerModulePropertyBindings.h"

namespace
{
// One module's row table as that module's bindings: the rows name, read and
// write; this only finds the module on the system.
template<class Module, size_t N>
class ModuleTableBindings final : public IParticleSystemModulePropertyBindings
{
public:
    // Keeps the row count in the type, so the helpers that take m_Rows receive a sized array and
    // not a bare pointer.
    typedef ModuleBindingRow<Module> Rows[N];
    ModuleTableBindings(Module ParticleSystemModuleSet::*member, const Rows& rows) : m_Member(member), m_Rows(rows) {}

    // The entry's index is the row's position, which GetFloatValue and SetFloatValue hand back to
    // the same rows. The entries also keep this object's address, so it must outlive the table.
    void GenerateBindings(ParticleSystemBindingTable& table) const override
    {
        for (size_t i = 0; i < N; ++i)
            table.Add(CRC32::OfString(m_Rows[i].name), this, m_Rows[i].isBool ? TypeOf<bool>() : TypeOf<float>(), int32_t(i));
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
    // A reference, not a copy: the rows must live as long as this object.
    const Rows& m_Rows;
};

// Deduces the module type and the row count from the arguments, so each constant below only names
// its member and its rows.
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
    // Plain function pointers: the lambdas in the rows must stay free of captures to convert to
    // them.
    float (*get)(const ParticleSystem&);
    void (*set)(ParticleSystem&, float);
};
// A row's position is its index. "looping" has to stay first, because GenerateBindings gives the
// bool type to index 0 and float to the others.
const SystemValueRow kSystemValueRows[] = {
    { "looping", [](const ParticleSystem& s) { return s.GetLooping() ? 1.0f : 0.0f; },
      [](ParticleSystem& s, float value) { s.SetLooping(BindingFlag(value)); } },
    { "simulationSpeed", [](const ParticleSystem& s) { return s.GetSimulationSpeed(); },
      [](ParticleSystem& s, float value) { s.SetSimulationSpeed(value); } },
    { "startDelay", [](const ParticleSystem& s) { return s.GetStartDelay(); },
      [](ParticleSystem& s, float value) { s.SetStartDelay(value); } },
};
// Also the offset of the Initial module's rows, so a system value added above shifts them without
// further edits.
constexpr int kSystemValueCount = int(std::size(kSystemValueRows));

// Serves two index ranges through one object: with three system values, index 2 is the start
// delay, while index 5 becomes row 2 of the Initial module.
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
        // Anything outside the system values goes to the module's own setter, with the offset
        // taken off as in GetFloatValue.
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

// The emission module's 44 values: the flag, the two rates, five groups of
// eight burst fields (burst 0 to 7 in each) and the burst count.
class EmissionBindings final : public IParticleSystemModulePropertyBindings
{
public:
    // With eight bursts the count's index is 3 + 5 * 8 = 43, the last one, which makes 44 values.
    enum { kBurstFieldCount = 5, kCountIndex = 3 + kBurstFieldCount * EmissionModule::kMaxBursts, kValueCount = kCountIndex + 1 };

    void GenerateBindings(ParticleSystemBindingTable& table) const override
    {
        // The order here fixes the field numbers that the switches in GetFloatValue and
        // SetFloatValue decode; all three must change together.
        static const char* const kFields[kBurstFieldCount] = { "minCount", "maxCount", "time", "cycleCount", "repeatInterval" };
        table.Add(CRC32::OfString("EmissionModule.enabled"), this, TypeOf<bool>(), 0);
        table.Add(CRC32::OfString("EmissionModule.rateOverTime.scalar"), this, TypeOf<float>(), 1);
        table.Add(CRC32::OfString("EmissionModule.rateOverDistance.scalar"), this, TypeOf<float>(), 2);
        for (int field = 0; field < kBurstFieldCount; ++field)
            for (int burst = 0; burst < EmissionModule::kMaxBursts; ++burst)
            {
                // Grouped by field, then by burst: the time of burst 1 is field 2, so its index is
                // 3 + 2 * 8 + 1 = 20.
                const std::string name = "EmissionModule.m_Bursts.Array.data[" + std::to_string(burst) + "]." + kFields[field];
                table.Add(CRC32::OfString(name.c_str()), this, TypeOf<float>(), 3 + field * EmissionModule::kMaxBursts + burst);
            }
        table.Add(CRC32::OfString("EmissionModule.m_BurstCount"), this, TypeOf<float>(), kCountIndex);
    }
    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        EmissionModule& e = system.GetModules().emission;
        if (index == 0)
            return e.enabled ? 1.0f : 0.0f;
        if (index == 1 || index == 2)
            return (index == 1 ? e.rateOverTime : e.rateOverDistance).scalar;
        if (index == kCountIndex)
            return float(e.GetBurstCount());
        // Indices 0, 1, 2 and 43 are already answered, so past this test only the burst fields 3
        // to 42 remain. The test also keeps a negative index away from the division below.
        if (index < 3 || index > kCountIndex)
            return 0.0f;
        // Undoes the numbering of GenerateBindings: index 20 gives 17, whose remainder by 8 is
        // burst 1 and whose quotient is field 2, the time. The slot is read whatever the current
        // burst count is.
        const ParticleSystemEmissionBurst& b = e.m_Bursts[(index - 3) % EmissionModule::kMaxBursts];
        switch ((index - 3) / EmissionModule::kMaxBursts)
        {
        case 0: return float(b.minCount);
        case 1: return float(b.maxCount);
        case 2: return b.time;
        case 3: return float(b.cycleCount);
        default: return b.repeatInterval;
        }
    }
    // Waits for the system's jobs before touching the module, since they read the same values; an
    // index out of range returns before that wait. The burst count is truncated and held to 0 to
    // 8: 2.9 gives 2, 12 gives 8, and NaN gives 0 because it fails both comparisons.
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        if (index < 0 || index >= kValueCount)
            return;
        system.SyncJobs(true);
        EmissionModule& e = system.GetModules().emission;
        if (index == 0)
            e.enabled = BindingFlag(value);
        else if (index == 1 || index == 2)
        {
            MinMaxCurve& rate = index == 1 ? e.rateOverTime : e.rateOverDistance;
            rate.scalar = value;
            // The optimized form is built from the curve's values, so it has to follow the new
            // scalar, and is rebuilt while no job of this system is running.
            rate.BuildOptimizedCurves();
        }
        else if (index == kCountIndex)
            // Kept to the table's eight: the count indexes the bursts.
            e.SetBurstCount(value >= float(EmissionModule::kMaxBursts) ? int32_t(EmissionModule::kMaxBursts) : (value > 0.0f ? int32_t(value) : 0));
        else
        {
            ParticleSystemEmissionBurst& b = e.m_Bursts[(index - 3) % EmissionModule::kMaxBursts];
            switch ((index - 3) / EmissionModule::kMaxBursts)
            {
            case 0: b.minCount = Count(value); break;
            case 1: b.maxCount = Count(value); break;
            case 2: b.time = value; break;
            case 3: b.cycleCount = Count(value); break;
            default: b.repeatInterval = value; break;
            }
        }
    }

private:
    // Truncated toward zero, saturating: negative values and NaN give 0.
    static uint32_t Count(float value)
    {
        // Written as a negated comparison so that NaN, for which every ordered comparison is
        // false, is caught here too.
        if (!(value > 0.0f))
            return 0;
        // The bound is 2^32, which a float holds exactly, while UINT32_MAX does not fit one.
        // Testing before the cast matters, as converting a float beyond the integer's range is
        // undefined. So 3.9 gives 3 and 5e9 gives 4294967295.
        return value >= 4294967296.0f ? UINT32_MAX : uint32_t(value);
    }
};

// In the order the table is generated in.
const auto kClampVelocityBindings = TableBindings(&ParticleSystemModuleSet::clampVelocity, ClampVelocityModulePropertyBindings::kRows);
const auto kCollisionBindings = TableBindings(&ParticleSystemModuleSet::collision, CollisionModulePropertyBindings::kRows);
const auto kColorBySpeedBindings = TableBindings(&ParticleSystemModuleSet::colorBySpeed, ColorBySpeedModulePropertyBindings::kRows);
const auto kColorBindings = TableBindings(&ParticleSystemModuleSet::color, ColorModulePropertyBindings::kRows);
const auto kCustomDataBindings = TableBindings(&ParticleSystemModuleSet::customData, CustomDataModulePropertyBindings::kRows);
// Emission has its own class because its burst names are composed in a loop and its values are not
// all floats in the module.
const EmissionBindings kEmissionBindings{};
const auto kExternalForcesBindings = TableBindings(&ParticleSystemModuleSet::externalForces, ExternalForcesModulePropertyBindings::kRows);
const auto kForceBindings = TableBindings(&ParticleSystemModuleSet::force, ForceModulePropertyBindings::kRows);
const auto kInheritVelocityBindings = TableBindings(&ParticleSystemModuleSet::inheritVelocity, InheritVelocityModulePropertyBindings::kRows);
// Has its own class because it mixes values of the system with the rows of a module.
const InitialBindings kInitialBindings{};
const auto kLightsBindings = TableBindings(&ParticleSystemModuleSet::lights, LightsModulePropertyBindings::kRows);
const auto kNoiseBindings = TableBindings(&ParticleSystemModuleSet::noise, NoiseModulePropertyBindings::kRows);
const auto kRotationBySpeedBindings = TableBindings(&ParticleSystemModuleSet::rotationBySpeed, RotationBySpeedModulePropertyBindings::kRows);
const auto kRotationBindings = TableBindings(&ParticleSystemModuleSet::rotation, RotationModulePropertyBindings::kRows);
const auto kShapeBindings = TableBindings(&ParticleSystemModuleSet::shape, ShapeModulePropertyBindings::kRows);
const auto kSizeBySpeedBindings = TableBindings(&ParticleSystemModuleSet::sizeBySpeed, SizeBySpeedModulePropertyBindings::kRows);
const auto kSizeBindings = TableBindings(&ParticleSystemModuleSet::size, SizeModulePropertyBindings::kRows);
const auto kTrailBindings = TableBindings(&ParticleSystemModuleSet::trail, TrailModulePropertyBindings::kRows);
const auto kTriggerBindings = TableBindings(&ParticleSystemModuleSet::trigger, TriggerModulePropertyBindings::kRows);
const auto kUVBindings = TableBindings(&ParticleSystemModuleSet::uv, UVModulePropertyBindings::kRows);
const auto kVelocityBindings = TableBindings(&ParticleSystemModuleSet::velocity, VelocityModulePropertyBindings::kRows);

// The objects the constructor asks for entries. The sub-emitter module is not among them, so this
// table offers none of its values. A new bindings object has no effect until it is listed here.
const IParticleSystemModulePropertyBindings* const kModuleBindings[] = {
    &kClampVelocityBindings, &kCollisionBindings, &kColorBySpeedBindings, &kColorBindings, &kCustomDataBindings,
    &kExternalForcesBindings, &kEmissionBindings, &kForceBindings, &kInheritVelocityBindings, &kInitialBindings, &kLightsBindings,
    &kNoiseBindings, &kRotationBySpeedBindings, &kRotationBindings, &kShapeBindings, &kSizeBySpeedBindings, &kSizeBindings,
    &kTrailBindings, &kTriggerBindings, &kUVBindings, &kVelocityBindings,
};

// Orders keys as signed integers, so 0x80000000 comes before 1. Sort and Find must share this
// order, or the binary search would miss keys that are present. It takes an entry and a bare key
// because that is how lower_bound calls it.
bool KeyBefore(const ParticleSystemBindingEntry& a, uint32_t key)
{
    return int32_t(a.key) < int32_t(key);
}

// Owned here from CreatePropertyBinding to DestroyPropertyBinding, and null outside that span.
ParticleSystemPropertyBinding* gBinding = nullptr;
}

// Appends without keeping order: Sort has to run before the next Find.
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
    // lower_bound gives the first entry not before the key, which may be a different key or the
    // end, hence both tests. An empty table ends up here with null as well.
    return it != end && it->key == key ? it : nullptr;
}

ParticleSystemPropertyBinding::ParticleSystemPropertyBinding()
{
    for (const IParticleSystemModulePropertyBindings* bindings : kModuleBindings)
        bindings->GenerateBindings(m_Table);
    m_Table.Sort();
}

// Tells whether the attribute names a value of this table. The hash is written to `out` even when
// the answer is false, and object references are refused since the table holds only bool and float
// values.
bool ParticleSystemPropertyBinding::GenerateBinding(const char* attribute, bool isObjectReference, animation::GenericBinding& out) const
{
    out.attribute = CRC32::OfString(attribute != nullptr ? attribute : "");
    return !isObjectReference && m_Table.Find(out.attribute) != nullptr;
}

// Resolves the hash once and returns the type the curve should carry, or null when the binding
// does not apply; in that case `out` is left as it was.
const TypeRecord* ParticleSystemPropertyBinding::BindValue(Object& target, const animation::GenericBinding& binding, BoundCurve& out) const
{
    const ParticleSystemBindingEntry* entry = m_Table.Find(binding.attribute);
    if (binding.isPPtrCurve || entry == nullptr || dynamic_object_cast<ParticleSystem>(&target) == nullptr)
        return nullptr;
    // The table is fixed once built: the curve keeps the entry's place.
    out.customValue = int32_t(entry - &m_Table[0]);
    // EntryOf casts this object back to a particle system on each access.
    out.targetObject = &target;
    return entry->valueType;
}

// Shared check of the read and write paths. A non-null result guarantees that `system` is set too,
// so callers test only the entry. The sign is tested before the cast to size_t, which would turn a
// negative value into a huge one.
const ParticleSystemBindingEntry* ParticleSystemPropertyBinding::EntryOf(const BoundCurve& bound, ParticleSystem*& system) const
{
    system = dynamic_object_cast<ParticleSystem>(bound.targetObject);
    if (system == nullptr || bound.customValue < 0 || size_t(bound.customValue) >= m_Table.size())
        return nullptr;
    return &m_Table[size_t(bound.customValue)];
}

// Reads 0 when the curve's target or position does not resolve.
float ParticleSystemPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    ParticleSystem* system;
    const ParticleSystemBindingEntry* entry = EntryOf(bound, system);
    return entry != nullptr ? entry->bindings->GetFloatValue(*system, entry->index) : 0.0f;
}

// A curve that does not resolve is ignored, and no job is waited for.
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

// Does nothing without the animation module or when the binding already exists, so a repeated call
// neither leaks nor registers twice.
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
    // Unregisters before the delete below, so the animation module is not left holding a dangling
    // pointer. If that module is already gone, only the delete remains to be done.
    if (IAnimation* animation = GetAnimationInterface())
        animation->RegisterAnimationBinding(TypeOf<ParticleSystem>(), kParticleSystemBinding, nullptr);
    // Takes the same memory label as the allocation in CreatePropertyBinding.
    DeleteWithLabel(gBinding, kMemParticles);
    // Makes a second destroy harmless and lets CreatePropertyBinding build a new binding later.
    gBinding = nullptr;
}
