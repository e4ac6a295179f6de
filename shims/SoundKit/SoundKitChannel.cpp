// Channels: a handle onto one voice for as long as that voice plays one sound
// or unit. Setters take effect from the next block; 3D from the next update.
#include "shims/SoundKit/SoundKitInternal.h"

#include <algorithm>
#include <cmath>

namespace SoundKit
{
using namespace detail;

namespace
{
// The voice a live handle stands for, or null once its channel ended.
Voice* VoiceOf(ChannelHandle* handle)
{
    // A handle outlives its channel, while the voice behind it may be given to another sound. The
    // generation tells the two apart: a handle of generation 5 on a voice now at 6 gets null,
    // though that voice may well be playing. Without the comparison an old handle would steer a
    // stranger's sound.
    Voice* voice = handle->voice;
    if (!voice || voice->generation != handle->generation || voice->state == VoiceState::Free)
        return nullptr;
    return voice;
}

// A null vector passes, because callers treat null as "keep the old value"; one NaN or infinite
// component fails the whole vector.
bool Finite(const Vector* v) { return !v || (IsFinite(v->x) && IsFinite(v->y) && IsFinite(v->z)); }
} // namespace

// Opens a channel method: it declares self, guard and voice in the method's own scope and returns
// from the method when the channel has ended. The guard is held until the method returns, so the
// voice cannot end or change hands between the check and its use. It has to come first, and the
// log line is issued before the check, so calls on ended channels are logged as well.
#define SOUNDKIT_CHANNEL(...)                                                                                          \
    ChannelHandle* self = Impl(this);                                                                                  \
    Guard guard(self->system);                                                                                         \
    SOUNDKIT_LOG(self->system, __VA_ARGS__);                                                                           \
    Voice* voice = VoiceOf(self);                                                                                      \
    if (!voice)                                                                                                        \
        return kResultInvalidHandle;

Result Channel::getSystemObject(System** system)
{
    // The voice serves only for the liveness check, so an ended channel answers
    // kResultInvalidHandle here too, although its handle still holds the system.
    SOUNDKIT_CHANNEL("Channel::getSystemObject()");
    (void)voice;
    if (!system)
        return kResultInvalidParam;
    *system = self->system;
    return kResultOk;
}

Result Channel::stop()
{
    SOUNDKIT_CHANNEL("Channel::stop()");
    self->system->StopVoice(*voice);
    return kResultOk;
}

Result Channel::setPaused(bool paused)
{
    // This is the channel's own flag. Pausing a group does not alter it, so getPaused can answer
    // false while a paused group holds the channel still.
    SOUNDKIT_CHANNEL("Channel::setPaused(%d)", int(paused));
    voice->paused = paused;
    return kResultOk;
}

Result Channel::getPaused(bool* paused)
{
    SOUNDKIT_CHANNEL("Channel::getPaused()");
    if (!paused)
        return kResultInvalidParam;
    *paused = voice->paused;
    return kResultOk;
}

Result Channel::setVolume(float volume)
{
    SOUNDKIT_CHANNEL("Channel::setVolume(%g)", double(volume));
    // Tested before the clamp, because NaN compares false with everything and std::max would hand
    // it through to the voice.
    if (!IsFinite(volume))
        return kResultInvalidFloat;
    // Negative volumes become 0, but there is no upper limit: -0.5 is stored as 0 and 3 as 3.
    voice->volume = std::max(volume, 0.0f);
    return kResultOk;
}

Result Channel::getVolume(float* volume)
{
    SOUNDKIT_CHANNEL("Channel::getVolume()");
    if (!volume)
        return kResultInvalidParam;
    *volume = voice->volume;
    return kResultOk;
}

Result Channel::setFrequency(float frequency)
{
    SOUNDKIT_CHANNEL("Channel::setFrequency(%g)", double(frequency));
    if (!IsFinite(frequency))
        return kResultInvalidFloat;
    // Any finite rate is stored as given, zero and negative ones included.
    voice->frequency = frequency;
    return kResultOk;
}

Result Channel::getFrequency(float* frequency)
{
    SOUNDKIT_CHANNEL("Channel::getFrequency()");
    if (!frequency)
        return kResultInvalidParam;
    *frequency = voice->frequency;
    return kResultOk;
}

Result Channel::setPan(float pan)
{
    SOUNDKIT_CHANNEL("Channel::setPan(%g)", double(pan));
    if (!IsFinite(pan))
        return kResultInvalidFloat;
    // Out-of-range pans are pulled in rather than refused: 1.5 is stored as 1 and the call
    // succeeds.
    voice->pan = std::clamp(pan, -1.0f, 1.0f);
    return kResultOk;
}

Result Channel::getPan(float* pan)
{
    SOUNDKIT_CHANNEL("Channel::getPan()");
    if (!pan)
        return kResultInvalidParam;
    *pan = voice->pan;
    return kResultOk;
}

Result Channel::setMute(bool mute)
{
    SOUNDKIT_CHANNEL("Channel::setMute(%d)", int(mute));
    // Kept apart from the volume, so unmuting brings back the volume last set.
    voice->mute = mute;
    return kResultOk;
}

Result Channel::getMute(bool* mute)
{
    SOUNDKIT_CHANNEL("Channel::getMute()");
    if (!mute)
        return kResultInvalidParam;
    *mute = voice->mute;
    return kResultOk;
}

Result Channel::setPriority(int32_t priority)
{
    SOUNDKIT_CHANNEL("Channel::setPriority(%d)", priority);
    // Refused rather than clamped, and the old priority stays. Both ends are valid, 0 and 256.
    if (priority < 0 || priority > 256)
        return kResultInvalidParam;
    voice->priority = priority;
    return kResultOk;
}

Result Channel::getPriority(int32_t* priority)
{
    SOUNDKIT_CHANNEL("Channel::getPriority()");
    if (!priority)
        return kResultInvalidParam;
    *priority = voice->priority;
    return kResultOk;
}

Result Channel::setMode(uint32_t mode)
{
    SOUNDKIT_CHANNEL("Channel::setMode(0x%x)", mode);
    // Only the loop and 2D/3D bits can change, each pair on its own; a pair the caller leaves out
    // keeps its setting and other bits are ignored. With 0x9 stored (loop off, 2D), a request of
    // 0x2 gives 0xA (looping, still 2D), and 0x12 gives 0x12 (looping, 3D). When both bits of a
    // pair are asked for, looping and 3D win.
    uint32_t next = voice->mode;
    if (mode & kModeLoopNormal)
        next = (next & ~uint32_t(kModeLoopOff)) | kModeLoopNormal;
    else if (mode & kModeLoopOff)
        next = (next & ~uint32_t(kModeLoopNormal)) | kModeLoopOff;
    if (mode & kMode3D)
        next = (next & ~uint32_t(kMode2D)) | kMode3D;
    else if (mode & kMode2D)
        next = (next & ~uint32_t(kMode3D)) | kMode2D;
    voice->mode = next;
    // A voice with a player must have the loop change passed on to it, using the loop points of
    // the sound, since channels have none of their own. The voice is realigned with the player
    // only when SetLoop returns true.
    if (voice->player && voice->sound &&
        voice->player->SetLoop((next & kModeLoopNormal) != 0, voice->sound->loopStart, voice->sound->loopEnd))
        SystemImpl::FollowPlayer(*voice);
    return kResultOk;
}

Result Channel::getMode(uint32_t* mode)
{
    SOUNDKIT_CHANNEL("Channel::getMode()");
    if (!mode)
        return kResultInvalidParam;
    *mode = voice->mode;
    return kResultOk;
}

Result Channel::setPosition(uint32_t position, TimeUnit unit)
{
    SOUNDKIT_CHANNEL("Channel::setPosition(%u, %u)", position, uint32_t(unit));
    if (unit != kTimeUnitPCM && unit != kTimeUnitMs)
        return kResultInvalidParam;
    // Has to come before the sound is dereferenced below, as a voice playing a unit need not have
    // one. The unit's callback runs here on the caller's thread with the guard held, and its
    // result is not passed back.
    if (voice->dsp)
    {
        // A unit has no position of its own; it hears of the request.
        if (voice->dsp->description.setPosition)
            voice->dsp->description.setPosition(&voice->dsp->state, position);
        return kResultOk;
    }
    const SoundImpl& sound = *voice->sound;
    // Milliseconds convert at the sound's default rate, not at the rate set on the channel, so a
    // time means the same place however fast the channel plays: 1500 ms at 44100 Hz is frame
    // 66150. Fractions of a frame are dropped.
    uint64_t frame = position;
    if (unit == kTimeUnitMs)
        frame = uint64_t(double(position) * double(sound.defaultFrequency) / 1000.0);
    // With 1000 frames, 999 is the last valid position and 1000 is refused. Position 0 is still
    // accepted for an empty sound, so a rewind never fails on it, and a sound of unknown length
    // takes any position.
    if (sound.lengthKnown && frame >= sound.lengthFrames && !(frame == 0 && sound.lengthFrames == 0))
        return kResultInvalidPosition;
    if (voice->player)
    {
        // A player takes one seek at a time. While one is pending the call changes nothing, and
        // the caller may try again later.
        if (voice->player->SeekPending())
            return kResultNotReady;
        voice->player->RequestSeek(frame);
        SystemImpl::FollowPlayer(*voice);
        return kResultOk;
    }
    // Positions are fixed point, whole frames in the upper 32 bits and the fraction in the lower
    // 32, so frame 3 is stored as 3 << 32 with its fraction cleared.
    voice->position = int64_t(frame) << 32;
    return kResultOk;
}

Result Channel::getPosition(uint32_t* position, TimeUnit unit)
{
    SOUNDKIT_CHANNEL("Channel::getPosition(%u)", uint32_t(unit));
    if (!position)
        return kResultInvalidParam;
    if (unit != kTimeUnitPCM && unit != kTimeUnitMs)
        return kResultInvalidParam;
    // A position below zero reads as 0, and the shift drops the fraction: two and a half frames
    // read as 2.
    uint64_t frame = uint64_t(std::max<int64_t>(voice->position, 0) >> 32);
    // The same rate as in setPosition, or the output's rate for a unit, which has no sound. Both
    // directions round down, so a time may read back slightly lower: 1 ms at 44100 Hz becomes
    // frame 44, which reads as 0 ms.
    float rate = voice->sound ? voice->sound->defaultFrequency : float(self->system->sampleRate);
    // With a player the voice's position is not yet a place in the sound, so the player translates
    // it into the source frame.
    if (voice->player)
        frame = voice->player->SourceFrameOf(frame);
    *position = unit == kTimeUnitPCM ? uint32_t(frame) : uint32_t(double(frame) * 1000.0 / double(rate));
    return kResultOk;
}

Result Channel::setDelay(DelayType type, uint32_t high, uint32_t low)
{
    SOUNDKIT_CHANNEL("Channel::setDelay(%d, %u, %u)", int(type), high, low);
    // The type indexes the delay arrays below, so this check also keeps the access within bounds.
    if (type < kDelayTypeDSPClockStart || type > kDelayTypeDSPClockPause)
        return kResultInvalidParam;
    // The two halves form one 64-bit clock value: frame 2^32 + 5 is high 1, low 5.
    voice->delayHigh[type] = high;
    voice->delayLow[type] = low;
    return kResultOk;
}

Result Channel::getDelay(DelayType type, uint32_t* high, uint32_t* low)
{
    SOUNDKIT_CHANNEL("Channel::getDelay(%d)", int(type));
    if (type < kDelayTypeDSPClockStart || type > kDelayTypeDSPClockPause || !high || !low)
        return kResultInvalidParam;
    *high = voice->delayHigh[type];
    *low = voice->delayLow[type];
    return kResultOk;
}

Result Channel::setChannelGroup(ChannelGroup* group)
{
    SOUNDKIT_CHANNEL("Channel::setChannelGroup(%s)", group ? Impl(group)->name.c_str() : "master");
    ChannelGroupImpl* target = group ? Impl(group) : self->system->master;
    // A released group can still be reached through an old pointer, so its alive flag decides; the
    // voice then stays in its present group.
    if (!target->alive)
        return kResultInvalidHandle;
    if (voice->group == target)
        return kResultOk;
    // The voice leaves its old group before joining the new one, and the guard covers both steps,
    // so no other guarded call finds it in between.
    self->system->UnlinkVoice(*voice);
    self->system->LinkVoice(*voice, target);
    return kResultOk;
}

Result Channel::getChannelGroup(ChannelGroup** group)
{
    SOUNDKIT_CHANNEL("Channel::getChannelGroup()");
    // A channel put back with setChannelGroup(nullptr) reports the master group here, not null.
    if (!group)
        return kResultInvalidParam;
    *group = voice->group;
    return kResultOk;
}

Result Channel::setReverbProperties(const ReverbChannelProperties* properties)
{
    SOUNDKIT_CHANNEL("Channel::setReverbProperties(%d)", properties ? properties->room : 0);
    if (!properties)
        return kResultInvalidParam;
    // The struct is copied, so the caller's may go away afterwards; connectionPoint is copied as a
    // bare pointer.
    voice->reverb = *properties;
    return kResultOk;
}

Result Channel::getReverbProperties(ReverbChannelProperties* properties)
{
    SOUNDKIT_CHANNEL("Channel::getReverbProperties()");
    if (!properties)
        return kResultInvalidParam;
    *properties = voice->reverb;
    return kResultOk;
}

Result Channel::setCallback(ChannelCallback callback)
{
    SOUNDKIT_CHANNEL("Channel::setCallback()");
    voice->callback = callback;
    return kResultOk;
}

Result Channel::setUserData(void* userData)
{
    SOUNDKIT_CHANNEL("Channel::setUserData()");
    voice->userData = userData;
    return kResultOk;
}

Result Channel::getUserData(void** userData)
{
    SOUNDKIT_CHANNEL("Channel::getUserData()");
    if (!userData)
        return kResultInvalidParam;
    *userData = voice->userData;
    return kResultOk;
}

Result Channel::isPlaying(bool* playing)
{
    SOUNDKIT_CHANNEL("Channel::isPlaying()");
    // A free voice was already turned away above, so a channel that has ended answers
    // kResultInvalidHandle and leaves *playing unwritten. Callers must check the result before
    // reading it.
    if (!playing)
        return kResultInvalidParam;
    *playing = voice->state == VoiceState::Playing;
    return kResultOk;
}

Result Channel::isVirtual(bool* isVirtual)
{
    SOUNDKIT_CHANNEL("Channel::isVirtual()");
    if (!isVirtual)
        return kResultInvalidParam;
    *isVirtual = voice->isVirtual;
    return kResultOk;
}

Result Channel::getCurrentSound(Sound** sound)
{
    SOUNDKIT_CHANNEL("Channel::getCurrentSound()");
    // A channel started from a DSP unit has no sound: the call succeeds and gives null.
    if (!sound)
        return kResultInvalidParam;
    *sound = voice->sound;
    return kResultOk;
}

Result Channel::getAudibility(float* audibility)
{
    SOUNDKIT_CHANNEL("Channel::getAudibility()");
    // Nothing is computed here. This is the figure last stored in the voice, so a volume set just
    // before does not show in it yet.
    if (!audibility)
        return kResultInvalidParam;
    *audibility = voice->audibility;
    return kResultOk;
}

Result Channel::set3DAttributes(const Vector* position, const Vector* velocity)
{
    SOUNDKIT_CHANNEL("Channel::set3DAttributes(%g, %g, %g)", position ? double(position->x) : 0.0,
        position ? double(position->y) : 0.0, position ? double(position->z) : 0.0);
    // Both vectors are checked before either is stored, so a bad velocity leaves the position
    // untouched too. The channel's mode is not checked: a 2D channel keeps the values as well.
    if (!Finite(position) || !Finite(velocity))
        return kResultInvalidFloat;
    if (position)
        voice->position3D = *position;
    if (velocity)
        voice->velocity3D = *velocity;
    return kResultOk;
}

Result Channel::get3DAttributes(Vector* position, Vector* velocity)
{
    SOUNDKIT_CHANNEL("Channel::get3DAttributes()");
    // Either pointer may be null when the caller wants only the other value.
    if (position)
        *position = voice->position3D;
    if (velocity)
        *velocity = voice->velocity3D;
    return kResultOk;
}

Result Channel::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    SOUNDKIT_CHANNEL("Channel::set3DMinMaxDistance(%g, %g)", double(minDistance), double(maxDistance));
    // NaN would slip through the range test below, since its comparisons are all false.
    if (!IsFinite(minDistance) || !IsFinite(maxDistance))
        return kResultInvalidFloat;
    // Equal distances are allowed: (5, 5) is stored, (5, 4) is refused and leaves both old values
    // in place.
    if (minDistance < 0.0f || maxDistance < minDistance)
        return kResultInvalidParam;
    voice->minDistance = minDistance;
    voice->maxDistance = maxDistance;
    return kResultOk;
}

Result Channel::get3DMinMaxDistance(float* minDistance, float* maxDistance)
{
    SOUNDKIT_CHANNEL("Channel::get3DMinMaxDistance()");
    if (minDistance)
        *minDistance = voice->minDistance;
    if (maxDistance)
        *maxDistance = voice->maxDistance;
    return kResultOk;
}

Result Channel::set3DPanLevel(float level)
{
    SOUNDKIT_CHANNEL("Channel::set3DPanLevel(%g)", double(level));
    if (!IsFinite(level))
        return kResultInvalidFloat;
    if (level < 0.0f || level > 1.0f)
        return kResultInvalidParam;
    voice->panLevel3D = level;
    return kResultOk;
}

Result Channel::get3DPanLevel(float* level)
{
    SOUNDKIT_CHANNEL("Channel::get3DPanLevel()");
    if (!level)
        return kResultInvalidParam;
    *level = voice->panLevel3D;
    return kResultOk;
}

Result Channel::set3DSpread(float angle)
{
    SOUNDKIT_CHANNEL("Channel::set3DSpread(%g)", double(angle));
    if (!IsFinite(angle))
        return kResultInvalidFloat;
    if (angle < 0.0f || angle > 360.0f)
        return kResultInvalidParam;
    voice->spread3D = angle;
    return kResultOk;
}

Result Channel::get3DSpread(float* angle)
{
    SOUNDKIT_CHANNEL("Channel::get3DSpread()");
    if (!angle)
        return kResultInvalidParam;
    *angle = voice->spread3D;
    return kResultOk;
}

Result Channel::set3DDopplerLevel(float level)
{
    SOUNDKIT_CHANNEL("Channel::set3DDopplerLevel(%g)", double(level));
    if (!IsFinite(level))
        return kResultInvalidFloat;
    // The accepted range is 0 to 5, both included.
    if (level < 0.0f || level > 5.0f)
        return kResultInvalidParam;
    voice->dopplerLevel3D = level;
    return kResultOk;
}

Result Channel::get3DDopplerLevel(float* level)
{
    SOUNDKIT_CHANNEL("Channel::get3DDopplerLevel()");
    if (!level)
        return kResultInvalidParam;
    *level = voice->dopplerLevel3D;
    return kResultOk;
}

Result Channel::set3DConeOrientation(Vector* orientation)
{
    SOUNDKIT_CHANNEL("Channel::set3DConeOrientation()");
    // Null is refused here, unlike in set3DAttributes, and has to be caught separately because
    // Finite accepts it.
    if (!orientation)
        return kResultInvalidParam;
    if (!Finite(orientation))
        return kResultInvalidFloat;
    // Stored as given, without normalising the length.
    voice->cone = *orientation;
    return kResultOk;
}

Result Channel::get3DConeOrientation(Vector* orientation)
{
    SOUNDKIT_CHANNEL("Channel::get3DConeOrientation()");
    if (!orientation)
        return kResultInvalidParam;
    *orientation = voice->cone;
    return kResultOk;
}
} // namespace SoundKit
