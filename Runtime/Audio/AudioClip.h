#pragma once

// Audio clips: the asset of one piece of sound, its format facts, how it is
// loaded (decompressed, compressed in memory or streamed; at load or on
// demand; in the background or blocking) and where its encoded data lies (a
// region of a resource file). The clip turns its settings into kit mode bits
// and a sound of the sound layer, and makes channels when it plays. Clips also
// play from a download stream, read through file callbacks while it arrives.
//
// Our data's compression formats: 0 PCM (WAV), 1 Ogg Vorbis. The kit knows the
// container by its bytes; the number steers the mode bits, and a clip stored
// as format 7 (whose data begins with 2112 priming samples) loops past them.

#include <atomic>
#include <cstdint>

#include "Runtime/Audio/AudioList.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Serialize/StreamingInfo.h"

// The download a stream clip reads: bytes arriving into one buffer.
class AudioDownloadStream
{
public:
    virtual ~AudioDownloadStream() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual uint32_t GetTotalSize() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual uint32_t GetDownloadedSize() = 0;
    virtual bool IsDone() = 0;
};

struct AudioClipStreamData
{
    int32_t type = 0;
    int32_t format = 0;
    bool needsSound = false;
    AudioDownloadStream* stream = nullptr;
    bool isStreaming = false;
    bool isCompressed = false;
};

namespace ScriptRuntime
{
struct Domain;
}

// What a clip whose samples script code makes carries: the script methods
// the kit's PCM callbacks call, the domain they belong to, and whether the
// clip plays on for ever.
struct AudioClipLegacyData
{
    ScriptingMethodPtr readMethod = nullptr;
    ScriptingMethodPtr setPositionMethod = nullptr;
    ScriptRuntime::Domain* domain = nullptr;
    bool isEndless = false;
};

class SampleClip : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(SampleClip, NamedObject)
public:
    SampleClip(MemLabel label, ObjectCreationMode mode);
    ~SampleClip() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    virtual SoundHandle::LoadState GetLoadState() const;

    int32_t m_Frequency = 0;
    int32_t m_Channels = 0;
    int32_t m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    float m_Length = 0;
    int32_t m_LoadType = 0;
    SoundHandle m_Sound;
    int32_t m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int32_t m_CompressionFormat = 0;
    AudioWeakRecord<SampleClip>* m_WeakRecord;
    AudioListNode<SampleClip> m_ModifiedLink{ this };
    std::atomic<int32_t> m_PlayCount{ 0 };

    // The sound layer's ask when a stream of this clip ended: the clip lets go
    // of `handle` if it still is its sound.
    virtual void ReleaseFinishedStream(const SoundHandle& handle) { (void)handle; }
    virtual bool LoadAudioData() { return true; }
    virtual bool UnloadAudioData() { return true; }
};

class AudioClip : public SampleClip
{
    VR_DECLARE_OBJECT_CLASS(AudioClip, SampleClip)
public:
    AudioClip(MemLabel label, ObjectCreationMode mode);
    ~AudioClip() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void AwakeOnLoadingThread() override;
    void Awake(int awakeMode) override;
    void CleanupBeforeDestroy() override;

    bool LoadAudioData() override;
    bool UnloadAudioData() override;
    SoundChannel CreateChannel(bool paused, uint64_t startTime);
    float GetLength() const;
    uint32_t CalculateKitMode() const;
    uint32_t CalculateSoundHandleFlags() const;
    void CreateSoundFromResource();
    // The sound the loading thread opened, handed to the sound layer (main thread).
    void IntegratePendingSound();
    bool RecreateSound();
    void ReleaseSound();
    SoundHandle CreateSound();
    // Takes the stream (owned from now on) when the set-up succeeds.
    bool InitStream(AudioDownloadStream* stream, const char* url, bool isStreaming, bool isCompressed, int32_t type);
    void ReleaseFinishedStream(const SoundHandle& handle) override;

    // A clip whose samples come from its script object's PCM reader: `lengthSamples`
    // frames of `channels` at `frequency` Hz, or, as a stream of length 0, for
    // ever. The sound is made at once; false (and no sound) when it cannot be.
    bool CreateUserSound(int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream);
    const AudioClipLegacyData* GetLegacyData() const { return m_LegacyData; }

    // The kit's PCM callbacks of a user sound: the sound's user data names the
    // clip; the script methods run one at a time under the audio script lock.
    static SoundKit::Result ScriptPCMReadCallback(SoundKit::Sound* sound, void* data, uint32_t bytes);
    static SoundKit::Result ScriptPCMSetPositionCallback(SoundKit::Sound* sound, int32_t subsound, uint32_t position,
        SoundKit::TimeUnit unit);

    AudioClipStreamData* m_StreamData = nullptr;
    SoundHandle::Instance* m_PendingInstance = nullptr;

private:
    SoundHandle CreateUserKitSound();
    void ReleaseLegacyData();
    AudioClipLegacyData* m_LegacyData = nullptr;
};

// The kit's sound type of a file extension (any letter case): 0 when it names none.
int32_t AudioTypeFromExtension(const char* extension);
// True when the extension names a type other than MPEG.
bool IsStreamableAudioExtension(const char* extension);

// The kit sound of a download stream; null without a kit system.
SoundHandle::Instance* CreateDownloadStreamSound(AudioDownloadStream* stream, int32_t type, int32_t format,
    int32_t frequency, int32_t channels, bool isStreaming, bool isCompressed, SampleClip* clip);

struct ModuleClassRegistrar;
