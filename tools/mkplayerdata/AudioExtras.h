#pragma once

// The audio extras of player data descriptions (an audio clip's "tone" and
// "score" lines); every writer names this registrar, so each writes audio
// clips and the audio manager.
struct ModuleClassRegistrar;
extern ModuleClassRegistrar gPlayerDataAudioExtras;
// The audio mixer's lines (MixerExtras.cpp), registered with the audio extras.
void RegisterMixerExtras();
