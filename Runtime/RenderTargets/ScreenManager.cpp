/*
 * Keeps requested screen changes apart from the current state until they are applied. A resolution
 * request sits in four fields where -1 means unset: the setters fill them, and
 * ApplyRequestedResolution merges them with the current values, passes the result to the virtual
 * ApplyResolution and clears them. Allowed orientations are a bit mask, and SetAllowedOrientation
 * calls the listener, if one is set, after each edit. The installed manager is a plain global
 * pointer, which is not deleted here.
 */
#include "Runtime/RenderTargets/ScreenManager.h"

#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/RenderTargets/RenderTexture.h"

namespace
{
    ScreenManager* s_ScreenManager = nullptr;
    constexpr uint32_t kHideAndDontSave = 61;
}

ScreenManager* GetScreenManagerPtr()
{
    return s_ScreenManager;
}

void SetScreenManager(ScreenManager* manager)
{
    s_ScreenManager = manager;
}

ScreenManager::~ScreenManager()
{
    // Destroying a manager that was already replaced must leave its successor installed.
    if (s_ScreenManager == this)
        s_ScreenManager = nullptr;
}

void ScreenManager::SetResolutionImmediate(int width, int height, int fullScreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreen = fullScreen;
    m_RequestedRefreshRate = refreshRate;
}

bool ScreenManager::ApplyRequestedResolution()
{
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullScreen == -1 && m_RequestedRefreshRate == -1)
        return false;
    // With only a width of 800 requested on a 1024x768 screen, ApplyResolution gets 800x768 and
    // the present full-screen state.
    const int width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    const int height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const bool fullScreen = m_RequestedFullScreen != -1 ? m_RequestedFullScreen == 1 : GetIsFullScreen();
    const int refreshRate = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
    ApplyResolution(width, height, fullScreen, refreshRate);
    // Cleared whatever ApplyResolution returned, so one request leads to one attempt.
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullScreen = m_RequestedRefreshRate = -1;
    return true;
}

void ScreenManager::RequestCurrentResolution()
{
    const ScreenResolution current = GetCurrentResolution();
    SetResolutionImmediate(m_RequestedWidth != -1 ? m_RequestedWidth : current.width, m_RequestedHeight != -1 ? m_RequestedHeight : current.height,
        m_RequestedFullScreen != -1 ? m_RequestedFullScreen : (GetIsFullScreen() ? 1 : 0),
        m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : current.refreshRate);
}

void ScreenManager::SetPointerFlag(bool value)
{
    m_PointerFlag = value;
    // ApplyHookFlag is virtual and an override can write m_SavedFlag, so the earlier value is put
    // back afterwards.
    const bool saved = m_SavedFlag;
    ApplyHookFlag(GetHookFlag() && GetPointerLockMode() != 1);
    m_SavedFlag = saved;
}

void ScreenManager::SetAllowedOrientation(int orientationBit, bool allowed)
{
    if (allowed)
        m_AllowedOrientations |= orientationBit;
    else
        m_AllowedOrientations &= ~orientationBit;
    if (m_OrientationListener)
        m_OrientationListener();
}

bool ScreenManager::IsOrientationEnabled(int orientation) const
{
    // The range test also keeps the shift valid; orientation 3 tests bit value 4, and 5
    // (automatic) gives false.
    return orientation >= 1 && orientation <= 4 && (m_AllowedOrientations & (1 << (orientation - 1))) != 0;
}

void ScreenManager::SetFocusFlag(bool focus)
{
    m_FocusFlag = focus;
    // Losing focus resets the lock mode to 0; regaining it does not bring the old mode back.
    if (!focus)
        SetPointerLockMode(0);
}

void ScreenManager::SetFullScreenFromScript(bool fullScreen)
{
    // A pending request counts as the current value, so asking for windowed after a pending
    // full-screen request turns that request into 0.
    const bool current = m_RequestedFullScreen != -1 ? m_RequestedFullScreen == 1 : GetIsFullScreen();
    if (current != fullScreen)
        m_RequestedFullScreen = fullScreen ? 1 : 0;
}

void ScreenManager::ApplyAutorotationSettings(const PlayerSettings& settings)
{
    // The settings' four orientations in their order stand for the mask values 1, 2, 8 and 4.
    static const int kMaskOfSetting[4] = { 1, 2, 8, 4 };
    // The listener runs once per setting, so it sees partly updated masks before the fourth call.
    for (int i = 0; i < 4; ++i)
        SetAllowedOrientation(kMaskOfSetting[i], settings.GetAutoRotationAllowed(i));
}

void ScreenManager::RequestDefaultOrientation(int index)
{
    static const int kOrientationOfIndex[4] = { 1, 2, 4, 3 };
    if (index >= 0 && index < 4)
        SetRequestedOrientation(kOrientationOfIndex[index]);
}

LowerResBlitTexture* ScreenManager::GetLowerResBlitTexture()
{
    if (m_LowerResBlitTexture == nullptr)
    {
        m_LowerResBlitTexture =
            static_cast<LowerResBlitTexture*>(Object::Produce(TypeOf<LowerResBlitTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_LowerResBlitTexture->Reset();
        m_LowerResBlitTexture->Awake(4);
        m_LowerResBlitTexture->SetHideFlags(kHideAndDontSave);
    }
    return m_LowerResBlitTexture;
}
