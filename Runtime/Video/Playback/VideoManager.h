#pragma once

// The active video players: updated once a frame from the player loop,
// drawn into their target render textures late in the frame, paused and
// resumed with the whole player. Main thread only.

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Video/IVideo.h"

class VideoPlayer;

class VideoManager final : public IVideo
{
public:
    VideoManager();

    void RenderToTargetTextures() override;
    void SetPaused(bool paused) override;
    void UpdatePlaybacks() override;

    void AddVideoPlayer(VideoPlayer* player);
    void RemoveVideoPlayer(VideoPlayer* player);
    void Update();

    const dynamic_array<VideoPlayer*>& GetPlayers() const { return m_Players; }
    const dynamic_array<VideoPlayer*>& GetPausedPlayers() const { return m_PausedPlayers; }

private:
    dynamic_array<VideoPlayer*> m_Players;
    dynamic_array<VideoPlayer*> m_PausedPlayers;
};

// The manager between the video player class's start and clean-up, else null.
VideoManager* GetVideoManager();
void CreateVideoManager();
void DestroyVideoManager();

// Registers the video classes (VideoClip, VideoPlayer); a program that names it has video.
struct ModuleClassRegistrar;
extern ModuleClassRegistrar gVideoClasses;
