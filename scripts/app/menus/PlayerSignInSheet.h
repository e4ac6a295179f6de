// PlayerSignInSheet: the game services' own sign-in, shown when a sign-in
// finds no player on this machine. The person types a name and a passphrase
// (the same two make the same player on any machine) and presses Sign in, or
// Cancel. A name or passphrase the services would refuse is told at once on
// the sheet, translated; while the services make the player the buttons wait.
// Return moves from the name to the passphrase and then signs in; Tab and the
// arrows walk the controls; Escape (the back key) is Cancel. The game services manager opens it and hears how
// it ends.
#pragma once

#include <cstdint>

#include "scripts/app/framework/PopupStack.h"

namespace VororEngine::UI
{
struct Text;
struct InputField;
struct Selectable;
} // namespace VororEngine::UI

namespace Kavrim
{
inline constexpr const char* kSheetWorkingKey = "signin_wait";
inline constexpr const char* kSheetFailedKey = "signin_sheet_failed";

struct PlayerSignInSheet : PopupBase
{
    VororEngine::UI::InputField* nameField;
    VororEngine::UI::InputField* passphraseField;
    VororEngine::UI::Text* messageText;
    VororEngine::UI::Selectable* signInButton;
    VororEngine::UI::Selectable* cancelButton;
    bool working;
    // The field that was being edited at the last frame: the Return that
    // ends an edit may have taken the field's selection by the time it is read.
    VororEngine::UI::InputField* lastEditing;

    void Constructor() { PopupBase::Constructor(); }
    void Show(ScriptRuntime::String* options);
    // Every close (Sign in done, Cancel, the back key) tells the manager.
    void OnClose(ScriptRuntime::String* result);
    void Update();
    void OnSignInButton();
    void OnCancelButton();
    // The services' answer: null or empty when signed in (the sheet closes), else the error.
    void Answered(ScriptRuntime::String* error);
    // The localization key of a gameservices::SignInProblem's text; null for none.
    static const char* ProblemKey(int32_t problem);

    void SetWorking(bool on);
    void ShowMessage(const char* key);
};

void DefinePlayerSignInSheet(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
