#pragma once

#include <cstdint>
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Utilities/DynamicBitset.h"

class Object;

typedef void (*MessageCallback)(Object* receiver, int messageIndex, MessageData* data);
typedef bool (*CanHandleMessageCallback)(Object* receiver, int messageIndex, MessageData* data);

// Which class handles which message: one bit per (message, class), message-major,
// so that delivering to a component costs one bit test.
class MessageHandler
{
public:
    // Checks the message list for conflicting definitions, then sorts and numbers it.
    void Initialize(const TypeRecord* baseType);
    void RegisterMessageCallback(const TypeRecord* classType, const MessageIdentifier& message, MessageCallback callback,
        const TypeRecord* expectedParameter);
    void RegisterAllMessagesCallback(const TypeRecord* classType, MessageCallback generic, CanHandleMessageCallback canHandle);
    // Inherits handlers from the base classes and builds the bit set.
    void ResolveCallbacks();
    void Cleanup();

    // Indices that lie outside the tables answer false.
    bool HasMessageCallback(uint32_t typeIndex, const MessageIdentifier& message) const
    {
        return typeIndex < uint32_t(m_ClassCount) && message.index >= 0 && message.index < m_MessageCount &&
            m_MessageBits.Test(size_t(message.index) * size_t(m_ClassCount) + typeIndex);
    }
    void SetMessageEnabled(uint32_t typeIndex, const MessageIdentifier& message, bool enabled);
    // The caller has tested the bit.
    void HandleMessage(uint32_t typeIndex, Object* receiver, int messageIndex, MessageData* data);
    bool WillHandleMessage(uint32_t typeIndex, Object* receiver, const MessageIdentifier& message);

    int GetClassCount() const { return m_ClassCount; }
    int GetMessageCount() const { return m_MessageCount; }

private:
    struct ClassEntry
    {
        dynamic_array<MessageCallback> handlers;
        dynamic_array<const TypeRecord*> parameterTypes;
        MessageCallback genericHandler = nullptr;
        CanHandleMessageCallback canHandle = nullptr;
    };
    ClassEntry& EntryFor(const TypeRecord* classType);

    const TypeRecord* m_BaseType = nullptr;
    DynamicBitset m_MessageBits;
    dynamic_array<ClassEntry*> m_Classes;
    int32_t m_ClassCount = 0;
    int32_t m_MessageCount = 0;
};

MessageHandler& GetMessageHandler();
