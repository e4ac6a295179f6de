// The probe players' console hashes: every frame's work RAM, hashed on the
// runner thread between frames. The pacing clock is read just before and
// just after each frame, never during one, so a clock that hashes whenever
// the frame counter moved sees each frame the console reaches, however the
// main loop keeps pace. Lines go to standard output:
// "<prefix> hash frame F ram X", and "<prefix> done" at the last frame.
#pragma once

#include <cstdint>

namespace probescene
{
void InstallHashingClock(const char* prefix, uint32_t fromFrame, uint32_t toFrame);
} // namespace probescene
