#pragma once

// The view the engine draws into: it keeps the surface size and content
// orientation the engine renders for and decides when the rendering surface
// must be rebuilt. Sizes are in points; `scale` pixels per point.
class VororView
{
public:
    VororView(double width, double height, double scale);

    // Called when the window's size is known or changes.
    void layoutSubviews(double width, double height);
    void onUpdateSurfaceSize(double width, double height);
    int contentOrientation() const { return m_CurOrientation; }
    double width() const { return m_Width; }
    double height() const { return m_Height; }
    double contentScaleFactor() const { return m_Scale; }
    void setContentScaleFactor(double scale) { m_Scale = scale; }
    bool recreateRequested() const { return m_RecreateView; }

    void willRotateToOrientation(int to, int from);
    void didRotate();
    // Rebuilds the surface when the view changed or the wanted settings differ.
    void recreateGLESSurfaceIfNeeded();
    void recreateGLESSurface();
    // How many times the main surface was rebuilt through this view.
    unsigned recreateCount() const { return m_RecreateCount; }

private:
    double m_Width, m_Height;           // bounds
    double m_SurfaceW = -1, m_SurfaceH = -1; // last size handed to the engine
    double m_Scale;
    int m_CurOrientation = 1;
    bool m_RecreateView = false;
    unsigned m_RecreateCount = 0;
};

// The orientation reached from `orientation` by a rotation whose matrix has
// the first entries (a, b); prints "rotation unhandled: %d\n" for an
// orientation outside 1..4.
int OrientationAfterTransform(int orientation, float a, float b);
// The rotation angle in whole degrees of a transform from orientation
// `from` to `to`, as (a, b) of its matrix.
void OrientationTransform(int from, int to, float* a, float* b);
