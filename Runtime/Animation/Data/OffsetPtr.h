#pragma once

#include <cstddef>
#include <cstdint>

namespace animation
{
// A self-relative pointer: the target lies at the offset field's address plus
// the offset; 0 means no target. Records holding one stay valid only while they
// move as one block with everything they point to; copying a record alone
// copies the number, not the target. 8 bytes, aligned to 8 inside records.
template<class T>
struct OffsetPtr
{
    int64_t offset = 0;

    T* Get() const
    {
        return offset == 0 ? nullptr : reinterpret_cast<T*>(reinterpret_cast<intptr_t>(&offset) + static_cast<intptr_t>(offset));
    }
    void Set(T* target) { offset = target ? reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(&offset) : 0; }
    bool IsNull() const { return offset == 0; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    T& operator[](size_t i) const { return Get()[i]; }
};
} // namespace animation
