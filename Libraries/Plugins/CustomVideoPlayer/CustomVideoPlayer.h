#pragma once

// One movie played into textures over our media framework: a file (file URL)
// decodes in order through an asset reader and the player's clock picks the
// picture that is due; any other URL is a stream whose video output hands out
// the picture of the player's time. Either way pictures become textures
// through the framework's one texture cache (the sampling record below).
// WebM only: other content fails the item and sets the error flag, and so
// does a movie without a video track. Main thread only: the framework's
// completions and notices are handed to the main thread's queue before they
// touch the player.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shims/MediaFramework/MediaFramework.h"

namespace media
{
class TextureCache;
}

class CustomVideoPlayerDelegate
{
public:
    virtual ~CustomVideoPlayerDelegate() = default;
    // Both the item and the player's current item are ready.
    virtual void OnPlayerReady() = 0;
    // The item played to its end.
    virtual void OnPlayerDidFinishPlayingVideo() = 0;
};

// The texture cache, the texture it last made (a device texture id, which is
// the native handle) and the picture behind it.
struct VideoSampling
{
    media::TextureCache* cache = nullptr;
    uint32_t texture = 0;
    media::PixelBufferRef image;

    // A fresh cache on the current graphics device (none without one).
    void Init();
    void Release();
    // The picture into the record's texture; its native handle, 0 when none was made.
    intptr_t Sample(const media::PixelBufferRef& picture, uint32_t* width, uint32_t* height);
    intptr_t LastTexture() const { return intptr_t(texture); }
};

class CustomVideoPlayer : public std::enable_shared_from_this<CustomVideoPlayer>
{
public:
    struct Size
    {
        double width = 0.0, height = 0.0;
    };

    static std::shared_ptr<CustomVideoPlayer> Create();
    ~CustomVideoPlayer();
    CustomVideoPlayer(const CustomVideoPlayer&) = delete;
    CustomVideoPlayer& operator=(const CustomVideoPlayer&) = delete;

    bool ReadyToPlay() const { return m_PlayerReady; }
    Size VideoSize() const { return m_VideoSize; }
    media::Time Duration() const { return m_Duration; }
    float DurationSeconds() const { return float(m_Duration.Seconds()); }
    // The clock as the last frame query saw it move, not the live clock.
    float CurTimeSeconds() const { return float(m_CurTime.Seconds()); }
    static bool CanPlayToTexture(const std::string&) { return true; }

    // Starts loading; false when no asset results for the URL.
    bool LoadVideo(const std::string& url);
    void UnloadPlayer();
    // Playback from the start into textures; false when not ready.
    bool PlayToTexture();
    void SetTextureID(int64_t id) { m_TextureID = id; }
    bool IsPlaying() const;
    bool GetError() const { return m_Error; }
    void Pause();
    void Resume();
    void Rewind() { SeekToTimestamp(media::Time()); }
    void SeekTo(float seconds);
    void SetSpeed(float rate);
    void SeekToTimestamp(media::Time time);
    // The native handle of the picture on show; 0 when there is none new (see the .cpp).
    intptr_t CurFrameTexture();
    // False before the player is ready: the volume is not remembered.
    bool SetAudioVolume(float volume);

    // How many times a file decoder was started (play starts one, resume does not).
    uint32_t DecoderStarts() const { return m_DecoderStarts; }

    // The delegate is not owned (the slot wrapper owns the player).
    void SetDelegate(CustomVideoPlayerDelegate* delegate) { m_Delegate = delegate; }
    CustomVideoPlayerDelegate* GetDelegate() const { return m_Delegate; }

    // "[category]Error: message" on the standard error.
    static void ReportError(const char* message, const char* category);

private:
    CustomVideoPlayer() = default;
    void OnMain(std::function<void(CustomVideoPlayer&)> work);
    void PrepareAsset(const std::shared_ptr<media::Asset>& asset, const std::vector<std::string>& keys);
    void ItemStatusChanged(const std::shared_ptr<media::PlayerItem>& item);
    void CurrentItemChanged(bool hasItem);
    void BecomeReadyIfBoth();
    void ItemReachedEnd(const std::shared_ptr<media::PlayerItem>& item);
    void PrepareReader();
    void PrepareReaderPos(media::Time position);
    bool StartFileReader(media::Time position);
    bool IsFileURL() const;
    void CleanupTextureCache();
    void CleanupAssetReader();
    void CleanupPlayer();
    intptr_t FileFrameTexture();
    intptr_t StreamFrameTexture();
    media::Time PlayerTime() const;

    CustomVideoPlayerDelegate* m_Delegate = nullptr;
    std::shared_ptr<media::Asset> m_Asset;
    std::shared_ptr<media::PlayerItem> m_PlayerItem;
    std::shared_ptr<media::Player> m_Player;
    std::unique_ptr<media::AssetReader> m_Reader;
    bool m_Reading = false;
    std::shared_ptr<media::VideoOutput> m_VideoOutput;
    media::PixelBufferRef m_Sample;
    VideoSampling m_Sampling;
    media::Time m_Duration, m_CurTime, m_CurFrameTimestamp, m_LastFrameTimestamp;
    Size m_VideoSize;
    int64_t m_TextureID = 0;
    uint32_t m_DecoderStarts = 0;
    bool m_PlayerReady = false, m_AssetReady = false, m_ItemReady = false;
    bool m_Error = false, m_WasUnloaded = false;
};
