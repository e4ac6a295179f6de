#pragma once

#include "Runtime/IMGUI/GUIState.h"

#include <memory>
#include <string>
#include <vector>

struct GUIWindowRecord
{
    int32_t id = 0;
    int32_t instanceID = 0;
    GUIControlIDList controlIDs;
    GUIRect rect;
    int32_t order = -1;
    std::string title;
    bool used = false;
    bool moved = false;
    uint8_t forceRect = 0;
    GUIColor color, backgroundColor, contentColor;
    Matrix4x4f matrix;
    bool enabled = true;
};

// The windows of one display: the array front (index 0) to back, and at most one modal window beside it.
struct GUIWindowSet
{
    std::vector<std::unique_ptr<GUIWindowRecord>> windows;
    std::unique_ptr<GUIWindowRecord> modal;
    int32_t focusedWindowID = -1;
    bool needsSort = false;
    GUIWindowRecord* current = nullptr;

    // The array first, then the modal slot; null when no window has the ID.
    GUIWindowRecord* Find(int32_t id);
};

// Shows a window for this frame and returns its rect; modal asks for the modal slot.
GUIRect DoGUIWindow(GUIDisplayState& state, int32_t id, int32_t instanceID, const GUIRect& rect,
    const std::string& title, bool forceRect, bool modal);
// (0, 0, 0, 0) when no window has the ID.
GUIRect GetGUIWindowRect(GUIDisplayState& state, int32_t id);
void MoveGUIWindow(GUIDisplayState& state, int32_t id, const GUIRect& rect);
