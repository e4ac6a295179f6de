#pragma once

// Process-wide flags of the host layer, all false at load.
struct HostFlags
{
    // Set at launch.
    bool gyroFeature = false;
    bool stylusFeature = false;
    // Set during the life cycle.
    bool renderingReady = false;     // the graphics device is up
    bool engineStarted = false;      // the game view is shown
    bool pausedBeforeResign = false; // the engine was paused when the app resigned
    bool suppressPresent = false;    // extra frames that must not be shown
    bool inactive = false;           // resigned: the display link runs no frames
};

HostFlags& GetHostFlags();
