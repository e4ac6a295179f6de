// The audio classes' registration, apart from the module's start so that a
// program may have the classes without the module.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/BaseClasses/ClassRegistration.h"

ModuleClassRegistrar gAudioClasses([] {
    RegisterNativeClass<SampleClip, NamedObject>("SampleClip", "", 271, false);
    RegisterNativeClass<AudioClip, SampleClip>("AudioClip", "", 83, false);
    RegisterNativeClass<AudioManager, GlobalGameManager>("AudioManager", "", 11, false);
});
