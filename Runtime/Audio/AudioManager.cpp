/*
 * Starts, runs and shuts down the sound kit, and keeps the lists of sources, listeners and mixers
 * that depend on it. Awake starts the kit through InitKit and InitOutput, or restarts it through
 * ReinitializeAudio when the settings differ from m_Active. Update drives one frame in a fixed
 * order: mixers, scheduled sources, listeners, sources, the kit itself, then a pending reset and
 * the change notices. The kit's system callback at most switches the driver and raises atomic
 * flags that Update consumes. CloseKit undoes a start and leaves the system object for its caller
 * to reuse or release.
 */
#include "Runtime/Audio/AudioManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/AudioKitReport.h"
#include "Runtime/Audio/AudioScriptingClasses.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace
{
const char kFile[] = "Runtime/Audio/AudioManager";

SoundKit::OutputType s_OutputOverride = SoundKit::kOutputAutoDetect;
AudioManager::SystemCreatedHook s_SystemCreatedHook = nullptr;

void InvokeScriptNotification(bool deviceWasChanged)
{
    if (!ScriptRuntime::IsRunning())
        return;
    ScriptingMethodPtr method = GetAudioScriptingClasses().invokeOnAudioConfigurationChanged;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.AddBoolean(deviceWasChanged);
    invocation.Invoke();
}

// Never null: SetConfigurationChangedHook puts this function back when given null, so the dispatch
// calls the hook untested.
AudioManager::ConfigurationChangedHook s_ConfigurationChangedHook = &InvokeScriptNotification;

// ---- Memory callbacks: the kit's memory types onto the audio labels ----

MemLabel LabelOfKitMemory(SoundKit::MemoryType type)
{
    // Only the low 16 bits choose the label: 0x10008 is masked to 8 and goes to
    // kMemAudioProcessing. A value with two bits set, such as 3, matches no case and falls to
    // kMemAudio.
    switch (uint32_t(type) & 0xffffu)
    {
    case 1:
    case 2: return kMemAudioData;
    case 4: return kMemAudioData;
    case 8: return kMemAudioProcessing;
    default: return kMemAudio;
    }
}

void* KitAlloc(uint32_t size, SoundKit::MemoryType type)
{
    return AllocateMemory(size, 16, LabelOfKitMemory(type));
}

void* KitRealloc(void* pointer, uint32_t size, SoundKit::MemoryType type)
{
    return ReallocateMemory(pointer, size, 16, LabelOfKitMemory(type));
}

// The label is worked out again from the type, so a block must be freed with a type that maps to
// the label it was allocated under.
void KitFree(void* pointer, SoundKit::MemoryType type)
{
    FreeMemory(pointer, LabelOfKitMemory(type));
}

// ---- File callbacks: files of the data folder only ----

// True when the absolute path lies inside the folder the player runs in (its
// data folder) or inside a mounted archive; a name climbing out is refused.
bool IsInsideDataFolder(const core::string& absolute)
{
    const char* path = absolute.c_str();
    // Only a whole path component of two dots is refused: /data/../x is, /data/a..b is not. The
    // test comes first so that archive names are held to it too.
    for (const char* at = std::strstr(path, ".."); at != nullptr; at = std::strstr(at + 2, ".."))
        if ((at == path || at[-1] == '/') && (at[2] == '\0' || at[2] == '/'))
            return false;
    // Archive mounts name their files in a form of their own, never a local path.
    if (path[0] != '/')
        return true;
    core::string prefix = GetFileSystem().GetCurrentDirectory();
    if (prefix.empty())
        return false;
    // The closing slash keeps sibling folders out: with the prefix /data/ the name /database/a.wav
    // does not match. The strict size test below refuses the folder itself.
    if (!EndsWith(prefix.c_str(), prefix.size(), "/", 1))
        prefix += "/";
    return absolute.size() > prefix.size() && std::strncmp(path, prefix.c_str(), prefix.size()) == 0;
}

// An accessor handed out through handle lives until FileClose deletes it. The failing paths delete
// it here, since the kit gets no handle from them.
SoundKit::Result FileOpen(const char* name, uint32_t* fileSize, void** handle, void**)
{
    FileAccessor* file = new (kMemAudio, 16, kFile, __LINE__) FileAccessor();
    if (file == nullptr)
        return SoundKit::kResultMemory;
    const core::string path = PathToAbsolutePath(core::string(name ? name : ""));
    if (!IsInsideDataFolder(path))
    {
        DebugLogMessage(FormatString("The sound file %s lies outside the data folder and is not opened.", name ? name : "")
                            .c_str(),
            0, kFile, __LINE__, kLogModeError);
        DeleteWithLabel(file, kMemAudio);
        return SoundKit::kResultFileNotFound;
    }
    if (!file->Open(FileSystemEntry(path.c_str()), kFileRead, 0))
    {
        DeleteWithLabel(file, kMemAudio);
        return SoundKit::kResultFileNotFound;
    }
    // The kit takes a 32-bit size, so a 5 GiB file is reported as 4294967295 bytes and not as the
    // 1 GiB a plain cast would leave.
    const uint64_t size = file->Size();
    *fileSize = size > 0xffffffffull ? 0xffffffffu : uint32_t(size);
    *handle = file;
    return SoundKit::kResultOk;
}

SoundKit::Result FileClose(void* handle, void*)
{
    if (handle == nullptr)
        return SoundKit::kResultFileBad;
    FileAccessor* file = static_cast<FileAccessor*>(handle);
    // The accessor is deleted even when closing fails, so the handle is dead after this call
    // whatever the result.
    const bool closed = file->Close();
    DeleteWithLabel(file, kMemAudio);
    return closed ? SoundKit::kResultOk : SoundKit::kResultFileBad;
}

SoundKit::Result FileRead(void* handle, void* buffer, uint32_t sizeBytes, uint32_t* bytesRead, void*)
{
    if (handle == nullptr)
        return SoundKit::kResultFileHandle;
    uint64_t done = 0;
    if (!static_cast<FileAccessor*>(handle)->Read(sizeBytes, buffer, &done))
        return SoundKit::kResultFileBad;
    *bytesRead = uint32_t(done);
    // A short read counts as the end of the file, with the byte count already set: asked for 4096
    // bytes with 1000 left, the kit gets 1000 and kResultFileEOF.
    return done < sizeBytes ? SoundKit::kResultFileEOF : SoundKit::kResultOk;
}

SoundKit::Result FileSeek(void* handle, uint32_t position, void*)
{
    if (handle == nullptr)
        return SoundKit::kResultFileHandle;
    return static_cast<FileAccessor*>(handle)->Seek(int64_t(position), kFileSeekBegin) ? SoundKit::kResultOk : SoundKit::kResultFileBad;
}

// ---- The master DSP: counts mixed frames into the host record ----

int32_t MasterProcess(AudioEffectState*, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    // length counts frames, so 1024 stereo frames advance the tick by 1024 while 2048 floats are
    // copied.
    GetAudioHostRecord().dspTick += length;
    std::memcpy(out, in, size_t(length) * size_t(inChannels) * sizeof(float));
    return 0;
}

bool IsAllZero(const void* bytes, size_t size)
{
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    return std::all_of(b, b + size, [](uint8_t v) { return v == 0; });
}

template<class T>
T ClampInt(T value, T low, T high)
{
    return value < low ? low : (value > high ? high : value);
}

// The negated test sends NaN to 0 along with negative values; with high at 10, an input of 12
// gives 10.
float ClampFloat(float value, float high)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value > high ? high : value;
}

// m_Active holds what was asked for, not what the driver granted, so a fallback to fewer speakers
// does not cause a restart at every Awake. Virtualized effects are left out because Awake applies
// them without a restart.
bool ConfigurationDiffers(const AudioManager::ActiveConfiguration& active, const AudioManager& settings)
{
    return active.speakerMode != settings.m_DefaultSpeakerMode || active.sampleRate != settings.m_SampleRate ||
           active.dspBufferSize != settings.m_DSPBufferSize || active.virtualVoiceCount != settings.m_VirtualVoiceCount ||
           active.realVoiceCount != settings.m_RealVoiceCount;
}

CallbackArray<>& ConfigurationCallbacks()
{
    static CallbackArray<> callbacks;
    return callbacks;
}
} // namespace

AudioManager* GetAudioManagerPtr()
{
    return static_cast<AudioManager*>(dynamic_object_cast<AudioManager>(GetManagerFromTable(kAudioManagerIndex)));
}

void AudioManager::SetOutputOverride(SoundKit::OutputType output)
{
    s_OutputOverride = output;
}

void AudioManager::SetConfigurationChangedHook(ConfigurationChangedHook hook)
{
    s_ConfigurationChangedHook = hook ? hook : &InvokeScriptNotification;
}

CallbackArray<>& AudioManager::GetConfigurationCallbacks()
{
    return ConfigurationCallbacks();
}

// The hook runs in InitKit right after a system is created and before it is initialised. A restart
// reuses the system, so the hook does not run again then.
void AudioManager::SetSystemCreatedHook(SystemCreatedHook hook)
{
    s_SystemCreatedHook = hook;
}

AudioManager::AudioManager(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

AudioManager::~AudioManager()
{
    ReleaseNativeAudioEffects(m_NativeEffects);
}

void AudioManager::Reset()
{
    GlobalGameManager::Reset();
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = 2;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
    m_OutputDevice = SoundKit::Guid{};
    std::memset(m_StoredDeviceIdentifier, 0, sizeof(m_StoredDeviceIdentifier));
}

// Forces the settings into range before InitOutput uses them: a volume of 1.5 becomes 1 and a real
// voice count of 300 becomes 255. For the sample rate and buffer size 0 stays legal and stands for
// the kit's own value.
void AudioManager::CheckConsistency()
{
    m_Volume = ClampFloat(m_Volume, 1.0f);
    m_RolloffScale = ClampFloat(m_RolloffScale, 10.0f);
    m_DopplerFactor = ClampFloat(m_DopplerFactor, 10.0f);
    m_DefaultSpeakerMode = ClampInt(m_DefaultSpeakerMode, 1, 7);
    m_SampleRate = ClampInt(m_SampleRate, 0, 96000);
    m_DSPBufferSize = ClampInt(m_DSPBufferSize, 0, 8192);
    m_VirtualVoiceCount = ClampInt(m_VirtualVoiceCount, 1, 4095);
    m_RealVoiceCount = ClampInt(m_RealVoiceCount, 1, 255);
}

// The order and the names belong to the stored form, so changing either can break the reading of
// saved data. Align pads after the string and after the two flags. The chosen output device is not
// transferred.
template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Align();
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects");
    transfer.Align();
}

VR_DEFINE_OBJECT_TRANSFERS(AudioManager)

void AudioManager::SetLastError(int32_t code)
{
    m_LastErrorCode = code;
    m_LastErrorString = SoundKit::ErrorString(code);
}

// Success returns before SetLastError, so the last error stays readable after later calls succeed.
bool AudioManager::CheckKitResult(int32_t result, const char* context)
{
    if (result == SoundKit::kResultOk)
        return true;
    SetLastError(result);
    DebugLogMessage(FormatString("%s%s", context, m_LastErrorString.c_str()).c_str(), 0, kFile, __LINE__, kLogModeError);
    return false;
}

// Takes one of three ways by what changed: a first start, a full restart, or only a refresh of the
// spatializers. If the kit is up, volume and rolloff are then applied in every case.
void AudioManager::Awake(int)
{
    if (m_DisableAudio)
        return;
    if (m_KitSystem == nullptr)
    {
        InitKit();
        m_ListenerPause = false;
        // InitKit drops the system again when the output cannot be started, hence the second test.
        if (m_KitSystem == nullptr)
            return;
    }
    else if (ConfigurationDiffers(m_Active, *this))
    {
        ReinitializeAudio();
        if (m_KitSystem == nullptr)
            return;
    }
    else if (m_Active.virtualizeEffects != m_VirtualizeEffects)
    {
        m_Sources.ForEach([](AudioManagedSource& source) { source.UpdateSpatializerActivity(true); });
        m_Active.virtualizeEffects = m_VirtualizeEffects;
    }
    m_ListenerVolume = m_Volume;
    // A start-up that failed part way has no groups to set.
    if (m_ChannelGroup_FX_UseVolume == nullptr || m_ChannelGroup_NoFX_UseVolume == nullptr)
        return;
    // Only the UseVolume groups are turned down; sounds routed straight to the IgnoreVolume groups
    // above them keep their level.
    VR_AUDIO_REPORT(kFile, m_ChannelGroup_FX_UseVolume->setVolume(m_ListenerVolume));
    VR_AUDIO_REPORT(kFile, m_ChannelGroup_NoFX_UseVolume->setVolume(m_ListenerVolume));
    VR_AUDIO_REPORT(kFile, m_KitSystem->set3DSettings(0.0f, 1.0f, m_RolloffScale));
}

// Stops at the first failed step and returns false. A failure after InitOutput leaves the system
// in place, so Awake tests m_KitSystem and the groups instead of the result. On a restart the
// system already exists and is not created again.
bool AudioManager::InitKit()
{
    if (m_DisableAudio)
        return false;
    if (m_KitSystem == nullptr)
    {
        // The allocators go in before System_Create, so that the system's own memory already comes
        // from them.
        SoundKit::Memory_Initialize(nullptr, 0, &KitAlloc, &KitRealloc, &KitFree, SoundKit::kMemoryAll);
        if (!CheckKitResult(SoundKit::System_Create(&m_KitSystem), "SoundKit failed to initialize ... "))
        {
            m_KitSystem = nullptr;
            return false;
        }
        if (s_SystemCreatedHook)
            s_SystemCreatedHook(m_KitSystem);
        VR_AUDIO_REPORT(kFile, m_KitSystem->setFileSystem(&FileOpen, &FileClose, &FileRead, &FileSeek, -1));
    }
    uint32_t version = 0;
    VR_AUDIO_REPORT(kFile, m_KitSystem->getVersion(&version));
    if (!CheckKitResult(m_KitSystem->setStreamBufferSize(64000, SoundKit::kTimeUnitRawBytes), "SoundKit failed to initialize ... ") ||
        !CheckKitResult(m_KitSystem->setCallback(&AudioManager::SystemCallback), "SoundKit failed to setup system callbacks ... ") ||
        !CheckKitResult(m_KitSystem->set3DRolloffCallback(&AudioSource::KitRolloffCallback), "SoundKit failed to setup channel callbacks ... "))
        return false;
    if (!InitOutput())
    {
        // CloseKit needs m_KitSystem still set, since it returns at once without one. Setting
        // m_DisableAudio makes later Awake calls return early instead of trying the device again.
        CloseKit();
        m_KitSystem->release();
        m_KitSystem = nullptr;
        m_DisableAudio = true;
        return false;
    }
    if (!CheckKitResult(m_KitSystem->getMasterChannelGroup(&m_ChannelGroup_KitMaster), "SoundKit failed to setup channel groups ... "))
        return false;

    AudioHostRecord& host = GetAudioHostRecord();
    int32_t rate = 0;
    m_KitSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    uint32_t bufferLength = 0;
    m_KitSystem->getDSPBufferSize(&bufferLength, nullptr);
    host.sampleRate = uint32_t(rate);
    host.dspBufferLength = bufferLength;
    // Seeded from the kit's clock before the master unit exists; from then on MasterProcess adds
    // to it as blocks are mixed.
    host.dspTick = GetDSPClock();

    AudioEffectDefinition definition{};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.paramStructSize = 64;
    std::strncpy(definition.name, "MasterDSP", sizeof(definition.name) - 1);
    definition.process = &MasterProcess;
    // The effect must outlive the unit made from it; CloseKit releases m_MasterDSP first and
    // deletes m_MasterEffect after it.
    m_MasterEffect = new NativeAudioEffect(definition);
    m_MasterDSP = m_MasterEffect->CreateDSP(m_KitSystem, &host, nullptr);
    if (m_MasterDSP)
        VR_AUDIO_REPORT(kFile, m_ChannelGroup_KitMaster->addDSP(m_MasterDSP, NULL));

    struct GroupStep
    {
        const char* name;
        SoundKit::ChannelGroup** slot;
    };
    const GroupStep groups[] = { { "FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVolume },
        { "FX_UseVol", &m_ChannelGroup_FX_UseVolume }, { "NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVolume },
        { "NoFX_UseVol", &m_ChannelGroup_NoFX_UseVolume } };
    for (const GroupStep& step : groups)
        if (!CheckKitResult(m_KitSystem->createChannelGroup(step.name, step.slot), "SoundKit failed to setup channel groups ... "))
            return false;
    // Builds two chains under the kit's master: FX_IgnoreVol over FX_UseVol, and NoFX_IgnoreVol
    // over NoFX_UseVol. A filter on FX_IgnoreVol therefore also processes the sound of FX_UseVol,
    // while the NoFX groups pass it by.
    if (!CheckKitResult(m_ChannelGroup_KitMaster->addGroup(m_ChannelGroup_FX_IgnoreVolume), "SoundKit failed to setup channel groups ... ") ||
        !CheckKitResult(m_ChannelGroup_FX_IgnoreVolume->addGroup(m_ChannelGroup_FX_UseVolume), "SoundKit failed to setup channel groups ... ") ||
        !CheckKitResult(m_ChannelGroup_KitMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVolume), "SoundKit failed to setup channel groups ... ") ||
        !CheckKitResult(m_ChannelGroup_NoFX_IgnoreVolume->addGroup(m_ChannelGroup_NoFX_UseVolume), "SoundKit failed to setup channel groups ... "))
        return false;
    // Needs the finished group tree, because it finds its target by walking inputs down from the
    // master.
    RerouteSFXReverb();
    m_Active.speakerMode = m_DefaultSpeakerMode;
    m_Active.sampleRate = m_SampleRate;
    m_Active.dspBufferSize = m_DSPBufferSize;
    m_Active.virtualVoiceCount = m_VirtualVoiceCount;
    m_Active.realVoiceCount = m_RealVoiceCount;
    m_Active.virtualizeEffects = m_VirtualizeEffects;
    // Made with the labelled placement form, so CloseKit destroys it by hand and frees it under
    // the same label.
    m_SoundManager = new (kMemAudio, 16, kFile, __LINE__) SoundManager();
    return true;
}

// Speaker mode, buffer size, software format and voice count are set before init near the end, the
// call that opens the output. A false result makes InitKit give audio up.
bool AudioManager::InitOutput()
{
    CheckConsistency();
    if (s_OutputOverride != SoundKit::kOutputAutoDetect)
        VR_AUDIO_REPORT(kFile, m_KitSystem->setOutput(s_OutputOverride));
    int32_t drivers = 0;
    // A failed count is treated as no drivers: the kit then gets the no-sound output and the
    // start-up goes on.
    if (!CheckKitResult(m_KitSystem->getNumDrivers(&drivers), "SoundKit failed to get number of drivers ... "))
        drivers = 0;
    if (drivers == 0 &&
        !CheckKitResult(m_KitSystem->setOutput(SoundKit::kOutputNoSound), "SoundKit failed to initialize nosound device ... "))
        return false;
    int32_t driver = 0;
    m_KitSystem->getDriver(&driver);
    SoundKit::SpeakerMode driverMode = SoundKit::kSpeakerModeStereo;
    if (!CheckKitResult(m_KitSystem->getDriverCaps(driver, &m_DriverCaps, nullptr, &driverMode),
            "SoundKit failed to get driver capabilities ... "))
        return false;
    m_DriverSpeakerMode = driverMode;
    // The smaller mode wins: a project mode of 5 on a driver reporting 2 runs as 2, and a project
    // mode of 2 on a driver reporting 5 stays 2. kSpeakerModeStereoMatrix is exempt and is asked
    // for as it is.
    int32_t speakerMode = m_DefaultSpeakerMode;
    if (m_DriverSpeakerMode < m_DefaultSpeakerMode && m_DefaultSpeakerMode != SoundKit::kSpeakerModeStereoMatrix)
        speakerMode = m_DriverSpeakerMode;
    m_ActiveSpeakerModeUsed = speakerMode;

    // The output record: its category and whether other apps' sound plays on.
    struct OutputRecord
    {
        int32_t category;
        uint8_t pad;
        uint8_t mixWithOthers;
        uint8_t rest[2];
    } record{};
    PlayerSettings* settings = GetPlayerSettingsPtr();
    const bool mute = settings && settings->muteOtherAudioSources;
    // Recording takes precedence and gives 4 even when other apps are muted. Without it, mute
    // gives 2 and no mute 1. Mixing follows the mute setting alone, so recording with mute gives
    // category 4 and mixWithOthers 0.
    record.category = settings && settings->prepareIOSForRecording ? 4 : (mute ? 2 : 1);
    record.mixWithOthers = mute ? 0 : 1;
    // init gets the record as an untyped pointer, so its layout is fixed: 4 + 1 + 1 + 2 = 8 bytes.
    static_assert(sizeof(OutputRecord) == 8, "output record");

    if (m_KitSystem->setSpeakerMode(SoundKit::SpeakerMode(speakerMode)) != SoundKit::kResultOk)
    {
        DebugLogMessage("SoundKit could not set speaker mode to the one specified in the project settings. Falling back to stereo.",
            0, kFile, __LINE__, kLogModeWarning);
        m_ActiveSpeakerModeUsed = SoundKit::kSpeakerModeStereo;
        if (!CheckKitResult(m_KitSystem->setSpeakerMode(SoundKit::kSpeakerModeStereo), "SoundKit failed to set speaker mode ... "))
            return false;
    }
    int32_t buffers = 0;
    uint32_t currentLength = 0;
    // Read once, before the first setDSPBufferSize changes it. If the kit starts with 1024, the
    // settings ask for 256 and later return to 0, the restart uses the remembered 1024 and not the
    // 256 set last.
    if (m_DefaultDSPBufferLength == 0)
    {
        m_KitSystem->getDSPBufferSize(&currentLength, nullptr);
        m_DefaultDSPBufferLength = currentLength;
    }
    if (!CheckKitResult(m_KitSystem->getDSPBufferSize(&currentLength, &buffers), "SoundKit failed to get number of DSP buffers"))
        return false;
    const uint32_t length = m_DSPBufferSize != 0 ? uint32_t(m_DSPBufferSize) : m_DefaultDSPBufferLength;
    if (!CheckKitResult(m_KitSystem->setDSPBufferSize(length, buffers), "SoundKit failed to set DSP Buffer size ... "))
        return false;
    int32_t rate = 0;
    SoundKit::SoundFormat format = SoundKit::kSoundFormatNone;
    SoundKit::Resampler resampler = SoundKit::kResamplerLinear;
    if (!CheckKitResult(m_KitSystem->getSoftwareFormat(&rate, &format, nullptr, nullptr, &resampler, nullptr),
            "SoundKit failed to get driver capabilities ... "))
        return false;
    // A sample rate of 0 keeps the kit's rate, and a rate refused as invalid is replaced by it.
    // With a kit rate of 48000, both 0 and a refused 96000 end at 48000.
    int32_t result = m_KitSystem->setSoftwareFormat(m_SampleRate != 0 ? m_SampleRate : rate, format, 0, 8, resampler);
    if (result == SoundKit::kResultInvalidParam)
        result = m_KitSystem->setSoftwareFormat(rate, format, 0, 8, resampler);
    if (!CheckKitResult(result, "SoundKit failed to get driver capabilities ... "))
        return false;
    if (!CheckKitResult(m_KitSystem->setSoftwareChannels(m_RealVoiceCount), "SoundKit failed to set software channel count ... "))
        return false;
    // Should the device fail to open, the same init is tried on the no-sound output, so the game
    // keeps a working but silent audio system.
    if (m_KitSystem->init(m_VirtualVoiceCount, 0, &record) != SoundKit::kResultOk)
    {
        DebugLogMessage("SoundKit failed to initialize the output device, attempting to initialize the null output.", 0,
            kFile, __LINE__, kLogModeError);
        m_KitSystem->setOutput(SoundKit::kOutputNoSound);
        if (!CheckKitResult(m_KitSystem->init(m_VirtualVoiceCount, 0, &record), "SoundKit failed to initialize ... "))
            return false;
    }
    return true;
}

// Moves units named SFX Reverb from the inputs of the master head's output unit to a unit two
// inputs below the head. A failed lookup before the loop ends the method with the graph unchanged.
void AudioManager::RerouteSFXReverb()
{
    SoundKit::DSP* dspMaster = nullptr;
    if (VR_AUDIO_REPORT(kFile, m_ChannelGroup_KitMaster->getDSPHead(&dspMaster)) != 0 || dspMaster == nullptr)
        return;
    SoundKit::DSP* dspMasterParent = nullptr;
    if (VR_AUDIO_REPORT(kFile, dspMaster->getOutput(0, &dspMasterParent, NULL)) != 0 || dspMasterParent == nullptr)
        return;
    SoundKit::DSP* dspTarget = nullptr;
    if (VR_AUDIO_REPORT(kFile, dspMaster->getInput(0, &dspTarget, NULL)) != 0 || dspTarget == nullptr)
        return;
    if (VR_AUDIO_REPORT(kFile, dspTarget->getInput(0, &dspTarget, NULL)) != 0 || dspTarget == nullptr)
        return;
    int32_t numInputs = 0;
    if (VR_AUDIO_REPORT(kFile, dspMasterParent->getNumInputs(&numInputs)) != 0)
        return;
    for (int32_t i = 0; i < numInputs; ++i)
    {
        SoundKit::DSP* input = nullptr;
        char name[32] = {};
        if (dspMasterParent->getInput(i, &input, nullptr) != SoundKit::kResultOk || input == nullptr ||
            input->getInfo(name, nullptr, nullptr) != SoundKit::kResultOk)
            continue;
        if (std::strcmp(name, "SFX Reverb") == 0)
        {
            // Cut loose before it is added, so the unit does not feed its old place and the new
            // one at once.
            input->disconnectAll(false, true);
            dspTarget->addInput(input, nullptr);
        }
    }
}

// Lets go of the kit's users before the kit itself. It calls close but not release, so a restart
// can initialise the same system again; CleanupBeforeDestroy releases it for good.
void AudioManager::CloseKit()
{
    if (m_KitSystem == nullptr)
        return;
    // Comes first because releasing the listeners below also cleans up their filters, and a
    // released unit has no bypass state left to save.
    SaveAndReleaseAudioFilters();
    m_Sources.ForEach([](AudioManagedSource& source) { source.ReleaseKitObjects(); });
    m_Listeners.ForEach([](AudioManagedListener& listener) { listener.ReleaseKitObjects(); });
    m_Mixers.ForEach([](AudioManagedMixer& mixer) { mixer.ReleaseKitObjects(); });
    for (SoundKit::ChannelGroup** group : { &m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_NoFX_IgnoreVolume,
             &m_ChannelGroup_FX_UseVolume, &m_ChannelGroup_NoFX_UseVolume })
    {
        if (*group)
            VR_AUDIO_REPORT(kFile, (*group)->release());
        *group = nullptr;
    }
    if (m_MasterDSP)
        VR_AUDIO_REPORT(kFile, m_MasterDSP->release());
    m_MasterDSP = nullptr;
    delete m_MasterEffect;
    m_MasterEffect = nullptr;
    // Only forgotten and not released: this group was fetched from the system, unlike the four
    // created in InitKit.
    m_ChannelGroup_KitMaster = nullptr;
    dynamic_array<Object*> clips(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<AudioClip>(), clips);
    for (Object* clip : clips)
        static_cast<AudioClip*>(clip)->ReleaseSound();
    if (m_SoundManager)
    {
        m_SoundManager->~SoundManager();
        FreeMemory(m_SoundManager, kMemAudio);
        m_SoundManager = nullptr;
    }
    m_KitSystem->close();
}

// Filters get their units and saved bypass back and clips their sounds before sources wake and
// listeners put the filters in their group. Without a kit it does nothing, so it cannot serve as a
// first start.
void AudioManager::ReinitializeAudio()
{
    if (m_KitSystem == nullptr)
        return;
    CloseKit();
    InitKit();
    RestoreAudioFilters();
    dynamic_array<Object*> clips(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<AudioClip>(), clips);
    for (Object* clip : clips)
        static_cast<AudioClip*>(clip)->RecreateSound();
    m_Sources.ForEach([](AudioManagedSource& source) { source.AwakeAfterReinitialize(); });
    m_Listeners.ForEach([](AudioManagedListener& listener) { listener.ReattachFilters(); });
    // Forces a notice for the restart. m_DeviceWasChanged is left as it was, so handlers get true
    // only if a device change set it.
    m_ConfigurationChanged.store(true);
    DispatchConfigurationChanged();
}

void AudioManager::DispatchConfigurationChanged()
{
    // The exchange clears the flag before the handlers run, so a change they make counts as a new
    // one, and several changes before a dispatch give one notice.
    if (!m_ConfigurationChanged.exchange(false))
        return;
    const bool deviceWasChanged = m_DeviceWasChanged.exchange(false);
    // The handler may reconfigure audio and so come back here: two entries
    // run, the third is cut.
    if (m_NotificationDepth < 2)
    {
        ++m_NotificationDepth;
        ConfigurationCallbacks().Invoke();
        s_ConfigurationChangedHook(deviceWasChanged);
        --m_NotificationDepth;
    }
    else
        DebugLogMessage("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have "
                        "been aborted after two recursions. Use the deviceWasChanged argument to only call "
                        "AudioSettings.SetConfiguration in response to device changes.",
            0, kFile, __LINE__, kLogModeError);
}

// The lists are cleared after CloseKit, which walks them. The script buffers go after the kit has
// closed, because a read callback uses them through a plain pointer.
void AudioManager::CleanupBeforeDestroy()
{
    // Sources and listeners let go of their kit objects before the kit goes.
    if (m_KitSystem)
    {
        CloseKit();
        m_KitSystem->release();
        m_KitSystem = nullptr;
    }
    m_Sources.Clear();
    m_Scheduled.Clear();
    m_Listeners.Clear();
    m_Mixers.Clear();
    ReleaseAudioScriptBuffers();
    ReleaseNativeAudioEffects(m_NativeEffects);
    GlobalGameManager::CleanupBeforeDestroy();
}

AudioManagedListener* AudioManager::GetActiveListener()
{
    return m_Listeners.Empty() ? nullptr : m_Listeners.head.prev->owner;
}

// Joins two halves: high 1 and low 5 give 4294967296 + 5 = 4294967301. A missing kit or a failed
// read gives 0.
uint64_t AudioManager::GetDSPClock() const
{
    if (m_KitSystem == nullptr)
        return 0;
    uint32_t high = 0, low = 0;
    if (VR_AUDIO_REPORT(kFile, m_KitSystem->getDSPClock(&high, &low)) != 0)
        return 0;
    return (uint64_t(high) << 32) | low;
}

bool AudioManager::IsPaused(bool ignoreListenerPause) const
{
    return m_PlayerPause || (m_ListenerPause && !ignoreListenerPause);
}

void AudioManager::SetListenerPause(bool paused)
{
    if (m_ListenerPause == paused)
        return;
    m_ListenerPause = paused;
    UpdatePauseState();
}

void AudioManager::SetPlayerPause(bool paused)
{
    if (m_PlayerPause == paused)
        return;
    m_PlayerPause = paused;
    UpdatePauseState();
}

// Measures paused time in clock ticks for ProcessScheduledSources: pausing at 48000 and resuming
// at 144000 adds 96000 to m_PausedDSPTime. Both kinds of pause share one span, which keeps its
// first start and ends when both are off.
void AudioManager::UpdatePauseState()
{
    if (m_KitSystem == nullptr)
        return;
    const uint64_t clock = GetDSPClock();
    const bool paused = m_ListenerPause || m_PlayerPause;
    if (paused && m_PauseStartDSPTime == 0)
        m_PauseStartDSPTime = clock;
    else if (!paused && m_PauseStartDSPTime != 0)
    {
        m_PausedDSPTime += clock - m_PauseStartDSPTime;
        m_PauseStartDSPTime = 0;
    }
    m_Sources.ForEach([](AudioManagedSource& source) { source.UpdatePauseState(); });
}

void AudioManager::AddAudioSource(AudioManagedSource& source)
{
    m_Sources.PushBack(source.m_RegistryLink);
}

// The source waits in m_Scheduled until the next Update; the sign of time decides how
// ProcessScheduledSources reads it.
void AudioManager::ScheduleSource(AudioManagedSource& source, double time)
{
    source.m_ScheduledTime = time;
    m_Scheduled.PushBack(source.m_ScheduleLink);
}

void AudioManager::UnscheduleSource(AudioManagedSource& source)
{
    source.m_ScheduleLink.Unlink();
}

void AudioManager::RemoveAudioSource(AudioManagedSource& source)
{
    source.m_RegistryLink.Unlink();
    source.m_ScheduleLink.Unlink();
}

// Names are matched exactly, case included, and the first match wins. Null means that no plugin is
// named or that none of that name was collected.
NativeAudioEffect* AudioManager::FindSpatializerPlugin()
{
    if (m_SpatializerPlugin.empty())
        return nullptr;
    dynamic_array<NativeAudioEffect*> spatializers(kMemTempAlloc);
    CollectSpatializerEffects(m_NativeEffects, m_DisableAudio, spatializers);
    for (NativeAudioEffect* effect : spatializers)
        if (std::strcmp(effect->GetName(), m_SpatializerPlugin.c_str()) == 0)
            return effect;
    return nullptr;
}

int32_t AudioManager::GetNumOutputDrivers()
{
    if (m_KitSystem == nullptr)
        return 0;
    int32_t count = 0;
    if (VR_AUDIO_REPORT(kFile, m_KitSystem->getNumDrivers(&count)) != 0)
        return 0;
    return count;
}

// Checks the current driver first, then the drivers with a matching identifier. The change flags
// are set here only when the driver was really switched to a named device.
bool AudioManager::SetOutputDevice(const SoundKit::Guid* identifier)
{
    if (m_KitSystem == nullptr)
        return false;
    if (identifier == nullptr || IsAllZero(identifier, sizeof(SoundKit::Guid)))
    {
        m_OutputDevice = SoundKit::Guid{};
        return m_KitSystem->setDriver(0) == SoundKit::kResultOk;
    }
    int32_t count = 0, current = -1;
    if (m_KitSystem->getNumDrivers(&count) != SoundKit::kResultOk || m_KitSystem->getDriver(&current) != SoundKit::kResultOk)
        return false;
    char name[64];
    SoundKit::Guid guid{};
    // Already on that device: nothing is switched and no change is flagged here.
    if (m_KitSystem->getDriverInfo(current, name, sizeof(name), &guid) == SoundKit::kResultOk &&
        std::memcmp(&guid, identifier, sizeof(guid)) == 0)
        return true;
    for (int32_t i = 0; i < count; ++i)
    {
        if (m_KitSystem->getDriverInfo(i, name, sizeof(name), &guid) != SoundKit::kResultOk ||
            std::memcmp(&guid, identifier, sizeof(guid)) != 0)
            continue;
        const int32_t result = m_KitSystem->setDriver(i);
        if (result == SoundKit::kResultOk)
        {
            m_ConfigurationChanged.store(true);
            m_DeviceWasChanged.store(true);
            m_OutputDevice = *identifier;
            return true;
        }
        // The output could not start on the new driver, so the previous one is set again and the
        // search ends. Other failures let the loop go on.
        if (result == SoundKit::kResultOutputInit)
        {
            m_KitSystem->setDriver(current);
            return false;
        }
    }
    return false;
}

// Copies as many bytes as the member holds, so the caller must supply at least that many; null
// clears the member.
void AudioManager::StoreDeviceIdentifier(const void* identifier)
{
    if (identifier)
        std::memcpy(m_StoredDeviceIdentifier, identifier, sizeof(m_StoredDeviceIdentifier));
    else
        std::memset(m_StoredDeviceIdentifier, 0, sizeof(m_StoredDeviceIdentifier));
}

// Called by the kit, so it does not restart the system from inside the system's own callback; the
// reset is left to Update.
SoundKit::Result AudioManager::SystemCallback(SoundKit::System* system, SoundKit::SystemCallbackType type, void*, void* data2)
{
    if (type == SoundKit::kSystemCallbackDeviceListChanged)
    {
        AudioManager* manager = GetAudioManagerPtr();
        int32_t count = 0;
        if (manager == nullptr || system->getNumDrivers(&count) != SoundKit::kResultOk || count < 1)
            return SoundKit::kResultOk;
        // Asks again for the device chosen earlier, or for driver 0 when none was chosen. The
        // flags are raised on any success, because SetOutputDevice sets none when it finds the
        // device already current.
        if (manager->SetOutputDevice(&manager->m_OutputDevice))
        {
            manager->m_ConfigurationChanged.store(true);
            manager->m_DeviceWasChanged.store(true);
        }
        else
        {
            DebugLogMessage(FormatString("Default audio device was changed, but the audio system failed to initialize it (%s). "
                                         "Attempting to reset sound system.",
                                "the device could not be opened")
                                .c_str(),
                0, kFile, __LINE__, kLogModeWarning);
            manager->m_ResetRequested.store(true);
        }
        return SoundKit::kResultOk;
    }
    if (int32_t(type) == 7)
        return data2 != nullptr ? SoundKit::kResultInvalidParam : SoundKit::kResultOk;
    return SoundKit::kResultOk;
}

void AudioManager::ProcessScheduledSources()
{
    // One clock value serves the whole pass, so sources scheduled with the same delay start on the
    // same tick.
    const uint64_t clock = GetDSPClock();
    m_Scheduled.ForEach([&](AudioManagedSource& source) {
        const double time = source.m_ScheduledTime;
        if (time != 0.0)
        {
            int32_t rate = 0;
            m_KitSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
            // A positive time is a point on the clock with pauses left out, a negative one a delay
            // from now. At 48000 Hz with 96000 paused ticks, 2.0 gives 96000 + 96000 = 192000; at
            // clock 100000, -0.5 gives 24000 + 100000 = 124000. A time of 0 sets no delay.
            const double ticks = time > 0 ? time * double(rate) + double(m_PausedDSPTime) : -time * double(rate) + double(clock);
            // A time the clock cannot hold is refused rather than wrapped.
            if (!std::isfinite(ticks) || ticks >= 18446744073709551615.0)
            {
                DebugLogMessage(FormatString("The scheduled start time %g lies outside the audio clock's range and is ignored.", time)
                                    .c_str(),
                    0, kFile, __LINE__, kLogModeWarning);
            }
            else if (SoundChannel* channel = source.GetMainChannel(); channel != nullptr && channel->IsValid())
            {
                const uint64_t tick = uint64_t(ticks);
                (*channel)->setDelay(SoundKit::kDelayTypeDSPClockStart, uint32_t(tick >> 32), uint32_t(tick));
                source.m_HasScheduledStart = true;
            }
        }
        // From here the source is in the regular list, so the source pass later in this same
        // Update already reaches it.
        m_Sources.PushBack(source.m_RegistryLink);
        source.Update3D();
        source.UpdatePauseState();
    });
    m_Scheduled.Clear();
}

void AudioManager::Update()
{
    if (m_KitSystem == nullptr)
        return;
    TimeManager* time = GetTimeManagerPtr();
    m_Mixers.ForEach([time](AudioManagedMixer& mixer) {
        // Without a time manager the mixers advance by 0. A mode other than 0 takes the unscaled
        // step.
        float delta = 0.0f;
        if (time)
            delta = mixer.GetUpdateMode() != 0 ? time->m_FrameClock.m_UnscaledDeltaTime : time->m_FrameClock.m_DeltaTime;
        mixer.Update(delta);
    });
    ProcessScheduledSources();
    // Runs before the sources, which measure distance and Doppler from the listener's fresh
    // position.
    m_Listeners.ForEach([](AudioManagedListener& listener) { listener.Update(); });
    m_Sources.ForEach([](AudioManagedSource& source) { source.Update(); });
    AudioHostRecord& host = GetAudioHostRecord();
    int32_t rate = 0;
    m_KitSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    host.sampleRate = uint32_t(rate);
    // The lowest bit is set on each update; the second is cleared and set again only under the
    // player's pause, so flags of 3 become 1 once it ends. The listener's pause does not show
    // here.
    host.flags = (host.flags | 1u) & ~2u;
    if (m_PlayerPause)
        host.flags |= 2u;
    VR_AUDIO_REPORT(kFile, m_KitSystem->update());
    // Done after the kit's update, so a reset asked for by its callback runs outside the kit.
    // ReinitializeAudio dispatches its own notice, and the call below then finds the flag clear
    // unless a new change came in.
    if (m_ResetRequested.exchange(false))
        ReinitializeAudio();
    DispatchConfigurationChanged();
}

// Gives listeners and sources that follow the fixed step their turn, listeners first again; the
// kit itself is updated only in Update.
void AudioManager::FixedUpdate()
{
    if (m_KitSystem == nullptr)
        return;
    m_Listeners.ForEach([](AudioManagedListener& listener) { listener.FixedUpdate(); });
    m_Sources.ForEach([](AudioManagedSource& source) { source.FixedUpdate(); });
}
