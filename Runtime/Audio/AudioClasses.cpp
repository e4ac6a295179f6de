// The audio classes' registration, apart from the module's start so that a
// program may have the classes without the module.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/BaseClasses/ClassRegistration.h"

// A global object, so the list is handed over during static initialisation without a call from
// elsewhere. Bases come before the classes derived from them: SampleClip before AudioClip,
// AudioBehaviour before AudioSource and AudioListener. Keep that order when adding a class.
ModuleClassRegistrar gAudioClasses([] {
    RegisterNativeClass<SampleClip, NamedObject>("SampleClip", "", 271, false);
    RegisterNativeClass<AudioClip, SampleClip>("AudioClip", "", 83, false);
    RegisterNativeClass<AudioManager, GlobalGameManager>("AudioManager", "", 11, false);
    RegisterNativeClass<AudioBehaviour, Behaviour>("AudioBehaviour", "", 180, true);
    // The source and the listener also pass a callback that runs their static InitializeClass; the
    // other classes here have none.
    RegisterNativeClass<AudioSource, AudioBehaviour>("AudioSource", "", 82, false, { [] { AudioSource::InitializeClass(); } });
    RegisterNativeClass<AudioListener, AudioBehaviour>("AudioListener", "", 81, false, { [] { AudioListener::InitializeClass(); } });
    RegisterNativeClass<AudioMixer, NamedObject>("AudioMixer", "", 240, false);
    RegisterNativeClass<AudioMixerGroup, NamedObject>("AudioMixerGroup", "", 273, false);
    RegisterNativeClass<AudioMixerSnapshot, NamedObject>("AudioMixerSnapshot", "", 272, false);
});
