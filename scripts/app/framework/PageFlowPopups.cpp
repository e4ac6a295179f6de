/*
 * Implements three popups that show a message with one or two buttons. Loading finds the parts by
 * name under the popup's root, showing attaches the click listeners, and hiding removes them. The
 * setters write to parts found during loading, so they belong after it. A click comes back through
 * a script method named by string, runs the stored callback if the popup has one, and then closes
 * the popup. The definitions at the end make those names and overrides known to the script
 * runtime.
 */
#include "scripts/app/framework/PageFlowPopups.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/ui/widgets/Toggles.h"
#include "scripts/ui/widgets/UIWidgets.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::Class;
using ScriptRuntime::DelegateObject;
using ScriptRuntime::String;
using VororEngine::UI::Button;

// Filled in through kClasses by InitializeMethodMetadata, so a function must make that call before
// it reads this.
Class* s_Text = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {{"VororEngine.UI.dll", "VororEngine.UI", "Text", &s_Text}};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};

// FindTextPart gives null when the prefab lacks the part; the check turns setting such a text into
// a no-op.
void SetText(VororEngine::UI::Text* text, String* value)
{
    if (Alive(text)) text->set_text(value);
}

// The text component on the button's first child, when there is one.
void SetButtonLabel(Button* button, String* label)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    if (!Alive(button)) return;
    ScriptRuntime::Object* transform = EngineCall::GameObject_get_transform(button->get_gameObject());
    // A button without children has no child 0 to fetch, so its label request is dropped.
    if (EngineCall::Transform_get_childCount(transform) == 0) return;
    auto* child = static_cast<VororEngine::GameObject*>(EngineCall::Component_get_gameObject(EngineCall::Transform_GetChild(transform, 0)));
    // Only child 0 is asked. With an icon as child 0 and the text as child 1, the result is null
    // and SetText changes nothing.
    auto* text = static_cast<VororEngine::UI::Text*>(ScriptRuntime::As(child->GetComponent(VororEngine::TypeOf(s_Text)), s_Text));
    SetText(text, label);
}

// A null action is allowed: the button then just closes its popup.
void Run(DelegateObject* action)
{
    if (action) ScriptRuntime::CallDelegate<void>(action);
}
} // namespace

void NoticePopup::NoticeLoad()
{
    // The base load comes first because both lookups below search under root.
    PopupLoad();
    message = FindTextPart(root, kPopupMessageName);
    closeButton = FindButtonPart(root, kPopupCloseButtonName);
}

void NoticePopup::NoticeShow()
{
    FlowScreen::Show();
    // The method is found by its string name, so renaming it means changing the registration in
    // DefinePagePopups too.
    ListenToClick(closeButton, this, "OnClose");
}

void NoticePopup::NoticeHide()
{
    loaded = false;
    // Without this, showing the same button again would add a second listener and one click would
    // call OnClose twice.
    ClearClicks(closeButton);
}

void NoticePopup::SetMessage(String* text) { SetText(message, text); }

void ActionPopup::ActionLoad()
{
    PopupLoad();
    message = FindTextPart(root, kPopupMessageName);
    actionButton = FindButtonPart(root, kPopupActionButtonName);
}

void ActionPopup::ActionShow()
{
    FlowScreen::Show();
    ListenToClick(actionButton, this, "OnAction");
}

void ActionPopup::ActionHide()
{
    loaded = false;
    ClearClicks(actionButton);
}

void ActionPopup::SetMessage(String* text) { SetText(message, text); }

// The callback is stored even when the button is missing, and replaces the previous one. Hiding
// does not reset it.
void ActionPopup::SetButton(String* label, DelegateObject* callback)
{
    SetButtonLabel(actionButton, label);
    action = callback;
}

void ActionPopup::OnAction()
{
    // The callback runs before the state changes; whatever state it leaves this popup in, Close
    // then sets 5.
    Run(action);
    Close();
}

void ChoicePopup::ChoiceLoad()
{
    PopupLoad();
    message = FindTextPart(root, kPopupMessageName);
    firstButton = FindButtonPart(root, kPopupFirstButtonName);
    secondButton = FindButtonPart(root, kPopupSecondButtonName);
}

// Each button gets its own method, so the handler needs no argument to tell which was clicked.
void ChoicePopup::ChoiceShow()
{
    FlowScreen::Show();
    ListenToClick(firstButton, this, "OnFirst");
    ListenToClick(secondButton, this, "OnSecond");
}

void ChoicePopup::ChoiceHide()
{
    loaded = false;
    ClearClicks(firstButton);
    ClearClicks(secondButton);
}

void ChoicePopup::SetMessage(String* text) { SetText(message, text); }

void ChoicePopup::SetFirstButton(String* label, DelegateObject* callback)
{
    SetButtonLabel(firstButton, label);
    firstAction = callback;
}

void ChoicePopup::SetSecondButton(String* label, DelegateObject* callback)
{
    SetButtonLabel(secondButton, label);
    secondAction = callback;
}

void ChoicePopup::OnFirst()
{
    Run(firstAction);
    Close();
}

void ChoicePopup::OnSecond()
{
    // Only the second callback runs; firstAction stays stored and uncalled.
    Run(secondAction);
    Close();
}

void DefinePagePopups(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    const char* text = "VororEngine.UI.Text";
    const char* button = "VororEngine.UI.Button";
    const char* action = "System.Action";
    using N = NoticePopup;
    // Override puts NoticeLoad, NoticeShow and NoticeHide behind the script names Load, Show and
    // Hide, so dispatch on a FlowScreen reaches them.
    m.DefineClass<NoticePopup>(kAppNamespace, "NoticePopup")
        .Parent<PopupScreen>()
        .Field("message", &N::message, text, kFieldPrivate)
        .Field("closeButton", &N::closeButton, button, kFieldPrivate)
        .Method<&N::Construct>(".ctor", {"id", "name"})
        .Method<&N::NoticeLoad>("Load").Override()
        .Method<&N::NoticeShow>("Show").Override()
        .Method<&N::NoticeHide>("Hide").Override()
        .Method<&N::SetMessage>("SetMessage", {"text"})
        .Method<&N::OnClose>("OnClose");
    using A = ActionPopup;
    // ParamType counts from zero: index 1 is the callback, whose C++ type DelegateObject does not
    // say which delegate it is.
    m.DefineClass<ActionPopup>(kAppNamespace, "ActionPopup")
        .Parent<PopupScreen>()
        .Field("message", &A::message, text, kFieldPrivate)
        .Field("actionButton", &A::actionButton, button, kFieldPrivate)
        .Field("action", &A::action, action, kFieldPrivate)
        .Method<&A::Construct>(".ctor", {"id", "name"})
        .Method<&A::ActionLoad>("Load").Override()
        .Method<&A::ActionShow>("Show").Override()
        .Method<&A::ActionHide>("Hide").Override()
        .Method<&A::SetMessage>("SetMessage", {"text"})
        .Method<&A::SetButton>("SetButton", {"label", "action"})
        .ParamType(1, action)
        .Method<&A::OnAction>("OnAction");
    using C = ChoicePopup;
    m.DefineClass<ChoicePopup>(kAppNamespace, "ChoicePopup")
        .Parent<PopupScreen>()
        .Field("message", &C::message, text, kFieldPrivate)
        .Field("firstButton", &C::firstButton, button, kFieldPrivate)
        .Field("secondButton", &C::secondButton, button, kFieldPrivate)
        .Field("firstAction", &C::firstAction, action, kFieldPrivate)
        .Field("secondAction", &C::secondAction, action, kFieldPrivate)
        .Method<&C::Construct>(".ctor", {"id", "name"})
        .Method<&C::ChoiceLoad>("Load").Override()
        .Method<&C::ChoiceShow>("Show").Override()
        .Method<&C::ChoiceHide>("Hide").Override()
        .Method<&C::SetMessage>("SetMessage", {"text"})
        .Method<&C::SetFirstButton>("SetFirstButton", {"label", "action"})
        .ParamType(1, action)
        .Method<&C::SetSecondButton>("SetSecondButton", {"label", "action"})
        .ParamType(1, action)
        .Method<&C::OnFirst>("OnFirst")
        .Method<&C::OnSecond>("OnSecond");
}
} // namespace Kavrim
