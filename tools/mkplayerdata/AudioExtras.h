#pragma once

// The audio extras of player data descriptions (an audio clip's "tone" line);
// a program that names this registrar writes audio clips and the audio manager.
struct ModuleClassRegistrar;
extern ModuleClassRegistrar gPlayerDataAudioExtras;
// The audio mixer's lines (MixerExtras.cpp), registered with the audio extras.
void RegisterMixerExtras();
