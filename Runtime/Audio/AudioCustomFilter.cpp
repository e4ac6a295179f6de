/*
 * Runs the script filters' kit units and owns the float arrays that script audio code works in.
 * Init makes a filter's unit; from then on the kit calls ReadCallback with blocks, which runs the
 * script method on a shared array and copies the result out. Around a kit restart
 * SaveAndReleaseAudioFilters must run before the old system closes, and RestoreAudioFilters after
 * the new one is up. The shared buffers hang on one atomic pointer: the read callback only loads
 * it, while making and deleting go through a mutex.
 */
#include "Runtime/Audio/AudioCustomFilter.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Audio/AudioKitReport.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"
#include "shims/SoundKit/SoundKit.h"

namespace
{
const char kFile[] = "Runtime/Audio/AudioCustomFilter";

// Guards making and deleting the buffers. Readers use the atomic pointer alone, so the buffers
// must not be deleted while a read callback can still run.
std::mutex s_BuffersMutex;
std::atomic<AudioScriptBuffers*> s_Buffers{ nullptr };

// True also without a manager or a kit system, so after a false result both can be dereferenced,
// as Init and Reallocate do.
bool FilterAudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->IsAudioDisabled() || manager->GetKitSystem() == nullptr;
}

ScriptRuntime::Class* FloatClass()
{
    return ScriptRuntime::FindCorlibClass("System", "Single");
}
} // namespace

AudioCustomFilter::AudioCustomFilter(ScriptBehaviour* behaviour) : m_Behaviour(behaviour)
{
    Init();
}

AudioCustomFilter::~AudioCustomFilter()
{
    Cleanup();
}

void AudioCustomFilter::Init()
{
    if (FilterAudioDisabled())
        return;
    if (m_DSP == nullptr)
    {
        // userData carries this filter back to the static ReadCallback, so the unit must be
        // released before the filter goes; the destructor's Cleanup does that.
        SoundKit::DSPDescription description{};
        description.read = &AudioCustomFilter::ReadCallback;
        description.userData = this;
        ReportKitResult(kFile, __LINE__, "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)",
            GetAudioManagerPtr()->GetKitSystem()->createDSP(&description, &m_DSP));
        if (m_DSP)
            VR_AUDIO_REPORT(kFile, m_DSP->setBypass(true));
    }
    m_Domain = ScriptRuntime::GetDomain();
    // Before the unit's first callback.
    GetAudioScriptBuffers();
}

SoundKit::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

// A second call does nothing, since the first clears m_DSP. A kit close relies on that when a
// listener releases filters that SaveAndReleaseAudioFilters has already released.
void AudioCustomFilter::Cleanup()
{
    if (m_DSP == nullptr)
        return;
    if (AudioSource* source = m_AudioSource)
    {
        m_AudioSource = nullptr;
        source->Stop();
    }
    m_AudioListener = nullptr;
    ReportKitResult(kFile, __LINE__, "m_DSP->release()", m_DSP->release());
    m_DSP = nullptr;
}

SoundKit::Result AudioCustomFilter::ReadCallback(SoundKit::DSPState* state, float* in, float* out, uint32_t length, int32_t inChannels,
    int32_t)
{
    void* userData = nullptr;
    if (state == nullptr || state->instance == nullptr || state->instance->getUserData(&userData) != SoundKit::kResultOk)
        return SoundKit::kResultOk;
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
    // length counts frames: 1024 frames of 2 channels give 1024 * 2 = 2048 floats. A negative
    // channel count is taken as 0.
    const uint32_t count = length * uint32_t(std::max(inChannels, 0));
    // Whatever the script does not process passes through: never stale samples.
    std::memcpy(out, in, size_t(count) * sizeof(float));
    if (filter == nullptr || filter->m_Behaviour == nullptr || !filter->m_Behaviour->GetEnabled())
        return SoundKit::kResultOk;
    ScriptBehaviour& behaviour = *filter->m_Behaviour;
    filter->m_InCallback = true;
    {
        // Declared first so that it is destroyed last: the lock and the managed scope end before
        // the thread is detached.
        AudioScriptThreadAttachment attach(filter->m_Domain);
        AudioScriptBuffers* buffers = GetExistingAudioScriptBuffers();
        if (buffers != nullptr && ScriptRuntime::IsRunning())
        {
            // The scope before the lock (see AudioScriptBuffers).
            ScriptRuntime::ManagedScope scope;
            std::lock_guard<std::recursive_mutex> lock(buffers->GetLock());
            ScriptingObjectPtr instance = behaviour.GetInstance();
            ScriptingMethodPtr method = behaviour.GetMethod(kAudioFilterRead);
            ScriptingArrayPtr array = buffers->GetFilterArray(count);
            // A missing instance, method or array leaves the passed-through block as the output.
            // The length test also bounds the two copies below, which move exactly count floats.
            if (instance.Get() != nullptr && method != nullptr && array != nullptr && uint32_t(ScriptRuntime::GetArrayLength(array)) == count)
            {
                float* elements = count ? static_cast<float*>(ScriptRuntime::ArrayElementAddress(array, 0)) : nullptr;
                if (count)
                    std::memcpy(elements, in, size_t(count) * sizeof(float));
                ScriptingInvocation invocation(instance, method);
                invocation.AddArray(array);
                invocation.AddInt(inChannels);
                invocation.objectInstanceIDContextForException = behaviour.GetInstanceID();
                ScriptingExceptionPtr exception = nullptr;
                invocation.Invoke(&exception);
                // A script that throws may have left the array half changed, so its contents are
                // dropped and the input is heard instead.
                if (exception == nullptr && count)
                    std::memcpy(out, elements, size_t(count) * sizeof(float));
            }
        }
    }
    filter->m_InCallback = false;
    return SoundKit::kResultOk;
}

template<class F>
static void ForEachAudioFilter(F f)
{
    dynamic_array<Object*> behaviours(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<ScriptBehaviour>(), behaviours);
    for (Object* object : behaviours)
        if (AudioCustomFilter* filter = static_cast<ScriptBehaviour*>(object)->GetAudioCustomFilter())
            f(*filter);
}

void SaveAndReleaseAudioFilters()
{
    ForEachAudioFilter([](AudioCustomFilter& filter) {
        if (SoundKit::DSP* dsp = filter.GetDSP())
        {
            // Read before Cleanup releases the unit, after which there is no state to ask for.
            bool bypass = false;
            dsp->getBypass(&bypass);
            filter.m_SavedBypassState = bypass;
        }
        filter.Cleanup();
    });
}

void RestoreAudioFilters()
{
    ForEachAudioFilter([](AudioCustomFilter& filter) {
        // Init leaves a new unit bypassed, so the saved state has to be set after it.
        filter.Init();
        if (SoundKit::DSP* dsp = filter.GetDSP())
            VR_AUDIO_REPORT(kFile, dsp->setBypass(filter.m_SavedBypassState));
    });
    // The new system may have another block size or channel count, so the kept array is sized
    // again.
    if (AudioScriptBuffers* buffers = s_Buffers.load())
        buffers->Reallocate();
}

// ---- The shared script array ----

AudioScriptBuffers::AudioScriptBuffers()
{
    Reallocate();
}

AudioScriptBuffers::~AudioScriptBuffers()
{
    if (!ScriptRuntime::IsRunning())
        return;
    if (m_Handle != 0)
        ScriptRuntime::FreeGCHandle(m_Handle);
    if (m_PCMHandle != 0)
        ScriptRuntime::FreeGCHandle(m_PCMHandle);
}

void AudioScriptBuffers::Reallocate()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (FilterAudioDisabled() || !ScriptRuntime::IsRunning())
        return;
    uint32_t bufferLength = 0;
    int32_t outputs = 0, inputs = 0;
    SoundKit::System* system = manager->GetKitSystem();
    system->getDSPBufferSize(&bufferLength, nullptr);
    system->getSoftwareFormat(nullptr, nullptr, &outputs, &inputs, nullptr, nullptr);
    // Example: a 1024-frame buffer with 2 outputs and 6 inputs gives 1024 * 6 = 6144 floats. The
    // floor of 1 covers both counts being 0.
    const uint32_t length = bufferLength * uint32_t(std::max(std::max(outputs, inputs), 1));
    ScriptRuntime::ManagedScope scope;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // The handle is swapped under the lock, so a callback that holds the lock never reads a freed
    // handle.
    ScriptRuntime::Array* array = ScriptRuntime::NewArray(FloatClass(), intptr_t(length));
    if (m_Handle != 0)
        ScriptRuntime::FreeGCHandle(m_Handle);
    m_Handle = ScriptRuntime::NewGCHandle(array, ScriptRuntime::kHandleStrong);
    m_Length = length;
}

// Call with the lock held, since Reallocate swaps the handle under it.
ScriptingArrayPtr AudioScriptBuffers::GetFilterArray(uint32_t count)
{
    ScriptRuntime::Array* kept =
        m_Handle != 0 ? static_cast<ScriptRuntime::Array*>(ScriptRuntime::GetGCHandleTarget(m_Handle)) : nullptr;
    if (kept != nullptr && uint32_t(ScriptRuntime::GetArrayLength(kept)) == count)
        return kept;
    return ScriptRuntime::NewArray(FloatClass(), intptr_t(count));
}

// The two kept arrays are tried in turn. With 2048 floats kept for the filters and 4096 here, a
// request for 4096 reuses the second array, while one for 1000 replaces it.
ScriptingArrayPtr AudioScriptBuffers::GetPCMArray(uint32_t count)
{
    ScriptRuntime::Array* kept =
        m_Handle != 0 ? static_cast<ScriptRuntime::Array*>(ScriptRuntime::GetGCHandleTarget(m_Handle)) : nullptr;
    if (kept != nullptr && uint32_t(ScriptRuntime::GetArrayLength(kept)) == count)
        return kept;
    ScriptRuntime::Array* other =
        m_PCMHandle != 0 ? static_cast<ScriptRuntime::Array*>(ScriptRuntime::GetGCHandleTarget(m_PCMHandle)) : nullptr;
    if (other != nullptr && uint32_t(ScriptRuntime::GetArrayLength(other)) == count)
        return other;
    ScriptRuntime::Array* array = ScriptRuntime::NewArray(FloatClass(), intptr_t(count));
    if (m_PCMHandle != 0)
        ScriptRuntime::FreeGCHandle(m_PCMHandle);
    m_PCMHandle = array ? ScriptRuntime::NewGCHandle(array, ScriptRuntime::kHandleStrong) : 0;
    return array;
}

AudioScriptBuffers* GetExistingAudioScriptBuffers()
{
    return s_Buffers.load(std::memory_order_acquire);
}

AudioScriptBuffers* GetAudioScriptBuffers()
{
    if (AudioScriptBuffers* buffers = s_Buffers.load(std::memory_order_acquire))
        return buffers;
    if (FilterAudioDisabled())
        return nullptr;
    std::lock_guard<std::mutex> lock(s_BuffersMutex);
    // Tested again under the mutex, because another thread may have made the buffers after the
    // first load. The release store publishes the finished object to the acquire loads.
    if (s_Buffers.load() == nullptr)
        s_Buffers.store(new AudioScriptBuffers(), std::memory_order_release);
    return s_Buffers.load();
}

AudioScriptThreadAttachment::AudioScriptThreadAttachment(ScriptRuntime::Domain* domain)
{
    // m_Thread stays null for a thread that was already attached, so the destructor detaches only
    // what this object attached.
    if (domain != nullptr && !ScriptRuntime::IsCurrentThreadAttached())
        m_Thread = ScriptRuntime::AttachCurrentThread(domain);
}

AudioScriptThreadAttachment::~AudioScriptThreadAttachment()
{
    if (m_Thread)
        ScriptRuntime::DetachThread(m_Thread);
}

void ReleaseAudioScriptBuffers()
{
    std::lock_guard<std::mutex> lock(s_BuffersMutex);
    delete s_Buffers.exchange(nullptr);
}
