/*
 * Defines a string that keeps short texts inside the object, longer ones on the heap under a
 * memory label, and can also borrow memory it does not own. The data pointer and the capacity
 * together tell which form is in use, and every member relies on that pair. Reading works on all
 * three forms directly, while mutable access first turns a borrowed text into the string's own.
 * The label is set at construction and picks where later allocations are made; assignment changes
 * the text but not the label.
 */
#pragma once

#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <type_traits>
#include "Runtime/Allocator/MemoryManager.h"

namespace core
{
// Storage of an engine string: inline (data null, up to 15 characters in the
// buffer), owned (data non-null, capacity non-zero) or external (data
// non-null, capacity 0: someone else's memory, copied on the first change).
template<class CharT>
struct StringStorageDefault
{
    // One character of the 16 bytes is kept for the terminator: 15 remain for `char`, 7 for a
    // two-byte type.
    enum { kInlineCapacity = 16 / sizeof(CharT) - 1 };

    CharT* m_data;
    // Which member is valid depends on `m_data`: null means the buffer, non-null the capacity.
    // Test the pointer before reading the capacity, or text bytes are taken for a number.
    union
    {
        size_t m_capacity;
        CharT m_buffer[kInlineCapacity + 1];
    };
    size_t m_size;
    MemLabel m_label;
};

// Private inheritance keeps the raw fields out of reach, since changing one alone would break the
// link between pointer, capacity and size.
template<class CharT, class Storage = StringStorageDefault<CharT> >
class basic_string : private Storage
{
public:
    typedef CharT value_type;
    typedef size_t size_type;
    typedef CharT* iterator;
    typedef const CharT* const_iterator;
    static constexpr size_t npos = static_cast<size_t>(-1);

    basic_string() { init(kMemString); }
    explicit basic_string(MemLabel label) { init(label); }
    basic_string(const CharT* text) { init(kMemString); assign(text, length_of(text)); }
    basic_string(const CharT* text, MemLabel label) { init(label); assign(text, length_of(text)); }
    basic_string(const CharT* text, size_t length, MemLabel label = kMemString) { init(label); assign(text, length); }
    basic_string(const std::basic_string<CharT>& text, MemLabel label);
    // The fields must be valid before the assignment, which reads them to see whether there is
    // storage to reuse or free.
    basic_string(const basic_string& other) { init(other.m_label); *this = other; }
    // Takes over the other's storage (the label comes along, as in a copy); the other is left empty.
    basic_string(basic_string&& other) noexcept
    {
        // Copying the fields also carries inline characters, as the buffer is one of them.
        static_cast<Storage&>(*this) = static_cast<const Storage&>(other);
        // Resets without freeing: the block now belongs to this string, and two owners would free
        // it twice.
        other.init(other.m_label);
    }
    ~basic_string();

    // A string over memory it does not own: nothing is copied.
    static basic_string create_external(const CharT* text, size_t length, MemLabel label = kMemString)
    {
        basic_string s(label);
        s.assign_external(text, length);
        return s;
    }

    basic_string& operator=(const basic_string& other);
    // Steals heap storage only under the same label: the target keeps its label.
    basic_string& operator=(basic_string&& other) noexcept
    {
        if (this != &other && this->m_label == other.m_label && other.m_data != nullptr && other.m_capacity != 0)
        {
            // Our own block must be freed before its pointer is overwritten.
            release_owned();
            static_cast<Storage&>(*this) = static_cast<const Storage&>(other);
            other.init(other.m_label);
            return *this;
        }
        // Inline, external or differently labelled sources are copied, and the source then keeps
        // its contents.
        return *this = static_cast<const basic_string&>(other);
    }
    basic_string& operator=(const CharT* text) { return assign(text, length_of(text)); }

    basic_string& assign(const CharT* text, size_t length);
    basic_string& assign(const CharT* text) { return assign(text, length_of(text)); }
    basic_string& assign_external(const CharT* text, size_t length);
    basic_string& append(const CharT* text, size_t length);
    basic_string& append(const CharT* text) { return append(text, length_of(text)); }
    basic_string& append(const basic_string& other) { return append(other.c_str(), other.size()); }
    basic_string& operator+=(const basic_string& other) { return append(other.c_str(), other.size()); }
    basic_string& operator+=(const CharT* text) { return append(text); }
    // The character is taken by value, so `s += s[0]` still works when appending moves the
    // storage.
    basic_string& operator+=(CharT c) { return append(&c, 1); }
    void push_back(CharT c) { append(&c, 1); }

    void resize(size_t n, bool grow = false);
    void reserve(size_t n);
    void ensure_owned(size_t capacity);
    // Keeps a heap block for reuse; an external string lets go of its memory and becomes inline.
    void clear() { resize(0); }
    void swap(basic_string& other);

    basic_string substr(size_t position, size_t count = npos) const;
    size_t find(const CharT* characters, size_t position, size_t count) const;
    size_t find(const CharT* characters, size_t position = 0) const { return find(characters, position, length_of(characters)); }
    size_t find(CharT c, size_t position = 0) const { return find(&c, position, 1); }
    size_t find_first_not_of(const CharT* set, size_t position = 0) const;
    size_t find_last_not_of(const CharT* set, size_t position = npos) const;

    bool operator==(const basic_string& other) const
    {
        // Comparing sizes first keeps `memcmp` inside both strings, and zero characters within the
        // text take part in the comparison.
        return size() == other.size() && std::memcmp(c_str(), other.c_str(), size() * sizeof(CharT)) == 0;
    }
    bool operator!=(const basic_string& other) const { return !(*this == other); }
    bool operator==(const CharT* text) const
    {
        // The text ends at its first zero, so a string with a zero inside never equals it.
        size_t n = length_of(text);
        return size() == n && std::memcmp(c_str(), text, n * sizeof(CharT)) == 0;
    }

    const CharT* c_str() const { return this->m_data ? this->m_data : this->m_buffer; }
    const CharT* data() const { return c_str(); }
    size_t size() const { return this->m_size; }
    size_t length() const { return this->m_size; }
    bool empty() const { return this->m_size == 0; }
    size_t capacity() const;
    MemLabel get_memory_label() const { return this->m_label; }
    // Inline counts as owned; the capacity is read only once the pointer is known to be non-null.
    bool owns_data() const { return this->m_data == nullptr || this->m_capacity != 0; }
    bool is_external() const { return !owns_data(); }
    bool is_inline() const { return this->m_data == nullptr; }

    // Mutable access makes an external string the string's own first.
    iterator begin();
    // Going through `begin` means an external string is already copied, so both iterators point
    // into the same storage.
    iterator end() { return begin() + size(); }
    const_iterator begin() const { return c_str(); }
    const_iterator end() const { return c_str() + size(); }
    // On a non-const external string even a read through this makes a copy; the const overload
    // does not.
    CharT& operator[](size_t i) { return begin()[i]; }
    const CharT& operator[](size_t i) const { return c_str()[i]; }

    static basic_string ConcatString(const basic_string& a, const basic_string& b);
    static basic_string ConcatCString(const basic_string& a, const CharT* b);

private:
    // Sets an empty inline string and frees nothing, so it is meant for fresh fields or ones whose
    // block has been handed over.
    void init(MemLabel label)
    {
        this->m_data = nullptr;
        this->m_buffer[0] = 0;
        this->m_size = 0;
        this->m_label = label;
    }
    // Reads the first character at once, so the text must be non-null and end with a zero.
    static size_t length_of(const CharT* text)
    {
        const CharT* end = text;
        while (*end)
            ++end;
        return static_cast<size_t>(end - text);
    }
    // Does not check for borrowed memory: callers must have made the string its own before writing
    // through this.
    CharT* mutable_chars() { return this->m_data ? this->m_data : this->m_buffer; }
    void release_owned();
    CharT* allocate_chars(size_t capacity);
};

template<class CharT, class Storage>
inline bool operator==(const CharT* text, const basic_string<CharT, Storage>& s) { return s == text; }

// The string's ordering for sorted containers: byte-wise, shorter first on a common prefix.
template<class CharT, class Storage>
inline bool operator<(const basic_string<CharT, Storage>& a, const basic_string<CharT, Storage>& b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    const CharT* pa = a.c_str();
    const CharT* pb = b.c_str();
    // Characters are compared as unsigned, so bytes from 0x80 up sort after ASCII even where
    // `char` is signed: "z" (0x7A) comes before a string starting with 0xC3.
    for (size_t i = 0; i < n; ++i)
        if (pa[i] != pb[i])
            return static_cast<typename std::make_unsigned<CharT>::type>(pa[i]) < static_cast<typename std::make_unsigned<CharT>::type>(pb[i]);
    return a.size() < b.size();
}

// The larger members are defined in the source file and instantiated there for `char` only;
// another character type needs its own instantiation beside it.
extern template class basic_string<char, StringStorageDefault<char> >;

typedef basic_string<char, StringStorageDefault<char> > string;
}

void ToLowerInPlace(core::string& s);
