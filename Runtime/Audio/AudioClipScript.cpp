// Clips whose samples script code makes: the user sound over the kit's PCM
// callbacks, and those callbacks, which run on the kit's loader thread and
// call the clip's script object one at a time under the audio script lock.
#include <cstring>
#include <mutex>
#include <optional>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScriptingClasses.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace
{
const char kFile[] = "Runtime/Audio/AudioClipScript";

bool UserSoundAudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->IsAudioDisabled() || manager->GetKitSystem() == nullptr;
}

// The clip a kit sound's user data names, or null. Called under the
// audio script lock, which a dying clip takes before it lets go of its record.
AudioClip* ClipOfSound(SoundKit::Sound* sound)
{
    void* userData = nullptr;
    if (sound == nullptr || sound->getUserData(&userData) != SoundKit::kResultOk)
        return nullptr;
    SoundHandle::Instance* instance = SoundUserDataGeneric::OwnerOf<SoundHandle::Instance>(userData);
    SampleClip* clip = instance ? instance->GetClip() : nullptr;
    return clip && clip->Is<AudioClip>() ? static_cast<AudioClip*>(clip) : nullptr;
}

// The script domain is there and is the one the clip's methods belong to.
bool DomainAlive(const AudioClipLegacyData& legacy)
{
    return legacy.domain != nullptr && ScriptRuntime::IsRunning() && ScriptRuntime::GetDomain() == legacy.domain;
}
// A callback's way into script code, taken before the audio script lock (see
// AudioScriptBuffers): the thread attached and inside a scope while the
// scripts run; nothing once they have gone.
class ScriptEntry
{
public:
    ScriptEntry() : m_Attach(ScriptRuntime::IsRunning() ? ScriptRuntime::GetDomain() : nullptr)
    {
        if (ScriptRuntime::IsRunning())
            m_Scope.emplace();
    }

private:
    AudioScriptThreadAttachment m_Attach;
    std::optional<ScriptRuntime::ManagedScope> m_Scope;
};

// What a PCM callback may call, found under the audio script lock: the
// clip the sound names (null: the sound is no clip's) and the script method
// `which` of its record (null: nothing to call, for a clip that is no script
// clip, which is logged, or whose scripts are gone or were reloaded).
struct ScriptCallTarget
{
    AudioClip* clip = nullptr;
    ScriptingMethodPtr method = nullptr;
};

ScriptCallTarget FindScriptCall(SoundKit::Sound* sound, ScriptingMethodPtr AudioClipLegacyData::*which, const char* callbackName)
{
    ScriptCallTarget target;
    target.clip = ClipOfSound(sound);
    if (target.clip == nullptr)
        return target;
    const AudioClipLegacyData* legacy = target.clip->GetLegacyData();
    if (legacy == nullptr)
        DebugLogMessage(FormatString("Trying to call %s on non-legacy AudioClip!", callbackName).c_str(), 0, kFile, __LINE__,
            kLogModeError, target.clip->GetInstanceID());
    else if (DomainAlive(*legacy))
        target.method = legacy->*which;
    return target;
}
} // namespace

bool AudioClip::CreateUserSound(int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream)
{
    if (UserSoundAudioDisabled() || lengthSamples < 0 || (lengthSamples == 0 && !stream) || channels < 1 || frequency <= 0)
        return false;
    const AudioScriptingClasses& classes = GetAudioScriptingClasses();
    // Before the sound's first callback.
    GetAudioScriptBuffers();
    ReleaseLegacyData();
    m_LegacyData = new (kMemAudio, 16, kFile, __LINE__) AudioClipLegacyData();
    m_LegacyData->readMethod = classes.invokePCMReaderCallback_Internal;
    m_LegacyData->setPositionMethod = classes.invokePCMSetPositionCallback_Internal;
    m_LegacyData->domain = ScriptRuntime::GetDomain();
    m_LegacyData->isEndless = stream && lengthSamples == 0;
    m_Channels = channels;
    m_Frequency = frequency;
    m_BitsPerSample = 32;
    m_Length = float(double(lengthSamples) / double(frequency));
    m_LoadType = stream ? 2 : 0;
    return RecreateSound();
}

SoundHandle AudioClip::CreateUserKitSound()
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr || m_LegacyData == nullptr)
        return SoundHandle();
    const bool stream = m_LoadType == 2;
    SoundKit::CreateSoundExInfo info{};
    info.cbSize = sizeof(info);
    info.numChannels = m_Channels;
    info.defaultFrequency = m_Frequency;
    info.format = SoundKit::kSoundFormatPCMFloat;
    const uint64_t bytes = uint64_t(m_Length * double(m_Frequency) + 0.5) * uint64_t(m_Channels) * sizeof(float);
    info.length = m_LegacyData->isEndless ? 0u : uint32_t(bytes > 0xffffffffull ? 0xffffffffull : bytes);
    info.pcmReadCallback = &AudioClip::ScriptPCMReadCallback;
    info.pcmSetPositionCallback = &AudioClip::ScriptPCMSetPositionCallback;
    const uint32_t mode = SoundKit::kModeOpenUser | SoundKit::kModeSoftware | SoundKit::kMode3D | SoundKit::kModeLoopNormal |
                          (stream ? SoundKit::kModeCreateStream : SoundKit::kModeCreateSample);
    SoundHandle handle;
    const int32_t result = manager->CreateSoundInternal(GetName(), mode, &info, handle, 0, this);
    if (result != SoundKit::kResultOk)
        DebugLogMessage(FormatString("Error: Cannot create SoundKit::Sound instance for resource %s, (%s)", "(user)",
                            SoundKit::ErrorString(result))
                            .c_str(),
            0, kFile, __LINE__, kLogModeError, GetInstanceID());
    return handle;
}

void AudioClip::ReleaseLegacyData()
{
    if (m_LegacyData == nullptr)
        return;
    // A callback in progress finishes first; later ones find no clip here.
    AudioClipLegacyData* legacy = m_LegacyData;
    if (AudioScriptBuffers* buffers = GetExistingAudioScriptBuffers())
    {
        std::lock_guard<std::recursive_mutex> lock(buffers->GetLock());
        m_LegacyData = nullptr;
    }
    else
        m_LegacyData = nullptr;
    legacy->~AudioClipLegacyData();
    FreeMemory(legacy, kMemAudio);
}

SoundKit::Result AudioClip::ScriptPCMReadCallback(SoundKit::Sound* sound, void* data, uint32_t bytes)
{
    uint8_t* out = static_cast<uint8_t*>(data);
    const uint32_t count = bytes / 4;
    // A request that ends inside a sample gets that sample as silence, never half of one.
    if (out != nullptr && bytes % 4 != 0)
        std::memset(out + size_t(count) * 4, 0, bytes % 4);
    AudioScriptBuffers* buffers = GetExistingAudioScriptBuffers();
    if (buffers == nullptr)
        return SoundKit::kResultFileEOF;
    ScriptEntry entry;
    std::lock_guard<std::recursive_mutex> lock(buffers->GetLock());
    const ScriptCallTarget target = FindScriptCall(sound, &AudioClipLegacyData::readMethod, "PCMReaderCallback");
    if (target.clip == nullptr)
        return SoundKit::kResultFileEOF;
    if (target.method == nullptr || out == nullptr)
    {
        if (out != nullptr)
            std::memset(out, 0, size_t(count) * 4);
        return SoundKit::kResultOk;
    }
    // Only the script object the clip has: making one here would take the object
    // registry's lock, which a clip being destroyed holds while it waits for ours.
    ScriptingObjectPtr instance = Scripting::GetScriptObject(target.clip);
    ScriptingArrayPtr array = buffers->GetPCMArray(count);
    if (instance.Get() == nullptr || array == nullptr || uint32_t(ScriptRuntime::GetArrayLength(array)) != count)
        return SoundKit::kResultOk;
    ScriptingInvocation invocation(instance, target.method);
    invocation.AddArray(array);
    invocation.objectInstanceIDContextForException = target.clip->GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception == nullptr && count != 0)
        std::memcpy(out, ScriptRuntime::ArrayElementAddress(array, 0), size_t(count) * 4);
    return SoundKit::kResultOk;
}

SoundKit::Result AudioClip::ScriptPCMSetPositionCallback(SoundKit::Sound* sound, int32_t subsound, uint32_t position,
    SoundKit::TimeUnit unit)
{
    (void)subsound;
    (void)unit;
    AudioScriptBuffers* buffers = GetExistingAudioScriptBuffers();
    if (buffers == nullptr)
        return SoundKit::kResultFileCouldNotSeek;
    ScriptEntry entry;
    std::lock_guard<std::recursive_mutex> lock(buffers->GetLock());
    const ScriptCallTarget target = FindScriptCall(sound, &AudioClipLegacyData::setPositionMethod, "PCMSetPositionCallback");
    if (target.clip == nullptr)
        return SoundKit::kResultFileCouldNotSeek;
    if (target.method == nullptr)
        return SoundKit::kResultOk;
    ScriptingObjectPtr instance = Scripting::GetScriptObject(target.clip);
    if (instance.Get() == nullptr)
        return SoundKit::kResultOk;
    ScriptingInvocation invocation(instance, target.method);
    invocation.AddInt(int32_t(position));
    invocation.objectInstanceIDContextForException = target.clip->GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return SoundKit::kResultOk;
}
