/*
 * Implements changing, growing and searching a string whose characters may be inline, on the heap
 * or borrowed. Code that writes first brings the text into storage the string owns, then sets the
 * characters, the terminator and the size. `append` leaves room-making to `resize`, which decides
 * how far to grow and calls `ensure_owned` to move the text. Copying a borrowed string borrows
 * again, so the memory behind it must outlive every such copy.
 */
#include "Runtime/Core/String.h"

#include <string>

namespace core
{
template<class CharT, class Storage>
basic_string<CharT, Storage>::basic_string(const std::basic_string<CharT>& text, MemLabel label)
{
    init(label);
    assign(text.data(), text.size());
}

template<class CharT, class Storage>
basic_string<CharT, Storage>::~basic_string()
{
    release_owned();
}

// For an external string this is its size, so any longer request goes through `ensure_owned` and
// gets real storage.
template<class CharT, class Storage>
size_t basic_string<CharT, Storage>::capacity() const
{
    if (this->m_data == nullptr)
        return Storage::kInlineCapacity;
    return this->m_capacity != 0 ? this->m_capacity : this->m_size;
}

// Leaves the fields as they are: the caller must overwrite the data pointer afterwards or be
// destroying the string.
template<class CharT, class Storage>
void basic_string<CharT, Storage>::release_owned()
{
    if (this->m_data != nullptr && this->m_capacity != 0)
        FreeMemory(this->m_data, this->m_label);
}

// Capacities leave out the terminator; the extra character for it is added here.
template<class CharT, class Storage>
CharT* basic_string<CharT, Storage>::allocate_chars(size_t capacity)
{
    return static_cast<CharT*>(AllocateMemory((capacity + 1) * sizeof(CharT), 16, this->m_label, 0, __FILE__, __LINE__));
}

template<class CharT, class Storage>
basic_string<CharT, Storage>& basic_string<CharT, Storage>::assign(const CharT* text, size_t length)
{
    const CharT* chars = c_str();
    // The range includes the terminator's position, so assigning our own empty tail also lands
    // here. In "hello world", assigning 5 characters from offset 6 moves "world" to the front and
    // sets the size to 5.
    if (text >= chars && text <= chars + this->m_size)
    {
        // A piece of our own characters: move it to the front, storage unchanged.
        // An external string is made its own first so the owner's memory is never written.
        size_t offset = static_cast<size_t>(text - chars);
        if (length > this->m_size - offset)
            length = this->m_size - offset;
        if (is_external())
        {
            if (offset == 0 && length == this->m_size)
                return *this;
            // This replaces the data pointer, so from here on only `offset` is valid, not `text`.
            ensure_owned(this->m_size);
        }
        CharT* own = mutable_chars();
        // Source and target can overlap, which `memcpy` does not allow.
        if (offset != 0)
            std::memmove(own, own + offset, length * sizeof(CharT));
        own[length] = 0;
        this->m_size = length;
        return *this;
    }

    // A block that is large enough is kept even for a much shorter text, so assigning does not
    // give memory back here.
    if (owns_data() && capacity() >= length)
    {
        CharT* own = mutable_chars();
        std::memcpy(own, text, length * sizeof(CharT));
        own[length] = 0;
        this->m_size = length;
        return *this;
    }

    release_owned();
    CharT* own;
    if (length <= Storage::kInlineCapacity)
    {
        this->m_data = nullptr;
        own = this->m_buffer;
    }
    else
    {
        // Allocated to the exact length; spare room comes only from `resize` with `grow` or from
        // `reserve`.
        own = allocate_chars(length);
        this->m_data = own;
        this->m_capacity = length;
    }
    std::memcpy(own, text, length * sizeof(CharT));
    own[length] = 0;
    this->m_size = length;
    return *this;
}

// Stores the pointer without copying. Capacity 0 marks the memory as borrowed, which keeps
// `release_owned` from freeing it.
template<class CharT, class Storage>
basic_string<CharT, Storage>& basic_string<CharT, Storage>::assign_external(const CharT* text, size_t length)
{
    release_owned();
    this->m_data = const_cast<CharT*>(text);
    this->m_capacity = 0;
    this->m_size = length;
    return *this;
}

// Gives the string its own room for n characters, choosing inline or heap by n alone. It can also
// shrink: a heap or external string longer than n is cut to n, while an inline one is left alone
// when n fits the buffer.
template<class CharT, class Storage>
void basic_string<CharT, Storage>::ensure_owned(size_t n)
{
    const size_t inlineCap = Storage::kInlineCapacity;
    if (this->m_data == nullptr)
    {
        if (n <= inlineCap)
            return;
        CharT* block = allocate_chars(n);
        // The buffer shares its bytes with the capacity, so the characters must be copied out
        // before the capacity is stored.
        std::memcpy(block, this->m_buffer, (this->m_size + 1) * sizeof(CharT));
        this->m_data = block;
        this->m_capacity = n;
        return;
    }

    // Never keep more characters than the new room holds.
    size_t keep = this->m_size < n ? this->m_size : n;
    if (this->m_capacity != 0)
    {
        if (n > inlineCap)
        {
            this->m_data = static_cast<CharT*>(ReallocateMemory(this->m_data, (n + 1) * sizeof(CharT), 16, this->m_label, 0, __FILE__, __LINE__));
            this->m_capacity = n;
            this->m_data[keep] = 0;
        }
        else
        {
            // The copy into the buffer overwrites the capacity, and the block can be freed only
            // after its characters have been read.
            CharT* block = this->m_data;
            std::memcpy(this->m_buffer, block, keep * sizeof(CharT));
            this->m_buffer[keep] = 0;
            this->m_data = nullptr;
            FreeMemory(block, this->m_label);
        }
        this->m_size = keep;
        return;
    }

    const CharT* external = this->m_data;
    if (n <= inlineCap)
    {
        this->m_data = nullptr;
        std::memcpy(this->m_buffer, external, keep * sizeof(CharT));
        this->m_buffer[keep] = 0;
    }
    else
    {
        CharT* block = allocate_chars(n);
        std::memcpy(block, external, keep * sizeof(CharT));
        block[keep] = 0;
        this->m_data = block;
        this->m_capacity = n;
    }
    this->m_size = keep;
}

// Added characters are not filled in; only the terminator is written. With `grow`, room at least
// doubles: going from 15 to 16 characters asks for 30, while 50 exceeds the doubled size and is
// taken exactly.
template<class CharT, class Storage>
void basic_string<CharT, Storage>::resize(size_t n, bool grow)
{
    size_t cap = capacity();
    if (n > cap)
        ensure_owned(grow && n < 2 * cap ? 2 * cap : n);
    else if (is_external())
    {
        // Borrowed characters are never written, not even a terminator.
        if (n == this->m_size)
            return;
        // Shortening a borrowed string copies just the n characters that remain.
        ensure_owned(n);
    }
    mutable_chars()[n] = 0;
    this->m_size = n;
}

template<class CharT, class Storage>
void basic_string<CharT, Storage>::reserve(size_t n)
{
    // Equality counts because an external string's capacity is its size: reserving exactly that
    // size still makes it the string's own.
    if (n >= capacity())
        ensure_owned(n);
}

template<class CharT, class Storage>
basic_string<CharT, Storage>& basic_string<CharT, Storage>::append(const CharT* text, size_t length)
{
    if (length == 0)
        return *this;
    size_t oldSize = this->m_size;
    const CharT* oldChars = c_str();
    // Decided before `resize`, which may free the block `text` points into. For "abc" appended to
    // itself, offset 0 is read again from the new storage.
    bool fromSelf = text >= oldChars && text < oldChars + oldSize;
    size_t offset = fromSelf ? static_cast<size_t>(text - oldChars) : 0;
    resize(oldSize + length, true);
    CharT* own = mutable_chars();
    // Our own characters may have moved with the storage: read them at the same offset.
    const CharT* source = fromSelf ? own + offset : text;
    std::memmove(own + oldSize, source, length * sizeof(CharT));
    return *this;
}

template<class CharT, class Storage>
typename basic_string<CharT, Storage>::iterator basic_string<CharT, Storage>::begin()
{
    if (is_external())
        ensure_owned(this->m_size);
    return mutable_chars();
}

template<class CharT, class Storage>
basic_string<CharT, Storage>& basic_string<CharT, Storage>::operator=(const basic_string& other)
{
    if (this == &other)
        return *this;
    // The copy borrows the same memory and keeps its own label.
    if (other.is_external())
        return assign_external(other.m_data, other.m_size);
    return assign(other.c_str(), other.m_size);
}

template<class CharT, class Storage>
void basic_string<CharT, Storage>::swap(basic_string& other)
{
    if (this == &other)
        return;
    // Pointers can be exchanged only when neither string is inline and both blocks belong to the
    // same label, since each string frees with its own.
    if (this->m_label == other.m_label && this->m_data != nullptr && other.m_data != nullptr)
    {
        std::swap(this->m_data, other.m_data);
        std::swap(this->m_size, other.m_size);
        std::swap(this->m_capacity, other.m_capacity);
        return;
    }
    // Otherwise the contents are copied through a temporary, and both strings keep their labels.
    basic_string temp(kMemTempAlloc);
    temp = *this;
    *this = other;
    other = temp;
}

// The result holds its own copy even when this string is external. A position past the end gives
// an empty string.
template<class CharT, class Storage>
basic_string<CharT, Storage> basic_string<CharT, Storage>::substr(size_t position, size_t count) const
{
    basic_string result(this->m_label);
    if (position > this->m_size)
        position = this->m_size;
    size_t available = this->m_size - position;
    result.assign(c_str() + position, count < available ? count : available);
    return result;
}

template<class CharT, class Storage>
size_t basic_string<CharT, Storage>::find(const CharT* characters, size_t position, size_t count) const
{
    // An empty pattern matches at `position`, even one beyond the end.
    if (count == 0)
        return position;
    // Written as a subtraction so that a huge count cannot wrap around: size 5, position 3 and
    // count 3 leave 2 characters, so there is no match.
    if (position > this->m_size || this->m_size - position < count)
        return npos;
    const CharT* chars = c_str();
    for (size_t i = position; i + count <= this->m_size; ++i)
    {
        if (chars[i] == characters[0] && std::memcmp(chars + i, characters, count * sizeof(CharT)) == 0)
            return i;
    }
    return npos;
}

namespace
{
template<class CharT>
bool InSet(CharT c, const CharT* set)
{
    // The set ends at its terminator, so a zero character inside a string is never in the set.
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}
}

template<class CharT, class Storage>
size_t basic_string<CharT, Storage>::find_first_not_of(const CharT* set, size_t position) const
{
    const CharT* chars = c_str();
    for (size_t i = position; i < this->m_size; ++i)
        if (!InSet(chars[i], set))
            return i;
    return npos;
}

template<class CharT, class Storage>
size_t basic_string<CharT, Storage>::find_last_not_of(const CharT* set, size_t position) const
{
    if (this->m_size == 0)
        return npos;
    const CharT* chars = c_str();
    // Brings the default `npos` down to the last index; the empty string was handled above because
    // size - 1 would wrap.
    size_t i = position < this->m_size - 1 ? position : this->m_size - 1;
    for (;; --i)
    {
        if (!InSet(chars[i], set))
            return i;
        // Checked before the decrement, as an unsigned index cannot go below 0.
        if (i == 0)
            return npos;
    }
}

// The result takes the label of `a`, whatever label `b` has.
template<class CharT, class Storage>
basic_string<CharT, Storage> basic_string<CharT, Storage>::ConcatString(const basic_string& a, const basic_string& b)
{
    basic_string result(a.m_label);
    result.reserve(a.size() + b.size());
    result = a;
    result.append(b.c_str(), b.size());
    return result;
}

template<class CharT, class Storage>
basic_string<CharT, Storage> basic_string<CharT, Storage>::ConcatCString(const basic_string& a, const CharT* b)
{
    basic_string result(a.m_label);
    size_t n = length_of(b);
    result.reserve(a.size() + n);
    result = a;
    result.append(b, n);
    return result;
}

template class basic_string<char, StringStorageDefault<char> >;
}

// Changes ASCII letters only, so bytes of multi-byte UTF-8 characters stay as they are. Iterating
// asks for mutable access, so an external string is copied even when it has no capitals.
void ToLowerInPlace(core::string& s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}
