#pragma once

#include <cstdint>

// A counted text on the heap; null characters read as the empty text.
struct MessageText
{
    uint32_t length = 0;
    char* chars = nullptr;

    MessageText() = default;
    // length -1 measures up to the terminator; a null text has no block.
    MessageText(const char* text, int32_t length);
    MessageText(const MessageText& other);
    MessageText& operator=(const MessageText& other);
    ~MessageText();

    const char* c_str() const { return chars ? chars : ""; }
};

struct MessageArgument;

struct MessageArgumentArray
{
    int32_t count = 0;
    MessageArgument* items = nullptr;

    MessageArgumentArray() = default;
    explicit MessageArgumentArray(int32_t count);
    MessageArgumentArray(const MessageArgumentArray& other);
    MessageArgumentArray& operator=(const MessageArgumentArray& other);
    ~MessageArgumentArray();
};

enum MessageArgumentKind
{
    kMessageArgumentNone = 1,
    kMessageArgumentInt = 2,
    kMessageArgumentFloat = 3,
    kMessageArgumentText = 4,
    kMessageArgumentList = 5
};

// The one value passed with a message; lists nest to any depth.
struct MessageArgument
{
    int32_t kind = kMessageArgumentNone;
    int32_t intValue = 0;
    float floatValue = 0;
    MessageText text;
    MessageArgumentArray elements;
};

// A request to call a named script method with one argument on the game
// object of a given name. Owns everything it holds.
struct NativeToScriptMessage
{
    MessageText objectName;
    MessageText methodName;
    MessageArgument argument;

    NativeToScriptMessage(const char* objectName, const char* methodName, const MessageArgument& argument);
    NativeToScriptMessage(const NativeToScriptMessage& other) = default;
    NativeToScriptMessage& operator=(const NativeToScriptMessage& other) = default;
};

enum SendMessageResult
{
    kSendMessageDelivered,
    kSendMessageNoReceiver,
    kSendMessageObjectNotFound
};

// The script side: finds the game object and calls the method. Until one is
// installed every object counts as not found.
typedef SendMessageResult (*NativeToScriptDeliveryHook)(const NativeToScriptMessage& message, void* userData);
void SetNativeToScriptDeliveryHook(NativeToScriptDeliveryHook hook, void* userData);

// Any thread; null names and a null text read as empty.
void QueueNativeToScriptMessage(const char* objectName, const char* methodName, const char* text);
// The name native plug-ins call.
inline void QueueScriptMessage(const char* objectName, const char* methodName, const char* text)
{
    QueueNativeToScriptMessage(objectName, methodName, text);
}
// Main thread, once per frame: delivers queued messages in order, including
// ones that handlers queue meanwhile. Each is delivered without the queue's
// lock held.
void DeliverNativeToScriptMessages();
int GetQueuedNativeToScriptMessageCount();

// Read by the present paths; nothing writes it.
struct SharedFrameStats
{
    uint64_t values[7];
    int32_t count;
};
SharedFrameStats* GetSharedFrameStats();
