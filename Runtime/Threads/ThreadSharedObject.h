#pragma once

#include <atomic>

// A reference-counted record shared between threads (the render thread, job
// workers). The count starts at 1; the last release destroys the object on
// whichever thread drops it. Writers test RefCount() == 1 to know they hold the
// only reference before changing the record in place (copy-on-write).
class ThreadSharedObject
{
public:
    ThreadSharedObject() = default;
    // A copy is a new object with one reference of its own.
    ThreadSharedObject(const ThreadSharedObject&) {}
    ThreadSharedObject& operator=(const ThreadSharedObject&) { return *this; }
    virtual ~ThreadSharedObject() {}

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    // Destroys the object when the last reference goes.
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
            delete this;
    }
    int RefCount() const { return m_RefCount.load(std::memory_order_acquire); }

private:
    std::atomic<int> m_RefCount{ 1 };
};

// `p` made its holder's own before a change: an object others still hold is
// replaced by a copy with one reference (copy on write).
template<class T>
T& UnshareThreadShared(T*& p)
{
    if (p->RefCount() != 1)
    {
        T* own = new T(*p);
        p->Release();
        p = own;
    }
    return *p;
}
