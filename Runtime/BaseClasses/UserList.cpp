/*
 * Edits both ends of a link together, so a list that is cleared or destroyed leaves no pointer to
 * itself in the lists it was linked to. SendMessage walks the links and passes the message to each
 * owner whose class has a callback for it.
 */
#include "Runtime/BaseClasses/UserList.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Object.h"

bool UserList::IsLinkedTo(const UserList& other) const
{
    for (UserList* link : m_Links)
        if (link == &other)
            return true;
    return false;
}

void UserList::AddUser(UserList& other)
{
    if (&other == this || IsLinkedTo(other))
        return;
    m_Links.push_back(&other);
    other.m_Links.push_back(this);
}

void UserList::Unlink(const UserList& other)
{
    for (size_t i = 0; i < m_Links.size(); ++i)
        if (m_Links[i] == &other)
        {
            // In order, so that a walk from the back visits no link twice.
            m_Links.erase(m_Links.begin() + i);
            return;
        }
}

void UserList::RemoveUser(UserList& other)
{
    Unlink(other);
    other.Unlink(*this);
}

void UserList::Clear()
{
    // Unlink edits the far list and leaves m_Links alone, so this loop can walk it.
    for (UserList* link : m_Links)
        link->Unlink(*this);
    m_Links.clear();
}

void UserList::SendMessage(const MessageIdentifier& message, MessageData data)
{
    MessageHandler& handler = GetMessageHandler();
    // Walking from the back keeps the cursor valid when the current receiver unlinks itself:
    // erasing entry 3 shifts only entries already visited.
    for (size_t i = m_Links.size(); i-- > 0;)
    {
        // A receiver may have removed links behind the cursor.
        if (i >= m_Links.size())
            continue;
        Object* receiver = m_Links[i]->m_Owner;
        if (receiver == nullptr)
            continue;
        const uint32_t typeIndex = receiver->GetRuntimeTypeIndex();
        // Receivers share this one copy of the data, so a change made by one is seen by the next.
        if (handler.HasMessageCallback(typeIndex, message))
            handler.HandleMessage(typeIndex, receiver, message.index, &data);
    }
}
