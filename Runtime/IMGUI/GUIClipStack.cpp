/*
 * Tracks nested clip rectangles during a GUI event and keeps the event's pointer in the
 * coordinates of the innermost one. BeginEvent resets the matrices and pushes a root record; Push,
 * Pop and SetMatrix then change the clip or the GUI matrix and finish in Apply, which rewrites the
 * pointer from the saved absolute position and, for a repaint, loads the matching projection.
 * EndEvent removes one record and puts the absolute pointer back into the event.
 */
#include "Runtime/IMGUI/GUIClipStack.h"

#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kEventScrollWheel = 6;
constexpr int kEventRepaint = 7;
constexpr int kEventIgnore = 11;
constexpr int kEventUsed = 12;
}

void ProjectGUIPoint(const Matrix4x4f& m, float x, float y, float out[2])
{
    float px = m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 3);
    float py = m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 3);
    float w = m.Get(3, 0) * x + m.Get(3, 1) * y + m.Get(3, 3);
    if (std::fabs(w) <= 0.0000001f)
    {
        out[0] = out[1] = 0.f;
        return;
    }
    out[0] = px / w;
    out[1] = py / w;
}

GUIClipStack::GUIClipStack()
{
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    m_Combined.SetIdentity();
    m_InverseCombined.SetIdentity();
}

// The event must arrive with absolute coordinates. The previous position is worked out from the
// delta: a pointer at 50 with a delta of 5 was at 45. Both stay fixed until the next BeginEvent,
// so repeated Apply calls never build on an already converted position.
void GUIClipStack::BeginEvent(InputEvent& event)
{
    m_AbsoluteMouse[0] = event.mousePosition[0];
    m_AbsoluteMouse[1] = event.mousePosition[1];
    m_PreviousAbsoluteMouse[0] = event.mousePosition[0] - event.delta[0];
    m_PreviousAbsoluteMouse[1] = event.mousePosition[1] - event.delta[1];
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    m_Combined.SetIdentity();
    m_InverseCombined.SetIdentity();
    m_Records.clear();
    // The root's scroll offset makes local coordinates equal absolute ones.
    GUIClipRecord root;
    // The root spans -10000 to 30000 on both axes. A pointer at 250 becomes 250 - 10000 + 10000 =
    // 250.
    root.physicalRect = root.rect = GUIRect{-10000.f, -10000.f, 40000.f, 40000.f};
    root.scrollOffset[0] = root.scrollOffset[1] = 10000.f;
    root.matrixA.SetIdentity();
    root.matrixB.SetIdentity();
    m_Records.push_back(root);
    Apply(event, m_Records.back());
}

void GUIClipStack::EndEvent(InputEvent& event)
{
    // A balanced event leaves exactly the root here, so both zero records and more than one are
    // errors.
    if (event.type != kEventIgnore && event.type != kEventUsed)
    {
        if (m_Records.empty())
            LogError("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
        else if (m_Records.size() > 1)
            LogError("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    }
    // Removes a single record; after an unbalanced event the leftovers stay until BeginEvent
    // clears the stack.
    if (!m_Records.empty())
        m_Records.pop_back();
    event.mousePosition[0] = m_AbsoluteMouse[0];
    event.mousePosition[1] = m_AbsoluteMouse[1];
    event.delta[0] = m_AbsoluteMouse[0] - m_PreviousAbsoluteMouse[0];
    event.delta[1] = m_AbsoluteMouse[1] - m_PreviousAbsoluteMouse[1];
}

// The rectangle is given in the parent's local coordinates. scrollOffset is also an output:
// whatever the parent's left or top edge cuts off is added to it, so the content keeps its place
// while the clip shrinks.
void GUIClipStack::Push(InputEvent& event, const GUIRect& r, float scrollOffset[2], const float renderOffset[2], bool resetOffset)
{
    if (m_Records.empty())
    {
        LogError("GUIClip pushing empty stack not allowed.");
        return;
    }
    const GUIClipRecord parent = m_Records.back();
    const GUIRect& pr = parent.physicalRect;

    float x = r.x + pr.x + parent.scrollOffset[0];
    if (x < pr.x)
    {
        // With the parent at 100, no parent scroll and r.x = -20, x would be 80; it is moved to
        // 100 and the offset drops by 20, so local 0 still falls at 80.
        scrollOffset[0] += x - pr.x;
        x = pr.x;
    }
    float y = r.y + pr.y + parent.scrollOffset[1];
    if (y < pr.y)
    {
        scrollOffset[1] += y - pr.y;
        y = pr.y;
    }
    float right = std::min(parent.scrollOffset[0] + pr.x + r.x + r.width, pr.x + pr.width);
    float bottom = std::min(parent.scrollOffset[1] + pr.y + r.y + r.height, pr.y + pr.height);
    // A rectangle wholly past the parent's edge gets zero size, not a negative one: with x = 250
    // and right cut to 200, the width is 250 - 250 = 0.
    float width = std::max(right, x) - x;
    float height = std::max(bottom, y) - y;

    GUIClipRecord record;
    record.rect = r;
    // Without a reset, scroll and render offsets add up through the parents. With one, the
    // record's scroll comes from the GUI matrix's translation instead of the argument, and the
    // parent's render offset is left out.
    if (!resetOffset)
    {
        record.scrollOffset[0] = scrollOffset[0];
        record.scrollOffset[1] = scrollOffset[1];
        for (int i = 0; i < 2; ++i)
        {
            record.globalScrollOffset[i] = parent.globalScrollOffset[i] + scrollOffset[i];
            record.renderOffset[i] = parent.renderOffset[i] + renderOffset[i];
        }
    }
    else
    {
        // Takes the GUI matrix's scale out of the clip.
        float sx = 1.f / (m_Matrix.Get(0, 0) + 0.000001f);
        // The small addend keeps a zero scale entry from dividing by zero.
        float sy = 1.f / (m_Matrix.Get(1, 1) + 0.000001f);
        // Shrinks about the centre: at scale 2 a width of 100 becomes about 50 and x moves right
        // by about 25.
        x += width * (1.f - sx) * 0.5f;
        y += height * (1.f - sy) * 0.5f;
        width *= sx;
        height *= sy;
        record.scrollOffset[0] = m_Matrix.Get(0, 3) * sx;
        record.scrollOffset[1] = m_Matrix.Get(1, 3) * sy;
        record.renderOffset[0] = renderOffset[0] + record.scrollOffset[0] + x;
        record.renderOffset[1] = renderOffset[1] + record.scrollOffset[1] + y;
        record.globalScrollOffset[0] = record.scrollOffset[0] + parent.globalScrollOffset[0];
        record.globalScrollOffset[1] = record.scrollOffset[1] + parent.globalScrollOffset[1];
    }
    record.physicalRect = GUIRect{x, y, width, height};
    record.matrixA.SetIdentity();
    record.matrixB.SetIdentity();
    record.scale = 1.f;
    m_Records.push_back(record);
    // The record must be on the stack before this call, because Unclip reads the top of the stack,
    // not the record passed to Apply.
    Apply(event, m_Records.back());
}

void GUIClipStack::Pop(InputEvent& event)
{
    // The root cannot be popped here; EndEvent takes it off.
    if (m_Records.size() < 2)
    {
        LogError("Invalid GUIClip stack popping");
        return;
    }
    m_Records.pop_back();
    Apply(event, m_Records.back());
}

bool GUIClipStack::SetMatrix(InputEvent& event, const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    // The inverse is built in a local and tested for a finite determinant before any member is
    // written, so a refused matrix leaves the former one in force.
    if (!InvertMatrix4x4Full(matrix, inverse) || !std::isfinite(inverse.GetDeterminant()))
    {
        LogError("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?");
        return false;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    if (!m_Records.empty())
        Apply(event, m_Records.back());
    return true;
}

void GUIClipStack::Apply(InputEvent& event, const GUIClipRecord& record)
{
    // The combined matrix and its inverse come first, since the pointer conversion and the
    // projection below read them.
    m_Combined = m_Matrix;
    m_Combined *= record.matrixA;
    if (!InvertMatrix4x4Full(m_Combined, m_InverseCombined))
        m_InverseCombined.SetIdentity();

    if (!m_Records.empty())
    {
        float local[2];
        Unclip(m_AbsoluteMouse, local);
        event.mousePosition[0] = local[0];
        event.mousePosition[1] = local[1];
        float p[2];
        ProjectGUIPoint(m_InverseCombined, m_AbsoluteMouse[0], m_AbsoluteMouse[1], p);
        // Tested before the scroll offset is taken off, because physicalRect is not in the
        // record's local coordinates.
        m_MouseInside = record.physicalRect.Contains(p[0], p[1]) ? 1 : 0;
        // Both points lose the same offsets, so only the matrix affects the delta: at scale 2 a
        // movement of 10 becomes 5. A scroll wheel event keeps the delta it has.
        if (event.type != kEventScrollWheel)
        {
            float previous[2];
            Unclip(m_PreviousAbsoluteMouse, previous);
            event.delta[0] = local[0] - previous[0];
            event.delta[1] = local[1] - previous[1];
        }
    }
    // The same area in local coordinates: a scroll offset of -20 makes the visible part start at
    // 20.
    m_VisibleRect = GUIRect{-record.scrollOffset[0], -record.scrollOffset[1], record.physicalRect.width, record.physicalRect.height};
    if (event.type == kEventRepaint)
        LoadRepaintProjection(record);
}

// Drawing in the record's local coordinates lands on its pixels of the target.
void GUIClipStack::LoadRepaintProjection(const GUIClipRecord& record)
{
    IGUIRenderer* renderer = GetGUIRenderer();
    if (renderer == nullptr)
        return;
    const float w = std::max(record.physicalRect.width, 0.f), h = std::max(record.physicalRect.height, 0.f);
    float W = 0.f, H = 0.f;
    renderer->GetTargetSize(W, H);
    // The share of the target that the clip covers, or zero when the target has no size.
    const float sx = W > 0.f ? w / W : 0.f, sy = H > 0.f ? h / H : 0.f;
    float p[2];
    ProjectGUIPoint(m_Combined, record.physicalRect.x - record.renderOffset[0], record.physicalRect.y - record.renderOffset[1], p);
    Matrix4x4f m;
    m.SetScale(Vector3f(sx, sy, 1.f));
    m.Get(0, 3) = sx * p[0];
    m.Get(1, 3) = sy * p[1];
    float q[2];
    ProjectGUIPoint(m_Combined, -record.scrollOffset[0], -record.scrollOffset[1], q);
    const float L = sx * q[0], T = sy * q[1];
    const float k = GetCurrentGUIPixelsPerPoint();
    Matrix4x4f projection;
    // The larger y is passed as the bottom edge, so y grows downwards. For an identity matrix, no
    // offsets and one pixel per point, take a clip at x = 100, 200 wide, on a target 800 wide: sx
    // is 0.25, local 0 is shifted to 25, and 25 of the range 0 to 200 is one eighth of the target,
    // which is 100.
    projection.SetOrtho(L, L + record.physicalRect.width / k, T + record.physicalRect.height / k, T, -1.f, 100.f);
    projection *= m;
    projection *= m_Combined;
    renderer->LoadProjection(projection);
    SetGUIClipTextureMatrix(m_VisibleRect, record.matrixB);
}

// Undoes the matrix first, then the clip's corner and scroll. With the corner at 100 and a scroll
// of -20, an absolute 130 gives 130 + 20 - 100 = 50. An empty stack gives (0, 0).
void GUIClipStack::Unclip(const float absolute[2], float out[2]) const
{
    if (m_Records.empty())
    {
        out[0] = out[1] = 0.f;
        return;
    }
    const GUIClipRecord& top = m_Records.back();
    float p[2];
    ProjectGUIPoint(m_InverseCombined, absolute[0], absolute[1], p);
    out[0] = p[0] - top.scrollOffset[0] - top.physicalRect.x;
    out[1] = p[1] - top.scrollOffset[1] - top.physicalRect.y;
}
