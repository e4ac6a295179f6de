// Handheld for scripts: full-screen movies, handed to the host's movie player.
#include <algorithm>
#include <string>

#include "EngineBindings.h"
#include "Classes/UI/FullScreenMovie.h"

namespace EngineBinding
{
bool Handheld_INTERNAL_CALL_PlayFullScreenMovie(ScriptRuntime::String* path, float* color, int32_t controlMode,
                                                int32_t scalingMode)
{
    const std::string text = path ? ScriptRuntime::StringToUtf8(path) : std::string();
    uint8_t rgba[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        const float c = color ? color[i] : 0.0f;
        // NaN counts as 0 (the comparison fails) rather than reaching the cast.
        rgba[i] = uint8_t((c > 0.0f ? std::min(c, 1.0f) : 0.0f) * 255.0f + 0.5f);
    }
    EnginePlayFullScreenMovie(text.c_str(), rgba, controlMode, scalingMode);
    // True in every case: the movie's end is not the script's to wait for here.
    return true;
}
} // namespace EngineBinding
