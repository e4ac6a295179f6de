/*
 * Opens and releases the sounds behind audio clips, and serves a download to the kit as if it were
 * a file. CreateSound picks the source in a fixed order: script-made samples, then a download
 * stream, then the resource region, with CalculateKitMode supplying the mode bits for the last.
 * The loading thread may open a resource sound early and park it in m_PendingInstance;
 * IntegratePendingSound later moves it into m_Sound, the handle that playback uses. Download
 * sounds reach their stream through the sound's name, which StreamOpen turns back into a pointer
 * for the read, seek and close callbacks. On teardown the sound goes before the stream, because
 * those callbacks read from it.
 */
#include "Runtime/Audio/AudioClip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioKitReport.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Threads/Thread.h"

namespace
{
const char kFile[] = "Runtime/Audio/AudioClip";

// A missing manager counts as disabled, so callers that test this first can leave before they
// touch the sound layer.
bool AudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->IsAudioDisabled();
}

bool IsTrackerType(int32_t type)
{
    return type == SoundKit::kSoundTypeIT || type == SoundKit::kSoundTypeMOD || type == SoundKit::kSoundTypeS3M ||
           type == SoundKit::kSoundTypeXM;
}

// ---- The download stream's file callbacks ----

struct StreamFile
{
    AudioDownloadStream* stream;
    // Offset of the next byte to read. StreamRead advances it by what it copied, and StreamSeek
    // sets it.
    uint32_t position;
    // The size the stream gave when it was opened. It is not refreshed later, and StreamSeek uses
    // it as an upper limit.
    uint32_t totalSize;
};

// The kit keeps a sound's name as text: a download sound is named after its
// stream object's address, which only CreateDownloadStreamSound writes.
const char kStreamNamePrefix[] = "download-stream:";

// Reverses the "%s%p" formatting in CreateDownloadStreamSound. The array's size counts the
// terminator, so 17 - 1 = 16 characters are compared and the address is parsed from there. A null
// name, another prefix or text that does not parse gives null.
AudioDownloadStream* StreamOfName(const char* name)
{
    void* pointer = nullptr;
    const size_t prefix = sizeof(kStreamNamePrefix) - 1;
    if (name == nullptr || std::strncmp(name, kStreamNamePrefix, prefix) != 0 || std::sscanf(name + prefix, "%p", &pointer) != 1)
        return nullptr;
    return static_cast<AudioDownloadStream*>(pointer);
}

SoundKit::Result StreamOpen(const char* name, uint32_t* fileSize, void** handle, void** userData)
{
    AudioDownloadStream* stream = StreamOfName(name);
    if (stream == nullptr)
        return SoundKit::kResultInvalidParam;
    stream->Lock();
    // With no bytes there yet, the kit is told to try again, and no handle is allocated that would
    // need closing.
    if (stream->GetDownloadedSize() == 0)
    {
        stream->Unlock();
        return SoundKit::kResultNotReady;
    }
    const uint32_t total = stream->GetTotalSize();
    stream->Unlock();
    *fileSize = total;
    *handle = new StreamFile{ stream, 0, total };
    if (userData)
        *userData = stream;
    return SoundKit::kResultOk;
}

SoundKit::Result StreamClose(void* handle, void*)
{
    if (handle == nullptr)
        return SoundKit::kResultInvalidParam;
    // Frees the record StreamOpen allocated. The stream itself belongs to the clip and stays.
    delete static_cast<StreamFile*>(handle);
    return SoundKit::kResultOk;
}

SoundKit::Result StreamRead(void* handle, void* buffer, uint32_t count, uint32_t* bytesRead, void*)
{
    StreamFile* file = static_cast<StreamFile*>(handle);
    if (file == nullptr)
        return SoundKit::kResultInvalidParam;
    // The lock is held across the size query and the copy, so the byte count and the data pointer
    // belong to the same state of the download.
    file->stream->Lock();
    const uint32_t downloaded = file->stream->GetDownloadedSize();
    // Both values are unsigned, so without this test the subtraction below would wrap to a huge
    // count.
    if (downloaded < file->position)
    {
        file->stream->Unlock();
        return SoundKit::kResultNotReady;
    }
    // Copies what has arrived, at most count bytes. With 1000 bytes downloaded, position 900 and
    // count 256, n is 100: the position moves to 1000, bytesRead is 100 and the result is the
    // end-of-file code, because 100 < 256.
    const uint32_t n = std::min(downloaded - file->position, count);
    if (n != 0)
        std::memcpy(buffer, file->stream->GetData() + file->position, n);
    file->stream->Unlock();
    file->position += n;
    *bytesRead = n;
    return n < count ? SoundKit::kResultFileEOF : SoundKit::kResultOk;
}

SoundKit::Result StreamSeek(void* handle, uint32_t position, void*)
{
    StreamFile* file = static_cast<StreamFile*>(handle);
    if (file == nullptr)
        return SoundKit::kResultInvalidParam;
    file->stream->Lock();
    // Seeking is limited to bytes that have already arrived. A position equal to the downloaded
    // size is allowed; a read there finds nothing until more data comes. A refused seek leaves the
    // old position in place.
    const bool beyond = position > file->stream->GetDownloadedSize() || position > file->totalSize;
    file->stream->Unlock();
    if (beyond)
        return SoundKit::kResultFileCouldNotSeek;
    file->position = position;
    return SoundKit::kResultOk;
}
} // namespace

// Compares in lower case and without a dot, so "OGG" matches "ogg" while ".ogg" matches nothing. A
// null extension also ends as the unknown type.
int32_t AudioTypeFromExtension(const char* extension)
{
    core::string lower(extension ? extension : "");
    for (size_t i = 0; i < lower.size(); ++i)
        lower[i] = ToLower(lower[i]);
    struct Entry
    {
        const char* extension;
        int32_t type;
    };
    static const Entry kTypes[] = { { "ogg", SoundKit::kSoundTypeOggVorbis }, { "mp2", SoundKit::kSoundTypeMPEG },
        { "mp3", SoundKit::kSoundTypeMPEG }, { "wav", SoundKit::kSoundTypeWAV }, { "it", SoundKit::kSoundTypeIT },
        { "xm", SoundKit::kSoundTypeXM }, { "s3m", SoundKit::kSoundTypeS3M }, { "mod", SoundKit::kSoundTypeMOD } };
    for (const Entry& entry : kTypes)
        if (lower == entry.extension)
            return entry.type;
    return SoundKit::kSoundTypeUnknown;
}

bool IsStreamableAudioExtension(const char* extension)
{
    const int32_t type = AudioTypeFromExtension(extension);
    return type != SoundKit::kSoundTypeUnknown && type != SoundKit::kSoundTypeMPEG;
}

// ---- SampleClip ----

SampleClip::SampleClip(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_WeakRecord(new AudioWeakRecord<SampleClip>(this))
{
}

// The record is reference counted and can outlive the clip, so its target is cleared before this
// reference is dropped. AudioClip::CleanupBeforeDestroy may have done both already and left the
// pointer null.
SampleClip::~SampleClip()
{
    if (m_WeakRecord)
    {
        m_WeakRecord->target = nullptr;
        m_WeakRecord->Release();
    }
}

template<class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

VR_DEFINE_OBJECT_TRANSFERS(SampleClip)

SoundHandle::LoadState SampleClip::GetLoadState() const
{
    if (AudioDisabled() || m_Sound.IsNull())
        return SoundHandle::kLoadStateNone;
    return m_Sound.GetInstance()->GetLoadState();
}

// ---- AudioClip ----

AudioClip::AudioClip(MemLabel label, ObjectCreationMode mode) : SampleClip(label, mode)
{
}

AudioClip::~AudioClip()
{
    ReleaseLegacyData();
    if (m_StreamData)
    {
        delete m_StreamData->stream;
        delete m_StreamData;
    }
    // A sound still parked here was never handed to the sound layer, so the clip has to destroy
    // it. It lives in kMemAudio memory, hence the explicit destructor call and FreeMemory in place
    // of delete.
    if (m_PendingInstance)
    {
        m_PendingInstance->~Instance();
        FreeMemory(m_PendingInstance, kMemAudio);
    }
}

// The order and names of these calls define the stored layout, so a change here changes how saved
// clips are read. Align follows each run of bools, so that the wider field after it starts on an
// aligned position.
template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    SampleClip::Transfer(transfer);
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}

VR_DEFINE_OBJECT_TRANSFERS(AudioClip)

uint32_t AudioClip::CalculateKitMode() const
{
    uint32_t mode = (m_CompressionFormat == 4 || m_CompressionFormat == 5 || m_CompressionFormat == 8) ? 0x32u : 0x52u;
    // Tracker clips do not get the non-blocking bit: a background request is logged and the open
    // blocks.
    if (m_IsTrackerFormat)
    {
        mode |= SoundKit::kModeAccurateTime;
        if (m_LoadInBackground)
            DebugLogMessage("At present background loading of tracked music files is not supported and will therefore "
                            "block the system. Consider changing the load type of the AudioClip such that it is loaded when "
                            "the scene is initialized.",
                0, kFile, __LINE__, kLogModeError, GetInstanceID());
    }
    else if (m_LoadInBackground)
        mode |= SoundKit::kModeNonBlocking;
    int32_t loadType = m_LoadType;
    // The stored load type is adjusted before it picks the mode. A stereo clip of 0.4 seconds with
    // load type 2 becomes type 1, a compressed sample. With three or more channels, a compressed
    // format moves from type 1 to 2 and is streamed, and the length plays no part.
    if (m_Channels < 3)
    {
        if (loadType == 2 && m_Length < 0.5f)
            loadType = 1;
    }
    else if (m_CompressionFormat != 0 && loadType == 1)
        loadType = 2;
    if (loadType == 2)
        mode |= SoundKit::kModeCreateStream;
    else if (loadType == 1)
        mode |= SoundKit::kModeCreateCompressedSample;
    else
        mode |= SoundKit::kModeCreateSample;
    return mode;
}

uint32_t AudioClip::CalculateSoundHandleFlags() const
{
    // Tests the computed mode, not m_LoadType, because CalculateKitMode may have changed the load
    // type. A short stereo clip that asked for streaming does not count as a stream here, while a
    // six-channel compressed clip with load type 1 does.
    if (CalculateKitMode() & SoundKit::kModeCreateStream)
        return SoundHandleFlags::kNewInstancePerPlay;
    if (m_IsTrackerFormat && m_LoadType == 1)
        return SoundHandleFlags::kNewInstancePerPlay;
    return SoundHandleFlags::kNone;
}

// Opens the kit sound ahead of use but leaves the sound layer alone, which belongs to the main
// thread. Streams, clips loaded on demand and clips without a resource are left for later. If the
// open fails, m_PendingInstance stays null and a later CreateChannel or LoadAudioData goes through
// the resource instead.
void AudioClip::AwakeOnLoadingThread()
{
    if (AudioDisabled() || !m_PreloadAudioData || m_LoadType == 2 || m_Resource.m_Source.empty())
        return;
    // The offset is passed on as 32 bits, so one of 0x100000000 would turn into 0 and open the
    // wrong data.
    if (m_Resource.m_Size > kMaxAudioResourceBytes || m_Resource.m_Offset > 0xffffffffull)
        return;
    SoundHandle::Instance* instance = nullptr;
    if (CreateKitSound(&instance, m_Resource.m_Source.c_str(), CalculateKitMode(), this, uint32_t(m_Resource.m_Size),
            uint32_t(m_Resource.m_Offset), nullptr) == SoundKit::kResultOk)
        m_PendingInstance = instance;
}

void AudioClip::Awake(int awakeMode)
{
    SampleClip::Awake(awakeMode);
    // Awoken on the loading thread (a scene's preload set): the sound layer is
    // the main thread's, so the sound joins it at the clip's first use there.
    if (!Thread::CurrentThreadIsMainThread())
        return;
    // With bit 2 set, the sound opened by AwakeOnLoadingThread is taken over, and nothing happens
    // if there is none. Otherwise a preloaded clip that is not streamed builds its sound here.
    if (awakeMode & 2)
        IntegratePendingSound();
    else if (m_PreloadAudioData && m_LoadType != 2)
        RecreateSound();
}

void AudioClip::IntegratePendingSound()
{
    if (m_PendingInstance == nullptr)
        return;
    SoundManager* manager = GetSoundManager();
    SoundHandle::Instance* pending = m_PendingInstance;
    // Cleared before the hand-over, so a second call returns early and the destructor does not
    // free the instance again.
    m_PendingInstance = nullptr;
    if (manager)
        m_Sound = manager->IntegrateKitSound(pending, m_Resource, CalculateSoundHandleFlags(), m_SubsoundIndex,
            SoundHandle::kLoadStateLoading);
    else
    {
        pending->~Instance();
        FreeMemory(pending, kMemAudio);
    }
}

void AudioClip::CleanupBeforeDestroy()
{
    // A script reader's callback in progress ends first; later ones find no clip.
    if (AudioScriptBuffers* buffers = GetExistingAudioScriptBuffers())
    {
        std::lock_guard<std::recursive_mutex> lock(buffers->GetLock());
        if (m_WeakRecord)
            m_WeakRecord->target = nullptr;
    }
    ReleaseLegacyData();
    // Must come before the stream is deleted, since a download sound's callbacks read from that
    // stream.
    ReleaseSound();
    if (m_StreamData)
    {
        delete m_StreamData->stream;
        // The destructor deletes this pointer again, which is harmless only when it is null.
        m_StreamData->stream = nullptr;
    }
    m_ModifiedLink.Unlink();
    if (m_WeakRecord)
    {
        m_WeakRecord->target = nullptr;
        m_WeakRecord->Release();
        m_WeakRecord = nullptr;
    }
    SampleClip::CleanupBeforeDestroy();
}

bool AudioClip::LoadAudioData()
{
    if (AudioDisabled())
        return true;
    if (m_PendingInstance)
        IntegratePendingSound();
    else
        CreateSoundFromResource();
    // Registers a clip whose loaded state now differs from its preload setting. UnloadAudioData
    // does the same for the opposite case, a preloaded clip that gets unloaded.
    if (!m_PreloadAudioData)
        if (SoundManager* manager = GetSoundManager())
            manager->RegisterModifiedClip(*this);
    return true;
}

bool AudioClip::UnloadAudioData()
{
    if (AudioDisabled())
        return true;
    const SoundHandle::LoadState state = m_Sound.IsNull() ? SoundHandle::kLoadStateNone : m_Sound.GetInstance()->GetLoadState();
    // This only logs; the unload below goes ahead in any state.
    if (state != SoundHandle::kLoadStateLoaded && state != SoundHandle::kLoadStateFailed)
        DebugLogMessage("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, "
                        "some scripts may be doing too many dynamic load/unload operations which will negatively affect "
                        "performance.",
            0, kFile, __LINE__, kLogModeWarning, GetInstanceID());
    SoundManager* manager = GetSoundManager();
    if (manager)
    {
        manager->UnloadClip(*this);
        if (m_PreloadAudioData)
            manager->RegisterModifiedClip(*this);
    }
    return true;
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (AudioDisabled())
        return SoundChannel();
    // A parked sound is taken first, so that the resource is not opened a second time. A clip
    // loaded on demand gets its sound at the first play, through the call below.
    IntegratePendingSound();
    if (m_Sound.IsNull())
        CreateSoundFromResource();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // A start time of 0 means no delay. Otherwise the 64-bit clock value is split into two 32-bit
    // halves: 0x100000005 is passed as 1 and 5.
    if (channel.IsValid() && startTime != 0)
        ReportKitResult(kFile, __LINE__,
            "channel->setDelay(SoundKit::kDelayTypeDSPClockStart, Voror_HiWord(startTime), Voror_LoWord(startTime))",
            channel->setDelay(SoundKit::kDelayTypeDSPClockStart, uint32_t(startTime >> 32), uint32_t(startTime)));
    return channel;
}

// Script-made and downloaded clips ask the live sound, whose 2500 ms become 2.5 seconds, and give
// 0 while there is no sound. An endless clip also reports 0. Resource clips, and any clip while
// audio is disabled, return the stored length.
float AudioClip::GetLength() const
{
    if (m_LegacyData && !AudioDisabled())
    {
        if (m_LegacyData->isEndless)
            return 0.0f;
        return m_Sound.IsNull() ? 0.0f : m_Sound.GetInstance()->GetLengthMS() * 0.001f;
    }
    if (m_StreamData && !AudioDisabled())
        return m_Sound.IsNull() ? 0.0f : m_Sound.GetInstance()->GetLengthMS() * 0.001f;
    return m_Length;
}

// On an early return m_Sound keeps its old value, so callers that need a fresh sound must release
// it first, as RecreateSound does.
void AudioClip::CreateSoundFromResource()
{
    if (AudioDisabled() || m_Resource.m_Source.empty())
        return;
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return;
    m_Sound = manager->GetHandle(m_Resource, m_SubsoundIndex, CalculateKitMode(), CalculateSoundHandleFlags(), this);
}

void AudioClip::ReleaseSound()
{
    m_Sound.Release();
    if (!m_Resource.m_Source.empty() && GetAudioManagerPtr() != nullptr)
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadClip(*this);
}

bool AudioClip::RecreateSound()
{
    if (AudioDisabled())
        return false;
    ReleaseSound();
    m_Sound = CreateSound();
    return !m_Sound.IsNull();
}

SoundHandle AudioClip::CreateSound()
{
    if (AudioDisabled())
        return SoundHandle();
    if (m_LegacyData)
        return CreateUserKitSound();
    if (m_StreamData && m_StreamData->needsSound && m_StreamData->stream)
    {
        // A download that is not to be streamed needs all its bytes before it can be opened. Until
        // then the handle is null and RecreateSound returns false.
        if (!m_StreamData->isStreaming && !m_StreamData->stream->IsDone())
            return SoundHandle();
        SoundHandle::Instance* instance =
            CreateDownloadStreamSound(m_StreamData->stream, m_StreamData->type, m_StreamData->format, m_Frequency,
                m_Channels, m_StreamData->isStreaming, m_StreamData->isCompressed, this);
        SoundManager* manager = GetSoundManager();
        if (instance == nullptr || manager == nullptr)
            return SoundHandle();
        return manager->GetHandleFromKitSound(instance, 0, this);
    }
    CreateSoundFromResource();
    return m_Sound;
}

// The stream is stored only once a type is known. When this returns false the caller still owns
// it. A null stream just creates the empty stream data and counts as success.
bool AudioClip::InitStream(AudioDownloadStream* stream, const char* url, bool isStreaming, bool isCompressed, int32_t type)
{
    if (m_StreamData == nullptr)
        m_StreamData = new AudioClipStreamData();
    if (stream == nullptr)
        return true;
    if (type == 0)
    {
        // The extension of the URL's path: a query or fragment after it does not count.
        core::string path(url ? url : "");
        // npos is the largest value, so min finds whichever mark comes first. For "music.ogg?v=2"
        // the marks are at 9 and npos, which leaves "music.ogg".
        const size_t end = std::min(path.find('?'), path.find('#'));
        if (end != core::string::npos)
            path = path.substr(0, end);
        type = AudioTypeFromExtension(GetPathNameExtension(path).c_str());
    }
    if (type == 0)
    {
        DebugLogMessage(FormatString("Unable to determine the audio type from the URL (%s) . Please specify the type.",
                            url ? url : "")
                            .c_str(),
            0, kFile, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    if (IsTrackerType(type) && isStreaming)
        DebugLogMessage("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before "
                        "they can play.",
            0, kFile, __LINE__, kLogModeError, GetInstanceID());
    m_StreamData->type = type;
    m_StreamData->stream = stream;
    m_StreamData->needsSound = true;
    m_StreamData->isStreaming = isStreaming;
    m_StreamData->isCompressed = isCompressed;
    // The result is not passed on, because a download still under way may have no sound yet. The
    // sound is then made by a later RecreateSound call.
    RecreateSound();
    return true;
}

void AudioClip::ReleaseFinishedStream(const SoundHandle& handle)
{
    // The clip may have moved on to another sound by the time a stream ends; comparing handles
    // keeps that newer one.
    if (m_Sound == handle)
        m_Sound.Release();
}

SoundHandle::Instance* CreateDownloadStreamSound(AudioDownloadStream* stream, int32_t type, int32_t format,
    int32_t frequency, int32_t channels, bool isStreaming, bool isCompressed, SampleClip* clip)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetKitSystem() == nullptr)
        return nullptr;
    SoundKit::CreateSoundExInfo info{};
    info.cbSize = sizeof(info);
    info.format = SoundKit::SoundFormat(format);
    info.decodeBufferSize = 16384;
    info.suggestedSoundType = SoundKit::SoundType(type);
    info.numChannels = channels;
    info.defaultFrequency = frequency;
    info.userOpen = &StreamOpen;
    info.userClose = &StreamClose;
    info.userRead = &StreamRead;
    info.userSeek = &StreamSeek;
    uint32_t mode = 0x51u | (type == SoundKit::kSoundTypeMPEG ? SoundKit::kModeMpegSearch : SoundKit::kModeIgnoreTags);
    if (isStreaming)
        mode |= SoundKit::kModeCreateStream;
    else if (isCompressed)
        mode |= SoundKit::kModeCreateCompressedSample;
    else
        mode |= SoundKit::kModeCreateSample;
    if (type == SoundKit::kSoundTypeRaw)
        mode |= SoundKit::kModeOpenRaw;
    SoundHandle::Instance* instance = nullptr;
    // The name is the only link from the kit's open callback to the stream, so its format must
    // stay in step with StreamOfName.
    const core::string name = FormatString("%s%p", kStreamNamePrefix, static_cast<void*>(stream));
    const int32_t result = CreateKitSound(&instance, name.c_str(), mode, clip, 0, 0, &info);
    if (result != SoundKit::kResultOk)
    {
        // The kit's error code is kept in the manager, since the caller sees just a null instance.
        manager->SetLastError(result);
        return nullptr;
    }
    return instance;
}
