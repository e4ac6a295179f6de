#pragma once

#include "Runtime/RenderTargets/ScreenManager.h"

// The host's screen manager: the engine's screen record answering sizes,
// dpi, idle timer and orientation from the host. It keeps the screen's size
// and orientation as the host reports them, the size the engine renders at,
// and the scripts' resolution and orientation requests that the host serves.
// Orientations as in the base. Main thread only.
class ScreenManagerHost : public ScreenManager
{
public:
    // Records the request; the host also keeps the width and height (-1:
    // keep its previous one) and gets the current or requested orientation again.
    void SetResolutionImmediate(int width, int height, int fullScreen, int refreshRate) override;
    // The host keeps its own resolution (set with the request); a full-screen
    // state other than the window's waits for the host to take it.
    bool ApplyResolution(int width, int height, bool fullScreen, int refreshRate) override;
    ScreenResolution GetCurrentResolution() const override { return { m_CurrentWidth, m_CurrentHeight, 60 }; }
    int GetSleepTimeout() const override { return m_IdleTimerEnabled ? 15 : -1; }
    // Enables the idle timer unless the value is -1.
    void SetSleepTimeout(int value) override;
    // Current (rendering) size.
    int GetWidth() const override { return m_CurrentWidth; }
    int GetHeight() const override { return m_CurrentHeight; }
    float GetDPI() const override;
    // Stored, handed to the host, which rotates automatically for 5.
    void SetRequestedOrientation(int orientation) override;
    int GetScreenOrientation() const override { return m_Orientation; }
    // Refused: scripts change orientation only through a request.
    void SetScreenOrientation(int orientation) override;

    // Stores the size and the orientation corrected to the size's aspect
    // and returns the corrected orientation; orientation 0 returns 0.
    int SetScreenSizeAndOrientation(int width, int height, int orientation);
    void SetRenderingSize(int width, int height);
    int GetEffectiveOrientation() const;
    void FitRequestedSizeToOrientation(int orientation);

    // The size the host renders at when the scripts asked for one (0: the screen's).
    void RequestResolution(int width, int height);
    bool HasOrientationRequest() const { return m_OrientationRequested; }
    bool AutorotationRequested() const { return m_Autorotate; }
    void ClearOrientationRequest();

    int GetScreenWidth() const { return m_ScreenWidth; }
    int GetScreenHeight() const { return m_ScreenHeight; }
    int GetRequestedWidth() const { return m_HostWidth; }
    int GetRequestedHeight() const { return m_HostHeight; }

    // The window's full-screen state as the host reports it.
    void SetFullScreenState(bool fullScreen) { m_IsFullScreen = fullScreen; }
    bool HasFullScreenRequest() const { return m_RequestedFullScreen >= 0 || m_AppliedFullScreen >= 0; }
    // Hands the pending full-screen request to the host and clears it; false without one.
    bool TakeFullScreenRequest(bool* fullScreen);

    bool IsIdleTimerEnabled() const { return m_IdleTimerEnabled; }
    // The window system's screen saver follows the idle timer.
    void SetIdleTimerListener(void (*listener)(bool enabled)) { m_IdleListener = listener; }

    // Listener told of every rendering-size change.
    void SetRenderingSizeListener(void (*listener)(int width, int height)) { m_Listener = listener; }

    // Back to a fresh screen; the lower-resolution blit texture stays.
    void ResetHostState();

private:
    int m_ScreenWidth = 0, m_ScreenHeight = 0;
    int m_Orientation = 0;
    int m_CurrentWidth = 0, m_CurrentHeight = 0;
    int m_HostWidth = 0, m_HostHeight = 0;
    // The full-screen state an applied resolution asked of the window (-1: none).
    int m_AppliedFullScreen = -1;
    bool m_Autorotate = false;
    bool m_OrientationRequested = false;
    bool m_IdleTimerEnabled = true;
    void (*m_Listener)(int, int) = nullptr;
    void (*m_IdleListener)(bool) = nullptr;
};

// The host's screen manager, installed as the engine's on first use.
ScreenManagerHost& GetScreenManager();
void ResetScreenManager();
