// Bindings of audio clips, sources and mixer snapshots. The pitch and the
// delayed start are checked before the receiver, so that a bad value is
// reported even on a null source.
#include <cmath>

#include "EngineBindings.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
AudioSource& SourceOrRaise(const ScriptRuntime::Object* self) { return Binding::EngineObjectOrRaise<AudioSource>(self); }

// The receiver's instance ID for a log line, 0 when it is null or destroyed.
int32_t ContextID(const ScriptRuntime::Object* self)
{
    const Object* native = static_cast<const Object*>(Binding::CachedPtr(self));
    return native ? native->GetInstanceID() : 0;
}

void WarnFromScript(const char* text, const ScriptRuntime::Object* self)
{
    DebugLogMessage(text, 0, "", 0, kLogModeWarning, ContextID(self));
}

// Play's optional argument counts samples at this rate.
constexpr double kLegacyDelayRate = 44100.0;
} // namespace

namespace EngineBinding
{
float AudioClip_get_length(ScriptRuntime::Object* self) { return Binding::EngineObjectOrRaise<AudioClip>(self).GetLength(); }

float AudioSource_get_volume(ScriptRuntime::Object* self) { return SourceOrRaise(self).GetVolume(); }
void AudioSource_set_volume(ScriptRuntime::Object* self, float value) { SourceOrRaise(self).SetVolume(value); }
float AudioSource_get_pitch(ScriptRuntime::Object* self) { return SourceOrRaise(self).GetPitch(); }

void AudioSource_set_pitch(ScriptRuntime::Object* self, float value)
{
    if (std::isinf(value))
    {
        WarnFromScript("Attempt to set pitch to infinite value from script ignored!", self);
        return;
    }
    if (std::isnan(value))
    {
        WarnFromScript("Attempt to set pitch to NaN value from script ignored!", self);
        return;
    }
    SourceOrRaise(self).SetPitch(value);
}

ScriptRuntime::Object* AudioSource_get_clip(ScriptRuntime::Object* self)
{
    return Scripting::GetOrCreateScriptObject(SourceOrRaise(self).GetClip()).Get();
}

void AudioSource_set_clip(ScriptRuntime::Object* self, ScriptRuntime::Object* value)
{
    AudioSource& source = SourceOrRaise(self);
    source.SetClip(static_cast<AudioClip*>(Binding::CachedPtr(value)));
}

void AudioSource_Play(ScriptRuntime::Object* self, uint64_t delay)
{
    if (delay != 0)
        WarnFromScript("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!", self);
    SourceOrRaise(self).Play(-(double(delay) / kLegacyDelayRate));
}

void AudioSource_Stop(ScriptRuntime::Object* self) { SourceOrRaise(self).Stop(); }

void Audio_AudioMixerSnapshot_TransitionTo(ScriptRuntime::Object* self, float timeToReach)
{
    AudioMixerSnapshotTransitionTo(&Binding::EngineObjectOrRaise<AudioMixerSnapshot>(self), timeToReach);
}
} // namespace EngineBinding
