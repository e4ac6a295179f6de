/*
 * Keeps the subscribed topics and the calls behind one mutex, and queues raised tokens and
 * messages for the receiver set beforehand.
 */
#include "shims/ServiceLayer/PushMessaging.h"

#include <mutex>

#include "shims/ServiceLayer/CallRecord.h"

#include "Runtime/ScriptMessages/NativeToScriptMessage.h"

namespace pushmessaging
{
namespace
{
struct State
{
    std::mutex mutex;
    std::string receiver;
    std::set<std::string> topics;
    CallRecord<Call> calls{kMaxRecorded};
};

State& S()
{
    static State state;
    return state;
}

// Returns a copy, so the raise functions queue their message with the lock already released.
std::string Receiver()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().receiver;
}
} // namespace

void SetReceiver(const std::string& objectName)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().receiver = objectName;
}

void Subscribe(const std::string& topic)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    // Subscribing twice to one topic leaves a single entry in the set but two calls in the record.
    S().topics.insert(topic);
    S().calls.Add({"Subscribe", topic});
}

void Unsubscribe(const std::string& topic)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    // Erasing an unknown topic changes nothing, yet the call is still recorded.
    S().topics.erase(topic);
    S().calls.Add({"Unsubscribe", topic});
}

std::set<std::string> Topics()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().topics;
}

std::vector<Call> Recorded()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().calls.Calls();
}

void Clear()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().receiver.clear();
    S().topics.clear();
    S().calls.Clear();
}

void RaiseToken(const std::string& token)
{
    // The temporary receiver string lives until the call returns, so its pointer stays valid
    // throughout.
    QueueScriptMessage(Receiver().c_str(), kTokenMethod, token.c_str());
}

void RaiseMessage(const std::string& payload)
{
    QueueScriptMessage(Receiver().c_str(), kMessageMethod, payload.c_str());
}
} // namespace pushmessaging
