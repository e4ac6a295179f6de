#pragma once

// Eight video player slots for the scripts, as flat C functions. Each slot
// holds a wrapper that owns one CustomVideoPlayer, is its delegate and adds
// what the scripts poll for: a finished flag, looping, and an unload that
// waits while a load is under way. A path with "://" anywhere is a URL;
// anything else names a file in the player data's "Raw" folder. An invalid
// slot (outside 0..7) never fails loudly: setters do nothing, queries answer
// false or 0. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "Libraries/Plugins/CustomVideoPlayer/CustomVideoPlayer.h"

class CustomVideoPlayerInterface : public CustomVideoPlayerDelegate
{
public:
    void LoadVideo(const std::string& url);
    // Plays when ready; a request before then is not remembered.
    void PlayVideo();
    void Play();
    // Deferred to readiness while a load is under way.
    void Unload();
    void OnPlayerReady() override;
    void OnPlayerDidFinishPlayingVideo() override;

    std::shared_ptr<CustomVideoPlayer> player;
    bool bLoop = false;
    bool m_bFinish = false;
    bool m_bUnload = false;
    bool m_bLoading = false;
    bool m_bLoopPlay = false;
    std::string m_videoURL;
};

// The folder of plain names, below the player's data folder.
inline constexpr const char* kVideoRawFolder = "Raw";

// The slot's wrapper, made (with a player) when the slot has none; null for
// an invalid index.
CustomVideoPlayerInterface* VideoPlayerGetSlot(int32_t slot);
// "://" anywhere: the text itself; else the file URL of the text in the data's "Raw" folder.
std::string VideoPlayerMakeURL(const char* text);

extern "C" {
int32_t VideoPlayerCreate();
void VideoPlayerFree(int32_t slot);
void VideoPlayerLoad(int32_t slot, const char* path);
void VideoPlayerPlay(int32_t slot);
void VideoPlayerSetLoop(int32_t slot, int32_t loop);
void VideoPlayerSetVolume(int32_t slot, float volume);
void VideoPlayerPause(int32_t slot);
void VideoPlayerResume(int32_t slot);
void VideoPlayerNoOp(int32_t value);
bool VideoPlayerCanPlayToTexture(const char* path);
bool VideoPlayerReadyToPlay(int32_t slot);
float VideoPlayerDuration(int32_t slot);
void VideoPlayerVideoSize(int32_t slot, int32_t* width, int32_t* height);
void VideoPlayerSetTextureId(int32_t slot, int32_t texture);
intptr_t VideoPlayerCurFrameTexture(int32_t slot);
void VideoPlayerSeekTo(int32_t slot, float seconds);
float VideoPlayerCurrentTime(int32_t slot);
bool VideoPlayerIsPlaying(int32_t slot);
void VideoPlayerUnload(int32_t slot);
bool VideoPlayerFinished(int32_t slot);
bool VideoPlayerError(int32_t slot);
void VideoPlayerSetSpeed(int32_t slot, float rate);
}
