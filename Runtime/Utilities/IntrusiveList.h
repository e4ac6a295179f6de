#pragma once

#include <cstddef>

// The engine's one intrusive list (game objects, behaviours, coroutines, the
// director's graphs, audio, physics): circular and doubly linked, each node
// knows its owner, and unlinking clears the node. A member carries one node
// per list it can be in, so membership costs no allocation and removal is O(1).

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
    IntrusiveListNode<T>* First() const { return Empty() ? nullptr : head.next; }
    // The member after `node` (a member of this list), or null at the end.
    IntrusiveListNode<T>* Next(const IntrusiveListNode<T>& node) const
    {
        return node.next == &head ? nullptr : node.next;
    }
    // Owner-level walking: the first member's owner, and the owner after `node`.
    T* Front() const { return Empty() ? nullptr : head.next->owner; }
    T* After(const IntrusiveListNode<T>& node) const
    {
        IntrusiveListNode<T>* next = Next(node);
        return next == nullptr ? nullptr : next->owner;
    }
    // Moves every member of `other` to the tail of this list, keeping their order.
    void SpliceBack(IntrusiveList& other)
    {
        if (other.Empty())
            return;
        IntrusiveListNode<T>* first = other.head.next;
        IntrusiveListNode<T>* last = other.head.prev;
        other.head.prev = other.head.next = &other.head;
        first->prev = head.prev;
        last->next = &head;
        head.prev->next = first;
        head.prev = last;
    }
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
