#pragma once

// The audio module's start and stop (the engine's module callbacks): the
// interface object in the audio slot and the module's player-loop fields.
void InitializeAudioModule();
void CleanupAudioModule();

// Registers the module's callbacks; a program that names it has audio.
struct ModuleClassRegistrar;
extern ModuleClassRegistrar gAudioModule;
// The audio classes: SampleClip, AudioClip, AudioManager, AudioBehaviour,
// AudioSource and AudioListener.
extern ModuleClassRegistrar gAudioClasses;
