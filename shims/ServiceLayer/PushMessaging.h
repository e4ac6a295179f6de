#pragma once

// Push messaging on a layer of our own. No push service reaches this host:
// the layer keeps the topics the app subscribes (and the calls, the last
// kMaxRecorded of them) and hands a registration token or a message to the
// app's receiver through the native-to-script message path when someone
// raises one (tests). Tokens are never logged.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace pushmessaging
{
struct Call
{
    std::string what; // "Subscribe" or "Unsubscribe"
    std::string topic;
};
inline constexpr size_t kMaxRecorded = 4096;

// Where the token and the messages go: the object, and its two methods.
void SetReceiver(const std::string& objectName);
inline constexpr const char* kTokenMethod = "OnTokenReceived";
inline constexpr const char* kMessageMethod = "OnMessageReceived";

void Subscribe(const std::string& topic);
void Unsubscribe(const std::string& topic);
std::set<std::string> Topics();
std::vector<Call> Recorded();
void Clear();

// A new registration token, or a data message, for the receiver.
void RaiseToken(const std::string& token);
void RaiseMessage(const std::string& payload);
} // namespace pushmessaging
