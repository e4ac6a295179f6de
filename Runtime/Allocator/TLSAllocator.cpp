/*
 * Forwards each allocation call to the allocator bound to the calling thread, and adds up the
 * sizes of all threads' allocators. ThreadInitialize must run on a thread before it can allocate,
 * and ThreadCleanup ends the binding. The thread-local s_Current needs no lock, while the shared
 * table m_Allocators is read and changed under TableMutex. A block must be given back on the
 * thread that made it, because the allocator is chosen by thread and not by pointer.
 */
#include "Runtime/Allocator/TLSAllocator.h"

#include <atomic>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
std::atomic<int> s_InstanceCount{0};

// Guards the table of live threads' allocators; made on first use so that it
// exists whatever the order of static construction, and never destroyed:
// worker threads that are not joined at exit may still take it.
Mutex& TableMutex()
{
    static Mutex* mutex = new Mutex();
    return *mutex;
}
}

template<class Alloc>
TLSAllocator<Alloc>::TLSAllocator(const char* name)
    : BaseAllocator(name)
{
    // fetch_add returns the count before this instance, so the first one sees 0. A further
    // instance is reported but still built.
    if (s_InstanceCount.fetch_add(1) != 0)
        LogError("Only one instance of the TLS allocator is allowed because of TLS implementation", __LINE__);
    for (Alloc*& entry : m_Allocators)
        entry = nullptr;
}

template<class Alloc>
TLSAllocator<Alloc>::~TLSAllocator()
{
    s_InstanceCount.fetch_sub(1);
}

template<class Alloc>
void* TLSAllocator<Alloc>::Allocate(size_t size, size_t alignment)
{
    Alloc* allocator = s_Current;
    // The qualified call names Alloc's own version and skips virtual dispatch. A thread without an
    // allocator gets null.
    return allocator != nullptr ? allocator->Alloc::Allocate(size, alignment) : nullptr;
}

template<class Alloc>
void* TLSAllocator<Alloc>::Reallocate(void* ptr, size_t size, size_t alignment)
{
    Alloc* allocator = s_Current;
    return allocator != nullptr ? allocator->Alloc::Reallocate(ptr, size, alignment) : nullptr;
}

template<class Alloc>
bool TLSAllocator<Alloc>::TryDeallocate(void* ptr)
{
    Alloc* allocator = s_Current;
    if (allocator == nullptr)
        return false;
    allocator->Alloc::Deallocate(ptr);
    return true;
}

template<class Alloc>
void TLSAllocator<Alloc>::Deallocate(void* ptr)
{
    if (Alloc* allocator = s_Current)
        allocator->Alloc::Deallocate(ptr);
}

template<class Alloc>
bool TLSAllocator<Alloc>::Contains(const void* ptr)
{
    Alloc* allocator = s_Current;
    return allocator != nullptr && allocator->Alloc::Contains(ptr);
}

template<class Alloc>
size_t TLSAllocator<Alloc>::GetPtrSize(const void* ptr)
{
    Alloc* allocator = s_Current;
    return allocator != nullptr ? allocator->Alloc::GetPtrSize(ptr) : 0;
}

template<class Alloc>
bool TLSAllocator<Alloc>::IsAssigned() const
{
    return s_Current != nullptr;
}

// Under the table lock: a thread may be tearing its allocator down meanwhile.
template<class Alloc>
size_t TLSAllocator<Alloc>::SumOverThreads(size_t (BaseAllocator::*counter)() const) const
{
    Mutex::AutoLock lock(TableMutex());
    size_t sum = 0;
    for (Alloc* allocator : m_Allocators)
    {
        // A call through the member pointer stays virtual, so an override such as StackAllocator's
        // book-keeping size is the one that runs.
        if (allocator != nullptr)
            sum += (allocator->*counter)();
    }
    return sum;
}

template<class Alloc>
size_t TLSAllocator<Alloc>::GetAllocatedMemorySize() const
{
    return SumOverThreads(&BaseAllocator::GetAllocatedMemorySize);
}

template<class Alloc>
size_t TLSAllocator<Alloc>::GetReservedMemorySize() const
{
    return SumOverThreads(&BaseAllocator::GetReservedMemorySize);
}

template<class Alloc>
size_t TLSAllocator<Alloc>::GetBookKeepingMemorySize() const
{
    return SumOverThreads(&BaseAllocator::GetBookKeepingMemorySize);
}

template<class Alloc>
void TLSAllocator<Alloc>::ThreadInitialize(BaseAllocator* allocator)
{
    Alloc* own = static_cast<Alloc*>(allocator);
    s_Current = own;
    Mutex::AutoLock lock(TableMutex());
    for (Alloc*& entry : m_Allocators)
    {
        // Takes the first empty slot. With all 128 taken the thread still uses its allocator, but
        // the sums leave it out.
        if (entry == nullptr)
        {
            entry = own;
            return;
        }
    }
}

template<class Alloc>
void TLSAllocator<Alloc>::ThreadCleanup()
{
    Alloc* allocator = s_Current;
    if (allocator == nullptr)
        return;
    // The binding goes first and the table entry next, so that when the destructor runs neither
    // this thread nor a sum made by another can reach the allocator.
    s_Current = nullptr;
    {
        Mutex::AutoLock lock(TableMutex());
        for (Alloc*& entry : m_Allocators)
        {
            if (entry == allocator)
                entry = nullptr;
        }
    }
    // The allocator must lie in memory taken under kMemManager, because it is destroyed in place
    // and its memory freed under that label.
    allocator->~Alloc();
    FreeMemory(allocator, kMemManager);
}

template<class Alloc>
void TLSAllocator<Alloc>::FrameMaintenance(bool cleanup)
{
    if (Alloc* allocator = s_Current)
        allocator->FrameMaintenance(cleanup);
}

// The member bodies are in this source file, so each Alloc in use needs its instantiation here.
template class TLSAllocator<StackAllocator>;
