/*
 * Defines the engine's message descriptors as globals, each adding itself to one shared list while
 * it is constructed, and gives access to that list by index.
 */
#include "Runtime/BaseClasses/MessageIdentifier.h"

namespace
{
    MessageIdentifier::MessageList* s_Messages = nullptr;
    int s_SupportedMaskCount = 0;
}

MessageIdentifier::MessageIdentifier(const char* name_, int options_, const TypeRecord* parameterClass_, const char* parameterTypeName_)
    : name(name_), parameterTypeName(parameterTypeName_), index(-1), parameterClass(parameterClass_), options(options_)
{
    GetAllMessages().push_back(this);
}

MessageIdentifier::MessageList& MessageIdentifier::GetAllMessages()
{
    // Created on first use, because identifiers are constructed during static initialization, in
    // whatever order the globals run.
    if (s_Messages == nullptr)
        s_Messages = new MessageList(kMemDynamicArray);
    return *s_Messages;
}

const MessageIdentifier* MessageIdentifier::GetMessageByIndex(int i)
{
    MessageList& list = GetAllMessages();
    return i >= 0 && size_t(i) < list.size() ? list[i] : nullptr;
}

int MessageIdentifier::GetSupportedMaskMessageCount()
{
    return s_SupportedMaskCount;
}

void MessageIdentifier::SetSupportedMaskMessageCount(int count)
{
    s_SupportedMaskCount = count;
}

void MessageIdentifier::ReleaseMessageList()
{
    // The list holds pointers to identifiers it does not own, so deleting it leaves them
    // untouched.
    delete s_Messages;
    s_Messages = nullptr;
}

#define VR_DEFINE_MESSAGE(name, options, parameter, typeName) MessageIdentifier k##name(#name, options, parameter, typeName);
VR_ENGINE_MESSAGES(VR_DEFINE_MESSAGE)
#undef VR_DEFINE_MESSAGE
