#pragma once

#include <vector>

class LowerResBlitTexture;
class PlayerSettings;

struct ScreenResolution
{
    int width = 0, height = 0, refreshRate = 0;
};

// The engine's one record of the screen: requested resolution and full-screen
// state, allowed and requested orientations, the pointer and focus flags and
// the lower-resolution blit texture. This base answers for a screen without a
// host; the host's subclass reports its own sizes, dpi, idle timer and
// orientation. Orientations: 1 portrait, 2 portrait upside down, 3 landscape
// left, 4 landscape right, 5 automatic rotation. Main thread only.
class ScreenManager
{
public:
    virtual ~ScreenManager();

    // Records the four values as the request (-1: keep).
    virtual void SetResolutionImmediate(int width, int height, int fullScreen, int refreshRate);
    // Applies a pending request with unset parts taken from the current state; false without one.
    virtual bool ApplyRequestedResolution();
    virtual bool ApplyResolution(int, int, bool, int) { return false; }
    virtual void SelectDisplay(int) {}
    virtual std::vector<ScreenResolution> GetResolutions() const { return {}; }
    virtual ScreenResolution GetCurrentResolution() const { return { GetWidth(), GetHeight(), 0 }; }
    virtual bool GetHookFlag() const { return true; }
    virtual void ApplyHookFlag(bool) {}
    virtual int GetPointerLockMode() const { return 0; }
    virtual void SetPointerLockMode(int) {}
    virtual int GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int) {}
    virtual bool GetPointerFlag() const { return m_PointerFlag; }
    virtual void SetPointerFlag(bool value);
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // The current resolution with every unset request filled in.
    virtual void RequestCurrentResolution();
    virtual float GetDPI() const { return 0.0f; }
    virtual bool GetIsFullScreen() const { return m_IsFullScreen; }
    virtual bool IsStereoScreen() const { return false; }
    virtual void SetRequestedOrientation(int orientation) { m_RequestedOrientation = orientation; }
    virtual int GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }
    // `orientationBit` is 1 << (orientation - 1).
    virtual void SetAllowedOrientation(int orientationBit, bool allowed);

    bool IsOrientationEnabled(int orientation) const;
    int GetAllowedOrientations() const { return m_AllowedOrientations; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    void SetFocusFlag(bool focus);
    bool GetFocusFlag() const { return m_FocusFlag; }
    // Script side of full screen: a request only when the value changes.
    void SetFullScreenFromScript(bool fullScreen);
    int GetRequestedFullScreen() const { return m_RequestedFullScreen; }
    void ApplyAutorotationSettings(const PlayerSettings& settings);
    // The player settings' default orientation index: 0 to 3 request 1, 2, 4, 3; others nothing.
    void RequestDefaultOrientation(int index);
    // Made on first use; hidden and never saved.
    LowerResBlitTexture* GetLowerResBlitTexture();
    // The host tells the screen about orientation setting changes.
    void SetOrientationSettingsListener(void (*listener)()) { m_OrientationListener = listener; }

protected:
    int m_RequestedWidth = -1, m_RequestedHeight = -1, m_RequestedFullScreen = -1, m_RequestedRefreshRate = -1;
    bool m_SavedFlag = true;
    bool m_FocusFlag = true;
    bool m_PointerFlag = false;
    bool m_IsFullScreen = false;
    int m_AllowedOrientations = 0;
    int m_ScreenOrientation = 1;
    int m_RequestedOrientation = 0;
    LowerResBlitTexture* m_LowerResBlitTexture = nullptr;
    void (*m_OrientationListener)() = nullptr;
};

// The screen manager the host installed (null before it did).
ScreenManager* GetScreenManagerPtr();
void SetScreenManager(ScreenManager* manager);
