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

template<class T, class... Args>
T* DirectorNew(Args&&... args)
{
    return new (DirectorAllocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
}
template<class T>
void DirectorDelete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    DirectorFree(object);
}
