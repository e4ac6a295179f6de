/*
 * Shows the two stored display options as localized labels and changes them on request. Nothing is
 * cached in the popup: the filter is read from the preferences and the pixel-perfect state from
 * GameScreenDisplay each time, so labels and stored values meet again at every Refresh.
 */
#include "scripts/app/frontend/SettingsPopup.h"

#include "scripts/app/AppModule.h"
#include "scripts/app/framework/FrameworkSupport.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/menus/GameScreenDisplay.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using namespace MenuFlow;

namespace
{
// An unknown stored value shows as the first name.
const char* FilterName(int32_t value) { return value >= 0 && value < 3 ? kFilterNames[value] : kFilterNames[0]; }

// Takes a localization key, not finished text; a label that is not wired up raises a null
// reference exception.
void SetLabel(VororEngine::UI::Text* label, const char* key)
{
    if (!label) ScriptRuntime::ThrowNullReference();
    label->set_text(Localized(key));
}
} // namespace

void SettingsPopup::Refresh()
{
    ShowThreeWay();
    ShowToggle(GameScreenDisplay::IsPixelPerfect());
}

void SettingsPopup::ShowThreeWay() { SetLabel(threeWayLabel, FilterName(Prefs::GetInt(kPictureFilterKey, 0))); }

// Takes the state as an argument, so FlipToggle can show the value it has just set without reading
// it back.
void SettingsPopup::ShowToggle(bool on) { SetLabel(toggleLabel, on ? kPixelPerfectOnKey : kPixelPerfectOffKey); }

void SettingsPopup::CycleThreeWay()
{
    const int32_t value = Prefs::GetInt(kPictureFilterKey, 0);
    // Steps 0, 1, 2 and back to 0; a stored value above 2, such as 7, also returns to 0.
    const int32_t next = value <= 1 ? value + 1 : 0;
    Prefs::SetInt(kPictureFilterKey, next);
    SetLabel(threeWayLabel, FilterName(next));
    // Sent after the value is stored, so a listener that reads the preference finds the new one.
    EventHub::TriggerEvent(Text(kFilterChangedEvent));
    PlayInterfaceSound(kSoundButton);
}

void SettingsPopup::FlipToggle()
{
    Log("settings: pixel-perfect flipped");
    const bool on = !GameScreenDisplay::IsPixelPerfect();
    // Stored before the event below, for the same reason as in CycleThreeWay.
    GameScreenDisplay::SetPixelPerfect(on ? 1 : 0);
    ShowToggle(on);
    EventHub::TriggerEvent(Text(kDisplaySettingsEvent));
    PlayInterfaceSound(kSoundButton);
}

void DefineSettingsPopup(ScriptRuntime::ModuleBuilder& m)
{
    using S = SettingsPopup;
    m.DefineClass<S>(kAppNamespace, "SettingsPopup")
        .Parent<PopupBase>()
        .Field("threeWayLabel", &S::threeWayLabel, "VororEngine.UI.Text")
        .Field("toggleLabel", &S::toggleLabel, "VororEngine.UI.Text")
        .Method<&S::Constructor>(".ctor")
        .Method<&S::Show>("Show", {"options"})
        .Override()
        .Method<&S::Refresh>("Refresh")
        .Method<&S::ShowThreeWay>("ShowThreeWay")
        .Method<&S::CycleThreeWay>("CycleThreeWay")
        .Method<&S::FlipToggle>("FlipToggle");
}
} // namespace Kavrim
