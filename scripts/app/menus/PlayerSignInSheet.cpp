/*
 * Runs the sign-in popup from the typed name and passphrase to the services' answer. A press of
 * Sign in, or Return in the passphrase field, checks both texts locally, then locks the sheet and
 * hands them to GameServicesManager, which reports back through Answered. An empty answer closes
 * the sheet; any other unlocks it, shows the failure text and selects the passphrase again. The
 * working flag ties these steps together: while it is set, Sign in, Cancel and the keys handled in
 * Update do nothing. However the sheet closes, OnClose tells the manager.
 */
#include "scripts/app/menus/PlayerSignInSheet.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/FrameworkSupport.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "scripts/ui/widgets/InputField.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/GameServices/PlayerSignIn.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;

constexpr int32_t kReturnKey = 13, kKeypadEnterKey = 271;

// Moves the event system's selection to the control; does nothing when either of them is gone.
void Select(VororEngine::Component* control)
{
    VororEngine::EventSystems::EventSystem* events = AppEventSystem::s_Current;
    if (Alive(control) && Alive(events)) events->SetSelection(control->get_gameObject());
}

bool IsSelected(VororEngine::Component* control)
{
    VororEngine::EventSystems::EventSystem* events = AppEventSystem::s_Current;
    return Alive(control) && Alive(events) && events->m_Selection == control->get_gameObject();
}

bool Empty(String* text) { return !text || ScriptRuntime::GetStringLength(text) == 0; }
} // namespace

// The switch has no default, so a value outside the listed ones falls through to the general
// failure text. OnSignInButton takes any non-null key as a refusal, so an unknown code stops the
// sign-in too.
const char* PlayerSignInSheet::ProblemKey(int32_t problem)
{
    using gameservices::SignInProblem;
    switch (SignInProblem(problem))
    {
    case SignInProblem::None: return nullptr;
    case SignInProblem::NoName: return "signin_sheet_no_name";
    case SignInProblem::NameTooLong: return "signin_sheet_long_name";
    case SignInProblem::NameNotText: return "signin_sheet_bad_name";
    case SignInProblem::PassphraseTooShort: return "signin_sheet_short_passphrase";
    case SignInProblem::PassphraseTooLong: return "signin_sheet_long_passphrase";
    case SignInProblem::PassphraseNotText: return "signin_sheet_bad_passphrase";
    }
    return kSheetFailedKey;
}

void PlayerSignInSheet::Show(String* options)
{
    PopupBase::Show(options);
    cancelable = true;
    ShowMessage(nullptr);
}

// A null key empties the line, which is how Show starts without a message.
void PlayerSignInSheet::ShowMessage(const char* key)
{
    if (Alive(messageText)) messageText->set_text(key ? Localization::Get(ScriptRuntime::NewString(key)) : ScriptRuntime::InternString(""));
}

// The cancel button is not in this list and stays interactable; OnCancelButton itself ignores the
// press while working is set.
void PlayerSignInSheet::SetWorking(bool on)
{
    working = on;
    for (VororEngine::UI::Selectable* control :
         {static_cast<VororEngine::UI::Selectable*>(nameField), static_cast<VororEngine::UI::Selectable*>(passphraseField), signInButton})
        if (Alive(control)) control->set_interactable(!on);
}

// Compares the field edited at the last frame with the one edited now, to tell what ended an edit,
// then turns Return into a step forward and Escape into Cancel.
void PlayerSignInSheet::Update()
{
    if (!Alive(nameField) || !Alive(passphraseField)) return;
    // Updated before the working check below, so an edit that ends while a request runs is already
    // forgotten when the sheet unlocks and is not read as a fresh Return.
    VororEngine::UI::InputField* was = lastEditing;
    lastEditing = nameField->get_isEditing() ? nameField : passphraseField->get_isEditing() ? passphraseField : nullptr;
    if (working) return;
    // An edit ended this frame by Return (the host's keyboard takes the key
    // while a field edits), not by a click or a lost selection: a click that
    // ends the edit and selects the field again is no Return.
    VororEngine::EventSystems::EventSystem* events = AppEventSystem::s_Current;
    VororEngine::GameObject* selected = Alive(events) ? events->m_Selection : nullptr;
    VororEngine::UI::InputField* at = nullptr;
    // Escape while a field edits is the sheet's Cancel, as it is anywhere else on it.
    if (was && was != lastEditing && was->Session().cancelled)
        return OnCancelButton();
    if (was && was != lastEditing && was->Session().submitted && selected == was->get_gameObject())
        at = was;
    // Return on a field not editing.
    else if (!lastEditing && (EngineCall::Input_GetKeyDownInt(kReturnKey) || EngineCall::Input_GetKeyDownInt(kKeypadEnterKey)))
        at = IsSelected(nameField) ? nameField : IsSelected(passphraseField) ? passphraseField : nullptr;
    // Both fields were found alive above, so a null `at` matches neither branch.
    if (at == nameField)
        Select(passphraseField);
    else if (at == passphraseField)
        OnSignInButton();
}

void PlayerSignInSheet::OnSignInButton()
{
    if (working || !Alive(nameField) || !Alive(passphraseField)) return;
    PlayInterfaceSound(kSoundButton);
    String* name = nameField->get_text();
    String* passphrase = passphraseField->get_text();
    // The local check comes before the lock, so a refused text leaves the sheet editable and sends
    // no request.
    const int32_t problem = GameServicesManager::CheckPlayerSignIn(name, passphrase);
    if (const char* key = ProblemKey(problem))
    {
        ShowMessage(key);
        // Relies on the order of SignInProblem: the name's problems must stay at or below
        // NameNotText, the passphrase's above it.
        const bool nameAtFault = problem <= int32_t(gameservices::SignInProblem::NameNotText);
        Select(nameAtFault || Empty(name) ? static_cast<VororEngine::Component*>(nameField) : passphraseField);
        return;
    }
    // Locked before the request goes out, so that even an answer given during the call finds the
    // lock and releases it.
    SetWorking(true);
    ShowMessage(kSheetWorkingKey);
    GameServicesManager* services = GameServicesManager::get_Instance();
    // Without a manager no answer would come, so the sheet gives itself a failed one; that
    // releases the lock just set.
    if (!Alive(services)) return Answered(ScriptRuntime::NewString(kSheetFailedKey));
    services->SignInAsPlayer(name, passphrase);
}

void PlayerSignInSheet::OnCancelButton()
{
    if (working) return;
    // Cleared before closing, so a cancelled sheet does not keep the typed passphrase.
    if (Alive(passphraseField)) passphraseField->set_text(ScriptRuntime::InternString(""));
    Popups::Close(this, Popups::Literal(kSilentMarker));
}

void PlayerSignInSheet::Answered(String* error)
{
    // First, so that the passphrase field can be used again by the time it is selected below.
    SetWorking(false);
    // The passphrase is not kept on the sheet past its answer, good or not.
    if (Alive(passphraseField)) passphraseField->set_text(ScriptRuntime::InternString(""));
    if (Empty(error))
    {
        Popups::Close(this, Popups::Literal(kSilentMarker));
        return;
    }
    // The error's own text is not shown; it only decides between success and failure.
    ShowMessage(kSheetFailedKey);
    Select(passphraseField);
}

void PlayerSignInSheet::OnClose(String* result)
{
    PopupBase::OnClose(result);
    if (GameServicesManager* services = GameServicesManager::get_Instance(); Alive(services)) services->OnPlayerSignInSheetClosed(this);
}

// Show and OnClose are registered as overrides of PopupBase's methods. working and lastEditing are
// marked private and not serialized, since they describe the running sheet and not its layout.
void DefinePlayerSignInSheet(ScriptRuntime::ModuleBuilder& m)
{
    using P = PlayerSignInSheet;
    m.DefineClass<P>(kAppNamespace, "PlayerSignInSheet")
        .Parent<PopupBase>()
        .Field("nameField", &P::nameField, "VororEngine.UI.InputField")
        .Field("passphraseField", &P::passphraseField, "VororEngine.UI.InputField")
        .Field("messageText", &P::messageText, "VororEngine.UI.Text")
        .Field("signInButton", &P::signInButton, "VororEngine.UI.Selectable")
        .Field("cancelButton", &P::cancelButton, "VororEngine.UI.Selectable")
        .Field("working", &P::working, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("lastEditing", &P::lastEditing, "VororEngine.UI.InputField", ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&P::Constructor>(".ctor")
        .Method<&P::Show>("Show", {"options"})
        .Override()
        .Method<&P::OnClose>("OnClose", {"result"})
        .Override()
        .Method<&P::Update>("Update")
        .Method<&P::OnSignInButton>("OnSignInButton")
        .Method<&P::OnCancelButton>("OnCancelButton")
        .Method<&P::Answered>("Answered", {"error"});
}
} // namespace Kavrim
