/*
 * Builds the language list once, tracks the choice by index and commits it only in Apply. Build
 * sets selected and current to the stored language, and Select moves selected alone.
 * OnConfirmClicked compares the two: equal goes straight to Apply, different opens a dialog that
 * leads to Apply or to KeepLanguage, which puts selected back to current. Apply sets the language,
 * saves it and then ends through the completion callback or Cancel. An item's place in the list,
 * its itemIndex and its place in kGameLanguageCodes are the same number.
 */
#include "scripts/app/framework/LanguageScreen.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/TitleScreen.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/menus/MenuFocusManager.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineGenerics.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::Class;
using ScriptRuntime::String;

constexpr const char* kTextCallback = "System.Action`1[System.String]";

Class* s_Item = nullptr;
Class* s_Text = nullptr;
Class* s_PopupHost = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "LanguageItemButton", &s_Item},
    {"VororEngine.UI.dll", "VororEngine.UI", "Text", &s_Text},
    {kAppAssembly, kAppNamespace, "PopupHost", &s_PopupHost},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

// Changes only the ASCII letters a to z, whatever the system locale; the bytes of other UTF-8
// characters pass through untouched.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

String* Localized(const char* key) { return Localization::Get(ScriptRuntime::InternString(key)); }
void Log(const std::string& line) { VelmoraDebug::Log(ScriptRuntime::NewString(line.c_str())); }

VororEngine::Transform* TransformOf(VororEngine::GameObject* go)
{
    return reinterpret_cast<VororEngine::Transform*>(EngineCall::GameObject_get_transform(go));
}
} // namespace

void LanguageItemButton::Select()
{
    // Build fills in languageScreen, so an item that did not come from Build may have none and
    // throws here.
    if (!languageScreen) ScriptRuntime::ThrowNullReference();
    languageScreen->Select(itemIndex);
}

void LanguageScreen::Constructor()
{
    PopupBase::Constructor();
    Enter();
    // Both start values lie outside the list but differ from each other. If the stored language is
    // not listed, current stays -2, so whichever item is tapped counts as a change and brings up
    // the question.
    selected = kNoLanguageSelected;
    current = kNoLanguageStored;
    items = ScriptRuntime::NewList(s_Item);
}

// A missing list counts as empty, so the range checks in OnConfirmClicked and Apply then reject
// every index.
int32_t LanguageScreen::ItemCount() { return items ? ScriptRuntime::ListCount(items) : 0; }

// Does no range check of its own; callers keep the index below ItemCount.
LanguageItemButton* LanguageScreen::ItemAt(int32_t index)
{
    return *static_cast<LanguageItemButton**>(ScriptRuntime::ListElementAddress(items, index));
}

void LanguageScreen::Build()
{
    Enter();
    if (!items) ScriptRuntime::ThrowNullReference();
    // A filled list means that an earlier start has done the work; going on would add every
    // language a second time.
    if (ItemCount() > 0) return;
    if (!Alive(itemTemplate) || !Alive(itemParent)) ScriptRuntime::ThrowNullReference();
    // Apply saves the code in upper case, so both sides are lowered before comparing: a saved "EN"
    // becomes "en" and matches a list entry "en".
    const std::string stored = LowerAscii(ScriptRuntime::StringToUtf8(AppLocale::GetSavedLanguage()));
    for (int32_t i = 0; i < kGameLanguageCount; ++i)
    {
        String* code = ScriptRuntime::NewString(kGameLanguageCodes[i]);
        auto* copy = static_cast<VororEngine::GameObject*>(VororEngine::ObjectApi::Instantiate(itemTemplate));
        VororEngine::Transform* at = TransformOf(copy);
        // Passing false keeps the local values instead of the world position, and the next two
        // lines then reset scale and position so that nothing of the template's own placement
        // remains.
        at->SetParent(TransformOf(itemParent), false);
        at->set_localScale({1, 1, 1});
        at->set_localPosition({0, 0, 0});
        // Only the first text found in the copy gets the name, in upper case; a copy without any
        // text is accepted.
        if (ScriptRuntime::Array* labels = VororEngine::GameObjectGenerics::GetComponentsInChildren(copy, s_Text); ScriptRuntime::GetArrayLength(labels) > 0)
            ScriptRuntime::ArrayAt<VororEngine::UI::Text*>(labels, 0)->set_text(AppLocale::GetLanguageName(code, true));
        auto* item = static_cast<LanguageItemButton*>(ScriptRuntime::As(copy->GetComponent(VororEngine::TypeOf(s_Item)), s_Item));
        if (!item) ScriptRuntime::ThrowNullReference();
        item->itemIndex = i;
        item->code = code;
        item->displayName = AppLocale::GetLanguageName(code, false);
        // The template's copy points at its own screen already; a copy made
        // outside the screen's object would not.
        item->languageScreen = this;
        const bool isStored = stored == LowerAscii(kGameLanguageCodes[i]);
        // Without a match in the whole loop, both fields keep their start values and no mark is
        // shown.
        if (isStored) selected = current = i;
        Log("language screen: current " + std::to_string(current) + " selected " + std::to_string(selected) + " stored " + stored);
        if (Alive(item->mark)) EngineCall::GameObject_SetActive(item->mark, isStored);
        // Items are added in loop order, which keeps list position and itemIndex equal. Select and
        // Apply depend on that.
        ScriptRuntime::ListAdd(items, &item);
    }
    // Hidden only after the last copy, because a copy takes over the active state of the template.
    EngineCall::GameObject_SetActive(itemTemplate, false);
    // The screen came to the front before its languages existed: its
    // default element is found again now that they do.
    if (MenuFocusManager* focus = MenuFocusManager::get_Instance(); Alive(focus)) focus->SetActivePanel(get_gameObject());
}

// Moves the marks and nothing else; no language is set or saved here. An index outside the list
// matches no item, so it turns all marks off.
void LanguageScreen::Select(int32_t index)
{
    selected = index;
    for (int32_t i = 0; i < ItemCount(); ++i)
        if (LanguageItemButton* item = ItemAt(i); Alive(item) && Alive(item->mark)) EngineCall::GameObject_SetActive(item->mark, i == index);
}

void LanguageScreen::OnConfirmClicked()
{
    Enter();
    if (selected < 0 || selected >= ItemCount())
    {
        Log("language screen: confirm with no language selected");
        return;
    }
    // Confirming the unchanged language skips the question but still runs Apply, so the completion
    // callback or Cancel is reached in this case too.
    if (selected == current)
    {
        Apply(ScriptRuntime::InternString(""));
        return;
    }
    // The screen's own host comes first; the search through the scene is the fallback, and without
    // any live host there is nowhere to ask, so it throws.
    PopupHost* host = Alive(root) ? root : static_cast<PopupHost*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(s_PopupHost));
    if (!Alive(host)) ScriptRuntime::ThrowNullReference();
    // Keeping the language first (and selected), as in every two-choice question.
    DialogPopup* asked =
        host->ShowDialog(ScriptRuntime::InternString(""), Localized(kLanguageChangeTitleKey), Localized(kLanguageChangeMessageKey),
                         Localized(kLanguageChangeNoKey), Localized(kLanguageChangeYesKey), BoundCallback(kTextCallback, this, "KeepLanguage", 1),
                         BoundCallback(kTextCallback, this, "Apply", 1), true, true, BoundCallback(kTextCallback, this, "KeepLanguage", 1));
    // Back keeps it too.
    if (Alive(asked)) asked->backClosedHandler = BoundCallback("PopupBase/BackClosedHandler", this, "KeepLanguageAfterBack", 1);
}

// Undoes the tap. With current 2 and item 5 tapped, selected returns to 2 and the mark moves from
// 5 to 2. With current -2, all marks go off and the next confirm is ignored.
void LanguageScreen::KeepLanguage(String*) { Select(current); }
// Does the same as KeepLanguage; it exists because the back handler passes a game object where the
// dialog buttons pass a string.
void LanguageScreen::KeepLanguageAfterBack(VororEngine::GameObject*) { Select(current); }

void LanguageScreen::Apply(String* result)
{
    // Checked again because Apply is also called straight from the dialog, not only after the
    // check in OnConfirmClicked.
    if (selected < 0 || selected >= ItemCount()) return;
    LanguageItemButton* item = ItemAt(selected);
    if (!item) ScriptRuntime::ThrowNullReference();
    TitleScreen::SetLanguage(item->code);
    // Saved in upper case, while the item keeps its code as listed; Build lowers the saved value
    // again before it compares.
    AppLocale::SaveLanguage(ScriptRuntime::NewString(Upper(ScriptRuntime::StringToUtf8(item->code)).c_str()));
    // The result string is not examined here, only handed on to whichever of the two ends the
    // screen.
    if (completionCallback)
        ScriptRuntime::CallDelegate<void>(completionCallback, result);
    else
        Cancel(result);
}

// These three keep no copy of their own, so each call goes to AppConfig.
String* AppLocale::GetLanguageName(String* code, bool upperCase) { return AppConfig::GetLanguageDisplayName(code, upperCase); }
String* AppLocale::GetSavedLanguage() { return AppConfig::GetGameLanguage(); }
void AppLocale::SaveLanguage(String* code) { AppConfig::SetGameLanguage(code); }

void DefineLanguageScreen(ScriptRuntime::ModuleBuilder& m)
{
    // Run-time state, never stored with a scene.
    constexpr uint32_t kState = ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized;
    // The screen first: the items' field names its class.
    using L = LanguageScreen;
    // The dialog callbacks are bound by name, so "Apply", "KeepLanguage" and
    // "KeepLanguageAfterBack" must match the strings in OnConfirmClicked. The template and parent
    // lack kState because no code here assigns them; they come with the scene.
    m.DefineClass<L>(kAppNamespace, "LanguageScreen")
        .Parent<PopupBase>()
        .Field("itemTemplate", &L::itemTemplate)
        .Field("itemParent", &L::itemParent)
        .Field("completionCallback", &L::completionCallback, kTextCallback, kState)
        .Field("selected", &L::selected, kState)
        .Field("current", &L::current, kState)
        .Field("items", &L::items, "System.Collections.Generic.List`1[LanguageItemButton]", kState)
        .Method<&L::Constructor>(".ctor")
        .Method<&L::Start>("Start")
        .Method<&L::Build>("Build")
        .Method<&L::Select>("Select", {"index"})
        .Method<&L::OnConfirmClicked>("OnConfirmClicked")
        .Method<&L::Apply>("Apply", {"result"})
        .Method<&L::KeepLanguage>("KeepLanguage", {"result"})
        .Method<&L::KeepLanguageAfterBack>("KeepLanguageAfterBack", {"popup"});
    using I = LanguageItemButton;
    // Build never assigns mark, so it has to arrive with the template and is therefore left
    // without kState, unlike the code and name that Build writes.
    m.DefineClass<I>(kAppNamespace, "LanguageItemButton")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("itemIndex", &I::itemIndex)
        .Field("languageScreen", &I::languageScreen, "LanguageScreen", kState)
        .Field("code", &I::code, kState)
        .Field("displayName", &I::displayName, kState)
        .Field("mark", &I::mark)
        .Method<&I::Select>("Select");
    m.DefineClass<AppLocale>(kAppNamespace, "AppLocale")
        .Method<&AppLocale::GetLanguageName>("GetLanguageName", {"code", "upperCase"})
        .Method<&AppLocale::GetSavedLanguage>("GetSavedLanguage")
        .Method<&AppLocale::SaveLanguage>("SaveLanguage", {"code"});
}
} // namespace Kavrim
