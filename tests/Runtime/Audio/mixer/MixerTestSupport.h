/*
 * Supplies the mixer tests with a ready-made description and with the objects built from one.
 * ThreeGroups fills the description; MixerWorld::MakeMixer turns it into the mixer's constant,
 * links one group object and one snapshot object per entry to the mixer by pointer and GUID, and
 * then wakes the mixer. The Value enumerators, the indices stored in the groups and the positions
 * in a snapshot's value list are one numbering, so they have to change together.
 */
#pragma once

// Mixers for the mixer tests: a description of Master with two children
// (Music and Effects) and two snapshots ("Loud" and "Quiet", Music at -12 dB),
// and a world that makes the mixer, group and snapshot objects from it.

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/mixer/AudioMixerConstantBuilder.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"

namespace mixertest
{
// Value indices of the description below.
enum Value : uint32_t
{
    // The order has to match ThreeGroups, which gives group g the volume index 2 * g and the pitch
    // index 2 * g + 1: Effects is group 2, so its volume is value 4 and its pitch value 5.
    kMasterVolume,
    kMasterPitch,
    kMusicVolume,
    kMusicPitch,
    kEffectsVolume,
    kEffectsPitch,
    kValueCount
};

inline VororGUID Guid(uint32_t n) { return VororGUID{ { n, 0, 0, 0 } }; }

inline mixer::MixerDescription ThreeGroups()
{
    mixer::MixerDescription d;
    d.groups.resize(3);
    const char* names[] = { "Master", "Music", "Effects" };
    for (uint32_t g = 0; g < 3; ++g)
    {
        d.groups[g].name = names[g];
        // The root is marked by parent -1; Music and Effects both hang directly below index 0.
        d.groups[g].parent = g == 0 ? -1 : 0;
        d.groups[g].guid = Guid(100 + g);
        d.groups[g].volumeIndex = 2 * g;
        d.groups[g].pitchIndex = 2 * g + 1;
    }
    d.snapshots.resize(2);
    d.snapshots[0].name = "Loud";
    d.snapshots[0].guid = Guid(200);
    d.snapshots[0].values = { 0, 1, 0, 1, 0, 1 };
    d.snapshots[1].name = "Quiet";
    d.snapshots[1].guid = Guid(201);
    // Position 2 is kMusicVolume, the one entry that differs from Loud.
    d.snapshots[1].values = { 0, 1, -12, 1, 0, 1 };
    d.exposed.push_back({ "MusicVolume", kMusicVolume });
    return d;
}

// The objects of one mixer, destroyed with the world's objects.
struct MixerObjects
{
    AudioMixer* mixer = nullptr;
    std::vector<AudioMixerGroup*> groups;
    std::vector<AudioMixerSnapshot*> snapshots;
};

class MixerWorld : public audiotest::AudioWorld
{
public:
    using audiotest::AudioWorld::AudioWorld;
    ~MixerWorld()
    {
        // Newest first: MakeMixer makes the mixer before its groups and snapshots, so the objects
        // that point to the mixer go before it does.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            Object::DestroySingle(*it);
    }

    template<class T>
    T* Make(const char* name)
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        object->SetName(name);
        m_Made.push_back(object);
        return object;
    }

    // `adopt` false leaves the mixer without a constant.
    MixerObjects MakeMixer(const mixer::MixerDescription& d, const char* name = "Mix", bool adopt = true)
    {
        MixerObjects o;
        o.mixer = Make<AudioMixer>(name);
        if (adopt)
            o.mixer->AdoptConstant(mixer::BuildMixerConstant(d, o.mixer->GetAllocator()));
        for (const mixer::MixerDescription::Group& g : d.groups)
        {
            AudioMixerGroup* group = Make<AudioMixerGroup>(g.name.c_str());
            group->m_AudioMixer = o.mixer;
            group->m_GroupID = g.guid;
            o.groups.push_back(group);
        }
        for (const mixer::MixerDescription::Snapshot& s : d.snapshots)
        {
            AudioMixerSnapshot* snapshot = Make<AudioMixerSnapshot>(s.name.c_str());
            snapshot->m_AudioMixer = o.mixer;
            snapshot->m_SnapshotID = s.guid;
            o.mixer->m_Snapshots.push_back(snapshot);
            o.snapshots.push_back(snapshot);
        }
        // Both calls come after the loops, so that they see a mixer whose snapshot list is already
        // filled.
        o.mixer->CheckConsistency();
        o.mixer->Awake(kAwakeFromLoad);
        return o;
    }

private:
    std::vector<Object*> m_Made;
};

// The mixer needs a runtime before this is called; for a mixer made from ThreeGroups, index is one
// of the Value enumerators.
inline float Current(const AudioMixer& m, uint32_t index) { return m.GetRuntime()->currentValues[index]; }

inline std::string GroupName(SoundKit::ChannelGroup* group)
{
    char name[64] = {};
    // A null group and a failed query both give "(none)", so a test can compare the result as text
    // without checking the pointer first.
    if (group == nullptr || group->getName(name, sizeof(name)) != SoundKit::kResultOk)
        return "(none)";
    return name;
}
} // namespace mixertest
