/*
 * Tracks the view's size and content orientation, and rebuilds the main display's rendering
 * surface when these or the engine's settings call for it. A layout with a new size only marks the
 * surface as stale; the rebuild follows in didRotate or recreateGLESSurfaceIfNeeded, and both go
 * through recreateGLESSurface. The free functions at the end turn a pair of orientations into a
 * rotation and apply that rotation to the current orientation.
 */
#include "Classes/UI/VororView.h"

#include <cmath>

#include "Classes/HostFlags.h"
#include "Classes/VororAppController.h"
#include "Classes/Voror/DisplayManager.h"
#include "Classes/Voror/EngineHost.h"
#include "Runtime/Logging/LogAssert.h"

VororView::VororView(double width, double height, double scale)
    : m_Width(width)
    , m_Height(height)
    , m_Scale(scale)
{
    onUpdateSurfaceSize(width, height);
}

void VororView::onUpdateSurfaceSize(double width, double height)
{
    m_SurfaceW = width;
    m_SurfaceH = height;
    // The engine is told pixels, not points: 400 by 300 at scale 2 reports 800 by 600. Its answer
    // replaces the stored orientation.
    m_CurOrientation = EngineReportScreenSize(unsigned(width * m_Scale), unsigned(height * m_Scale), m_CurOrientation);
}

void VororView::layoutSubviews(double width, double height)
{
    m_Width = width;
    m_Height = height;
    // Must come before onUpdateSurfaceSize, which overwrites the sizes compared here.
    if (width != m_SurfaceW || height != m_SurfaceH)
        m_RecreateView = true;
    onUpdateSurfaceSize(width, height);
}

void VororView::willRotateToOrientation(int to, int from)
{
    if (to > 4)
        to = 1;
    if (from > 4)
        from = 1;
    // With no previous orientation there is nothing to rotate from, so the new one is adopted
    // directly.
    if (from == 0)
    {
        m_CurOrientation = to;
        return;
    }
    // The turn is applied to the content's own orientation, which may differ from `from`. Going
    // from 1 to 3 is +90 degrees, so content at 1 becomes 3 and content at 3 becomes 2.
    float a = 1, b = 0;
    OrientationTransform(from, to, &a, &b);
    m_CurOrientation = OrientationAfterTransform(m_CurOrientation, a, b);
}

void VororView::didRotate()
{
    if (!m_RecreateView)
        return;
    recreateGLESSurface();
    // recreateGLESSurface has already rendered a frame with suppressPresent set; this second one
    // runs with the flag cleared.
    if (GetHostFlags().engineStarted && !EngineIsPaused())
        if (VororAppController* app = GetAppController())
            app->renderEngineFrame();
}

void VororView::recreateGLESSurfaceIfNeeded()
{
    int w = 0, h = 0;
    EngineGetRenderingResolution(&w, &h);
    DisplayConnection* main = DisplayManager::Instance().mainDisplay();
    VororDisplaySurfaceGLES* s = main ? main->surface() : nullptr;
    // A missing surface falls through to the rebuild. Sample counts are compared only with
    // multisampling available, because without it the surface stores 0 and could differ from the
    // quality setting on each call.
    if (!m_RecreateView && s && s->renderWidth == unsigned(w) && s->renderHeight == unsigned(h) &&
        s->noDepthAndStencil == int(PlayerSettingNoDepthAndStencil()) && s->srgbFormat == int(IsLinearColorSpace()) &&
        (!GetGLESRenderingCaps().multisample || s->msaaSampleCount == QualityMSAASampleCount()))
        return;
    recreateGLESSurface();
}

void VororView::recreateGLESSurface()
{
    HostFlags& flags = GetHostFlags();
    VororAppController* app = GetAppController();
    DisplayConnection* main = DisplayManager::Instance().mainDisplay();
    if (flags.renderingReady && main)
    {
        RenderingSurfaceParams p;
        p.msaaSampleCount = QualityMSAASampleCount();
        EngineGetRenderingResolution(&p.renderWidth, &p.renderHeight);
        p.srgbFormat = IsLinearColorSpace();
        p.noDepthAndStencil = PlayerSettingNoDepthAndStencil();
        RenderPluginDelegate* plugin = app ? app->renderDelegate() : nullptr;
        // The plugin gets the parameters by pointer before they are used, so its changes reach the
        // new surface.
        if (plugin)
            plugin->onBeforeMainDisplaySurfaceRecreate(&p);
        main->recreateSurface(p);
        if (VororDisplaySurfaceGLES* s = main->surface())
            EngineMainSurfaceRecreated(s->renderWidth, s->renderHeight);
        ++m_RecreateCount;
        if (plugin)
            plugin->onAfterMainDisplaySurfaceRecreate();
        if (flags.engineStarted && app)
        {
            // The new buffers hold no picture yet, so one frame is drawn into them with the flag
            // raised. It must be lowered again on the paused path too.
            flags.suppressPresent = true;
            if (!EngineIsPaused())
                app->renderEngineFrame();
            flags.suppressPresent = false;
        }
    }
    m_RecreateView = false;
}

int OrientationAfterTransform(int orientation, float a, float b)
{
    float radians = std::atan2(b, a);
    // Rounding to whole degrees absorbs the float error of sine and cosine, so the exact
    // comparisons below work. Angles other than 0, 90, -90 and 180 leave the orientation
    // unchanged.
    long degrees = std::lround(double(radians) * 57.29577951308232);
    if (degrees == 0)
        return orientation;
    if (orientation < 1 || orientation > 4)
    {
        ConsolePrintf("rotation unhandled: %d\n", int(degrees));
        return orientation;
    }
    static const int kPlus90[4] = {3, 4, 2, 1};
    static const int kMinus90[4] = {4, 3, 1, 2};
    static const int kHalf[4] = {2, 1, 4, 3};
    if (degrees == 90)
        return kPlus90[orientation - 1];
    if (degrees == -90)
        return kMinus90[orientation - 1];
    if (degrees == 180 || degrees == -180)
        return kHalf[orientation - 1];
    return orientation;
}

namespace
{
double RotationOf(int o)
{
    const double pi = 3.14159265358979323846;
    switch (o)
    {
    case 2: return pi;
    case 3: return pi / 2;
    case 4: return -pi / 2;
    default: return 0;
    }
}
} // namespace

void OrientationTransform(int from, int to, float* a, float* b)
{
    // The difference may pass half a turn: from 4 to 2 is 270 degrees, which atan2 later reads
    // back as -90.
    double angle = RotationOf(to) - RotationOf(from);
    *a = float(std::cos(angle));
    *b = float(std::sin(angle));
}
