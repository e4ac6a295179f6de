// The director's intrusive lists (graphs on the manager's playing and stopped
// lists, playables and outputs on their graph's): circular and doubly linked,
// so moving an element between lists costs no allocation.
#pragma once

#include <cstddef>

class ListElement
{
public:
    ListElement() = default;
    ~ListElement() { RemoveFromList(); }
    ListElement(const ListElement&) = delete;
    ListElement& operator=(const ListElement&) = delete;

    bool IsInList() const { return m_Next != nullptr; }
    void RemoveFromList()
    {
        if (m_Next == nullptr)
            return;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = m_Next = nullptr;
    }

private:
    template<class T>
    friend class DirectorList;
    ListElement* m_Prev = nullptr;
    ListElement* m_Next = nullptr;
};

// T derives from ListElement.
template<class T>
class DirectorList
{
public:
    DirectorList() { m_Root.m_Prev = m_Root.m_Next = &m_Root; }
    ~DirectorList() { Clear(); }
    DirectorList(const DirectorList&) = delete;
    DirectorList& operator=(const DirectorList&) = delete;

    bool Empty() const { return m_Root.m_Next == &m_Root; }
    // Moves the element to the end of this list, out of any list it was in.
    void PushBack(T& element)
    {
        ListElement& e = element;
        e.RemoveFromList();
        e.m_Prev = m_Root.m_Prev;
        e.m_Next = &m_Root;
        m_Root.m_Prev->m_Next = &e;
        m_Root.m_Prev = &e;
    }
    T* First() const { return Empty() ? nullptr : static_cast<T*>(m_Root.m_Next); }
    // The element after `element`, or null at the end.
    T* Next(const T& element) const
    {
        const ListElement* next = static_cast<const ListElement&>(element).m_Next;
        return next == &m_Root ? nullptr : static_cast<T*>(const_cast<ListElement*>(next));
    }
    void Clear()
    {
        while (!Empty())
            m_Root.m_Next->RemoveFromList();
    }
    size_t Count() const
    {
        size_t n = 0;
        for (const ListElement* e = m_Root.m_Next; e != &m_Root; e = e->m_Next)
            ++n;
        return n;
    }

private:
    ListElement m_Root;
};
