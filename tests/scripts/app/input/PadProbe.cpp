/*
 * Registers a script component that polls the emulated work RAM once per Update and prints a line
 * to standard output when the pad word differs from the last one printed.
 */
#include "tests/scripts/app/input/PadProbe.h"

#include <cstdio>

#include "platform/Wrapper.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
struct PadProbe : VororEngine::ScriptBehaviour
{
    int32_t lastWord;
    bool running;

    void Update()
    {
        // The demo counts its frames in the long at work RAM 0.
        uint32_t frames = 0;
        // Most significant byte first: bytes 0, 0, 1, 2 give 258.
        for (uint32_t i = 0; i < 4; ++i) frames = frames << 8 | EmuReadWorkRam(i);
        if (frames < 10) return;
        if (!running)
        {
            running = true;
            // A word built from two bytes is never negative, so the first one always differs and
            // gets printed, even 0.
            lastWord = -1;
            std::printf("PadProbe running\n");
        }
        const int32_t word = EmuReadWorkRam(4) << 8 | EmuReadWorkRam(5);
        if (word == lastWord) return;
        lastWord = word;
        std::printf("PadProbe word %04x\n", unsigned(word));
        std::fflush(stdout);
    }
};

void DefinePadProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<PadProbe>("", "PadProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("lastWord", &PadProbe::lastWord, ScriptRuntime::kFieldPrivate)
        .Field("running", &PadProbe::running, ScriptRuntime::kFieldPrivate)
        .Method<&PadProbe::Update>("Update");
}
} // namespace

void RegisterPadProbeModule() { ScriptRuntime::RegisterModule("PadProbe.dll", &DefinePadProbe); }
