// Builds the standard widgets as ready-to-use object trees for scripts and
// tools that make interfaces at run time. Every builder returns a root game
// object without a parent; measures are canvas units.
#pragma once

#include "scripts/engine/EngineSprites.h"
#include "scripts/ui/core/UICore.h"

namespace VororEngine::UI
{
// The sprites the widgets are drawn with; any may be null.
struct WidgetResources
{
    Sprite* standard; // buttons, toggle boxes, slider fill, scrollbar handle, dropdown box and list
    Sprite* backdrop; // panel, slider and scrollbar tracks, scroll view background
    Sprite* textBox;  // input field background
    Sprite* grip;     // slider handle
    Sprite* tick;     // toggle and dropdown row check marks
    Sprite* arrow;    // dropdown arrow
    Sprite* viewMask; // dropdown list and scroll view viewports
};

struct WidgetFactory
{
    static GameObject* MakePanel(WidgetResources r);
    static GameObject* MakeButton(WidgetResources r);
    static GameObject* MakeText(WidgetResources r);
    static GameObject* MakeImage(WidgetResources r);
    static GameObject* MakeRawImage(WidgetResources r);
    static GameObject* MakeSlider(WidgetResources r);
    static GameObject* MakeScrollbar(WidgetResources r);
    static GameObject* MakeToggle(WidgetResources r);
    static GameObject* MakeInputField(WidgetResources r);
    static GameObject* MakeDropdown(WidgetResources r);
    static GameObject* MakeScrollView(WidgetResources r);
};

// The fixed names and texts the builders give (tests and tools look objects up by them).
namespace WidgetNames
{
inline constexpr const char* kButton = "Button";
inline constexpr const char* kText = "Text";
inline constexpr const char* kToggle = "Toggle";
inline constexpr const char* kScrollbar = "Scrollbar";
inline constexpr const char* kTemplate = "List Template";
inline constexpr const char* kViewport = "Viewport";
inline constexpr const char* kContent = "Content";
inline constexpr const char* kLabel = "Label";
inline constexpr const char* kFirstChoice = "First";
} // namespace WidgetNames

void DefineWidgetFactory(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::UI
