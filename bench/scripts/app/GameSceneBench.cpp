// A frame of the game scene on the OpenGL ES device over the software
// rasteriser, beside what it cannot leave out, in the same run:
// - BM_GameSceneFrame/3: the emulated frame, the picture's upload into the
//   bridge's texture, the camera's clear (of what the picture leaves, here
//   nothing) and the scene's overlay canvas (the
//   game view: the picture 2x, 640 x 480, point-filtered, turned over as the
//   scene's uv region has it) updated and drawn;
// - BM_GameSceneEmulatedFrame: the emulated frame alone, the baseline;
// - BM_GameSceneEmulatedFrameAndUpload: the emulated frame and the upload;
// - BM_GameSceneFrame/1 and /2: the scene's frame up to the clear, and up to
//   the canvas's update, to show where the time goes;
// - BM_GameSceneFrameRatio: the whole frame against the emulated frame alone
//   (frame_ratio) and against the frame and upload (upload_ratio), round by
//   round, so that the machine's load cancels out.
// Each ends with the device's work finished, so the rasteriser's time is in
// all of them. Target: frame_ratio within 2. Run on one core, the rasteriser
// on it too: LP_NUM_THREADS=0 taskset -c N ...
#include <benchmark/benchmark.h>

#include <GLES3/gl32.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Textures/Texture2D.h"
#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/frontend/EmuBridge.h"
#include "scripts/ui/UIModule.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/Runtime/UI/PackedUIMaterial.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/Files.h"
#include "tests/support/OffscreenGLES.h"

namespace
{
constexpr int kScreenWidth = 640, kScreenHeight = 480;

struct GameScene
{
    OffscreenGLES offscreen;
    std::unique_ptr<GfxDeviceGLES> device;
    Kavrim::EmuBridge* bridge = nullptr;
    UI::Canvas* canvas = nullptr;
    std::vector<Object*> made;
    std::string error;
};

// The game view's quad: the picture over the whole element, its rows turned over.
Mesh& MakeGameViewQuad()
{
    Mesh& mesh = *ProduceObject<Mesh>();
    const float x = -kScreenWidth / 2.0f, y = -kScreenHeight / 2.0f, w = float(kScreenWidth), h = float(kScreenHeight);
    const Vector3f positions[4] = { { x, y, 0 }, { x, y + h, 0 }, { x + w, y + h, 0 }, { x + w, y, 0 } };
    const float uvs[8] = { 0, 1, 0, 0, 1, 0, 1, 1 };
    const uint16_t indices[6] = { 0, 1, 2, 2, 3, 0 };
    mesh.SetVertices(positions, 4);
    mesh.SetUVs(0, uvs, 2, 4);
    mesh.SetIndices(indices, 6, 0, 0, Mesh::kIndices16Bit);
    mesh.RecalculateBounds();
    return mesh;
}

// The engine with the app module on the device, a bridge playing the demo and
// the game view's canvas showing the bridge's texture, made once.
GameScene& TheGameScene()
{
    static GameScene* scene = nullptr;
    if (scene) return *scene;
    scene = new GameScene;
    RegisterScriptInternalCalls();
    StartScriptingWith(
        [] {
            RegisterUIModule();
            RegisterAppModule();
        },
        {"VororEngine.dll", "VororEngine.UI.dll", "KavrimApp.dll"});
    if (!scene->offscreen.Open(kScreenWidth, scene->error)) return *scene;
    scene->device.reset(new GfxDeviceGLES());
    if (!scene->device->Init(kGLLevelES31AEP))
    {
        scene->error = "no OpenGL ES device";
        return *scene;
    }
    SetGfxDevice(scene->device.get());
    // The host's screen: the canvas and the camera's clear cover 640 x 480 of it.
    RenderSurfaceBase* screen = scene->device->AllocRenderSurface(true);
    screen->width = kScreenWidth;
    screen->height = kScreenHeight;
    scene->device->SetBackBufferColorDepthSurface(screen, nullptr);
    scene->device->DeallocRenderSurface(screen);
    scene->device->SetViewport({ 0, 0, kScreenWidth, kScreenHeight });
    CreateJobSystem();
    UI::CanvasManager::Create();
    UI::SetCanvasFallbackScreenSize(kScreenWidth, kScreenHeight);
    EmuHost().DisableAudioDevice();

    scene->bridge = static_cast<Kavrim::EmuBridge*>(
        ScriptRuntime::NewObject(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("KavrimApp.dll"), "", "EmuBridge")));
    ScriptRuntime::NewGCHandle(scene->bridge, ScriptRuntime::kHandleStrong);
    scene->bridge->Init();
    const std::vector<uint8_t> blob = testsupport::readFile(VR_DEMO_BLOB);
    ScriptRuntime::Array* bytes = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), intptr_t(blob.size()));
    std::memcpy(ScriptRuntime::ArrayData(bytes), blob.data(), blob.size());
    if (blob.empty() || scene->bridge->LoadGame(bytes, int32_t(blob.size())) == 0)
    {
        scene->error = "the demo cartridge did not load";
        return *scene;
    }
    for (int i = 0; i < 60; ++i) scene->bridge->RunFrameUnpaced();
    scene->bridge->UpdateTexture();
    auto* picture = static_cast<Texture2D*>(Binding::CachedPtr(scene->bridge->texture));
    if (!picture)
    {
        scene->error = "the bridge has no texture";
        return *scene;
    }
    // As the game screen's display hands it over.
    picture->SetFilterMode(0);

    // The game view's own material, as the scene gives it: the opaque picture's shader.
    constexpr int64_t kOpaquePictureShader = 20006;
    Material* material = MakePackedUIMaterial(scene->made, kOpaquePictureShader);
    if (!material)
    {
        scene->error = "the packed UI shader did not load";
        return *scene;
    }
    GameObject& root = MakeUIObject(nullptr);
    root.SetSelfActiveInternal(false);
    scene->canvas = &AddCanvas(root, UI::kRenderModeOverlay);
    Mesh& quad = MakeGameViewQuad();
    scene->made.push_back(&quad);
    AddRendererObject(root.GetTransform(), quad, material, picture);
    root.Activate();
    scene->made.insert(scene->made.begin(), &root);
    return *scene;
}

// The device's work done: the rasteriser has drawn what the frame asked for.
void FinishDeviceWork(GameScene& scene)
{
    scene.device->FinishCommands();
    glFinish();
}

// How much of the scene's frame runs: the emulated frame alone, with the
// picture's upload, then also the camera's clear, the canvas's update and
// its draw (the whole frame).
enum FramePart : int64_t
{
    kEmulation,
    kUpload,
    kClear,
    kCanvasUpdate,
    kWholeFrame
};

void RunFrame(GameScene& scene, int64_t parts)
{
    // The game screen's camera: its clear leaves the picture's rectangle, which the game view covers.
    static const Rectf screen(0, 0, kScreenWidth, kScreenHeight);
    static const RectInt picture = { 0, 0, kScreenWidth, kScreenHeight };
    scene.bridge->RunFrameUnpaced();
    if (parts >= kUpload) scene.bridge->UpdateTexture();
    if (parts >= kClear) ClearTarget(kCameraClearSolidColor, ColorRGBAf(0, 0, 0, 1), false, false, screen, picture);
    if (parts >= kCanvasUpdate)
    {
        UI::GetCanvasManager().UpdateCanvasRectTransforms();
        UI::GetCanvasManager().UpdateCanvases();
    }
    if (parts >= kWholeFrame) UI::GetCanvasManager().DrawOverlayCanvases(0);
    FinishDeviceWork(scene);
}

void BM_GameSceneEmulatedFrame(benchmark::State& state)
{
    GameScene& scene = TheGameScene();
    if (!scene.error.empty()) return state.SkipWithError(scene.error.c_str());
    for (auto _ : state) RunFrame(scene, kEmulation);
}

void BM_GameSceneEmulatedFrameAndUpload(benchmark::State& state)
{
    GameScene& scene = TheGameScene();
    if (!scene.error.empty()) return state.SkipWithError(scene.error.c_str());
    for (auto _ : state) RunFrame(scene, kUpload);
}

// Where the scene's frame spends its time, the argument saying how much of
// it runs after the emulated frame and the upload: 1 the camera's clear, 2
// also the canvas's update, 3 also its draw (the whole frame).
void BM_GameSceneFrame(benchmark::State& state)
{
    GameScene& scene = TheGameScene();
    if (!scene.error.empty()) return state.SkipWithError(scene.error.c_str());
    const int64_t parts = kUpload + state.range(0);
    for (auto _ : state) RunFrame(scene, parts);
    if (parts < kWholeFrame) return;
    if (scene.canvas->GetBatchData().drawCallCount != 1) return state.SkipWithError("the game view is not one draw");
    // The picture reached the screen: its middle is the emulator's, not the clear.
    std::vector<uint8_t> rgba(size_t(kScreenWidth) * kScreenHeight * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scene.offscreen.framebuffer);
    glReadPixels(0, 0, kScreenWidth, kScreenHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    bool lit = false;
    for (size_t i = 0; i < rgba.size() && !lit; i += 4) lit = rgba[i] || rgba[i + 1] || rgba[i + 2];
    if (!lit) state.SkipWithError("the screen stayed black");
}

// The whole frame against its parts, timed round by round in turn.
void BM_GameSceneFrameRatio(benchmark::State& state)
{
    GameScene& scene = TheGameScene();
    if (!scene.error.empty()) return state.SkipWithError(scene.error.c_str());
    constexpr int kFramesPerRound = 20;
    std::vector<double> frameRatios, uploadRatios;
    const auto timeFrames = [&scene](int64_t parts) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFramesPerRound; ++i) RunFrame(scene, parts);
        return testsupport::SecondsSince(start);
    };
    for (auto _ : state)
    {
        const double emulation = timeFrames(kEmulation);
        const double upload = timeFrames(kUpload);
        const double whole = timeFrames(kWholeFrame);
        frameRatios.push_back(whole / emulation);
        uploadRatios.push_back(whole / upload);
    }
    state.counters["frame_ratio"] = testsupport::MedianOf(frameRatios);
    state.counters["upload_ratio"] = testsupport::MedianOf(uploadRatios);
}
} // namespace

BENCHMARK(BM_GameSceneEmulatedFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameSceneEmulatedFrameAndUpload)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameSceneFrame)->Arg(3)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameSceneFrameRatio)->Unit(benchmark::kMillisecond)->MinTime(2.0);
