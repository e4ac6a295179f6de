// The hub's rate prompt: a message popup naming the product that offers the
// stored store-page link. The coroutine retries every 0.5 s until the popup
// host can make the popup; the back action never closes it.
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
#include "scripts/app/services/ServiceText.h"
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
constexpr float kRetrySeconds = 0.5f;

ScriptRuntime::Class* s_RateIterator = nullptr;
ScriptRuntime::Class* s_MessagePopup = nullptr;
ScriptRuntime::Class* s_Text = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {"VororEngine.UI.dll", "VororEngine.UI", "Text", &s_Text},
    {kAppAssembly, kAppNamespace, "UIManager/RatePromptIterator", &s_RateIterator},
    {kAppAssembly, kAppNamespace, "MessagePopup", &s_MessagePopup},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};

// The localized message with the product's name in place of its marker.
String* RateMessage()
{
    std::string text = Utf8(Localization::Get(ScriptRuntime::InternString(kRateMessageKey)));
    const std::string product = Utf8(EngineCall::Application_get_productName());
    if (const size_t at = text.find(kProductMarker); at != std::string::npos)
        text.replace(at, std::char_traits<char>::length(kProductMarker), product);
    return Text(text);
}

struct RatePromptIterator : ScriptRuntime::IteratorObject
{
    UIManager* owner;

    bool MoveNext()
    {
        ScriptRuntime::InitializeMethodMetadata(s_Metadata);
        if (state < 0) return false;
        if (state == 0)
        {
            owner->ratePromptShowing = true;
            VelmoraDebug::Log(ScriptRuntime::InternString("rate prompt"));
            state = 1;
        }
        PopupHost* host = owner->root;
        if (!host) ScriptRuntime::ThrowNullReference();
        String* title = Localization::Get(ScriptRuntime::InternString(kRateTitleKey));
        auto* popup = static_cast<MessagePopup*>(host->ShowMessage(ScriptRuntime::InternString(""), title, RateMessage(), nullptr));
        owner->ratePrompt = popup;
        if (host->GetFactory() && Alive(popup))
        {
            popup->set_Cancelable(false);
            if (popup->button)
                if (auto* caption = static_cast<VororEngine::UI::Text*>(
                        ScriptRuntime::As(popup->button->GetComponentInChildren(VororEngine::TypeOf(s_Text), false), s_Text)))
                    caption->set_text(Localization::Get(ScriptRuntime::InternString(kRateButtonKey)));
            popup->acknowledgeCallback = BoundCallback("System.Action`1[System.String]", owner, "OnRateAccepted", 1);
            popup->resultCallback = BoundCallback("System.Action`1[System.String]", owner, "OnRateDismissed", 1);
            state = -1;
            current = nullptr;
            return false;
        }
        current = VororEngine::NewWaitForSeconds(kRetrySeconds);
        return true;
    }
};
} // namespace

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
    const std::string link = Prefs::GetString(kStoreLinkKey, "");
    if (!link.empty()) EngineCall::Application_OpenURL(Text(link));
}

void UIManager::OnRateDismissed(String*) { ratePromptShowing = false; }

void DefineRatePrompt(ScriptRuntime::ModuleBuilder& m, ScriptRuntime::ClassBuilder<UIManager>& hub)
{
    using U = UIManager;
    hub.Field("ratePrompt", &U::ratePrompt, "PopupBase")
        .Field("ratePromptShowing", &U::ratePromptShowing)
        .Field("requestNotice", &U::requestNotice, "PopupBase")
        .Field("requestNoticeShowing", &U::requestNoticeShowing)
        .Method<&U::ShowRatePrompt>("ShowRatePrompt")
        .Method<&U::RatePromptRoutine>("RatePromptRoutine")
        .Method<&U::OnRateAccepted>("OnRateAccepted", {"data"})
        .Method<&U::OnRateDismissed>("OnRateDismissed", {"data"});
    ScriptRuntime::Class* klass = hub.Get();
    VororEngine::DeclareEnumeratorMethod(klass, "ShowRatePrompt");
    VororEngine::DeclareEnumeratorMethod(klass, "RatePromptRoutine");
    m.DefineClass<RatePromptIterator>("", "RatePromptIterator")
        .NestedIn(klass)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("owner", &RatePromptIterator::owner, "UIManager")
        .Method<&RatePromptIterator::MoveNext>("MoveNext")
        .Override();
}
} // namespace Kavrim
