// Memory of the director's graphs, playables, outputs, handle slots and port
// records: the `Director` label, each block counted, so that a benchmark or a
// test can see what steady frames allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

void* DirectorAllocate(size_t size, size_t alignment);
void DirectorFree(void* block);
// Blocks taken under the director's label since the process started.
uint64_t GetDirectorAllocationCount();

// A constructor that throws leaves no block behind.
template<class T, class... Args>
T* DirectorNew(Args&&... args)
{
    void* block = DirectorAllocate(sizeof(T), alignof(T));
    try
    {
        return new (block) T(std::forward<Args>(args)...);
    }
    catch (...)
    {
        DirectorFree(block);
        throw;
    }
}
template<class T>
void DirectorDelete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    DirectorFree(object);
}
