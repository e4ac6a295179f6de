#pragma once

// The component that plays one video clip or URL through a playback from
// the playback manager, keeps the pictures in a render texture and shows
// them on a camera plane, in a target render texture, as a renderer's
// material property or only to scripts; it routes the sound to audio sources
// and raises the script callbacks. The video manager updates it each frame.

#include <cstdint>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"

class AudioSource;
class Camera;
class RenderTexture;
class Renderer;
class Texture;
class VideoClip;
class VideoPlayback;

// The drawn size of a vw × vh video in a W × H target by aspect rule 0–5
// (any other value stretches); a divisor of 0 counts as 1.
void VideoAspectSize(int32_t rule, float vw, float vh, float W, float H, float& dw, float& dh);

class VideoPlayer : public Behaviour
{
    VR_DECLARE_OBJECT_CLASS(VideoPlayer, Behaviour)
public:
    VideoPlayer(MemLabel label, ObjectCreationMode mode);
    ~VideoPlayer() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void CleanupBeforeDestroy() override;
    void Awake(int awakeMode) override;
    void CheckConsistency() override;
    void ResetWithScripts() override;
    void Deactivate(int deactivateMode) override;
    void SetEnabled(bool enabled) override;

    void Prepare();
    void Play();
    bool IsPrepared() const { return m_Prepared; }
    bool IsPlaying() const;
    Texture* GetTexture() const;
    void Update() override;
    void DrawToTarget(int32_t width, int32_t height);

    VideoPlayback* GetPlayback() const { return m_Playback; }
    RenderTexture* GetOutputTexture() const { return m_OutputTexture; }
    bool IsOutputTheTarget() const { return m_OutputIsTarget; }
    bool IsInManager() const { return m_InManager; }
    void ClearPlayPending() { m_PlayPending = false; }
    int32_t GetCameraHookKind() const { return m_CameraHookKind; }

    PPtr<VideoClip> m_VideoClip;
    float m_TargetCameraAlpha = 1.0f;
    bool m_PlayOnAwake = true;
    PPtr<Camera> m_TargetCamera;
    PPtr<RenderTexture> m_TargetTexture;
    PPtr<Renderer> m_TargetMaterialRenderer;
    int32_t m_TargetMaterialProperty = -1;
    int32_t m_RenderMode = 5;
    int32_t m_AspectRatio = 2;
    bool m_SkipOnDrop = true;
    core::string m_Url;
    int32_t m_DataSource = 0;
    bool m_Looping = false;
    float m_PlaybackSpeed = 1.0f;
    bool m_WaitForFirstFrame = true;
    bool m_FrameReadyEventEnabled = false;
    int32_t m_AudioOutputMode = 0;
    uint16_t m_ControlledAudioTrackCount = 0;
    dynamic_array<bool> m_EnabledAudioTracks;
    dynamic_array<PPtr<AudioSource>> m_TargetAudioSources;
    dynamic_array<float> m_DirectAudioVolumes;
    dynamic_array<bool> m_DirectAudioMutes;

private:
    static void OnCameraRender(Camera& camera, void* user);
    static void OnPlaybackError(void* user, const char* message);
    static void OnLoopPoint(void* user);
    static void OnSeekCompleted(void* user);

    void AddToManager();
    void RemoveFromManager();
    void UpdateRegistration();
    void AwakeStep(int awakeMode);
    bool IsLive() const;
    void OnPrepareCompleted();
    void ApplySettings();
    void CreateOutputTexture();
    void ReleaseOutputTexture();
    void UpdateCameraHook(int32_t mode);
    void BindMaterialTarget(int32_t mode);
    void ReleasePlayback();

    VideoPlayback* m_Playback = nullptr;
    RenderTexture* m_OutputTexture = nullptr;
    bool m_OutputIsTarget = false;
    bool m_Prepared = false;
    bool m_FirstFrameBound = false;
    bool m_PlayPending = false;
    bool m_InManager = false;
    int32_t m_CameraHookID = 0;
    int32_t m_CameraHookKind = 3;
    int32_t m_BoundRendererID = 0;
    int32_t m_BoundProperty = -1;
};

// The script callbacks, raised on the main thread (static calls of the
// script class's methods with the player's script object first).
void RaiseVideoPlayerError(VideoPlayer& player, const char* message);
void RaiseVideoPlayerEvent(VideoPlayer& player, int32_t entry);
void RaiseVideoPlayerFrameReady(VideoPlayer& player, int64_t frame);
enum VideoPlayerEvent : int32_t
{
    kVideoPlayerLoopPointReached = 0,
    kVideoPlayerPrepareCompleted = 1,
    kVideoPlayerSeekCompleted = 2,
    kVideoPlayerStarted = 3
};
