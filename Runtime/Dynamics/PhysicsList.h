#pragma once

// The physics manager's intrusive lists (depth lists, interpolated bodies):
// circular and doubly linked, each node knowing its owner, new members at the
// front, unlinking clears the node. Membership costs no allocation.

template<class T>
struct PhysicsListNode
{
    PhysicsListNode* prev = nullptr;
    PhysicsListNode* next = nullptr;
    T* owner = nullptr;

    explicit PhysicsListNode(T* owner_ = nullptr) : owner(owner_) {}
    ~PhysicsListNode() { Unlink(); }
    PhysicsListNode(const PhysicsListNode&) = delete;
    PhysicsListNode& operator=(const PhysicsListNode&) = delete;

    bool IsLinked() const { return next != nullptr; }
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
struct PhysicsList
{
    PhysicsListNode<T> head;

    PhysicsList() { head.prev = head.next = &head; }
    ~PhysicsList() { Clear(); }
    PhysicsList(const PhysicsList&) = delete;
    PhysicsList& operator=(const PhysicsList&) = delete;

    bool Empty() const { return head.next == &head; }
    void PushFront(PhysicsListNode<T>& node)
    {
        node.Unlink();
        node.next = head.next;
        node.prev = &head;
        head.next->prev = &node;
        head.next = &node;
    }
    void Clear()
    {
        while (!Empty())
            head.next->Unlink();
    }
    // f(owner) for every member in order; f may unlink the member it is given.
    template<class F>
    void ForEach(F f)
    {
        for (PhysicsListNode<T>* node = head.next; node != &head;)
        {
            PhysicsListNode<T>* next = node->next;
            f(*node->owner);
            node = next;
        }
    }
};
