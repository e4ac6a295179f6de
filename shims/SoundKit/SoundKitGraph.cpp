// Channel groups, DSP units and their connections. A group is two units: its
// head (the top, connected into the parent's mix unit) and its mix unit (where
// its channels and subgroups join); units added to the group sit between them,
// the latest just below the head.
#include "shims/SoundKit/SoundKitInternal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace SoundKit
{
using namespace detail;

namespace
{
// Whether `target` feeds `unit`, directly or through other units.
bool Feeds(const DSPImpl* target, const DSPImpl* unit, int depth = 0)
{
    // A unit counts as feeding itself, which is what makes DSP::addInput refuse to connect a unit
    // to itself.
    if (unit == target)
        return true;
    if (depth > 4096)
        return true; // deeper than any network: refuse rather than recurse on
    // The walk goes upstream, from a unit to what is connected into it. With A into B into C,
    // Feeds(A, C) visits C, then B, then A and answers true, while Feeds(C, A) finds no inputs on
    // A and answers false.
    for (const ConnectionImpl* connection : unit->inputs)
        if (Feeds(target, connection->input, depth + 1))
            return true;
    return false;
}

// The gate for addDSP, DSP::release and DSP::remove. Every other kind, Root among them, is refused
// there, so callers cannot take such a unit out of its place with those calls.
bool Addable(const DSPImpl* unit) { return unit->kind == UnitKind::User || unit->kind == UnitKind::Mixer; }
} // namespace

// Opens every ChannelGroup method. It cannot be wrapped in a block of its own, because self and
// the guard must stay in scope until the method returns. The guard is taken before alive is read,
// and the call is logged before that test, so calls on a dead group show in the log too. Log
// arguments may use self, but run before the method's own null checks, hence the "null" fallbacks
// in some calls.
#define SOUNDKIT_GROUP(...)                                                                                            \
    ChannelGroupImpl* self = Impl(this);                                                                               \
    Guard guard(self->system);                                                                                         \
    SOUNDKIT_LOG(self->system, __VA_ARGS__);                                                                           \
    if (!self->alive)                                                                                                  \
        return kResultInvalidHandle;

Result ChannelGroup::release()
{
    SOUNDKIT_GROUP("ChannelGroup::release(%s)", self->name.c_str());
    // The master stays at the top of the group tree: it cannot be released here, and addGroup
    // refuses it as a child.
    if (self == self->system->master)
        return kResultInvalidParam;
    self->system->RetireGroup(self);
    return kResultOk;
}

Result ChannelGroup::getSystemObject(System** system)
{
    SOUNDKIT_GROUP("ChannelGroup::getSystemObject()");
    if (!system)
        return kResultInvalidParam;
    *system = self->system;
    return kResultOk;
}

Result ChannelGroup::getName(char* name, int32_t nameLength)
{
    SOUNDKIT_GROUP("ChannelGroup::getName()");
    // At least one byte is needed for the terminator, so a length of zero is refused.
    if (!name || nameLength <= 0)
        return kResultInvalidParam;
    // Cuts a long name to nameLength - 1 characters and still terminates it: with a length of 4,
    // "Music" comes back as "Mus". A cut name is not reported as an error.
    std::snprintf(name, size_t(nameLength), "%s", self->name.c_str());
    return kResultOk;
}

Result ChannelGroup::setVolume(float volume)
{
    SOUNDKIT_GROUP("ChannelGroup::setVolume(%s, %g)", self->name.c_str(), double(volume));
    // Must come before the clamp: std::max(volume, 0.0f) returns its first argument when the
    // comparison fails, so a NaN would pass through it and be stored.
    if (!IsFinite(volume))
        return kResultInvalidFloat;
    // Negative values become 0, and there is no upper limit: -0.5 is stored as 0, 2.0 stays 2.0.
    // The getter returns the clamped value.
    self->volume = std::max(volume, 0.0f);
    return kResultOk;
}

Result ChannelGroup::getVolume(float* volume)
{
    SOUNDKIT_GROUP("ChannelGroup::getVolume()");
    if (!volume)
        return kResultInvalidParam;
    *volume = self->volume;
    return kResultOk;
}

Result ChannelGroup::setPitch(float pitch)
{
    SOUNDKIT_GROUP("ChannelGroup::setPitch(%s, %g)", self->name.c_str(), double(pitch));
    if (!IsFinite(pitch))
        return kResultInvalidFloat;
    // Zero is a legal pitch, and a negative one ends up there too.
    self->pitch = std::max(pitch, 0.0f);
    return kResultOk;
}

Result ChannelGroup::getPitch(float* pitch)
{
    SOUNDKIT_GROUP("ChannelGroup::getPitch()");
    if (!pitch)
        return kResultInvalidParam;
    *pitch = self->pitch;
    return kResultOk;
}

Result ChannelGroup::setMute(bool mute)
{
    SOUNDKIT_GROUP("ChannelGroup::setMute(%s, %d)", self->name.c_str(), int(mute));
    // A flag apart from the volume, so unmuting brings back the level set before, and setVolume
    // works while muted.
    self->mute = mute;
    return kResultOk;
}

Result ChannelGroup::getMute(bool* mute)
{
    SOUNDKIT_GROUP("ChannelGroup::getMute()");
    if (!mute)
        return kResultInvalidParam;
    *mute = self->mute;
    return kResultOk;
}

Result ChannelGroup::setPaused(bool paused)
{
    SOUNDKIT_GROUP("ChannelGroup::setPaused(%s, %d)", self->name.c_str(), int(paused));
    // Only this group's own flag changes. Subgroups keep theirs, so getPaused on a child does not
    // tell whether a group above it is paused.
    self->paused = paused;
    return kResultOk;
}

Result ChannelGroup::getPaused(bool* paused)
{
    SOUNDKIT_GROUP("ChannelGroup::getPaused()");
    if (!paused)
        return kResultInvalidParam;
    *paused = self->paused;
    return kResultOk;
}

Result ChannelGroup::setAudibilityFactor(float factor)
{
    SOUNDKIT_GROUP("ChannelGroup::setAudibilityFactor(%s, %g)", self->name.c_str(), double(factor));
    if (!IsFinite(factor))
        return kResultInvalidFloat;
    self->audibilityFactor = std::max(factor, 0.0f);
    return kResultOk;
}

Result ChannelGroup::getAudibilityFactor(float* factor)
{
    SOUNDKIT_GROUP("ChannelGroup::getAudibilityFactor()");
    if (!factor)
        return kResultInvalidParam;
    *factor = self->audibilityFactor;
    return kResultOk;
}

Result ChannelGroup::addGroup(ChannelGroup* group)
{
    SOUNDKIT_GROUP("ChannelGroup::addGroup(%s, %s)", self->name.c_str(), group ? Impl(group)->name.c_str() : "null");
    if (!group)
        return kResultInvalidParam;
    // The macro has checked only the receiving group, so the child needs its own test for life.
    ChannelGroupImpl* child = Impl(group);
    if (!child->alive)
        return kResultInvalidHandle;
    if (child == self->system->master)
        return kResultInvalidParam;
    // Climbs from this group to the top. Meeting the child on the way means it is this group or
    // one above it, and adding it would close a loop. With master over A over B, B.addGroup(A)
    // visits B, then A, and refuses. All refusals come before the first change, so a failed call
    // leaves the tree as it was.
    for (const ChannelGroupImpl* up = self; up; up = up->parent)
        if (up == child)
            return kResultDSPConnection;
    // Already in place: going on would only cut the link and make it again, moving the child to
    // the end of the list.
    if (child->parent == self)
        return kResultOk;
    SystemImpl* system = self->system;
    // The tree is kept twice, as parent and children pointers and as connections between units.
    // Both must change together, or the group listing would disagree with what is mixed. A group
    // without a parent has nothing to undo.
    if (child->parent)
    {
        std::vector<ChannelGroupImpl*>& siblings = child->parent->children;
        // The search result is erased unchecked, so this relies on a group with a parent being in
        // that parent's children list.
        siblings.erase(std::find(siblings.begin(), siblings.end(), child));
        // The head may feed other units as well, so only the link into the old parent's mix unit
        // is cut. The loop has to stop right after the cut, because Disconnect alters the list
        // being walked.
        for (ConnectionImpl* connection : child->head->outputs)
            if (connection->output == child->parent->mix)
            {
                system->Disconnect(connection);
                break;
            }
    }
    child->parent = self;
    self->children.push_back(child);
    // The new link starts at full mix; a value set on the old connection with setMix is not
    // carried over.
    system->Connect(child->head, self->mix, 1.0f);
    return kResultOk;
}

Result ChannelGroup::getParentGroup(ChannelGroup** group)
{
    SOUNDKIT_GROUP("ChannelGroup::getParentGroup()");
    // Only a null output pointer is an error. A group without a parent yields a null group and
    // kResultOk.
    if (!group)
        return kResultInvalidParam;
    *group = self->parent;
    return kResultOk;
}

Result ChannelGroup::getNumGroups(int32_t* count)
{
    SOUNDKIT_GROUP("ChannelGroup::getNumGroups()");
    if (!count)
        return kResultInvalidParam;
    *count = int32_t(self->children.size());
    return kResultOk;
}

Result ChannelGroup::getGroup(int32_t index, ChannelGroup** group)
{
    SOUNDKIT_GROUP("ChannelGroup::getGroup(%d)", index);
    // Indices follow the order in which groups were added. When a group leaves, those behind it
    // move down by one, so an index should not be kept across such changes.
    if (!group || index < 0 || size_t(index) >= self->children.size())
        return kResultInvalidParam;
    *group = self->children[size_t(index)];
    return kResultOk;
}

Result ChannelGroup::getNumChannels(int32_t* count)
{
    SOUNDKIT_GROUP("ChannelGroup::getNumChannels()");
    if (!count)
        return kResultInvalidParam;
    // The voices form a linked list through groupNext with no stored count, so each call walks the
    // whole list.
    int32_t n = 0;
    for (const Voice* voice = self->firstVoice; voice; voice = voice->groupNext)
        ++n;
    *count = n;
    return kResultOk;
}

Result ChannelGroup::getChannel(int32_t index, Channel** channel)
{
    SOUNDKIT_GROUP("ChannelGroup::getChannel(%d)", index);
    // Only the lower bound can be tested here. An index past the last voice is found out by the
    // walk running off the list, which ends in the same kResultInvalidParam.
    if (!channel || index < 0)
        return kResultInvalidParam;
    int32_t n = 0;
    for (Voice* voice = self->firstVoice; voice; voice = voice->groupNext, ++n)
        if (n == index)
        {
            *channel = voice->handle;
            return kResultOk;
        }
    return kResultInvalidParam;
}

Result ChannelGroup::getDSPHead(DSP** dsp)
{
    // The head stays the same unit when addDSP is called, since added units go in below it.
    SOUNDKIT_GROUP("ChannelGroup::getDSPHead(%s)", self->name.c_str());
    if (!dsp)
        return kResultInvalidParam;
    *dsp = self->head;
    return kResultOk;
}

// Puts the unit directly below the head. If mix feeds the head at 0.5, adding A gives mix into A
// at 0.5 and A into the head at 1.0. Adding B then gives mix, A, B, head, with the 0.5 still on
// the link from mix to A.
Result ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    SOUNDKIT_GROUP("ChannelGroup::addDSP(%s, %s)", self->name.c_str(), dsp ? Impl(dsp)->description.name : "null");
    // Cleared ahead of the checks below, so that a refusal by one of them does not leave an old
    // pointer with the caller.
    if (connection)
        *connection = nullptr;
    if (!dsp)
        return kResultInvalidParam;
    DSPImpl* unit = Impl(dsp);
    if (!unit->alive)
        return kResultInvalidHandle;
    // A unit that has a playing voice is refused, whatever its kind.
    if (!Addable(unit) || unit->playingVoice)
        return kResultInvalidParam;
    SystemImpl* system = self->system;
    // Takes the unit out of any earlier place and joins its old neighbours, so the chain it leaves
    // is not broken. Its result can be ignored, as both reasons for a refusal, a dead unit and a
    // wrong kind, are ruled out above. The call takes the guard a second time on this thread, so
    // the guard must allow nesting.
    unit->remove();
    while (!unit->inputs.empty())
        system->Disconnect(unit->inputs.back());
    while (!unit->outputs.empty())
        system->Disconnect(unit->outputs.back());
    // What fed the head now feeds the unit, and the unit feeds the head.
    DSPImpl* head = self->head;
    // The sources and their mix values are copied first, because the connections holding them are
    // cut before the new ones are made.
    std::vector<std::pair<DSPImpl*, float>> below;
    for (ConnectionImpl* input : head->inputs)
        below.emplace_back(input->input, input->mix);
    while (!head->inputs.empty())
        system->Disconnect(head->inputs.back());
    for (const std::pair<DSPImpl*, float>& input : below)
        system->Connect(input.first, unit, input.second);
    // Made after the old inputs are gone, so this is the head's only input when the call ends. Its
    // mix of 1.0 leaves the level to the links copied from the head.
    ConnectionImpl* made = system->Connect(unit, head, 1.0f);
    // Overrides an earlier setActive(false); the bypass flag is left as it was.
    unit->active = true;
    if (connection)
        *connection = made;
    return kResultOk;
}

Result ChannelGroup::setUserData(void* userData)
{
    SOUNDKIT_GROUP("ChannelGroup::setUserData()");
    // Stored and handed back as it is; no method here reads through the pointer, so what it points
    // to stays the caller's business.
    self->userData = userData;
    return kResultOk;
}

Result ChannelGroup::getUserData(void** userData)
{
    SOUNDKIT_GROUP("ChannelGroup::getUserData()");
    if (!userData)
        return kResultInvalidParam;
    *userData = self->userData;
    return kResultOk;
}

// The same entry steps as SOUNDKIT_GROUP, for units. It checks only the unit the method is called
// on; methods that take a second unit must test that one's alive flag themselves.
#define SOUNDKIT_UNIT(...)                                                                                             \
    DSPImpl* self = Impl(this);                                                                                        \
    Guard guard(self->system);                                                                                         \
    SOUNDKIT_LOG(self->system, __VA_ARGS__);                                                                           \
    if (!self->alive)                                                                                                  \
        return kResultInvalidHandle;

Result DSP::release()
{
    SOUNDKIT_UNIT("DSP::release(%s)", self->description.name);
    if (!Addable(self))
        return kResultInvalidParam;
    self->system->RetireUnit(self);
    return kResultOk;
}

Result DSP::getSystemObject(System** system)
{
    SOUNDKIT_UNIT("DSP::getSystemObject()");
    if (!system)
        return kResultInvalidParam;
    *system = self->system;
    return kResultOk;
}

Result DSP::getInfo(char* name, uint32_t* version, int32_t* channels)
{
    SOUNDKIT_UNIT("DSP::getInfo(%s)", self->description.name);
    // Copies the whole fixed-size array, however short the name, so the caller's buffer must be as
    // large as description.name. Each of the three outputs may be null to skip it.
    if (name)
        std::memcpy(name, self->description.name, sizeof(self->description.name));
    if (version)
        *version = self->description.version;
    if (channels)
        *channels = self->description.channels;
    return kResultOk;
}

Result DSP::remove()
{
    SOUNDKIT_UNIT("DSP::remove(%s)", self->description.name);
    if (!Addable(self))
        return kResultInvalidParam;
    SystemImpl* system = self->system;
    // The unit's inputs go straight to its outputs.
    std::vector<std::pair<DSPImpl*, float>> inputs;
    // Both lists are copied before anything is cut, since disconnecting empties the originals.
    std::vector<std::pair<DSPImpl*, float>> outputs;
    for (ConnectionImpl* connection : self->inputs)
        inputs.emplace_back(connection->input, connection->mix);
    for (ConnectionImpl* connection : self->outputs)
        outputs.emplace_back(connection->output, connection->mix);
    while (!self->inputs.empty())
        system->Disconnect(self->inputs.back());
    while (!self->outputs.empty())
        system->Disconnect(self->outputs.back());
    // Each former source is joined to each former target: two inputs and three outputs make six
    // connections. If either list is empty, nothing is joined and the neighbours on the other side
    // just lose their link.
    for (const std::pair<DSPImpl*, float>& output : outputs)
        for (const std::pair<DSPImpl*, float>& input : inputs)
            system->Connect(input.first, output.first, input.second);
    return kResultOk;
}

Result DSP::addInput(DSP* input, DSPConnection** connection)
{
    SOUNDKIT_UNIT("DSP::addInput(%s, %s)", self->description.name, input ? Impl(input)->description.name : "null");
    if (connection)
        *connection = nullptr;
    if (!input)
        return kResultInvalidParam;
    DSPImpl* source = Impl(input);
    if (!source->alive)
        return kResultInvalidHandle;
    // The question is whether this unit already feeds the source, because the new link would then
    // close a circle. With A into B, A.addInput(B) finds A upstream of B and is refused. Root is
    // refused as a source whatever it is connected to.
    if (source->kind == UnitKind::Root || Feeds(self, source))
        return kResultDSPConnection;
    ConnectionImpl* made = self->system->Connect(source, self, 1.0f);
    if (connection)
        *connection = made;
    return kResultOk;
}

Result DSP::disconnectFrom(DSP* target)
{
    SOUNDKIT_UNIT("DSP::disconnectFrom(%s)", self->description.name);
    if (!target)
        return kResultInvalidParam;
    DSPImpl* other = Impl(target);
    if (!other->alive)
        return kResultInvalidHandle;
    // Cuts links in both directions, and all of them if there are several. Running from the end
    // keeps the entries still to be visited at their index when one is taken out. The test before
    // the decrement also makes an empty list end at once, although size_t cannot go below zero.
    // Finding no link is not an error.
    for (size_t i = self->inputs.size(); i-- > 0;)
        if (self->inputs[i]->input == other)
            self->system->Disconnect(self->inputs[i]);
    for (size_t i = self->outputs.size(); i-- > 0;)
        if (self->outputs[i]->output == other)
            self->system->Disconnect(self->outputs[i]);
    return kResultOk;
}

// Unlike remove(), this does not join the neighbours to each other, so whatever reached the rest
// of the network only through this unit is cut off. It also accepts units of any kind.
Result DSP::disconnectAll(bool inputs, bool outputs)
{
    SOUNDKIT_UNIT("DSP::disconnectAll(%s, %d, %d)", self->description.name, int(inputs), int(outputs));
    // The loop ends because Disconnect takes the connection out of this unit's list; that must
    // stay true if Disconnect is changed.
    if (inputs)
        while (!self->inputs.empty())
            self->system->Disconnect(self->inputs.back());
    if (outputs)
        while (!self->outputs.empty())
            self->system->Disconnect(self->outputs.back());
    return kResultOk;
}

Result DSP::getNumInputs(int32_t* count)
{
    SOUNDKIT_UNIT("DSP::getNumInputs(%s)", self->description.name);
    if (!count)
        return kResultInvalidParam;
    *count = int32_t(self->inputs.size());
    return kResultOk;
}

Result DSP::getNumOutputs(int32_t* count)
{
    SOUNDKIT_UNIT("DSP::getNumOutputs(%s)", self->description.name);
    if (!count)
        return kResultInvalidParam;
    *count = int32_t(self->outputs.size());
    return kResultOk;
}

Result DSP::getInput(int32_t index, DSP** input, DSPConnection** connection)
{
    SOUNDKIT_UNIT("DSP::getInput(%s, %d)", self->description.name, index);
    // Tested before either output is written, so a bad index leaves both untouched. Each output
    // may be null, and indices shift when connections are cut.
    if (index < 0 || size_t(index) >= self->inputs.size())
        return kResultInvalidParam;
    if (input)
        *input = self->inputs[size_t(index)]->input;
    if (connection)
        *connection = self->inputs[size_t(index)];
    return kResultOk;
}

Result DSP::getOutput(int32_t index, DSP** output, DSPConnection** connection)
{
    SOUNDKIT_UNIT("DSP::getOutput(%s, %d)", self->description.name, index);
    if (index < 0 || size_t(index) >= self->outputs.size())
        return kResultInvalidParam;
    if (output)
        *output = self->outputs[size_t(index)]->output;
    if (connection)
        *connection = self->outputs[size_t(index)];
    return kResultOk;
}

Result DSP::setBypass(bool bypass)
{
    SOUNDKIT_UNIT("DSP::setBypass(%s, %d)", self->description.name, int(bypass));
    // Sets a flag only. The connections stay, so a bypassed unit keeps its place in the chain,
    // which remove() would give up.
    self->bypass = bypass;
    return kResultOk;
}

Result DSP::getBypass(bool* bypass)
{
    SOUNDKIT_UNIT("DSP::getBypass(%s)", self->description.name);
    if (!bypass)
        return kResultInvalidParam;
    *bypass = self->bypass;
    return kResultOk;
}

Result DSP::setActive(bool active)
{
    SOUNDKIT_UNIT("DSP::setActive(%s, %d)", self->description.name, int(active));
    // Independent of bypass. ChannelGroup::addDSP turns it on again by itself.
    self->active = active;
    return kResultOk;
}

Result DSP::getActive(bool* active)
{
    SOUNDKIT_UNIT("DSP::getActive(%s)", self->description.name);
    if (!active)
        return kResultInvalidParam;
    *active = self->active;
    return kResultOk;
}

Result DSP::reset()
{
    SOUNDKIT_UNIT("DSP::reset(%s)", self->description.name);
    // Only user units that supply a reset callback have anything to do; for the others the call
    // succeeds without effect. The callback runs with the guard held, and its result is passed on
    // unchanged.
    if (self->kind == UnitKind::User && self->description.reset)
        return self->description.reset(&self->state);
    return kResultOk;
}

Result DSP::setParameter(int32_t index, float value)
{
    SOUNDKIT_UNIT("DSP::setParameter(%s, %d, %g)", self->description.name, index, double(value));
    // Comes before the index test, so a NaN with a bad index reports the float error.
    if (!IsFinite(value))
        return kResultInvalidFloat;
    // With numParameters 4, indices 0 to 3 pass. A unit that declares no parameters refuses every
    // index.
    if (index < 0 || index >= self->description.numParameters)
        return kResultInvalidParam;
    // A declared parameter without a callback to set it is told apart from a bad index.
    if (!self->description.setParameter)
        return kResultUnsupported;
    return self->description.setParameter(&self->state, index, value);
}

Result DSP::getParameter(int32_t index, float* value, char* valueText, int32_t valueTextLength)
{
    SOUNDKIT_UNIT("DSP::getParameter(%s, %d)", self->description.name, index);
    if (index < 0 || index >= self->description.numParameters)
        return kResultInvalidParam;
    if (!self->description.getParameter)
        return kResultUnsupported;
    // The callback writes into locals, so it gets valid pointers even when the caller passes null
    // for the value or the text. Starting from zero and an empty text gives defined results if it
    // writes nothing.
    float got = 0.0f;
    char text[32] = {};
    const Result result = self->description.getParameter(&self->state, index, &got, text);
    // A callback that fills all 32 bytes leaves no terminator, and the copy below would then read
    // beyond the array.
    text[sizeof(text) - 1] = 0;
    if (value)
        *value = got;
    // The text is cut to the caller's length less one: a length of 8 keeps 7 characters. Value and
    // text are written even when the callback reports an error, so check the result before using
    // them.
    if (valueText && valueTextLength > 0)
        std::snprintf(valueText, size_t(valueTextLength), "%s", text);
    return result;
}

Result DSP::getNumParameters(int32_t* count)
{
    SOUNDKIT_UNIT("DSP::getNumParameters(%s)", self->description.name);
    if (!count)
        return kResultInvalidParam;
    *count = self->description.numParameters;
    return kResultOk;
}

Result DSP::setUserData(void* userData)
{
    SOUNDKIT_UNIT("DSP::setUserData(%s)", self->description.name);
    self->userData = userData;
    return kResultOk;
}

Result DSP::getUserData(void** userData)
{
    SOUNDKIT_UNIT("DSP::getUserData(%s)", self->description.name);
    if (!userData)
        return kResultInvalidParam;
    *userData = self->userData;
    return kResultOk;
}

// The same entry steps for connections. addGroup, addDSP and remove cut links and make new ones,
// so after such calls fetch the connection again with DSP::getInput or DSP::getOutput and do not
// rely on a kept pointer.
#define SOUNDKIT_CONNECTION(...)                                                                                       \
    ConnectionImpl* self = Impl(this);                                                                                 \
    Guard guard(self->system);                                                                                         \
    SOUNDKIT_LOG(self->system, __VA_ARGS__);                                                                           \
    if (!self->alive)                                                                                                  \
        return kResultInvalidHandle;

Result DSPConnection::getInput(DSP** input)
{
    SOUNDKIT_CONNECTION("DSPConnection::getInput()");
    if (!input)
        return kResultInvalidParam;
    *input = self->input;
    return kResultOk;
}

Result DSPConnection::getOutput(DSP** output)
{
    SOUNDKIT_CONNECTION("DSPConnection::getOutput()");
    if (!output)
        return kResultInvalidParam;
    *output = self->output;
    return kResultOk;
}

Result DSPConnection::setMix(float volume)
{
    SOUNDKIT_CONNECTION("DSPConnection::setMix(%g)", double(volume));
    if (!IsFinite(volume))
        return kResultInvalidFloat;
    // Not clamped, unlike a group's volume: negative values and values above 1 are stored as
    // given.
    self->mix = volume;
    return kResultOk;
}

Result DSPConnection::getMix(float* volume)
{
    SOUNDKIT_CONNECTION("DSPConnection::getMix()");
    if (!volume)
        return kResultInvalidParam;
    *volume = self->mix;
    return kResultOk;
}
} // namespace SoundKit
