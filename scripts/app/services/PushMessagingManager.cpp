/*
 * Keeps one push topic per slot in step with the app's state. Each Subscribe method works out the
 * topic text for its kind and hands it to SubscribeTopic, which compares it with the text stored
 * in the preferences and talks to the push layer only on a difference. The delayed methods go
 * through Invoke, which finds its target by the name registered at the end. The token lives both
 * in a field, emptied while the setting is off, and in a preference that outlasts the switch.
 */
#include "scripts/app/services/PushMessagingManager.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AgeSettings.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/AppSettings.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/services/ServiceText.h"
#include "shims/ServiceLayer/PushMessaging.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
// Indexed by PushTopicKind, so the order must follow that enum. The words become part of the topic
// texts, so changing one changes the topic that devices join.
constexpr const char* kKindNames[] = {"Young", "Adult", "AdsOff", "AdsOn", "Version"};
// Indexes kPushTopicKeys and must match its order. Young and Adult share one slot, as do AdsOff
// and AdsOn, so joining one of a pair leaves the other.
enum TopicSlot
{
    kAgeSlot = 0,
    kFixedSlot = 1,
    kVersionSlot = 2,
    kAdsSlot = 3,
};

void Log(const std::string& line) { VelmoraDebug::Log(Text(line)); }

// Swaps the stored topic of one kind for the computed one, when the setting is on and it changed.
void SubscribeTopic(TopicSlot slot, const std::string& topic)
{
    if (!AppSettings::GetFlagDefaultOn()) return;
    const std::string stored = Prefs::GetString(kPushTopicKeys[slot], "");
    if (stored == topic)
    {
        Log("push: topic unchanged " + topic);
        return;
    }
    // An empty stored text means that this slot has no topic to leave yet.
    if (!stored.empty()) pushmessaging::Unsubscribe(stored);
    pushmessaging::Subscribe(topic);
    // Stored so that the next call can tell whether the topic changed and which one to leave.
    Prefs::SetString(kPushTopicKeys[slot], topic);
    Log("push: subscribed " + topic);
}

std::string Prefixed(int32_t kind) { return std::string(kPushTopicPrefix) + PushTopicKindName(kind); }
} // namespace

// The upper bound relies on kPushVersion staying the last kind; a new kind needs both a name in
// the table and this bound moved.
const char* PushTopicKindName(int32_t kind) { return kind >= 0 && kind <= kPushVersion ? kKindNames[kind] : "Unknown"; }

void PushMessagingManager::Start()
{
    // The push layer is given this object's name; the two handlers are registered below under the
    // method names that layer defines.
    pushmessaging::SetReceiver(Utf8(EngineCall::Object_get_name(get_gameObject())));
}

void PushMessagingManager::OnTokenReceived(ScriptRuntime::String* received)
{
    // Stored even while the setting is off, so that PushSettingChanged can bring the token back
    // when it is turned on.
    Prefs::SetString(kPushTokenKey, Utf8(received));
    // The token itself stays out of the log.
    Log("push: registration token received");
    token = AppSettings::GetFlagDefaultOn() ? received : ScriptRuntime::NewString("");
}

void PushMessagingManager::SubscribeFixedTopic()
{
    // Run first so that the static field is read after its class constructor.
    ScriptRuntime::RunClassConstructor(AppClassNamed("AppConfig"));
    const std::string fixed = Utf8(AppConfig::pushTopic);
    SubscribeTopic(kFixedSlot, fixed.empty() ? kPushDefaultFixedTopic : fixed);
}

void PushMessagingManager::SubscribeVersionTopic()
{
    std::string version = Utf8(EngineCall::Application_get_version());
    const std::string removed = kPushVersionRemoved;
    // The search resumes at the erased position, not past it, so adjacent matches are removed too.
    for (size_t at = version.find(removed); at != std::string::npos; at = version.find(removed, at))
        version.erase(at, removed.size());
    // Version 1.2.3 gives "kv_Version_linux_123".
    SubscribeTopic(kVersionSlot, Prefixed(kPushVersion) + kPushTopicSeparator + kPushPlatformWord + kPushTopicSeparator + version);
}

void PushMessagingManager::SubscribeAdsTopic()
{
    AppManager* manager = AppManager::s_Instance;
    // Without a live manager the ads count as not suppressed, which gives "kv_AdsOn".
    const bool suppressed = Alive(manager) && manager->AdsSuppressed();
    SubscribeTopic(kAdsSlot, Prefixed(suppressed ? kPushAdsOff : kPushAdsOn));
}

void PushMessagingManager::SubscribeAge(int32_t age)
{
    ScriptRuntime::RunClassConstructor(AppClassNamed("AgeSettings"));
    // An age equal to the threshold already counts as Adult.
    SubscribeTopic(kAgeSlot, Prefixed(age < AgeSettings::Threshold(6) ? kPushYoung : kPushAdult));
}

// The text must equal the name registered in DefinePushMessagingManager, since Invoke looks the
// method up by it.
void PushMessagingManager::SubscribeAfterDelay() { Invoke(ScriptRuntime::NewString("SubscribeNow"), kPushTopicDelaySeconds); }

// The age topic is not among these, because it needs an age that only the caller of SubscribeAge
// has.
void PushMessagingManager::SubscribeNow()
{
    SubscribeFixedTopic();
    SubscribeVersionTopic();
    SubscribeAdsTopic();
}

void PushMessagingManager::UnsubscribeAllAfterDelay() { Invoke(ScriptRuntime::NewString("UnsubscribeAllNow"), kPushTopicDelaySeconds); }

void PushMessagingManager::UnsubscribeAllNow()
{
    // Unlike SubscribeTopic, this does not ask for the push setting, which is already off when
    // PushSettingChanged schedules it.
    for (const char* key : kPushTopicKeys)
        pushmessaging::Unsubscribe(Prefs::GetString(key, ""));
}

void PushMessagingManager::PushSettingChanged(bool on)
{
    if (on)
    {
        token = Prefs::GetScriptString(kPushTokenKey, ScriptRuntime::NewString(""));
        SubscribeAfterDelay();
    }
    else
    {
        // The token must be stored before the field is emptied, or turning the setting on again
        // would have nothing to restore.
        Prefs::SetString(kPushTokenKey, Utf8(token));
        token = ScriptRuntime::NewString("");
        UnsubscribeAllAfterDelay();
    }
}

void DefinePushMessagingManager(ScriptRuntime::ModuleBuilder& m)
{
    using P = PushMessagingManager;
    m.DefineClass<P>(kAppNamespace, "PushMessagingManager")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("token", &P::token, ScriptRuntime::kFieldPrivate)
        .Method<&P::Start>("Start")
        .Method<&P::get_Token>("get_Token")
        .Method<&P::OnTokenReceived>(pushmessaging::kTokenMethod, {"token"})
        .Method<&P::OnMessageReceived>(pushmessaging::kMessageMethod, {"message"})
        .Method<&P::SubscribeFixedTopic>("SubscribeFixedTopic")
        .Method<&P::SubscribeVersionTopic>("SubscribeVersionTopic")
        .Method<&P::SubscribeAdsTopic>("SubscribeAdsTopic")
        .Method<&P::SubscribeAge>("SubscribeAge", {"age"})
        .Method<&P::SubscribeAfterDelay>("SubscribeAfterDelay")
        .Method<&P::SubscribeNow>("SubscribeNow")
        .Method<&P::UnsubscribeAllAfterDelay>("UnsubscribeAllAfterDelay")
        .Method<&P::UnsubscribeAllNow>("UnsubscribeAllNow")
        .Method<&P::PushSettingChanged>("PushSettingChanged", {"on"});
}
} // namespace Kavrim
