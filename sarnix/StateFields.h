#pragma once
// One list of fields, walked three ways: a record's parts that are saved field
// by field (the SH-2s, the add-on) name their fields once in a function
// template `fields(io, object)`, and the same walk writes them, reads them or
// counts their bytes. Fields are copied as host bytes, so only plain values
// (numbers, arrays of them) may be named.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace statefields
{

// Writes each field's bytes in order.
class Writer
{
public:
    explicit Writer(uint8_t* out) : at_(out) {}
    template <class T> void operator()(const T& field)
    {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<std::remove_all_extents_t<T>>);
        std::memcpy(at_, &field, sizeof field);
        at_ += sizeof field;
    }
    uint8_t* at() const { return at_; }

private:
    uint8_t* at_;
};

// Reads each field's bytes in order; the reader of the block holds every
// field to its range afterwards.
class Reader
{
public:
    explicit Reader(const uint8_t* in) : at_(in) {}
    template <class T> void operator()(T& field)
    {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<std::remove_all_extents_t<T>>);
        std::memcpy(&field, at_, sizeof field);
        at_ += sizeof field;
    }
    const uint8_t* at() const { return at_; }

private:
    const uint8_t* at_;
};

// Counts the bytes the walk would write.
class Sizer
{
public:
    template <class T> void operator()(const T& field) { size_ += sizeof field; }
    size_t size() const { return size_; }

private:
    size_t size_ = 0;
};

} // namespace statefields
