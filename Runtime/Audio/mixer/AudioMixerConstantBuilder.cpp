/*
 * Turns a MixerDescription into an AudioMixerConstant whose arrays come from the caller's
 * allocator. BuildMixerConstant goes section by section, gathering fields into vectors, while the
 * fill helpers size each blob array and copy into it. Arrays that run in parallel, such as groups
 * and their GUIDs, share one stored count, so the call that sets the count has to come before the
 * paired one. Failures collect in a single flag, and a failed build is destroyed and returned as
 * null.
 */
#include "Runtime/Audio/mixer/AudioMixerConstantBuilder.h"

#include <cstring>

namespace mixer
{
namespace
{
template<class T>
bool Fill(uint32_t& count, OffsetPtr<T>& data, const T* source, size_t n, Allocator& allocator)
{
    if (!animation::ResizeBlobArray(count, data, uint32_t(n), &allocator))
        return false;
    for (size_t i = 0; i < n; ++i)
        data[i] = source[i];
    return true;
}

// Fills the second array of a pair. The shared count was stored by the call before, so the resize
// gets a throwaway count and the stored one is only read.
template<class T>
bool FillPaired(uint32_t count, OffsetPtr<T>& data, const T* source, Allocator& allocator)
{
    uint32_t unused = 0;
    return Fill(unused, data, source, count, allocator);
}

// Packs the names into one buffer, each followed by its terminator, which is what the + 1 copies.
// "A" and "BC" give the five bytes A, 0, B, C, 0.
bool FillNames(uint32_t& size, OffsetPtr<char>& buffer, const std::vector<std::string>& names, Allocator& allocator)
{
    std::string all;
    for (const std::string& name : names)
        all.append(name.c_str(), name.size() + 1);
    return Fill(size, buffer, all.data(), all.size(), allocator);
}
} // namespace

AudioMixerConstant* BuildMixerConstant(const MixerDescription& d, Allocator& allocator)
{
    AudioMixerConstant* c = CreateMixerConstant(allocator);
    if (c == nullptr)
        return nullptr;
    bool ok = true;
    std::vector<GroupConstant> groups;
    std::vector<VororGUID> groupGUIDs;
    std::vector<std::string> groupNames;
    for (const MixerDescription::Group& g : d.groups)
    {
        GroupConstant gc;
        gc.parentConstantIndex = g.parent;
        gc.volumeIndex = g.volumeIndex;
        gc.pitchIndex = g.pitchIndex;
        gc.mute = g.mute;
        gc.solo = g.solo;
        gc.bypassEffects = g.bypassEffects;
        groups.push_back(gc);
        groupGUIDs.push_back(g.guid);
        groupNames.push_back(g.name);
    }
    ok &= Fill(c->numGroups, c->groups, groups.data(), groups.size(), allocator);
    ok &= FillPaired(c->numGroups, c->groupGUIDs, groupGUIDs.data(), allocator);
    ok &= FillNames(c->groupNameBufferSize, c->groupNameBuffer, groupNames, allocator);

    std::vector<VororGUID> effectGUIDs;
    // The records are written in place, so the array is sized first, and the loop tests ok before
    // it indexes the result.
    ok &= animation::ResizeBlobArray(c->numEffects, c->effects, uint32_t(d.effects.size()), &allocator);
    uint32_t sideChains = d.extraSideChainBuffers;
    for (size_t i = 0; ok && i < d.effects.size(); ++i)
    {
        const MixerDescription::Effect& e = d.effects[i];
        EffectConstant& ec = c->effects[i];
        ec.type = e.type;
        ec.groupConstantIndex = e.group;
        ec.sendTargetEffectIndex = e.sendTarget;
        ec.wetMixLevelIndex = e.wetIndex;
        ec.bypass = e.bypass;
        // Walks back from the effect just before this one and stops at the nearest on the same
        // group. For groups 0, 1, 0 the third effect skips index 1 and gets 0.
        for (size_t j = i; j-- > 0;)
            if (d.effects[j].group == e.group)
            {
                ec.prevEffectIndex = uint32_t(j);
                break;
            }
        ok &= Fill(ec.numParameters, ec.parameterIndices, e.parameterIndices.data(), e.parameterIndices.size(), allocator);
        effectGUIDs.push_back(e.guid);
        // The comparison adds 0 or 1. One extra buffer plus a Duck Volume, a Receive and a Send
        // makes 3.
        sideChains += e.type == kEffectDuckVolume || e.type == kEffectReceive;
    }
    ok &= FillPaired(c->numEffects, c->effectGUIDs, effectGUIDs.data(), allocator);
    c->numSideChainBuffers = sideChains;
    ok &= FillNames(c->pluginEffectNameBufferSize, c->pluginEffectNameBuffer, d.pluginNames, allocator);

    std::vector<VororGUID> snapshotGUIDs;
    std::vector<std::string> snapshotNames;
    ok &= animation::ResizeBlobArray(c->numSnapshots, c->snapshots, uint32_t(d.snapshots.size()), &allocator);
    for (size_t i = 0; ok && i < d.snapshots.size(); ++i)
    {
        const MixerDescription::Snapshot& s = d.snapshots[i];
        SnapshotConstant& sc = c->snapshots[i];
        sc.nameHash = MixerNameHash(s.name.c_str());
        ok &= Fill(sc.numValues, sc.values, s.values.data(), s.values.size(), allocator);
        // Types and indices are read as pairs under one count, so the longer list is cut: three
        // types with two indices store two transitions.
        const size_t transitions = std::min(s.transitionTypes.size(), s.transitionIndices.size());
        ok &= Fill(sc.numTransitions, sc.transitionTypes, s.transitionTypes.data(), transitions, allocator);
        ok &= FillPaired(sc.numTransitions, sc.transitionIndices, s.transitionIndices.data(), allocator);
        snapshotGUIDs.push_back(s.guid);
        snapshotNames.push_back(s.name);
    }
    ok &= FillPaired(c->numSnapshots, c->snapshotGUIDs, snapshotGUIDs.data(), allocator);
    ok &= FillNames(c->snapshotNameBufferSize, c->snapshotNameBuffer, snapshotNames, allocator);

    std::vector<uint32_t> names, indices;
    for (const MixerDescription::Exposed& x : d.exposed)
    {
        names.push_back(MixerNameHash(x.name.c_str()));
        indices.push_back(x.index);
    }
    ok &= Fill(c->numExposedParameters, c->exposedParameterNames, names.data(), names.size(), allocator);
    ok &= FillPaired(c->numExposedParameters, c->exposedParameterIndices, indices.data(), allocator);
    if (!ok)
    {
        DestroyMixerConstant(c, allocator);
        return nullptr;
    }
    return c;
}
} // namespace mixer
