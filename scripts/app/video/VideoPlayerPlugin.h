// VideoPlayerPlugin: a video file or stream played through one slot of the
// native video plug-in (Libraries/Plugins/CustomVideoPlayer) into the
// textures of scene objects. It polls the slot every frame, keeps a state in
// step with it, wraps the slot's texture as one engine texture handed to its
// texture targets (renderer materials, raw images), fits its scale targets
// to the video's aspect, reports ready, end, error and first frame, and
// survives the app going to the background. ScreenSizeWatcher fits again when
// the screen changes size. The downloads fetch a video into the persistent
// data path and load the local copy. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineMath.h"

namespace VororEngine
{
struct Texture;
struct Texture2D;
} // namespace VororEngine

namespace Kavrim
{
enum VideoState : int32_t
{
    kVideoNotReady = 0,
    kVideoReady = 1,
    kVideoEnd = 2,
    kVideoPlaying = 3,
    kVideoPaused = 4,
    kVideoStopped = 5,
    kVideoError = 6,
};

// The engine's RGBA32 texture format, bilinear filtering and clamped wrapping.
inline constexpr int32_t kVideoTextureFormat = 4;
inline constexpr int32_t kVideoFilterBilinear = 1;
inline constexpr int32_t kVideoWrapClamp = 1;
// A full-screen target's width in scene units at the reference height.
inline constexpr float kVideoFullScreenWidth = 20.0f;
// The download folder under the persistent data path, and the file URL prefix.
inline constexpr const char* kVideoDownloadFolder = "videos";
inline constexpr const char* kVideoFileURLPrefix = "file://";

struct VideoPlayerPlugin : VororEngine::ScriptBehaviour
{
    ScriptRuntime::String* path;
    ScriptRuntime::Array* textureTargets; // GameObject[]
    VororEngine::Texture* currentTexture;
    VororEngine::Texture* retiredTexture;
    int32_t state;
    int32_t positionMs;
    float volume;
    int32_t videoWidth;
    int32_t videoHeight;
    bool fullScreenFit;
    ScriptRuntime::DelegateObject* onResize;     // System.Action
    ScriptRuntime::DelegateObject* onReady;      // System.Action
    ScriptRuntime::DelegateObject* onEnd;        // System.Action
    ScriptRuntime::DelegateObject* onError;      // System.Action<int, int>
    ScriptRuntime::DelegateObject* onFirstFrame; // System.Action
    int32_t resumePositionMs;
    bool firstFrameDone;
    bool openDone;
    int32_t scaleMode;
    ScriptRuntime::Array* scaleTargets; // GameObject[]
    bool loop;
    bool autoPlay;
    bool restartOnPlay;
    bool created;
    bool sizeKnown;
    bool wasPausedInBackground;
    bool wasPlayingInBackground;
    int32_t slot;
    VororEngine::Texture2D* externalTexture;

    void Constructor();
    void Awake();
    void Start();
    void Update();
    void OnEnable();
    void OnDisable();
    void OnDestroy();
    void OnApplicationPause(bool paused);

    void Load(ScriptRuntime::String* newPath);
    void Play();
    void Pause();
    void Stop();
    void Unload();
    void SetVolume(float v);
    void SeekTo(int32_t ms);
    void SetSpeed(float speed);
    int32_t GetState() { return state; }
    VororEngine::Texture* GetTexture() { return currentTexture; }
    int32_t GetPosition();
    int32_t GetDuration();
    float GetSeekFraction();
    void SetSeekFraction(float fraction);
    int32_t GetBufferingPercent();
    int32_t GetVideoWidth();
    int32_t GetVideoHeight();
    bool IsLoaded() const { return state >= kVideoReady && state <= kVideoStopped; }
    static void DeleteDownloads();

    // Frame texture and fitting.
    void PrepareTargets();
    VororEngine::Texture2D* GetFrameTexture();
    void UpdateFrameTexture();
    void FitTargets();
    void OnSizeChanged(int32_t width, int32_t height);

    // Internal steps.
    void PlayFrom(int32_t ms);
    int32_t QueryState();
    void Open(ScriptRuntime::String* openPath);
    void ReportError(int32_t code, int32_t extra);
    void ReleaseNative();
    void RetireCurrentTexture();
    void NativeUnloadAndFree();

    // The downloads (coroutines; see the .cpp).
    static ScriptRuntime::Object* DownloadVideo(ScriptRuntime::String* url, VideoPlayerPlugin* player);
    static ScriptRuntime::Object* DownloadVideoCached(ScriptRuntime::String* url, VideoPlayerPlugin* player);
    static ScriptRuntime::Object* CopyStreamingVideo(ScriptRuntime::String* name, VideoPlayerPlugin* player);
};

// The local copy's path of a download: the download folder and the URL's last
// segment (a query stays part of it); empty when that segment is "", "." or
// "..", which name no file of their own.
std::string VideoDownloadPath(std::string_view persistentDataPath, std::string_view url);

// The scale of a target for the scale mode, with v = video height ÷ width.
VororEngine::Vector3 VideoScaleForMode(VororEngine::Vector3 scale, int32_t mode, float v);
// The full-screen scale for a screen of aspect s (height ÷ width) and a video of aspect v.
VororEngine::Vector3 VideoFullScreenScale(float s, float v);

struct ScreenSizeWatcher : VororEngine::ScriptBehaviour
{
    VororEngine::GameObject* target;
    int32_t lastWidth;
    int32_t lastHeight;

    void Start() { Resize(); }
    void Update();
    void Resize();
};

void DefineVideoPlayerPlugin(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
