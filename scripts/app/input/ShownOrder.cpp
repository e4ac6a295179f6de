/*
 * Turns laid-out controls into rows and links their arrow keys to match. Each control is reduced
 * to a rectangle in the panel's coordinates, the rectangles are grouped into rows from the top,
 * and each row is then sorted from the left. Both public functions build on that one grouping, so
 * the flat order and the rows agree. Positions are read afresh on every call, so links made
 * earlier do not follow a later change of layout.
 */
#include "scripts/app/input/ShownOrder.h"

#include <algorithm>
#include <cmath>

#include "scripts/engine/EngineComponents.h"
#include "scripts/ui/widgets/Selectable.h"

namespace Kavrim
{
namespace
{
using VororEngine::UI::Selectable;

struct Placed
{
    Selectable* control;
    float left, bottom, top, centreX, centreY;
};

// Where the control stands in the panel `scope` (y up): its rect moved by
// the local positions up to the panel, whose own transform plays no part (a
// popup opens scaled up from nothing).
Placed PlaceOf(Selectable* s, VororEngine::Transform* scope)
{
    static ScriptRuntime::Class* const rectClass =
        ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "RectTransform");
    VororEngine::Transform* own = s->get_transform();
    VororEngine::Rect rect{0, 0, 0, 0};
    // A control whose transform is no RectTransform keeps the zero rect and counts as a single
    // point at its position.
    if (own && ScriptRuntime::As(own, rectClass)) rect = static_cast<VororEngine::RectTransform*>(own)->get_rect();
    float x = rect.x, y = rect.y;
    for (VororEngine::Transform* t = own; t && t != scope; t = t->get_parent())
    {
        const VororEngine::Vector3 at = t->get_localPosition();
        x += at.x;
        y += at.y;
    }
    return {s, x, y, y + rect.height, x + rect.width / 2, y + rect.height / 2};
}

std::vector<std::vector<Placed>> PlacedRows(const std::vector<Selectable*>& controls, VororEngine::Transform* scope)
{
    std::vector<Placed> placed;
    for (Selectable* s : controls) placed.push_back(PlaceOf(s, scope));
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.top > b.top; });
    std::vector<std::vector<Placed>> rows;
    for (const Placed& p : placed)
    {
        // Tested against the row's first control, not its latest, so a staircase of controls
        // cannot stretch a row. With a first control from 80 to 120, a centre at 90 joins and one
        // at 70 opens a new row.
        const bool joins = !rows.empty() && p.centreY >= rows.back().front().bottom && p.centreY <= rows.back().front().top;
        if (!joins) rows.emplace_back();
        rows.back().push_back(p);
    }
    // Sorting across has to wait until grouping ends, because the grouping needs the highest
    // control at each row's front.
    for (std::vector<Placed>& row : rows)
        std::stable_sort(row.begin(), row.end(), [](const Placed& a, const Placed& b) { return a.left < b.left; });
    return rows;
}

void Link(Selectable* s, Selectable* left, Selectable* right, Selectable* up, Selectable* down)
{
    // Copied whole, so navigation fields not set here keep their values.
    VororEngine::UI::Navigation n = s->m_Navigation;
    n.m_Mode = VororEngine::UI::NavigationFixed;
    n.m_SelectOnLeft = left;
    n.m_SelectOnRight = right;
    n.m_SelectOnUp = up;
    n.m_SelectOnDown = down;
    s->set_navigation(n);
}

// The control of the row nearest to `x` across.
Selectable* NearestAcross(const std::vector<Placed>& row, float x)
{
    const Placed* best = &row.front();
    // The strict comparison gives a tie to the control further left.
    for (const Placed& p : row)
        if (std::fabs(p.centreX - x) < std::fabs(best->centreX - x)) best = &p;
    return best->control;
}
} // namespace

std::vector<Selectable*> InReadingOrder(const std::vector<Selectable*>& controls, VororEngine::Transform* panel)
{
    std::vector<Selectable*> order;
    for (const std::vector<Placed>& row : PlacedRows(controls, panel))
        for (const Placed& p : row) order.push_back(p.control);
    return order;
}

void LinkNavigationAsShown(ScriptRuntime::Array* selectables, VororEngine::Transform* panel)
{
    std::vector<Selectable*> controls;
    for (intptr_t i = 0; i < ScriptRuntime::GetArrayLength(selectables); ++i) controls.push_back(ScriptRuntime::ArrayAt<Selectable*>(selectables, i));
    const std::vector<std::vector<Placed>> rows = PlacedRows(controls, panel);
    const std::vector<Selectable*> order = InReadingOrder(controls, panel);
    const size_t count = order.size();
    size_t at = 0;
    for (size_t r = 0; r < rows.size(); ++r)
        for (const Placed& p : rows[r])
        {
            // Adding count first keeps the unsigned index from going below zero: with 5 controls,
            // position 0 gives (0 + 5 - 1) % 5 = 4, the last one. An empty array has no rows, so
            // the remainder by zero is never reached.
            Selectable* before = order[(at + count - 1) % count];
            Selectable* after = order[(at + 1) % count];
            const bool oneRow = rows.size() == 1;
            // With a single row the wrapped row index is that same row, and the nearest control
            // would be the control itself.
            Selectable* up = oneRow ? before : NearestAcross(rows[(r + rows.size() - 1) % rows.size()], p.centreX);
            Selectable* down = oneRow ? after : NearestAcross(rows[(r + 1) % rows.size()], p.centreX);
            Link(p.control, before, after, up, down);
            ++at;
        }
}
} // namespace Kavrim
