// The hub's two prompts. The rate prompt: a message popup naming the product
// that offers the stored store-page link. The request notice: a one-text
// notice after which the app asks the native request bridge and stores the
// answer. Each coroutine retries every 0.5 s until the popup host can make
// its popup; the back action never closes either.
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/PopupStack.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/standins/NativeRequestBridgeStandIn.h"
#include "scripts/engine/EngineGenerics.h"
#include "scripts/engine/EngineText.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;

constexpr const char* kRateTitleKey = "rate_prompt_title";
constexpr const char* kRateMessageKey = "rate_prompt_message";
constexpr const char* kRateButtonKey = "rate_prompt_button";
constexpr const char* kStoreLinkKey = "StoreLink";
constexpr const char* kProductMarker = "{0}";
constexpr const char* kRequestNoticeKey = "request_notice_message";
constexpr const char* kRequestButtonKey = "request_notice_button";
constexpr int32_t kRequestKind = 1;
constexpr float kRetrySeconds = 0.5f;

// These four slots are filled through kClasses when InitializeMethodMetadata runs on s_Metadata,
// so a function must make that call before it reads one of them.
ScriptRuntime::Class* s_RateIterator = nullptr;
ScriptRuntime::Class* s_NoticeIterator = nullptr;
ScriptRuntime::Class* s_MessagePopup = nullptr;
ScriptRuntime::Class* s_Text = nullptr;
// The slash form names a nested class. "UIManager/RatePromptIterator" resolves only while
// DefineRatePrompt registers that name nested in the hub's class, so a rename has to be made in
// both places.
const ScriptRuntime::ClassReference kClasses[] = {
    {"VororEngine.UI.dll", "VororEngine.UI", "Text", &s_Text},
    {kAppAssembly, kAppNamespace, "UIManager/RatePromptIterator", &s_RateIterator},
    {kAppAssembly, kAppNamespace, "UIManager/RequestNoticeIterator", &s_NoticeIterator},
    {kAppAssembly, kAppNamespace, "MessagePopup", &s_MessagePopup},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};

// Replaces the first Text found at or under the popup's button with the localized text of the key.
// A popup without a button, or a button without a Text, keeps what it has. It reads s_Text without
// loading the metadata itself, so it relies on MoveNext having done so.
void SetCaption(MessagePopup* popup, const char* key)
{
    if (!popup->button) return;
    ScriptRuntime::Array* captions = VororEngine::GameObjectGenerics::GetComponentsInChildren(popup->button, s_Text);
    if (ScriptRuntime::GetArrayLength(captions) > 0)
        ScriptRuntime::ArrayAt<VororEngine::UI::Text*>(captions, 0)->set_text(Localization::Get(ScriptRuntime::InternString(key)));
}

// The coroutine's state runs 0 (not started), 1 (trying) and -1 (finished). A failed try leaves it
// at 1, so the next step asks for the popup again without repeating the first-step work.
struct RatePromptIterator : ScriptRuntime::IteratorObject
{
    UIManager* owner;

    bool MoveNext()
    {
        ScriptRuntime::InitializeMethodMetadata(s_Metadata);
        if (state < 0) return false;
        if (state == 0)
        {
            // Raised once, before the first try, so the flag also covers the time spent waiting
            // for the host. OnRateAccepted or OnRateDismissed lowers it again.
            owner->ratePromptShowing = true;
            VelmoraDebug::Log(ScriptRuntime::InternString("rate prompt"));
            state = 1;
        }
        PopupHost* host = owner->root;
        if (!host) ScriptRuntime::ThrowNullReference();
        String* title = Localization::Get(ScriptRuntime::InternString(kRateTitleKey));
        // The popup is asked for on every try, before the factory is checked. The hub's ratePrompt
        // therefore holds the latest try's result, which may be null until a try succeeds.
        auto* popup = static_cast<MessagePopup*>(host->ShowMessage(ScriptRuntime::InternString(""), title, LocalizedWithProductName(kRateMessageKey), nullptr));
        owner->ratePrompt = popup;
        if (host->GetFactory() && Alive(popup))
        {
            popup->set_Cancelable(false);
            SetCaption(popup, kRateButtonKey);
            // The two ways out of the prompt are wired separately: the acknowledge callback leads
            // to the store link, the result callback only lowers the flag. They are bound by
            // method name, so the strings must match the names registered in DefineRatePrompt.
            popup->acknowledgeCallback = BoundCallback("System.Action`1[System.String]", owner, "OnRateAccepted", 1);
            popup->resultCallback = BoundCallback("System.Action`1[System.String]", owner, "OnRateDismissed", 1);
            // A negative state makes any later MoveNext return false at once, so the prompt is not
            // made a second time by the same iterator.
            state = -1;
            current = nullptr;
            return false;
        }
        current = VororEngine::NewWaitForSeconds(kRetrySeconds);
        return true;
    }
};
// Follows the same states as RatePromptIterator, but the close handler goes in with the ShowNotice
// call instead of being set on the popup afterwards. Closing the notice is what starts the native
// request.
struct RequestNoticeIterator : ScriptRuntime::IteratorObject
{
    UIManager* owner;

    bool MoveNext()
    {
        ScriptRuntime::InitializeMethodMetadata(s_Metadata);
        if (state < 0) return false;
        if (state == 0)
        {
            owner->requestNoticeShowing = true;
            VelmoraDebug::Log(ScriptRuntime::InternString("request notice"));
            state = 1;
        }
        PopupHost* host = owner->root;
        if (!host) ScriptRuntime::ThrowNullReference();
        auto* popup = static_cast<MessagePopup*>(host->ShowNotice(ScriptRuntime::InternString(""), LocalizedWithProductName(kRequestNoticeKey), false,
                                                                  BoundCallback("System.Action`1[System.String]", owner, "OnRequestNoticeClosed", 1)));
        owner->requestNotice = popup;
        if (host->GetFactory() && Alive(popup))
        {
            popup->set_Cancelable(false);
            SetCaption(popup, kRequestButtonKey);
            state = -1;
            current = nullptr;
            return false;
        }
        current = VororEngine::NewWaitForSeconds(kRetrySeconds);
        return true;
    }
};

// Builds a new delegate on every call. Subscribing and unsubscribing both come through here, so
// their target and method cannot drift apart, which the removal depends on.
ScriptRuntime::DelegateObject* ResultHandler(UIManager* owner)
{
    return BoundCallback("System.Action`1[System.String]", owner, "OnRequestResult", 1);
}
} // namespace

String* LocalizedWithProductName(const char* key)
{
    std::string text = Utf8(Localization::Get(ScriptRuntime::InternString(key)));
    const std::string product = Utf8(AppConfig::GetProductName());
    // Only the first marker is replaced, and a text without one comes back unchanged. With "Rate
    // {0} now" and the product "Abc", the marker is found at 5 and its 3 characters give way to
    // "Abc": "Rate Abc now".
    if (const size_t at = text.find(kProductMarker); at != std::string::npos)
        text.replace(at, std::char_traits<char>::length(kProductMarker), product);
    return Text(text);
}

// Only builds the iterator and hands it its hub. Nothing is shown until the coroutine is stepped
// through MoveNext.
ScriptRuntime::Object* UIManager::ShowRequestNotice()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    auto* it = static_cast<RequestNoticeIterator*>(ScriptRuntime::NewObject(s_NoticeIterator));
    it->owner = this;
    return it;
}

void UIManager::OnRequestNoticeClosed(String*)
{
    // Subscribed before the request goes out, so an answer raised during the Request call itself
    // is still received.
    NativeRequestBridge::add_ResultReceived(ResultHandler(this));
    NativeRequestBridge::Request(kRequestKind);
}

// Declined stores 0 and accepted stores 1, and both then raise the start event. Unavailable also
// stores 0 but leads to the product notice instead. A null or any other text is logged and stores
// nothing, though the handler has already come off the event by then.
void UIManager::OnRequestResult(String* result)
{
    // It answers once: a delegate of the same target and method comes off the event.
    NativeRequestBridge::remove_ResultReceived(ResultHandler(this));
    VelmoraDebug::Log(ScriptRuntime::NewString(("request answer " + (result ? Utf8(result) : std::string("null"))).c_str()));
    if (!result) return;
    const std::string answer = Utf8(result);
    if (answer == kRequestDeclined || answer == kRequestAccepted)
    {
        Prefs::SetInt(kRequestAnswerKey, answer == kRequestAccepted ? 1 : 0);
        CallStaticNamed<void>("BootScreen", "RaiseStartEvent", ScriptRuntime::InternString(""));
    }
    else if (answer == kRequestUnavailable)
    {
        // Stored before the boot screen is looked up, so the answer is kept even when the lookup
        // below ends in an exception.
        Prefs::SetInt(kRequestAnswerKey, 0);
        // A dead root and a root without a live boot screen end the same way, in the null
        // reference thrown below.
        VororEngine::Object* boot = Alive(root) ? root->get_BootScreen() : nullptr;
        if (!Alive(boot)) ScriptRuntime::ThrowNullReference();
        CallNamed<void>(boot, "ShowProductNotice");
    }
}

ScriptRuntime::Object* UIManager::ShowRatePrompt()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    auto* it = static_cast<RatePromptIterator*>(ScriptRuntime::NewObject(s_RateIterator));
    it->owner = this;
    return it;
}

void UIManager::OnRateAccepted(String*)
{
    ratePromptShowing = false;
    // With no stored link the default is the empty text, and accepting then just ends the prompt
    // without opening a page.
    const std::string link = Prefs::GetString(kStoreLinkKey, "");
    if (!link.empty()) EngineCall::Application_OpenURL(Text(link));
}

void UIManager::OnRateDismissed(String*) { ratePromptShowing = false; }

void DefineRatePrompt(ScriptRuntime::ModuleBuilder& m, ScriptRuntime::ClassBuilder<UIManager>& hub)
{
    using U = UIManager;
    // The names given here are what BoundCallback looks up for the handlers, so each string has to
    // stay equal to the one used where the callback is bound.
    hub.Field("ratePrompt", &U::ratePrompt, "PopupBase")
        .Field("ratePromptShowing", &U::ratePromptShowing)
        .Field("requestNotice", &U::requestNotice, "PopupBase")
        .Field("requestNoticeShowing", &U::requestNoticeShowing)
        .Method<&U::ShowRatePrompt>("ShowRatePrompt")
        .Method<&U::RatePromptRoutine>("RatePromptRoutine")
        .Method<&U::OnRateAccepted>("OnRateAccepted", {"data"})
        .Method<&U::OnRateDismissed>("OnRateDismissed", {"data"})
        .Method<&U::ShowRequestNotice>("ShowRequestNotice")
        .Method<&U::RequestNoticeRoutine>("RequestNoticeRoutine")
        .Method<&U::OnRequestNoticeClosed>("OnRequestNoticeClosed", {"data"})
        .Method<&U::OnRequestResult>("OnRequestResult", {"result"});
    // The hub's class is taken from its builder because both iterators below are nested in it.
    ScriptRuntime::Class* klass = hub.Get();
    VororEngine::DeclareEnumeratorMethod(klass, "ShowRatePrompt");
    VororEngine::DeclareEnumeratorMethod(klass, "RatePromptRoutine");
    VororEngine::DeclareEnumeratorMethod(klass, "ShowRequestNotice");
    VororEngine::DeclareEnumeratorMethod(klass, "RequestNoticeRoutine");
    // The namespace is left empty because the class is found through its enclosing one. MoveNext
    // is marked as an override so that a call through the iterator base reaches this body.
    m.DefineClass<RatePromptIterator>("", "RatePromptIterator")
        .NestedIn(klass)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("owner", &RatePromptIterator::owner, "UIManager")
        .Method<&RatePromptIterator::MoveNext>("MoveNext")
        .Override();
    m.DefineClass<RequestNoticeIterator>("", "RequestNoticeIterator")
        .NestedIn(klass)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("owner", &RequestNoticeIterator::owner, "UIManager")
        .Method<&RequestNoticeIterator::MoveNext>("MoveNext")
        .Override();
}
} // namespace Kavrim
