#pragma once

#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/Serialize/TypeTree.h"

// How a type moves through a transfer. Classes provide
//   static const char* GetTypeString();
//   template<class TransferFunction> void Transfer(TransferFunction& transfer);
// Basic values, strings and containers are described here.
template<class T, class Enable = void>
struct SerializeTraits
{
    static const char* GetTypeString() { return T::GetTypeString(); }
    static constexpr bool kIsBasic = false;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

template<class T>
struct SerializeTraitsBasic
{
    static constexpr bool kIsBasic = true;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { transfer.TransferBasicData(data); }
};

#define VR_BASIC_SERIALIZE_TRAITS(type, name) \
    template<> struct SerializeTraits<type> : SerializeTraitsBasic<type> \
    { \
        static const char* GetTypeString() { return name; } \
    };
VR_BASIC_SERIALIZE_TRAITS(bool, "bool")
VR_BASIC_SERIALIZE_TRAITS(char, "char")
VR_BASIC_SERIALIZE_TRAITS(int8_t, "SInt8")
VR_BASIC_SERIALIZE_TRAITS(uint8_t, "UInt8")
VR_BASIC_SERIALIZE_TRAITS(int16_t, "SInt16")
VR_BASIC_SERIALIZE_TRAITS(uint16_t, "UInt16")
VR_BASIC_SERIALIZE_TRAITS(int32_t, "int")
VR_BASIC_SERIALIZE_TRAITS(uint32_t, "unsigned int")
VR_BASIC_SERIALIZE_TRAITS(int64_t, "SInt64")
VR_BASIC_SERIALIZE_TRAITS(uint64_t, "UInt64")
VR_BASIC_SERIALIZE_TRAITS(float, "float")
VR_BASIC_SERIALIZE_TRAITS(double, "double")
#undef VR_BASIC_SERIALIZE_TRAITS

// Contiguous containers: an "Array" with its int "size" and the "data" elements.
template<class Container>
struct SerializeTraitsArray
{
    typedef typename Container::value_type value_type;
    static constexpr bool kIsBasic = false;
    static constexpr bool kIsContainer = true;
    static void Resize(Container& c, size_t n) { c.resize(n); }
    static value_type* Data(Container& c) { return c.empty() ? nullptr : &*c.begin(); }
};

// A string is an array of char (the array node carries meta flag 1), and the
// stream is aligned after its bytes.
template<>
struct SerializeTraits<core::string> : SerializeTraitsArray<core::string>
{
    static const char* GetTypeString() { return "string"; }
    template<class TransferFunction>
    static void Transfer(core::string& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kHideInEditorMask);
        transfer.Align();
    }
};

template<class T>
struct SerializeTraits<std::vector<T>> : SerializeTraitsArray<std::vector<T>>
{
    static const char* GetTypeString() { return "vector"; }
    template<class TransferFunction>
    static void Transfer(std::vector<T>& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data); }
};

template<class T, size_t A>
struct SerializeTraits<dynamic_array<T, A>> : SerializeTraitsArray<dynamic_array<T, A>>
{
    static const char* GetTypeString() { return "vector"; }
    static void Resize(dynamic_array<T, A>& c, size_t n) { c.resize_initialized(n); }
    template<class TransferFunction>
    static void Transfer(dynamic_array<T, A>& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data); }
};
template<>
struct SerializeTraits<std::vector<bool>>; // packed bits cannot be transferred in place

template<class First, class Second>
struct SerializeTraits<std::pair<First, Second>>
{
    static const char* GetTypeString() { return "pair"; }
    static constexpr bool kIsBasic = false;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(std::pair<First, Second>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

// A map is an array of pairs; it is read into a list and inserted (equal keys
// of a multimap keep their stored order).
template<class Map>
struct SerializeTraitsMap
{
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kIsBasic = false;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(Map& data, TransferFunction& transfer)
    {
        std::vector<std::pair<typename Map::key_type, typename Map::mapped_type>> pairs;
        if (!TransferFunction::IsReading())
            pairs.assign(data.begin(), data.end());
        transfer.TransferSTLStyleArray(pairs);
        if (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
        {
            // Written in key order: each pair then goes in at the end in
            // constant time (the hint is only a hint for data out of order).
            data.clear();
            for (auto& p : pairs)
                data.insert(data.end(), std::move(p));
        }
    }
};

template<class Key, class Value, class Compare, class Allocator>
struct SerializeTraits<std::map<Key, Value, Compare, Allocator>> : SerializeTraitsMap<std::map<Key, Value, Compare, Allocator>>
{
};

template<class Key, class Value, class Compare, class Allocator>
struct SerializeTraits<std::multimap<Key, Value, Compare, Allocator>> : SerializeTraitsMap<std::multimap<Key, Value, Compare, Allocator>>
{
};

// Smallest number of stored bytes an element can take: bounds stored counts
// before a container is sized for them.
template<class T>
constexpr size_t MinimumStoredSize()
{
    if constexpr (SerializeTraits<T>::kIsBasic)
        return sizeof(T);
    else if constexpr (SerializeTraits<T>::kIsContainer)
        return 4;
    else
        return 1;
}
