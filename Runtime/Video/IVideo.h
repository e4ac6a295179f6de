#pragma once

// The one interface through which engine code outside the video module
// reaches it (GetVideoInterface; null while no video manager exists).
class IVideo
{
public:
    // Draws the players' pictures into their target render textures.
    virtual void RenderToTargetTextures() = 0;
    // The player's pause state changed (true while paused).
    virtual void SetPaused(bool paused) = 0;
    virtual void UpdatePlaybacks() = 0;
    virtual ~IVideo() = default;
};
