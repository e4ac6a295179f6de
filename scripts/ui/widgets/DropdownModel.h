// The dropdown's rules without a scene: its choices and chosen index, the
// caption, the pop-up list's row placement and navigation links, a row's
// toggle, and opening and closing (with the list's delayed destruction). The
// component turns these into objects, tweens and events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VororEngine::UI
{
struct DropdownChoice
{
    std::optional<std::u16string> text; // empty: no text
    const void* icon = nullptr;         // the sprite, or null
};

// A row of the open list: its name, toggle, navigation links and placement.
struct DropdownRowPlan
{
    std::u16string name;
    std::u16string label;
    const void* icon = nullptr;
    bool iconShown = false;
    bool on = false;
    int32_t up = -1, down = -1; // neighbour rows (left = up, right = down); -1 keeps the old link
    float anchoredY = 0;
    float height = 0;
};

struct DropdownListPlan
{
    std::vector<DropdownRowPlan> rows;
    int32_t selectedRow = -1;
    float contentHeight = 0;
    float listShrink = 0; // how much the list's height drops to fit its content
};

// The row template's place inside the list's content area.
struct RowTemplateGeometry
{
    float offsetMinY = 0, offsetMaxY = 0;
    float rowHeight = 0;
    float pivotY = 0.5f;
    float listHeight = 0; // the list's height before it shrinks to its content
};

class DropdownModel
{
public:
    static constexpr float kFadeSeconds = 0.15f;
    static constexpr const char16_t* kRowPrefix = u"Item ";
    static constexpr const char16_t* kRowSeparator = u": ";

    std::vector<DropdownChoice> choices;

    int32_t ChosenIndex() const { return m_Chosen; }
    // Stores the index clamped to the choices; true when the change event is to be raised.
    bool SetChosenIndex(int32_t index, bool playing) { return ChooseIndex(m_Chosen, index, int32_t(choices.size()), playing); }
    // The rule of both: while playing, the current index or no choices change nothing.
    static bool ChooseIndex(int32_t& chosen, int32_t index, int32_t count, bool playing);
    // The rows, links and placement of a list for these choices.
    static DropdownListPlan PlanList(const std::vector<DropdownChoice>& choices, int32_t chosen, const RowTemplateGeometry& geometry);
    // The caption's text and icon for the chosen choice (the empty choice when there are none).
    DropdownChoice Caption() const;

    bool IsOpen() const { return m_State != State::Closed; }
    bool IsClosing() const { return m_State == State::Closing; }
    // Plans the list for the current choices; nothing when a list is still open or closing.
    std::optional<DropdownListPlan> Open(const RowTemplateGeometry& geometry);
    // Starts the fade out; the list goes at `FinishClose`. A dropdown that is
    // not live finishes at once: nothing would ever destroy the list otherwise.
    void Close(bool live);
    // The list's destruction after the fade, or at a disable that stopped it.
    void FinishClose() { m_State = State::Closed; }
    // The index a row click chooses: the row's child position minus the template's slot.
    static int32_t RowIndexOfChild(int32_t childPosition) { return childPosition - 1; }
    // A row's toggle was clicked: chooses its row and closes the list; true
    // when the change event is to be raised.
    bool ChooseRow(int32_t childPosition, bool playing, bool live);

private:
    enum class State
    {
        Closed,
        Open,
        Closing
    };
    int32_t m_Chosen = 0;
    State m_State = State::Closed;
};
} // namespace VororEngine::UI
