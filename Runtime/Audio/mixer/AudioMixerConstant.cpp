/*
 * Creates and destroys the mixer constant, checks it against the rules its users depend on, and
 * answers lookups into it by name hash, GUID or string position. Creation and destruction must be
 * given the same allocator, since the record and each array it reaches are separate allocations.
 * The checker returns a message for the first broken rule, and its early tests guard the pointers
 * and counts that its later ones read. The lookups change nothing and report a miss as -1 or null.
 */
#include "Runtime/Audio/mixer/AudioMixerConstant.h"

#include <cstring>
#include <new>

#include "Runtime/Hashing/CRC32.h"

namespace mixer
{
namespace
{
// Frees one array and clears its pointer, so a second call finds null and does nothing. Elements
// are not destructed, so whatever they own has to be released beforehand.
template<class T>
void FreeArray(OffsetPtr<T>& array, Allocator& allocator)
{
    if (T* data = array.Get())
        allocator.Deallocate(data);
    array.Set(nullptr);
}

// Walks the zero-terminated strings of a buffer; false when string `index`
// does not lie wholly inside it.
bool FindString(const char* buffer, uint32_t size, uint32_t index, const char*& found)
{
    // Skips `index` terminators, then requires one more for the string itself. With the five bytes
    // "A\0BC\0", index 1 moves start to 2 and finds "BC"; index 2 moves start to 5, which equals
    // the size, and fails.
    if (buffer == nullptr)
        return false;
    uint32_t start = 0;
    for (uint32_t i = 0; i < index; ++i)
    {
        const void* end = std::memchr(buffer + start, 0, size - start);
        if (end == nullptr)
            return false;
        start = uint32_t(static_cast<const char*>(end) - buffer) + 1;
        if (start >= size)
            return false;
    }
    // Also catches an empty buffer, and a last string that has no terminator within the size.
    if (start >= size || std::memchr(buffer + start, 0, size - start) == nullptr)
        return false;
    found = buffer + start;
    return true;
}

// Counts terminators, so trailing characters without one are not counted; a null buffer gives 0
// whatever its size says.
uint32_t CountStrings(const char* buffer, uint32_t size)
{
    uint32_t n = 0;
    for (uint32_t i = 0; buffer != nullptr && i < size; ++i)
        n += buffer[i] == 0;
    return n;
}

// kNoIndex fails here for any value count, so callers with an optional index test for kNoIndex
// first.
bool ValueIndexOk(uint32_t index, uint32_t numValues) { return index < numValues; }
} // namespace

// The count drops to zero with the array, so a later loop over the parameters does not reach freed
// memory.
void EffectConstant::ReleaseArrays(Allocator& allocator)
{
    FreeArray(parameterIndices, allocator);
    numParameters = 0;
}

void SnapshotConstant::ReleaseArrays(Allocator& allocator)
{
    FreeArray(values, allocator);
    FreeArray(transitionTypes, allocator);
    FreeArray(transitionIndices, allocator);
    numValues = numTransitions = 0;
}

AudioMixerConstant* CreateMixerConstant(Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(AudioMixerConstant), alignof(AudioMixerConstant));
    // Placement new runs the member initialisers, so counts start at zero and the constant can be
    // destroyed before anything is filled in.
    return memory ? new (memory) AudioMixerConstant() : nullptr;
}

void DestroyMixerConstant(AudioMixerConstant* constant, Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // Effects and snapshots own arrays themselves. These go first, because the pointers to them
    // are stored in the arrays freed below.
    if (EffectConstant* effects = constant->effects.Get())
        for (uint32_t i = 0; i < constant->numEffects; ++i)
            effects[i].ReleaseArrays(allocator);
    if (SnapshotConstant* snapshots = constant->snapshots.Get())
        for (uint32_t i = 0; i < constant->numSnapshots; ++i)
            snapshots[i].ReleaseArrays(allocator);
    FreeArray(constant->groups, allocator);
    FreeArray(constant->groupGUIDs, allocator);
    FreeArray(constant->effects, allocator);
    FreeArray(constant->effectGUIDs, allocator);
    FreeArray(constant->snapshots, allocator);
    FreeArray(constant->snapshotGUIDs, allocator);
    FreeArray(constant->groupNameBuffer, allocator);
    FreeArray(constant->snapshotNameBuffer, allocator);
    FreeArray(constant->pluginEffectNameBuffer, allocator);
    FreeArray(constant->exposedParameterNames, allocator);
    FreeArray(constant->exposedParameterIndices, allocator);
    constant->~AudioMixerConstant();
    allocator.Deallocate(constant);
}

// With a null callback, plug-in effects are left out and only Duck Volume and Receive count.
// `user` is handed to the callback untouched.
uint32_t CountSideChainSlices(const AudioMixerConstant& constant, bool (*isSideChainPlugin)(int32_t, void*), void* user)
{
    uint32_t n = 0;
    const EffectConstant* effects = constant.effects.Get();
    for (uint32_t i = 0; effects != nullptr && i < constant.numEffects; ++i)
    {
        const int32_t type = effects[i].type;
        if (type == kEffectDuckVolume || type == kEffectReceive)
            ++n;
        else if (IsPluginEffectType(type) && isSideChainPlugin != nullptr && isSideChainPlugin(type, user))
            ++n;
    }
    return n;
}

const char* CheckMixerConstant(const AudioMixerConstant& c)
{
    // Tested first because the reader has already lowered the counts to the smaller of each pair,
    // so the remaining tests could pass on a truncated constant.
    if (c.pairCountsDiffer)
        return "paired arrays differ in count";
    if (c.numGroups == 0 || c.groups.IsNull())
        return "no groups";
    if (c.numSnapshots == 0 || c.snapshots.IsNull())
        return "no snapshots";
    const SnapshotConstant* snapshots = c.snapshots.Get();
    // Snapshot 0 sets the value count that the other snapshots must share; one index then
    // addresses the same value in each of them.
    const uint32_t numValues = snapshots[0].numValues;
    for (uint32_t s = 0; s < c.numSnapshots; ++s)
    {
        const SnapshotConstant& snapshot = snapshots[s];
        if (snapshot.numValues != numValues || (numValues > 0 && snapshot.values.IsNull()))
            return "snapshots differ in value count";
        for (uint32_t k = 0; k < snapshot.numTransitions; ++k)
            if (!ValueIndexOk(snapshot.transitionIndices[k], numValues))
                return "transition index out of range";
    }
    const GroupConstant* groups = c.groups.Get();
    for (uint32_t g = 0; g < c.numGroups; ++g)
    {
        const GroupConstant& group = groups[g];
        // Group 0 is the only root, and group 3, for example, may name only 0, 1 or 2 as parent.
        // This rules out cycles and lets a single forward pass meet each parent before its
        // children.
        if (g == 0 ? group.parentConstantIndex != -1 : (group.parentConstantIndex < 0 || uint32_t(group.parentConstantIndex) >= g))
            return "group parent not before its child";
        if (!ValueIndexOk(group.volumeIndex, numValues) || !ValueIndexOk(group.pitchIndex, numValues))
            return "group value index out of range";
    }
    // The count is compared first: numGroups is at least 1 here, so a null buffer fails on its
    // count of 0 before the last byte is read. Ending on a terminator leaves no stray text after
    // the final name.
    if (CountStrings(c.groupNameBuffer.Get(), c.groupNameBufferSize) != c.numGroups ||
        (c.groupNameBufferSize > 0 && c.groupNameBuffer.Get()[c.groupNameBufferSize - 1] != 0))
        return "group names do not match the groups";
    const EffectConstant* effects = c.effects.Get();
    for (uint32_t e = 0; effects != nullptr && e < c.numEffects; ++e)
    {
        const EffectConstant& effect = effects[e];
        // An effect must belong to a group, so kNoIndex fails here, while the send target,
        // previous effect and wet level below may be absent.
        if (effect.groupConstantIndex >= c.numGroups)
            return "effect group out of range";
        if (effect.sendTargetEffectIndex != kNoIndex && effect.sendTargetEffectIndex >= c.numEffects)
            return "send target out of range";
        if (effect.prevEffectIndex != kNoIndex && effect.prevEffectIndex >= c.numEffects)
            return "previous effect out of range";
        if (effect.wetMixLevelIndex != kNoIndex && !ValueIndexOk(effect.wetMixLevelIndex, numValues))
            return "wet level index out of range";
        for (uint32_t p = 0; p < effect.numParameters; ++p)
            if (!ValueIndexOk(effect.parameterIndices[p], numValues))
                return "parameter index out of range";
    }
    for (uint32_t i = 0; i < c.numExposedParameters; ++i)
        if (!ValueIndexOk(c.exposedParameterIndices[i], numValues))
            return "exposed parameter index out of range";
    // Plug-in side-chain targets are only known once the runtime looks for the
    // plug-ins; it counts its slices again and refuses what does not fit.
    if (CountSideChainSlices(c, nullptr, nullptr) > c.numSideChainBuffers)
        return "more side-chain targets than buffers";
    return nullptr;
}

// Null and empty names both give 0.
uint32_t MixerNameHash(const char* name)
{
    const size_t length = name ? std::strlen(name) : 0;
    return length == 0 ? 0 : CRC32::Compute(name, length);
}

// Only hashes are compared, so of several snapshots with an equal hash the lowest index wins.
int FindSnapshotByName(const AudioMixerConstant& constant, const char* name)
{
    const uint32_t hash = MixerNameHash(name);
    const SnapshotConstant* snapshots = constant.snapshots.Get();
    for (uint32_t i = 0; snapshots != nullptr && i < constant.numSnapshots; ++i)
        if (snapshots[i].nameHash == hash)
            return int(i);
    return -1;
}

int FindExposedParameterByName(const AudioMixerConstant& constant, const char* name)
{
    const uint32_t hash = MixerNameHash(name);
    const uint32_t* names = constant.exposedParameterNames.Get();
    for (uint32_t i = 0; names != nullptr && i < constant.numExposedParameters; ++i)
        if (names[i] == hash)
            return int(i);
    return -1;
}

int FindGroupByGUID(const AudioMixerConstant& constant, const VororGUID& guid)
{
    const VororGUID* guids = constant.groupGUIDs.Get();
    for (uint32_t i = 0; guids != nullptr && i < constant.numGroups; ++i)
        if (std::memcmp(guids[i].data, guid.data, sizeof(guid.data)) == 0)
            return int(i);
    return -1;
}

const char* FindPluginEffectName(const AudioMixerConstant& constant, int32_t type)
{
    const char* found = nullptr;
    // Type 1000 is string 0 and 1002 is string 2. Lower types must leave before the subtraction,
    // whose negative result would turn into a huge unsigned index.
    if (type < kEffectFirstPlugin)
        return nullptr;
    return FindString(constant.pluginEffectNameBuffer.Get(), constant.pluginEffectNameBufferSize, uint32_t(type - kEffectFirstPlugin), found)
        ? found
        : nullptr;
}

// Strings are found by walking from the start of the buffer, so the cost grows with the index. The
// pointer returned lies inside the constant and dies with it.
const char* FindGroupName(const AudioMixerConstant& constant, uint32_t index)
{
    const char* found = nullptr;
    return FindString(constant.groupNameBuffer.Get(), constant.groupNameBufferSize, index, found) ? found : nullptr;
}
} // namespace mixer
