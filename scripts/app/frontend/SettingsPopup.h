// SettingsPopup: the game screen's two display options, the picture filter
// (three ways) and the pixel-perfect picture (on or off). Each change is
// stored at once and announced on the event hub, so that the game screen
// lays its picture out again.
#pragma once

#include "scripts/app/framework/PopupStack.h"

namespace VororEngine::UI { struct Text; }

namespace Kavrim
{
// The three-way option's values by name; the names are the localization keys of its label.
inline constexpr const char* kFilterNames[3] = {"filter_sharp", "filter_smooth", "filter_crisp"};
inline constexpr const char* kPixelPerfectOnKey = "pixel_perfect_on";
inline constexpr const char* kPixelPerfectOffKey = "pixel_perfect_off";
inline constexpr const char* kFilterChangedEvent = "PictureFilterChanged";

struct SettingsPopup : PopupBase
{
    VororEngine::UI::Text* threeWayLabel;
    VororEngine::UI::Text* toggleLabel;

    void Constructor() { PopupBase::Constructor(); }
    // Both labels read their stored values before the popup comes up.
    void Show(ScriptRuntime::String* options)
    {
        Refresh();
        PopupBase::Show(options);
    }
    void Refresh();
    void ShowThreeWay();
    void CycleThreeWay();
    void FlipToggle();

private:
    void ShowToggle(bool on);
};

void DefineSettingsPopup(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
