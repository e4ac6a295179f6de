#pragma once

#include <cstddef>

// The audio module's intrusive lists: circular, doubly linked, each node knows
// its owner, insertion at the tail, unlinking clears the node. A member carries
// one node per list it can be in, so membership costs no allocation and
// removal is O(1).

template<class T>
struct AudioListNode
{
    AudioListNode* prev = nullptr;
    AudioListNode* next = nullptr;
    T* owner = nullptr;

    explicit AudioListNode(T* owner_ = nullptr) : owner(owner_) {}
    ~AudioListNode() { Unlink(); }
    AudioListNode(const AudioListNode&) = delete;
    AudioListNode& operator=(const AudioListNode&) = delete;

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
struct AudioList
{
    AudioListNode<T> head;

    AudioList() { head.prev = head.next = &head; }
    ~AudioList() { Clear(); }
    AudioList(const AudioList&) = delete;
    AudioList& operator=(const AudioList&) = delete;

    bool Empty() const { return head.next == &head; }
    // Moves the node to the tail of this list, out of any list it was in.
    void PushBack(AudioListNode<T>& node)
    {
        node.Unlink();
        node.prev = head.prev;
        node.next = &head;
        head.prev->next = &node;
        head.prev = &node;
    }
    // Moves the node to the head of this list, out of any list it was in.
    void PushFront(AudioListNode<T>& node)
    {
        node.Unlink();
        node.prev = &head;
        node.next = head.next;
        head.next->prev = &node;
        head.next = &node;
    }
    AudioListNode<T>* First() { return Empty() ? nullptr : head.next; }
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
        for (AudioListNode<T>* node = head.next; node != &head;)
        {
            AudioListNode<T>* next = node->next;
            f(*node->owner);
            node = next;
        }
    }
    size_t Count() const
    {
        size_t n = 0;
        for (const AudioListNode<T>* node = head.next; node != &head; node = node->next)
            ++n;
        return n;
    }
};
