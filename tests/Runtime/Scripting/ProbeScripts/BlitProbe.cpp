// BlitProbe (in "ProbeScripts.dll"): every Update, fills a 320 x 240 RGB24
// texture with the picture of that frame (BlitProbePixel), uploads it through
// LoadRawTextureData and Apply() and prints "BlitProbe frame <n>", n counting
// from 0; its OnGUI blits the picture to the screen.
#include <string>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineGraphicsApi.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineTextures.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/Runtime/Scripting/ProbeScripts/BlitProbe.h"

namespace ProbeScripts
{
struct BlitProbe : VororEngine::ScriptBehaviour
{
    VororEngine::Texture2D* picture;
    ScriptRuntime::Array* raw;
    int32_t frame;

    void Start()
    {
        picture = static_cast<VororEngine::Texture2D*>(
            ScriptRuntime::NewObject(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Texture2D")));
        picture->ConstructorWithFormat(kBlitProbeWidth, kBlitProbeHeight, 3, false);
        // The default quality level forces anisotropic filtering, whose
        // software form blends neighbouring texels even one to one.
        picture->set_anisoLevel(0);
        raw = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), kBlitProbeWidth * kBlitProbeHeight * 3);
    }

    void Update()
    {
        uint8_t* bytes = static_cast<uint8_t*>(ScriptRuntime::ArrayData(raw));
        for (int32_t y = 0; y < kBlitProbeHeight; ++y)
            for (int32_t x = 0; x < kBlitProbeWidth; ++x)
            {
                const BlitProbeRGB rgb = BlitProbePixel(frame, x, y);
                uint8_t* texel = bytes + (y * kBlitProbeWidth + x) * 3;
                texel[0] = rgb.r;
                texel[1] = rgb.g;
                texel[2] = rgb.b;
            }
        picture->LoadRawTextureData(raw);
        picture->Apply();
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(("BlitProbe frame " + std::to_string(frame)).c_str()));
        ++frame;
    }

    // The screen is cleared for the frame's cameras after Update; the GUI draws over what they drew.
    void OnGUI() { VororEngine::Graphics::Blit(picture, nullptr); }
};

void DefineBlitProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<BlitProbe>("", "BlitProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("picture", &BlitProbe::picture, ScriptRuntime::kFieldPrivate)
        .Field("raw", &BlitProbe::raw, ScriptRuntime::kFieldPrivate)
        .Field("frame", &BlitProbe::frame, ScriptRuntime::kFieldPrivate)
        .Method<&BlitProbe::Start>("Start")
        .Method<&BlitProbe::Update>("Update")
        .Method<&BlitProbe::OnGUI>("OnGUI");
}
} // namespace ProbeScripts
