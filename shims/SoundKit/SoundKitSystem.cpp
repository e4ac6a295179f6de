// The system: settings, start-up and shut-down of the output and the threads,
// object bookkeeping, voices, and the update that delivers callbacks, applies
// 3D and picks the real voices.
#include "shims/SoundKit/SoundKitInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace SoundKit
{
namespace detail
{
SystemImpl::SystemImpl() { SystemCreated(); }

// Husks are freed before the handles. Channel handles are deleted nowhere else here, so a caller's
// old Channel pointer stays readable through close() and a new init(), until the system itself
// goes.
SystemImpl::~SystemImpl()
{
    for (size_t i = 0; i < husks.size(); ++i)
        FreeHusk(husks[i]);
    husks.clear();
    for (ChannelHandle* handle : handles)
        delete handle;
    SystemReleased();
}

void SystemImpl::Log(const char* format, ...)
{
    // Longer messages are cut to 511 characters and still terminated.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (callLog)
        callLog(callLogUser, text);
}

// ---- Objects ----

DSPImpl* SystemImpl::NewUnit(UnitKind kind, const DSPDescription* description)
{
    DSPImpl* unit = new (std::nothrow) DSPImpl();
    if (!unit)
        return nullptr;
    unit->system = this;
    unit->kind = kind;
    if (description)
        unit->description = *description;
    // The name was copied from the caller's description and need not be terminated there.
    unit->description.name[sizeof(unit->description.name) - 1] = 0;
    // The DSP callbacks receive only the state, and this is their way back to the unit.
    unit->state.instance = unit;
    unit->userData = unit->description.userData;
    const size_t samples = size_t(blockLength) * size_t(outputChannels);
    // The unit is not in the list yet and no caller has seen it, so it can be deleted outright
    // instead of becoming a husk.
    if (!unit->inBuffer.Allocate(samples, kMemoryDSPBuffer) || !unit->outBuffer.Allocate(samples, kMemoryDSPBuffer))
    {
        delete unit;
        return nullptr;
    }
    units.push_back(unit);
    return unit;
}

// Builds a group as two units. Voices and child groups enter at the mix, which feeds the head, and
// the head feeds the parent's mix. Effects added by the caller sit between the two.
ChannelGroupImpl* SystemImpl::NewGroup(const char* name)
{
    ChannelGroupImpl* group = new (std::nothrow) ChannelGroupImpl();
    if (!group)
        return nullptr;
    group->system = this;
    group->name = name ? name : "";
    group->head = NewUnit(UnitKind::GroupHead, nullptr);
    group->mix = NewUnit(UnitKind::GroupMix, nullptr);
    // One of the two may have succeeded and be in the unit list already, so it goes through
    // RetireUnit() and not a bare delete.
    if (!group->head || !group->mix)
    {
        if (group->head)
            RetireUnit(group->head);
        if (group->mix)
            RetireUnit(group->mix);
        delete group;
        return nullptr;
    }
    std::snprintf(group->head->description.name, sizeof(group->head->description.name), "%s", group->name.c_str());
    std::snprintf(group->mix->description.name, sizeof(group->mix->description.name), "Group mix");
    group->head->group = group;
    group->mix->group = group;
    Connect(group->mix, group->head, 1.0f);
    // Master is still null while init() creates the master group itself; that one gets no parent,
    // and init() connects its head to the root.
    if (master)
    {
        group->parent = master;
        master->children.push_back(group);
        Connect(group->head, master->mix, 1.0f);
    }
    groups.push_back(group);
    return group;
}

// Records the connection at both ends: in the input's outputs and in the output's inputs.
// Disconnect() relies on finding it in both. The order of inputs matters, because RetireGroup()
// follows the first input of each unit along a chain.
ConnectionImpl* SystemImpl::Connect(DSPImpl* input, DSPImpl* output, float mix)
{
    ConnectionImpl* connection = new ConnectionImpl();
    connection->system = this;
    connection->input = input;
    connection->output = output;
    connection->mix = mix;
    input->outputs.push_back(connection);
    output->inputs.push_back(connection);
    return connection;
}

// The connection must be live and listed at both ends, since erasing a failed find would be
// undefined. The lists shrink by one entry, so a caller must not go on iterating over them
// afterwards.
void SystemImpl::Disconnect(ConnectionImpl* connection)
{
    std::vector<ConnectionImpl*>& outs = connection->input->outputs;
    outs.erase(std::find(outs.begin(), outs.end(), connection));
    std::vector<ConnectionImpl*>& ins = connection->output->inputs;
    ins.erase(std::find(ins.begin(), ins.end(), connection));
    connection->alive = false;
    connection->input = nullptr;
    connection->output = nullptr;
    // The object is kept for a while with alive set to false, so a pointer the caller still holds
    // can be recognised as dead instead of reading freed memory.
    AddHusk(Husk::kConnection, connection);
}

// Takes a unit out of use in a fixed order: its voice, its place in the chain, the remaining
// connections, the release callback, then its buffers and its list entry. What remains is a husk
// without sample memory.
void SystemImpl::RetireUnit(DSPImpl* unit)
{
    // Done first, while the unit is still whole, because the voice's end callback runs here.
    // FreeVoice() then clears playingVoice.
    if (unit->playingVoice)
        StopVoice(*unit->playingVoice);
    // A unit leaving a chain leaves it joined, as remove() does.
    if (unit->kind == UnitKind::User || unit->kind == UnitKind::Mixer)
        unit->remove();
    // Disconnect() erases the entry from this very list, so the loop takes the last one until none
    // is left.
    while (!unit->inputs.empty())
        Disconnect(unit->inputs.back());
    while (!unit->outputs.empty())
        Disconnect(unit->outputs.back());
    // The release callback may still read the unit's user data.
    if (unit->kind == UnitKind::User && unit->description.release)
        unit->description.release(&unit->state);
    unit->alive = false;
    unit->inBuffer.Reset();
    unit->outBuffer.Reset();
    units.erase(std::find(units.begin(), units.end(), unit));
    AddHusk(Husk::kDSP, unit);
}

// Dissolves a group while what it held lives on: voices and child groups move to the master, and
// the caller's units are only detached. It must not be called for the master, whose voices would
// be relinked to the same list without end.
void SystemImpl::RetireGroup(ChannelGroupImpl* group)
{
    while (group->firstVoice)
    {
        Voice* voice = group->firstVoice;
        // Unlinking comes first because LinkVoice() overwrites the neighbour pointers and would
        // leave the old list broken.
        UnlinkVoice(*voice);
        LinkVoice(*voice, master);
    }
    for (ChannelGroupImpl* child : group->children)
    {
        for (ConnectionImpl* connection : child->head->outputs)
            if (connection->output == group->mix)
            {
                // Disconnect() changes the list being walked, so the loop has to be left at once.
                Disconnect(connection);
                break;
            }
        // Children go straight to the master, not to this group's parent, so the volume, pitch and
        // pause of the groups in between no longer apply to them.
        child->parent = master;
        master->children.push_back(child);
        Connect(child->head, master->mix, 1.0f);
    }
    group->children.clear();
    if (group->parent)
    {
        std::vector<ChannelGroupImpl*>& siblings = group->parent->children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), group));
    }
    // Units the caller added stay alive, out of any chain.
    DSPImpl* unit = group->head->inputs.empty() ? nullptr : group->head->inputs[0]->input;
    // The chain is collected before anything is cut, because each step to the next unit needs the
    // connection that the next loop removes.
    std::vector<DSPImpl*> added;
    while (unit && unit != group->mix)
    {
        added.push_back(unit);
        unit = unit->inputs.empty() ? nullptr : unit->inputs[0]->input;
    }
    for (DSPImpl* user : added)
    {
        while (!user->inputs.empty())
            Disconnect(user->inputs.back());
        while (!user->outputs.empty())
            Disconnect(user->outputs.back());
    }
    RetireUnit(group->head);
    RetireUnit(group->mix);
    // The husk must not point at units that may be freed before it.
    group->head = group->mix = nullptr;
    group->alive = false;
    groups.erase(std::find(groups.begin(), groups.end(), group));
    AddHusk(Husk::kGroup, group);
}

void SoundImpl::ReleaseData()
{
    pcm.Reset();
    encoded.reset();
    memory.reset();
    // A voice may share this pointer, so dropping the reference alone need not end the player;
    // Close() does so explicitly.
    if (player)
        player->Close();
    player.reset();
}

// Voices stop first, so their end callbacks run while the sound is still alive and has its data.
// Only then is it marked retired, its gate shut and its data released or queued for release.
void SystemImpl::RetireSound(SoundImpl* sound)
{
    for (Voice& voice : voices)
        if (voice.state != VoiceState::Free && voice.sound == sound)
            StopVoice(voice);
    sound->alive = false;
    sound->retired.store(true, std::memory_order_release);
    if (sound->userGate)
    {
        // Taking the mutex waits for whoever holds it; after this block, code that tests open
        // under the same mutex finds the gate shut.
        std::lock_guard<std::mutex> gate(sound->userGate->mutex);
        sound->userGate->open = false;
    }
    // Data the loader may be using cannot be freed yet. It waits in dataToRelease until update()
    // sees loaderBusy cleared, or until ReleaseAllObjects().
    if (sound->loaderBusy.load(std::memory_order_acquire))
        dataToRelease.push_back(sound);
    else
        sound->ReleaseData();
    sounds.erase(std::find(sounds.begin(), sounds.end(), sound));
    AddHusk(Husk::kSound, sound);
}

// Keeps dead objects readable for a while, so that stale pointers from a caller meet alive ==
// false. The list grows to its capacity and is then reused as a ring, each new husk replacing the
// one at huskHead.
void SystemImpl::AddHusk(Husk::Kind kind, void* object)
{
    if (husks.size() < kHuskCapacity)
    {
        husks.push_back(Husk{kind, object});
        return;
    }
    Husk& oldest = husks[huskHead];
    // A sound the loader still works on stays a little longer.
    if (oldest.kind == Husk::kSound && static_cast<SoundImpl*>(oldest.object)->loaderBusy.load())
    {
        // The list grows by one beyond its capacity and the head stays put, so the busy sound is
        // looked at again next time.
        husks.push_back(Husk{kind, object});
        return;
    }
    FreeHusk(oldest);
    oldest = Husk{kind, object};
    // The modulus is the actual size, which may exceed the capacity. In a list of 4 with head 3,
    // slot 3 is replaced and the head returns to 0.
    huskHead = (huskHead + 1) % husks.size();
}

void SystemImpl::FreeHusk(const Husk& husk)
{
    switch (husk.kind)
    {
    case Husk::kSound:
    {
        SoundImpl* sound = static_cast<SoundImpl*>(husk.object);
        // The sound may still wait for its data to be released; left in that list, update() would
        // touch a deleted object.
        std::vector<SoundImpl*>::iterator pending = std::find(dataToRelease.begin(), dataToRelease.end(), sound);
        if (pending != dataToRelease.end())
            dataToRelease.erase(pending);
        delete sound;
        break;
    }
    case Husk::kGroup: delete static_cast<ChannelGroupImpl*>(husk.object); break;
    case Husk::kDSP: delete static_cast<DSPImpl*>(husk.object); break;
    case Husk::kConnection: delete static_cast<ConnectionImpl*>(husk.object); break;
    }
}

// Tears everything down from the leaves to the root. No loader may be running, since deferred data
// is freed at the end without looking at loaderBusy: close() stops the loader first, and init()
// comes here before starting it.
void SystemImpl::ReleaseAllObjects()
{
    // No callbacks here: closing is not an end of play the caller waits for.
    for (Voice& voice : voices)
        if (voice.state != VoiceState::Free)
            FreeVoice(voice);
    while (!sounds.empty())
        RetireSound(sounds.back());
    // RetireGroup() erases the group from this list; going backwards, that leaves the entries
    // still to be visited where they were. The master is left out because the others hand their
    // voices and children to it.
    for (size_t i = groups.size(); i-- > 0;)
        if (groups[i] != master && groups[i]->alive)
            RetireGroup(groups[i]);
    // Retiring a unit runs the caller's release callback, which may shorten the list further, so
    // the index is tested again on every turn.
    for (size_t i = units.size(); i-- > 0;)
        if (i < units.size() && (units[i]->kind == UnitKind::User || units[i]->kind == UnitKind::Mixer))
            RetireUnit(units[i]);
    if (master)
    {
        // The master is taken apart by hand because RetireGroup() would need another group to move
        // its contents to.
        RetireUnit(master->head);
        RetireUnit(master->mix);
        master->alive = false;
        groups.erase(std::find(groups.begin(), groups.end(), master));
        AddHusk(Husk::kGroup, master);
        master = nullptr;
    }
    if (root)
    {
        RetireUnit(root);
        root = nullptr;
    }
    for (SoundImpl* sound : dataToRelease)
        sound->ReleaseData();
    dataToRelease.clear();
}

// ---- Voices ----

Voice* SystemImpl::AllocateVoice()
{
    // Takes the first free slot and returns null when there is none. A voice that has ended but is
    // not yet freed still occupies its slot.
    for (Voice& voice : voices)
    {
        if (voice.state != VoiceState::Free)
            continue;
        // Handles are taken from the front of a ring and returned at its back, so the one longest
        // out of use comes first. There is always one: init() makes at least four per voice, and a
        // voice holds one.
        ChannelHandle* handle = freeHandles[freeHandleHead];
        freeHandleHead = (freeHandleHead + 1) % freeHandles.size();
        --freeHandleCount;
        const uint32_t index = voice.index;
        // The generation rises on allocation and again on freeing, so a handle from an earlier
        // play never matches: a slot at 4 plays as 5 and is 6 once freed.
        const uint32_t generation = voice.generation + 1;
        // Destroying and rebuilding in place resets every field without moving the voice, so
        // pointers to the slot stay valid. Index and generation were saved above because they must
        // survive this.
        voice.~Voice();
        new (&voice) Voice();
        voice.index = index;
        voice.generation = generation;
        voice.state = VoiceState::Playing;
        voice.handle = handle;
        voice.playOrder = nextPlayOrder++;
        handle->voice = &voice;
        handle->generation = generation;
        return &voice;
    }
    return nullptr;
}

// Cuts all links to a voice without calling the caller back; StopVoice() is the variant that
// reports the end. The voice must not be free already, or its generation would advance once more.
void SystemImpl::FreeVoice(Voice& voice)
{
    UnlinkVoice(voice);
    // A stream's player belongs to the sound and is used again by the next play. A player made for
    // this voice alone, as for a compressed sample, is closed here.
    if (voice.player && !(voice.sound && voice.sound->player == voice.player))
        voice.player->Close();
    voice.player.reset();
    // The sound may already point at a newer voice, and that link must survive.
    if (voice.sound && voice.sound->streamVoice == &voice)
        voice.sound->streamVoice = nullptr;
    if (voice.dsp && voice.dsp->playingVoice == &voice)
        voice.dsp->playingVoice = nullptr;
    voice.sound = nullptr;
    voice.dsp = nullptr;
    voice.state = VoiceState::Free;
    ++voice.generation;
    if (voice.handle)
    {
        voice.handle->voice = nullptr;
        // Writes behind the last free entry of the ring: with 256 slots, head 250 and 10 free,
        // (250 + 10) % 256 is slot 4.
        freeHandles[(freeHandleHead + freeHandleCount) % freeHandles.size()] = voice.handle;
        ++freeHandleCount;
        voice.handle = nullptr;
    }
}

// Reports the end to the caller, then frees the voice. The stopping flag makes a nested stop of
// the same channel from inside the callback return at once, so the end is reported only once.
void SystemImpl::StopVoice(Voice& voice)
{
    if (voice.state == VoiceState::Free || voice.stopping)
        return;
    voice.stopping = true;
    voice.state = VoiceState::Ended;
    if (voice.callback)
        voice.callback(voice.handle, kChannelCallbackEnd, nullptr, nullptr);
    voice.stopping = false;
    // The callback may have led to the voice being freed; a second FreeVoice() would be wrong.
    if (voice.state != VoiceState::Free)
        FreeVoice(voice);
}

// Appends the voice to the group's doubly linked list. The voice must not be in a list at this
// point.
void SystemImpl::LinkVoice(Voice& voice, ChannelGroupImpl* group)
{
    voice.group = group;
    voice.groupPrev = group->lastVoice;
    voice.groupNext = nullptr;
    if (group->lastVoice)
        group->lastVoice->groupNext = &voice;
    else
        group->firstVoice = &voice;
    group->lastVoice = &voice;
}

// Does nothing for a voice without a group. At either end of the list there is no neighbour to
// patch, so the group's first or last pointer moves instead.
void SystemImpl::UnlinkVoice(Voice& voice)
{
    ChannelGroupImpl* group = voice.group;
    if (!group)
        return;
    if (voice.groupPrev)
        voice.groupPrev->groupNext = voice.groupNext;
    else
        group->firstVoice = voice.groupNext;
    if (voice.groupNext)
        voice.groupNext->groupPrev = voice.groupPrev;
    else
        group->lastVoice = voice.groupPrev;
    voice.group = nullptr;
    voice.groupPrev = voice.groupNext = nullptr;
}

// Puts the voice where its player will read next. The position is fixed point with the frame in
// the upper 32 bits, so frame 3 becomes 0x300000000. Any frames kept as history belonged to the
// old place and are dropped.
void SystemImpl::FollowPlayer(Voice& voice)
{
    const uint64_t index = voice.player->ReadIndex();
    voice.position = int64_t(index) << 32;
    voice.historyBase = int64_t(index);
    voice.historyCount = 0;
}

// Multiplies the voice's volume with that of each group up to the master; one mute on the way
// gives 0. A voice at 0.5 in a group at 0.5 under a master at 0.8 comes out at 0.2.
float SystemImpl::EffectiveVolume(const Voice& voice) const
{
    if (voice.mute)
        return 0.0f;
    float volume = voice.volume;
    for (const ChannelGroupImpl* group = voice.group; group; group = group->parent)
    {
        if (group->mute)
            return 0.0f;
        volume *= group->volume;
    }
    return volume;
}

// Only the groups' factors; the voice's own frequency is not part of the result.
float SystemImpl::EffectivePitch(const Voice& voice) const
{
    float pitch = 1.0f;
    for (const ChannelGroupImpl* group = voice.group; group; group = group->parent)
        pitch *= group->pitch;
    return pitch;
}

// Being paused is inherited: resuming a voice has no effect while a group above it is still
// paused.
bool SystemImpl::EffectivePaused(const Voice& voice) const
{
    if (voice.paused)
        return true;
    for (const ChannelGroupImpl* group = voice.group; group; group = group->parent)
        if (group->paused)
            return true;
    return false;
}

// Ranks the playing voices and lets the first realVoices of them be real, the rest virtual. Paused
// voices are ranked too, since pausing does not change their state. The 3D gains are used as they
// stand, so update() runs Apply3D() before this.
void SystemImpl::ChooseRealVoices()
{
    // A member rather than a local, with capacity reserved in init(), so that ranking needs no new
    // memory.
    ranking.clear();
    for (Voice& voice : voices)
    {
        if (voice.state != VoiceState::Playing)
            continue;
        float audibility = EffectiveVolume(voice);
        for (const ChannelGroupImpl* group = voice.group; group; group = group->parent)
            audibility *= group->audibilityFactor;
        // Blends between no distance effect and the full one: with a pan level of 0.5 and a gain
        // of 0.2 the factor is 0.5 + 0.1 = 0.6.
        if (voice.mode & kMode3D)
            audibility *= 1.0f - voice.panLevel3D + voice.panLevel3D * voice.gain3D;
        // Stored before sorting so that the comparison reads fixed values.
        voice.audibility = audibility;
        ranking.push_back(&voice);
    }
    // A lower priority number wins, then the louder voice, then the one started earlier. The play
    // order settles ties, so equal voices do not swap between real and virtual from one update to
    // the next.
    std::sort(ranking.begin(), ranking.end(), [](const Voice* a, const Voice* b) {
        if (a->priority != b->priority)
            return a->priority < b->priority;
        if (a->audibility != b->audibility)
            return a->audibility > b->audibility;
        return a->playOrder < b->playOrder;
    });
    // With realVoices at 2, ranks 0 and 1 are real and rank 2 onwards is virtual; with 0 every
    // voice is virtual.
    for (size_t i = 0; i < ranking.size(); ++i)
        ranking[i]->isVirtual = int(i) >= realVoices;
}

namespace
{
Vector Sub(const Vector& a, const Vector& b) { return Vector{a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector Cross(const Vector& a, const Vector& b)
{
    return Vector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
} // namespace

// Works out a voice's distance gain and left-right pan from the listener. The result is only
// stored in the voice; ChooseRealVoices() reads the gain for its ranking.
void SystemImpl::Update3D(Voice& voice)
{
    if (!(voice.mode & kMode3D))
    {
        // Neutral values, so a voice switched from 3D to 2D keeps no old attenuation.
        voice.gain3D = 1.0f;
        voice.pan3D = 0.0f;
        return;
    }
    const Vector toSource = Sub(voice.position3D, listener.position);
    const float distance = std::sqrt(Dot(toSource, toSource));
    float gain;
    if (rolloffCallback)
        gain = rolloffCallback(voice.handle, distance);
    else
    {
        // Inverse distance from the minimum distance on, held beyond the maximum.
        const float minimum = voice.minDistance;
        const float d = std::min(distance, voice.maxDistance);
        // With minimum 1, maximum 100 and scale 1, distance 4 gives 1 / (1 + 3) = 0.25, and
        // distance 500 is held at 100 and gives 0.01. A scale of 0 gives 1 everywhere. The lower
        // bound keeps the divisor away from zero.
        gain = d <= minimum ? 1.0f : minimum / std::max(minimum + rolloffScale * (d - minimum), 1e-6f);
    }
    // A caller's callback may return anything. clamp would let a NaN through, so values that are
    // not finite become silence.
    voice.gain3D = std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : 0.0f;
    // The channel may have ended inside the callback.
    if (voice.state == VoiceState::Free)
        return;
    float pan = 0.0f;
    // With up (0,1,0) and forward (0,0,1) this gives (1,0,0), so +x is on the right.
    Vector right = Cross(listener.up, listener.forward);
    const float rightLength = std::sqrt(Dot(right, right));
    // The cosine of the angle between the source and the right-hand direction: 1 fully right, 0
    // straight ahead, -1 fully left. A source at the listener, or an up vector parallel to
    // forward, has no usable direction and stays centred.
    if (distance > 1e-6f && rightLength > 1e-6f)
        pan = std::clamp(Dot(toSource, right) / (rightLength * distance), -1.0f, 1.0f);
    // Spread narrows the pan: 0 degrees keeps it, 180 halves it and 360 centres the voice.
    voice.pan3D = pan * (1.0f - voice.spread3D / 360.0f);
}

void SystemImpl::Apply3D()
{
    for (Voice& voice : voices)
        if (voice.state == VoiceState::Playing)
            Update3D(voice);
}
} // namespace detail

using namespace detail;

Result System_Create(System** system)
{
    if (!system)
        return kResultInvalidParam;
    SystemImpl* impl = new (std::nothrow) SystemImpl();
    if (!impl)
        return kResultMemory;
    *system = impl;
    return kResultOk;
}

Result System::release()
{
    SystemImpl* self = Impl(this);
    {
        // The lock is given up at the end of this block, because close() takes it itself and the
        // system must not be deleted while a guard still refers to it.
        Guard guard(self);
        SOUNDKIT_LOG(self, "System::release()");
    }
    close();
    delete self;
    return kResultOk;
}

Result System::getVersion(uint32_t* version)
{
    if (!version)
        return kResultInvalidParam;
    *version = 0x00010000;
    return kResultOk;
}

Result System::setOutput(OutputType output)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::setOutput(%d)", int(output));
    if (self->initialized)
        return kResultInitialized;
    if (output < kOutputAutoDetect || output > kOutputManual)
        return kResultInvalidParam;
    self->outputType = output;
    // The old number indexed the previous output's device list and means nothing in the new one.
    self->driver = 0;
    return kResultOk;
}

// Before init() this gives the requested type, afterwards the one in use, so an automatic choice
// is reported as what it settled on.
Result System::getOutput(OutputType* output)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    if (!output)
        return kResultInvalidParam;
    *output = self->initialized ? self->activeOutput : self->outputType;
    return kResultOk;
}

namespace
{
// The devices the chosen output offers: OpenAL's list (also while an
// automatic choice fell back to nosound), or one pseudo device.
std::vector<std::string> DriverNames(const SystemImpl& system)
{
    const OutputType type = system.outputType;
    if (type == kOutputNoSound)
        return {"No sound"};
    if (type == kOutputManual)
        return {"Manual"};
    return EnumerateOpenALDevices();
}
} // namespace

Result System::getNumDrivers(int32_t* count)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::getNumDrivers()");
    if (!count)
        return kResultInvalidParam;
    *count = int32_t(DriverNames(*self).size());
    return kResultOk;
}

Result System::getDriverInfo(int32_t id, char* name, int32_t nameLength, Guid* guid)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::getDriverInfo(%d)", id);
    const std::vector<std::string> names = DriverNames(*self);
    if (id < 0 || size_t(id) >= names.size())
        return kResultInvalidParam;
    // The name is cut to fit. A caller interested only in the identifier can pass a null name or a
    // length of 0.
    if (name && nameLength > 0)
        std::snprintf(name, size_t(nameLength), "%s", names[size_t(id)].c_str());
    if (guid)
        *guid = GuidOfName(names[size_t(id)]);
    return kResultOk;
}

// The id only has to exist; the answers are the same for each device.
Result System::getDriverCaps(int32_t id, uint32_t* caps, int32_t* outputRate, SpeakerMode* speakerMode)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::getDriverCaps(%d)", id);
    const std::vector<std::string> names = DriverNames(*self);
    if (id < 0 || size_t(id) >= names.size())
        return kResultInvalidParam;
    // OpenAL Soft takes every layout the kit mixes, converting for the device.
    if (caps)
        *caps = kDriverCapsMultichannel;
    if (outputRate)
        *outputRate = 48000;
    if (speakerMode)
        *speakerMode = kSpeakerModeStereo;
    return kResultOk;
}

// Before init(), or on an output without devices, the number is only remembered. On a running
// OpenAL output the device is exchanged at once, with the silent output as the fallback if the new
// one cannot be opened.
Result System::setDriver(int32_t driver)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::setDriver(%d)", driver);
    const size_t count = DriverNames(*self).size();
    // Driver 0 is accepted even with an empty list, so the default can be chosen on a machine that
    // reports no devices.
    if (driver < 0 || (size_t(driver) >= count && !(driver == 0 && count == 0)))
        return kResultInvalidParam;
    if (!self->initialized || self->activeOutput != kOutputOpenAL)
    {
        if (self->initialized && self->outputType == kOutputAutoDetect && count > 0)
        {
            // A device appeared after an init that found none: move onto it.
            self->driver = driver;
            // The output is stopped before its object is destroyed, so nothing is still mixing
            // into it.
            self->StopOutput();
            self->output.reset();
            std::unique_ptr<Output> openal = CreateOpenALOutput(*self, driver);
            if (!openal)
            {
                self->output = CreateNoSoundOutput(*self);
                self->StartOutput();
                return kResultOutputInit;
            }
            self->output = std::move(openal);
            // From now on setDriver() sees a running OpenAL output and takes the exchange path
            // below.
            self->activeOutput = kOutputOpenAL;
            return self->StartOutput();
        }
        self->driver = driver;
        return kResultOk;
    }
    self->StopOutput();
    // The device this output holds is given back first: held alone, it
    // closes, and the other one can open.
    self->output.reset();
    std::unique_ptr<Output> openal = CreateOpenALOutput(*self, driver);
    if (!openal)
    {
        // The clock runs on while the caller picks another device.
        self->output = CreateNoSoundOutput(*self);
        self->StartOutput();
        return kResultOutputInit;
    }
    // Stored only once the device is open, so after a failure getDriver() still gives the previous
    // number.
    self->driver = driver;
    self->output = std::move(openal);
    return self->StartOutput();
}

Result System::getDriver(int32_t* driver)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    if (!driver)
        return kResultInvalidParam;
    *driver = self->driver;
    return kResultOk;
}

Result System::setSoftwareChannels(int32_t realVoices)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::setSoftwareChannels(%d)", realVoices);
    if (self->initialized)
        return kResultInitialized;
    // Zero is allowed: voices then still play and end, but all of them are virtual.
    if (realVoices < 0 || realVoices > 4096)
        return kResultInvalidParam;
    self->realVoices = realVoices;
    return kResultOk;
}

Result System::getSoftwareChannels(int32_t* realVoices)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    if (!realVoices)
        return kResultInvalidParam;
    *realVoices = self->realVoices;
    return kResultOk;
}

Result System::setSoftwareFormat(int32_t sampleRate, SoundFormat format, int32_t numOutputChannels,
    int32_t maxInputChannels, Resampler resampler)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::setSoftwareFormat(%d, %d, %d, %d, %d)", sampleRate, int(format), numOutputChannels,
        maxInputChannels, int(resampler));
    if (self->initialized)
        return kResultInitialized;
    if (sampleRate < 8000 || sampleRate > 192000 || format < kSoundFormatNone || format > kSoundFormatPCMFloat ||
        numOutputChannels < 0 || numOutputChannels > kMaxChannels || maxInputChannels < 0 ||
        maxInputChannels > kMaxChannels || resampler < kResamplerNone || resampler > kResamplerLinear)
        return kResultInvalidParam;
    self->sampleRate = sampleRate;
    self->softwareFormat = format;
    // Zero channels, here and for the input count below, means leave the current value alone.
    if (numOutputChannels > 0)
        self->rawOutputChannels = numOutputChannels;
    if (maxInputChannels > 0)
        self->maxInputChannels = maxInputChannels;
    self->resampler = resampler;
    return kResultOk;
}

Result System::getSoftwareFormat(int32_t* sampleRate, SoundFormat* format, int32_t* numOutputChannels,
    int32_t* maxInputChannels, Resampler* resampler, int32_t* bits)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::getSoftwareFormat()");
    if (sampleRate)
        *sampleRate = self->sampleRate;
    if (format)
        *format = self->softwareFormat;
    // Before init() this is worked out from the settings in the same way as init() will do it.
    if (numOutputChannels)
        *numOutputChannels = self->initialized ? self->outputChannels
                                               : OutputChannelsOf(self->speakerMode, self->rawOutputChannels);
    if (maxInputChannels)
        *maxInputChannels = self->maxInputChannels;
    if (resampler)
        *resampler = self->resampler;
    if (bits)
        *bits = 32;
    return kResultOk;
}

Result System::setDSPBufferSize(uint32_t bufferLength, int32_t numBuffers)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::setDSPBufferSize(%u, %d)", bufferLength, numBuffers);
    // Unit and mix buffers are sized from the block length in init(), so it has to stay fixed
    // while they exist.
    if (self->initialized)
        return kResultInitialized;
    if (bufferLength < 16 || bufferLength > kMaxBlockLength || numBuffers < 2 || numBuffers > 32)
        return kResultInvalidParam;
    self->blockLength = bufferLength;
    self->numBuffers = numBuffers;
    return kResultOk;
}

Result System::getDSPBufferSize(uint32_t* bufferLength, int32_t* numBuffers)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::getDSPBufferSize()");
    if (bufferLength)
        *bufferLength = self->blockLength;
    if (numBuffers)
        *numBuffers = self->numBuffers;
    return kResultOk;
}

Result System::setSpeakerMode(SpeakerMode mode)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::setSpeakerMode(%d)", int(mode));
    if (self->initialized)
        return kResultInitialized;
    if (mode < kSpeakerModeRaw || mode >= kSpeakerModeCount)
        return kResultInvalidParam;
    self->speakerMode = mode;
    return kResultOk;
}

Result System::getSpeakerMode(SpeakerMode* mode)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    if (!mode)
        return kResultInvalidParam;
    *mode = self->speakerMode;
    return kResultOk;
}

Result System::setStreamBufferSize(uint32_t size, TimeUnit unit)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::setStreamBufferSize(%u, %u)", size, uint32_t(unit));
    if (unit != kTimeUnitRawBytes && unit != kTimeUnitMs && unit != kTimeUnitPCM && unit != kTimeUnitPCMBytes)
        return kResultInvalidParam;
    if (size == 0)
        return kResultInvalidParam;
    self->streamBufferBytes = size;
    return kResultOk;
}

Result System::setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
    FileSeekCallback seek, int32_t)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::setFileSystem()");
    const bool any = open || close || read || seek;
    // A handle opened by one set of functions cannot be read by another, so it is all four or
    // none. Passing none clears them, and OpenFileSource() uses stdio when it gets no open
    // function.
    if (any && !(open && close && read && seek))
        return kResultInvalidParam;
    self->fileOpen = open;
    self->fileClose = close;
    self->fileRead = read;
    self->fileSeek = seek;
    return kResultOk;
}

Result System::setCallback(SystemCallback callback)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::setCallback()");
    self->systemCallback = callback;
    return kResultOk;
}

Result System::set3DRolloffCallback(RolloffCallback callback)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::set3DRolloffCallback()");
    // Null brings back the built-in inverse distance curve in Update3D().
    self->rolloffCallback = callback;
    return kResultOk;
}

// Builds everything under the lock, in order of dependence: channel count, voices, handles,
// scratch buffers, root, master group, output, and last the threads.
Result System::init(int32_t maxChannels, uint32_t flags, void*)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::init(%d, %u)", maxChannels, flags);
    if (self->initialized)
        return kResultInitialized;
    if (maxChannels < 1 || maxChannels > 4095)
        return kResultInvalidParam;
    // Fixed before any unit is made, since NewUnit() sizes its buffers by it.
    self->outputChannels = OutputChannelsOf(self->speakerMode, self->rawOutputChannels);
    self->voices.clear();
    // The only place where the voice array changes size. Handles, groups, sounds and units point
    // into it, so it must not be resized while the system runs.
    self->voices.resize(size_t(maxChannels));
    for (size_t i = 0; i < self->voices.size(); ++i)
        self->voices[i].index = uint32_t(i);
    self->ranking.reserve(self->voices.size());
    // More handles than voices, reused in turn, so an ended channel's handle stays
    // invalid for many plays after.
    const size_t handleCount = std::max<size_t>(256, 4 * self->voices.size());
    // Handles outlive close(), so a second init() only adds what is lacking.
    while (self->handles.size() < handleCount)
    {
        ChannelHandle* handle = new ChannelHandle();
        handle->system = self;
        self->handles.push_back(handle);
    }
    self->freeHandles = self->handles;
    self->freeHandleHead = 0;
    self->freeHandleCount = self->freeHandles.size();
    const size_t block = size_t(self->blockLength);
    // Enough source frames for one block at the largest step read in sequence, plus 8. Were the
    // step 4 and the block 1024, that would be 4104 frames.
    const size_t windowFrames = size_t(double(block) * kMaxSequentialStep) + 8;
    if (!self->mixOut.Allocate(block * size_t(self->outputChannels), kMemoryDSPBuffer) ||
        !self->sourceScratch.Allocate(block * kMaxChannels, kMemoryDSPBuffer) ||
        !self->windowScratch.Allocate(windowFrames * kMaxChannels, kMemoryDSPBuffer) ||
        !self->zeroBlock.Allocate(windowFrames * kMaxChannels, kMemoryDSPBuffer))
        return kResultMemory;
    self->dspClock = 0;
    self->blockIndex = 0;
    self->root = self->NewUnit(UnitKind::Root, nullptr);
    if (!self->root)
        return kResultMemory;
    std::snprintf(self->root->description.name, sizeof(self->root->description.name), "Output");
    self->master = self->NewGroup("Master");
    if (!self->master)
        return kResultMemory;
    // The master has no parent group, so its link to the root is made here and not in NewGroup().
    self->Connect(self->master->head, self->root, 1.0f);

    std::unique_ptr<Output> output;
    OutputType active = self->outputType;
    switch (self->outputType)
    {
    case kOutputAutoDetect:
        output = CreateOpenALOutput(*self, self->driver);
        active = kOutputOpenAL;
        if (!output)
        {
            output = CreateNoSoundOutput(*self);
            active = kOutputNoSound;
        }
        break;
    // Only the automatic choice falls back to silence; an output asked for by name fails when it
    // cannot be opened.
    case kOutputOpenAL: output = CreateOpenALOutput(*self, self->driver); break;
    case kOutputNoSound: output = CreateNoSoundOutput(*self); break;
    case kOutputManual: output = CreateManualOutput(*self); break;
    }
    if (!output)
    {
        // Removes the root and master group just made, so that a later init() starts from nothing.
        self->ReleaseAllObjects();
        return kResultOutputInit;
    }
    self->activeOutput = active;
    self->output = std::move(output);
    self->initialized = true;
    self->StartLoader();
    // The system counts as initialized even if this fails, so close() still undoes the start.
    return self->StartOutput();
}

// The order matters: the output stops first so nothing mixes voices being freed, then the loader,
// because ReleaseAllObjects() frees sound data without asking whether it is in use. Closing a
// system that is not initialized succeeds and does nothing.
Result System::close()
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::close()");
    if (!self->initialized)
        return kResultOk;
    self->StopOutput();
    self->output.reset();
    self->StopLoader();
    self->ReleaseAllObjects();
    self->initialized = false;
    return kResultOk;
}

// Does the periodic work on the caller's thread, and so this is where most callbacks are made. The
// steps build on each other: 3D gains feed the ranking, and the ranking decides which changes
// between real and virtual are reported.
Result System::update()
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::update()");
    if (!self->initialized)
        return kResultNotInitialized;
    if (self->output && self->output->TakeDisconnect())
        self->devicesChanged.store(true);
    // The exchange clears the flag even when no callback is set, and several changes since the
    // last update lead to one call.
    if (self->devicesChanged.exchange(false) && self->systemCallback)
        self->systemCallback(this, kSystemCallbackDeviceListChanged, nullptr, nullptr);
    self->Apply3D();
    self->ChooseRealVoices();
    // Voices marked as ended elsewhere, such as a stream taken over by playSound(), get their end
    // callback and are freed here. One whose callback is running right now is left to the
    // StopVoice() further up the stack.
    for (Voice& voice : self->voices)
        if (voice.state == VoiceState::Ended && !voice.stopping)
            self->StopVoice(voice);
    for (Voice& voice : self->voices)
    {
        if (voice.state != VoiceState::Playing || voice.isVirtual == voice.reportedVirtual)
            continue;
        // Noted before the call, so an update() from inside the callback does not report the same
        // change again.
        voice.reportedVirtual = voice.isVirtual;
        // The third argument tells the direction: the handle itself when the voice became virtual,
        // null when it became real.
        if (voice.callback)
            voice.callback(voice.handle, kChannelCallbackVirtualVoice, voice.isVirtual ? voice.handle : nullptr,
                nullptr);
    }
    for (size_t i = 0; i < self->dataToRelease.size();)
    {
        SoundImpl* sound = self->dataToRelease[i];
        // Acquire makes the loader's last writes visible before the data is freed.
        if (sound->loaderBusy.load(std::memory_order_acquire))
        {
            ++i;
            continue;
        }
        sound->ReleaseData();
        // The next entry moves into this index, so i is not advanced.
        self->dataToRelease.erase(self->dataToRelease.begin() + std::ptrdiff_t(i));
    }
    return kResultOk;
}

Result System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::set3DSettings(%g, %g, %g)", double(dopplerScale), double(distanceFactor),
        double(rolloffScale));
    // Tested before the ranges, because comparisons with NaN are false and it would slip through
    // them.
    if (!IsFinite(dopplerScale) || !IsFinite(distanceFactor) || !IsFinite(rolloffScale))
        return kResultInvalidFloat;
    if (dopplerScale < 0 || distanceFactor <= 0 || rolloffScale < 0)
        return kResultInvalidParam;
    self->dopplerScale = dopplerScale;
    self->distanceFactor = distanceFactor;
    self->rolloffScale = rolloffScale;
    return kResultOk;
}

Result System::get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    if (dopplerScale)
        *dopplerScale = self->dopplerScale;
    if (distanceFactor)
        *distanceFactor = self->distanceFactor;
    if (rolloffScale)
        *rolloffScale = self->rolloffScale;
    return kResultOk;
}

namespace
{
// A null vector passes, since it means the caller leaves that attribute as it is.
bool FiniteVector(const Vector* v) { return !v || (IsFinite(v->x) && IsFinite(v->y) && IsFinite(v->z)); }
} // namespace

Result System::set3DListenerAttributes(int32_t listener, const Vector* position, const Vector* velocity,
    const Vector* forward, const Vector* up)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::set3DListenerAttributes(%d)", listener);
    if (listener != 0)
        return kResultInvalidParam;
    // All four are checked before the first is stored, so a refused call changes nothing. Lengths
    // are not checked: Update3D() divides by the length of the right vector.
    if (!FiniteVector(position) || !FiniteVector(velocity) || !FiniteVector(forward) || !FiniteVector(up))
        return kResultInvalidFloat;
    if (position)
        self->listener.position = *position;
    if (velocity)
        self->listener.velocity = *velocity;
    if (forward)
        self->listener.forward = *forward;
    if (up)
        self->listener.up = *up;
    return kResultOk;
}

Result System::get3DListenerAttributes(int32_t listener, Vector* position, Vector* velocity, Vector* forward,
    Vector* up)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    if (listener != 0)
        return kResultInvalidParam;
    if (position)
        *position = self->listener.position;
    if (velocity)
        *velocity = self->listener.velocity;
    if (forward)
        *forward = self->listener.forward;
    if (up)
        *up = self->listener.up;
    return kResultOk;
}

// Splits the 64-bit clock in two: 0x100000005 gives high 1 and low 5. Both halves are read under
// one lock and so belong together.
Result System::getDSPClock(uint32_t* high, uint32_t* low)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::getDSPClock()");
    if (!high || !low)
        return kResultInvalidParam;
    *high = uint32_t(self->dspClock >> 32);
    *low = uint32_t(self->dspClock);
    return kResultOk;
}

// Counts paused and virtual voices too; only free and ended ones are left out.
Result System::getChannelsPlaying(int32_t* channels)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    if (!channels)
        return kResultInvalidParam;
    int32_t count = 0;
    for (const Voice& voice : self->voices)
        count += voice.state == VoiceState::Playing ? 1 : 0;
    *channels = count;
    return kResultOk;
}

Result System::createStream(const char* nameOrData, uint32_t mode, CreateSoundExInfo* exInfo, Sound** sound)
{
    // The stream flag replaces the two sample flags, so a caller's mode cannot ask for both.
    return createSound(nameOrData, (mode & ~uint32_t(kModeCreateSample | kModeCreateCompressedSample)) |
            kModeCreateStream, exInfo, sound);
}

// Works in two steps. Under the lock the arguments are checked and the sound is registered; then
// it is either queued for the loader or opened right here with the lock released. The caller gets
// the pointer at once in the first case, and only after a successful open in the second.
Result System::createSound(const char* nameOrData, uint32_t mode, CreateSoundExInfo* exInfo, Sound** sound)
{
    SystemImpl* self = Impl(this);
    SoundImpl* created = nullptr;
    {
        Guard guard(self);
        SOUNDKIT_LOG(self, "System::createSound(%s, 0x%x)", (mode & kModeOpenMemory) ? "<memory>" : nameOrData ? nameOrData : "null", mode);
        if (!sound)
            return kResultInvalidParam;
        *sound = nullptr;
        if (!self->initialized)
            return kResultNotInitialized;
        if (!nameOrData && !(mode & kModeOpenUser))
            return kResultInvalidParam;
        if ((mode & kModeOpenUser) && ((mode & kModeOpenMemory) || !exInfo || !exInfo->pcmReadCallback))
            return kResultInvalidParam;
        // The size field shows whether the caller was built with the same structure layout; with
        // another one the fields could not be read correctly.
        if (exInfo && exInfo->cbSize != int32_t(sizeof(CreateSoundExInfo)))
            return kResultInvalidParam;
        if (exInfo && exInfo->suggestedSoundType == kSoundTypeSoundBank)
            return kResultFormat;
        if ((mode & kModeOpenMemory) && (!exInfo || exInfo->length == 0))
            return kResultInvalidParam;
        if ((mode & kModeOpenMemory) && exInfo->length > kMaxEncodedBytes)
            return kResultMemory;
        created = new (std::nothrow) SoundImpl();
        if (!created)
            return kResultMemory;
        created->system = self;
        created->mode = mode;
        if (exInfo)
        {
            created->exInfo = *exInfo;
            created->hasExInfo = true;
            created->userData = exInfo->userData;
        }
        if (mode & kModeOpenMemory)
        {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(nameOrData);
            // The block is copied, so the caller may free its own as soon as this returns, even
            // when the loader opens the sound later.
            created->memory = std::make_shared<std::vector<uint8_t>>(bytes, bytes + exInfo->length);
        }
        else if (nameOrData)
            created->name = nameOrData;
        self->sounds.push_back(created);
        if (mode & kModeNonBlocking)
        {
            // Set before the sound is queued, so that if the caller releases it at once,
            // RetireSound() already sees it as busy and defers freeing the data.
            created->loaderBusy.store(true);
            self->QueueOpen(created);
            *sound = created;
            return kResultOk;
        }
    }
    // Decoding runs outside the lock so that the mixer goes on.
    const Result result = OpenSoundData(*self, *created, false);
    Guard guard(self);
    if (result != kResultOk)
    {
        // The caller never got this pointer, so the sound is deleted directly and not kept as a
        // husk.
        self->sounds.erase(std::find(self->sounds.begin(), self->sounds.end(), created));
        delete created;
        return result;
    }
    *sound = created;
    return kResultOk;
}

Result System::createDSP(const DSPDescription* description, DSP** dsp)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::createDSP(%s)", description ? description->name : "null");
    if (!dsp || !description)
        return kResultInvalidParam;
    *dsp = nullptr;
    if (!self->initialized)
        return kResultNotInitialized;
    if (description->numParameters < 0 || (description->numParameters > 0 && !description->paramDesc) ||
        description->channels < 0 || description->channels > kMaxChannels)
        return kResultInvalidParam;
    DSPImpl* unit = self->NewUnit(UnitKind::User, description);
    if (!unit)
        return kResultMemory;
    // The create callback is optional, and runs when the unit already has its buffers and state.
    if (unit->description.create)
    {
        const Result result = unit->description.create(&unit->state);
        if (result != kResultOk)
        {
            // A unit whose creation failed is not released through its callback.
            unit->description.release = nullptr;
            // Retired rather than deleted, because the callback has seen the unit through its
            // state and may have kept the pointer.
            self->RetireUnit(unit);
            return result;
        }
    }
    *dsp = unit;
    return kResultOk;
}

Result System::createDSPByType(DSPType type, DSP** dsp)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::createDSPByType(%d)", int(type));
    if (!dsp)
        return kResultInvalidParam;
    *dsp = nullptr;
    if (!self->initialized)
        return kResultNotInitialized;
    if (type != kDSPTypeMixer)
        return kResultUnsupported;
    DSPImpl* unit = self->NewUnit(UnitKind::Mixer, nullptr);
    if (!unit)
        return kResultMemory;
    std::snprintf(unit->description.name, sizeof(unit->description.name), "Mixer");
    *dsp = unit;
    return kResultOk;
}

Result System::createChannelGroup(const char* name, ChannelGroup** group)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::createChannelGroup(%s)", name ? name : "null");
    if (!group)
        return kResultInvalidParam;
    *group = nullptr;
    if (!self->initialized)
        return kResultNotInitialized;
    ChannelGroupImpl* created = self->NewGroup(name);
    if (!created)
        return kResultMemory;
    *group = created;
    return kResultOk;
}

Result System::getMasterChannelGroup(ChannelGroup** group)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::getMasterChannelGroup()");
    if (!group)
        return kResultInvalidParam;
    *group = self->master;
    // Before init() the caller gets a null group along with the error.
    return self->master ? kResultOk : kResultNotInitialized;
}

namespace
{
// The checks every play makes before it looks at what it plays.
Result CheckPlay(const SystemImpl& system, ChannelIndex index, const void* what, Channel** channel)
{
    // Cleared before any check, so a failed play never leaves an old channel in the caller's
    // variable.
    if (channel)
        *channel = nullptr;
    if (!system.initialized)
        return kResultNotInitialized;
    if (index != kChannelFree || !what)
        return kResultInvalidParam;
    return kResultOk;
}

// A started voice joins the master group and the choice of real voices.
Result FinishPlay(SystemImpl& system, Voice& voice, bool paused, Channel** channel)
{
    voice.paused = paused;
    system.LinkVoice(voice, system.master);
    // Ranked at once, so a new voice need not wait for the next update() to be real or virtual.
    system.ChooseRealVoices();
    if (channel)
        *channel = voice.handle;
    return kResultOk;
}
} // namespace

// Goes through everything that can refuse the play before it takes a voice, and the voice is the
// last thing that can fail. A stream uses the sound's one player, a compressed sample gets a new
// player for each play, and decoded samples need none.
Result System::playSound(ChannelIndex index, Sound* sound, bool paused, Channel** channel)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::playSound(%d, %s)", int(index), paused ? "paused" : "playing");
    const Result checked = CheckPlay(*self, index, sound, channel);
    if (checked != kResultOk)
        return checked;
    SoundImpl* source = Impl(sound);
    // A released sound stays readable as a husk for a while, which is what makes this test
    // possible.
    if (!source->alive)
        return kResultInvalidHandle;
    // Acquire, so that once the state shows the sound as opened, the fields the loader filled in
    // are visible too.
    const int32_t state = source->openState.load(std::memory_order_acquire);
    if (state == kOpenStateLoading)
        return kResultNotReady;
    if (state == kOpenStateError)
        return source->openResult != kResultOk ? source->openResult : kResultFormat;

    std::shared_ptr<StreamPlayer> player;
    if (source->player)
    {
        // One channel at a time plays a stream: a new play takes it over from the start.
        if (source->streamVoice)
        {
            Voice& previous = *source->streamVoice;
            previous.player.reset();
            // Only marked here: the old channel's end callback comes with the next update(), not
            // inside this call, and its slot stays taken until then.
            previous.state = VoiceState::Ended;
            source->streamVoice = nullptr;
        }
        // The previous seek has not been carried out yet; the caller has to try again later.
        if (source->player->SeekPending())
            return kResultNotReady;
        // No seek is needed when nothing has been read and the player's frame 0 is also the
        // source's first, as for a freshly opened stream.
        if (source->player->ReadIndex() != 0 || source->player->SourceFrameOf(0) != 0)
            source->player->RequestSeek(0);
        player = source->player;
    }
    else if (source->encoded)
    {
        const Result result = CreateCompressedPlayer(*self, *source, player);
        if (result != kResultOk)
            return result;
    }
    Voice* voice = self->AllocateVoice();
    if (!voice)
    {
        // Closes only a player made for this play; the stream's own stays with its sound.
        if (player && player != source->player)
            player->Close();
        return kResultChannelAlloc;
    }
    voice->sound = source;
    voice->player = player;
    voice->channels = source->channels;
    voice->frequency = source->defaultFrequency;
    voice->volume = source->defaultVolume;
    voice->pan = source->defaultPan;
    voice->priority = source->defaultPriority;
    // Only the loop and dimension flags pass to the voice; how the sound was opened does not
    // concern it.
    voice->mode = source->mode & (kModeLoopOff | kModeLoopNormal | kMode2D | kMode3D);
    if (player)
    {
        player->SetLoop((voice->mode & kModeLoopNormal) != 0, source->loopStart, source->loopEnd);
        SystemImpl::FollowPlayer(*voice);
    }
    if (source->player)
        source->streamVoice = voice;
    return FinishPlay(*self, *voice, paused, channel);
}

// Plays a unit as if it were a sound. A unit feeds one voice at a time, so a new play ends the one
// before.
Result System::playDSP(ChannelIndex index, DSP* dsp, bool paused, Channel** channel)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    SOUNDKIT_LOG(self, "System::playDSP(%d, %s)", int(index), paused ? "paused" : "playing");
    const Result checked = CheckPlay(*self, index, dsp, channel);
    if (checked != kResultOk)
        return checked;
    DSPImpl* unit = Impl(dsp);
    if (!unit->alive)
        return kResultInvalidHandle;
    // Group heads, group mixes and the root are fixed parts of the mixer and cannot be played.
    if (unit->kind != UnitKind::User && unit->kind != UnitKind::Mixer)
        return kResultInvalidParam;
    if (unit->playingVoice)
    {
        unit->playingVoice->state = VoiceState::Ended;
        // The link is cut from both sides, so when update() later frees the old voice it does not
        // touch the new one's hold on the unit.
        unit->playingVoice->dsp = nullptr;
        unit->playingVoice = nullptr;
    }
    Voice* voice = self->AllocateVoice();
    if (!voice)
        return kResultChannelAlloc;
    voice->dsp = unit;
    // A unit that declares no channel count runs with as many as the output: with 6 output
    // channels and a description of 0, the voice has 6.
    voice->channels = unit->description.channels > 0 ? unit->description.channels : self->outputChannels;
    // The mixer's own rate, so the unit's frames are taken one for one at normal pitch.
    voice->frequency = float(self->sampleRate);
    voice->mode = kMode2D | kModeLoopOff;
    unit->playingVoice = voice;
    return FinishPlay(*self, *voice, paused, channel);
}

// Hands the caller's buffer to the mixing side and blocks until all the blocks are done. The
// checks run in their own scope so that the system lock is free during the wait.
Result System::mixBlocks(uint32_t blocks, float* out)
{
    SystemImpl* self = Impl(this);
    {
        Guard guard(self);
        SOUNDKIT_LOG(self, "System::mixBlocks(%u)", blocks);
        if (!self->initialized)
            return kResultNotInitialized;
        if (self->activeOutput != kOutputManual)
            return kResultUnsupported;
        if (!out)
            return kResultInvalidParam;
    }
    std::unique_lock<std::mutex> lock(self->manualMutex);
    self->manual.out = out;
    self->manual.blocks = blocks;
    self->manual.done = 0;
    self->manualCv.notify_all();
    // The condition is tested again after every wake-up, so a spurious one does no harm. With 0
    // blocks it holds at once and the call returns.
    self->manualCv.wait(lock, [self] { return self->manual.done >= self->manual.blocks; });
    // Cleared while the mutex is still held, so nobody finds the caller's buffer here after the
    // return.
    self->manual.out = nullptr;
    self->manual.blocks = 0;
    return kResultOk;
}

Result System::setUserData(void* userData)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    self->userData = userData;
    return kResultOk;
}

Result System::getUserData(void** userData)
{
    SystemImpl* self = Impl(this);
    Guard guard(self);
    if (!userData)
        return kResultInvalidParam;
    *userData = self->userData;
    return kResultOk;
}

// Takes no system lock because the flag is atomic. The loader is woken in both directions, so it
// notices a release of the hold as well.
void HoldLoader(System* system, bool hold)
{
    SystemImpl* self = Impl(system);
    self->loaderHeld.store(hold);
    self->WakeLoader();
}

// Only raises the flag; the callback follows in the next update(), on the thread that calls it.
void RaiseDeviceListChanged(System* system) { Impl(system)->devicesChanged.store(true); }

void SetCallLog(System* system, CallLogCallback log, void* user)
{
    SystemImpl* self = Impl(system);
    // Function and user pointer change together under the lock, so a logged call never pairs the
    // new function with the old pointer.
    Guard guard(self);
    self->callLog = log;
    self->callLogUser = user;
}
} // namespace SoundKit
