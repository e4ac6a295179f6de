#pragma once

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Core/DynamicArray.h"

class Object;

// Two-way links between the lists of objects that use each other (a motion and
// the controllers that play it): a change on one side reaches every linked
// list's owner as a message, and neither side keeps a link the other dropped.
class UserList
{
public:
    explicit UserList(Object* owner, MemLabel label = kMemDynamicArray) : m_Owner(owner), m_Links(label) {}
    ~UserList() { Clear(); }
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    // Links both ways; linking twice keeps one link.
    void AddUser(UserList& other);
    void RemoveUser(UserList& other);
    // Unlinks every link on both sides.
    void Clear();
    void Reserve(size_t count) { m_Links.reserve(count); }

    // Delivers to the owner of every linked list whose class handles the
    // message, last link first; a receiver may unlink itself (or others) meanwhile.
    void SendMessage(const MessageIdentifier& message, MessageData data = MessageData());

    Object* GetOwner() const { return m_Owner; }
    size_t size() const { return m_Links.size(); }
    UserList* GetLink(size_t i) const { return m_Links[i]; }
    bool IsLinkedTo(const UserList& other) const;

private:
    void Unlink(const UserList& other);

    Object* m_Owner;
    dynamic_array<UserList*> m_Links;
};
