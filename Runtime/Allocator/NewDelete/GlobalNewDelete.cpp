// The global operator new and delete sent through the NewDelete label. Only
// programs that link the Runtime_Allocator_NewDelete object library get them.
#include <cstddef>
#include <new>

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
// Turns a null result into std::bad_alloc, since the throwing forms of operator new may not return
// null. A request for 0 bytes is raised to 4.
void* NewThrowing(size_t size, size_t alignment, const char* file)
{
    // The operator cannot know its caller, so file carries the operator's name and line is 0 in an
    // out-of-memory report.
    void* ptr = AllocateMemory(size == 0 ? 4 : size, alignment, kMemNewDelete, kAllocateOptionNone, file, 0);
    if (ptr == nullptr)
        throw std::bad_alloc();
    return ptr;
}

// Null goes straight back to the caller. Being noexcept, an exception escaping from here would end
// the program.
void* NewNothrow(size_t size, size_t alignment, const char* file) noexcept
{
    return AllocateMemory(size, alignment, kMemNewDelete, kAllocateOptionNone, file, 0);
}
}

void* operator new(size_t size) { return NewThrowing(size, 16, "Overloaded New"); }
void* operator new[](size_t size) { return NewThrowing(size, 16, "Overloaded New[]"); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return NewNothrow(size, 16, "Overloaded New"); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return NewNothrow(size, 16, "Overloaded New[]"); }
// The compiler picks the align_val_t forms for over-aligned types: an alignas(64) type arrives
// here with alignment 64 instead of the fixed 16 used above.
void* operator new(size_t size, std::align_val_t alignment) { return NewThrowing(size, static_cast<size_t>(alignment), "Overloaded New"); }
void* operator new[](size_t size, std::align_val_t alignment) { return NewThrowing(size, static_cast<size_t>(alignment), "Overloaded New[]"); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return NewNothrow(size, static_cast<size_t>(alignment), "Overloaded New"); }
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return NewNothrow(size, static_cast<size_t>(alignment), "Overloaded New[]"); }

// Each delete form ends in the same call, and its label must stay the one used by NewThrowing and
// NewNothrow.
void operator delete(void* ptr) noexcept { FreeMemory(ptr, kMemNewDelete); }
void operator delete[](void* ptr) noexcept { FreeMemory(ptr, kMemNewDelete); }
// The size is ignored and could not be relied on as the block size: operator new(0) requests 4
// bytes.
void operator delete(void* ptr, size_t) noexcept { FreeMemory(ptr, kMemNewDelete); }
void operator delete[](void* ptr, size_t) noexcept { FreeMemory(ptr, kMemNewDelete); }
// The nothrow forms run when a constructor throws inside new (std::nothrow).
void operator delete(void* ptr, const std::nothrow_t&) noexcept { FreeMemory(ptr, kMemNewDelete); }
void operator delete[](void* ptr, const std::nothrow_t&) noexcept { FreeMemory(ptr, kMemNewDelete); }
void operator delete(void* ptr, std::align_val_t) noexcept { FreeMemory(ptr, kMemNewDelete); }
void operator delete[](void* ptr, std::align_val_t) noexcept { FreeMemory(ptr, kMemNewDelete); }
void operator delete(void* ptr, size_t, std::align_val_t) noexcept { FreeMemory(ptr, kMemNewDelete); }
void operator delete[](void* ptr, size_t, std::align_val_t) noexcept { FreeMemory(ptr, kMemNewDelete); }
void operator delete(void* ptr, std::align_val_t, const std::nothrow_t&) noexcept { FreeMemory(ptr, kMemNewDelete); }
void operator delete[](void* ptr, std::align_val_t, const std::nothrow_t&) noexcept { FreeMemory(ptr, kMemNewDelete); }
