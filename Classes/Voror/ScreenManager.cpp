#include "Classes/Voror/ScreenManager.h"

#include <utility>

#include "Runtime/Logging/LogAssert.h"

namespace
{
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
    if (height < width && IsPortrait(orientation))
        orientation = orientation == 1 ? 3 : 4;
    else if (width < height && IsLandscape(orientation))
        orientation = orientation == 3 ? 2 : 1;
    m_Orientation = orientation;
    FitRequestedSizeToOrientation(orientation);
    m_CurrentWidth = m_RequestedWidth > 0 ? m_RequestedWidth : m_ScreenWidth;
    m_CurrentHeight = m_RequestedHeight > 0 ? m_RequestedHeight : m_ScreenHeight;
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
    if (m_RequestedWidth <= 0 || m_RequestedHeight <= 0)
        return;
    bool swap = (IsPortrait(orientation) && m_RequestedHeight < m_RequestedWidth) ||
                (IsLandscape(orientation) && m_RequestedWidth < m_RequestedHeight);
    if (swap)
        std::swap(m_RequestedWidth, m_RequestedHeight);
}

void ScreenManagerHost::RequestResolution(int width, int height)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    FitRequestedSizeToOrientation(GetEffectiveOrientation());
}

void ScreenManagerHost::RequestOrientation(int orientation)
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

void ScreenManagerHost::SetOrientationEnabled(int orientation, bool enabled)
{
    if (orientation < 1 || orientation > 4)
        return;
    int bit = 1 << (orientation - 1);
    m_EnabledMask = enabled ? (m_EnabledMask | bit) : (m_EnabledMask & ~bit);
}

bool ScreenManagerHost::IsOrientationEnabled(int orientation) const
{
    if (orientation < 1 || orientation > 4)
        return false;
    return (m_EnabledMask & (1 << (orientation - 1))) != 0;
}

void ScreenManagerHost::SetSleepTimeout(int value)
{
    m_IdleTimerEnabled = value != -1;
    if (m_IdleListener)
        m_IdleListener(m_IdleTimerEnabled);
}

void ScreenManagerHost::RequestFullScreen(bool fullScreen)
{
    m_FullScreenRequest = fullScreen ? 1 : 0;
}

bool ScreenManagerHost::TakeFullScreenRequest(bool* fullScreen)
{
    if (m_FullScreenRequest < 0)
        return false;
    *fullScreen = m_FullScreenRequest == 1;
    m_FullScreenRequest = -1;
    return true;
}

ScreenManagerHost& GetScreenManager()
{
    static ScreenManagerHost manager;
    return manager;
}

void ResetScreenManager()
{
    GetScreenManager() = ScreenManagerHost();
}
