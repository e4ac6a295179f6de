/*
 * Shows a clip or URL on a camera, a render texture or a material. Prepare opens a paused
 * playback; Update waits until it is ready, creates a texture of the video's size, moves the
 * clocks and has the due picture written into it. A Play that comes too early is noted and carried
 * out when preparation completes. Render modes 0 and 1 draw from a camera callback, 2 fills the
 * target texture, 3 binds the output to a renderer's property, and 4 leaves every target unhooked.
 * Joining and leaving the manager go together with starting and releasing all this.
 */
#include "Runtime/Video/Playback/VideoPlayer.h"

#include <algorithm>

#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Video/Playback/VideoClip.h"
#include "Runtime/Video/Playback/VideoManager.h"
#include "Runtime/Video/Playback/VideoPlaybackMgr.h"
#include "Runtime/Video/VideoDecodePasses.h"

namespace
{
const char kFile[] = "Runtime/Video/Playback/VideoPlayer";
// Just in front of the far plane of the full-screen projection, and just
// behind its near plane.
constexpr float kFarPlaneDepth = -100.0f;
constexpr float kNearPlaneDepth = 0.99999899f;
constexpr uint16_t kMaxURLAudioTracks = 64;

float NonZero(float v)
{
    // Stands in for a zero divisor, so a video without a known size still gives finite results.
    return v == 0.0f ? 1.0f : v;
}
} // namespace

// Rule 0 keeps the video's size, 1 matches the height, 2 the width, 3 fits the whole picture
// inside, 4 covers the whole area, and any other value stretches. For 1920x1080 in 1000x1000, rule
// 3 sees 1.78 > 1 and fills the width, giving 1000 x 562.5. Rule 4 fills the height instead,
// giving about 1778 x 1000 with the sides beyond the edges.
void VideoAspectSize(int32_t rule, float vw, float vh, float W, float H, float& dw, float& dh)
{
    const auto fillHeight = [&] {
        dh = H;
        dw = H / NonZero(vh) * vw;
    };
    const auto fillWidth = [&] {
        dw = W;
        dh = W / NonZero(vw) * vh;
    };
    switch (rule)
    {
    case 0:
        dw = vw;
        dh = vh;
        break;
    case 1:
        fillHeight();
        break;
    case 2:
        fillWidth();
        break;
    case 3:
        if (vw / NonZero(vh) > W / NonZero(H))
            fillWidth();
        else
            fillHeight();
        break;
    case 4:
        if (vw / NonZero(vh) < W / NonZero(H))
            fillWidth();
        else
            fillHeight();
        break;
    default:
        dw = W;
        dh = H;
        break;
    }
}

VideoPlayer::VideoPlayer(MemLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Url(kMemVideo), m_EnabledAudioTracks(kMemVideo), m_TargetAudioSources(kMemVideo),
      m_DirectAudioVolumes(kMemVideo), m_DirectAudioMutes(kMemVideo)
{
}

VideoPlayer::~VideoPlayer() = default;

// One function both reads and writes, so the order of the calls and the alignments after the bool
// arrays define the stored layout.
template<class TransferFunction>
void VideoPlayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferEnabled(transfer);
    transfer.Transfer(m_VideoClip, "m_VideoClip");
    transfer.Transfer(m_TargetCameraAlpha, "m_TargetCameraAlpha");
    transfer.Transfer(m_TargetCamera, "m_TargetCamera");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetMaterialRenderer, "m_TargetMaterialRenderer");
    // The property is stored by name and turned back into an ID when reading. An empty name stands
    // for -1, no property.
    core::string property(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        if (m_TargetMaterialProperty != -1)
            property = FastPropertyName::NameOf(m_TargetMaterialProperty);
    transfer.Transfer(property, "m_TargetMaterialProperty");
    if constexpr (TransferFunction::IsReading())
        m_TargetMaterialProperty = property.empty() ? -1 : FastPropertyName::IdOfName(property.c_str());
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_DataSource, "m_DataSource");
    transfer.Transfer(m_PlaybackSpeed, "m_PlaybackSpeed");
    transfer.Transfer(m_AudioOutputMode, "m_AudioOutputMode");
    transfer.Transfer(m_TargetAudioSources, "m_TargetAudioSources");
    transfer.Transfer(m_DirectAudioVolumes, "m_DirectAudioVolumes");
    transfer.Transfer(m_Url, "m_Url");
    transfer.Transfer(m_EnabledAudioTracks, "m_EnabledAudioTracks");
    transfer.Align();
    transfer.Transfer(m_DirectAudioMutes, "m_DirectAudioMutes");
    transfer.Align();
    transfer.Transfer(m_ControlledAudioTrackCount, "m_ControlledAudioTrackCount");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Transfer(m_SkipOnDrop, "m_SkipOnDrop");
    transfer.Transfer(m_Looping, "m_Looping");
    transfer.Transfer(m_WaitForFirstFrame, "m_WaitForFirstFrame");
    transfer.Transfer(m_FrameReadyEventEnabled, "m_FrameReadyEventEnabled");
}

VR_DEFINE_OBJECT_TRANSFERS(VideoPlayer)

bool VideoPlayer::IsLive() const
{
    // Stricter than registration, which does not ask for play mode: outside it a player can be
    // listed but takes no frames and draws nothing on cameras.
    return GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && IsPlayMode();
}

// ---- Registration ----

void VideoPlayer::Awake(int awakeMode)
{
    Behaviour::Awake(awakeMode);
    AwakeStep(awakeMode);
    // Registers the player on its first awake on an active object; later awakes find the state
    // unchanged and do nothing here.
    UpdateRegistration();
}

void VideoPlayer::SetEnabled(bool enabled)
{
    Behaviour::SetEnabled(enabled);
    UpdateRegistration();
}

void VideoPlayer::Deactivate(int deactivateMode)
{
    Behaviour::Deactivate(deactivateMode);
    // Leaves without testing the object's state. The flag is shared with UpdateRegistration and
    // CleanupBeforeDestroy, so a registration is undone once, whichever comes first.
    if (m_InManager)
    {
        m_InManager = false;
        RemoveFromManager();
    }
}

void VideoPlayer::UpdateRegistration()
{
    const bool wanted = GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
    if (wanted == m_InManager)
        return;
    // Set before the work: joining can start playback and raise events, and a nested call must
    // already see the new state.
    m_InManager = wanted;
    if (wanted)
        AddToManager();
    else
        RemoveFromManager();
}

void VideoPlayer::AddToManager()
{
    if (VideoManager* manager = GetVideoManager())
        manager->AddVideoPlayer(this);
    // Joining counts as a load, so a player enabled later also sets up its output and honours play
    // on awake.
    AwakeStep(kAwakeFromLoad);
}

// Undoes what a registered player has set up. The playback is dropped with its position, so
// enabling the player again opens the source anew. Mode 4 matches no target, so the two calls at
// the end remove the camera callback and the material texture without adding new ones.
void VideoPlayer::RemoveFromManager()
{
    ReleasePlayback();
    if (VideoManager* manager = GetVideoManager())
        manager->RemoveVideoPlayer(this);
    UpdateCameraHook(4);
    BindMaterialTarget(4);
}

void VideoPlayer::AwakeStep(int awakeMode)
{
    if (!GetEnabled() || GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    // Any other awake, such as one after a changed field, just applies the settings to what
    // already exists.
    if (awakeMode == kAwakeFromLoad)
    {
        InitVideoDecodePasses();
        CreateOutputTexture();
        BindMaterialTarget(m_RenderMode);
        if (IsPlayMode() && m_PlayOnAwake)
            Play();
    }
    ApplySettings();
}

void VideoPlayer::CleanupBeforeDestroy()
{
    // Leaving the manager already releases the playback. The call after it covers a player that
    // prepared one without being registered, and does nothing for null.
    if (m_InManager)
    {
        m_InManager = false;
        RemoveFromManager();
    }
    DestroyVideoPlayback(m_Playback);
    m_Playback = nullptr;
    ReleaseOutputTexture();
    Behaviour::CleanupBeforeDestroy();
}

// Brings the track count and the per-track arrays into step. For a URL the count is the user's,
// limited to 64; for a clip it is the clip's own, 0 without a clip. Added tracks start enabled,
// without a source, at volume 1 and not muted.
void VideoPlayer::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_DataSource == 1)
        m_ControlledAudioTrackCount = std::min(m_ControlledAudioTrackCount, kMaxURLAudioTracks);
    else if (m_DataSource == 0)
    {
        VideoClip* clip = m_VideoClip;
        m_ControlledAudioTrackCount = clip ? clip->GetAudioTrackCount() : 0;
    }
    const size_t n = m_ControlledAudioTrackCount;
    m_EnabledAudioTracks.resize_initialized(n, true);
    m_TargetAudioSources.resize_initialized(n, PPtr<AudioSource>());
    m_DirectAudioVolumes.resize_initialized(n, 1.0f);
    m_DirectAudioMutes.resize_initialized(n, false);
    // Trims spaces and tabs at both ends. Two spaces, \"a.webm\" and one space give first = 2 and
    // last = 7, so 6 characters are kept; a URL of blanks alone becomes empty.
    const size_t first = m_Url.find_first_not_of(" \t");
    if (first == core::string::npos)
        m_Url.clear();
    else
        m_Url = m_Url.substr(first, m_Url.find_last_not_of(" \t") - first + 1);
}

// Restores the defaults, then picks the render and audio modes from the components beside the
// player. The playback goes first, as it was opened for the source that is being cleared.
void VideoPlayer::ResetWithScripts()
{
    ReleasePlayback();
    m_PlaybackSpeed = 1.0f;
    m_TargetCameraAlpha = 1.0f;
    m_AspectRatio = 2;
    m_VideoClip = PPtr<VideoClip>();
    m_Url.clear();
    m_DataSource = 0;
    m_TargetCamera = PPtr<Camera>();
    m_TargetTexture = PPtr<RenderTexture>();
    m_TargetMaterialRenderer = PPtr<Renderer>();
    // Takes the texture off the renderer it was bound to, which is remembered apart from the field
    // cleared above.
    BindMaterialTarget(4);
    m_TargetMaterialProperty = FastPropertyName::IdOfName("_MainTex");
    m_Looping = false;
    m_FrameReadyEventEnabled = false;
    m_PlayOnAwake = m_WaitForFirstFrame = m_SkipOnDrop = true;
    m_ControlledAudioTrackCount = 1;
    m_EnabledAudioTracks.clear();
    m_EnabledAudioTracks.push_back(true);
    m_TargetAudioSources.clear();
    m_TargetAudioSources.push_back(PPtr<AudioSource>());
    m_DirectAudioVolumes.clear();
    m_DirectAudioVolumes.push_back(1.0f);
    m_DirectAudioMutes.clear();
    m_DirectAudioMutes.push_back(false);
    GameObject* go = GetGameObjectPtr();
    // Without a game object there are no components to choose by, so no target is used.
    if (go == nullptr)
    {
        m_AudioOutputMode = 1;
        m_RenderMode = 4;
        return;
    }
    // A renderer wins over a camera on the same object; with neither, the player draws into a
    // render texture.
    if (go->QueryComponent<Renderer>() != nullptr)
        m_RenderMode = 3;
    else if (Camera* camera = go->QueryComponent<Camera>())
    {
        m_RenderMode = 0;
        m_TargetCamera = PPtr<Camera>(camera);
    }
    else
        m_RenderMode = 2;
    if (AudioSource* source = go->QueryComponent<AudioSource>())
    {
        // Mode 1 sends the sound to audio sources, so the first track gets the one found here;
        // mode 2 is direct output.
        m_AudioOutputMode = 1;
        m_TargetAudioSources[0] = PPtr<AudioSource>(source);
    }
    else
        m_AudioOutputMode = 2;
}

// ---- Playback ----

void VideoPlayer::OnPlaybackError(void* user, const char* message)
{
    // The user pointer of the callbacks is the player, as passed in by Prepare and Play.
    RaiseVideoPlayerError(*static_cast<VideoPlayer*>(user), message);
}

void VideoPlayer::OnLoopPoint(void* user)
{
    RaiseVideoPlayerEvent(*static_cast<VideoPlayer*>(user), kVideoPlayerLoopPointReached);
}

void VideoPlayer::OnSeekCompleted(void* user)
{
    RaiseVideoPlayerEvent(*static_cast<VideoPlayer*>(user), kVideoPlayerSeekCompleted);
}

bool VideoPlayer::IsPlaying() const
{
    return m_Playback != nullptr && m_Playback->IsPlaying();
}

Texture* VideoPlayer::GetTexture() const
{
    // Null until the playback is ready, even if a texture from an earlier playback is still held.
    return m_Playback != nullptr && m_Prepared ? m_OutputTexture : nullptr;
}

// Opens the playback for the current source, or does nothing if one exists, playing or not. A
// changed source therefore takes effect only after ReleasePlayback.
void VideoPlayer::Prepare()
{
    if (m_Playback != nullptr && m_Playback->IsPlaying())
        return;
    VideoClip* clip = m_VideoClip;
    if (clip == nullptr && m_Url.empty())
        return;
    if (m_Playback != nullptr)
        return;
    // The data source decides between the two, so a clip that is set while the source is a URL is
    // ignored. If the chosen one is missing, nothing is opened and the error below is raised.
    if (clip != nullptr && m_DataSource == 0)
        m_Playback = CreateVideoPlaybackForResource(clip->m_ExternalResources.m_Source.c_str(), clip->m_OriginalPath.c_str(),
            clip->m_ExternalResources.m_Offset, clip->m_ExternalResources.m_Size, clip->m_Format, true, clip->m_HasSplitAlpha,
            &OnPlaybackError, nullptr, &OnLoopPoint, this);
    else if (!m_Url.empty() && m_DataSource == 1)
        m_Playback = CreateVideoPlaybackForURL(m_Url.c_str(), true, &OnPlaybackError, nullptr, &OnLoopPoint, this);
    if (m_Playback == nullptr)
    {
        RaiseVideoPlayerError(*this, FormatString("Can't play movie [%s]", m_Url.c_str()).c_str());
        return;
    }
    if (m_AudioOutputMode != 0)
    {
        const bool direct = m_Playback->SupportsDirectAudio();
        uint32_t enabledCount = 0;
        for (uint16_t i = 0; i < m_ControlledAudioTrackCount; ++i)
        {
            const bool wanted = i < m_EnabledAudioTracks.size() && m_EnabledAudioTracks[i];
            AudioSource* source = m_AudioOutputMode == 1 && i < m_TargetAudioSources.size() ? m_TargetAudioSources[i].Resolve() : nullptr;
            // Mode 1 needs an audio source that resolves, mode 2 a back end with direct audio.
            // Tracks that miss this are still passed on, as disabled.
            const bool enabled = wanted && (m_AudioOutputMode == 1 ? source != nullptr : m_AudioOutputMode == 2 && direct);
            m_Playback->SetAudioTrackTarget(i, enabled, source);
            // Counts the tracks the user wants, not those that could be enabled, so the warning
            // below appears when direct output is refused.
            enabledCount += wanted ? 1 : 0;
        }
        if (m_AudioOutputMode == 2 && enabledCount != 0 && !direct)
            DebugLogMessage("Direct audio output mode not yet supported for this VideoPlayer backend. Use the AudioSource output mode instead.",
                0, kFile, __LINE__, kLogModeWarning, GetInstanceID());
    }
    m_Prepared = m_FirstFrameBound = m_PlayPending = false;
    // Follows the opening because the kind of hook depends on the playback's pixel format.
    UpdateCameraHook(m_RenderMode);
}

// Starts or resumes playback, opening it first if needed. Calling it while playing changes nothing
// and raises no event.
void VideoPlayer::Play()
{
    if (m_Playback != nullptr && m_Playback->IsPlaying())
        return;
    if (!m_Looping && m_Playback != nullptr)
    {
        // Rounds the time to the nearest frame and rewinds if that is the last one. With 100
        // frames at 25 per second, 3.96 gives 99, which is >= 99, and seeks to 0; 3.0 gives 75 and
        // resumes there. For a count of 0 the unsigned subtraction yields the largest value, so no
        // seek is made.
        const uint64_t frame = uint64_t(int64_t(m_Playback->GetCurrentTime() * double(m_Playback->GetFrameRate()) + 0.5));
        if (frame >= m_Playback->GetFrameCount() - 1)
            m_Playback->SeekToTime(0.0, &OnSeekCompleted, this);
    }
    Prepare();
    if (m_Playback != nullptr)
    {
        // Held back until the first picture can be shown; OnPrepareCompleted then calls Play
        // again.
        if (!m_Prepared && m_WaitForFirstFrame)
            m_PlayPending = true;
        else
            m_Playback->Play();
        RaiseVideoPlayerEvent(*this, kVideoPlayerStarted);
    }
    // Restarts the clocks' time measurement, so the time during which nothing played is not
    // skipped over. It has to follow the Play above, since it has no effect without a playing
    // playback.
    OnVideoApplicationResume();
}

// The per-frame path: wait for readiness, advance the clocks, fetch the picture, then tell the
// listeners.
void VideoPlayer::Update()
{
    if (m_Playback == nullptr)
        return;
    bool preparedNow = false;
    if (!m_Prepared)
    {
        if (!m_Playback->IsReady())
        {
            // This player has to wait, but the clocks of the other playbacks still move.
            UpdateVideoPlaybacks();
            return;
        }
        m_Prepared = preparedNow = true;
        // The size is needed for the texture, so it is made once the playback reports ready.
        CreateOutputTexture();
    }
    // The clocks move before the picture is fetched, so the picture chosen belongs to this
    // update's time.
    UpdateVideoPlaybacks();
    if (!IsLive() || m_Playback == nullptr)
        return;
    m_Playback->PurgeDetachedAudioProviders();
    int64_t frame = -1;
    // With skipping, the playback may pass over late pictures to keep up with its clock; without
    // it, they are presented one after another.
    const bool written = m_SkipOnDrop ? m_Playback->UpdateTexture(m_OutputTexture, &frame)
                                      : m_Playback->UpdateTextureNoSkip(m_OutputTexture, &frame);
    // Binds again once a first picture has been written, and just once per playback.
    if (written && !m_FirstFrameBound)
    {
        BindMaterialTarget(m_RenderMode);
        m_FirstFrameBound = true;
    }
    // Runs after the first fetch, so a listener that asks for the texture may already find a
    // picture in it.
    if (preparedNow)
        OnPrepareCompleted();
    if (written && m_FrameReadyEventEnabled)
        RaiseVideoPlayerFrameReady(*this, frame);
}

void VideoPlayer::OnPrepareCompleted()
{
    // Rate and loop are applied before the held Play, so the playback starts with them.
    ApplySettings();
    if (m_PlayPending)
        Play();
    RaiseVideoPlayerEvent(*this, kVideoPlayerPrepareCompleted);
}

void VideoPlayer::ApplySettings()
{
    // Hook and binding are rebuilt even without a playback, so a changed mode, camera or opacity
    // takes effect at once.
    UpdateCameraHook(m_RenderMode);
    BindMaterialTarget(m_RenderMode);
    if (m_Playback == nullptr)
        return;
    m_Playback->SetPlaybackRate(m_PlaybackSpeed);
    m_Playback->SetLoop(m_Looping);
    for (size_t i = 0; i < m_DirectAudioVolumes.size(); ++i)
    {
        m_Playback->SetDirectAudioVolume(uint16_t(i), m_DirectAudioVolumes[i]);
        // A track that has a volume but no mute entry counts as not muted.
        m_Playback->SetDirectAudioMute(uint16_t(i), i < m_DirectAudioMutes.size() && m_DirectAudioMutes[i]);
    }
}

// Both the player's stop path and its reset end here; calling it without a playback does nothing.
void VideoPlayer::ReleasePlayback()
{
    if (m_Playback == nullptr)
        return;
    VideoPlayback* playback = m_Playback;
    // The member is cleared before stopping, so an event raised on the way finds no playback and
    // cannot release it twice.
    m_Playback = nullptr;
    m_Prepared = m_FirstFrameBound = false;
    playback->Stop();
    DestroyVideoPlayback(playback);
}

// ---- Targets ----

void VideoPlayer::ReleaseOutputTexture()
{
    // A target texture belongs to the user and is merely let go; one from the pool is handed back.
    if (m_OutputTexture != nullptr && !m_OutputIsTarget)
        if (TempBufferPool* pool = GetTempBufferPool())
            pool->ReleaseTempBuffer(m_OutputTexture);
    m_OutputTexture = nullptr;
    m_OutputIsTarget = false;
}

// Makes the texture the playback writes into. It returns early, keeping the old texture, while the
// player is inactive, has no source or playback, or the video's size is still 0.
void VideoPlayer::CreateOutputTexture()
{
    const bool source = (m_DataSource == 0 && m_VideoClip.Resolve() != nullptr) || (m_DataSource == 1 && !m_Url.empty());
    if (!GetEnabled() || GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || !source || m_Playback == nullptr)
        return;
    const uint32_t w = m_Playback->GetWidth(), h = m_Playback->GetHeight();
    if (w == 0 || h == 0)
        return;
    ReleaseOutputTexture();
    RenderTexture* target = m_TargetTexture;
    // A target of the video's exact size takes the frames directly, which saves a copy. A 1280x720
    // video does so with a 1280x720 target, while a 1920x1080 target gets a pooled texture that
    // DrawToTarget scales. The aspect rule has no bearing on the direct case.
    if (m_RenderMode == 2 && target != nullptr && uint32_t(target->GetDataWidth()) == w && uint32_t(target->GetDataHeight()) == h)
    {
        m_OutputTexture = target;
        m_OutputIsTarget = true;
        return;
    }
    if (TempBufferPool* pool = GetTempBufferPool())
        m_OutputTexture = pool->GetTempBuffer(int(w), int(h), 0, 0, 0, 2, 0, 1);
}

// Removes the current camera callback, then adds one if the mode is 0 or 1 and a camera is set. It
// can be called at any time to bring the hook up to date.
void VideoPlayer::UpdateCameraHook(int32_t mode)
{
    if (m_CameraHookID != 0)
    {
        // The camera is kept by ID, so one destroyed meanwhile resolves to null and is skipped.
        // The callback is removed with the kind it was added with, which may differ from the one
        // chosen now.
        if (Camera* camera = PPtr<Camera>(m_CameraHookID).Resolve())
            camera->RemoveRenderCallback(&OnCameraRender, this, m_CameraHookKind);
        m_CameraHookID = 0;
        m_CameraHookKind = 3;
    }
    Camera* camera = m_TargetCamera;
    if ((mode != 0 && mode != 1) || camera == nullptr)
        return;
    // True for pixel formats 1 and 3: both give 3 when bit 2 is set, whereas 0 and 2 give 2.
    const bool alpha = m_Playback != nullptr && (m_Playback->GetPixelFormat() | 2) == 3;
    // Mode 0 uses kind 0. Mode 1 uses kind 2 when the picture can be see-through, by its format or
    // by an opacity below 1, and kind 1 otherwise.
    const int32_t kind = mode == 0 ? 0 : (alpha || m_TargetCameraAlpha < 1.0f) ? 2 : 1;
    camera->AddRenderCallback(&OnCameraRender, this, kind);
    m_CameraHookID = camera->GetInstanceID();
    m_CameraHookKind = kind;
}

void VideoPlayer::OnCameraRender(Camera& camera, void* user)
{
    VideoPlayer& player = *static_cast<VideoPlayer*>(user);
    if (!player.IsLive())
        return;
    const Rectf rect = camera.GetRenderRectangle();
    player.DrawToTarget(int32_t(rect.width), int32_t(rect.height));
}

// Clears the earlier binding, then binds the output if the mode is 3 and a texture exists. Other
// modes only clear.
void VideoPlayer::BindMaterialTarget(int32_t mode)
{
    // Works from the remembered renderer and property, since both settings may have changed after
    // the texture was bound.
    if (m_BoundProperty != -1)
    {
        if (Renderer* renderer = PPtr<Renderer>(m_BoundRendererID).Resolve())
            renderer->GetPropertySheetForWrite().SetTextureWithID(m_BoundProperty, 0, kTexDim2D, 0);
        m_BoundRendererID = 0;
        m_BoundProperty = -1;
    }
    if (mode != 3 || m_OutputTexture == nullptr)
        return;
    // Without an explicit renderer the one on the player's own object is used.
    Renderer* renderer = m_TargetMaterialRenderer;
    if (renderer == nullptr && GetGameObjectPtr() != nullptr)
        renderer = GetGameObject().QueryComponent<Renderer>();
    if (renderer == nullptr)
        return;
    float texelW = 0.0f, texelH = 0.0f;
    m_OutputTexture->GetTexelSize(texelW, texelH);
    renderer->GetPropertySheetForWrite().SetTexture2D(m_TargetMaterialProperty, int32_t(m_OutputTexture->GetTextureID()),
        m_OutputTexture->GetDataWidth(), m_OutputTexture->GetDataHeight(), texelW, texelH);
    // Remembered for the next call, which has to undo exactly this binding.
    m_BoundRendererID = renderer->GetInstanceID();
    m_BoundProperty = m_TargetMaterialProperty;
}

// Draws the output, placed by the aspect rule, into the target texture in mode 2 or into whatever
// is active in the camera modes. The given size counts for the latter; a target texture replaces
// it with its own.
void VideoPlayer::DrawToTarget(int32_t width, int32_t height)
{
    if (m_Playback == nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    RenderTexture* previous = RenderTexture::GetActive(0);
    // Kept as an ID and resolved again after drawing, rather than holding the pointer across the
    // draw.
    const int32_t previousID = previous ? previous->GetInstanceID() : 0;
    RenderTexture* target = m_RenderMode == 2 ? m_TargetTexture.Resolve() : nullptr;
    if (target != nullptr)
    {
        RenderTexture::SetActive(target, 0, -1, 0, 0);
        width = target->GetDataWidth();
        height = target->GetDataHeight();
    }
    // A target without pixels has nothing to draw into (the placement would divide by 0).
    if (width > 0 && height > 0)
    {
        const float W = float(width), H = float(height);
        float dw = 0.0f, dh = 0.0f;
        VideoAspectSize(m_AspectRatio, float(m_Playback->GetWidth()), float(m_Playback->GetHeight()), W, H, dw, dh);
        DeviceMatrixScope matrices(*device);
        LoadFullScreenOrthoMatrix(*device, -1.0f, 100.0f);
        if (m_Prepared && m_OutputTexture != nullptr)
        {
            // Clears what the picture will not cover. In the camera modes the camera's image has
            // to stay, and before the first preparation the target keeps its contents.
            if (target != nullptr)
            {
                const float black[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
                device->Clear(7, black, 1.0f, 0);
            }
            // Mode 0 puts the picture behind the scene, mode 1 in front of it.
            const float z = m_RenderMode == 0 ? kFarPlaneDepth : m_RenderMode == 1 ? kNearPlaneDepth : 0.0f;
            // The opacity setting is the camera's; into a target texture the picture goes at full
            // strength.
            const float alpha = m_RenderMode == 2 ? 1.0f : m_TargetCameraAlpha;
            // Centres the picture in units of the target. For 1000 x 562.5 in 1000x1000, x0 = 0
            // and y0 = (500 - 281.25) / 1000 = 0.21875, and the far edges are 1 and 0.78125. A
            // picture wider than the target gets a negative x0, so its sides fall outside.
            const float x0 = (0.5f * W - 0.5f * dw) / W, y0 = (0.5f * H - 0.5f * dh) / H;
            DrawVideoComposite(m_OutputTexture, x0, y0, x0 + dw / W, y0 + dh / H, z, 0.0f, 0.0f, 1.0f, 1.0f, alpha);
        }
    }
    // Restored only if it was changed; an ID of 0 stands for no active texture.
    if (target != nullptr)
        RenderTexture::SetActive(PPtr<RenderTexture>(previousID).Resolve(), 0, -1, 0, 0);
}
