#pragma once

#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"

#include <memory>
#include <vector>

class GUIStyle;

struct GUIWindowRecord
{
    int32_t id = 0;
    int32_t instanceID = 0;
    GUIControlIDList controlIDs;
    GUIRect rect;
    int32_t order = -1;
    GUIContentRecord title;
    bool used = false;
    bool moved = false;
    uint8_t forceRect = 0;
    // Strong script handles, taken at each window call and released after the dispatch.
    uint32_t function = 0, skin = 0, styleHandle = 0;
    // The native record of the style object held by styleHandle.
    const GUIStyle* style = nullptr;
    GUIColor color, backgroundColor, contentColor;
    Matrix4x4f matrix = Matrix4x4f().SetIdentity();
    bool enabled = true;

    void ReleaseHandles();
};

// The windows of one display: the array front (index 0) to back, and at most one modal window beside it.
struct GUIWindowSet
{
    std::vector<std::unique_ptr<GUIWindowRecord>> windows;
    std::unique_ptr<GUIWindowRecord> modal;
    int32_t focusedWindowID = -1;
    bool needsSort = false;
    GUIWindowRecord* current = nullptr;

    ~GUIWindowSet() { ReleaseDelegates(); }

    // The array first, then the modal slot; null when no window has the ID.
    GUIWindowRecord* Find(int32_t id);
    void Sort();
    void ReleaseDelegates();
};

// What a window call hands over besides the rect; handles pass to the window.
struct GUIWindowCall
{
    GUIContentRecord title;
    uint32_t function = 0, skin = 0, styleHandle = 0;
    const GUIStyle* style = nullptr;
    bool forceRect = true;
    bool modal = false;
};

// Shows a window for this frame and returns its rect. The call's handles pass to the window (or are released on refusal).
GUIRect DoGUIWindow(GUIDisplayState& state, int32_t id, int32_t instanceID, const GUIRect& rect, GUIWindowCall& call);
// (0, 0, 0, 0) when no window has the ID.
GUIRect GetGUIWindowRect(GUIDisplayState& state, int32_t id);
void MoveGUIWindow(GUIDisplayState& state, int32_t id, const GUIRect& rect);

// The window passes the dispatcher runs around the OnGUI calls.
void BeginGUIWindows(GUIDisplayState& state, bool resetClip, bool noModal);
void EndGUIWindows(GUIDisplayState& state, bool noModal);
void RepaintGUIModalWindow(GUIDisplayState& state);
GUIWindowRecord* FindFocusedGUIWindow(GUIDisplayState& state);
GUIWindowRecord* FindGUIWindowUnderMouse(GUIDisplayState& state);
void CallGUIWindowFunction(GUIDisplayState& state, GUIWindowRecord& window);
