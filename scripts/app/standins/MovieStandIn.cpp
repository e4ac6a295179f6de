/*
 * Answers a request to play a movie with one log line naming its path and returns false at once,
 * ignoring the colour and both modes.
 */
#include "scripts/app/standins/MovieStandIn.h"

#include <string>

#include "scripts/engine/EngineText.h"

namespace Kavrim
{
bool FullScreenMovie::Play(ScriptRuntime::String* path, VororEngine::Color, int32_t, int32_t)
{
    const std::string line = "no full-screen movie player yet: " + ScriptRuntime::StringToUtf8(path) + " not played";
    VororEngine::DebugApi::Log(ScriptRuntime::NewString(line.c_str()));
    return false;
}
} // namespace Kavrim
