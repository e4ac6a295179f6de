#pragma once

#include "Runtime/Math/Matrix.h"

#include <vector>

struct InputEvent;

struct GUIRect
{
    float x = 0.f, y = 0.f, width = 0.f, height = 0.f;
    // Left and top edges inclusive, right and bottom exclusive.
    bool Contains(float px, float py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct GUIClipRecord
{
    GUIRect physicalRect;
    GUIRect rect;
    float scrollOffset[2] = {};
    float globalScrollOffset[2] = {};
    float renderOffset[2] = {};
    Matrix4x4f matrixA;
    Matrix4x4f matrixB;
    float scale = 1.f;
};

// The stack of clip rectangles of one display. The top record gives the local
// coordinate system, the visible area and the pointer position events report.
class GUIClipStack
{
public:
    GUIClipStack();

    void BeginEvent(InputEvent& event);
    // Reports an unbalanced stack (unless the event ended used or ignored).
    void EndEvent(InputEvent& event);
    void Clear() { m_Records.clear(); }

    void Push(InputEvent& event, const GUIRect& rect, float scrollOffset[2], const float renderOffset[2], bool resetOffset);
    void Pop(InputEvent& event);
    // False, with an error and nothing changed, for a matrix that cannot be inverted.
    bool SetMatrix(InputEvent& event, const Matrix4x4f& matrix);
    void Apply(InputEvent& event, const GUIClipRecord& record);
    void Unclip(const float absolute[2], float out[2]) const;

    size_t Depth() const { return m_Records.size(); }
    const GUIClipRecord* Top() const { return m_Records.empty() ? nullptr : &m_Records.back(); }
    const GUIRect& VisibleRect() const { return m_VisibleRect; }
    // With no clip at all (outside OnGUI) the pointer is outside nothing.
    bool MouseInside() const { return m_Records.empty() || m_MouseInside != 0; }
    const Matrix4x4f& GUIMatrix() const { return m_Matrix; }

private:
    void LoadRepaintProjection(const GUIClipRecord& record);

    std::vector<GUIClipRecord> m_Records;
    Matrix4x4f m_Matrix, m_InverseMatrix, m_Combined, m_InverseCombined;
    float m_AbsoluteMouse[2] = {};
    float m_PreviousAbsoluteMouse[2] = {};
    GUIRect m_VisibleRect;
    int m_MouseInside = 0;
};

// The pixels per point of the display being dispatched (1 outside dispatch).
float GetCurrentGUIPixelsPerPoint();

// (x, y, 0, 1) through m, divided by w; (0, 0) when |w| is at most 1e-7.
void ProjectGUIPoint(const Matrix4x4f& m, float x, float y, float out[2]);
