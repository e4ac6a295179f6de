/*
 * Keeps an in-process record of topic subscriptions and of the calls that made them, and turns
 * raised tokens and payloads into script messages for one named receiver. Both halves share a
 * single mutex-guarded state. The raise functions copy the receiver name under the lock and queue
 * the message after releasing it.
 */
#include "shims/PushMessaging/PushMessaging.h"

#include <deque>
#include <mutex>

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
    std::deque<Call> calls;
};

State& S()
{
    static State state;
    return state;
}

// The caller must already hold the mutex, which is not recursive. The oldest calls drop out first
// once the count passes kMaxRecorded.
void Record(State& s, Call call)
{
    s.calls.push_back(std::move(call));
    while (s.calls.size() > kMaxRecorded)
        s.calls.pop_front();
}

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
    // A repeated topic leaves the set as it was, yet the call is still recorded.
    S().topics.insert(topic);
    Record(S(), {"Subscribe", topic});
}

void Unsubscribe(const std::string& topic)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().topics.erase(topic);
    Record(S(), {"Unsubscribe", topic});
}

std::set<std::string> Topics()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().topics;
}

std::vector<Call> Recorded()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return {S().calls.begin(), S().calls.end()};
}

void Clear()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().receiver.clear();
    S().topics.clear();
    S().calls.clear();
}

void RaiseToken(const std::string& token)
{
    // The temporary string from Receiver() lives until this statement ends, so its pointer stays
    // valid during the call.
    QueueScriptMessage(Receiver().c_str(), kTokenMethod, token.c_str());
}

void RaiseMessage(const std::string& payload)
{
    QueueScriptMessage(Receiver().c_str(), kMessageMethod, payload.c_str());
}
} // namespace pushmessaging
