// MovieProbe (in "ProbeScripts.dll"): on its first Update plays `movie` full
// screen (black, control mode `controlMode`, aspect fit) and prints
// "MovieProbe played at frame <n>"; on the next Update, which runs once the
// engine resumes, prints "MovieProbe resumed after <seconds> s at frame <n>"
// with the real time between the two, and quits.
#include <cstdio>
#include <string>

#include "EngineCallWrappers.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
struct MovieProbe : VororEngine::ScriptBehaviour
{
    ScriptRuntime::String* movie;
    int32_t controlMode;
    int32_t seen;
    float playedAt;
    bool played;
    bool done;

    void Say(const std::string& text) { VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str())); }

    void Update()
    {
        if (done) return;
        ++seen;
        const float now = EngineCall::Time_get_realtimeSinceStartup();
        if (!played)
        {
            played = true;
            playedAt = now;
            Say("MovieProbe played at frame " + std::to_string(seen));
            VororEngine::Handheld::PlayFullScreenMovieScaled(movie, VororEngine::Color::get_black(), controlMode, 1);
            return;
        }
        char line[96];
        std::snprintf(line, sizeof line, "MovieProbe resumed after %.3f s at frame %d", double(now - playedAt), int(seen));
        Say(line);
        done = true;
        EngineCall::Application_Quit();
    }
};

void DefineMovieProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<MovieProbe>("", "MovieProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("movie", &MovieProbe::movie)
        .Field("controlMode", &MovieProbe::controlMode)
        .Method<&MovieProbe::Update>("Update");
}
} // namespace ProbeScripts
