// TextureProbe (in "ProbeScripts.dll"): from Start, fills a 320 x 240 RGB24
// texture as the front end fills its picture (LoadRawTextureData, Apply),
// encodes it to PNG, loads the PNG into a second texture and prints
// "TextureProbe pixels <first> | <second> equal <yes|no>", then
// "TextureProbe SetPass <true|false>" for a material of "Unlit/Texture".
#include <string>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineMaterials.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineTextures.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
// The first three describe the source picture, at three bytes a pixel. The last is the format the
// second texture is created with before the PNG is loaded into it.
constexpr int32_t kWidth = 320, kHeight = 240, kRGB24 = 3, kFormatPicked = 4;

// The cast is unchecked, so className must name the script class that T stands for. Callers run
// the constructor method themselves.
template <class T> T* NewEngineObject(const char* className)
{
    return static_cast<T*>(ScriptRuntime::NewObject(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", className)));
}

// Adding 0.5 before the cut rounds to the nearest byte: 0.5 becomes 127.5, then 128. Alpha is left
// out, so the comparisons below ignore it.
std::string Channels(VororEngine::Color c)
{
    auto byte = [](float v) { return std::to_string(int(v * 255.0f + 0.5f)); };
    return byte(c.r) + "," + byte(c.g) + "," + byte(c.b);
}

void Log(const std::string& text) { VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str())); }
} // namespace

struct TextureProbe : VororEngine::ScriptBehaviour
{
    void Start()
    {
        auto* picture = NewEngineObject<VororEngine::Texture2D>("Texture2D");
        picture->ConstructorWithFormat(kWidth, kHeight, kRGB24, false);
        ScriptRuntime::Array* raw = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), kWidth * kHeight * 3);
        uint8_t* bytes = static_cast<uint8_t*>(ScriptRuntime::ArrayData(raw));
        // A row is 320 * 3 = 960 bytes, so i / 960 is the row number. Without it the pattern would
        // repeat every four rows, as 960 * 7 moves the low byte by 64. Byte 960 becomes 6720 ^ 1 =
        // 6721, stored as 65.
        for (int32_t i = 0; i < kWidth * kHeight * 3; ++i)
            bytes[i] = uint8_t((i * 7) ^ (i / 960));
        picture->LoadRawTextureData(raw);
        picture->Apply(false, false);

        ScriptRuntime::Array* png = picture->EncodeToPNG();
        auto* copy = NewEngineObject<VororEngine::Texture2D>("Texture2D");
        // The 2 x 2 size is only a start. The pixels read below go up to (319, 239), so they rely
        // on LoadImage giving the texture the PNG's size.
        copy->ConstructorWithFormat(2, 2, kFormatPicked, false);
        const bool loaded = png != nullptr && copy->LoadImage(png, false);

        std::string first, second;
        bool equal = loaded;
        // Three corners and one inner point, printed for both textures whether or not they match.
        // They must stay inside kWidth by kHeight.
        const int32_t points[][2] = { { 0, 0 }, { 319, 0 }, { 17, 100 }, { 319, 239 } };
        for (const auto& p : points)
        {
            const VororEngine::Color a = picture->GetPixel(p[0], p[1]), b = copy->GetPixel(p[0], p[1]);
            first += ' ';
            first += Channels(a);
            second += ' ';
            second += Channels(b);
            equal = equal && Channels(a) == Channels(b);
        }
        // Scans the whole picture, 76,800 pixels when all match, and stops at the first
        // difference. It is skipped if loading failed or a sample point already differed.
        for (int32_t y = 0; y < kHeight && equal; ++y)
            for (int32_t x = 0; x < kWidth && equal; ++x)
                equal = Channels(picture->GetPixel(x, y)) == Channels(copy->GetPixel(x, y));
        std::string line = "TextureProbe pixels";
        line += first;
        line += " |";
        line += second;
        line += equal ? " equal yes" : " equal no";
        Log(line);

        VororEngine::Shader* unlit = VororEngine::Shader::Find(ScriptRuntime::NewString("Unlit/Texture"));
        auto* material = NewEngineObject<VororEngine::Material>("Material");
        material->ConstructorWithShader(unlit);
        // The material uses the decoded copy, so SetPass is tried with a texture that came through
        // the PNG.
        material->set_mainTexture(copy);
        Log(std::string("TextureProbe SetPass ") + (material->SetPass(0) ? "true" : "false"));
    }
};

void DefineTextureProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<TextureProbe>("", "TextureProbe").Parent<VororEngine::ScriptBehaviour>().Method<&TextureProbe::Start>("Start");
}
} // namespace ProbeScripts
