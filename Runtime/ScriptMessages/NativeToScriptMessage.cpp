/*
 * Carries script calls requested by native code on any thread over to the thread that delivers
 * them. Queueing packs object name, method name and text into a message that owns its copies and
 * appends it to one mutex-guarded queue; delivery swaps the queue out in batches and passes each
 * message to the installed hook. The queue, the hook and the hook's user data share that one
 * mutex, which is released before a hook runs, so handlers may queue further messages.
 */
#include "Runtime/ScriptMessages/NativeToScriptMessage.h"

#include <cstring>
#include <deque>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

MessageText::MessageText(const char* text, int32_t length)
{
    if (!text)
        return;
    // A negative length measures the text: "abc" with -1 gives length 3 and a block of 4 bytes. An
    // explicit length must not exceed the readable bytes, since exactly that many are copied.
    this->length = length < 0 ? static_cast<uint32_t>(std::strlen(text)) : static_cast<uint32_t>(length);
    chars = new char[this->length + 1];
    std::memcpy(chars, text, this->length);
    chars[this->length] = 0;
}

// The member initialisers have already made this text empty, so the delete[] in the assignment
// gets a null pointer.
MessageText::MessageText(const MessageText& other)
{
    *this = other;
}

MessageText& MessageText::operator=(const MessageText& other)
{
    if (this == &other)
        return *this;
    delete[] chars;
    chars = nullptr;
    length = other.length;
    // An empty source leaves chars null even if it had a block of its own; c_str() still returns
    // "".
    if (length != 0)
    {
        chars = new char[length + 1];
        std::memcpy(chars, other.chars, length + 1);
    }
    return *this;
}

MessageText::~MessageText()
{
    delete[] chars;
}

MessageArgumentArray::MessageArgumentArray(int32_t n) : count(n), items(n > 0 ? new MessageArgument[n] : nullptr)
{
}

MessageArgumentArray::MessageArgumentArray(const MessageArgumentArray& other)
{
    *this = other;
}

MessageArgumentArray& MessageArgumentArray::operator=(const MessageArgumentArray& other)
{
    if (this == &other)
        return *this;
    // The copy is complete before the old items go. Each element's assignment copies its own
    // nested list in turn, so the whole tree is duplicated.
    MessageArgument* copy = other.count > 0 ? new MessageArgument[other.count] : nullptr;
    for (int32_t i = 0; i < other.count; ++i)
        copy[i] = other.items[i];
    delete[] items;
    items = copy;
    count = other.count;
    return *this;
}

MessageArgumentArray::~MessageArgumentArray()
{
    delete[] items;
}

NativeToScriptMessage::NativeToScriptMessage(const char* object, const char* method, const MessageArgument& value)
    : objectName(object, -1), methodName(method, -1), argument(value)
{
}

namespace
{
struct MessageQueue
{
    Mutex mutex;
    std::deque<NativeToScriptMessage> messages;
    NativeToScriptDeliveryHook hook = nullptr;
    void* hookUserData = nullptr;
};

MessageQueue& GetMessageQueue()
{
    static MessageQueue queue;
    return queue;
}

SharedFrameStats gSharedFrameStats;
}

void SetNativeToScriptDeliveryHook(NativeToScriptDeliveryHook hook, void* userData)
{
    // Both values change under one lock, so delivery cannot pair a new hook with the old user
    // data.
    MessageQueue& q = GetMessageQueue();
    Mutex::AutoLock lock(q.mutex);
    q.hook = hook;
    q.hookUserData = userData;
}

void QueueNativeToScriptMessage(const char* objectName, const char* methodName, const char* text)
{
    MessageArgument argument;
    argument.kind = kMessageArgumentText;
    argument.intValue = -1;
    argument.floatValue = -1.0f;
    argument.text = MessageText(text, -1);
    NativeToScriptMessage message(objectName, methodName, argument);
    MessageQueue& q = GetMessageQueue();
    Mutex::AutoLock lock(q.mutex);
    q.messages.push_back(message);
}

void DeliverNativeToScriptMessages()
{
    MessageQueue& q = GetMessageQueue();
    for (;;)
    {
        NativeToScriptDeliveryHook hook;
        void* userData;
        std::deque<NativeToScriptMessage> batch;
        {
            Mutex::AutoLock lock(q.mutex);
            if (q.messages.empty())
                return;
            // With A and B queued and A's handler queueing C, the first round delivers A and B,
            // the second C, and the third finds the queue empty and returns. A hook replaced
            // during a batch takes effect from the next round.
            batch.swap(q.messages);
            hook = q.hook;
            userData = q.hookUserData;
        }
        // Messages queued by the handlers below go into the (now empty)
        // queue and are delivered by the next round of this loop.
        for (const NativeToScriptMessage& m : batch)
        {
            // Without a hook the message is logged as not found and dropped, not kept for a later
            // one.
            SendMessageResult result = hook ? hook(m, userData) : kSendMessageObjectNotFound;
            if (result == kSendMessageNoReceiver)
                ConsolePrintf("SendMessage: object %s does not have receiver for function %s!\n", m.objectName.c_str(), m.methodName.c_str());
            else if (result == kSendMessageObjectNotFound)
                ConsolePrintf("SendMessage: object %s not found!\n", m.objectName.c_str());
        }
    }
}

int GetQueuedNativeToScriptMessageCount()
{
    // Messages already swapped into a batch are not counted, even if they still wait for their
    // turn.
    MessageQueue& q = GetMessageQueue();
    Mutex::AutoLock lock(q.mutex);
    return static_cast<int>(q.messages.size());
}

SharedFrameStats* GetSharedFrameStats()
{
    return &gSharedFrameStats;
}
