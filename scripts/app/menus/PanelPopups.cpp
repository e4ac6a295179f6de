/*
 * Drives a set of small popups built on PopupBase and registers their classes, fields and methods
 * with the script runtime. Buttons and messages reach the handlers by their registered names. From
 * there a popup toggles child objects, fills labels through Localization, opens a further popup
 * through the factory of a PopupHost, or closes itself through Popups::Close. References the code
 * needs are checked just before use and raise the runtime's null reference exception, so steps
 * already done before a failing check stay done.
 */
#include "scripts/app/menus/PanelPopups.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/menus/MenuFocusManager.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineText.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;

// Stays null until InitializeMethodMetadata has processed s_Metadata, so code that reads it must
// make that call first, as EnsureRoot does.
ScriptRuntime::Class* s_PopupHost = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "PopupHost", &s_PopupHost},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};

String* TrueLiteral() { return ScriptRuntime::InternString(kTrueLiteral); }

// Turns a missing object reference into a script exception before the engine is called.
void SetActive(VororEngine::GameObject* go, bool on)
{
    if (!go) ScriptRuntime::ThrowNullReference();
    EngineCall::GameObject_SetActive(go, on);
}

// A popup of the prefab through the factory of the host, without options.
void OpenThrough(PopupHost* host, VororEngine::Component* prefab)
{
    // Both the host and its factory must exist. The prefab is passed on unchecked.
    if (!host) ScriptRuntime::ThrowNullReference();
    PopupSpawner* factory = host->GetFactory();
    if (!factory) ScriptRuntime::ThrowNullReference();
    factory->CreateFrom(prefab, nullptr);
}
} // namespace

// ---- DelayedPanelPopup -------------------------------------------------------------

void DelayedPanelPopup::Open(String* text)
{
    // A text that is null or lacks the marker is ignored without an error. Past this point a
    // malformed text throws instead, and nothing is scheduled.
    if (!text || !Popups::Contains(text, kDelayMarker)) return;
    const std::string t = ScriptRuntime::StringToUtf8(text);
    const size_t equals = t.find('=');
    // Equivalent to reading element 1 of the text split at the equals signs: without a sign there
    // is no such element.
    if (equals == std::string::npos) ScriptRuntime::ThrowSystemException("IndexOutOfRangeException", "Index was outside the bounds of the array.");
    // The number must be there, although the delay is fixed.
    const std::string number = t.substr(equals + 1, t.find('=', equals + 1) - equals - 1);
    // Accepts one optional sign followed by decimal digits only. Starting digits as at < size
    // makes an empty number or a lone "-" fail, since the loop would not run for them. In "a=5=b"
    // the signs are at 1 and 3, so 3 - 1 - 1 = 1 character, "5", is tested. With no second sign
    // the count is huge and substr stops at the end of the text.
    size_t at = (number.size() > 0 && (number[0] == '-' || number[0] == '+')) ? 1 : 0;
    bool digits = at < number.size();
    for (; at < number.size(); ++at) digits = digits && number[at] >= '0' && number[at] <= '9';
    if (!digits) ScriptRuntime::ThrowSystemException("FormatException", "Input string was not in a correct format.");
    // The method is named by a string, so the name registered for ShowPanel in DefinePanelPopups
    // and this constant have to stay in step.
    Invoke(ScriptRuntime::InternString(kShowPanelMethod), kPanelDelaySeconds);
}

// Switches the parent of panelElement, not the element itself, so siblings under that parent
// appear and vanish with it. An element without a parent throws.
void DelayedPanelPopup::SetPanelVisible(bool visible)
{
    if (!panelElement) ScriptRuntime::ThrowNullReference();
    auto* parent = static_cast<VororEngine::Component*>(
        static_cast<ScriptRuntime::Object*>(EngineCall::Transform_get_parentInternal(static_cast<VororEngine::Object*>(panelElement->get_transform()))));
    if (!parent) ScriptRuntime::ThrowNullReference();
    SetActive(parent->get_gameObject(), visible);
    // The focus manager is optional. It receives this popup's own object, not the switched parent,
    // for both values of visible.
    if (MenuFocusManager* focus = MenuFocusManager::get_Instance()) focus->SetActivePanel(get_gameObject());
}

// The callback runs before the close, so its receiver still finds the popup open, and an exception
// from it skips the close. Without a callback the popup just closes.
void DelayedPanelPopup::Answer()
{
    if (answerCallback) ScriptRuntime::CallDelegate<void, String*>(answerCallback, ScriptRuntime::InternString(kPanelAnswer));
    Popups::Close(this, TrueLiteral());
}

// Closes with the same result as Answer. Only the callback tells the two apart.
void DelayedPanelPopup::Dismiss() { Popups::Close(this, TrueLiteral()); }

// ---- SubMenuPopup ----------------------------------------------------------------

void SubMenuPopup::EnsureRoot()
{
    // Must come before the search, which takes its class from s_PopupHost. A root that is already
    // set is kept, and if the search finds none, the open methods throw later.
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    if (!root) root = static_cast<PopupHost*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(s_PopupHost));
}

void SubMenuPopup::OpenFrom(VororEngine::Component* prefab) { OpenThrough(root, prefab); }
void SubMenuPopup::OpenFirst() { OpenFrom(firstPrefab); }
void SubMenuPopup::OpenSecond() { OpenFrom(secondPrefab); }
void SubMenuPopup::OpenThird() { OpenFrom(thirdPrefab); }

// Keeps exactly one of the two objects active: mode 3 selects modeThreeObject, and any other
// value, such as 0 or 4, selects otherModeObject. Both references must be set.
void SubMenuPopup::SetMode(int32_t mode)
{
    SetActive(modeThreeObject, mode == 3);
    SetActive(otherModeObject, mode != 3);
}

void SubMenuPopup::ShowDefault()
{
    shown = true;
    SetMode(3);
}

// ---- SinglePopupMenu ---------------------------------------------------------------

void SinglePopupMenu::HideMark() { SetActive(sixButtonMark, false); }
void SinglePopupMenu::Dismiss() { Popups::Close(this, TrueLiteral()); }
// The mark is on for mode 6 alone; mode 5 or 7 turns it off.
void SinglePopupMenu::SetMode(int32_t mode) { SetActive(sixButtonMark, mode == 6); }
// Asks get_Root for the host at each call, unlike SubMenuPopup, which keeps it in a field.
void SinglePopupMenu::OpenPopup() { OpenThrough(get_Root(), popupPrefab); }

// ---- PairSettingsPopup, TwoStatePopup, JsonMessagePopup ------------------------------

void PairSettingsPopup::Constructor()
{
    // The defaults are in place before the base constructor runs.
    first = 2;
    second = 2;
    PopupBase::Constructor();
}

// The base step comes first, so a missing object throws only after it has run.
void TwoStatePopup::Show(String* options)
{
    PopupBase::Show(options);
    SetActive(hiddenOnShow, false);
    SetActive(shownOnShow, true);
}

// Opens the popup before looking at the text, so bad JSON throws with the open call already made.
// Null or empty text leaves both labels as they are.
void JsonMessagePopup::Setup(String* text)
{
    Popups::Open(this, text);
    if (!text || ScriptRuntime::GetStringLength(text) == 0) return;
    JsonKit::Value parsed;
    // Valid JSON that is not an object, such as [1], fails the same way as text that does not
    // parse.
    if (!JsonKit::Parse(ScriptRuntime::StringToUtf8(text), parsed) || parsed.kind != JsonKit::Kind::Object)
        ScriptRuntime::ThrowSystemException("InvalidCastException", "Specified cast is not valid.");
    // The text form of a value serves as a key for Localization::Get; it does not go onto the
    // label directly.
    auto localized = [](const JsonKit::Value& v) {
        const std::string form = JsonKit::TextForm(v);
        return Localization::Get(ScriptRuntime::NewStringWithLength(form.data(), form.size()));
    };
    // Each key is optional and handled on its own: a missing one leaves its label unchanged, and a
    // label reference is required only when its key is present.
    if (const JsonKit::Value* title = parsed.Find(kJsonTitleKey))
    {
        if (!titleText) ScriptRuntime::ThrowNullReference();
        titleText->set_text(localized(*title));
    }
    if (const JsonKit::Value* message = parsed.Find(kJsonMessageKey))
    {
        if (!messageText) ScriptRuntime::ThrowNullReference();
        messageText->set_text(localized(*message));
    }
}

// ---- AboutPopup ----------------------------------------------------------------------

void AboutPopup::Start()
{
    auto localized = [](const char* key) { return Localization::Get(ScriptRuntime::InternString(key)); };
    const std::string version =
        kAboutVersionPrefix + ScriptRuntime::StringToUtf8(localized(kAboutVersionKey)) + kAboutVersionSuffix;
    // Element 0 is the version line and key i lands at i + 1, so the first part key fills argument
    // 1. Reordering kAboutPartKeys therefore changes which argument of the localized format each
    // text fills.
    ScriptRuntime::Array* parts = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 1 + std::size(kAboutPartKeys));
    ScriptRuntime::ArraySetRef(parts, 0, ScriptRuntime::NewStringWithLength(version.data(), version.size()));
    for (size_t i = 0; i < std::size(kAboutPartKeys); ++i) ScriptRuntime::ArraySetRef(parts, intptr_t(i) + 1, localized(kAboutPartKeys[i]));
    String* text = VororEngine::VororString::Format(localized(kAboutFormatKey), parts);
    if (!aboutText) ScriptRuntime::ThrowNullReference();
    aboutText->set_text(text);
}

// The strings here are the names the script side sees, and they can differ from the C++ names.
// Renaming a C++ member is harmless to callers by name as long as its string stays.
void DefinePanelPopups(ScriptRuntime::ModuleBuilder& m)
{
    const char* textAction = "System.Action`1[System.String]";
    using D = DelayedPanelPopup;
    m.DefineClass<D>(kAppNamespace, "DelayedPanelPopup")
        .Parent<PopupBase>()
        .Field("panelElement", &D::panelElement, "VororEngine.Component")
        .Field("answerCallback", &D::answerCallback, textAction)
        .Method<&D::Constructor>(".ctor")
        .Method<&D::Open>("Open", {"text"}).Override()
        .Method<&D::ShowPanel>("ShowPanel")
        .Method<&D::SetPanelVisible>("SetPanelVisible", {"visible"})
        .Method<&D::Answer>("Answer")
        .Method<&D::Dismiss>("Dismiss");
    using S = SubMenuPopup;
    // EnsureRoot is registered as Awake, so a search for its C++ name does not show how it gets
    // called.
    m.DefineClass<S>(kAppNamespace, "SubMenuPopup")
        .Parent<PopupBase>()
        .Field("firstPrefab", &S::firstPrefab, "VororEngine.Component")
        .Field("secondPrefab", &S::secondPrefab, "VororEngine.Component")
        .Field("thirdPrefab", &S::thirdPrefab, "VororEngine.Component")
        .Field("modeThreeObject", &S::modeThreeObject)
        .Field("otherModeObject", &S::otherModeObject)
        .Field("shown", &S::shown)
        .Method<&S::Constructor>(".ctor")
        .Method<&S::EnsureRoot>("Awake")
        .Method<&S::OpenFirst>("OpenFirst")
        .Method<&S::OpenSecond>("OpenSecond")
        .Method<&S::OpenThird>("OpenThird")
        .Method<&S::SetMode>("SetMode", {"mode"})
        .Method<&S::ShowDefault>("ShowDefault");
    using P = SinglePopupMenu;
    m.DefineClass<P>(kAppNamespace, "SinglePopupMenu")
        .Parent<PopupBase>()
        .Field("popupPrefab", &P::popupPrefab, "VororEngine.Component")
        .Field("sixButtonMark", &P::sixButtonMark)
        .Method<&P::Constructor>(".ctor")
        .Method<&P::HideMark>("HideMark")
        .Method<&P::Show>("Show", {"options"}).Override()
        .Method<&P::Dismiss>("Dismiss")
        .Method<&P::SetMode>("SetMode", {"mode"})
        .Method<&P::OpenPopup>("OpenPopup");
    using R = PairSettingsPopup;
    m.DefineClass<R>(kAppNamespace, "PairSettingsPopup")
        .Parent<PopupBase>()
        .Field("first", &R::first)
        .Field("second", &R::second)
        .Method<&R::Constructor>(".ctor");
    using T = TwoStatePopup;
    m.DefineClass<T>(kAppNamespace, "TwoStatePopup")
        .Parent<PopupBase>()
        .Field("hiddenOnShow", &T::hiddenOnShow)
        .Field("shownOnShow", &T::shownOnShow)
        .Method<&T::Constructor>(".ctor")
        .Method<&T::Show>("Show", {"options"}).Override()
        .Method<&T::Close>("Close", {"result"}).Override();
    using J = JsonMessagePopup;
    // Setup is a new method, not an override, so showing the popup through the base Show does not
    // fill the labels.
    m.DefineClass<J>(kAppNamespace, "JsonMessagePopup")
        .Parent<PopupBase>()
        .Field("titleText", &J::titleText, "VororEngine.UI.Text")
        .Field("messageText", &J::messageText, "VororEngine.UI.Text")
        .Method<&J::Constructor>(".ctor")
        .Method<&J::Setup>("Setup", {"text"});
    using A = AboutPopup;
    m.DefineClass<A>(kAppNamespace, "AboutPopup")
        .Parent<PopupBase>()
        .Field("aboutText", &A::aboutText, "VororEngine.UI.Text")
        .Method<&A::Constructor>(".ctor")
        .Method<&A::Start>("Start");
    using E = EmptyPopup;
    m.DefineClass<E>(kAppNamespace, "EmptyPopup").Parent<PopupBase>().Method<&E::Constructor>(".ctor");
}
} // namespace Kavrim
