// The audio mixer extras of player data descriptions: lines on an AudioMixer
// object that describe its groups, effects, snapshots and exposed parameters
// by name; after each line the mixer's constant is built anew from all of
// them, before the mixer's field lines wherever they stand (the groups' and
// snapshots' own objects are described as any other, with the same GUIDs):
//
//   group NAME PARENT|none G0 G1 G2 G3 [mute] [solo] [bypass]
//   effect NAME GROUP duck|receive|fader|unit|send TARGET
//   snapshot NAME G0 G1 G2 G3
//   value SNAPSHOT VALUE NUMBER
//   transition SNAPSHOT VALUE TYPE
//   expose NAME VALUE
//
// A group has the values GROUP.volume (dB, default 0) and GROUP.pitch (1); an
// effect other than a fader NAME.wet (dB, 0); a Duck Volume its parameters
// by name without spaces (NAME.Threshold, NAME.Ratio, …) at their defaults.
// Every snapshot starts from the defaults.
#include "tools/mkplayerdata/AudioExtras.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/mixer/AudioMixerConstantBuilder.h"
#include "Runtime/Audio/mixer/AudioMixerEffects.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
// What the lines read so far say about one mixer. The lists run in parallel: valueNames[i] and
// defaults[i] describe value i, effectNames[i] names description.effects[i], and overrides[s]
// belongs to description.snapshots[s]. Whatever appends to one must append to its partner.
struct MixerLines
{
    mixer::MixerDescription description;
    std::vector<std::string> valueNames;
    std::vector<float> defaults;
    std::vector<std::string> effectNames;
    // Per snapshot: value index → value.
    std::vector<std::map<uint32_t, float>> overrides;
};

// The lines gathered per mixer object, keyed by its address. The objects are destroyed after each
// writing and a later one may get the same address, so a changed write serial empties the map
// before old lines can be taken for a new mixer's.
std::map<Object*, MixerLines>& Mixers()
{
    static std::map<Object*, MixerLines> mixers;
    static int serial = -1;
    if (serial != PlayerDataWriteSerial())
    {
        serial = PlayerDataWriteSerial();
        mixers.clear();
    }
    return mixers;
}

// Returns the position of the new value in both lists. Values are only ever appended, so an index
// handed out earlier stays right. A first group gets 0 for its volume and 1 for its pitch, a
// second group right after it 2 and 3.
uint32_t AddValue(MixerLines& m, const std::string& name, float value)
{
    m.valueNames.push_back(name);
    m.defaults.push_back(value);
    return uint32_t(m.defaults.size() - 1);
}

template<class List>
int IndexOf(const List& list, const std::string& name)
{
    const auto it = std::find(list.begin(), list.end(), name);
    return it == list.end() ? -1 : int(it - list.begin());
}

int GroupIndex(const MixerLines& m, const std::string& name)
{
    for (size_t i = 0; i < m.description.groups.size(); ++i)
        if (m.description.groups[i].name == name)
            return int(i);
    return -1;
}

int SnapshotIndex(const MixerLines& m, const std::string& name)
{
    for (size_t i = 0; i < m.description.snapshots.size(); ++i)
        if (m.description.snapshots[i].name == name)
            return int(i);
    return -1;
}

bool ReadGuid(std::istringstream& words, VororGUID& guid)
{
    return bool(words >> guid.data[0] >> guid.data[1] >> guid.data[2] >> guid.data[3]);
}

// The words of a line are split at whitespace, so a parameter name with a space in it could never
// be named by a value line; "A B" becomes "AB".
std::string DuckParameterValueName(uint32_t index)
{
    std::string name = mixer::DuckVolumeDefinition().parameterDefinitions[index].name;
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
}

// Works out every snapshot's values afresh rather than patching them, because a later group or
// effect adds values that earlier snapshots lack. A snapshot described when there were two values
// holds four after the next group, the new ones at their defaults, with its own overrides laid on
// top.
bool Rebuild(Object& object, MixerLines& m, std::string& error)
{
    for (size_t s = 0; s < m.description.snapshots.size(); ++s)
    {
        std::vector<float>& values = m.description.snapshots[s].values;
        values = m.defaults;
        // In range: the index was found in valueNames, which is as long as defaults and so as
        // values.
        for (const auto& [index, value] : m.overrides[s])
            values[index] = value;
    }
    AudioMixer& mixerObject = static_cast<AudioMixer&>(object);
    // Built with the mixer's own allocator, as the mixer adopts the result. When building fails,
    // AdoptConstant is not reached and the refused line ends the writing.
    mixer::AudioMixerConstant* constant = mixer::BuildMixerConstant(m.description, mixerObject.GetAllocator());
    if (constant == nullptr)
    {
        error = "the mixer constant could not be built";
        return false;
    }
    mixerObject.AdoptConstant(constant);
    return true;
}

bool Group(Object& object, const std::string& value, std::string& error)
{
    MixerLines& m = Mixers()[&object];
    std::istringstream words(value);
    mixer::MixerDescription::Group group;
    std::string parent, flag;
    if (!(words >> group.name >> parent) || !ReadGuid(words, group.guid))
    {
        error = "a group is NAME PARENT|none G0 G1 G2 G3 [mute] [solo] [bypass]";
        return false;
    }
    // Parents and effects find a group by its name alone, so a name may stand for one group only.
    if (GroupIndex(m, group.name) >= 0)
    {
        error = "a second group '" + group.name + "'";
        return false;
    }
    // Only groups already described are found, so a parent's index is lower than its child's and
    // the groups cannot form a cycle.
    group.parent = parent == "none" ? -1 : GroupIndex(m, parent);
    // Refuses a first group that names a parent, a later group whose parent is none, and a parent
    // not described yet. So there is exactly one master, at index 0.
    if ((parent == "none") != m.description.groups.empty() || (parent != "none" && group.parent < 0))
    {
        error = m.description.groups.empty() ? "the first group is the master: its parent is none" : "no group '" + parent + "' before it";
        return false;
    }
    while (words >> flag)
    {
        // An unknown word binds to bypassEffects here, but the check below returns before anything
        // is stored through the reference.
        bool& target = flag == "mute" ? group.mute : flag == "solo" ? group.solo : group.bypassEffects;
        if (flag != "mute" && flag != "solo" && flag != "bypass")
        {
            error = "a group flag is mute, solo or bypass, not '" + flag + "'";
            return false;
        }
        target = true;
    }
    // The values are added only once the whole line is accepted, and before the group is copied
    // into the description, so that the copy carries their indices.
    group.volumeIndex = AddValue(m, group.name + ".volume", 0.0f);
    group.pitchIndex = AddValue(m, group.name + ".pitch", 1.0f);
    m.description.groups.push_back(group);
    return Rebuild(object, m, error);
}

bool Effect(Object& object, const std::string& value, std::string& error)
{
    MixerLines& m = Mixers()[&object];
    std::istringstream words(value);
    std::string name, groupName, kind, target;
    if (!(words >> name >> groupName >> kind))
    {
        error = "an effect is NAME GROUP duck|receive|fader|unit|send TARGET";
        return false;
    }
    mixer::MixerDescription::Effect effect;
    const int group = GroupIndex(m, groupName);
    if (group < 0 || IndexOf(m.effectNames, name) >= 0)
    {
        error = group < 0 ? "no group '" + groupName + "'" : "a second effect '" + name + "'";
        return false;
    }
    effect.group = uint32_t(group);
    // An effect line gives no GUID, so one is made from a fixed first word and the effect's
    // position: 0 for the first, 1 for the next. It differs between the effects of a mixer and
    // comes out the same whenever the same description is written.
    effect.guid = VororGUID{ { 0x4d495845u, uint32_t(m.effectNames.size()), 0, 0 } };
    if (kind == "duck")
        effect.type = mixer::kEffectDuckVolume;
    else if (kind == "receive")
        effect.type = mixer::kEffectReceive;
    else if (kind == "fader")
        effect.type = mixer::kEffectEmbeddedFader;
    else if (kind == "unit")
        effect.type = mixer::kEffectPlainUnit;
    else if (kind == "send" && (words >> target) && IndexOf(m.effectNames, target) >= 0)
    {
        effect.type = mixer::kEffectSend;
        // The position in effectNames serves as the index into description.effects, as both grow
        // together. The target must already be listed, so an effect cannot send to itself or to a
        // later one.
        effect.sendTarget = uint32_t(IndexOf(m.effectNames, target));
    }
    else
    {
        error = kind == "send" ? "a send names an effect described before it" : "an effect kind is duck, receive, fader, unit or send";
        return false;
    }
    // A fader gets no wet value, so NAME.wet cannot be set or exposed for it.
    if (effect.type != mixer::kEffectEmbeddedFader)
        effect.wetIndex = AddValue(m, name + ".wet", 0.0f);
    // The indices are pushed in the order of the definition's parameters, so parameterIndices[p]
    // belongs to parameter p. For a duck after a single group, wet is value 2 and the parameters
    // start at 3.
    if (effect.type == mixer::kEffectDuckVolume)
        for (uint32_t p = 0; p < mixer::kDuckParameterCount; ++p)
            effect.parameterIndices.push_back(
                AddValue(m, name + "." + DuckParameterValueName(p), mixer::DuckVolumeDefinition().parameterDefinitions[p].defaultValue));
    // Has to follow the choice of kind, since a send has taken its target from the same stream by
    // then. A word left over now belongs to no kind.
    if (words >> target)
    {
        error = "unexpected '" + target + "' after the effect";
        return false;
    }
    m.effectNames.push_back(name);
    m.description.effects.push_back(effect);
    return Rebuild(object, m, error);
}

bool Snapshot(Object& object, const std::string& value, std::string& error)
{
    MixerLines& m = Mixers()[&object];
    std::istringstream words(value);
    mixer::MixerDescription::Snapshot snapshot;
    std::string extra;
    if (!(words >> snapshot.name) || !ReadGuid(words, snapshot.guid) || (words >> extra))
    {
        error = "a snapshot is NAME G0 G1 G2 G3";
        return false;
    }
    m.description.snapshots.push_back(snapshot);
    // Rebuild reads overrides[s] for each snapshot, so the empty entry must be there before it
    // runs.
    m.overrides.emplace_back();
    return Rebuild(object, m, error);
}

// The snapshot and value of a `value` or `transition` line, with its number.
bool SnapshotValue(MixerLines& m, const std::string& value, int& snapshot, uint32_t& index, float& number, std::string& error)
{
    std::istringstream words(value);
    std::string snapshotName, valueName, extra;
    if (!(words >> snapshotName >> valueName >> number) || (words >> extra))
    {
        error = "takes SNAPSHOT VALUE NUMBER";
        return false;
    }
    snapshot = SnapshotIndex(m, snapshotName);
    const int found = IndexOf(m.valueNames, valueName);
    // Both names are looked up among what earlier lines described, so a value or transition line
    // must come after its snapshot and after the group or effect that owns the value.
    if (snapshot < 0 || found < 0)
    {
        error = snapshot < 0 ? "no snapshot '" + snapshotName + "'" : "no value '" + valueName + "'";
        return false;
    }
    index = uint32_t(found);
    return true;
}

bool Value(Object& object, const std::string& value, std::string& error)
{
    MixerLines& m = Mixers()[&object];
    int snapshot = 0;
    uint32_t index = 0;
    float number = 0;
    if (!SnapshotValue(m, value, snapshot, index, number, error))
        return false;
    // A later line for the same snapshot and value replaces the earlier number.
    m.overrides[size_t(snapshot)][index] = number;
    return Rebuild(object, m, error);
}

bool Transition(Object& object, const std::string& value, std::string& error)
{
    MixerLines& m = Mixers()[&object];
    int snapshot = 0;
    uint32_t index = 0;
    float type = 0;
    if (!SnapshotValue(m, value, snapshot, index, type, error))
        return false;
    // The range is tested first, so that the conversion to int is defined. Written as a negation,
    // it would refuse a NaN too, as comparisons with one are false. A type of 2.5 passes the range
    // but becomes 2 as an int, differs and is refused.
    if (!(type >= 0 && type <= 5) || type != float(int(type)))
    {
        error = "a transition type is 0 to 5";
        return false;
    }
    // Two parallel lists: the type at a position applies to the value index at the same position,
    // so both are always pushed together.
    m.description.snapshots[size_t(snapshot)].transitionTypes.push_back(uint32_t(type));
    m.description.snapshots[size_t(snapshot)].transitionIndices.push_back(index);
    return Rebuild(object, m, error);
}

bool Expose(Object& object, const std::string& value, std::string& error)
{
    MixerLines& m = Mixers()[&object];
    std::istringstream words(value);
    std::string name, valueName, extra;
    if (!(words >> name >> valueName) || (words >> extra) || IndexOf(m.valueNames, valueName) < 0)
    {
        error = "an exposed parameter is NAME VALUE, of a value described before it";
        return false;
    }
    // Stores the value's index, not its name, so the exposed name stands for that value in
    // whichever snapshot.
    m.description.exposed.push_back({ name, uint32_t(IndexOf(m.valueNames, valueName)) });
    return Rebuild(object, m, error);
}
} // namespace

void RegisterMixerExtras()
{
    // Record extras are run in a first pass over the object's lines, in the order they stand,
    // which is why each line can rely on those above it. They are remembered by function, so a
    // handler registered here counts as a record extra under any other name too.
    RegisterPlayerDataRecordExtra("AudioMixer", "group", &Group);
    RegisterPlayerDataRecordExtra("AudioMixer", "effect", &Effect);
    RegisterPlayerDataRecordExtra("AudioMixer", "snapshot", &Snapshot);
    RegisterPlayerDataRecordExtra("AudioMixer", "value", &Value);
    RegisterPlayerDataRecordExtra("AudioMixer", "transition", &Transition);
    RegisterPlayerDataRecordExtra("AudioMixer", "expose", &Expose);
}
