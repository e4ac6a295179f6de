#pragma once

// The host's screen state on the engine side: the screen's size and
// orientation as the host reports them, the size the engine renders at, and
// the scripts' resolution and orientation requests that the host serves.
// Orientations: 1 portrait, 2 portrait upside down, 3 landscape left,
// 4 landscape right, 5 automatic rotation (requests only). Main thread only.
class ScreenManagerHost
{
public:
    // Stores the size and the orientation corrected to the size's aspect
    // and returns the corrected orientation; orientation 0 returns 0.
    int SetScreenSizeAndOrientation(int width, int height, int orientation);
    void SetRenderingSize(int width, int height);
    int GetEffectiveOrientation() const;
    void FitRequestedSizeToOrientation(int orientation);

    void RequestResolution(int width, int height);
    void RequestOrientation(int orientation);
    // Refused: scripts change orientation only through a request.
    void SetScreenOrientation(int orientation);
    int GetScreenOrientation() const { return m_Orientation; }
    bool HasOrientationRequest() const { return m_OrientationRequested; }
    bool AutorotationRequested() const { return m_Autorotate; }
    void ClearOrientationRequest();

    void SetOrientationEnabled(int orientation, bool enabled);
    bool IsOrientationEnabled(int orientation) const;
    void SetEnabledOrientationMask(int mask) { m_EnabledMask = mask; }
    int GetEnabledOrientationMask() const { return m_EnabledMask; }

    // Current (rendering) size; refresh rate 60.
    int GetWidth() const { return m_CurrentWidth; }
    int GetHeight() const { return m_CurrentHeight; }
    int GetScreenWidth() const { return m_ScreenWidth; }
    int GetScreenHeight() const { return m_ScreenHeight; }
    int GetRefreshRate() const { return 60; }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }

    // The window's full-screen state as the host reports it, and the
    // scripts' request for a change, served by the host.
    void SetFullScreenState(bool fullScreen) { m_FullScreen = fullScreen; }
    bool IsFullScreen() const { return m_FullScreen; }
    void RequestFullScreen(bool fullScreen);
    bool HasFullScreenRequest() const { return m_FullScreenRequest >= 0; }
    // The pending request's value, or the live state without one.
    bool GetRequestedFullScreen() const { return m_FullScreenRequest >= 0 ? m_FullScreenRequest == 1 : m_FullScreen; }
    // Hands the pending request to the host and clears it; false without one.
    bool TakeFullScreenRequest(bool* fullScreen);
    // Locking the cursor is not offered: always 0 (none).
    int GetCursorLockState() const { return 0; }

    // 15 while the idle timer runs, -1 while it is disabled.
    int GetSleepTimeout() const { return m_IdleTimerEnabled ? 15 : -1; }
    void SetSleepTimeout(int value);
    bool IsIdleTimerEnabled() const { return m_IdleTimerEnabled; }
    // The window system's screen saver follows the idle timer.
    void SetIdleTimerListener(void (*listener)(bool enabled)) { m_IdleListener = listener; }

    // Listener told of every rendering-size change.
    void SetRenderingSizeListener(void (*listener)(int width, int height)) { m_Listener = listener; }

private:
    int m_ScreenWidth = 0, m_ScreenHeight = 0;
    int m_Orientation = 0;
    int m_CurrentWidth = 0, m_CurrentHeight = 0;
    int m_RequestedWidth = 0, m_RequestedHeight = 0;
    int m_RequestedOrientation = 0;
    bool m_Autorotate = false;
    bool m_OrientationRequested = false;
    int m_EnabledMask = 0;
    bool m_IdleTimerEnabled = true;
    bool m_FullScreen = false;
    int m_FullScreenRequest = -1;
    void (*m_Listener)(int, int) = nullptr;
    void (*m_IdleListener)(bool) = nullptr;
};

ScreenManagerHost& GetScreenManager();
void ResetScreenManager();
