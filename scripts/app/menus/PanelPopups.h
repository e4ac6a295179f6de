// The small popups of the menus: one that reveals its panel a moment after it
// opens, a menu of three sub-popups with a 3-or-other mode, a popup with one
// sub-popup and a six-button mark, one with two settings, and the front end's
// about, empty, two-state and JSON message popups.
#pragma once

#include "scripts/app/framework/PopupStack.h"

namespace VororEngine::UI { struct Text; }

namespace Kavrim
{
inline constexpr const char* kDelayMarker = "#delay";
inline constexpr const char* kShowPanelMethod = "ShowPanel";
inline constexpr const char* kPanelAnswer = "yes";
inline constexpr float kPanelDelaySeconds = 0.5f;
inline constexpr const char* kJsonTitleKey = "title";
inline constexpr const char* kJsonMessageKey = "message";
// The about text: a format with the places {0} to {3}; the first is the
// version line, the others plain localized texts.
inline constexpr const char* kAboutFormatKey = "about_format";
inline constexpr const char* kAboutVersionPrefix = "Kavrim ";
inline constexpr const char* kAboutVersionKey = "about_version";
inline constexpr const char* kAboutVersionSuffix = " (Linux)";
inline constexpr const char* kAboutPartKeys[] = {"about_credits", "about_license", "about_contact"};

struct DelayedPanelPopup : PopupBase
{
    VororEngine::Component* panelElement;
    ScriptRuntime::DelegateObject* answerCallback; // Action<string>

    void Constructor() { PopupBase::Constructor(); }
    void Open(ScriptRuntime::String* text);
    void ShowPanel() { SetPanelVisible(true); }
    void SetPanelVisible(bool visible);
    void Answer();
    void Dismiss();
};

struct SubMenuPopup : PopupBase
{
    VororEngine::Component* firstPrefab;
    VororEngine::Component* secondPrefab;
    VororEngine::Component* thirdPrefab;
    VororEngine::GameObject* modeThreeObject;
    VororEngine::GameObject* otherModeObject;
    bool shown;

    void Constructor() { PopupBase::Constructor(); }
    void EnsureRoot();
    void OpenFirst();
    void OpenSecond();
    void OpenThird();
    void SetMode(int32_t mode);
    void ShowDefault();
    void OpenFrom(VororEngine::Component* prefab);
};

struct SinglePopupMenu : PopupBase
{
    VororEngine::Component* popupPrefab;
    VororEngine::GameObject* sixButtonMark;

    void Constructor() { PopupBase::Constructor(); }
    void HideMark();
    void Show(ScriptRuntime::String* options) { PopupBase::Show(options); }
    void Dismiss();
    void SetMode(int32_t mode);
    void OpenPopup();
};

struct PairSettingsPopup : PopupBase
{
    int32_t first;
    int32_t second;

    void Constructor();
};

struct TwoStatePopup : PopupBase
{
    VororEngine::GameObject* hiddenOnShow;
    VororEngine::GameObject* shownOnShow;

    void Constructor() { PopupBase::Constructor(); }
    void Show(ScriptRuntime::String* options);
    void Close(ScriptRuntime::String* result) { PopupBase::Close(result); }
};

struct JsonMessagePopup : PopupBase
{
    VororEngine::UI::Text* titleText;
    VororEngine::UI::Text* messageText;

    void Constructor() { PopupBase::Constructor(); }
    void Setup(ScriptRuntime::String* text);
};

struct AboutPopup : PopupBase
{
    VororEngine::UI::Text* aboutText;

    void Constructor() { PopupBase::Constructor(); }
    // Engine-called when the popup starts, so the text follows the language of the moment.
    void Start();
};

struct EmptyPopup : PopupBase
{
    void Constructor() { PopupBase::Constructor(); }
};

void DefinePanelPopups(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
