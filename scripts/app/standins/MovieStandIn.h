// Stands for the device's full-screen movie player until its engine call
// lands: the call returns at once (as a movie that has ended), after a log
// line naming the movie. The intro scene then goes on as after playback.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineColor.h"

namespace Kavrim
{
// The movie modes the intro asks for.
inline constexpr int32_t kMovieControlHidden = 3;
inline constexpr int32_t kMovieScalingAspectFit = 1;

struct FullScreenMovie
{
    // Returns when the movie has ended (at once here); false: nothing played.
    static bool Play(ScriptRuntime::String* path, VororEngine::Color background, int32_t controlMode, int32_t scalingMode);
};
} // namespace Kavrim
