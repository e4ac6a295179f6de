#pragma once

#include <cstddef>

// Intrusive lists (audio sources and clips, physics depth lists): circular,
// doubly linked, each node knows its owner, insertion at the tail, unlinking clears the node. A member carries
// one node per list it can be in, so membership costs no allocation and
// removal is O(1).

template<class T>
struct IntrusiveListNode
{
    IntrusiveListNode* prev = nullptr;
    IntrusiveListNode* next = nullptr;
    T* owner = nullptr;

    explicit IntrusiveListNode(T* owner_ = nullptr) : owner(owner_) {}
    ~IntrusiveListNode() { Unlink(); }
    IntrusiveListNode(const IntrusiveListNode&) = delete;
    IntrusiveListNode& operator=(const IntrusiveListNode&) = delete;

    bool IsInList() const { return next != nullptr; }
    void Unlink()
    {
        if (next == nullptr)
            return;
        prev->next = next;
        next->prev = prev;
        prev = next = nullptr;
    }
};

template<class T>
struct IntrusiveList
{
    IntrusiveListNode<T> head;

    IntrusiveList() { head.prev = head.next = &head; }
    ~IntrusiveList() { Clear(); }
    IntrusiveList(const IntrusiveList&) = delete;
    IntrusiveList& operator=(const IntrusiveList&) = delete;

    bool Empty() const { return head.next == &head; }
    // Moves the node to the tail of this list, out of any list it was in.
    void PushBack(IntrusiveListNode<T>& node)
    {
        node.Unlink();
        node.prev = head.prev;
        node.next = &head;
        head.prev->next = &node;
        head.prev = &node;
    }
    // Moves the node to the head of this list, out of any list it was in.
    void PushFront(IntrusiveListNode<T>& node)
    {
        node.Unlink();
        node.prev = &head;
        node.next = head.next;
        head.next->prev = &node;
        head.next = &node;
    }
    IntrusiveListNode<T>* First() { return Empty() ? nullptr : head.next; }
    // Unlinks every member without touching the members' owners.
    void Clear()
    {
        while (!Empty())
            head.next->Unlink();
    }
    // Calls f(owner) on every member; f may unlink the member it is given.
    template<class F>
    void ForEach(F f)
    {
        for (IntrusiveListNode<T>* node = head.next; node != &head;)
        {
            IntrusiveListNode<T>* next = node->next;
            f(*node->owner);
            node = next;
        }
    }
    size_t Count() const
    {
        size_t n = 0;
        for (const IntrusiveListNode<T>* node = head.next; node != &head; node = node->next)
            ++n;
        return n;
    }
};
