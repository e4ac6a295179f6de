// An unbounded queue for exactly one producer thread and one consumer
// thread. Consumed nodes go back to the producer, so once the consumer keeps
// up no push allocates. Nodes come from the transport's memory label.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "Runtime/Allocator/MemoryManager.h"

template<class T>
class SpscQueue
{
    static_assert(sizeof(T) <= sizeof(void*), "a node holds one machine word of value");

public:
    SpscQueue()
    {
        Node* stub = NewNode();
        m_Head.store(stub, std::memory_order_relaxed);
        m_Tail = m_FirstFree = m_NextFree = stub;
    }
    ~SpscQueue()
    {
        // Every node from the oldest reusable one to the tail is still linked.
        for (Node* node = m_NextFree; node != nullptr;)
        {
            Node* next = node->next.load(std::memory_order_relaxed);
            FreeMemory(node, kMemVova);
            node = next;
        }
    }
    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    // Producer. False when no node could be had.
    bool Push(T value)
    {
        Node* node = TakeFreeNode();
        if (node == nullptr)
            return false;
        node->next.store(nullptr, std::memory_order_relaxed);
        node->value = value;
        m_Size.fetch_add(1, std::memory_order_relaxed);
        m_Tail->next.store(node, std::memory_order_release);
        m_Tail = node;
        return true;
    }

    // Consumer.
    std::optional<T> Pop()
    {
        Node* head = m_Head.load(std::memory_order_relaxed);
        Node* next = head->next.load(std::memory_order_acquire);
        if (next == nullptr)
            return std::nullopt;
        const T value = next->value;
        // Publishing the new head hands the old one back to the producer.
        m_Head.store(next, std::memory_order_release);
        m_Size.fetch_sub(1, std::memory_order_relaxed);
        return value;
    }

    int32_t GetSize() const { return m_Size.load(std::memory_order_relaxed); }
    // Nodes allocated so far (the producer's count).
    uint32_t GetNodeCount() const { return m_NodeCount; }

private:
    struct alignas(16) Node
    {
        std::atomic<Node*> next;
        T value;
    };
    static_assert(sizeof(Node) == 16, "two machine words");

    Node* NewNode()
    {
        void* memory = AllocateMemory(sizeof(Node), alignof(Node), kMemVova);
        if (memory == nullptr)
            return nullptr;
        ++m_NodeCount;
        Node* node = new (memory) Node();
        node->next.store(nullptr, std::memory_order_relaxed);
        return node;
    }

    Node* TakeFreeNode()
    {
        if (m_NextFree == m_FirstFree)
            m_FirstFree = m_Head.load(std::memory_order_acquire);
        if (m_NextFree == m_FirstFree)
        {
            Node* node = NewNode();
            if (node == nullptr)
                return nullptr;
            return node;
        }
        Node* node = m_NextFree;
        m_NextFree = node->next.load(std::memory_order_relaxed);
        return node;
    }

    // Consumer's side.
    alignas(64) std::atomic<Node*> m_Head;
    // Producer's side.
    alignas(64) Node* m_Tail;
    Node* m_FirstFree;
    Node* m_NextFree;
    uint32_t m_NodeCount = 0;
    alignas(64) std::atomic<int32_t> m_Size{0};
};
