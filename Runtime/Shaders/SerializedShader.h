/*
 * Loads and stores a shader as nested records, each listing its fields once in a templated
 * Transfer whose order is the stored order. For a BinaryStreamReader, small parameter records are
 * instead decoded in bulk by ReadStored. While a pass reads its programs it publishes a pool
 * through SerializedReadPool; parameter lists append to the pool's arrays and note an offset and a
 * count. After the last program the pass turns these into pointers, then resolves name indices to
 * texts and keeps the pool, so the pointers stay valid. For writing, NamesToIndices runs before
 * the first field goes out.
 */
#pragma once

// The parsed form of a shader asset and its records, with one transfer per
// transfer kind. Ids (property names, tags, keywords) live in memory only;
// the stored form carries their texts.

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>
#include "Runtime/Core/String.h"
#include "Runtime/Serialize/PersistentReference.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

// Declarations are enough here: the templates compare these types with is_same_v, and calls on a
// transfer depend on the template parameter, so the full classes are needed only where a Transfer
// is instantiated.
class TypeTreeReader;
class BinaryStreamReader;

struct SerializedParameterPool;
// The pool a pass is reading into on this thread; null outside a pass.
SerializedParameterPool*& SerializedReadPool();
// Declared ahead of its body because TransferRecordArray calls it, while the body needs the
// complete SerializedParameterPool, which in turn needs the record types.
template<class Record>
std::vector<Record>* CurrentReadPoolArray();

// A list of small stored records. Read by the plain reader inside a pass it
// is an offset/count view into the pool its pass keeps (no allocation per
// list); built up by tools, read any other way, copied or moved, it owns its
// records. Const access never copies; non-const access first takes a private
// copy of viewed records.
// A parameter's name, in 16 bytes. The plain reader points read names at
// the name table their pass keeps; any other name, and every copy, holds its
// own characters.
class ParameterName
{
public:
    ParameterName() = default;
    // The text must not be null, since its length is taken with strlen.
    ParameterName(const char* text) { Assign(text, std::strlen(text)); }
    ParameterName(const ParameterName& o) { Assign(o.c_str(), o.m_Size); }
    // Not noexcept, because taking over borrowed characters allocates a copy. A std::vector of
    // records holding a name therefore copies them when it grows; records fresh from ReadStored
    // have empty names, for which the copy allocates nothing.
    ParameterName(ParameterName&& o) { Take(o); }
    ~ParameterName() { Release(); }
    ParameterName& operator=(const ParameterName& o)
    {
        if (this != &o)
            Assign(o.c_str(), o.m_Size);
        return *this;
    }
    ParameterName& operator=(ParameterName&& o)
    {
        // Without this test a self-move would release the characters first and then take over an
        // empty name.
        if (this != &o)
        {
            Release();
            Take(o);
        }
        return *this;
    }
    ParameterName& operator=(const char* text)
    {
        Assign(text, std::strlen(text));
        return *this;
    }
    ParameterName& operator=(const core::string& text)
    {
        Assign(text.c_str(), text.size());
        return *this;
    }
    // Points at null-terminated characters that someone else keeps alive.
    void SetExternal(const char* text, size_t size)
    {
        // Release leaves m_Owned false, so the borrowed characters are never deleted here. The
        // size excludes the terminator, because the comparisons match it against strlen.
        Release();
        m_Text = text;
        m_Size = uint32_t(size);
    }

    // An empty name holds no pointer, so the literal stands in and callers can use the result as a
    // C string without a null test.
    const char* c_str() const { return m_Text ? m_Text : ""; }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    // Lengths are compared first, so memcmp runs only over characters that both texts have.
    bool operator==(const char* text) const { return std::strlen(text) == m_Size && std::memcmp(c_str(), text, m_Size) == 0; }
    bool operator==(const core::string& text) const { return text.size() == m_Size && std::memcmp(c_str(), text.c_str(), m_Size) == 0; }

private:
    void Assign(const char* text, size_t size)
    {
        // The new copy is made before the old characters are released. The text may therefore
        // point into this very name, and a failed allocation leaves the name as it was. Size 0
        // allocates nothing and ends as a null, unowned pointer.
        char* own = nullptr;
        if (size != 0)
        {
            own = new char[size + 1];
            std::memcpy(own, text, size);
            own[size] = 0;
        }
        Release();
        m_Text = own;
        m_Size = uint32_t(size);
        m_Owned = own != nullptr;
    }
    // Owned characters move along; borrowed ones are copied, so a moved name
    // never outlives what it pointed at.
    void Take(ParameterName& o)
    {
        // The target must not own characters at this point, since its pointer is overwritten
        // without a delete: the move constructor starts from empty members and move assignment
        // calls Release first. Both branches leave the source empty.
        if (o.m_Owned)
        {
            m_Text = o.m_Text;
            m_Size = o.m_Size;
            m_Owned = true;
            o.m_Text = nullptr;
            o.m_Size = 0;
            o.m_Owned = false;
        }
        else
        {
            Assign(o.c_str(), o.m_Size);
            o.Release();
        }
    }
    void Release()
    {
        if (m_Owned)
            delete[] m_Text;
        m_Text = nullptr;
        m_Size = 0;
        m_Owned = false;
    }

    const char* m_Text = nullptr;
    uint32_t m_Size = 0;
    bool m_Owned = false;
};

// A list is in one of three states. Owned: m_Own is set and m_Data and m_Count mirror it. Pending
// view: offset and count are known but m_Data is still null. Bound view: m_Data points into the
// pool. A pending view already reports its size, yet its records must not be touched, and copying
// or moving it gives an empty list, so the list has to stay where it is until BindView.
template<class T>
class RecordList
{
public:
    RecordList() = default;
    // A copy or a move always owns its records: a read subprogram's views
    // point into its pass's pool, which a copy may outlive.
    RecordList(const RecordList& o) { CopyFrom(o); }
    RecordList(RecordList&& o)
    {
        if (o.m_Own)
        {
            // Handing over the unique_ptr leaves the vector where it is, so no record is copied.
            // Rebind then refreshes this list's pointer and count, which are separate members, and
            // Clear below stops the source from pointing at records it no longer holds.
            m_Own = std::move(o.m_Own);
            Rebind();
        }
        else
            CopyFrom(o);
        o.Clear();
    }
    RecordList& operator=(const RecordList& o)
    {
        if (this != &o)
            CopyFrom(o);
        return *this;
    }
    RecordList& operator=(RecordList&& o)
    {
        // A self-move would otherwise end in Clear and lose the records.
        if (this != &o)
        {
            if (o.m_Own)
            {
                m_Own = std::move(o.m_Own);
                Rebind();
            }
            else
                CopyFrom(o);
            o.Clear();
        }
        return *this;
    }
    RecordList& operator=(std::vector<T> records)
    {
        Own(std::move(records));
        return *this;
    }

    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Count; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    // The list must not be empty: with a count of 0, m_Count - 1 wraps to 4294967295.
    const T& back() const { return m_Data[m_Count - 1]; }
    // A range-for or an index on a non-const list picks these overloads and turns a view into a
    // private copy even if nothing is written. Code that only reads should go through a const
    // reference, as RemoveIf and TransferRecordArray do with their casts.
    T* begin() { return MakeOwn(); }
    // Whichever of begin and end runs first takes the copy and the other finds it in place, so
    // both point into the same array.
    T* end() { return MakeOwn() + m_Count; }
    T& operator[](size_t i) { return MakeOwn()[i]; }
    T& back() { return MakeOwn()[m_Count - 1]; }

    // Contents are compared, so a view equals an owned list with the same records. T needs an
    // operator== only where this is used; the parameter records here define none.
    bool operator==(const RecordList& o) const { return std::equal(begin(), end(), o.begin(), o.end()); }
    bool operator==(const std::vector<T>& o) const { return std::equal(begin(), end(), o.begin(), o.end()); }
    void clear()
    {
        // An owned list stays owned and becomes empty. A view just lets go of its range, and the
        // records stay in the pool's array.
        if (m_Own)
            Own({});
        else
            Clear();
    }
    void push_back(const T& record)
    {
        // A view is copied first, so the new record goes into a private vector and the pool's
        // array does not grow. Rebind has to follow, because the push may move the vector's
        // storage.
        MakeOwn();
        m_Own->push_back(record);
        Rebind();
    }
    template<class Pred>
    size_t RemoveIf(Pred pred)
    {
        // Matches are counted through const access first, so a list without any match stays a
        // view. When something matches, the predicate runs over the records a second time and must
        // give the same answers, or the returned count is wrong.
        size_t removed = 0;
        for (const T& r : *static_cast<const RecordList*>(this))
            removed += pred(r) ? 1 : 0;
        if (removed != 0)
        {
            MakeOwn();
            m_Own->erase(std::remove_if(m_Own->begin(), m_Own->end(), pred), m_Own->end());
            Rebind();
        }
        return removed;
    }
    void Own(std::vector<T> records)
    {
        if (m_Own)
            *m_Own = std::move(records);
        else
            m_Own = std::make_unique<std::vector<T>>(std::move(records));
        Rebind();
    }
    // In-place fix-ups by the list's reader (names after a read), without the
    // private copy non-const access takes.
    T* RecordsInPlace() { return m_Data; }
    bool IsView() const { return !m_Own; }

    // A view of records appended to a pool array, bound once the array stops
    // growing.
    void ViewPending(size_t offset, size_t count)
    {
        // An offset is kept rather than an address because later programs of the pass append to
        // the same array, and its storage may move when it grows.
        Clear();
        m_Offset = uint32_t(offset);
        m_Count = uint32_t(count);
    }
    void BindView(std::vector<T>& pool)
    {
        // Owned lists are left alone. If the pool array held 10 records when this list added 3,
        // offset 10 and count 3 give pool.data() + 10. The array must not be resized after this,
        // or the pointer dangles.
        if (!m_Own)
            m_Data = m_Count ? pool.data() + m_Offset : nullptr;
    }

private:
    void CopyFrom(const RecordList& o)
    {
        // Records are copied from wherever the source points, its own vector or a pool, and the
        // result owns them. An empty owned list gives an empty owned list; an empty or still
        // pending view gives an empty view.
        if (o.m_Data && o.m_Count)
            Own(std::vector<T>(o.m_Data, o.m_Data + o.m_Count));
        else if (o.m_Own)
            Own({});
        else
            Clear();
    }
    T* MakeOwn()
    {
        // Count 0 with a null pointer is fine and gives an empty vector. A view with records must
        // already be bound, since the copy reads through m_Data.
        if (!m_Own)
            Own(std::vector<T>(m_Data, m_Data + m_Count));
        return m_Data;
    }
    void Rebind()
    {
        // Pointer and count mirror the vector so that const access need not ask who owns the
        // records. Every change to the vector has to be followed by this.
        m_Data = m_Own->data();
        m_Count = uint32_t(m_Own->size());
    }
    void Clear()
    {
        m_Own.reset();
        m_Data = nullptr;
        m_Offset = 0;
        m_Count = 0;
    }

    // Owned records live here; a view has none (a list is small to make
    // and to drop, as read subprograms hold a dozen).
    std::unique_ptr<std::vector<T>> m_Own;
    T* m_Data = nullptr;
    // Counted in records, not bytes, and used only by BindView.
    uint32_t m_Offset = 0;
    uint32_t m_Count = 0;
};

// Stored little records of a few fixed words (parameters, bindings): the
// plain reader takes a whole array in bulk and decodes it from memory rather
// than making one cached read per field. Records whose stored form ends in
// an alignment need the array to start aligned, as writers leave it; other
// positions take the field-by-field path.
enum { kRecordArrayUncheckedBytes = 1 << 16 };
// Gives TransferRecordArray the stored size, the alignment need and the decoder of a record.
// Record classes supply these as members; uint16_t has no members, so it gets the specialisation
// below.
template<class Record>
struct StoredRecord
{
    static constexpr size_t kBytes = Record::kStoredBytes;
    static constexpr bool kAligned = Record::kStoredAligned;
    static void Read(Record& r, const uint8_t* p) { r.ReadStored(p); }
};
template<>
struct StoredRecord<uint16_t>
{
    static constexpr size_t kBytes = 2;
    static constexpr bool kAligned = false;
    // memcpy is used because p may be at an odd address; the bytes are taken in the machine's own
    // order.
    static void Read(uint16_t& r, const uint8_t* p) { std::memcpy(&r, p, 2); }
};
template<class Record, class T>
void TransferRecordArray(T& transfer, RecordList<Record>& data, const char* name)
{
    // There are two routes: a bulk decode with a fixed stride, and below it a round trip through a
    // std::vector using the record's own Transfer. Both have to describe the same bytes, so a
    // change to a record's Transfer needs the same change in its ReadStored and kStoredBytes.
    if constexpr (std::is_same_v<T, BinaryStreamReader>)
    {
        auto& reader = transfer.GetCachedReader();
        // Padding follows the position in the stream, not the start of the record, so the fixed
        // stride holds only from an aligned start. A VectorParameter has 14 bytes of fields:
        // beginning at position 4 it ends at 18 and is padded to 20, a stride of 16, but beginning
        // at 6 it ends at 20 and gets no padding. The 4-byte count does not change the remainder,
        // so testing before it is enough.
        if (!StoredRecord<Record>::kAligned || reader.GetPosition() % 4 == 0)
        {
            int32_t stored = 0;
            reader.ReadValue(&stored, 4);
            // A negative count turns into a huge one and is caught by the range check below: -1
            // becomes 4294967295, which at 16 bytes a record is 68719476720 bytes. The product is
            // taken in 64 bits so that it cannot wrap to a small number.
            uint32_t count = uint32_t(stored);
            // Bulk reads check the range themselves; only a count that would
            // make a large array is checked before the array is made.
            const uint64_t bytes = uint64_t(count) * StoredRecord<Record>::kBytes;
            // With 16-byte records, 4096 of them make exactly 65536 bytes and pass without this
            // check, while 4097 are checked first. A count that does not fit in the remaining data
            // is treated as 0, so the list ends up empty.
            if (bytes > kRecordArrayUncheckedBytes && !reader.CheckRemaining(bytes))
                count = 0;
            // Most programs leave most kinds of record empty.
            if (count == 0)
            {
                data.clear();
                return;
            }
            std::vector<Record> own;
            std::vector<Record>* pool = CurrentReadPoolArray<Record>();
            std::vector<Record>& into = pool ? *pool : own;
            // The old size is where this list's records begin. Resizing creates them with default
            // members; the decoder then fills in the stored fields and leaves m_Name empty until
            // the pass resolves its names.
            const size_t offset = into.size();
            into.resize(offset + count);
            // In place where the stored records lie in memory; else in chunks.
            uint32_t done = 0;
            if (const uint8_t* inPlace = count ? reader.ReadInPlace(size_t(count) * StoredRecord<Record>::kBytes) : nullptr)
            {
                for (; done < count; ++done)
                    StoredRecord<Record>::Read(into[offset + done], inPlace + size_t(done) * StoredRecord<Record>::kBytes);
            }
            uint8_t chunk[1024];
            // A chunk holds whole records, so none is split between two reads: 64 records of 16
            // bytes fill it, and 85 of 12 bytes use 1020 of the 1024.
            const uint32_t perChunk = uint32_t(sizeof(chunk) / StoredRecord<Record>::kBytes);
            // After an in-place read done equals count and this loop does not run. Otherwise 100
            // records of 16 bytes are read as 64 and then 36.
            for (uint32_t i = done; i < count; i += perChunk)
            {
                const uint32_t n = count - i < perChunk ? count - i : perChunk;
                reader.ReadBulk(chunk, size_t(n) * StoredRecord<Record>::kBytes);
                for (uint32_t j = 0; j < n; ++j)
                    StoredRecord<Record>::Read(into[offset + i + j], chunk + size_t(j) * StoredRecord<Record>::kBytes);
            }
            // With a pool the records stay in the shared array, and the list cannot be read until
            // the pass binds it. Without one the local vector is handed to the list, which is
            // usable at once.
            if (pool)
                data.ViewPending(offset, count);
            else
                data.Own(std::move(own));
            return;
        }
    }
    // Other transfers, and a plain read from an unaligned position, work on a std::vector. Before
    // a write it is filled through const access, so writing a view does not turn it into an owned
    // list; after a read it becomes the list's own storage.
    std::vector<Record> records;
    if constexpr (!T::IsReading())
        records.assign(static_cast<const RecordList<Record>&>(data).begin(), static_cast<const RecordList<Record>&>(data).end());
    transfer.Transfer(records, name);
    if constexpr (T::IsReading())
        data.Own(std::move(records));
}

inline int32_t StoredWord(const uint8_t* p)
{
    // Copying the bytes allows any address, aligned or not. The word is taken in the machine's own
    // byte order.
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Orders texts by unsigned byte value, and a text that is the start of another comes first: "Tex"
// before "Tex2", and "Z" before "a". The tag map below and NameIndexTable both use it, so changing
// it changes the order in which they are stored.
struct StringBytesLess
{
    bool operator()(const core::string& a, const core::string& b) const
    {
        const size_t n = a.size() < b.size() ? a.size() : b.size();
        const int c = n ? std::memcmp(a.c_str(), b.c_str(), n) : 0;
        return c != 0 ? c < 0 : a.size() < b.size();
    }
};

// Marks code for the one reader that is asked about the stored version. Branches under it are
// dropped at compile time for other transfers, which then need no IsVersion.
template<class T>
constexpr bool IsCheckedReader()
{
    return std::is_same_v<T, TypeTreeReader>;
}

// ---- Properties ----

struct SerializedTextureProperty
{
    core::string m_DefaultName;
    int32_t m_TexDim = 1;

    static const char* GetTypeString() { return "SerializedTextureProperty"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_DefaultName, "m_DefaultName");
        transfer.Transfer(m_TexDim, "m_TexDim");
    }
};

enum SerializedPropertyType
{
    kPropColor = 0,
    kPropVector = 1,
    kPropFloat = 2,
    kPropRange = 3,
    kPropTexture = 4
};
enum { kPropFlagGamma = 0x20 };

struct SerializedProperty
{
    core::string m_Name;
    core::string m_Description;
    std::vector<core::string> m_Attributes;
    int32_t m_Type = 0;
    uint32_t m_Flags = 0;
    float m_DefValue[4] = { 0, 0, 0, 0 };
    SerializedTextureProperty m_DefTexture;

    static const char* GetTypeString() { return "SerializedProperty"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Description, "m_Description");
        transfer.Transfer(m_Attributes, "m_Attributes");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Flags, "m_Flags");
        // The four floats are separate fields whose names happen to contain brackets, not an
        // array, so no element count is stored before them.
        transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
        transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
        transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
        transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
        transfer.Transfer(m_DefTexture, "m_DefTexture");
    }
};

struct SerializedProperties
{
    std::vector<SerializedProperty> m_Props;
    static const char* GetTypeString() { return "SerializedProperties"; }
    template<class T>
    void Transfer(T& transfer) { transfer.Transfer(m_Props, "m_Props"); }
};

struct SerializedShaderDependency
{
    core::string from;
    core::string to;
    static const char* GetTypeString() { return "SerializedShaderDependency"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(from, "from");
        transfer.Transfer(to, "to");
    }
};

// ---- Tags and render state ----

struct SerializedTagMap
{
    ShaderTagMap tags;

    static const char* GetTypeString() { return "SerializedTagMap"; }
    template<class T>
    void Transfer(T& transfer)
    {
        // Going through a map keyed by text makes the stored order depend on the names alone and
        // not on the numeric ids.
        std::map<core::string, core::string, StringBytesLess> texts;
        if constexpr (!T::IsReading())
            for (const auto& entry : tags)
                texts.emplace(GetShaderTagName(entry.first), GetShaderTagName(entry.second));
        transfer.Transfer(texts, "tags");
        // Entries are added to tags or replace those with the same key; the map is not cleared
        // first, so entries from before a read remain.
        if constexpr (T::IsReading())
            for (const auto& entry : texts)
                tags[GetShaderTagID(entry.first)] = GetShaderTagID(entry.second);
    }
};

struct SerializedShaderFloatValue
{
    float val = 0;
    int32_t name = -1; // FastPropertyName id; -1: the constant

    static const char* GetTypeString() { return "SerializedShaderFloatValue"; }
    template<class T>
    void Transfer(T& transfer)
    {
        // When the shortcut returns false it has consumed nothing, and the ordinary transfer
        // starts at the same value.
        if constexpr (std::is_same_v<T, BinaryStreamReader>)
            if (ReadConstantInPlace(transfer.GetCachedReader()))
                return;
        transfer.Transfer(val, "val");
        TransferPropertyNameText(name, transfer);
    }
    // Most state values are constants, stored as the value and "<noninit>":
    // one such is taken in a single step where its 20 bytes lie in memory.
    template<class Reader>
    bool ReadConstantInPlace(Reader& reader)
    {
        static constexpr char kNoName[] = "<noninit>";
        size_t available = 0;
        const uint8_t* p = reader.PeekInPlace(available);
        // The 20 bytes are 4 of value, 4 of text length (9), 9 characters and 3 of padding. The
        // size test has to come first, as it keeps the later comparisons inside the available
        // bytes. The position must be a multiple of 4, or the padding would have another length.
        if (available < 20 || reader.GetPosition() % 4 != 0 || StoredWord(p + 4) != 9 || std::memcmp(p + 8, kNoName, 9) != 0)
            return false;
        std::memcpy(&val, p, 4);
        name = -1;
        // Peeking did not advance the reader, so this call does it once the match is certain. Its
        // result is not needed because the value has already been copied out.
        reader.ReadInPlace(20);
        return true;
    }
    template<class T>
    static void TransferPropertyNameText(int32_t& id, T& transfer)
    {
        if constexpr (std::is_same_v<T, BinaryStreamReader>)
        {
            // Most state values are constants stored as "<noninit>": matched
            // in place, without making the string or asking the name table.
            static constexpr char kNoName[] = "<noninit>";
            auto& reader = transfer.GetCachedReader();
            int32_t length = 0;
            reader.ReadValue(&length, 4);
            // A negative length becomes a very large unsigned number; when the range check turns
            // it down, the text is read as empty. With a count of 0 no in-place read is made, and
            // the empty text goes to the name lookup.
            const uint32_t count = reader.CheckRemaining(uint32_t(length)) ? uint32_t(length) : 0;
            const uint8_t* bytes = count ? reader.ReadInPlace(count) : nullptr;
            if (bytes && count == sizeof(kNoName) - 1 && std::memcmp(bytes, kNoName, count) == 0)
                id = -1;
            else
            {
                // Bytes in memory carry no terminator, so they are copied by length into a string
                // before c_str is used. Where they do not lie in one piece, the string is sized
                // first and filled by a bulk read.
                core::string text;
                if (bytes)
                    text.assign(reinterpret_cast<const char*>(bytes), count);
                else
                {
                    text.resize(count);
                    reader.ReadBulk(&text[0], count);
                }
                id = FastPropertyName::IdOfName(text.c_str());
            }
            // Needed after the match as well as after the lookup: 9 characters are followed by 3
            // bytes of padding, and the next field starts after those.
            reader.Align4();
            return;
        }
        core::string text;
        // When reading, the text is preset so that a transfer which leaves the field untouched
        // still ends with the name for a constant. NameOf and IdOfName have to translate between
        // -1 and "<noninit>" for this path to agree with the shortcut above.
        if constexpr (!T::IsReading())
            text = FastPropertyName::NameOf(id);
        else
            text = "<noninit>";
        transfer.Transfer(text, "name");
        if constexpr (T::IsReading())
            id = FastPropertyName::IdOfName(text.c_str());
    }
};

struct SerializedShaderVectorValue
{
    SerializedShaderFloatValue x, y, z, w;
    int32_t name = -1;

    static const char* GetTypeString() { return "SerializedShaderVectorValue"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
        // The vector has a name of its own besides those of its components. With constants
        // throughout and an aligned start, it takes four times 20 bytes plus 16 for this name, 96
        // in all.
        SerializedShaderFloatValue::TransferPropertyNameText(name, transfer);
    }
};

// Relies on aggregate initialisation, so val has to stay the first member and name the second. The
// -1 marks the value as a constant.
inline SerializedShaderFloatValue ConstantValue(float v) { return SerializedShaderFloatValue{ v, -1 }; }

struct SerializedShaderRTBlendState
{
    SerializedShaderFloatValue srcBlend = ConstantValue(1), destBlend = ConstantValue(0), srcBlendAlpha = ConstantValue(1),
        destBlendAlpha = ConstantValue(0), blendOp = ConstantValue(0), blendOpAlpha = ConstantValue(0), colMask = ConstantValue(15);

    static const char* GetTypeString() { return "SerializedShaderRTBlendState"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
        transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
        transfer.Transfer(destBlendAlpha, "destBlendAlpha");
        transfer.Transfer(blendOp, "blendOp");
        transfer.Transfer(blendOpAlpha, "blendOpAlpha");
        transfer.Transfer(colMask, "colMask");
    }
};

struct SerializedStencilOp
{
    SerializedShaderFloatValue pass, fail, zFail, comp;
    static const char* GetTypeString() { return "SerializedStencilOp"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(pass, "pass");
        transfer.Transfer(fail, "fail");
        transfer.Transfer(zFail, "zFail");
        transfer.Transfer(comp, "comp");
    }
};

struct SerializedShaderState
{
    core::string m_Name;
    SerializedShaderRTBlendState rtBlend[8];
    bool rtSeparateBlend = false;
    SerializedShaderFloatValue zTest, zWrite, culling, offsetFactor, offsetUnits, alphaToMask;
    SerializedStencilOp stencilOp, stencilOpFront, stencilOpBack;
    SerializedShaderFloatValue stencilReadMask, stencilWriteMask, stencilRef, fogStart, fogEnd, fogDensity;
    SerializedShaderVectorValue fogColor;
    int32_t fogMode = -1;
    int32_t gpuProgramID = -1;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;

    static const char* GetTypeString() { return "SerializedShaderState"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Name, "m_Name");
        // The eight states are stored as eight named fields and not as an array, so the size of
        // rtBlend, this table and the loop bound have to change together.
        static const char* const kBlendNames[8] = { "rtBlend0", "rtBlend1", "rtBlend2", "rtBlend3", "rtBlend4", "rtBlend5", "rtBlend6", "rtBlend7" };
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(rtBlend[i], kBlendNames[i]);
        transfer.Transfer(rtSeparateBlend, "rtSeparateBlend");
        // The flag takes one byte, so padding is needed before the next values. An aligned
        // position is also what lets ReadConstantInPlace take each constant in one step.
        transfer.Align();
        if constexpr (IsCheckedReader<T>())
        {
            if (transfer.IsVersion(1))
            {
                // Version 1 kept one blend state directly in the record.
                SerializedShaderRTBlendState& b = rtBlend[0];
                // These fields have the names used inside a blend state but sit directly in the
                // old record. They fill state 0, and separate blending is switched off because
                // that record had no states for other targets.
                transfer.Transfer(b.srcBlend, "srcBlend");
                transfer.Transfer(b.destBlend, "destBlend");
                transfer.Transfer(b.srcBlendAlpha, "srcBlendAlpha");
                transfer.Transfer(b.destBlendAlpha, "destBlendAlpha");
                transfer.Transfer(b.blendOp, "blendOp");
                transfer.Transfer(b.blendOpAlpha, "blendOpAlpha");
                transfer.Transfer(b.colMask, "colMask");
                rtSeparateBlend = false;
            }
        }
        transfer.Transfer(zTest, "zTest");
        transfer.Transfer(zWrite, "zWrite");
        transfer.Transfer(culling, "culling");
        transfer.Transfer(offsetFactor, "offsetFactor");
        transfer.Transfer(offsetUnits, "offsetUnits");
        transfer.Transfer(alphaToMask, "alphaToMask");
        transfer.Transfer(stencilOp, "stencilOp");
        transfer.Transfer(stencilOpFront, "stencilOpFront");
        transfer.Transfer(stencilOpBack, "stencilOpBack");
        transfer.Transfer(stencilReadMask, "stencilReadMask");
        transfer.Transfer(stencilWriteMask, "stencilWriteMask");
        transfer.Transfer(stencilRef, "stencilRef");
        transfer.Transfer(fogStart, "fogStart");
        transfer.Transfer(fogEnd, "fogEnd");
        transfer.Transfer(fogDensity, "fogDensity");
        transfer.Transfer(fogColor, "fogColor");
        transfer.Transfer(fogMode, "fogMode");
        transfer.Transfer(gpuProgramID, "gpuProgramID");
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.Transfer(m_LOD, "m_LOD");
        transfer.Transfer(lighting, "lighting");
        transfer.Align();
    }
};

// ---- Programs and parameters ----

struct ShaderBindChannel
{
    int32_t source = 0;
    int32_t target = -1;
    static const char* GetTypeString() { return "ShaderBindChannel"; }
    static constexpr size_t kStoredBytes = 2;
    static constexpr bool kStoredAligned = false;
    void ReadStored(const uint8_t* p)
    {
        // The bytes are signed: 0xFF gives -1, which is also the default target. A plain uint8_t
        // would give 255 here and no longer match what Transfer reads.
        source = int8_t(p[0]);
        target = int8_t(p[1]);
    }
    template<class T>
    void Transfer(T& transfer)
    {
        // The byte-sized locals are loaded first and copied back afterwards, so the same code
        // serves reading and writing. Values must lie between -128 and 127; 200 would come back as
        // -56, in memory too.
        int8_t s = int8_t(source), t = int8_t(target);
        transfer.Transfer(s, "source");
        transfer.Transfer(t, "target");
        source = s;
        target = t;
    }
};

struct ParserBindChannels
{
    RecordList<ShaderBindChannel> m_Channels;
    int32_t m_SourceMap = 0;

    // Replaces the source of a binding with the same target, else appends;
    // the source is marked as read even for target -1.
    void Add(int source, int target);

    static const char* GetTypeString() { return "ParserBindChannels"; }
    // Stored sources index the device's channel tables: bindings whose
    // source is not a vertex channel are dropped with one error.
    void DropInvalidSources();

    template<class T>
    void Transfer(T& transfer)
    {
        TransferRecordArray(transfer, m_Channels, "m_Channels");
        // Channels take 2 bytes each, so an odd number leaves the position off by 2: a 4-byte
        // count and 3 channels make 10 bytes, and 2 bytes of padding come before the source map.
        transfer.Align();
        transfer.Transfer(m_SourceMap, "m_SourceMap");
        // A pass's pooled view is checked once the pool is bound.
        if constexpr (T::IsReading())
            if (!SerializedReadPool())
                DropInvalidSources();
    }
};

struct VectorParameter
{
    ParameterName m_Name;
    // Only this index into the pass's name table is stored, not m_Name. It has to be brought up to
    // date before a write, and after a read the text is looked up from it.
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int32_t m_Dim = 0;
    static const char* GetTypeString() { return "VectorParameter"; }
    // Three 4-byte words, two single bytes and 2 bytes of padding. It has to match what Transfer
    // below produces, including its Align.
    static constexpr size_t kStoredBytes = 16;
    static constexpr bool kStoredAligned = true;
    void ReadStored(const uint8_t* p)
    {
        m_NameIndex = StoredWord(p);
        m_Index = StoredWord(p + 4);
        m_ArraySize = StoredWord(p + 8);
        m_Type = int8_t(p[12]);
        m_Dim = int8_t(p[13]);
    }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_ArraySize, "m_ArraySize");
        int8_t type = int8_t(m_Type), dim = int8_t(m_Dim);
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(dim, "m_Dim");
        m_Type = type;
        m_Dim = dim;
        transfer.Align();
    }
};

struct MatrixParameter
{
    ParameterName m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int32_t m_RowCount = 0;
    static const char* GetTypeString() { return "MatrixParameter"; }
    // Laid out like VectorParameter: three words, the type in byte 12, the row count in byte 13
    // and 2 bytes of padding.
    static constexpr size_t kStoredBytes = 16;
    static constexpr bool kStoredAligned = true;
    void ReadStored(const uint8_t* p)
    {
        m_NameIndex = StoredWord(p);
        m_Index = StoredWord(p + 4);
        m_ArraySize = StoredWord(p + 8);
        m_Type = int8_t(p[12]);
        m_RowCount = int8_t(p[13]);
    }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_ArraySize, "m_ArraySize");
        int8_t type = int8_t(m_Type), rows = int8_t(m_RowCount);
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(rows, "m_RowCount");
        m_Type = type;
        m_RowCount = rows;
        transfer.Align();
    }
};

struct TextureParameter
{
    ParameterName m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_SamplerIndex = -1;
    int32_t m_Dim = 0;
    static const char* GetTypeString() { return "TextureParameter"; }
    // Three words and one byte for the dimension, so here 3 bytes of padding complete the 16.
    static constexpr size_t kStoredBytes = 16;
    static constexpr bool kStoredAligned = true;
    void ReadStored(const uint8_t* p)
    {
        m_NameIndex = StoredWord(p);
        m_Index = StoredWord(p + 4);
        m_SamplerIndex = StoredWord(p + 8);
        m_Dim = int8_t(p[12]);
    }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_SamplerIndex, "m_SamplerIndex");
        int8_t dim = int8_t(m_Dim);
        transfer.Transfer(dim, "m_Dim");
        m_Dim = dim;
        transfer.Align();
    }
};

struct BufferBinding
{
    ParameterName m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    static const char* GetTypeString() { return "BufferBinding"; }
    // Two words and no Align in Transfer, so records follow each other every 8 bytes from any
    // starting position.
    static constexpr size_t kStoredBytes = 8;
    static constexpr bool kStoredAligned = false;
    void ReadStored(const uint8_t* p)
    {
        m_NameIndex = StoredWord(p);
        m_Index = StoredWord(p + 4);
    }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
    }
};

// Its two lists make the stored size vary, so it has no kStoredBytes and cannot go into a
// RecordList. In a pass read these lists are views into the same pool arrays as the program's own
// matrix and vector parameters, which means a buffer must not be copied or moved before its lists
// are bound.
struct ConstantBuffer
{
    ParameterName m_Name;
    int32_t m_NameIndex = -1;
    RecordList<MatrixParameter> m_MatrixParams;
    RecordList<VectorParameter> m_VectorParams;
    int32_t m_Size = 0;
    static const char* GetTypeString() { return "ConstantBuffer"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        TransferRecordArray(transfer, m_MatrixParams, "m_MatrixParams");
        TransferRecordArray(transfer, m_VectorParams, "m_VectorParams");
        transfer.Transfer(m_Size, "m_Size");
    }
};

struct UAVParameter
{
    ParameterName m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_OriginalIndex = 0;
    static const char* GetTypeString() { return "UAVParameter"; }
    // Three words without padding, so the stride is 12 bytes from any starting position.
    static constexpr size_t kStoredBytes = 12;
    static constexpr bool kStoredAligned = false;
    void ReadStored(const uint8_t* p)
    {
        m_NameIndex = StoredWord(p);
        m_Index = StoredWord(p + 4);
        m_OriginalIndex = StoredWord(p + 8);
    }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_OriginalIndex, "m_OriginalIndex");
    }
};

// The parameter records of every program of one pass as the plain reader
// reads them: one array per kind, shared by the programs' views.
struct SerializedParameterPool
{
    std::vector<VectorParameter> vectors;
    std::vector<MatrixParameter> matrices;
    std::vector<TextureParameter> textures;
    // Serves both m_BufferParams and m_ConstantBufferBindings, which share this record type; their
    // offsets keep the ranges apart.
    std::vector<BufferBinding> bindings;
    std::vector<UAVParameter> uavs;
    std::vector<ShaderBindChannel> channels;
    std::vector<uint16_t> keywordIndices;
    // The pass's name table by index, which read parameter names point into.
    std::vector<core::string> names;

    template<class Record>
    std::vector<Record>& Array()
    {
        // The array is chosen at compile time. A new kind of record needs its own branch: the last
        // one returns a vector of uint16_t, so it does not compile for any other type.
        if constexpr (std::is_same_v<Record, VectorParameter>)
            return vectors;
        else if constexpr (std::is_same_v<Record, MatrixParameter>)
            return matrices;
        else if constexpr (std::is_same_v<Record, TextureParameter>)
            return textures;
        else if constexpr (std::is_same_v<Record, BufferBinding>)
            return bindings;
        else if constexpr (std::is_same_v<Record, UAVParameter>)
            return uavs;
        else if constexpr (std::is_same_v<Record, ShaderBindChannel>)
            return channels;
        else
            return keywordIndices;
    }
};

template<class Record>
std::vector<Record>* CurrentReadPoolArray()
{
    // A null result tells TransferRecordArray to let the list own its records. Otherwise the
    // vector may be appended to, but addresses of its elements should not be kept, since it grows
    // with each program.
    SerializedParameterPool* pool = SerializedReadPool();
    return pool ? &pool->Array<Record>() : nullptr;
}

enum { kNoBlobIndex = 0xFFFFFFFFu, kShaderTierAny = 3 };

struct SerializedSubProgram
{
    uint32_t m_BlobIndex = kNoBlobIndex;
    ParserBindChannels m_Channels;
    RecordList<uint16_t> m_KeywordIndices;
    int32_t m_ShaderHardwareTier = kShaderTierAny;
    int32_t m_GpuProgramType = 0;
    RecordList<VectorParameter> m_VectorParams;
    RecordList<MatrixParameter> m_MatrixParams;
    RecordList<TextureParameter> m_TextureParams;
    RecordList<BufferBinding> m_BufferParams;
    std::vector<ConstantBuffer> m_ConstantBuffers;
    RecordList<BufferBinding> m_ConstantBufferBindings;
    RecordList<UAVParameter> m_UAVParams;
    // Not transferred: code from a blob entry, keywords from the name table.
    std::vector<uint8_t> m_ProgramCode;
    ShaderKeywordSet m_KeywordSet;

    // Provided, so that a new record is built member by member: value
    // initialisation would first clear all of its 300 bytes (readers make
    // dozens per program).
    SerializedSubProgram() {}

    void AddVectorParam(const char* name, int index, int arraySize, int type, int dim);
    void AddMatrixParam(const char* name, int index, int arraySize, int type, int rowCount);
    void AddTextureParam(const char* name, int index, int samplerIndex, int dim);
    void AddConstantBuffer(const char* name, int size);
    void AddConstantBufferBinding(const char* name, int index);
    void AddBufferParam(const char* name, int index);
    void AddUAVParam(const char* name, int index, int originalIndex);

    static const char* GetTypeString() { return "SerializedSubProgram"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_BlobIndex, "m_BlobIndex");
        transfer.Transfer(m_Channels, "m_Channels");
        TransferRecordArray(transfer, m_KeywordIndices, "m_KeywordIndices");
        // Tier and type are stored as one signed byte each and widened again afterwards, so both
        // have to fit in -128 to 127.
        int8_t tier = int8_t(m_ShaderHardwareTier), type = int8_t(m_GpuProgramType);
        transfer.Transfer(tier, "m_ShaderHardwareTier");
        transfer.Transfer(type, "m_GpuProgramType");
        m_ShaderHardwareTier = tier;
        m_GpuProgramType = type;
        // Keyword indices take 2 bytes each, so the padding varies: after an aligned start, 2
        // indices give 4 + 4 + 2 = 10 bytes and 2 of padding, while 3 give 12 and none. The
        // parameter arrays that follow need the aligned start for their bulk read.
        transfer.Align();
        TransferRecordArray(transfer, m_VectorParams, "m_VectorParams");
        TransferRecordArray(transfer, m_MatrixParams, "m_MatrixParams");
        TransferRecordArray(transfer, m_TextureParams, "m_TextureParams");
        TransferRecordArray(transfer, m_BufferParams, "m_BufferParams");
        // Goes through the ordinary vector transfer, one buffer at a time; the lists inside each
        // buffer still use TransferRecordArray.
        transfer.Transfer(m_ConstantBuffers, "m_ConstantBuffers");
        TransferRecordArray(transfer, m_ConstantBufferBindings, "m_ConstantBufferBindings");
        TransferRecordArray(transfer, m_UAVParams, "m_UAVParams");
    }
};

struct SerializedProgram
{
    std::vector<SerializedSubProgram> m_SubPrograms;
    static const char* GetTypeString() { return "SerializedProgram"; }
    template<class T>
    void Transfer(T& transfer)
    {
        // Without a pool on this thread the plain reader falls through to the ordinary transfer,
        // and the lists then own their records.
        if constexpr (std::is_same_v<T, BinaryStreamReader>)
            if (SerializedReadPool())
                return ReadIntoPool(transfer);
        transfer.Transfer(m_SubPrograms, "m_SubPrograms");
    }
    // The plain reader inside a pass: each subprogram is decoded from the
    // stored bytes where they lie, checked against one bound, rather than
    // field by field through the reader; one that does not lie in memory
    // takes the field-by-field path.
    void ReadIntoPool(BinaryStreamReader& transfer);
};

enum SerializedPassType
{
    kSerializedPassNormal = 0,
    kSerializedPassUse = 1,
    kSerializedPassGrab = 2
};
enum { kProgramStageCount = 6 };

// A pass's name table: names with their indices, kept sorted by name. Stored
// as a map is; read as one array of entries (a table holds a few dozen names,
// each of which a tree would put in a node of its own).
class NameIndexTable
{
public:
    using Entry = std::pair<core::string, int32_t>;
    using const_iterator = std::vector<Entry>::const_iterator;

    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    const_iterator begin() const { return m_Entries.begin(); }
    const_iterator end() const { return m_Entries.end(); }
    void clear() { m_Entries.clear(); }
    const_iterator find(const core::string& name) const
    {
        auto it = LowerBound(name);
        // LowerBound gives the first entry that is not before the name, which may be a later name.
        // With "A" and "C" stored, looking for "B" lands on "C"; "B" sorts before "C", so the
        // result is end().
        return it != m_Entries.end() && !StringBytesLess()(name, it->first) ? const_iterator(it) : end();
    }
    int32_t at(const core::string& name) const
    {
        auto it = find(name);
        if (it == end())
            throw std::out_of_range("NameIndexTable::at");
        return it->second;
    }
    // Keeps an existing entry, as a map does.
    void emplace(const core::string& name, int32_t index)
    {
        // Inserting at the lower bound keeps the entries sorted and unique, which find depends on.
        // An insertion shifts the entries behind it and invalidates iterators held by callers.
        auto it = LowerBound(name);
        if (it == m_Entries.end() || StringBytesLess()(name, it->first))
            m_Entries.emplace(it, name, index);
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Entries are written as they stand, already in name order. After a read that order is not
        // certain, and Normalize restores it before any lookup.
        transfer.TransferSTLStyleArray(m_Entries);
        if constexpr (TransferFunction::IsReading())
            Normalize();
    }

private:
    std::vector<Entry>::const_iterator LowerBound(const core::string& name) const
    {
        return std::lower_bound(m_Entries.begin(), m_Entries.end(), name, [](const Entry& e, const core::string& n) { return StringBytesLess()(e.first, n); });
    }
    // Writers store names in order; other data is sorted, and of equal names
    // the first stored stays, as inserting them into a map would keep.
    void Normalize()
    {
        auto less = [](const Entry& a, const Entry& b) { return StringBytesLess()(a.first, b.first); };
        // True for a neighbouring pair that is out of order or equal. If no such pair exists, the
        // names ascend strictly and nothing needs to be done.
        auto notBefore = [&](const Entry& a, const Entry& b) { return !less(a, b); };
        if (std::adjacent_find(m_Entries.begin(), m_Entries.end(), notBefore) == m_Entries.end())
            return;
        // The sort must be stable so that equal names keep their stored order. From (b,1), (a,2),
        // (b,3) it makes (a,2), (b,1), (b,3); on sorted entries notBefore holds only for equal
        // neighbours, so unique then leaves (a,2), (b,1).
        std::stable_sort(m_Entries.begin(), m_Entries.end(), less);
        m_Entries.erase(std::unique(m_Entries.begin(), m_Entries.end(), notBefore), m_Entries.end());
    }

    std::vector<Entry> m_Entries;
};

// Presents the table to transfers under the type name "map" and passes the work on to its own
// Transfer, which handles the entries as an array.
template<>
struct SerializeTraits<NameIndexTable>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kIsBasic = false;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(NameIndexTable& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// Holds both the programs and the pool their lists may point into. Moving a pass hands over the
// program vectors whole, so views stay views and the pool goes with them. Copying a pass copies
// each list and name, and the copies own their contents.
struct SerializedPass
{
    NameIndexTable m_NameIndices;
    int32_t m_Type = 0;
    SerializedShaderState m_State;
    uint32_t m_ProgramMask = 0;
    SerializedProgram m_Programs[kProgramStageCount]; // list 0 is never stored
    bool m_HasInstancingVariant = false;
    core::string m_UseName;
    core::string m_Name;
    core::string m_TextureName;
    SerializedTagMap m_Tags;
    // The records (and names) the plain reader's views point into.
    std::shared_ptr<const SerializedParameterPool> m_ParameterPool;

    // Names of the pool's records point into the pool's copy of the table.
    void IndicesToNames(SerializedParameterPool* pool);
    void NamesToIndices();
    void BindParameterPool(SerializedParameterPool& pool);
    template<class Lookup, class PooledLookup>
    void ApplyNames(Lookup&& lookup, PooledLookup&& pooledLookup);

    static const char* GetTypeString() { return "SerializedPass"; }
    template<class T>
    void Transfer(T& transfer)
    {
        // Has to come before the name table is written: the table is the first field, and the
        // records written later refer to it by index.
        if constexpr (T::IsWriting())
            NamesToIndices();
        transfer.Transfer(m_NameIndices, "m_NameIndices");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_State, "m_State");
        transfer.Transfer(m_ProgramMask, "m_ProgramMask");
        // The plain reader puts every program's parameter records into one
        // pool per pass: a few arrays rather than a few per program.
        std::shared_ptr<SerializedParameterPool> pool;
        SerializedParameterPool* outer = nullptr;
        if constexpr (std::is_same_v<T, BinaryStreamReader>)
        {
            pool = std::make_shared<SerializedParameterPool>();
            // The previous pointer is kept and put back after the five programs, so lists read
            // later do not end up in this pass's pool.
            outer = std::exchange(SerializedReadPool(), pool.get());
        }
        // The position in m_Programs is tied to the field name, 1 to 5 in this order; changing
        // either one assigns programs to another stage.
        transfer.Transfer(m_Programs[1], "progVertex");
        transfer.Transfer(m_Programs[2], "progFragment");
        transfer.Transfer(m_Programs[3], "progGeometry");
        transfer.Transfer(m_Programs[4], "progHull");
        transfer.Transfer(m_Programs[5], "progDomain");
        if constexpr (std::is_same_v<T, BinaryStreamReader>)
        {
            SerializedReadPool() = outer;
            // Must follow the last program. Bound any earlier, a list could point at storage that
            // a later program's records cause to be moved.
            BindParameterPool(*pool);
        }
        transfer.Transfer(m_HasInstancingVariant, "m_HasInstancingVariant");
        transfer.Align();
        transfer.Transfer(m_UseName, "m_UseName");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_TextureName, "m_TextureName");
        transfer.Transfer(m_Tags, "m_Tags");
        if constexpr (T::IsReading())
        {
            // Runs while the local pointer still holds the pool, since the move on the next line
            // empties it. For readers other than the plain one the pool is null here. The name
            // table was read at the start of the pass, so the indices can be resolved now.
            IndicesToNames(pool.get());
            m_ParameterPool = std::move(pool);
        }
    }
};

struct SerializedSubShader
{
    std::vector<SerializedPass> m_Passes;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    static const char* GetTypeString() { return "SerializedSubShader"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Passes, "m_Passes");
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.Transfer(m_LOD, "m_LOD");
    }
};

struct SerializedShader
{
    SerializedProperties m_PropInfo;
    std::vector<SerializedSubShader> m_SubShaders;
    core::string m_Name;
    core::string m_CustomEditorName;
    core::string m_FallbackName;
    std::vector<SerializedShaderDependency> m_Dependencies;
    bool m_DisableNoSubshadersMessage = false;

    static const char* GetTypeString() { return "SerializedShader"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_PropInfo, "m_PropInfo");
        transfer.Transfer(m_SubShaders, "m_SubShaders");
        // The shader's name is stored after the subshaders, so a reader going through the fields
        // in order reaches it only after every pass has been read.
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_CustomEditorName, "m_CustomEditorName");
        transfer.Transfer(m_FallbackName, "m_FallbackName");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_DisableNoSubshadersMessage, "m_DisableNoSubshadersMessage");
        transfer.Align();
    }
};
