/*
 * Plays a clip by forwarding control calls to a media loader and copying the loader's decoded
 * pictures into a caller's texture. A picture goes from the loader's video output to a pixel
 * buffer, is wrapped by the texture cache as a native texture, registered under an engine
 * texture's ID, and drawn to the target by a decode pass. Loader, blitter and source kind sit
 * together in one PlayerPriv, which the playback owns and the loader points back to. Nothing is
 * presented until the loader reports ready. A factory installed through a module registrar creates
 * the playbacks.
 */
#include "Runtime/Video/Native/NativeVideoPlayback.h"

#include <cmath>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/Video/Native/NativeMediaLoader.h"
#include "Runtime/Video/VideoDecodePasses.h"
#include "shims/MediaFramework/TextureCache.h"

namespace
{
const char kFile[] = "Runtime/Video/Native/NativeVideoPlayback";
// The largest double below 1 apart: a clip at its end reports a time inside it.
const double kEndEpsilon = 2.220446049250313e-16;
} // namespace

// ---- TextureCache ----

TextureCache::TextureCache()
{
    cache = media::TextureCache::Create(IsGfxDevice() ? GetGfxDevice() : nullptr);
}

TextureCache::~TextureCache()
{
    // The cache is owned through a raw pointer, so this object must not be copied: two owners
    // would delete it twice.
    currentTexture = 0;
    delete cache;
}

uint32_t TextureCache::GetTexture(const media::PixelBuffer& buffer, uint32_t width, uint32_t height,
                                  uint32_t textureID)
{
    // A result of 0 means no texture, here and for the caller, which then gives up on the picture.
    if (cache == nullptr) return 0;
    currentTexture = 0;
    // The flush comes before the new texture is made, with currentTexture already 0, so the member
    // doesn't name the previous picture's texture meanwhile.
    cache->Flush();
    currentTexture = cache->CreateTextureFromImage(buffer, width, height, textureID);
    return currentTexture;
}

// ---- PixelBufferBlitter ----

bool PixelBufferBlitter::Update(const media::PixelBuffer& buffer)
{
    // Makes the buffer readable through one lasting engine texture: the texture ID stays the same
    // while the native texture behind it is swapped for each picture. False means the picture
    // can't be shown, and the caller then skips the blit.
    const uint32_t w = buffer.width, h = buffer.height;
    if (textureCache.cache == nullptr) return false;
    if (texture == nullptr)
    {
        texture = NewTexture2D(kAwakeCreated, kMemVideo);
        if (texture == nullptr) return false;
        texture->SetHideFlags(61);
        // Created lazily, because the size is known only once a first picture arrives. If that one
        // is 640x360, a later 1280x720 buffer is turned down by the size check below.
        texture->InitTexture(int(w), int(h), kTexFormatARGB32, 0, 1, 1, nullptr);
        texture->SetFilterMode(0);
        texture->SetWrapMode(1);
    }
    // The engine texture keeps the size of the first picture.
    if (uint32_t(texture->GetDataWidth()) != w || uint32_t(texture->GetDataHeight()) != h) return false;
    const uint32_t native = textureCache.GetTexture(buffer, w, h, texture->GetTextureID());
    if (native == 0) return false;
    GfxDevice& device = GetGfxDeviceRef();
    // The ID still maps to the previous picture's native texture, so that mapping is dropped
    // before the new one is registered.
    device.UnregisterNativeTexture(texture->GetTextureID());
    // The native texture is an integer name, not an address; it is widened to pointer size only to
    // fit the parameter.
    device.RegisterNativeTexture(texture->GetTextureID(), reinterpret_cast<void*>(uintptr_t(native)));
    fence = device.InsertCPUFence();
    texture->ApplySettings();
    return true;
}

PixelBufferBlitter::~PixelBufferBlitter()
{
    if (texture != nullptr)
    {
        // The ID has to be read while the texture still exists, so unregistering comes before
        // DestroySingle.
        if (IsGfxDevice()) GetGfxDeviceRef().UnregisterNativeTexture(texture->GetTextureID());
        Object::DestroySingle(texture);
        texture = nullptr;
        // Members are destroyed after this body, so the wait ends before textureCache deletes its
        // cache. A fence of 0 means no picture was ever registered.
        if (fence != 0 && IsGfxDevice()) GetGfxDeviceRef().WaitOnCPUFence(fence);
    }
}

// ---- NativeVideoPlayback ----

int32_t ChooseNativeDecodePass(bool isResourceFile, bool hasSplitAlpha)
{
    // Split alpha counts only for resource files: a URL clip flagged as split still gets the plain
    // flip pass.
    return isResourceFile && hasSplitAlpha ? kVideoDecodeFlipRGBASplitToRGBA : kVideoDecodeFlipRGBAToRGBA;
}

// Opens the source at once, but neither a failed open nor a missing decode material stops
// construction; callers learn of them through the status or the error callback.
NativeVideoPlayback::NativeVideoPlayback(const char* path, uint64_t offset, uint64_t size, bool hasSplitAlpha,
                                         VideoErrorCallback error, Callback ready, Callback end, void* target,
                                         bool hasDecodeMaterial)
{
    m_PlayerPriv = new (kMemVideo, 8, kFile, __LINE__) PlayerPriv();
    m_PlayerPriv->playback = this;
    m_PlayerPriv->loader = NativeMediaLoader::Create(m_PlayerPriv, hasSplitAlpha);
    NativeMediaLoader& loader = *m_PlayerPriv->loader;
    // A non-zero status makes the check below return before anything is opened. The loader still
    // exists, so the forwarding methods stay usable.
    if (!hasDecodeMaterial) loader.SetStatus(8);
    // The callbacks are set before opening, so an error raised during the open already has a
    // receiver. All three share one target.
    loader.SetErrorCallback(error, target);
    loader.SetReadyCallback(ready, target);
    loader.SetReachedEndCallback(end, target);
    if (loader.GetStatus() != 0) return;
    const core::string text(path ? path : "");
    // A window with offset 0 and size 0 means the path is a URL or plain file; offset 0 with size
    // 5000 is still a resource file.
    if (offset != 0 || size != 0)
    {
        m_PlayerPriv->isResourceFile = true;
        loader.OpenWithFile(text, offset, size);
    }
    else
    {
        m_PlayerPriv->isResourceFile = false;
        loader.OpenWithURL(text);
    }
}

NativeVideoPlayback::~NativeVideoPlayback()
{
    // Terminating the loader first turns blocks queued for the main thread into no-ops, so none of
    // them reaches PlayerPriv or the callback target during teardown.
    m_PlayerPriv->loader->StopOutput();
    ReleaseAudioSampleProviders();
    // Blocks still queued for the main thread may hold the loader: it closes now, not when they go.
    m_PlayerPriv->loader->Close();
    m_PlayerPriv->loader.reset();
    // PlayerPriv was built with placement new from kMemVideo, so it needs an explicit destructor
    // call and FreeMemory with the same label, not delete.
    m_PlayerPriv->~PlayerPriv();
    FreeMemory(m_PlayerPriv, kMemVideo);
}

void NativeVideoPlayback::Play()
{
    GetLoader().Play();
}

void NativeVideoPlayback::Pause()
{
    GetLoader().Pause();
}

void NativeVideoPlayback::Stop()
{
    GetLoader().Stop();
}

bool NativeVideoPlayback::IsPlaying()
{
    return GetLoader().IsPlaying();
}

double NativeVideoPlayback::GetCurrentTime()
{
    NativeMediaLoader& loader = GetLoader();
    const double d = loader.GetDuration();
    // A duration of 0 means it isn't known yet; returning here also keeps fmod from dividing by
    // zero and giving NaN.
    if (d == 0.0) return 0.0;
    const double t = loader.GetCurrentTime();
    // While looping, the time wraps: 12.5 s in a 10 s clip gives 2.5. Otherwise it is capped at
    // the end.
    return loader.GetLoop() ? std::fmod(t, d) : std::min(t, d - kEndEpsilon);
}

void NativeVideoPlayback::SeekToTime(double time, Callback callback, void* user)
{
    GetLoader().SeekTo(time, callback, user);
}

void NativeVideoPlayback::SeekToFrame(int64_t frame, Callback callback, void* user)
{
    // Before the tracks are known the rate is 0: the start, not an infinite time.
    const double rate = GetLoader().GetFrameRate();
    // Frame 48 at 24 frames per second seeks to 2.0 s.
    GetLoader().SeekTo(rate > 0.0 ? double(frame) / rate : 0.0, callback, user);
}

bool NativeVideoPlayback::CanStep()
{
    return GetLoader().CanStep();
}

void NativeVideoPlayback::StepForward()
{
    GetLoader().StepForwards();
}

bool NativeVideoPlayback::GetLoop()
{
    return GetLoader().GetLoop();
}

void NativeVideoPlayback::SetLoop(bool loop)
{
    GetLoader().SetLoop(loop);
}

uint32_t NativeVideoPlayback::GetWidth()
{
    return GetLoader().GetWidth();
}

uint32_t NativeVideoPlayback::GetHeight()
{
    return GetLoader().GetHeight();
}

float NativeVideoPlayback::GetFrameRate()
{
    return float(GetLoader().GetFrameRate());
}

float NativeVideoPlayback::GetDuration()
{
    return float(GetLoader().GetDuration());
}

uint64_t NativeVideoPlayback::GetFrameCount()
{
    // The fraction is dropped: 2.5 s at 25 frames per second is 62.5, reported as 62. It is 0
    // while the duration or rate is 0.
    return uint64_t(GetDuration() * GetFrameRate());
}

int32_t NativeVideoPlayback::GetPixelFormat()
{
    return GetLoader().GetPixelFormat();
}

int32_t NativeVideoPlayback::GetStatus()
{
    return GetLoader().GetStatus();
}

bool NativeVideoPlayback::IsReady()
{
    return GetLoader().IsReady();
}

bool NativeVideoPlayback::UpdateTexture(Texture* texture, int64_t* frameIndex)
{
    return PresentAt(texture, frameIndex, GetLoader().GetCurrentMediaTime());
}

bool NativeVideoPlayback::UpdateTextureAtTime(Texture* texture, int64_t* frameIndex, double time)
{
    return PresentAt(texture, frameIndex, media::Time::Make(time, GetLoader().GetTimeScale()));
}

// Common path of both update methods. It returns false, leaving frameIndex untouched, when the
// loader isn't ready, no new picture exists for the time, or a copy or blit fails.
bool NativeVideoPlayback::PresentAt(Texture* texture, int64_t* frameIndex, media::Time time)
{
    NativeMediaLoader& loader = GetLoader();
    if (!loader.IsReady()) return false;
    std::shared_ptr<media::VideoOutput> output = loader.GetPlayerOutput();
    if (!output || !output->HasNewPixelBufferForItemTime(time)) return false;
    media::PixelBufferRef buffer = output->CopyPixelBufferForItemTime(time, nullptr);
    if (!buffer) return false;
    const bool splitAlpha = m_PlayerPriv->isResourceFile && loader.HasSplitAlpha();
    if (!m_PlayerPriv->blitter.Update(*buffer)) return false;
    const bool blitted = BlitPicture(ChooseNativeDecodePass(m_PlayerPriv->isResourceFile, splitAlpha),
                                     m_PlayerPriv->blitter.texture, texture);
    // The buffer backs the blitter's texture, so it is held until the blit has been issued.
    buffer.reset();
    // The index comes from the requested time, rounded down: 2.02 s at 24 frames per second is
    // 48.48, so frame 48.
    if (blitted && frameIndex) *frameIndex = int64_t(uint64_t(time.Seconds() * loader.GetFrameRate()));
    return blitted;
}

bool NativeVideoPlayback::BlitPicture(int32_t entry, Texture* source, Texture* target)
{
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    return BlitVideoDecodePass(entry, source, target, scale, offset);
}

float NativeVideoPlayback::GetPlaybackRate()
{
    return GetLoader().GetPlaybackRate();
}

void NativeVideoPlayback::SetPlaybackRate(float rate)
{
    GetLoader().SetPlaybackRate(rate);
}

uint16_t NativeVideoPlayback::GetAudioTrackCount()
{
    return GetLoader().GetNumAudioTracks();
}

core::string NativeVideoPlayback::GetAudioLanguageCode(uint16_t track)
{
    return m_PlayerPriv->loader ? GetLoader().GetAudioLanguageCode(track) : core::string();
}

int32_t NativeVideoPlayback::GetAudioChannelCount(uint16_t track)
{
    return GetLoader().GetNumAudioChannels(track);
}

float NativeVideoPlayback::GetDirectAudioVolume(uint16_t track)
{
    return GetLoader().GetDirectAudioVolume(track);
}

void NativeVideoPlayback::SetDirectAudioVolume(uint16_t track, float volume)
{
    // The loader takes the value first and the track second, the reverse of this method. Both are
    // numeric, so a mix-up would compile silently.
    GetLoader().SetDirectAudioVolume(volume, track);
}

bool NativeVideoPlayback::GetDirectAudioMute(uint16_t track)
{
    return GetLoader().GetDirectAudioMute(track);
}

void NativeVideoPlayback::SetDirectAudioMute(uint16_t track, bool mute)
{
    GetLoader().SetDirectAudioMute(mute, track);
}

// ---- The factory ----

namespace
{
class NativePlaybackFactory : public VideoNativePlaybackFactory
{
public:
    VideoPlayback* CreatePlayback(const char* path, uint64_t offset, uint64_t size, int32_t, bool, bool,
                                  bool splitAlpha, VideoErrorCallback error, VideoPlayback::Callback ready,
                                  VideoPlayback::Callback end, void* user) override
    {
        return new (kMemVideo, 16, kFile, __LINE__) NativeVideoPlayback(
            path, offset, size, splitAlpha, error, ready, end, user, HasVideoDecodeMaterial());
    }
};
} // namespace

void InstallNativeVideoPlaybackFactory()
{
    // The setter receives a pointer, so the factory is a function static that outlives this call;
    // installing again passes the same object.
    static NativePlaybackFactory factory;
    SetVideoNativePlaybackFactory(&factory);
}

ModuleClassRegistrar gNativeVideoBackEnd([] { InstallNativeVideoPlaybackFactory(); });
