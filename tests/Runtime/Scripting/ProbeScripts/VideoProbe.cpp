// VideoProbe (in "ProbeScripts.dll"): counts its Update calls and from the
// `frames`-th on reads the centre pixel of its `target` render texture back
// from the device, printing "VideoProbe centre <r> <g> <b> at frame <n>" once
// the pixel is no longer black or at frame `budget` (when later than
// `frames`), and quits; with `trace` it prints the pixel at every frame from
// the `frames`-th to the `budget`-th, then quits. Decoding runs on threads, so a loaded machine may
// take many frames to show the first picture. With a `player` it prints the
// player's errors as "VideoProbe error <text>" and quits after the first.
#include <string>

#include "EngineCallWrappers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "Runtime/Textures/TextureFormat.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineTextures.h"
#include "scripts/engine/EngineVideo.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
struct VideoProbe : VororEngine::ScriptBehaviour
{
    VororEngine::RenderTexture* target;
    VororEngine::VideoPlayer* player;
    int32_t frames;
    int32_t budget;
    bool trace;
    int32_t seen;
    bool failed;
    bool done;

    // Subscribed on awake: a file that fails at once may report its error
    // in the first frame, before Start.
    void Awake()
    {
        if (player == nullptr) return;
        ScriptRuntime::DelegateObject* handler = ScriptRuntime::NewDelegate(
            VororEngine::EngineApiClass("VororEngine.Video", "VideoPlayer/ErrorEventHandler"), this,
            ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(this), "OnError", 2));
        void* args[] = {handler};
        ScriptRuntime::ExceptionObject* failure = nullptr;
        ScriptRuntime::Invoke(
            ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(player), "add_errorReceived", 1), player,
            args, &failure);
    }

    void OnError(VororEngine::VideoPlayer*, ScriptRuntime::String* message)
    {
        const std::string text =
            "VideoProbe error " + (message ? ScriptRuntime::StringToUtf8(message) : std::string());
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str()));
        failed = true;
    }

    void Finish()
    {
        done = true;
        EngineCall::Application_Quit();
    }

    void Update()
    {
        if (done || ++seen < frames) return;
        if (failed)
        {
            Finish();
            return;
        }
        ::RenderTexture* texture = target ? static_cast<::RenderTexture*>(target->m_CachedPtr) : nullptr;
        GfxDevice* device = GetGfxDevice();
        uint8_t pixel[4] = {};
        bool read = false;
        if (texture != nullptr && device != nullptr)
        {
            ::RenderTexture* previous = ::RenderTexture::GetActive(0);
            ::RenderTexture::SetActive(texture, 0, -1, 0, 0);
            read = device->ReadbackImage(texture->GetDataWidth() / 2, texture->GetDataHeight() / 2, 1, 1,
                                         kTexFormatRGBA32, pixel);
            ::RenderTexture::SetActive(previous, 0, -1, 0, 0);
        }
        const std::string text = read ? "VideoProbe centre " + std::to_string(pixel[0]) + " " +
                                            std::to_string(pixel[1]) + " " + std::to_string(pixel[2]) +
                                            " at frame " + std::to_string(seen)
                                      : std::string("VideoProbe could not read its target");
        const bool black = pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
        if (trace && seen < budget)
        {
            VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str()));
            return;
        }
        if (read && black && seen < budget) return;
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str()));
        Finish();
    }
};

void DefineVideoProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<VideoProbe>("", "VideoProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("target", &VideoProbe::target)
        .Field("player", &VideoProbe::player)
        .Field("frames", &VideoProbe::frames)
        .Field("budget", &VideoProbe::budget)
        .Field("trace", &VideoProbe::trace)
        .Method<&VideoProbe::Awake>("Awake")
        .Method<&VideoProbe::OnError>("OnError", {"source", "message"})
        .Method<&VideoProbe::Update>("Update");
}
} // namespace ProbeScripts
