/*
 * Decides everything about a dropdown that needs no scene: the stored index, the caption and a
 * row-by-row plan of the list. ChooseRow sends a click through the same index rule as
 * SetChosenIndex and then closes the list. Open plans a list only from the Closed state, so a list
 * that is still fading blocks a new one.
 */
#include "scripts/ui/widgets/DropdownModel.h"

#include <algorithm>
#include <string>

namespace VororEngine::UI
{
bool DropdownModel::ChooseIndex(int32_t& chosen, int32_t index, int32_t count, bool playing)
{
    if (playing && (index == chosen || count == 0))
        return false;
    // With no choices std::clamp would get the bounds 0 and -1, which it does not allow, so 0 is
    // stored directly.
    chosen = count == 0 ? 0 : std::clamp(index, 0, count - 1);
    return true;
}

DropdownChoice DropdownModel::Caption() const
{
    if (choices.empty())
        return DropdownChoice{};
    // Clamped again because choices is public and may have shrunk since the index was stored.
    return choices[size_t(std::clamp(m_Chosen, 0, int32_t(choices.size()) - 1))];
}

std::optional<DropdownListPlan> DropdownModel::Open(const RowTemplateGeometry& g)
{
    if (m_State != State::Closed)
        return std::nullopt;
    m_State = State::Open;
    return PlanList(choices, m_Chosen, g);
}

DropdownListPlan DropdownModel::PlanList(const std::vector<DropdownChoice>& choices, int32_t chosen, const RowTemplateGeometry& g)
{
    DropdownListPlan plan;
    const int32_t n = int32_t(choices.size());
    for (int32_t i = 0; i < n; ++i)
    {
        const DropdownChoice& c = choices[size_t(i)];
        DropdownRowPlan row;
        std::string digits = std::to_string(i);
        row.name = kRowPrefix + std::u16string(digits.begin(), digits.end());
        if (c.text)
        {
            row.name += kRowSeparator;
            row.name += *c.text;
            row.label = *c.text;
        }
        row.icon = c.icon;
        row.iconShown = c.icon != nullptr;
        row.on = i == chosen;
        if (row.on)
            plan.selectedRow = i;
        if (i > 0)
        {
            row.up = i - 1;
            plan.rows.back().down = i;
        }
        // With offsetMinY 5, rowHeight 20, pivotY 0.5 and three rows, row 0 lands at 55 and row 2
        // at 15.
        row.height = g.rowHeight;
        // Row 0 at the top; the rows stack downward from there.
        row.anchoredY = g.offsetMinY + g.rowHeight * float(n - 1 - i) + g.rowHeight * g.pivotY;
        plan.rows.push_back(std::move(row));
    }
    plan.contentHeight = g.offsetMinY + g.rowHeight * float(n) - g.offsetMaxY;
    const float extra = g.listHeight - plan.contentHeight;
    plan.listShrink = extra > 0 ? extra : 0;
    return plan;
}

bool DropdownModel::ChooseRow(int32_t childPosition, bool playing, bool live)
{
    const int32_t index = RowIndexOfChild(childPosition);
    if (index < 0)
        return false;
    const bool changed = SetChosenIndex(index, playing);
    // Clicking the current row reports no change while playing, but still closes the list.
    Close(live);
    return changed;
}

void DropdownModel::Close(bool live)
{
    if (m_State == State::Closed)
        return;
    m_State = live ? State::Closing : State::Closed;
}
} // namespace VororEngine::UI
