/*
 * Holds what the host reports about the screen and what scripts ask for until the host picks it
 * up. A report through SetScreenSizeAndOrientation corrects the orientation to the size's shape,
 * turns the requested size to match and derives the rendering size from it. A newly requested size
 * is only stored; it reaches the rendering size at the next such report with a non-zero
 * orientation. One static instance is installed as the engine's manager when none is set.
 */
#include "Classes/Voror/ScreenManager.h"

#include <utility>

#include "Classes/Voror/DeviceInfo.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Values outside 1 to 4, such as 0 and the automatic 5, are neither portrait nor landscape, so
// they never swap a size.
bool IsPortrait(int o) { return o == 1 || o == 2; }
bool IsLandscape(int o) { return o == 3 || o == 4; }
} // namespace

int ScreenManagerHost::SetScreenSizeAndOrientation(int width, int height, int orientation)
{
    m_ScreenWidth = width;
    m_ScreenHeight = height;
    if (orientation == 0)
    {
        m_Orientation = 0;
        return 0;
    }
    // On a wide screen 1 becomes 3 and 2 becomes 4; on a tall one 3 becomes 2 and 4 becomes 1. A
    // 1920x1080 screen reported with 1 is stored as 3. Square sizes keep the value.
    if (height < width && IsPortrait(orientation))
        orientation = orientation == 1 ? 3 : 4;
    else if (width < height && IsLandscape(orientation))
        orientation = orientation == 3 ? 2 : 1;
    m_Orientation = orientation;
    FitRequestedSizeToOrientation(orientation);
    // Must follow the fitting, which may swap the two. A requested side not above 0 falls back to
    // the screen's.
    m_CurrentWidth = m_HostWidth > 0 ? m_HostWidth : m_ScreenWidth;
    m_CurrentHeight = m_HostHeight > 0 ? m_HostHeight : m_ScreenHeight;
    return orientation;
}

void ScreenManagerHost::SetRenderingSize(int width, int height)
{
    m_CurrentWidth = width;
    m_CurrentHeight = height;
    if (m_Listener)
        m_Listener(width, height);
}

int ScreenManagerHost::GetEffectiveOrientation() const
{
    return m_OrientationRequested ? m_RequestedOrientation : m_Orientation;
}

void ScreenManagerHost::FitRequestedSizeToOrientation(int orientation)
{
    if (m_HostWidth <= 0 || m_HostHeight <= 0)
        return;
    bool swap = (IsPortrait(orientation) && m_HostHeight < m_HostWidth) ||
                (IsLandscape(orientation) && m_HostWidth < m_HostHeight);
    if (swap)
        std::swap(m_HostWidth, m_HostHeight);
}

void ScreenManagerHost::RequestResolution(int width, int height)
{
    m_HostWidth = width;
    m_HostHeight = height;
    FitRequestedSizeToOrientation(GetEffectiveOrientation());
}

void ScreenManagerHost::SetResolutionImmediate(int width, int height, int fullScreen, int refreshRate)
{
    ScreenManager::SetResolutionImmediate(width, height, fullScreen, refreshRate);
    RequestResolution(width != -1 ? width : m_HostWidth, height != -1 ? height : m_HostHeight);
    // Asking again for the effective orientation turns it into a request, even if none was
    // pending.
    if (const int orientation = GetEffectiveOrientation(); orientation != 0)
        SetRequestedOrientation(orientation);
}

float ScreenManagerHost::GetDPI() const
{
    return HostDeviceDPI();
}

void ScreenManagerHost::SetRequestedOrientation(int orientation)
{
    m_RequestedOrientation = orientation;
    m_Autorotate = orientation == 5;
    m_OrientationRequested = true;
    FitRequestedSizeToOrientation(orientation);
}

void ScreenManagerHost::SetScreenOrientation(int)
{
    ConsolePrintf("DO NOT CALL ScreenManagerHost::SetScreenOrientation\n");
}

void ScreenManagerHost::ClearOrientationRequest()
{
    m_OrientationRequested = false;
    m_RequestedOrientation = 0;
}

void ScreenManagerHost::SetSleepTimeout(int value)
{
    m_IdleTimerEnabled = value != -1;
    if (m_IdleListener)
        m_IdleListener(m_IdleTimerEnabled);
}

bool ScreenManagerHost::ApplyResolution(int, int, bool fullScreen, int)
{
    if (fullScreen != m_IsFullScreen)
        m_AppliedFullScreen = fullScreen ? 1 : 0;
    return true;
}

bool ScreenManagerHost::TakeFullScreenRequest(bool* fullScreen)
{
    // m_RequestedFullScreen wins over the state left by ApplyResolution; both are cleared below,
    // so the loser is dropped too.
    const int wish = m_RequestedFullScreen >= 0 ? m_RequestedFullScreen : m_AppliedFullScreen;
    if (wish < 0)
        return false;
    *fullScreen = wish == 1;
    m_RequestedFullScreen = m_AppliedFullScreen = -1;
    return true;
}

void ScreenManagerHost::ResetHostState()
{
    // The assignment puts back default values, both listeners included, so they must be set again
    // afterwards.
    LowerResBlitTexture* const blit = m_LowerResBlitTexture;
    *this = ScreenManagerHost();
    m_LowerResBlitTexture = blit;
}

ScreenManagerHost& GetScreenManager()
{
    static ScreenManagerHost manager;
    // A screen manager installed before (a test's) stays.
    if (GetScreenManagerPtr() == nullptr)
        SetScreenManager(&manager);
    return manager;
}

void ResetScreenManager()
{
    GetScreenManager().ResetHostState();
}
