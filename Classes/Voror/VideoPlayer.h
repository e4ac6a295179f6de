#pragma once

// The host's video player (not the engine's video player component): plays a
// movie file or URL through the media framework and hands out its pictures in
// one of two ways: through the delegate, which attaches the player where it
// shows it (the full-screen movie), or frame by frame as GPU textures read in
// step with the playback clock by an asset reader (file URLs only). Ready,
// finished and error events reach the delegate on the main thread (through the
// host's main-thread queue). Everything else runs on the main thread too.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Classes/Voror/VideoTextureCache.h"
#include "shims/MediaFramework/MediaFramework.h"

namespace host
{
class VideoPlayerDelegate
{
public:
    virtual ~VideoPlayerDelegate() = default;
    virtual void onPlayerReady() = 0;
    virtual void onPlayerDidFinishPlayingVideo() = 0;
    // The error's description, or null for errors the player found itself.
    virtual void onPlayerError(const std::string* error) = 0;
};

class VideoPlayer
{
public:
    struct Size
    {
        float width = 0, height = 0;
    };

    VideoPlayer();
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // Not owned; may be null.
    VideoPlayerDelegate* delegate = nullptr;

    bool readyToPlay() const { return m_PlayerReady; }
    // The first video track's size, then the last frame's, in pixels.
    Size videoSize() const { return m_VideoSize; }
    media::Time duration() const { return m_Duration; }
    // 0 while the duration is not known.
    float durationSeconds() const;
    media::Player* player() const { return m_Player.get(); }

    // Whether frames of the URL can be read into textures: file URLs only.
    static bool CanPlayToTexture(const std::string& url);
    // Whether a video of w × h fills a screen of W × H exactly when scaled to
    // fit it (then fitting and filling are the same).
    static bool CheckScalingModeAspectFill(Size video, Size screen);

    // Starts loading the asset's tracks; false when no asset could be made.
    bool loadVideo(const std::string& url);
    bool playToTexture();
    bool playVideoPlayer();
    bool isPlaying() const;
    void pause();
    void resume();
    void rewind();
    // Whole seconds: 2.7 seeks to 2.
    void seekTo(float seconds);
    void seekToTimestamp(media::Time time);
    // The native texture of the frame for the current playback time; 0 when
    // not playing to a texture.
    uintptr_t curFrameTexture();
    bool setAudioVolume(float volume);
    void unloadPlayer();

    // The last texture made, for callers that keep its engine id.
    const CMVideoSampling& sampling() const { return m_VideoSampling; }

private:
    template <class Prepare> bool playWithPrepare(Prepare prepare);
    bool prepareReader();
    void prepareAsset(const std::shared_ptr<media::Asset>& asset, const std::vector<std::string>& keys);
    void itemStatusChanged(const std::shared_ptr<media::PlayerItem>& item);
    void currentItemChanged(bool set);
    void cleanupCVTextureCache();
    void cleanupAssetReader();
    void cleanupPlayer();
    void dropItem();
    void reportError(const std::string& error, const char* category);
    void reportErrorWithString(const char* text, const char* category);
    // Runs `call` on the main thread unless this player has gone by then.
    static void onMain(std::weak_ptr<VideoPlayer*> self, std::function<void(VideoPlayer&)> call);

    std::shared_ptr<media::Asset> m_Asset;
    std::shared_ptr<media::PlayerItem> m_PlayerItem;
    std::shared_ptr<media::Player> m_Player;
    std::unique_ptr<media::AssetReader> m_Reader;
    VideoImageBufferRef m_CMSampleBuffer;
    CMVideoSampling m_VideoSampling;
    media::Time m_Duration, m_CurTime, m_CurFrameTimestamp, m_LastFrameTimestamp;
    Size m_VideoSize;
    bool m_PlayerReady = false, m_AssetReady = false, m_ItemReady = false;
    bool m_Reading = false;
    // Cleared at destruction: calls queued for the main thread check it.
    std::shared_ptr<VideoPlayer*> m_Self;
};
} // namespace host
