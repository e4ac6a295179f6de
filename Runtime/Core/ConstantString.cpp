/*
 * Holds a string as one pointer, either into a constant block of common texts or to a counted heap
 * copy. Assign looks a text up in a hash table over the block and allocates only on a miss; copies
 * of a ConstantString share that allocation through its count. The address alone tells whether a
 * pointer is counted, so no flag is stored. Two further functions translate between block
 * positions and stored offsets by walking parallel length tables. Without the table, Find
 * recognises only pointers already in the block.
 */
#include "Runtime/Core/ConstantString.h"

#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/StaticInitializer.h"

namespace
{
// Stored files refer to these strings by offsets that were fixed while five of
// the texts were shorter (S entries give the stored length). The block keeps
// the texts themselves; the stored offsets are translated below.
#define COMMON_STRING_LIST(X, S) \
    X("AABB") X("AnimationClip") X("AnimationCurve") X("AnimationState") X("Array") X("Base") X("BitField") \
    X("bitset") X("bool") X("char") X("ColorRGBA") X("Component") X("data") X("deque") X("double") \
    X("dynamic_array") X("FastPropertyName") X("first") X("float") X("Font") X("GameObject") \
    S("Generic Script", 12) X("GradientNEW") X("GUID") X("GUIStyle") X("int") X("list") X("long long") X("map") \
    X("Matrix4x4f") X("MdFour") S("ScriptBehaviour", 13) S("ScriptAsset", 10) X("m_ByteSize") X("m_Curve") \
    X("m_EditorClassIdentifier") X("m_EditorHideFlags") X("m_Enabled") X("m_ExtensionPtr") X("m_GameObject") \
    X("m_Index") X("m_IsArray") X("m_IsStatic") X("m_MetaFlag") X("m_Name") X("m_ObjectHideFlags") \
    X("m_PrefabInternal") X("m_PrefabParentObject") X("m_Script") X("m_StaticEditorFlags") X("m_Type") \
    X("m_Version") X("Object") X("pair") X("PPtr<Component>") X("PPtr<GameObject>") X("PPtr<Material>") \
    S("PPtr<ScriptBehaviour>", 19) S("PPtr<ScriptAsset>", 16) X("PPtr<Object>") X("PPtr<Prefab>") X("PPtr<Sprite>") \
    X("PPtr<TextAsset>") X("PPtr<Texture>") X("PPtr<Texture2D>") X("PPtr<Transform>") X("Prefab") \
    X("Quaternionf") X("Rectf") X("RectInt") X("RectOffset") X("second") X("set") X("short") X("size") \
    X("SInt16") X("SInt32") X("SInt64") X("SInt8") X("staticvector") X("string") X("TextAsset") X("TextMesh") \
    X("Texture") X("Texture2D") X("Transform") X("TypelessData") X("UInt16") X("UInt32") X("UInt64") X("UInt8") \
    X("unsigned int") X("unsigned long long") X("unsigned short") X("vector") X("Vector2f") X("Vector3f") \
    X("Vector4f") X("m_ScriptingClassIdentifier") X("Gradient") X("Type*")

#define COMMON_STRING_BYTES(s) s "\0"
#define COMMON_STRING_BYTES_S(s, n) s "\0"
// Every string with its 0 byte, then the closing 0 that is the empty string
// (the literal adds it).
constexpr char kCommonStrings[] = COMMON_STRING_LIST(COMMON_STRING_BYTES, COMMON_STRING_BYTES_S);

#define COMMON_STRING_STORED_LENGTH(s) sizeof(s) - 1,
#define COMMON_STRING_STORED_LENGTH_S(s, n) n,
// Runs in the same order as kLengths, so one index serves both. "Generic Script" is 12 here and 14
// there.
constexpr uint16_t kStoredLengths[] = {COMMON_STRING_LIST(COMMON_STRING_STORED_LENGTH, COMMON_STRING_STORED_LENGTH_S)};
#define COMMON_STRING_LENGTH(s) sizeof(s) - 1,
#define COMMON_STRING_LENGTH_S(s, n) sizeof(s) - 1,
constexpr uint16_t kLengths[] = {COMMON_STRING_LIST(COMMON_STRING_LENGTH, COMMON_STRING_LENGTH_S)};
#undef COMMON_STRING_BYTES
#undef COMMON_STRING_BYTES_S
#undef COMMON_STRING_STORED_LENGTH
#undef COMMON_STRING_STORED_LENGTH_S
#undef COMMON_STRING_LENGTH
#undef COMMON_STRING_LENGTH_S
#undef COMMON_STRING_LIST

const int kCommonStringCount = sizeof(kLengths) / sizeof(kLengths[0]);
static_assert(kCommonStringCount == 101, "101 common strings");
static_assert(sizeof(kCommonStrings) == CommonString::kBufferSize, "common-string block layout");

constexpr uint32_t StoredSize()
{
    // Starts at 1 for the empty string's byte. The five shorter lengths save 2 + 2 + 1 + 2 + 1 = 8
    // bytes, which is 1058 against the 1066 of the block.
    uint32_t n = 1;
    for (uint16_t length : kStoredLengths)
        n += length + 1u;
    return n;
}
static_assert(StoredSize() == CommonString::kStoredSize, "stored common-string offsets");

const uint32_t kBucketCount = 20;

uint32_t Fnv1a(const char* text)
{
    uint32_t h = 2166136261u;
    for (; *text; ++text)
        h = (h ^ static_cast<unsigned char>(*text)) * 16777619u;
    return h;
}

// Heap copy: count, label, then the text 8 bytes after the start.
struct HeapHeader
{
    int32_t refCount;
    MemLabel label;
};
static_assert(sizeof(HeapHeader) == 8, "heap copy header is 8 bytes");

// Valid only for text that Assign allocated; a pointer into the common block has no header in
// front of it.
HeapHeader* HeaderOf(const char* text)
{
    return reinterpret_cast<HeapHeader*>(const_cast<char*>(text) - sizeof(HeapHeader));
}

CommonString::Table* gTable = nullptr;

void CreateGlobalTable(void*)
{
    if (!gTable)
        gTable = CommonString::CreateTable();
}

void DestroyGlobalTable(void*)
{
    CommonString::DestroyTable(gTable);
    // Cleared so that a later Assign finds no table and makes a heap copy, instead of reading
    // freed memory.
    gTable = nullptr;
}

StaticInitializerRegistration gTableRegistration(&CreateGlobalTable, &DestroyGlobalTable, 0);
}

namespace CommonString
{
// The full hash is kept so that Find compares texts only when the hashes agree. The text points
// into the block and is not owned.
struct Record
{
    uint32_t hash;
    const char* text;
};

struct Table
{
    MemLabel label;
    dynamic_array<Record> buckets[kBucketCount];

    Table()
        : label(kMemString)
    {
        // The buckets are first built with the array's default label; move assignment brings
        // kMemString over along with the empty contents.
        for (auto& b : buckets)
            b = dynamic_array<Record>(kMemString);
    }
};

const char* GetBuffer()
{
    return kCommonStrings;
}

// Terminators and the middle of a text count as inside too, not only string starts.
bool IsInBuffer(const char* text)
{
    // Compared as addresses: the pointer may come from anywhere.
    uintptr_t p = reinterpret_cast<uintptr_t>(text);
    uintptr_t begin = reinterpret_cast<uintptr_t>(kCommonStrings);
    return p >= begin && p < begin + kBufferSize;
}

uint32_t GetStoredOffset(const char* text)
{
    if (!IsInBuffer(text))
        return kInvalidOffset;
    uint32_t at = static_cast<uint32_t>(text - kCommonStrings);
    uint32_t start = 0;
    uint32_t stored = 0;
    for (int i = 0; i < kCommonStringCount; ++i)
    {
        uint32_t next = start + kLengths[i] + 1;
        if (at < next)
        {
            // The distance into the text is capped at the stored terminator. In "Generic Script" 0
            // to 11 stay as they are, and 12, 13 and 14 all become 12.
            uint32_t inner = at - start;
            return stored + (inner < kStoredLengths[i] ? inner : kStoredLengths[i]);
        }
        start = next;
        stored += kStoredLengths[i] + 1u;
    }
    // Only the closing byte at 1065 gets past the loop.
    return kStoredEmptyStringOffset;
}

// Accepts string starts only. Offset 5 gives "AnimationClip", because "AABB" and its terminator
// take 5 bytes in both layouts, while 6 gives null. After "Generic Script" the block position runs
// 2 ahead of the stored one, and the gap reaches 8 by the end.
const char* FromStoredOffset(uint32_t offset)
{
    uint32_t start = 0;
    uint32_t stored = 0;
    for (int i = 0; i < kCommonStringCount; ++i)
    {
        if (offset == stored)
            return kCommonStrings + start;
        start += kLengths[i] + 1u;
        stored += kStoredLengths[i] + 1u;
    }
    return offset == kStoredEmptyStringOffset ? kCommonStrings + kEmptyStringOffset : nullptr;
}

const Table* GetTable()
{
    return gTable;
}

Table* CreateTable()
{
    void* memory = AllocateMemory(sizeof(Table), 16, kMemString, 0, __FILE__, __LINE__);
    Table* table = new (memory) Table();
    // Stops before the closing empty string, so an empty text from elsewhere is not found; Assign
    // deals with that case before it calls Find.
    for (const char* s = kCommonStrings; s < kCommonStrings + kEmptyStringOffset; s += strlen(s) + 1)
    {
        uint32_t h = Fnv1a(s);
        table->buckets[h % kBucketCount].push_back(Record{h, s});
    }
    for (auto& b : table->buckets)
        b.shrink_to_fit();
    return table;
}

void DestroyTable(Table* table)
{
    if (!table)
        return;
    // The table was built with placement new, so its destructor must be called by hand; it frees
    // the buckets before the table's own memory goes.
    table->~Table();
    FreeMemory(table, kMemString);
}

const char* Find(const Table* table, const char* text)
{
    if (!text)
        return nullptr;
    // A pointer into the block is returned unchanged, which works without a table and keeps a
    // position in the middle of a text.
    if (IsInBuffer(text))
        return text;
    if (!table)
        return nullptr;
    uint32_t h = Fnv1a(text);
    for (const Record& r : table->buckets[h % kBucketCount])
        if (r.hash == h && strcmp(r.text, text) == 0)
            return r.text;
    return nullptr;
}
}

// Ends in one of four states: null for null, the block's closing byte for an empty text, a block
// pointer for a common text, or a new heap copy with a count of 1.
void ConstantString::Assign(const char* text, MemLabel label)
{
    Release();
    if (!text)
        return;
    // Unnamed objects are common: no copy of the empty text.
    if (*text == '\0')
    {
        Reset();
        return;
    }
    const char* common = CommonString::Find(gTable, text);
    if (common)
    {
        m_Buffer = common;
        return;
    }
    size_t length = strlen(text);
    // A 3-character text takes 3 + 1 + 8 = 12 bytes: characters, terminator and header.
    char* memory = static_cast<char*>(AllocateMemory(length + 1 + sizeof(HeapHeader), 16, label, 0, __FILE__, __LINE__));
    HeapHeader* header = reinterpret_cast<HeapHeader*>(memory);
    header->refCount = 1;
    header->label = label;
    memcpy(memory + sizeof(HeapHeader), text, length + 1);
    m_Buffer = memory + sizeof(HeapHeader);
}

void ConstantString::Assign(const ConstantString& other)
{
    // Without this test Release would clear the pointer that is about to be copied.
    if (this == &other)
        return;
    Release();
    m_Buffer = other.m_Buffer;
    // Relaxed order is enough, since the other object holds a reference that keeps the copy alive.
    // If both already shared it, the count goes from 2 to 1 and back to 2.
    if (IsHeapCopy())
        __atomic_add_fetch(&HeaderOf(m_Buffer)->refCount, 1, __ATOMIC_RELAXED);
}

void ConstantString::Release()
{
    if (IsHeapCopy())
    {
        HeapHeader* header = HeaderOf(m_Buffer);
        // The holder that brings the count to 0 frees the memory. Acquire-release order makes the
        // other holders' earlier accesses happen before that free, and the label comes from the
        // header because the object does not keep one.
        if (__atomic_sub_fetch(&header->refCount, 1, __ATOMIC_ACQ_REL) == 0)
            FreeMemory(header, header->label);
    }
    // Null also makes a second Release, such as the destructor's, do nothing.
    m_Buffer = nullptr;
}

void ConstantString::Reset()
{
    Release();
    m_Buffer = kCommonStrings + CommonString::kEmptyStringOffset;
}

int ConstantString::GetRefCount() const
{
    return IsHeapCopy() ? __atomic_load_n(&HeaderOf(m_Buffer)->refCount, __ATOMIC_RELAXED) : 0;
}
