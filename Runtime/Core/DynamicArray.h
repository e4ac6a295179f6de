/*
 * Keeps a pointer, a label, a size and a capacity whose top bit tells borrowed memory from owned.
 * Growth goes through reserve or try_reserve, which store a capacity without that bit, so a
 * borrowing array becomes an owning one when it first grows. push_back and emplace_back double the
 * capacity themselves, while the resize functions go through grow_for. Growing and shrinking can
 * move the storage, so pointers, references and iterators taken earlier must not be used
 * afterwards. Indexes and positions are not checked.
 */
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include "Runtime/Allocator/MemoryManager.h"

// Growable array in labelled memory. Elements are moved bytewise when the
// storage grows, so they must not point into themselves. The array may also
// sit on memory it does not own (top bit of m_capacity set): that memory is
// never released and is copied into a block of its own on growth.
template<class T, size_t Align = alignof(T)>
class dynamic_array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;

    explicit dynamic_array(MemLabel label = kMemDynamicArray)
        : m_data(nullptr), m_label(label), m_size(0), m_capacity(0) {}
    // Borrows `size` elements at `data`; nothing is copied until it grows.
    dynamic_array(T* data, size_t size, MemLabel label)
        : m_data(data), m_label(label), m_size(size), m_capacity(size | kExternalBit) {}
    // The copy owns its memory even when the source borrows, and its capacity is exactly the
    // source's size.
    dynamic_array(const dynamic_array& other)
        : m_data(nullptr), m_label(other.m_label), m_size(0), m_capacity(0)
    {
        assign(other.begin(), other.end());
    }
    // The ownership bit travels with the capacity, so borrowed memory stays borrowed. The source
    // ends up empty and keeps its label.
    dynamic_array(dynamic_array&& other) noexcept
        : m_data(other.m_data), m_label(other.m_label), m_size(other.m_size), m_capacity(other.m_capacity)
    {
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
    }
    ~dynamic_array()
    {
        // Borrowed elements belong to their owner, as does their memory.
        if (!owns_data())
            return;
        destroy_range(0, m_size);
        if (m_data)
            FreeMemory(m_data, m_label);
    }

    // Keeps this array's own label, unlike move assignment, which takes the other's.
    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            // Takes the old contents and releases them under the old label when this block ends.
            dynamic_array dead(std::move(*this));
            m_data = other.m_data;
            m_label = other.m_label;
            m_size = other.m_size;
            m_capacity = other.m_capacity;
            other.m_data = nullptr;
            other.m_size = 0;
            other.m_capacity = 0;
        }
        return *this;
    }

    void assign(const T* first, const T* last)
    {
        size_t n = static_cast<size_t>(last - first);
        clear();
        reserve(n);
        for (size_t i = 0; i < n; ++i)
            new (m_data + i) T(first[i]);
        m_size = n;
    }

    void reserve(size_t n)
    {
        if (capacity() >= n)
            return;
        if (!owns_data())
        {
            T* block = static_cast<T*>(AllocateMemory(n * sizeof(T), Align, m_label, 0, __FILE__, __LINE__));
            if (m_size)
                std::memcpy(static_cast<void*>(block), m_data, m_size * sizeof(T));
            m_data = block;
        }
        else
        {
            // An array without storage counts as owning, so its first block is also obtained here,
            // from a null pointer.
            m_data = static_cast<T*>(ReallocateMemory(m_data, n * sizeof(T), Align, m_label, 0, __FILE__, __LINE__));
        }
        // A plain count has the top bit clear, which marks the storage as owned from here on.
        m_capacity = n;
    }

    // Like reserve, but a size that overflows or memory that cannot be had
    // leaves the array as it was and returns false instead of reporting.
    bool try_reserve(size_t n)
    {
        if (capacity() >= n)
            return true;
        // Keeps the byte count from overflowing and the top capacity bit free. With 8-byte
        // elements and a 64-bit size_t the largest count allowed is 2^60 - 1.
        if (n > (~size_t(0) >> 1) / sizeof(T))
            return false;
        T* block;
        if (!owns_data())
        {
            block = static_cast<T*>(AllocateMemory(n * sizeof(T), Align, m_label, kAllowFailure, __FILE__, __LINE__));
            if (block != nullptr && m_size)
                std::memcpy(static_cast<void*>(block), m_data, m_size * sizeof(T));
        }
        else
            block = static_cast<T*>(ReallocateMemory(m_data, n * sizeof(T), Align, m_label, kAllowFailure, __FILE__, __LINE__));
        if (block == nullptr)
            return false;
        m_data = block;
        m_capacity = n;
        return true;
    }

    // New elements are left uninitialised.
    void resize_uninitialized(size_t n, bool exact = false)
    {
        grow_for(n, exact);
        m_size = n;
    }
    void resize_initialized(size_t n, const T& value = T(), bool exact = false)
    {
        if (n > m_size)
        {
            // The value may be an element of this array, so it is copied before grow_for can move
            // the storage.
            T copy(value);
            grow_for(n, exact);
            for (size_t i = m_size; i < n; ++i)
                new (m_data + i) T(copy);
        }
        else
            destroy_range(n, m_size);
        m_size = n;
    }

    void push_back(const T& value)
    {
        if (m_size == capacity())
        {
            // The value may live in this array: copy it before the storage moves.
            T copy(value);
            // Capacities run 0, 1, 2, 4, 8, so appending costs constant time on average.
            reserve(capacity() == 0 ? 1 : 2 * capacity());
            new (m_data + m_size) T(std::move(copy));
        }
        else
            new (m_data + m_size) T(value);
        ++m_size;
    }
    template<class... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_size == capacity())
        {
            // Built before the storage moves, because the arguments may refer to elements of this
            // array.
            T value(std::forward<Args>(args)...);
            reserve(capacity() == 0 ? 1 : 2 * capacity());
            new (m_data + m_size) T(std::move(value));
        }
        else
            new (m_data + m_size) T(std::forward<Args>(args)...);
        return m_data[m_size++];
    }
    // The array must not be empty, or the size would wrap around.
    void pop_back()
    {
        --m_size;
        m_data[m_size].~T();
    }
    // Removes one element, keeping the order of the others.
    iterator erase(iterator position)
    {
        size_t i = static_cast<size_t>(position - m_data);
        m_data[i].~T();
        // Slides the tail down bytewise over the destroyed element, so no constructor or
        // destructor runs for the moved ones. Erasing index 1 of 5 moves 3 elements. The position
        // must be before end().
        std::memmove(static_cast<void*>(m_data + i), m_data + i + 1, (m_size - i - 1) * sizeof(T));
        --m_size;
        return m_data + i;
    }
    void clear()
    {
        destroy_range(0, m_size);
        m_size = 0;
    }

    void shrink_to_fit()
    {
        // Borrowed memory cannot be resized here, so it is left alone.
        if (!owns_data() || capacity() == m_size)
            return;
        if (m_size == 0)
        {
            FreeMemory(m_data, m_label);
            m_data = nullptr;
        }
        else
            m_data = static_cast<T*>(ReallocateMemory(m_data, m_size * sizeof(T), Align, m_label, 0, __FILE__, __LINE__));
        m_capacity = m_size;
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_t capacity() const { return m_capacity & ~kExternalBit; }
    bool owns_data() const { return (m_capacity & kExternalBit) == 0; }
    MemLabel get_memory_label() const { return m_label; }

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    iterator begin() { return m_data; }
    iterator end() { return m_data + m_size; }
    const_iterator begin() const { return m_data; }
    const_iterator end() const { return m_data + m_size; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }

private:
    // Borrowing 5 elements stores 5 with this bit set; capacity() still gives 5, and the next
    // push_back copies them into an owned block for 10.
    static const size_t kExternalBit = size_t(1) << (sizeof(size_t) * 8 - 1);

    // Grows to at least double unless an exact size is asked for. From a capacity of 8, n = 10
    // gives 16, or 10 when exact, and n = 20 gives 20.
    void grow_for(size_t n, bool exact)
    {
        size_t cap = capacity();
        if (n > cap)
            reserve(exact || n >= 2 * cap ? n : 2 * cap);
    }
    // Covers first up to but not including last, and leaves m_size to the caller.
    void destroy_range(size_t first, size_t last)
    {
        if (!std::is_trivially_destructible<T>::value)
            for (size_t i = first; i < last; ++i)
                m_data[i].~T();
    }

    T* m_data;
    MemLabel m_label;
    size_t m_size;
    size_t m_capacity;
};
