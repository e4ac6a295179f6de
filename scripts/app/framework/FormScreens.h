// Two small form popups. EmailFormScreen collects an e-mail address: a
// consent toggle enables its send button, a second toggle flips a stored
// setting, a link opens the app's web pages above it; a valid address goes
// to the opener's callback, an invalid one shows an error text.
// InputFormScreen has two fields and a submit button usable only while the
// first holds a marker text and the second is not empty, greyed with the
// shared material while it is not.
#pragma once

#include <cstdint>

#include "scripts/app/framework/PopupStack.h"

namespace VororEngine::UI
{
struct Text;
struct InputField;
struct Selectable;
struct Graphic;
} // namespace VororEngine::UI

namespace Kavrim
{
// Localization keys and the setting's preference key.
inline constexpr const char* kEmailTitleKey = "email_title";
inline constexpr const char* kEmailIntroKey = "email_intro";
inline constexpr const char* kEmailAppFormatKey = "email_app_format";
inline constexpr const char* kEmailConsentKey = "email_consent";
inline constexpr const char* kEmailSettingKey = "email_setting";
inline constexpr const char* kEmailInvalidKey = "email_invalid";
inline constexpr const char* kEmailSettingPref = "EmailSettingFlag";
inline constexpr int32_t kKeyboardAsciiCapable = 1;
// The input form's marker and its positive result.
inline constexpr const char* kInputFormMarker = "@";
inline constexpr const char* kInputFormResult = "true";

struct EmailFormScreen : PopupBase
{
    VororEngine::UI::InputField* addressField;
    VororEngine::GameObject* settingObject;
    VororEngine::GameObject* consentMark;
    VororEngine::UI::Text* label1;
    VororEngine::UI::Text* label2;
    VororEngine::UI::Text* label3;
    VororEngine::UI::Text* label4;
    VororEngine::UI::Text* errorLabel;
    VororEngine::UI::Text* label5;
    VororEngine::UI::Selectable* sendButton;
    ScriptRuntime::DelegateObject* sendCallback; // Action<string>
    bool consent;
    bool setting;
    VororEngine::GameObject* webPagePanel;
    VororEngine::Component* webPageTarget;
    VororEngine::GameObject* webPageExtra;

    void Start()
    {
        SetTexts();
        SetupPanel();
    }
    void SetTexts();
    void SetupPanel();
    void OnSendClicked();
    void OnConsentClicked();
    void OnSettingClicked();
    void OnLinkClicked();
    void OnWebPagesClosed();
    void OnCloseClicked();
    // A text with an at sign past its start and a full stop at or after it.
    static bool IsValidAddress(ScriptRuntime::String* text);
};

struct InputFormScreen : PopupBase
{
    VororEngine::UI::Selectable* submitButton;
    VororEngine::UI::InputField* firstField;
    VororEngine::UI::InputField* secondField;
    VororEngine::UI::Graphic* submitGraphic;
    bool firstValid;
    bool secondValid;

    void Show(ScriptRuntime::String* options) { PopupBase::Show(options); }
    void Begin();
    void UpdateSubmit();
    void OnFirstChanged();
    void OnSecondChanged();
    void OnSubmitClicked();
    void OnCancelClicked() { OnSubmitClicked(); }
};

void DefineFormScreens(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
