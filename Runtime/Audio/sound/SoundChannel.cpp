// Channel instances: one playing or pending channel of a sound. Every setter
// keeps its value in the parameter buffer; without a kit channel it only marks
// it, with one it sends it at once. Values are clamped when they go to the
// kit, by either path.
#include <algorithm>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioKitReport.h"
#include "Runtime/Audio/sound/SoundManager.h"

namespace
{
const char kFile[] = "Runtime/Audio/sound/SoundChannel";

// Limits the spread to 0..360 just before it is sent, so 400 goes out as 360 and -10 as 0. Apply
// and set3DSpread both go through here, so a buffered value and a direct one reach the kit the
// same.
float ClampSpread(float angle)
{
    return std::clamp(angle, 0.0f, 360.0f);
}
float ClampPanLevel(float level)
{
    return std::clamp(level, 0.0f, 1.0f);
}

// Each delay type owns two bits of the flags word, four apart: type 1 gives bits 1 and 5, so 0x22.
// They are set, tested and cleared as a pair. The shift needs a type that is already
// range-checked, as setDelay does before it calls this.
constexpr uint16_t DelayBits(int type)
{
    return uint16_t((1u << type) | (1u << (type + 4)));
}
} // namespace

// Sends each buffered value whose bit is set to a newly attached channel and clears the bit. The
// stored values themselves stay in the buffer, because the getters still read them.
void SoundChannelInstance::ParameterBuffer::Apply(SoundKit::Channel* channel)
{
    // kAny sits in flags but also stands for the bits in flags3D, so a setter that marks a 3D bit
    // must set it too. Without it, the 3D value would never be looked at here.
    if (!(flags & kAny))
        return;
    flags = uint16_t(flags & ~kAny);
    if (flags & kMute)
    {
        VR_AUDIO_REPORT(kFile, channel->setMute(mute));
        flags = uint16_t(flags & ~kMute);
    }
    if (flags & kLoop)
    {
        VR_AUDIO_REPORT(kFile, channel->setMode(loop ? SoundKit::kModeLoopNormal : SoundKit::kModeLoopOff));
        flags = uint16_t(flags & ~kLoop);
    }
    if (flags & kPositionPCM)
    {
        VR_AUDIO_REPORT(kFile, channel->setPosition(position_pcm, SoundKit::kTimeUnitPCM));
        flags = uint16_t(flags & ~kPositionPCM);
    }
    // The group bit belongs to the flags3D word, unlike its neighbours here. Testing it against
    // flags would read an unrelated bit.
    if (flags3D & kGroup)
    {
        VR_AUDIO_REPORT(kFile, channel->setChannelGroup(group));
        flags3D = uint16_t(flags3D & ~kGroup);
    }
    if (flags & kPriority)
    {
        VR_AUDIO_REPORT(kFile, channel->setPriority(priority));
        flags = uint16_t(flags & ~kPriority);
    }
    if (flags & kReverb)
    {
        VR_AUDIO_REPORT(kFile, channel->setReverbProperties(&reverbproperties));
        flags = uint16_t(flags & ~kReverb);
    }
    // Walks the delay types from start to pause inclusive. Each has its own slot in delayhi and
    // delaylo, indexed by the type value.
    for (int type = SoundKit::kDelayTypeDSPClockStart; type <= SoundKit::kDelayTypeDSPClockPause; ++type)
        if (flags & DelayBits(type))
        {
            VR_AUDIO_REPORT(kFile, channel->setDelay(SoundKit::DelayType(type), delayhi[type], delaylo[type]));
            flags = uint16_t(flags & ~DelayBits(type));
        }
    if (flags & kPan)
    {
        VR_AUDIO_REPORT(kFile, channel->setPan(pan));
        flags = uint16_t(flags & ~kPan);
    }
    // One kit call carries both vectors, so either bit sends both. If just the position was set
    // while pending, the velocity goes out as the buffer holds it.
    if (flags3D & (kPos | kVel))
    {
        VR_AUDIO_REPORT(kFile, channel->set3DAttributes(&pos, &vel));
        flags3D = uint16_t(flags3D & ~(kPos | kVel));
    }
    if (flags3D & kOrientation)
    {
        VR_AUDIO_REPORT(kFile, channel->set3DConeOrientation(&orientation));
        flags3D = uint16_t(flags3D & ~kOrientation);
    }
    if (flags3D & kDopplerLevel)
    {
        VR_AUDIO_REPORT(kFile, channel->set3DDopplerLevel(dopplerlevel));
        flags3D = uint16_t(flags3D & ~kDopplerLevel);
    }
    if (flags3D & (kMinDist | kMaxDist))
    {
        // The minimum is raised to 0 first, then the maximum to at least that minimum, so the kit
        // gets an ordered pair. A stored 10 and 4 go out as 10 and 10, and -2 and -5 as 0 and 0.
        const float minimum = std::max(minDist, 0.0f);
        VR_AUDIO_REPORT(kFile, channel->set3DMinMaxDistance(minimum, std::max(maxDist, minimum)));
        flags3D = uint16_t(flags3D & ~(kMinDist | kMaxDist));
    }
    if (flags3D & kPanLevel)
    {
        VR_AUDIO_REPORT(kFile, channel->set3DPanLevel(ClampPanLevel(panlevel)));
        flags3D = uint16_t(flags3D & ~kPanLevel);
    }
    if (flags3D & kSpread)
    {
        VR_AUDIO_REPORT(kFile, channel->set3DSpread(ClampSpread(spread)));
        flags3D = uint16_t(flags3D & ~kSpread);
    }
}

// The instance starts without a kit channel, so setters buffer until SetKitChannel supplies one.
// It joins the manager's channel list through its own link member when a manager exists, and the
// destructor takes it out again.
SoundChannelInstance::SoundChannelInstance(const SoundHandle& handle, bool paused)
    : m_Paused(paused), m_UserData(SoundUserDataGeneric::Of(this)), m_SoundHandle(handle),
      m_WeakRecord(new AudioWeakRecord<SoundChannelInstance>(this))
{
    if (SoundManager* manager = GetSoundManager())
        manager->m_Channels.PushBack(m_ManagerLink);
}

SoundChannelInstance::~SoundChannelInstance()
{
    if (m_AudioSource)
    {
        // The member is cleared before the owner is told, so if DropChannel leads back into this
        // instance it finds no source and does not drop it twice.
        SoundChannelOwner* source = m_AudioSource;
        m_AudioSource = nullptr;
        source->DropChannel(this);
    }
    // The links are members of this object, so every list must let go of them before the memory is
    // freed, or it would keep pointing into a dead instance.
    m_InstanceLink.Unlink();
    m_PendingLink.Unlink();
    m_ManagerLink.Unlink();
    m_RetryLink.Unlink();
    // The weak record is a separate allocation and may outlive the instance while others hold it.
    // Clearing the target first lets those holders see that the channel is gone.
    m_WeakRecord->target = nullptr;
    m_WeakRecord->Release();
    m_SoundHandle.Release();
}

// Attaches a kit channel and brings it up to date with what was set while there was none. Null
// only detaches: the buffer and its bits are kept for a later channel.
void SoundChannelInstance::SetKitChannel(SoundKit::Channel* channel)
{
    AssertMainThread("void SoundChannelInstance::SetKitChannel(SoundKit::Channel *)");
    m_KitChannel = channel;
    if (channel == nullptr)
        return;
    // The kit gets the address of a member, so the instance must not move while attached. The user
    // data is set before the callback because KitChannelCallback finds the instance through it.
    VR_AUDIO_REPORT(kFile, m_KitChannel->setUserData(&m_UserData));
    VR_AUDIO_REPORT(kFile, m_KitChannel->setCallback(&SoundChannelInstance::KitChannelCallback));
    // The base frequency must be read before the parameters are applied, since UpdatePitch
    // multiplies by it.
    VR_AUDIO_REPORT(kFile, m_KitChannel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

// Volume, pitch and pause have no bits in the buffer, so they are sent from their members each
// time. Pause goes last, so a channel that is released here already has its other values.
void SoundChannelInstance::ApplyBufferedParameters()
{
    AssertMainThread("void SoundChannelInstance::ApplyBufferedParameters()");
    if (m_KitChannel == nullptr)
        return;
    m_Buffer.Apply(m_KitChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
    if (m_AudioSource)
        m_AudioSource->RefreshActiveEffects();
}

// Retries a position that SetPositionPCM could not set yet. The instance leaves the retry list
// once the position is accepted, when the bit was cleared elsewhere, or when the kit channel is
// gone; in that last case the position stays buffered for the next one.
void SoundChannelInstance::Update()
{
    if (m_KitChannel == nullptr || !(m_Buffer.flags & ParameterBuffer::kPositionPCM))
    {
        m_RetryLink.Unlink();
        return;
    }
    // The result is tested directly, not reported, so waiting on a stream makes no report per try.
    // Any result but ok leaves the bit and the link in place for another go.
    if (m_KitChannel->setPosition(m_Buffer.position_pcm, SoundKit::kTimeUnitPCM) == SoundKit::kResultOk)
    {
        m_Buffer.flags = uint16_t(m_Buffer.flags & ~ParameterBuffer::kPositionPCM);
        m_RetryLink.Unlink();
    }
}

// A pending instance is cut from its source and marked as stopped, but stays in the pending list
// and is not destroyed here.
void SoundChannelInstance::Stop()
{
    AssertMainThread("void SoundChannelInstance::Stop()");
    if (m_PendingLink.IsInList())
    {
        if (m_AudioSource)
        {
            SoundChannelOwner* source = m_AudioSource;
            m_AudioSource = nullptr;
            source->DropChannel(this);
        }
        m_StoppedWhilePending = true;
    }
    // This stays the last step: the end callback destroys the instance, so no member may be read
    // once the stop has been asked for.
    if (m_KitChannel)
        VR_AUDIO_REPORT(kFile, m_KitChannel->stop());
}

void SoundChannelInstance::UpdateVolume()
{
    if (m_KitChannel)
        VR_AUDIO_REPORT(kFile, m_KitChannel->setVolume(m_Volume));
}

void SoundChannelInstance::UpdatePitch()
{
    // The frequency is always worked out from the base, never from the current value, so repeated
    // updates do not add up. A base of 44100 with pitch 1.5 and Doppler 1 gives 66150.
    if (m_KitChannel)
        VR_AUDIO_REPORT(kFile, m_KitChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency));
}

void SoundChannelInstance::UpdatePauseState()
{
    if (m_KitChannel)
        VR_AUDIO_REPORT(kFile, m_KitChannel->setPaused(m_Paused));
}

// Stores the value; buffers it (bits and bit 15) without a kit channel, else
// clears its bits and returns true for the caller to send it.
#define VR_BUFFER_OR_SEND(word, bits)                                                                                  \
    if (m_KitChannel == nullptr)                                                                                       \
    {                                                                                                                  \
        m_Buffer.word = uint16_t(m_Buffer.word | (bits));                                                              \
        m_Buffer.flags = uint16_t(m_Buffer.flags | ParameterBuffer::kAny);                                             \
        return SoundKit::kResultOk;                                                                                    \
    }                                                                                                                  \
    m_Buffer.word = uint16_t(m_Buffer.word & ~(bits));

// Either pointer may be null, which leaves that stored vector alone and its bit unset. With a kit
// channel the pointers are passed on as they came, null included, whereas Apply sends both stored
// vectors.
int32_t SoundChannelInstance::set3DAttributes(const SoundKit::Vector* pos, const SoundKit::Vector* vel)
{
    AssertMainThread("SoundKit::Result SoundChannelInstance::set3DAttributes(const SoundKit::Vector *, const SoundKit::Vector *)");
    uint16_t bits = 0;
    if (pos)
    {
        m_Buffer.pos = *pos;
        bits = uint16_t(bits | ParameterBuffer::kPos);
    }
    if (vel)
    {
        m_Buffer.vel = *vel;
        bits = uint16_t(bits | ParameterBuffer::kVel);
    }
    // Without a kit channel the macro returns from the method here, which is why the line after it
    // can use m_KitChannel unchecked. The other setters rely on the same early return.
    VR_BUFFER_OR_SEND(flags3D, bits)
    return VR_AUDIO_REPORT(kFile, m_KitChannel->set3DAttributes(pos, vel));
}

int32_t SoundChannelInstance::set3DConeOrientation(SoundKit::Vector* orientation)
{
    AssertMainThread("SoundKit::Result SoundChannelInstance::set3DConeOrientation(SoundKit::Vector *)");
    if (orientation)
        m_Buffer.orientation = *orientation;
    VR_BUFFER_OR_SEND(flags3D, ParameterBuffer::kOrientation)
    return VR_AUDIO_REPORT(kFile, m_KitChannel->set3DConeOrientation(orientation));
}

int32_t SoundChannelInstance::set3DDopplerLevel(float level)
{
    AssertMainThread("SoundKit::Result SoundChannelInstance::set3DDopplerLevel(float)");
    m_Buffer.dopplerlevel = level;
    VR_BUFFER_OR_SEND(flags3D, ParameterBuffer::kDopplerLevel)
    return VR_AUDIO_REPORT(kFile, m_KitChannel->set3DDopplerLevel(level));
}

int32_t SoundChannelInstance::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    AssertMainThread("SoundKit::Result SoundChannelInstance::set3DMinMaxDistance(float, float)");
    // The raw values are stored and clamping is left to the send, so the buffer may hold a maximum
    // below the minimum.
    m_Buffer.minDist = minDistance;
    m_Buffer.maxDist = maxDistance;
    VR_BUFFER_OR_SEND(flags3D, ParameterBuffer::kMinDist | ParameterBuffer::kMaxDist)
    const float minimum = std::max(minDistance, 0.0f);
    return VR_AUDIO_REPORT(kFile, m_KitChannel->set3DMinMaxDistance(minimum, std::max(maxDistance, minimum)));
}

int32_t SoundChannelInstance::set3DPanLevel(float level)
{
    AssertMainThread("SoundKit::Result SoundChannelInstance::set3DPanLevel(float)");
    m_Buffer.panlevel = level;
    VR_BUFFER_OR_SEND(flags3D, ParameterBuffer::kPanLevel)
    return VR_AUDIO_REPORT(kFile, m_KitChannel->set3DPanLevel(ClampPanLevel(level)));
}

int32_t SoundChannelInstance::set3DSpread(float angle)
{
    AssertMainThread("SoundKit::Result SoundChannelInstance::set3DSpread(float)");
    m_Buffer.spread = angle;
    VR_BUFFER_OR_SEND(flags3D, ParameterBuffer::kSpread)
    return VR_AUDIO_REPORT(kFile, m_KitChannel->set3DSpread(ClampSpread(angle)));
}

int32_t SoundChannelInstance::setChannelGroup(SoundKit::ChannelGroup* group)
{
    AssertMainThread("SoundKit::Result SoundChannelInstance::setChannelGroup(SoundKit::ChannelGroup *)");
    // The buffer keeps the bare pointer, so while no kit channel is attached the group must stay
    // alive until Apply sends it.
    m_Buffer.group = group;
    VR_BUFFER_OR_SEND(flags3D, ParameterBuffer::kGroup)
    return VR_AUDIO_REPORT(kFile, m_KitChannel->setChannelGroup(group));
}

int32_t SoundChannelInstance::setDelay(SoundKit::DelayType type, uint32_t hi, uint32_t lo)
{
    AssertMainThread("SoundKit::Result SoundChannelInstance::setDelay(SoundKit::DelayType, unsigned int, unsigned int)");
    // The type indexes the delay arrays and sets the shift in DelayBits, so it must be checked
    // before either is used. A rejected type changes nothing.
    if (type < SoundKit::kDelayTypeDSPClockStart || type >= SoundKit::kDelayTypeCount)
        return SoundKit::kResultInvalidParam;
    m_Buffer.delayhi[type] = hi;
    m_Buffer.delaylo[type] = lo;
    VR_BUFFER_OR_SEND(flags, DelayBits(type))
    return VR_AUDIO_REPORT(kFile, m_KitChannel->setDelay(type, hi, lo));
}

int32_t SoundChannelInstance::setMute(bool mute)
{
    AssertMainThread("SoundKit::Result SoundChannelInstance::setMute(bool)");
    m_Buffer.mute = mute;
    VR_BUFFER_OR_SEND(flags, ParameterBuffer::kMute)
    return VR_AUDIO_REPORT(kFile, m_KitChannel->setMute(mute));
}

int32_t SoundChannelInstance::setPan(float pan)
{
    AssertMainThread("SoundKit::Result SoundChannelInstance::setPan(float)");
    m_Buffer.pan = pan;
    VR_BUFFER_OR_SEND(flags, ParameterBuffer::kPan)
    return VR_AUDIO_REPORT(kFile, m_KitChannel->setPan(pan));
}

int32_t SoundChannelInstance::setPriority(int32_t priority)
{
    AssertMainThread("SoundKit::Result SoundChannelInstance::setPriority(int)");
    m_Buffer.priority = priority;
    VR_BUFFER_OR_SEND(flags, ParameterBuffer::kPriority)
    return VR_AUDIO_REPORT(kFile, m_KitChannel->setPriority(priority));
}

int32_t SoundChannelInstance::setReverbProperties(const SoundKit::ReverbChannelProperties* properties)
{
    AssertMainThread("SoundKit::Result SoundChannelInstance::setReverbProperties(SoundKit::ReverbChannelProperties *)");
    if (properties == nullptr)
        return SoundKit::kResultInvalidParam;
    // The whole struct is copied, so the caller's may go away before the buffer is applied.
    m_Buffer.reverbproperties = *properties;
    VR_BUFFER_OR_SEND(flags, ParameterBuffer::kReverb)
    return VR_AUDIO_REPORT(kFile, m_KitChannel->setReverbProperties(properties));
}

// Seeks at once if it can, else leaves the position for Update. For a stream that is not ready the
// caller still gets ok, so ok does not prove that the seek has happened.
int32_t SoundChannelInstance::SetPositionPCM(uint32_t position)
{
    AssertMainThread("SoundKit::Result SoundChannelInstance::SetPositionPCM(unsigned int)");
    m_Buffer.position_pcm = position;
    // Clearing the bit here also cancels an older waiting seek. If 1000 is waiting and a seek to
    // 5000 succeeds, the next Update finds the bit clear and unlinks without sending anything.
    VR_BUFFER_OR_SEND(flags, ParameterBuffer::kPositionPCM)
    const int32_t result = m_KitChannel->setPosition(position, SoundKit::kTimeUnitPCM);
    if (result == SoundKit::kResultNotReady)
    {
        // The stream is not ready: the update retries it.
        m_Buffer.flags = uint16_t(m_Buffer.flags | ParameterBuffer::kAny | ParameterBuffer::kPositionPCM);
        if (SoundManager* manager = GetSoundManager())
            manager->m_PositionRetries.PushBack(m_RetryLink);
        return SoundKit::kResultOk;
    }
    return ReportKitResult(kFile, __LINE__, "result", result);
}

int32_t SoundChannelInstance::SetLoop(bool loop)
{
    AssertMainThread("SoundKit::Result SoundChannelInstance::SetLoop(bool)");
    m_Buffer.loop = loop;
    VR_BUFFER_OR_SEND(flags, ParameterBuffer::kLoop)
    return VR_AUDIO_REPORT(kFile, m_KitChannel->setMode(loop ? SoundKit::kModeLoopNormal : SoundKit::kModeLoopOff));
}

#undef VR_BUFFER_OR_SEND

// Answers from the buffer without asking the kit, which works because setDelay stores the value on
// both its paths. Either output pointer may be null.
int32_t SoundChannelInstance::getDelay(SoundKit::DelayType type, uint32_t* hi, uint32_t* lo) const
{
    AssertMainThread("SoundKit::Result SoundChannelInstance::getDelay(SoundKit::DelayType, unsigned int *, unsigned int *)");
    if (type < SoundKit::kDelayTypeDSPClockStart || type >= SoundKit::kDelayTypeCount)
        return SoundKit::kResultInvalidParam;
    if (hi)
        *hi = m_Buffer.delayhi[type];
    if (lo)
        *lo = m_Buffer.delaylo[type];
    return SoundKit::kResultOk;
}

int32_t SoundChannelInstance::get3DConeOrientation(SoundKit::Vector* orientation) const
{
    AssertMainThread("SoundKit::Result SoundChannelInstance::get3DConeOrientation(SoundKit::Vector *)");
    if (orientation)
        *orientation = m_Buffer.orientation;
    return SoundKit::kResultOk;
}

int32_t SoundChannelInstance::getReverbProperties(SoundKit::ReverbChannelProperties* properties)
{
    AssertMainThread("SoundKit::Result SoundChannelInstance::getReverbProperties(SoundKit::ReverbChannelProperties *)");
    if (properties == nullptr)
        return SoundKit::kResultInvalidParam;
    *properties = m_Buffer.reverbproperties;
    // With a kit channel its own answer replaces the buffered copy written above; without one that
    // copy is the result.
    if (m_KitChannel)
        return VR_AUDIO_REPORT(kFile, m_KitChannel->getReverbProperties(properties));
    return SoundKit::kResultOk;
}

// An instance without a kit channel counts as not playing, so a pending sound gives false here.
// The output pointer must not be null.
int32_t SoundChannelInstance::isPlaying(bool* playing) const
{
    AssertMainThread("SoundKit::Result SoundChannelInstance::isPlaying(bool *)");
    if (m_KitChannel == nullptr)
    {
        *playing = false;
        return SoundKit::kResultOk;
    }
    return VR_AUDIO_REPORT(kFile, m_KitChannel->isPlaying(playing));
}

int32_t SoundChannelInstance::isVirtual(bool* isVirtual) const
{
    AssertMainThread("SoundKit::Result SoundChannelInstance::isVirtual(bool *)");
    // Without a kit channel there is no real voice, so the answer is true, while isPlaying gives
    // false for the same instance.
    if (m_KitChannel == nullptr)
    {
        *isVirtual = true;
        return SoundKit::kResultOk;
    }
    return VR_AUDIO_REPORT(kFile, m_KitChannel->isVirtual(isVirtual));
}

// Handles the kit's events for a channel and, at its end, destroys the instance that owned it.
// Code that keeps a pointer to an instance must expect it to vanish at that point.
SoundKit::Result SoundChannelInstance::KitChannelCallback(SoundKit::Channel* channel, SoundKit::ChannelCallbackType type,
    void*, void*)
{
    void* userData = nullptr;
    if (channel == nullptr || channel->getUserData(&userData) != SoundKit::kResultOk)
        return SoundKit::kResultOk;
    SoundChannelInstance* self = SoundUserDataGeneric::OwnerOf<SoundChannelInstance>(userData);
    if (self == nullptr)
        return SoundKit::kResultOk;
    if (type == SoundKit::kChannelCallbackVirtualVoice)
    {
        if (self->m_AudioSource)
            self->m_AudioSource->RefreshActiveEffects();
        return SoundKit::kResultOk;
    }
    if (type != SoundKit::kChannelCallbackEnd)
        return SoundKit::kResultOk;
    if (self->m_AudioSource)
        self->m_AudioSource->RefreshActiveEffects();
    // Cut both ways before the teardown: a later callback for this kit channel finds no owner, and
    // the instance no longer reaches a channel that has ended.
    channel->setUserData(nullptr);
    self->m_KitChannel = nullptr;
    // Only streams with a non-zero resource size are handed back to their clip. This must come
    // before the destructor, which releases the sound handle it needs.
    if (SoundHandle::Instance* instance = self->m_SoundHandle.GetInstance())
        if ((instance->m_Mode & SoundKit::kModeCreateStream) && instance->m_Resource.m_Size != 0)
            if (SampleClip* clip = instance->GetClip())
                clip->ReleaseFinishedStream(self->m_SoundHandle);
    // Destructor and free are separate steps, so the instance must have been allocated under
    // kMemAudio. The destructor also detaches the source and all list links; self must not be used
    // after this.
    self->~SoundChannelInstance();
    FreeMemory(self, kMemAudio);
    return SoundKit::kResultOk;
}
