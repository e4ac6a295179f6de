#pragma once

// The native back end of VideoPlayback: the media framework decodes, this
// class forwards the interface to a NativeMediaLoader, turns its BGRA pixel
// buffers into an engine texture through the framework's texture cache and
// blits them into the player's target with the video decode passes. Sound
// reaches the audio sources through the loader's taps; tracks without a source
// are played by the framework ("direct" audio). Main thread only.

#include <cstdint>
#include <memory>

#include "Runtime/Video/Playback/VideoPlaybackMgr.h"
#include "Runtime/Video/VideoPlayback.h"
#include "shims/MediaFramework/MediaFramework.h"

class NativeMediaLoader;
class NativeVideoPlayback;
class Texture2D;
namespace media
{
class TextureCache;
}

struct TextureCache
{
    TextureCache();
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;
    // The native texture of the buffer, made into `textureID`; 0 on failure.
    uint32_t GetTexture(const media::PixelBuffer& buffer, uint32_t width, uint32_t height,
                        uint32_t textureID);

    media::TextureCache* cache = nullptr;
    uint32_t currentTexture = 0;
    bool flag = false;
};

struct PixelBufferBlitter
{
    PixelBufferBlitter() = default;
    ~PixelBufferBlitter();
    PixelBufferBlitter(const PixelBufferBlitter&) = delete;
    PixelBufferBlitter& operator=(const PixelBufferBlitter&) = delete;
    bool Update(const media::PixelBuffer& buffer);

    uint32_t fence = 0;
    TextureCache textureCache;
    Texture2D* texture = nullptr;
};

struct PlayerPriv
{
    std::shared_ptr<NativeMediaLoader> loader;
    NativeVideoPlayback* playback = nullptr;
    bool isResourceFile = false;
    PixelBufferBlitter blitter;
};

class NativeVideoPlayback : public VideoPlayback
{
public:
    // `hasDecodeMaterial`: whether the decode passes can convert pictures;
    // without them the playback stays unopened with status 8.
    NativeVideoPlayback(const char* path, uint64_t offset, uint64_t size, bool hasSplitAlpha,
                        VideoErrorCallback error, Callback ready, Callback end, void* target,
                        bool hasDecodeMaterial);
    ~NativeVideoPlayback() override;

    void Play() override;
    void Pause() override;
    void Stop() override;
    bool IsPlaying() override;
    bool CanSeek() override { return true; }
    double GetCurrentTime() override;
    void SeekToTime(double time, Callback callback, void* user) override;
    void SeekToFrame(int64_t frame, Callback callback, void* user) override;
    bool CanStep() override;
    void StepForward() override;
    bool GetLoop() override;
    void SetLoop(bool loop) override;
    uint32_t GetWidth() override;
    uint32_t GetHeight() override;
    float GetFrameRate() override;
    float GetDuration() override;
    uint64_t GetFrameCount() override;
    int32_t GetPixelFormat() override;
    int32_t GetStatus() override;
    bool IsReady() override;
    bool UpdateTexture(Texture* texture, int64_t* frameIndex) override;
    bool UpdateTextureAtTime(Texture* texture, int64_t* frameIndex, double time) override;
    float GetPlaybackRate() override;
    void SetPlaybackRate(float rate) override;
    uint16_t GetAudioTrackCount() override;
    core::string GetAudioLanguageCode(uint16_t track) override;
    int32_t GetAudioChannelCount(uint16_t track) override;
    bool SupportsDirectAudio() override { return true; }
    float GetDirectAudioVolume(uint16_t track) override;
    void SetDirectAudioVolume(uint16_t track, float volume) override;
    bool GetDirectAudioMute(uint16_t track) override;
    void SetDirectAudioMute(uint16_t track, bool mute) override;

    NativeMediaLoader& GetLoader() { return *m_PlayerPriv->loader; }
    const PlayerPriv& GetPlayerPriv() const { return *m_PlayerPriv; }

protected:
    // Presents the picture of media time `time` (Algorithm of the hand-over).
    virtual bool PresentAt(Texture* texture, int64_t* frameIndex, media::Time time);
    // The decode blit from the blitter's texture into the target.
    virtual bool BlitPicture(int32_t entry, Texture* source, Texture* target);

private:
    PlayerPriv* m_PlayerPriv = nullptr;
};

// The decode pass of a native picture: the split-alpha one only for a
// resource file whose loader has split alpha.
int32_t ChooseNativeDecodePass(bool isResourceFile, bool hasSplitAlpha);

// Installs the native factory for format 0 (once; the player's start-up).
void InstallNativeVideoPlaybackFactory();

struct ModuleClassRegistrar;
// Naming it links the back end into a program and installs its factory at start-up.
extern ModuleClassRegistrar gNativeVideoBackEnd;
