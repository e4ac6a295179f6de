// "ToneProbe.dll": a test script module with one component, ToneProbe, that
// at its start makes a clip whose samples its own reader writes (a 440 Hz
// sine at half scale, 48 kHz mono, streamed for ten seconds), gives it to the
// audio source of its game object and plays it through the script calls,
// printing "ToneProbe playing <clip length>".
#pragma once

void RegisterToneProbeModule();
