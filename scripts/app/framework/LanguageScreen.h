// LanguageScreen: the popup in which the player picks the game language. It
// makes one item per game language from a template, marks the stored one,
// moves the mark to the item tapped and, on confirmation, asks before
// switching when the choice differs from the stored language. A confirm with
// no item marked (the stored language is none of the list and nothing was
// tapped) is ignored: there is no language to apply.
//
// LanguageItemButton: one item of the list (its index, code, shown name and
// mark); AppLocale: the name other screens use for the stored language and
// the shown names (the values live with AppConfig).
#pragma once

#include "scripts/app/framework/PopupStack.h"

namespace Kavrim
{
inline constexpr const char* kLanguageChangeTitleKey = "language_change_title";
inline constexpr const char* kLanguageChangeMessageKey = "language_change_message";
inline constexpr const char* kLanguageChangeYesKey = "language_change_yes";
inline constexpr const char* kLanguageChangeNoKey = "language_change_no";
inline constexpr int32_t kNoLanguageSelected = -1;
inline constexpr int32_t kNoLanguageStored = -2;

struct LanguageScreen;

struct LanguageItemButton : VororEngine::ScriptBehaviour
{
    int32_t itemIndex;
    LanguageScreen* languageScreen;
    ScriptRuntime::String* code;
    ScriptRuntime::String* displayName; // as the table has it, not upper-cased
    VororEngine::GameObject* mark;

    void Select();
};

struct LanguageScreen : PopupBase
{
    VororEngine::GameObject* itemTemplate;
    VororEngine::GameObject* itemParent;
    ScriptRuntime::DelegateObject* completionCallback; // Action<string>; null: the screen cancels itself
    int32_t selected;
    int32_t current;
    ScriptRuntime::ListObject* items; // List<LanguageItemButton>

    void Constructor();
    void Start() { Build(); }
    // Makes the items once; later starts only show them.
    void Build();
    void Select(int32_t index);
    void OnConfirmClicked();
    void Apply(ScriptRuntime::String* result);
    // The dialog's second button: keep the language.
    // The language stays: the marker goes back to it.
    void KeepLanguage(ScriptRuntime::String*);
    void KeepLanguageAfterBack(VororEngine::GameObject*);

    int32_t ItemCount();
    LanguageItemButton* ItemAt(int32_t index);
};

struct AppLocale : ScriptRuntime::Object
{
    static ScriptRuntime::String* GetLanguageName(ScriptRuntime::String* code, bool upperCase);
    static ScriptRuntime::String* GetSavedLanguage();
    static void SaveLanguage(ScriptRuntime::String* code);
};

void DefineLanguageScreen(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
