#pragma once

// The script audio filter: a custom kit unit for a script component that has
// OnAudioFilterRead. Its read callback, on the kit's mixer thread, hands the
// block to the script as a float array and copies the script's result back.
// The source or listener of the game object puts the unit in its chain; the
// unit is bypassed until its component is enabled. Every script call of every
// filter runs under the one lock of AudioScriptBuffers, which also keeps the
// float array the calls reuse (its lock order is given there).

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Runtime/Scripting/ScriptingTypes.h"

namespace SoundKit
{
class DSP;
struct DSPState;
enum Result : int32_t;
} // namespace SoundKit
namespace ScriptRuntime
{
struct Domain;
struct ThreadInfo;
}

class ScriptBehaviour;
class AudioSource;
class AudioListener;

class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(ScriptBehaviour* behaviour);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // Makes the unit when audio runs and it has none (bypassed from the start).
    void Init();
    SoundKit::DSP* GetOrCreateDSP();
    SoundKit::DSP* GetDSP() const { return m_DSP; }
    // Stops the source that plays the unit, then releases the unit.
    void Cleanup();
    ScriptBehaviour* GetBehaviour() const { return m_Behaviour; }
    bool IsInCallback() const { return m_InCallback.load(); }

    // The kit's read callback.
    static SoundKit::Result ReadCallback(SoundKit::DSPState* state, float* in, float* out, uint32_t length, int32_t inChannels,
        int32_t outChannels);

    ScriptRuntime::Domain* m_Domain = nullptr;
    bool m_SavedBypassState = false;
    AudioSource* m_AudioSource = nullptr;
    AudioListener* m_AudioListener = nullptr;

private:
    SoundKit::DSP* m_DSP = nullptr;
    ScriptBehaviour* m_Behaviour;
    // Set on the mixer thread while the callback runs.
    std::atomic<bool> m_InCallback{ false };
};

// The audio manager's script float array for the filters, with the lock that
// serialises every OnAudioFilterRead and script clip reader (the audio script
// lock). The order of the locks around script code on the audio threads,
// outermost first: the object registry (a destroy holds it while it releases
// kit objects), the sound kit's lock (held by the mixer around its units'
// callbacks), the entry into a ManagedScope, the audio script lock, and last
// the binding of engine objects to script objects, which a filter's script may
// take. A thread never waits for a lock earlier in the list while it holds a
// later one: script code on these threads may make script objects but never
// makes or destroys engine objects, and a thread takes the audio script lock
// only inside its scope, so a collection never waits for a thread that waits
// for the lock.
class AudioScriptBuffers
{
public:
    AudioScriptBuffers();
    ~AudioScriptBuffers();
    AudioScriptBuffers(const AudioScriptBuffers&) = delete;
    AudioScriptBuffers& operator=(const AudioScriptBuffers&) = delete;

    // Sizes the kept array for the largest block the kit hands over.
    void Reallocate();
    // The kept array when it has `count` elements, else a new one for this call.
    ScriptingArrayPtr GetFilterArray(uint32_t count);
    // For the script clips' readers, whose requests seldom match the kept
    // array: that one when it does, else a second array kept for the last
    // other length (a new one only when the length changes).
    ScriptingArrayPtr GetPCMArray(uint32_t count);
    std::recursive_mutex& GetLock() { return m_Lock; }
    uint32_t GetLength() const { return m_Length; }

private:
    uint32_t m_Handle = 0;
    uint32_t m_Length = 0;
    uint32_t m_PCMHandle = 0;
    std::recursive_mutex m_Lock;
};

// Attaches the calling thread (a kit thread) to the script domain for a scope
// when it is not attached yet.
class AudioScriptThreadAttachment
{
public:
    explicit AudioScriptThreadAttachment(ScriptRuntime::Domain* domain);
    ~AudioScriptThreadAttachment();
    AudioScriptThreadAttachment(const AudioScriptThreadAttachment&) = delete;
    AudioScriptThreadAttachment& operator=(const AudioScriptThreadAttachment&) = delete;

private:
    ScriptRuntime::ThreadInfo* m_Thread = nullptr;
};

// Around a kit restart (the manager's): every filter's bypass is saved and its
// unit released with the old kit, then made again on the new one with the
// saved bypass.
void SaveAndReleaseAudioFilters();
void RestoreAudioFilters();

// The manager's buffers, made on first use; null while audio is disabled.
// Made on the main thread (by a filter's unit and a script clip): making
// them asks the kit, which the audio threads may not from their callbacks.
AudioScriptBuffers* GetAudioScriptBuffers();
// The buffers when they are made, else null: what the callbacks use.
AudioScriptBuffers* GetExistingAudioScriptBuffers();
// Frees them (the manager's shutdown).
void ReleaseAudioScriptBuffers();
