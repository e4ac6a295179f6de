/*
 * Opens the app's messages, dialogs and toasts and gives access to shared host state such as sound
 * and play mode. Each Show call gets the spawner, has a popup made from a prefab, checks its class
 * and then fills in texts and callbacks. The connection and offline dialogs both go through
 * ShowRetryDialog, which adapts a plain retry action to the text callback a button expects.
 * Callers get the popup back and must allow for a destroyed one. The class pointers are shared by
 * these calls and are valid only after Enter.
 */
#include "scripts/app/framework/PopupHost.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupStack.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::Class;
using ScriptRuntime::DelegateObject;
using ScriptRuntime::String;

Class* s_PopupSpawner = nullptr;
Class* s_MessagePopup = nullptr;
Class* s_DialogPopup = nullptr;
Class* s_ToastPopup = nullptr;
Class* s_RetryAction = nullptr;
// Action<string>, built in Enter; being a generic instance, it is put together from two classes
// rather than listed in kClasses.
Class* s_TextAction = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "PopupSpawner", &s_PopupSpawner},
    {kAppAssembly, kAppNamespace, "MessagePopup", &s_MessagePopup},
    {kAppAssembly, kAppNamespace, "DialogPopup", &s_DialogPopup},
    {kAppAssembly, kAppNamespace, "ToastPopup", &s_ToastPopup},
    {kAppAssembly, kAppNamespace, "PopupHost/RetryAction", &s_RetryAction},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
void Enter()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    static uint32_t resolvedFor = 0;
    // The generic type is built again only when the metadata's generation has changed, so it does
    // not outlive the classes it was made from. On other calls this is a single comparison.
    if (resolvedFor != s_Metadata.generation)
    {
        resolvedFor = s_Metadata.generation;
        Class* action = ScriptRuntime::FindCorlibClass("System", "Action`1");
        Class* text = ScriptRuntime::FindCorlibClass("System", "String");
        s_TextAction = ScriptRuntime::GetGenericInstance(action, &text, 1);
    }
}

String* Localized(const char* key) { return Localization::Get(ScriptRuntime::InternString(key)); }

void SetText(VororEngine::UI::Text* widget, String* text)
{
    // A popup prefab that lacks an expected text widget fails here at once instead of showing up
    // half filled.
    if (!widget) ScriptRuntime::ThrowNullReference();
    widget->set_text(text);
}

// A retry action run by a button that hands its result text to a one-text callback.
struct RetryAction : ScriptRuntime::Object
{
    DelegateObject* action;
    void Run(String*)
    {
        // The button's text is dropped, since the wrapped action takes no argument.
        if (action) ScriptRuntime::CallDelegate<void>(action);
    }
};

// Wraps a plain action in a RetryAction object and returns a delegate to its Run. This is needed
// because firstCallback is called with a text, while retry callers pass an action without
// arguments. Null stays null, so no empty wrapper is attached.
DelegateObject* AsTextCallback(DelegateObject* action)
{
    if (!action) return nullptr;
    Enter();
    // The delegate holds the closure as its target, which keeps it and the wrapped action alive as
    // long as the popup keeps the callback.
    auto* closure = static_cast<RetryAction*>(ScriptRuntime::NewObject(s_RetryAction));
    closure->action = action;
    return ScriptRuntime::NewDelegate(s_TextAction, closure, ScriptRuntime::FindMethod(s_RetryAction, "Run", 1));
}

// The popup the spawner made from the prefab, checked against the class the
// operation expects; a destroyed one comes back as it is.
ScriptRuntime::Object* Spawn(PopupSpawner* spawner, VororEngine::Component* prefab, String* options, Class* expected)
{
    // Throws without a spawner. ShowMessage and ShowNotice test for that beforehand and return
    // null; the dialogs and the toast pass GetFactory's result straight in and so end up here.
    if (!spawner) ScriptRuntime::ThrowNullReference();
    PopupBase* made = spawner->CreateFrom(prefab, options);
    // A popup of another class raises a cast error here, before any of its fields is touched
    // through the wrong type.
    return ScriptRuntime::CastClass(made, expected);
}

// The host's accessors under the names other parts of the app know them by.
struct SharedAccessors : ScriptRuntime::Object
{
    // The names say little about the result: GetObjectRef gives the menu screen, GetTweenRef the
    // game screen. The value after the comma only gives the expression its type, as the throw does
    // not return.
    static VororEngine::Object* GetObjectRef(PopupHost* h) { return h ? h->get_MenuScreen() : (ScriptRuntime::ThrowNullReference(), nullptr); }
    static bool GetFlag(PopupHost* h) { return h ? h->get_SoundOn() : (ScriptRuntime::ThrowNullReference(), false); }
    static VororEngine::Object* GetTweenRef(PopupHost* h) { return h ? h->get_GameScreen() : (ScriptRuntime::ThrowNullReference(), nullptr); }
    static void SetIntField(PopupHost* h, int32_t v)
    {
        if (!h) ScriptRuntime::ThrowNullReference();
        h->set_PlayMode(v);
    }
};
struct FrameworkObject : ScriptRuntime::Object
{
    // Reads the same play mode that SharedAccessors::SetIntField writes.
    static int32_t get_Value(PopupHost* h) { return h ? h->get_PlayMode() : (ScriptRuntime::ThrowNullReference(), 0); }
};
} // namespace

void PopupHost::Constructor()
{
    // The key must be set before SetSoundOn can store anything. soundOn starts as true here,
    // without a look at the stored value.
    soundKey = ScriptRuntime::InternString(kSoundKey);
    soundOn = true;
    defaultText = ScriptRuntime::NewString(kSharedDefaultText);
}

void PopupHost::SetSoundOn(bool on)
{
    soundOn = on;
    // Stored as 1 or 0 and saved at once, so the choice survives even if the app ends abruptly
    // afterwards.
    VororEngine::PlayerPrefs::SetInt(soundKey, on ? 1 : 0);
    EngineCall::PlayerPrefs_Save();
}

PopupSpawner* PopupHost::GetFactory()
{
    Enter();
    // The spawner is kept between calls and searched for again once it has been destroyed, for
    // example along with its scene.
    if (!Alive(spawner))
        spawner = static_cast<PopupSpawner*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(s_PopupSpawner));
    // A destroyed spawner is turned into a plain nullptr, so callers can use an ordinary null
    // test.
    return Alive(spawner) ? spawner : nullptr;
}

MessagePopup* PopupHost::ShowMessage(String* options, String* title, String* message, DelegateObject* onClose)
{
    Enter();
    PopupSpawner* factory = GetFactory();
    // Without a spawner the message is skipped and the caller gets null, unlike the dialogs, which
    // throw.
    if (!factory) return nullptr;
    auto* popup = static_cast<MessagePopup*>(Spawn(factory, messagePrefab, options, s_MessagePopup));
    // A popup that is already destroyed is returned untouched, because writing to its widgets
    // would fail.
    if (!Alive(popup)) return popup;
    SetText(popup->titleText, title);
    SetText(popup->messageText, message);
    // A null onClose leaves the callback the popup already has, so passing null does not clear it.
    if (onClose) popup->acknowledgeCallback = onClose;
    return popup;
}

MessagePopup* PopupHost::ShowNotice(String* options, String* message, bool showButton, DelegateObject* onClose)
{
    Enter();
    PopupSpawner* factory = GetFactory();
    if (!factory) return nullptr;
    // Uses the same prefab as ShowMessage but never writes the title, so whatever the prefab holds
    // there remains.
    auto* popup = static_cast<MessagePopup*>(Spawn(factory, messagePrefab, options, s_MessagePopup));
    if (!Alive(popup)) return popup;
    // Only the button is hidden; onClose is still attached below, for whatever else closes the
    // notice.
    if (!showButton) popup->SetButtonVisible(false);
    SetText(popup->messageText, message);
    if (onClose) popup->acknowledgeCallback = onClose;
    return popup;
}

DialogPopup* PopupHost::ShowDialog(String* options, String* title, String* message, String* firstLabel, String* secondLabel,
                                   DelegateObject* onFirst, DelegateObject* onSecond, bool showClose, bool cancelable, DelegateObject* onClose)
{
    // Only an exact match picks the special prefab; null or any other text gives the ordinary one.
    // The options are passed on to the spawner either way.
    const bool special = options && ScriptRuntime::StringToUtf8(options) == kSpecialDialogOptions;
    return ShowDialogFrom(special ? specialDialogPrefab : dialogPrefab, options, title, message, firstLabel, secondLabel, onFirst, onSecond,
                          showClose, cancelable, onClose);
}

DialogPopup* PopupHost::ShowDialogFrom(VororEngine::Component* prefab, String* options, String* title, String* message, String* firstLabel,
                                       String* secondLabel, DelegateObject* onFirst, DelegateObject* onSecond, bool showClose, bool cancelable,
                                       DelegateObject* onClose)
{
    Enter();
    // The spawner is not tested first, so opening a dialog with none in the scene throws inside
    // Spawn.
    auto* popup = static_cast<DialogPopup*>(Spawn(GetFactory(), prefab, options, s_DialogPopup));
    if (!Alive(popup)) return popup;
    // Cancelling stays off while the popup is filled and takes the caller's value as the last
    // step, once texts and callbacks are in place.
    popup->cancelable = false;
    SetText(popup->titleText, title);
    SetText(popup->messageText, message);
    SetText(popup->firstLabel, firstLabel);
    SetText(popup->secondLabel, secondLabel);
    // Each callback has its own field: the first button, the second button and the close. A null
    // one leaves the popup's own value, so a caller who wants the close to act like the second
    // button passes the same handler twice, as PlayTimeLimitPopup::OnTimeUp does.
    if (onFirst) popup->firstCallback = onFirst;
    if (onSecond) popup->secondCallback = onSecond;
    if (onClose) popup->resultCallback = onClose;
    // Showing the close button and being cancelable are separate choices: a dialog can have either
    // one without the other.
    popup->SetCloseVisible(showClose);
    popup->cancelable = cancelable;
    return popup;
}

ToastPopup* PopupHost::ShowToast(String* options, String* text, DelegateObject* onClose)
{
    Enter();
    // A toast only tells: it opens beside the popups, the keys and clicks stay with the screen.
    const std::string aside = std::string(kAsideMarker) + (options ? ScriptRuntime::StringToUtf8(options) : std::string());
    // The marker goes in front of the caller's options, and null options give the marker alone.
    // The length is passed along, so the whole joined text is taken over.
    auto* popup = static_cast<ToastPopup*>(Spawn(GetFactory(), toastPrefab, ScriptRuntime::NewStringWithLength(aside.data(), aside.size()), s_ToastPopup));
    if (!Alive(popup)) return popup;
    // Unlike in the dialogs this is not switched back later, so a toast stays not cancelable.
    popup->cancelable = false;
    SetText(popup->messageText, text);
    if (onClose) popup->onClose = onClose;
    return popup;
}

// The shared base of the connection and offline dialogs: the first button confirms and retries,
// the second cancels. Labels are fixed, so callers choose only title, message and handlers.
DialogPopup* PopupHost::ShowRetryDialog(String* options, String* title, String* message, DelegateObject* onRetry,
                                        DelegateObject* onCancel, bool cancelable)
{
    Enter();
    auto* popup = static_cast<DialogPopup*>(Spawn(GetFactory(), dialogPrefab, options, s_DialogPopup));
    if (!Alive(popup)) return popup;
    popup->cancelable = false;
    SetText(popup->titleText, title);
    SetText(popup->messageText, message);
    SetText(popup->secondLabel, Localized(kCancelLabelKey));
    SetText(popup->firstLabel, Localized(kConfirmLabelKey));
    // onRetry is a plain action and needs the wrapper; onCancel already takes a text and is stored
    // directly.
    if (onRetry) popup->firstCallback = AsTextCallback(onRetry);
    if (onCancel)
    {
        // One handler serves the second button and the close, so leaving by either way counts as
        // cancelling.
        popup->secondCallback = onCancel;
        popup->resultCallback = onCancel;
    }
    // The close is shown whatever cancelable says; that flag is set separately on the next line.
    popup->SetCloseVisible(true);
    popup->cancelable = cancelable;
    return popup;
}

DialogPopup* PopupHost::ShowConnectionDialog(DelegateObject* onRetry, DelegateObject* onCancel, String* reason, bool cancelable)
{
    // The reason does two jobs: an exact match with kShareReason selects the share message, and
    // the text is also handed on as the popup's options. A null reason gives the general message.
    const bool share = reason && ScriptRuntime::StringToUtf8(reason) == kShareReason;
    return ShowRetryDialog(reason, Localized(kConnectionTitleKey), Localized(share ? kConnectionShareMessageKey : kConnectionMessageKey),
                           onRetry, onCancel, cancelable);
}

DialogPopup* PopupHost::ShowOfflineDialog(String* options, DelegateObject* onRetry, DelegateObject* onCancel, bool cancelable)
{
    // The retry handler takes no argument and the cancel handler takes a text, which is why
    // OnTimeUp binds RetryTimeUp and OnDismissed with different callback types.
    return ShowRetryDialog(options, Localized(kOfflineTitleKey), Localized(kOfflineMessageKey), onRetry, onCancel, cancelable);
}

void DefinePopupHost(ScriptRuntime::ModuleBuilder& m)
{
    using P = PopupHost;
    using ScriptRuntime::kFieldPrivate;
    // The script type of callbacks that receive the button's text; retry handlers are declared as
    // System.Action instead, matching the wrapping in AsTextCallback.
    const char* textAction = "System.Action`1[System.String]";
    auto builder = m.DefineClass<P>(kAppNamespace, "PopupHost");
    // ParamType counts from 0 and belongs to the method named just before it: for ShowDialog 5, 6
    // and 9 are onFirst, onSecond and onClose. Adding or moving a parameter means renumbering
    // these. ShowDialogFrom and ShowRetryDialog are not registered, so scripts reach them through
    // the other calls.
    builder.Parent<VororEngine::ScriptBehaviour>()
                      .Field("playMode", &P::playMode)
                      .Field("soundKey", &P::soundKey, kFieldPrivate)
                      .Field("soundOn", &P::soundOn)
                      .Field("spawner", &P::spawner, "PopupSpawner", kFieldPrivate)
                      .Field("menuScreen", &P::menuScreen)
                      .Field("gameScreen", &P::gameScreen)
                      .Field("pushService", &P::pushService)
                      .Field("toastPrefab", &P::toastPrefab, "PopupBase")
                      .Field("dialogPrefab", &P::dialogPrefab, "PopupBase")
                      .Field("specialDialogPrefab", &P::specialDialogPrefab, "PopupBase")
                      .Field("messagePrefab", &P::messagePrefab, "PopupBase")
                      .Method<&P::Constructor>(".ctor")
                      .Method<&P::get_PlayMode>("get_PlayMode")
                      .Method<&P::set_PlayMode>("set_PlayMode", {"value"})
                      .Method<&P::get_SoundOn>("get_SoundOn")
                      .Method<&P::SetSoundOn>("SetSoundOn", {"on"})
                      .Method<&P::get_MenuScreen>("get_MenuScreen")
                      .Method<&P::get_GameScreen>("get_GameScreen")
                      .Method<&P::get_PushService>("get_PushService")
                      .Method<&P::GetFactory>("GetFactory")
                      .Method<&P::ShowMessage>("ShowMessage", {"options", "title", "message", "onClose"})
                      .ParamType(3, textAction)
                      .Method<&P::ShowNotice>("ShowNotice", {"options", "message", "showButton", "onClose"})
                      .ParamType(3, textAction)
                      .Method<&P::ShowDialog>("ShowDialog", {"options", "title", "message", "firstLabel", "secondLabel", "onFirst",
                                                             "onSecond", "showClose", "cancelable", "onClose"})
                      .ParamType(5, textAction)
                      .ParamType(6, textAction)
                      .ParamType(9, textAction)
                      .Method<&P::ShowToast>("ShowToast", {"options", "text", "onClose"})
                      .ParamType(2, textAction)
                      .Method<&P::ShowConnectionDialog>("ShowConnectionDialog", {"onRetry", "onCancel", "reason", "cancelable"})
                      .ParamType(0, "System.Action")
                      .ParamType(1, textAction)
                      .Method<&P::ShowOfflineDialog>("ShowOfflineDialog", {"options", "onRetry", "onCancel", "cancelable"})
                      .ParamType(1, "System.Action")
                      .ParamType(2, textAction);
    // Adds more members to the same class through the open builder, before Get hands out the
    // finished class.
    DefineAppRootMembers(builder);
    Class* host = builder.Get();
    // Nested in the host with an empty namespace, so that the entry "PopupHost/RetryAction" in
    // kClasses finds it. Run must keep its name and single parameter, because AsTextCallback looks
    // it up by both.
    m.DefineClass<RetryAction>("", "RetryAction")
        .NestedIn(host)
        .Field("action", &RetryAction::action, "System.Action")
        .Method<&RetryAction::Run>("Run", {"result"});

    m.DefineClass<SharedAccessors>(kAppNamespace, "SharedAccessors")
        .Method<&SharedAccessors::GetObjectRef>("GetObjectRef", {"host"})
        .Method<&SharedAccessors::GetFlag>("GetFlag", {"host"})
        .Method<&SharedAccessors::GetTweenRef>("GetTweenRef", {"host"})
        .Method<&SharedAccessors::SetIntField>("SetIntField", {"host", "value"});
    m.DefineClass<FrameworkObject>(kAppNamespace, "FrameworkObject").Method<&FrameworkObject::get_Value>("get_Value", {"host"});
}
} // namespace Kavrim
