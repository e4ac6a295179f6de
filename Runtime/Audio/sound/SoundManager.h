#pragma once

// The sound layer between the audio classes and the sound kit. It owns every
// kit sound the engine makes and every channel it plays, and hides three facts
// of the kit: a sound may still be opening when it is played (plays queue and
// start later), a kit channel may not exist yet when its parameters are set
// (they are buffered and replayed onto it), and sounds are shared by handles
// that outlive them (counted, released only unreferenced and fully opened, at
// the manager's update). Everything runs on the main thread, except
// CreateKitSound, which the loading thread may call.

#include <atomic>
#include <cstdint>

#include "Runtime/Audio/AudioList.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include "shims/SoundKit/SoundKit.h"

class SampleClip;
class SoundManager;
class SoundChannelInstance;

// A record shared by an object and the handles that refer to it; the object
// clears `target` when it dies, the record lives on while referenced.
template<class T>
class AudioWeakRecord : public ThreadSharedObject
{
public:
    explicit AudioWeakRecord(T* target_) : target(target_) {}
    T* Get() const { return target.load(std::memory_order_acquire); }
    // Cleared on the main thread while the kit's threads read it.
    std::atomic<T*> target;
};

// Attached to kit sounds and channels so that kit callbacks find the engine
// object again: the CRC-32 of the type's fixed name text, and the owner.
struct SoundUserDataGeneric
{
    uint32_t tag;
    void* owner;
    const char* name;

    template<class T>
    static SoundUserDataGeneric Of(T* owner);
    // The owner when the record is one of type T, else null.
    template<class T>
    static T* OwnerOf(void* userData);
};

// The kit's source for a resource a sound reads from a file.
namespace SoundHandleFlags
{
enum : uint32_t
{
    kNone = 0,
    // Every play while the sound already has a channel needs a sound of its own.
    kNewInstancePerPlay = 2
};
}

// Implemented by what owns a channel (the audio source): told when the channel
// leaves it and when its effects need a refresh.
class SoundChannelOwner
{
public:
    virtual void DropChannel(SoundChannelInstance* channel) = 0;
    virtual void RefreshActiveEffects() = 0;

protected:
    ~SoundChannelOwner() = default;
};

class SoundHandleAPI;

// A counted reference to a sound instance; reads null once it is disposed.
class SoundHandle
{
public:
    class Instance;
    enum LoadState : int32_t
    {
        kLoadStateNone = 0,
        kLoadStateLoading = 1,
        kLoadStateLoadingSubsound = 2,
        kLoadStateLoaded = 3,
        kLoadStateFailed = 4
    };

    SoundHandle() = default;
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    void Release();
    bool IsNull() const;
    SoundHandleAPI* operator->() const;
    Instance* GetInstance() const;
    bool operator==(const SoundHandle& other) const { return m_Record == other.m_Record; }

    // Null when the handle is null or its sound failed to open.
    class SoundChannel CreateChannel(bool paused);

private:
    void Drop();
    AudioWeakRecord<Instance>* m_Record = nullptr;
};

// A weak reference to a channel instance; does not own it.
class SoundChannel
{
public:
    SoundChannel() = default;
    explicit SoundChannel(SoundChannelInstance* instance);
    SoundChannel(const SoundChannel& other);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel();

    static SoundChannel Create(const SoundHandle& handle, bool paused);
    SoundChannelInstance* operator->() const;
    SoundChannelInstance* Get() const;
    bool IsValid() const { return Get() != nullptr; }

private:
    AudioWeakRecord<SoundChannelInstance>* m_Record = nullptr;
};

// The accessor face of a sound instance.
class SoundHandleAPI
{
public:
    SoundHandle::LoadState GetLoadState() const;
    float GetLengthMS() const;
};

class SoundHandle::Instance : public SoundHandleAPI
{
public:
    explicit Instance(SampleClip* clip, uint32_t mode, SoundHandle::LoadState state);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void UpdateLoadState();
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    void Dispose();
    void ReleaseIfNotReferenced();
    SampleClip* GetClip() const;
    int32_t GetClipInstanceID() const;

    AudioListNode<Instance> m_ManagerLink{ this };
    SoundUserDataGeneric m_UserData;
    int32_t m_SubsoundIndex = -1;
    AudioList<SoundChannelInstance> m_ChannelInstances;
    SoundKit::Sound* m_FSB = nullptr;
    SoundKit::Sound* m_Sound = nullptr;
    SoundHandle::LoadState m_LoadState;
    uint32_t m_Mode;
    AudioWeakRecord<SampleClip>* m_Clip = nullptr;
    uint32_t m_Flags = 0;
    StreamedResource m_Resource;
    AudioList<SoundChannelInstance> m_PendingChannels;
    Instance* m_SiblingPrev;
    Instance* m_SiblingNext;
    int32_t m_UpdateCount = 0;
    bool m_Disposed = false;
    AudioWeakRecord<Instance>* m_WeakRecord;

private:
    void LeaveSiblingRing();
    bool StartPendingChannel(SoundChannelInstance& channel, bool& tried);
    friend class SoundManager;
};

class SoundChannelSharedDefs
{
public:
    virtual ~SoundChannelSharedDefs() = default;
};

class SoundChannelInstance : public SoundChannelSharedDefs
{
public:
    // Parameters set while no kit channel exists, replayed onto it in a fixed order.
    struct ParameterBuffer
    {
        enum GeneralBits : uint16_t
        {
            kPan = 1u << 8,
            kPositionPCM = 1u << 9,
            kPriority = 1u << 11,
            kReverb = 1u << 12,
            kMute = 1u << 13,
            kLoop = 1u << 14,
            kAny = 1u << 15
        };
        enum Bits3D : uint16_t
        {
            kPos = 1u << 0,
            kVel = 1u << 1,
            kOrientation = 1u << 2,
            kDopplerLevel = 1u << 6,
            kMinDist = 1u << 7,
            kMaxDist = 1u << 8,
            kPanLevel = 1u << 9,
            kSpread = 1u << 10,
            kGroup = 1u << 12
        };
        uint16_t flags = 0;
        uint16_t flags3D = 0;
        SoundKit::Vector pos{};
        SoundKit::Vector vel{};
        SoundKit::Vector orientation{};
        float dopplerlevel = 0, minDist = 0, maxDist = 0, panlevel = 0, spread = 0, pan = 0;
        SoundKit::ChannelGroup* group = nullptr;
        uint32_t delayhi[SoundKit::kDelayTypeCount] = {};
        uint32_t delaylo[SoundKit::kDelayTypeCount] = {};
        uint32_t position_pcm = 0;
        int32_t priority = 0;
        SoundKit::ReverbChannelProperties reverbproperties{};
        bool mute = false;
        bool loop = false;

        void Apply(SoundKit::Channel* channel);
    };

    SoundChannelInstance(const SoundHandle& handle, bool paused);
    ~SoundChannelInstance() override;

    void SetKitChannel(SoundKit::Channel* channel);
    SoundKit::Channel* GetKitChannel() const { return m_KitChannel; }
    void ApplyBufferedParameters();
    void Update();
    void Stop();
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();

    int32_t set3DAttributes(const SoundKit::Vector* pos, const SoundKit::Vector* vel);
    int32_t set3DConeOrientation(SoundKit::Vector* orientation);
    int32_t set3DDopplerLevel(float level);
    int32_t set3DMinMaxDistance(float minDistance, float maxDistance);
    int32_t set3DPanLevel(float level);
    int32_t set3DSpread(float angle);
    int32_t setChannelGroup(SoundKit::ChannelGroup* group);
    int32_t setDelay(SoundKit::DelayType type, uint32_t hi, uint32_t lo);
    int32_t setMute(bool mute);
    int32_t setPan(float pan);
    int32_t setPriority(int32_t priority);
    int32_t setReverbProperties(const SoundKit::ReverbChannelProperties* properties);
    int32_t SetPositionPCM(uint32_t position);
    int32_t SetLoop(bool loop);

    int32_t getDelay(SoundKit::DelayType type, uint32_t* hi, uint32_t* lo) const;
    int32_t get3DConeOrientation(SoundKit::Vector* orientation) const;
    int32_t getReverbProperties(SoundKit::ReverbChannelProperties* properties);
    int32_t isPlaying(bool* playing) const;
    int32_t isVirtual(bool* isVirtual) const;

    static SoundKit::Result KitChannelCallback(SoundKit::Channel* channel, SoundKit::ChannelCallbackType type,
        void* commandData1, void* commandData2);

    const ParameterBuffer& GetBuffer() const { return m_Buffer; }
    const SoundHandle& GetSoundHandle() const { return m_SoundHandle; }
    bool IsPending() const { return m_PendingLink.IsInList(); }

    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    float m_DopplerPitch = 1.0f;
    float m_BaseFrequency = 1.0f;
    bool m_Paused;
    bool m_StoppedWhilePending = false;
    SoundChannelOwner* m_AudioSource = nullptr;

private:
    friend class SoundHandle::Instance;
    friend class SoundManager;
    friend class SoundChannel;
    ParameterBuffer m_Buffer;
    SoundUserDataGeneric m_UserData;
    SoundKit::Channel* m_KitChannel = nullptr;
    SoundHandle m_SoundHandle;
    AudioListNode<SoundChannelInstance> m_InstanceLink{ this };
    AudioListNode<SoundChannelInstance> m_PendingLink{ this };
    AudioListNode<SoundChannelInstance> m_ManagerLink{ this };
    // In the manager's retry list while a PCM position waits for the kit.
    AudioListNode<SoundChannelInstance> m_RetryLink{ this };
    AudioWeakRecord<SoundChannelInstance>* m_WeakRecord;
};

class SoundManager
{
public:
    SoundManager();
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    SoundHandle GetHandle(const StreamedResource& resource, int32_t subsoundIndex, uint32_t mode, uint32_t handleFlags,
        SampleClip* clip);
    int32_t CreateSoundInternal(const char* nameOrData, uint32_t mode, SoundKit::CreateSoundExInfo* exInfo,
        SoundHandle& out, uint32_t handleFlags, SampleClip* clip);
    SoundHandle GetHandleFromKitSound(SoundHandle::Instance* instance, uint32_t handleFlags, SampleClip* clip);
    SoundHandle IntegrateKitSound(SoundHandle::Instance* instance, const StreamedResource& resource,
        uint32_t handleFlags, int32_t subsoundIndex, SoundHandle::LoadState state);

    void Update();
    void UpdateChannels();
    // Runs updates until every disposed sound is released, for at most the
    // flush limit; what is left is retried by later updates.
    void FlushDisposedSounds();
    void DisposeSound(SoundHandle::Instance* instance);

    void RegisterModifiedClip(SampleClip& clip);
    void UnloadClip(SampleClip& clip);
    void OnExitPlayMode();

    size_t GetChannelCount() const { return m_Channels.Count(); }
    size_t GetLoadingCount() const { return m_Loading.Count(); }
    size_t GetLoadedCount() const { return m_Loaded.Count(); }
    size_t GetDisposedCount() const { return m_Disposed.Count(); }

    // The longest FlushDisposedSounds waits, in seconds (tests shorten it).
    void SetFlushLimit(double seconds) { m_FlushLimit = seconds; }

private:
    friend class SoundHandle::Instance;
    friend class SoundChannelInstance;
    AudioList<SoundChannelInstance> m_Channels;
    // The channels whose update has work: a PCM position the kit could not take
    // yet. Visiting only these keeps the frame's cost off the channel count.
    AudioList<SoundChannelInstance> m_PositionRetries;
    AudioList<SoundHandle::Instance> m_Loading;
    AudioList<SoundHandle::Instance> m_Loaded;
    AudioList<SoundHandle::Instance> m_Disposed;
    AudioList<SampleClip> m_ModifiedClips;
    double m_FlushLimit = 5.0;
};

// The largest resource a sound is made from; bigger ones are refused.
constexpr uint64_t kMaxAudioResourceBytes = 256ull << 20;

// Makes a kit sound for a resource or memory (may run on the loading thread):
// the new instance in `*out`, or null and the kit's error.
int32_t CreateKitSound(SoundHandle::Instance** out, const char* name, uint32_t mode, SampleClip* clip, uint32_t length,
    uint32_t fileOffset, SoundKit::CreateSoundExInfo* exInfo);

// The audio manager's sound manager, after the main-thread check; null without one.
SoundManager* GetSoundManager();
