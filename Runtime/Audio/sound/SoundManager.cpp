/*
 * Wraps kit sounds in instances that are reached through counted weak records, and files those
 * instances in manager lists for loading, loaded and disposed sounds. GetHandle opens a resource
 * and IntegrateKitSound files the result; Update then polls the sounds still opening, starts the
 * plays that waited for them and destroys the disposed ones. Disposing a sound clears its record's
 * target, so handles that outlive it read null instead of a dangling pointer. Dispose only queues
 * the instance; a later Update destroys it once its open has finished or failed. The manager is
 * reached from the main thread only, and loads, waiting plays and queued releases advance only
 * while Update is being called.
 */
#include "Runtime/Audio/sound/SoundManager.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioKitReport.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace
{
const char kFile[] = "Runtime/Audio/sound/SoundManager";
const int32_t kPrimedCompressionFormat = 7;
const uint32_t kPrimingSamples = 2112;

// The primary template has no body on purpose: using an owner type without a specialization below
// fails to compile. Each specialization needs its own distinct name, since the tag that tells
// owners apart is hashed from it.
template<class T>
struct UserDataType;
template<>
struct UserDataType<SoundHandle::Instance>
{
    static constexpr const char* kName =
        "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";
};
template<>
struct UserDataType<SoundChannelInstance>
{
    static constexpr const char* kName =
        "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";
};

// Hashes the name once per type, on first use, and returns the stored value afterwards.
template<class T>
uint32_t TagOf()
{
    static const uint32_t tag = CRC32::OfString(UserDataType<T>::kName);
    return tag;
}

// Unlike GetSoundManager this has no thread check. It answers null when there is no audio manager,
// which the callers that create or play sounds turn into kResultNotInitialized.
SoundKit::System* KitSystem()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetKitSystem() : nullptr;
}

// A sub-sound of the container, or null when it has none.
SoundKit::Sound* GetSubSound(SoundKit::Sound* container, int32_t index)
{
    int32_t count = 0;
    if (container->getNumSubSounds(&count) != SoundKit::kResultOk || count <= 0)
        return nullptr;
    SoundKit::Sound* sub = nullptr;
    if (container->getSubSound(index, &sub) != SoundKit::kResultOk)
        return nullptr;
    return sub;
}

// Decides which pointer owns the kit object. With a sub-sound, m_FSB keeps the container and
// m_Sound points into it; without one, m_Sound takes the container over and m_FSB becomes null.
// The destructor relies on this to release just one of the two.
void ResolveSubSound(SoundHandle::Instance& instance)
{
    if (SoundKit::Sound* sub = instance.m_FSB ? GetSubSound(instance.m_FSB, instance.m_SubsoundIndex) : nullptr)
        instance.m_Sound = sub;
    else
    {
        instance.m_Sound = instance.m_FSB;
        instance.m_FSB = nullptr;
    }
}

// The three outcomes of a failed play, logged with the clip as context.
void ReportPlayFailure(int32_t result, int32_t clipID)
{
    if (result == SoundKit::kResultChannelAlloc)
        DebugLogMessage("Ran out of virtual channels. Sound will not be played.", 0, kFile, __LINE__, kLogModeWarning,
            clipID);
    else if (result == SoundKit::kResultNotReady)
        DebugLogMessage(FormatString("Streaming system overload -- deferring playback. SoundKit Error: %s",
                            SoundKit::ErrorString(result))
                            .c_str(),
            0, kFile, __LINE__, kLogModeWarning, clipID);
    else
        DebugLogMessage(FormatString("Sound could not be played. SoundKit Error: %s", SoundKit::ErrorString(result)).c_str(),
            0, kFile, __LINE__, kLogModeError, clipID);
}
} // namespace

template<class T>
SoundUserDataGeneric SoundUserDataGeneric::Of(T* owner)
{
    return SoundUserDataGeneric{ TagOf<T>(), owner, UserDataType<T>::kName };
}

// Turns the untyped pointer stored in a kit object back into its owner. The pointer must be null
// or point to a SoundUserDataGeneric, because the tag is read through it; a record tagged for the
// other owner type yields null rather than a wrong cast.
template<class T>
T* SoundUserDataGeneric::OwnerOf(void* userData)
{
    const SoundUserDataGeneric* record = static_cast<const SoundUserDataGeneric*>(userData);
    if (record == nullptr || record->tag != TagOf<T>() || record->owner == nullptr)
        return nullptr;
    return static_cast<T*>(record->owner);
}

// The template bodies live in this source file, so other files can link only to the instantiations
// listed here. A new owner type needs a UserDataType specialization as well as its own pair of
// lines.
template SoundUserDataGeneric SoundUserDataGeneric::Of<SoundHandle::Instance>(SoundHandle::Instance*);
template SoundUserDataGeneric SoundUserDataGeneric::Of<SoundChannelInstance>(SoundChannelInstance*);
template SoundHandle::Instance* SoundUserDataGeneric::OwnerOf<SoundHandle::Instance>(void*);
template SoundChannelInstance* SoundUserDataGeneric::OwnerOf<SoundChannelInstance>(void*);

// ---- Reports and the main-thread check ----

int32_t ReportKitResult(const char* file, int line, const char* callText, int32_t result)
{
    // Logs failures only and hands the result back unchanged, so a call can be reported and tested
    // in one expression, as GetLengthMS does. The file and line are the caller's, not this
    // function's.
    if (result != SoundKit::kResultOk)
        DebugLogMessage(FormatString("%s(%d) : Error executing %s (%s)", file, line, callText, SoundKit::ErrorString(result))
                            .c_str(),
            0, file, line, kLogModeError);
    return result;
}

// The check is not limited to debug builds: a call from another thread logs the signature and then
// ends the process.
void AssertMainThread(const char* signature)
{
    if (Thread::CurrentThreadIsMainThread())
        return;
    const core::string message = FormatString("Function %s may only be called from main thread!", signature);
    DebugLogMessage(message.c_str(), 0, kFile, __LINE__, kLogModeError);
    // A coding error: the process ends here, saying why where a crash report reads.
    std::fprintf(stderr, "%s\n", message.c_str());
    // abort does not promise to flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

// Aborts off the main thread. This rule spreads to whatever reaches the manager through here:
// creating channels, disposing a sound, and dropping the last handle to a loaded one.
SoundManager* GetSoundManager()
{
    AssertMainThread("SoundManager *GetSoundManager()");
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetSoundManager() : nullptr;
}

// ---- SoundHandle ----

SoundHandle::SoundHandle(Instance* instance) : m_Record(instance ? instance->m_WeakRecord : nullptr)
{
    // A disposed instance has already given up its record, so a handle built from it is simply
    // empty.
    if (m_Record)
        m_Record->AddRef();
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Record(other.m_Record)
{
    if (m_Record)
        m_Record->AddRef();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    if (other.m_Record)
        other.m_Record->AddRef();
    Drop();
    m_Record = other.m_Record;
    return *this;
}

SoundHandle::~SoundHandle()
{
    Drop();
}

void SoundHandle::Drop()
{
    AudioWeakRecord<Instance>* record = m_Record;
    m_Record = nullptr;
    if (record == nullptr)
        return;
    // The instance is read before the reference is given back, since the record may go with its
    // last reference. The order also matters for the check that follows: ReleaseIfNotReferenced
    // has to see the count without this handle in it.
    Instance* instance = record->Get();
    record->Release();
    if (instance)
        instance->ReleaseIfNotReferenced();
}

void SoundHandle::Release()
{
    Drop();
}

bool SoundHandle::IsNull() const
{
    return GetInstance() == nullptr;
}

SoundHandle::Instance* SoundHandle::GetInstance() const
{
    return m_Record ? m_Record->Get() : nullptr;
}

// Returns null for an empty handle or a disposed sound, so test IsNull before calling through it.
SoundHandleAPI* SoundHandle::operator->() const
{
    AssertMainThread("SoundHandleAPI *SoundHandle::operator->() const");
    return GetInstance();
}

// Passes itself by reference because the instance may repoint this handle to a newly opened
// sibling. An empty handle or a failed sound gives an empty channel.
SoundChannel SoundHandle::CreateChannel(bool paused)
{
    Instance* instance = GetInstance();
    if (instance == nullptr || instance->m_LoadState == kLoadStateFailed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

// The cast down is valid only because the API object is the base part of a SoundHandle::Instance,
// which is what operator-> hands out.
SoundHandle::LoadState SoundHandleAPI::GetLoadState() const
{
    return static_cast<const SoundHandle::Instance*>(this)->m_LoadState;
}

float SoundHandleAPI::GetLengthMS() const
{
    const SoundHandle::Instance* self = static_cast<const SoundHandle::Instance*>(this);
    // A sound that is still opening reports 0, the same value as a failed query, so 0 does not
    // mean that the clip is empty.
    if (self->m_LoadState != SoundHandle::kLoadStateLoaded || self->m_Sound == nullptr)
        return 0.0f;
    uint32_t length = 0;
    if (VR_AUDIO_REPORT(kFile, self->m_Sound->getLength(&length, SoundKit::kTimeUnitMs)) != SoundKit::kResultOk)
        return 0.0f;
    return float(length);
}

// ---- SoundChannel ----

SoundChannel::SoundChannel(SoundChannelInstance* instance) : m_Record(instance ? instance->m_WeakRecord : nullptr)
{
    if (m_Record)
        m_Record->AddRef();
}

SoundChannel::SoundChannel(const SoundChannel& other) : m_Record(other.m_Record)
{
    if (m_Record)
        m_Record->AddRef();
}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    // The new reference is taken before the old one is released, so assigning a channel to itself
    // cannot drop the count to zero in between.
    if (other.m_Record)
        other.m_Record->AddRef();
    if (m_Record)
        m_Record->Release();
    m_Record = other.m_Record;
    return *this;
}

SoundChannel::~SoundChannel()
{
    // Letting go of a channel reference neither stops nor destroys the channel instance; only the
    // record's count falls. This differs from SoundHandle, whose last drop can dispose the sound.
    if (m_Record)
        m_Record->Release();
}

// The new instance belongs to no list yet. The caller has to link it into the sound's lists or
// destroy it, as Instance::CreateChannel does on a failed play.
SoundChannel SoundChannel::Create(const SoundHandle& handle, bool paused)
{
    SoundChannelInstance* instance = new (kMemAudio, 16, kFile, __LINE__) SoundChannelInstance(handle, paused);
    return SoundChannel(instance);
}

SoundChannelInstance* SoundChannel::operator->() const
{
    AssertMainThread("SoundChannelInstance *SoundChannel::operator->() const");
    return Get();
}

SoundChannelInstance* SoundChannel::Get() const
{
    return m_Record ? m_Record->Get() : nullptr;
}

// ---- Sound instances ----

SoundHandle::Instance::Instance(SampleClip* clip, uint32_t mode, SoundHandle::LoadState state)
    : m_UserData(SoundUserDataGeneric::Of(this)), m_LoadState(state), m_Mode(mode), m_SiblingPrev(this),
      m_SiblingNext(this), m_WeakRecord(new AudioWeakRecord<Instance>(this))
{
    // The clip is held through its weak record, so a sound does not keep its clip alive; GetClip
    // answers null once the clip is gone, and log messages then carry the id 0.
    if (clip && clip->m_WeakRecord)
    {
        m_Clip = clip->m_WeakRecord;
        m_Clip->AddRef();
    }
}

SoundHandle::Instance::~Instance()
{
    // Channels let go of their handles below; none may queue this instance again.
    m_Disposed = true;
    // The loop takes the first channel again on every round instead of walking on, because
    // destroying a channel takes its node out of the list. It ends when no channel is left.
    while (AudioListNode<SoundChannelInstance>* node = m_ChannelInstances.First())
    {
        SoundChannelInstance* channel = node->owner;
        // A channel that has no kit channel, or was stopped while it waited, will get no end
        // callback, so it is destroyed here.
        if (channel->m_StoppedWhilePending || channel->m_KitChannel == nullptr)
        {
            channel->~SoundChannelInstance();
            FreeMemory(channel, kMemAudio);
        }
        else
        {
            // The kit's end callback destroys the channel instance.
            SoundKit::Channel* kit = channel->m_KitChannel;
            kit->stop();
            // The callback may already have destroyed the channel, so the node is only compared,
            // never read. If it is still first, no callback removed it, and destroying it here
            // keeps the loop from running forever.
            if (node == m_ChannelInstances.First())
            {
                channel->~SoundChannelInstance();
                FreeMemory(channel, kMemAudio);
            }
        }
    }
    if (m_WeakRecord)
    {
        // Handles may outlive the instance. Clearing the target makes them read null, and the
        // record itself lives on until the last of them releases it.
        m_WeakRecord->target = nullptr;
        m_WeakRecord->Release();
        m_WeakRecord = nullptr;
    }
    LeaveSiblingRing();
    // When a container exists, m_Sound is a sub-sound obtained from it, so only the container is
    // released. Otherwise m_Sound is the object that was created.
    if (m_FSB)
        VR_AUDIO_REPORT(kFile, m_FSB->release());
    else if (m_Sound)
        VR_AUDIO_REPORT(kFile, m_Sound->release());
    if (m_Clip)
        m_Clip->Release();
    m_PendingChannels.Clear();
    m_ManagerLink.Unlink();
}

SampleClip* SoundHandle::Instance::GetClip() const
{
    return m_Clip ? m_Clip->Get() : nullptr;
}

int32_t SoundHandle::Instance::GetClipInstanceID() const
{
    SampleClip* clip = GetClip();
    return clip ? clip->GetInstanceID() : 0;
}

// Joins the two neighbours and leaves this instance as a ring of one. With a ring of A, C, B,
// removing C links A directly to B. A second call only rewrites the links to itself, which is why
// Dispose and the destructor can both make it.
void SoundHandle::Instance::LeaveSiblingRing()
{
    m_SiblingPrev->m_SiblingNext = m_SiblingNext;
    m_SiblingNext->m_SiblingPrev = m_SiblingPrev;
    m_SiblingPrev = m_SiblingNext = this;
}

// Advances the load by at most one step per call: loading, then loading the sub-sound, then
// loaded, with failed reachable from both loading states. A plain sound without sub-sounds goes
// from loading to loaded directly. Calls in the loaded or failed state do nothing.
void SoundHandle::Instance::UpdateLoadState()
{
    SoundKit::OpenState state = SoundKit::kOpenStateLoading;
    if (m_LoadState == kLoadStateLoading)
    {
        if (m_FSB == nullptr || m_FSB->getOpenState(&state, nullptr, nullptr) != SoundKit::kResultOk)
        {
            if (m_FSB && state == SoundKit::kOpenStateError)
                m_LoadState = kLoadStateFailed;
            else if (m_FSB)
            {
                // A failed open answers its error; the state tells it apart from a kit fault.
                SoundKit::OpenState again = SoundKit::kOpenStateLoading;
                // The query is repeated with a fresh variable, and only a reported error state
                // marks the load as failed. Any other fault leaves the state alone, so the next
                // update asks again.
                m_FSB->getOpenState(&again, nullptr, nullptr);
                if (again == SoundKit::kOpenStateError)
                    m_LoadState = kLoadStateFailed;
            }
            return;
        }
        if (state == SoundKit::kOpenStateReady)
        {
            SoundKit::Sound* sub = GetSubSound(m_FSB, m_SubsoundIndex);
            if (sub)
            {
                m_Sound = sub;
                m_LoadState = kLoadStateLoadingSubsound;
            }
            else
            {
                // No sub-sound was found, so the container is itself the playable sound. Ownership
                // moves to m_Sound, and m_FSB is cleared so that the destructor does not treat it
                // as a container.
                m_Sound = m_FSB;
                m_FSB = nullptr;
                VR_AUDIO_REPORT(kFile, m_Sound->setUserData(&m_UserData));
                m_LoadState = kLoadStateLoaded;
            }
        }
        else if (state == SoundKit::kOpenStateError)
            m_LoadState = kLoadStateFailed;
    }
    else if (m_LoadState == kLoadStateLoadingSubsound)
    {
        // A failed query counts only when the state is an error; otherwise the sound stays in this
        // state and is polled again.
        if (m_Sound->getOpenState(&state, nullptr, nullptr) != SoundKit::kResultOk && state != SoundKit::kOpenStateError)
            return;
        if (state == SoundKit::kOpenStateReady)
        {
            // The user data is set on the sub-sound, because the record given at creation went to
            // the container.
            VR_AUDIO_REPORT(kFile, m_Sound->setUserData(&m_UserData));
            m_LoadState = kLoadStateLoaded;
        }
        else if (state == SoundKit::kOpenStateError)
            m_LoadState = kLoadStateFailed;
    }
}

// Plays at once when the sound is loaded and otherwise parks the channel until Update finishes the
// load. The result can be empty, and the handle passed in may point to a different instance
// afterwards.
SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    if (m_LoadState == kLoadStateFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        DebugLogMessage("Error: Trying to play disposed sound!\n", 0, kFile, __LINE__, kLogModeError);
        return SoundChannel();
    }
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return SoundChannel();
    // With this flag the first play uses the instance itself; a play made while it still has
    // channels opens the resource again as a separate instance.
    if ((m_Flags & SoundHandleFlags::kNewInstancePerPlay) && !m_ChannelInstances.Empty())
    {
        SoundHandle extra = manager->GetHandle(m_Resource, m_SubsoundIndex, m_Mode, m_Flags, GetClip());
        Instance* instance = extra.GetInstance();
        if (instance == nullptr)
            return SoundChannel();
        // Inserts the new instance right after this one. In a ring of A and B, a second play on A
        // gives A, C, B. The new links are set first, because m_SiblingNext is still needed to
        // reach the old neighbour.
        instance->m_SiblingNext = m_SiblingNext;
        instance->m_SiblingPrev = this;
        m_SiblingNext->m_SiblingPrev = instance;
        m_SiblingNext = instance;
        if (instance->m_LoadState == kLoadStateFailed)
        {
            instance->Dispose();
            return SoundChannel();
        }
        // The caller's handle now follows the new instance, so later calls through it address the
        // sound that was just played.
        handle = extra;
        // This goes one level deep at most: the new instance has no channels yet, so the branch
        // above is not taken again.
        if (instance->m_LoadState == kLoadStateLoaded)
            return instance->CreateChannel(handle, paused);
        SoundChannel channel = SoundChannel::Create(handle, paused);
        instance->m_PendingChannels.PushBack(channel.Get()->m_PendingLink);
        instance->m_ChannelInstances.PushBack(channel.Get()->m_InstanceLink);
        return channel;
    }
    if (m_LoadState == kLoadStateLoaded)
    {
        SoundChannel channel = SoundChannel::Create(handle, paused);
        SoundChannelInstance* instance = channel.Get();
        SoundKit::Channel* kit = nullptr;
        const int32_t result = KitSystem() ? int32_t(KitSystem()->playSound(SoundKit::kChannelFree, m_Sound, true, &kit))
                                           : int32_t(SoundKit::kResultNotInitialized);
        if (result == SoundKit::kResultOk)
        {
            instance->SetKitChannel(kit);
            m_ChannelInstances.PushBack(instance->m_InstanceLink);
            return channel;
        }
        ReportPlayFailure(result, GetClipInstanceID());
        if (result == SoundKit::kResultNotReady)
        {
            m_PendingChannels.PushBack(instance->m_PendingLink);
            m_ChannelInstances.PushBack(instance->m_InstanceLink);
            return channel;
        }
        // The channel was not linked into any list yet. Objects made with the memory-label form of
        // new are torn down by an explicit destructor call followed by FreeMemory with the same
        // label.
        instance->~SoundChannelInstance();
        FreeMemory(instance, kMemAudio);
        return SoundChannel();
    }
    // The channel goes into two lists: the pending one lets Update start it after the load, and
    // the instance one lets Dispose and the destructor find it.
    SoundChannel channel = SoundChannel::Create(handle, paused);
    m_PendingChannels.PushBack(channel.Get()->m_PendingLink);
    m_ChannelInstances.PushBack(channel.Get()->m_InstanceLink);
    return channel;
}

void SoundHandle::Instance::Dispose()
{
    if (m_Disposed)
        return;
    // Stopping channels can drop other handles to this sound. This extra handle keeps the count
    // above one, so ReleaseIfNotReferenced cannot dispose the instance in the middle of the loop.
    // When it goes out of scope the target is already null, so it triggers nothing either.
    SoundHandle self(this);
    m_ChannelInstances.ForEach([](SoundChannelInstance& channel) { channel.Stop(); });
    // Handles read null from now on; the record lives while they hold it.
    if (m_WeakRecord)
    {
        m_WeakRecord->target = nullptr;
        m_WeakRecord->Release();
        m_WeakRecord = nullptr;
    }
    LeaveSiblingRing();
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
    else
        m_Disposed = true;
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    // The instance holds one reference to its own record, so a count of 1 means that no handle is
    // left.
    if (m_Disposed || m_WeakRecord == nullptr || m_WeakRecord->RefCount() != 1)
        return;
    // A sound that is still opening is left alone. Update makes the same check on the count when
    // the load completes, and disposes failed sounds itself.
    if (m_LoadState != kLoadStateLoaded && m_LoadState != kLoadStateFailed)
        return;
    if (SoundManager* manager = GetSoundManager())
    {
        // The target is cleared before queueing, so a disposed sound can no longer be reached
        // through its record.
        m_WeakRecord->target = nullptr;
        m_WeakRecord->Release();
        m_WeakRecord = nullptr;
        LeaveSiblingRing();
        manager->DisposeSound(this);
    }
}

bool SoundHandle::Instance::StartPendingChannel(SoundChannelInstance& channel, bool& tried)
{
    // Set before the play is attempted, so a failed start counts as well. Update uses it to tell a
    // sound that someone wanted to hear from one whose plays were all stopped.
    tried = true;
    SoundKit::Channel* kit = nullptr;
    SoundKit::System* system = KitSystem();
    const int32_t result =
        system ? int32_t(system->playSound(SoundKit::kChannelFree, m_Sound, true, &kit)) : int32_t(SoundKit::kResultNotInitialized);
    if (result != SoundKit::kResultOk)
    {
        ReportPlayFailure(result, GetClipInstanceID());
        return false;
    }
    channel.SetKitChannel(kit);
    // Settings made while the channel had no kit channel were only stored. They are applied now,
    // followed by the volume, with the pause state last.
    channel.ApplyBufferedParameters();
    channel.UpdateVolume();
    channel.UpdatePauseState();
    channel.m_PendingLink.Unlink();
    return true;
}

// ---- Kit sound creation ----

int32_t CreateKitSound(SoundHandle::Instance** out, const char* name, uint32_t mode, SampleClip* clip, uint32_t length,
    uint32_t fileOffset, SoundKit::CreateSoundExInfo* exInfo)
{
    if (out == nullptr)
        return SoundKit::kResultInvalidParam;
    *out = nullptr;
    SoundKit::System* system = KitSystem();
    if (system == nullptr)
        return SoundKit::kResultNotInitialized;
    if (length > kMaxAudioResourceBytes)
    {
        DebugLogMessage(FormatString("Error: Cannot create SoundKit::Sound instance for resource %s, (%s)", name,
                            "its size is over the limit")
                            .c_str(),
            0, kFile, __LINE__, kLogModeError);
        return SoundKit::kResultMemory;
    }
    SoundKit::CreateSoundExInfo own{};
    const bool builtIn = exInfo == nullptr;
    if (builtIn)
    {
        own.cbSize = sizeof(own);
        own.length = length;
        own.fileOffset = fileOffset;
        // The sound bank type is suggested for blocking opens only. If that guess is rejected with
        // a format error, the retry below lets the kit detect the type.
        if (!(mode & SoundKit::kModeNonBlocking))
            own.suggestedSoundType = SoundKit::kSoundTypeSoundBank;
        exInfo = &own;
    }
    SoundHandle::Instance* instance = new (kMemAudio, 16, kFile, __LINE__) SoundHandle::Instance(
        clip, mode, (mode & SoundKit::kModeNonBlocking) ? SoundHandle::kLoadStateLoading : SoundHandle::kLoadStateLoadingSubsound);
    // The kit keeps this address, so the record must live as long as the sound; it is a member of
    // the heap-allocated instance for that reason.
    exInfo->userData = &instance->m_UserData;
    SoundKit::Sound* sound = nullptr;
    int32_t result = system->createSound(name, mode, exInfo, &sound);
    // Only the locally built info is retried. A caller's own info is not altered to try another
    // type.
    if (result == SoundKit::kResultFormat && builtIn)
    {
        own.suggestedSoundType = SoundKit::kSoundTypeUnknown;
        result = system->createSound(name, mode, exInfo, &sound);
    }
    if (result != SoundKit::kResultOk)
    {
        // For in-memory data the name argument can be raw bytes, and with user callbacks it need
        // not name a file, so the log prints a fixed word instead.
        const bool fromMemory = (mode & SoundKit::kModeOpenMemory) != 0 || exInfo->userOpen != nullptr;
        DebugLogMessage(FormatString("Error: Cannot create SoundKit::Sound instance for resource %s, (%s)",
                            fromMemory ? "(memory)" : name, SoundKit::ErrorString(result))
                            .c_str(),
            0, kFile, __LINE__, kLogModeError);
        instance->~Instance();
        FreeMemory(instance, kMemAudio);
        return result;
    }
    // The new sound is stored as a container at first. Whether it holds sub-sounds is found out
    // later, by ResolveSubSound for blocking opens or UpdateLoadState for the others.
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    *out = instance;
    return SoundKit::kResultOk;
}

// ---- SoundManager ----

SoundManager::SoundManager() = default;

SoundManager::~SoundManager()
{
    SoundKit::System* system = KitSystem();
    // Sounds still opening cannot be released: wait for them, within the flush limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(m_FlushLimit);
    while (!m_Loading.Empty() && std::chrono::steady_clock::now() < deadline)
    {
        // Update polls the open states and the kit's own update drives its work; both are repeated
        // until the loading list empties or the deadline passes.
        Update();
        if (system)
            system->update();
        if (!m_Loading.Empty())
            Thread::Sleep(0.01);
    }
    m_Loaded.ForEach([](SoundHandle::Instance& instance) { instance.Dispose(); });
    // This wait computes a deadline of its own, so shutdown can take about twice the flush limit:
    // once for loading sounds and once for disposed ones.
    FlushDisposedSounds();
    // Whatever still hangs (a sound that never finished opening) goes with the
    // kit system, which releases every object it made.
    auto destroy = [](SoundHandle::Instance& instance) {
        instance.~Instance();
        FreeMemory(&instance, kMemAudio);
    };
    m_Disposed.ForEach(destroy);
    m_Loading.ForEach(destroy);
    // Sounds that could not be queued (the manager already left its table slot
    // at shutdown) are released here all the same.
    m_Loaded.ForEach(destroy);
    m_Channels.Clear();
    m_PositionRetries.Clear();
    m_ModifiedClips.Clear();
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int32_t subsoundIndex, uint32_t mode,
    uint32_t handleFlags, SampleClip* clip)
{
    SoundHandle::Instance* instance = nullptr;
    // Both values are narrowed to 32 bits below. An offset of 0x100000000 would wrap to 0 and open
    // the wrong data, so it is refused here.
    if (resource.m_Size > kMaxAudioResourceBytes || resource.m_Offset > 0xffffffffull)
    {
        DebugLogMessage(FormatString("Error: Cannot create SoundKit::Sound instance for resource %s, (%s)",
                            resource.m_Source.c_str(), "its size is over the limit")
                            .c_str(),
            0, kFile, __LINE__, kLogModeError, clip ? clip->GetInstanceID() : 0);
        return SoundHandle();
    }
    if (CreateKitSound(&instance, resource.m_Source.c_str(), mode, clip, uint32_t(resource.m_Size),
            uint32_t(resource.m_Offset), nullptr) != SoundKit::kResultOk)
        return SoundHandle();
    return IntegrateKitSound(instance, resource, handleFlags, subsoundIndex, SoundHandle::kLoadStateLoading);
}

int32_t SoundManager::CreateSoundInternal(const char* nameOrData, uint32_t mode, SoundKit::CreateSoundExInfo* exInfo,
    SoundHandle& out, uint32_t handleFlags, SampleClip* clip)
{
    SoundKit::System* system = KitSystem();
    if (system == nullptr)
    {
        out = SoundHandle();
        return SoundKit::kResultNotInitialized;
    }
    // The instance starts out as loaded and its sound goes straight into m_Sound, so no sub-sound
    // is looked up. On failure the output handle is emptied.
    SoundHandle::Instance* instance =
        new (kMemAudio, 16, kFile, __LINE__) SoundHandle::Instance(clip, mode, SoundHandle::kLoadStateLoaded);
    if (exInfo)
        exInfo->userData = &instance->m_UserData;
    SoundKit::Sound* sound = nullptr;
    const int32_t result = system->createSound(nameOrData, mode, exInfo, &sound);
    if (result != SoundKit::kResultOk)
    {
        instance->~Instance();
        FreeMemory(instance, kMemAudio);
        out = SoundHandle();
        return result;
    }
    instance->m_Sound = sound;
    out = IntegrateKitSound(instance, StreamedResource(), handleFlags, -1, SoundHandle::kLoadStateLoaded);
    return SoundKit::kResultOk;
}

SoundHandle SoundManager::GetHandleFromKitSound(SoundHandle::Instance* instance, uint32_t handleFlags, SampleClip* clip)
{
    (void)clip;
    if (instance == nullptr || (instance->m_Sound == nullptr && instance->m_FSB == nullptr))
        return SoundHandle();
    SoundKit::Sound* sound = instance->m_Sound ? instance->m_Sound : instance->m_FSB;
    // If another loaded instance already wraps the same kit sound, a handle to that one is
    // returned and the instance passed in is not filed in any list.
    for (AudioListNode<SoundHandle::Instance>* node = m_Loaded.head.next; node != &m_Loaded.head; node = node->next)
        if (node->owner != instance && node->owner->m_Sound == sound)
            return SoundHandle(node->owner);
    // Puts the sound back in the container slot so that it takes the same sub-sound resolution as
    // a freshly opened one.
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    return IntegrateKitSound(instance, StreamedResource(), handleFlags, -1, SoundHandle::kLoadStateLoading);
}

SoundHandle SoundManager::IntegrateKitSound(SoundHandle::Instance* instance, const StreamedResource& resource,
    uint32_t handleFlags, int32_t subsoundIndex, SoundHandle::LoadState state)
{
    // Must be set before ResolveSubSound, which reads it to choose the sub-sound.
    instance->m_SubsoundIndex = subsoundIndex;
    // A blocking open has finished by the time createSound returns, so the sub-sound is resolved
    // now and the instance skips the loading list.
    if (state == SoundHandle::kLoadStateLoading && !(instance->m_Mode & SoundKit::kModeNonBlocking))
    {
        ResolveSubSound(*instance);
        state = SoundHandle::kLoadStateLoaded;
    }
    instance->m_Flags = handleFlags;
    instance->m_LoadState = state;
    instance->m_Resource = resource;
    // For a non-blocking open m_Sound is still null here, and UpdateLoadState sets the user data
    // later.
    if (instance->m_Sound)
        VR_AUDIO_REPORT(kFile, instance->m_Sound->setUserData(&instance->m_UserData));
    if (state == SoundHandle::kLoadStateLoaded)
        m_Loaded.PushBack(instance->m_ManagerLink);
    else
        m_Loading.PushBack(instance->m_ManagerLink);
    // Data of compression format 7 begins with priming samples: the loop leaves them out.
    const SampleClip* clip = instance->GetClip();
    SoundKit::Sound* sound = instance->m_FSB ? instance->m_FSB : instance->m_Sound;
    if (clip != nullptr && sound != nullptr && clip->m_CompressionFormat == kPrimedCompressionFormat)
    {
        // The end is counted from the start of the data, so the priming samples are added to it. A
        // clip of 1 second at 44100 Hz loops from 2112 to 44100 + 2112 = 46212.
        const uint32_t end = uint32_t(clip->m_Length * float(clip->m_Frequency) + float(kPrimingSamples));
        VR_AUDIO_REPORT(kFile, sound->setLoopPoints(kPrimingSamples, SoundKit::kTimeUnitPCM, end, SoundKit::kTimeUnitPCM));
    }
    // The returned handle may be the only one: if the caller drops it, a loaded sound is disposed
    // at once, while one still opening is judged by Update.
    return SoundHandle(instance);
}

void SoundManager::UpdateChannels()
{
    m_PositionRetries.ForEach([](SoundChannelInstance& channel) { channel.Update(); });
}

void SoundManager::Update()
{
    UpdateChannels();
    // The callback moves the current instance to another list, so this code depends on ForEach
    // coping with the removal of the element it is visiting.
    m_Loading.ForEach([this](SoundHandle::Instance& instance) {
        ++instance.m_UpdateCount;
        instance.UpdateLoadState();
        if (instance.m_LoadState == SoundHandle::kLoadStateLoaded)
        {
            // Read before the loop, which unlinks stopped and started channels and can leave the
            // list empty.
            const bool hadPending = !instance.m_PendingChannels.Empty();
            bool anyTried = false;
            instance.m_PendingChannels.ForEach([&](SoundChannelInstance& channel) {
                if (channel.m_StoppedWhilePending)
                    channel.m_PendingLink.Unlink();
                else
                {
                    bool tried = false;
                    instance.StartPendingChannel(channel, tried);
                    anyTried = anyTried || tried;
                }
            });
            // A sound whose plays were all stopped, or whose last handle went
            // while it opened, is not kept.
            const bool unreferenced = instance.m_WeakRecord && instance.m_WeakRecord->RefCount() == 1;
            // With two waiting plays that were both stopped, hadPending is true and anyTried
            // false, so the sound is disposed. With one stopped and one started it is kept. With
            // no waiting plays it is kept only while a handle remains.
            if ((hadPending && !anyTried) || (!hadPending && unreferenced))
                instance.Dispose();
            else
                m_Loaded.PushBack(instance.m_ManagerLink);
        }
        else if (instance.m_LoadState == SoundHandle::kLoadStateFailed)
            instance.Dispose();
    });
    // A disposed sound that is still opening is polled instead of destroyed. If the kit is ready
    // each time, a sound with a container needs three passes: to the sub-sound, to loaded, then
    // destruction.
    m_Disposed.ForEach([](SoundHandle::Instance& instance) {
        if (instance.m_LoadState == SoundHandle::kLoadStateLoaded || instance.m_LoadState == SoundHandle::kLoadStateFailed)
        {
            instance.~Instance();
            FreeMemory(&instance, kMemAudio);
        }
        else
            instance.UpdateLoadState();
    });
}

void SoundManager::FlushDisposedSounds()
{
    SoundKit::System* system = KitSystem();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(m_FlushLimit);
    while (!m_Disposed.Empty())
    {
        // This is the full Update, not just the disposed part, so flushing can also complete other
        // loads and start their waiting plays.
        Update();
        if (system)
            system->update();
        if (m_Disposed.Empty())
            break;
        // Checked after a pass has been made, so even a limit of 0 gives every queued sound one
        // attempt. Sounds left over stay queued for later updates.
        if (std::chrono::steady_clock::now() >= deadline)
        {
            DebugLogMessage(FormatString("%d disposed sounds are still opening; their release is retried on later updates.",
                                int(m_Disposed.Count()))
                                .c_str(),
                0, kFile, __LINE__, kLogModeWarning);
            break;
        }
        Thread::Sleep(0.01);
    }
}

void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    if (instance == nullptr || instance->m_Disposed)
        return;
    // Set together with the move to the disposed list, so a second request returns early and an
    // instance is queued only once.
    instance->m_Disposed = true;
    m_Disposed.PushBack(instance->m_ManagerLink);
}

void SoundManager::RegisterModifiedClip(SampleClip& clip)
{
    // The link is a member of the clip, so the list neither owns the clip nor holds a reference to
    // it.
    m_ModifiedClips.PushBack(clip.m_ModifiedLink);
}

void SoundManager::UnloadClip(SampleClip& clip)
{
    // Matches on the resource, not on the clip the instance was made for, so sounds opened for
    // another clip with an equal resource are disposed too.
    auto disposeMatching = [&clip](SoundHandle::Instance& instance) {
        if (instance.m_Resource == clip.m_Resource)
            instance.Dispose();
    };
    m_Loading.ForEach(disposeMatching);
    m_Loaded.ForEach(disposeMatching);
    // Waits for the kit sounds to be released before returning, but no longer than the flush
    // limit; the data may still be in use if that runs out.
    FlushDisposedSounds();
    clip.m_ModifiedLink.Unlink();
}

void SoundManager::OnExitPlayMode()
{
    m_ModifiedClips.ForEach([](SampleClip& clip) {
        // Clips that preload their data only leave the list and are not asked to unload it.
        if (clip.m_PreloadAudioData)
            clip.m_ModifiedLink.Unlink();
        else
            clip.UnloadAudioData();
    });
}
