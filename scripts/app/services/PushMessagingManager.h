// PushMessagingManager: keeps the push layer's registration token while the
// push setting is on, and subscribes the device to four kinds of topic (a
// fixed one, the app's version, the ads state and the age group), each kept
// under its own preference so that only a changed topic is swapped.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
inline constexpr const char* kPushTokenKey = "PushToken";
inline constexpr const char* kPushTopicKeys[4] = {"PushTopicAge", "PushTopicFixed", "PushTopicVersion", "PushTopicAds"};
inline constexpr const char* kPushTopicPrefix = "kv_";
inline constexpr const char* kPushTopicSeparator = "_";
inline constexpr const char* kPushPlatformWord = "linux";
inline constexpr const char* kPushVersionRemoved = ".";
inline constexpr const char* kPushDefaultFixedTopic = "all";
inline constexpr float kPushTopicDelaySeconds = 1.0f;

// The topic kinds, whose member names make the topics' texts.
enum PushTopicKind : int32_t
{
    kPushYoung = 0,
    kPushAdult = 1,
    kPushAdsOff = 2,
    kPushAdsOn = 3,
    kPushVersion = 4,
};
const char* PushTopicKindName(int32_t kind);

struct PushMessagingManager : VororEngine::ScriptBehaviour
{
    ScriptRuntime::String* token;

    void Start();
    ScriptRuntime::String* get_Token() { return token; }
    void OnTokenReceived(ScriptRuntime::String* received);
    void OnMessageReceived(ScriptRuntime::String*) {}
    void SubscribeFixedTopic();
    void SubscribeVersionTopic();
    void SubscribeAdsTopic();
    void SubscribeAge(int32_t age);
    // In a second: the fixed, version and ads-state topics.
    void SubscribeAfterDelay();
    void SubscribeNow();
    // In a second: every stored topic is left (the stored texts stay).
    void UnsubscribeAllAfterDelay();
    static void UnsubscribeAllNow();
    // The settings screen, after it flipped the push setting.
    void PushSettingChanged(bool on);
};

void DefinePushMessagingManager(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
