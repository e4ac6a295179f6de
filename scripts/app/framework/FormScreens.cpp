/*
 * Runs two popup forms: one takes an email address and passes it to a callback, the other enables
 * its submit button once both of its fields are acceptable. The engine reaches the handlers by the
 * names registered in DefineFormScreens. In the email form, the consent and setting handlers flip
 * a flag and then bring the visible objects in line with it. In the input form, each change
 * handler recomputes its own flag, and UpdateSubmit derives the button's state from the two.
 */
#include "scripts/app/framework/FormScreens.h"

#include <cwctype>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/PoolManager.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/WebPagePanel.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/ui/graphics/UIGraphic.h"
#include "scripts/ui/widgets/InputField.h"
#include "scripts/ui/widgets/Selectable.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;

void SetLabel(VororEngine::UI::Text* label, String* text)
{
    // A label that is unset or already destroyed is skipped, so a layout may leave some out.
    if (Alive(label)) label->set_text(text);
}

String* Upper(String* text)
{
    std::u16string s(text ? ScriptRuntime::StringView(text) : std::u16string_view());
    // Works on one UTF-16 unit at a time, so the length never changes: a letter whose capital form
    // needs two letters, such as the German sharp s, is not expanded. A null text comes out as an
    // empty string.
    for (char16_t& c : s) c = char16_t(std::towupper(wint_t(c)));
    return ScriptRuntime::NewStringUtf16(s.data(), s.size());
}

bool HasText(String* text) { return text && ScriptRuntime::GetStringLength(text) > 0; }

void PlayIfSoundOn(PopupBase* popup, int32_t sound)
{
    if (Popups::SoundOn(popup->root)) popup->PlayInterfaceSound(sound);
}
} // namespace

// ---- EmailFormScreen --------------------------------------------------------------------

bool EmailFormScreen::IsValidAddress(String* text)
{
    if (!HasText(text)) return false;
    const std::u16string_view s = ScriptRuntime::StringView(text);
    const size_t at = s.find(u'@');
    return at != std::u16string_view::npos && at > 0 && s.find(u'.', at) != std::u16string_view::npos;
}

void EmailFormScreen::SetTexts()
{
    // Only the title is put in capitals. errorLabel is not filled here; OnSendClicked alone writes
    // to it.
    SetLabel(label1, Upper(MenuFlow::Localized(kEmailTitleKey)));
    SetLabel(label2, MenuFlow::Localized(kEmailIntroKey));
    SetLabel(label3, LocalizedWithProductName(kEmailAppFormatKey));
    SetLabel(label4, MenuFlow::Localized(kEmailConsentKey));
    SetLabel(label5, MenuFlow::Localized(kEmailSettingKey));
}

void EmailFormScreen::SetupPanel()
{
    SetObjectShown(settingObject, false);
    // These three members are what OnLinkClicked opens and OnWebPagesClosed hides, so this has to
    // run before the link is used.
    FindWebPagePanel(webPagePanel, webPageTarget, webPageExtra);
    if (Alive(addressField)) addressField->m_KeyboardType = kKeyboardAsciiCapable;
}

void EmailFormScreen::OnSendClicked()
{
    PlayIfSoundOn(this, kSoundButton);
    // Without a live field the text is null, which IsValidAddress refuses, so the user sees the
    // same message as for a bad address.
    String* text = Alive(addressField) ? addressField->get_text() : nullptr;
    if (IsValidAddress(text))
    {
        // An earlier error message is cleared before the callback runs. The form does not close
        // itself here.
        SetLabel(errorLabel, ScriptRuntime::InternString(""));
        if (sendCallback) ScriptRuntime::CallDelegate<void, String*>(sendCallback, text);
        return;
    }
    SetLabel(errorLabel, MenuFlow::Localized(kEmailInvalidKey));
}

void EmailFormScreen::OnConsentClicked()
{
    consent = !consent;
    // Consent gates sending through the button: the first click makes it usable and shows the
    // mark, the second undoes both.
    if (Alive(sendButton)) sendButton->set_interactable(consent);
    SetObjectShown(consentMark, consent);
}

void EmailFormScreen::OnSettingClicked()
{
    setting = !setting;
    // Stored at once as 1 or 0, so the choice does not depend on whether the form is later sent or
    // closed.
    Prefs::SetInt(kEmailSettingPref, setting ? 1 : 0);
    MenuFlow::Log(std::string("email form: setting ") + (setting ? "on" : "off"));
    SetObjectShown(settingObject, setting);
}

// The close handler is passed by name, so the text must match the name registered in
// DefineFormScreens.
void EmailFormScreen::OnLinkClicked() { OpenWebPagePanel({webPagePanel, webPageTarget, webPageExtra}, this, "OnWebPagesClosed", "email form"); }

void EmailFormScreen::OnWebPagesClosed()
{
    HideWebPagePanel({webPagePanel, webPageTarget, webPageExtra});
    PlayIfSoundOn(this, kSoundClosed);
}

void EmailFormScreen::OnCloseClicked()
{
    // Without a hub there is nothing to close, but resultCallback is still called, so whoever
    // waits for the form gets an answer either way.
    if (UIManager* hub = Popups::HubOf(owner)) hub->ClosePopup(this, ScriptRuntime::InternString(""));
    if (resultCallback) ScriptRuntime::CallDelegate<void, String*>(resultCallback, ScriptRuntime::InternString(""));
}

// ---- InputFormScreen --------------------------------------------------------------------

void InputFormScreen::Begin()
{
    ScriptRuntime::Class* graphic = AppClassNamed("VororEngine.UI.Graphic");
    // The graphic is looked up on the button's own object. It stays null if the button or the
    // class is absent, and UpdateSubmit then does nothing.
    submitGraphic = Alive(submitButton) && graphic
                        ? static_cast<VororEngine::UI::Graphic*>(ScriptRuntime::As(submitButton->get_gameObject()->GetComponent(VororEngine::TypeOf(graphic)), graphic))
                        : nullptr;
    // Both fields start as not valid, whatever text they already hold; only their change handlers
    // can set the flags. Running this again therefore locks the button until both fields change
    // once more.
    firstValid = secondValid = false;
    UpdateSubmit();
}

void InputFormScreen::UpdateSubmit()
{
    if (!Alive(submitGraphic)) return;
    const bool usable = firstValid && secondValid;
    // While the form is incomplete the graphic wears the shared material; null takes that override
    // away again. Look and interactable state are set together so that they always agree.
    submitGraphic->set_baseMaterial(usable ? nullptr : static_cast<VororEngine::Material*>(ResourceCache::GetSharedMaterial()));
    if (Alive(submitButton)) submitButton->set_interactable(usable);
}

void InputFormScreen::OnFirstChanged()
{
    if (!Alive(firstField)) return;
    String* text = firstField->get_text();
    // HasText comes first so that a null text never reaches StringView. The marker may stand
    // anywhere in the text.
    firstValid = HasText(text) && ScriptRuntime::StringView(text).find(ScriptRuntime::StringView(ScriptRuntime::InternString(kInputFormMarker))) !=
                                      std::u16string_view::npos;
    UpdateSubmit();
}

void InputFormScreen::OnSecondChanged()
{
    if (!Alive(secondField)) return;
    // Any character counts here, even a single space.
    secondValid = HasText(secondField->get_text());
    UpdateSubmit();
}

// Closes with a fixed result, not with the typed text. The fields are not checked again;
// UpdateSubmit keeps the button locked until they are valid.
void InputFormScreen::OnSubmitClicked() { Popups::Close(this, ScriptRuntime::InternString(kInputFormResult)); }

void DefineFormScreens(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    using E = EmailFormScreen;
    // sendCallback is marked as not serialized: it is a delegate set while running, not part of
    // the saved layout.
    m.DefineClass<E>(kAppNamespace, "EmailFormScreen")
        .Parent<PopupBase>()
        .Field("addressField", &E::addressField, "VororEngine.UI.InputField")
        .Field("settingObject", &E::settingObject)
        .Field("consentMark", &E::consentMark)
        .Field("label1", &E::label1, "VororEngine.UI.Text")
        .Field("label2", &E::label2, "VororEngine.UI.Text")
        .Field("label3", &E::label3, "VororEngine.UI.Text")
        .Field("label4", &E::label4, "VororEngine.UI.Text")
        .Field("errorLabel", &E::errorLabel, "VororEngine.UI.Text")
        .Field("label5", &E::label5, "VororEngine.UI.Text")
        .Field("sendButton", &E::sendButton, "VororEngine.UI.Selectable")
        .Field("sendCallback", &E::sendCallback, "System.Action`1[System.String]", uint32_t(kFieldPrivate | ScriptRuntime::kFieldNotSerialized))
        .Field("consent", &E::consent, kFieldPrivate)
        .Field("setting", &E::setting, kFieldPrivate)
        .Field("webPagePanel", &E::webPagePanel, kFieldPrivate)
        .Field("webPageTarget", &E::webPageTarget, kFieldPrivate)
        .Field("webPageExtra", &E::webPageExtra, kFieldPrivate)
        .Method<&E::Start>("Start")
        .Method<&E::SetTexts>("SetTexts")
        .Method<&E::SetupPanel>("SetupPanel")
        .Method<&E::OnSendClicked>("OnSendClicked")
        .Method<&E::OnConsentClicked>("OnConsentClicked")
        .Method<&E::OnSettingClicked>("OnSettingClicked")
        .Method<&E::OnLinkClicked>("OnLinkClicked")
        .Method<&E::OnWebPagesClosed>("OnWebPagesClosed")
        .Method<&E::OnCloseClicked>("OnCloseClicked")
        .Method<&E::IsValidAddress>("IsValidAddress", {"text"});
    using I = InputFormScreen;
    // Begin is registered twice, also as "Start", so it can run more than once for one form; it
    // only recomputes its state, which makes that harmless.
    m.DefineClass<I>(kAppNamespace, "InputFormScreen")
        .Parent<PopupBase>()
        .Field("submitButton", &I::submitButton, "VororEngine.UI.Selectable")
        .Field("firstField", &I::firstField, "VororEngine.UI.InputField")
        .Field("secondField", &I::secondField, "VororEngine.UI.InputField")
        .Field("submitGraphic", &I::submitGraphic, "VororEngine.UI.Graphic", kFieldPrivate)
        .Field("firstValid", &I::firstValid, kFieldPrivate)
        .Field("secondValid", &I::secondValid, kFieldPrivate)
        .Method<&I::Show>("Show", {"options"}).Override()
        .Method<&I::Begin>("Begin")
        .Method<&I::Begin>("Start")
        .Method<&I::UpdateSubmit>("UpdateSubmit")
        .Method<&I::OnFirstChanged>("OnFirstChanged")
        .Method<&I::OnSecondChanged>("OnSecondChanged")
        .Method<&I::OnSubmitClicked>("OnSubmitClicked")
        .Method<&I::OnCancelClicked>("OnCancelClicked");
}
} // namespace Kavrim
