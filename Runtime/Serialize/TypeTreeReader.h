#pragma once

#include <cstring>
#include <map>
#include <set>
#include <string>
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

class TypeTreeReader;

// Converts a stored value of another type into the requested one.
typedef bool (*ConversionFunction)(void* destination, TypeTreeReader& reader);

// Older field names accepted for newer ones, by (type name, new field name).
typedef std::map<std::pair<std::string, std::string>, std::set<std::string>> FieldNameConversionTable;

void RegisterFieldNameConversion(const char* typeName, const char* oldName, const char* newName);
const std::set<std::string>* GetFieldNameConversions(const char* typeName, const char* newName);
void ClearFieldNameConversions();

void RegisterConverter(const char* storedType, const char* requestedType, ConversionFunction converter);
ConversionFunction FindConverter(const char* storedType, const char* requestedType);
void ClearConversionFunctions();

// A stack that lives inside its owner until it grows past N entries: readers
// are made per object, and most objects nest only a few levels.
template<class T, size_t N>
class SmallStack
{
    static_assert(std::is_trivially_copyable_v<T>, "entries are copied as bytes");

public:
    SmallStack() = default;
    SmallStack(const SmallStack&) = delete;
    SmallStack& operator=(const SmallStack&) = delete;
    bool empty() const { return m_Size == 0; }
    size_t size() const { return m_Size; }
    T& back() { return Data()[m_Size - 1]; }
    const T& back() const { return const_cast<SmallStack*>(this)->Data()[m_Size - 1]; }
    void pop_back() { --m_Size; }
    // A new top entry, filled in place by the caller.
    T& push()
    {
        if (m_Size < N && m_Heap.empty())
            return reinterpret_cast<T*>(m_Inline)[m_Size++];
        if (m_Heap.empty())
            m_Heap.assign(reinterpret_cast<const T*>(m_Inline), reinterpret_cast<const T*>(m_Inline) + m_Size);
        m_Heap.resize_uninitialized(++m_Size);
        return m_Heap.back();
    }
    void push_back(const T& value)
    {
        if (m_Size < N && m_Heap.empty())
            std::memcpy(static_cast<void*>(m_Inline + m_Size * sizeof(T)), &value, sizeof(T));
        else
        {
            if (m_Heap.empty())
                m_Heap.assign(reinterpret_cast<const T*>(m_Inline), reinterpret_cast<const T*>(m_Inline) + m_Size);
            m_Heap.resize_uninitialized(m_Size);
            m_Heap.push_back(value);
        }
        ++m_Size;
    }

private:
    T* Data() { return m_Heap.empty() ? reinterpret_cast<T*>(m_Inline) : m_Heap.data(); }
    alignas(T) unsigned char m_Inline[N * sizeof(T)];
    dynamic_array<T> m_Heap{kMemTempAlloc};
    size_t m_Size = 0;
};

// Types whose stored form is read field by field whatever its stored type name.
template<class T>
struct AcceptsAnyStoredType
{
    static constexpr bool value = false;
};

// Reads data stored under a type tree that may differ from the current
// layout: fields are found by name (or an older name), stored fields nobody
// asks for are stepped over, and values of another stored type are converted.
class TypeTreeReader : public TransferBase
{
public:
    enum { kNotFound = 0, kFound = 1, kFoundRaw = 2, kOtherType = -1 };

    TypeTreeReader(const TypeTreeIterator& storedRoot, CacheReaderBase* cache, size_t dataStart, size_t storedSize,
        uint32_t flags, MemLabel label);
    ~TypeTreeReader();

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    static constexpr bool IsGeneratingTypeTree() { return false; }
    bool ConvertEndianess() const { return (m_Flags & kSwapEndianess) != 0; }

    void SetPerReaderRenames(const FieldNameConversionTable* renames) { m_Renames = renames; }
    CachedReader& GetCachedReader() { return m_Cache; }

    int BeginTransfer(const char* name, const char* typeName, ConversionFunction* converter, bool acceptAnyType = false);
    void EndTransfer()
    {
        if (!m_Stack.empty())
            m_Stack.pop_back();
        m_DidReadLastField = true;
    }
    bool BeginArrayTransfer(const char* name, const char* typeName, int32_t& size);
    void EndArrayTransfer();
    void SetCurrentTypeName(const char* typeName);

    void SetVersion(int version);
    bool IsCurrentVersion() const;
    bool IsVersion(int version) const;
    bool IsVersionAtMost(int version) const;
    bool IsOldVersion(int version) const { return IsVersion(version); }
    void Align() {}
    bool DidReadLastField() const { return m_DidReadLastField; }

    // The stored value of the current field, byte-swapped for the other byte order.
    void ReadStoredValue(void* destination, size_t size)
    {
        if (m_Stack.empty())
            return std::memset(destination, 0, size), void();
        uint64_t position = m_Stack.back().dataPosition;
        m_Cache.ReadAt(destination, size, static_cast<size_t>(position));
        if (position + size > m_EndPosition)
            m_EndPosition = static_cast<size_t>(position + size);
        if (ConvertEndianess())
            SwapEndianBytesOfSize(destination, size);
    }
    // One past the last byte any read touched.
    size_t GetEndPosition() const { return m_EndPosition; }
    // Whether count elements of at least that stored size fit in what is left.
    bool CheckCount(uint32_t count, size_t minimumElementSize);

    template<class T>
    void Transfer(T& data, const char* name, uint32_t = 0)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString());
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, uint32_t = 0)
    {
        ConversionFunction converter = nullptr;
        int found = BeginTransfer(name, typeName, &converter, AcceptsAnyStoredType<T>::value);
        if (found == kNotFound)
            return;
        if (found > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if (converter)
            converter(&data, *this);
        EndTransfer();
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t b = 0;
            ReadStoredValue(&b, 1);
            data = b != 0;
        }
        else
            ReadStoredValue(&data, sizeof(T));
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t = 0)
    {
        typedef SerializeTraits<Container> Traits;
        typedef typename Traits::value_type T;
        int32_t size = static_cast<int32_t>(data.size());
        if (!BeginArrayTransfer("Array", "Array", size))
            return;
        uint32_t count = static_cast<uint32_t>(size);
        if (!CheckCount(count, MinimumStoredSize<T>()))
            count = 0;
        Traits::Resize(data, count);
        if (count > 0)
            TransferElements(Traits::Data(data), count);
        EndArrayTransfer();
    }

    // The `count` elements of the open array into `elements`: the first is
    // looked up as "data" once; an exact stored layout of basic values is read
    // in one block, anything else element by element.
    template<class T>
    void TransferElements(T* elements, uint32_t count)
    {
        ConversionFunction converter = nullptr;
        int found = BeginTransfer("data", SerializeTraits<T>::GetTypeString(), &converter, AcceptsAnyStoredType<T>::value);
        if (found == kNotFound)
            return;
        if constexpr (SerializeTraits<T>::kIsBasic && !std::is_same_v<T, bool>)
        {
            if (found == kFoundRaw && m_Nodes[m_Stack.back().node].byteSize == static_cast<int32_t>(sizeof(T)))
            {
                ReadRaw(elements, count * sizeof(T), m_Stack.back().dataPosition);
                if (ConvertEndianess())
                    for (uint32_t i = 0; i < count; ++i)
                        SwapEndianBytes(elements[i]);
                ++m_Arrays.back().elementIndex;
                EndTransfer();
                return;
            }
        }
        if (found > 0)
            SerializeTraits<T>::Transfer(elements[0], *this);
        else if (converter)
            converter(&elements[0], *this);
        EndTransfer();
        for (uint32_t i = 1; i < count && !m_Cache.IsOutOfBounds(); ++i)
            Transfer(elements[i], "data");
    }

    // The stored size of a typeless block (0 when absent) and its bytes.
    void TransferTypelessDataHeader(uint32_t& byteCount, const char* name);
    void TransferTypelessDataPayload(uint32_t byteCount, void* destination);

private:
    enum : uint32_t { kNoNode = 0xFFFFFFFFu };
    // Nodes are indices into the stored tree's node array.
    struct Position
    {
        uint32_t node = kNoNode;
        uint32_t resumeChild = kNoNode;
        const char* requestedType = nullptr;
        uint64_t dataPosition = 0;
        uint64_t resumePosition = 0;
        int32_t expectedVersion = 1;
        void Set(uint32_t n, uint32_t firstChild, const char* type, uint64_t position)
        {
            node = n;
            resumeChild = firstChild;
            requestedType = type;
            dataPosition = position;
            resumePosition = position;
            expectedVersion = 1;
        }
    };
    struct ArrayRecord
    {
        int32_t elementIndex = 0;
        uint64_t cachedPosition = 0;
        int32_t cachedIndex = 0x7fffffff;
    };

    uint64_t SkipStoredNode(uint32_t node, uint64_t position);
    uint32_t FirstChild(uint32_t node) const
    {
        return node + 1 < m_NodeCount && m_Nodes[node + 1].level == m_Nodes[node].level + 1 ? node + 1 : kNoNode;
    }
    uint32_t NextSibling(uint32_t node) const
    {
        uint8_t level = m_Nodes[node].level;
        for (uint32_t i = node + 1; i < m_NodeCount; ++i)
            if (m_Nodes[i].level <= level)
                return m_Nodes[i].level == level ? i : kNoNode;
        return kNoNode;
    }
    const char* NameOf(uint32_t node) const { return m_Tree->GetString(m_Nodes[node].nameStrOffset); }
    const char* TypeOf(uint32_t node) const { return m_Tree->GetString(m_Nodes[node].typeStrOffset); }
    uint32_t ReadCount(uint64_t position);
    void ReadRaw(void* destination, size_t size, uint64_t position);
    bool FindChild(Position& parent, const char* name, uint32_t& found, uint64_t& position);

    CachedReader m_Cache;
    const TypeTree* m_Tree;
    const TypeTreeField* m_Nodes;
    uint32_t m_NodeCount;
    uint32_t m_Root;
    uint64_t m_DataStart;
    uint64_t m_StoredSize;
    SmallStack<Position, 16> m_Stack;
    SmallStack<ArrayRecord, 8> m_Arrays;
    bool m_DidReadLastField = false;
    const FieldNameConversionTable* m_Renames = nullptr;
    size_t m_EndPosition;
    uint64_t m_TypelessStart = 0;
};
