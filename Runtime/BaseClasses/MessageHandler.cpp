#include "Runtime/BaseClasses/MessageHandler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"

MessageHandler& GetMessageHandler()
{
    static MessageHandler handler;
    return handler;
}

void MessageHandler::Initialize(const TypeRecord* baseType)
{
    m_BaseType = baseType;
    MessageIdentifier::MessageList& list = MessageIdentifier::GetAllMessages();
    std::map<std::string_view, const MessageIdentifier*> firstByName;
    for (const MessageIdentifier* m : list)
    {
        auto inserted = firstByName.emplace(m->name, m);
        if (inserted.second)
            continue;
        const MessageIdentifier* first = inserted.first->second;
        std::string conflict = std::string("There are conflicting definitions of the message: ") + m->name +
            ". The parameter of one message has to be the same across all definitions of that message.";
        if (first->parameterClass != m->parameterClass)
            DebugLogMessage(conflict.c_str(), 0, "", 0, kLogModeError);
        const char* a = first->parameterTypeName ? first->parameterTypeName : "";
        const char* b = m->parameterTypeName ? m->parameterTypeName : "";
        if ((first->parameterTypeName == nullptr) != (m->parameterTypeName == nullptr) || std::strcmp(a, b) != 0)
            DebugLogMessage(conflict.c_str(), 0, "", 0, kLogModeError);
        if (first->options != m->options)
            DebugLogMessage((std::string("There are conflicting options of the message: ") + m->name).c_str(), 0, "", 0, kLogModeError);
    }
    std::stable_sort(list.begin(), list.end(), [](const MessageIdentifier* x, const MessageIdentifier* y) {
        bool xs = (x->options & MessageIdentifier::kMessageSupportedMask) != 0;
        bool ys = (y->options & MessageIdentifier::kMessageSupportedMask) != 0;
        if (xs != ys)
            return xs;
        return std::strcmp(x->name, y->name) < 0;
    });
    int supported = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        list[i]->index = int32_t(i);
        if (list[i]->options & MessageIdentifier::kMessageSupportedMask)
            ++supported;
    }
    MessageIdentifier::SetSupportedMaskMessageCount(supported);
}

MessageHandler::ClassEntry& MessageHandler::EntryFor(const TypeRecord* classType)
{
    size_t needed = classType->runtimeTypeIndex;
    if (m_BaseType != nullptr && m_BaseType->IsRegistered())
        needed = std::max<size_t>(needed, m_BaseType->runtimeTypeIndex + m_BaseType->descendantCount - 1);
    while (m_Classes.size() < needed + 1)
        m_Classes.push_back(new ClassEntry());
    return *m_Classes[classType->runtimeTypeIndex];
}

void MessageHandler::RegisterMessageCallback(const TypeRecord* classType, const MessageIdentifier& message, MessageCallback callback,
    const TypeRecord* expectedParameter)
{
    if (classType == nullptr || !classType->IsRegistered() || message.index < 0)
        return;
    ClassEntry& e = EntryFor(classType);
    if (e.handlers.size() <= size_t(message.index))
    {
        e.handlers.resize_initialized(message.index + 1, nullptr);
        e.parameterTypes.resize_initialized(message.index + 1, nullptr);
    }
    e.handlers[message.index] = callback;
    e.parameterTypes[message.index] = expectedParameter;
}

void MessageHandler::RegisterAllMessagesCallback(const TypeRecord* classType, MessageCallback generic, CanHandleMessageCallback canHandle)
{
    if (classType == nullptr || !classType->IsRegistered())
        return;
    ClassEntry& e = EntryFor(classType);
    e.genericHandler = generic;
    e.canHandle = canHandle;
}

void MessageHandler::ResolveCallbacks()
{
    for (size_t c = 0; c < m_Classes.size(); ++c)
    {
        const TypeRecord* type = TypeRegistry::GetTypeByRuntimeIndex(uint32_t(c));
        if (type == nullptr)
            continue;
        ClassEntry& e = *m_Classes[c];
        for (const TypeRecord* b = type->base; b != nullptr; b = b->base)
        {
            if (!b->IsRegistered() || b->runtimeTypeIndex >= m_Classes.size())
                continue;
            const ClassEntry& be = *m_Classes[b->runtimeTypeIndex];
            if (e.handlers.size() < be.handlers.size())
            {
                e.handlers.resize_initialized(be.handlers.size(), nullptr);
                e.parameterTypes.resize_initialized(be.handlers.size(), nullptr);
            }
            for (size_t m = 0; m < be.handlers.size(); ++m)
                if (e.handlers[m] == nullptr && be.handlers[m] != nullptr)
                {
                    e.handlers[m] = be.handlers[m];
                    e.parameterTypes[m] = be.parameterTypes[m];
                }
            if (e.genericHandler == nullptr && be.genericHandler != nullptr)
            {
                e.genericHandler = be.genericHandler;
                e.canHandle = be.canHandle;
            }
        }
    }
    const MessageIdentifier::MessageList& list = MessageIdentifier::GetAllMessages();
    m_ClassCount = int32_t(m_Classes.size());
    m_MessageCount = int32_t(list.size());
    m_MessageBits.Resize(0);
    m_MessageBits.Resize(size_t(m_ClassCount) * size_t(m_MessageCount), false);
    for (int32_t c = 0; c < m_ClassCount; ++c)
    {
        const ClassEntry& e = *m_Classes[c];
        for (int32_t m = 0; m < m_MessageCount; ++m)
        {
            const MessageIdentifier& message = *list[m];
            int idx = message.index;
            bool specific = idx >= 0 && size_t(idx) < e.handlers.size() && e.handlers[idx] != nullptr;
            bool handles = specific || (e.genericHandler != nullptr && (message.options & MessageIdentifier::kMessageToScripts));
            if (handles && specific && e.parameterTypes[idx] != nullptr && e.parameterTypes[idx] != message.parameterClass)
            {
                char text[1024];
                snprintf(text, sizeof(text),
                    "The message: %s in the class with type index: %d uses a parameter type that is different from the message's parameter type: %s != %s.",
                    message.name, c, e.parameterTypes[idx]->className, message.parameterClass ? message.parameterClass->className : "null");
                DebugLogMessage(text, 0, "", 0, kLogModeError);
                handles = false;
            }
            m_MessageBits.Set(size_t(idx) * size_t(m_ClassCount) + size_t(c), handles);
        }
    }
}

void MessageHandler::Cleanup()
{
    m_BaseType = nullptr;
    m_MessageBits.Resize(0);
    for (ClassEntry* e : m_Classes)
        delete e;
    m_Classes.clear();
    m_ClassCount = 0;
    m_MessageCount = 0;
}

void MessageHandler::SetMessageEnabled(uint32_t typeIndex, const MessageIdentifier& message, bool enabled)
{
    if (typeIndex < uint32_t(m_ClassCount) && message.index >= 0 && message.index < m_MessageCount)
        m_MessageBits.Set(size_t(message.index) * size_t(m_ClassCount) + typeIndex, enabled);
}

void MessageHandler::HandleMessage(uint32_t typeIndex, Object* receiver, int messageIndex, MessageData* data)
{
    if (typeIndex >= m_Classes.size() || messageIndex < 0)
        return;
    const ClassEntry& e = *m_Classes[typeIndex];
    if (size_t(messageIndex) < e.handlers.size() && e.handlers[messageIndex] != nullptr)
        e.handlers[messageIndex](receiver, messageIndex, data);
    else if (e.genericHandler != nullptr)
        e.genericHandler(receiver, messageIndex, data);
}

bool MessageHandler::WillHandleMessage(uint32_t typeIndex, Object* receiver, const MessageIdentifier& message)
{
    if (typeIndex >= m_Classes.size() || message.index < 0)
        return false;
    const ClassEntry& e = *m_Classes[typeIndex];
    if (size_t(message.index) < e.handlers.size() && e.handlers[message.index] != nullptr)
        return true;
    if (e.genericHandler == nullptr || (message.options & MessageIdentifier::kMessageToScripts) == 0)
        return false;
    if (e.canHandle == nullptr)
        return false;
    MessageData empty;
    return e.canHandle(receiver, message.index, &empty);
}
