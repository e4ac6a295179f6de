/*
 * Finds fields by name in data laid out by a stored type tree, helped by process-wide tables of
 * renames and converters. BeginTransfer looks up a child of the node on top of the stack, computes
 * where its bytes lie and pushes it; reads then use that position until EndTransfer pops it.
 * Positions come from walking the tree, not from a running cursor, so fields may be requested in
 * any order. A second stack counts the elements handed out by open arrays. Each begin that finds
 * something needs its end, whereas kNotFound pushes nothing.
 */
#include "Runtime/Serialize/TypeTreeReader.h"

#include <cstring>
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Built on first use, so static initialisers in other files can already register renames.
FieldNameConversionTable& GlobalRenames()
{
    static FieldNameConversionTable table;
    return table;
}

std::map<std::pair<std::string, std::string>, ConversionFunction>& Converters()
{
    static std::map<std::pair<std::string, std::string>, ConversionFunction> table;
    return table;
}

// The result points into the table and stays valid only while that entry exists. The key strings
// are built on each call, a cost FindChild pays only after its plain name scan fails.
const std::set<std::string>* FindRenames(const FieldNameConversionTable* table, const char* typeName, const char* name)
{
    if (!table)
        return nullptr;
    auto it = table->find(std::make_pair(std::string(typeName), std::string(name)));
    return it == table->end() ? nullptr : &it->second;
}

// Stored byte sizes other than -1 that are negative count as variable too.
bool HasFixedSize(const TypeTreeField& f)
{
    // Sizes leave out inner padding: an aligned byte followed by a 4-byte int sums to 5 but takes
    // 8 bytes from an aligned start, so such a node has to be walked.
    return f.byteSize >= 0 && !(f.metaFlag & kMetaFlagChildAligns);
}

// With either flag the distance between elements can differ from byteSize: aligned 3-byte elements
// start at 0, 4 and 8.
const uint32_t kAlignFlags = kMetaFlagAlign | kMetaFlagChildAligns;

// Field and type names are short: a plain loop beats a library call.
inline bool SameText(const char* a, const char* b)
{
    for (; *a == *b; ++a, ++b)
        if (*a == 0)
            return true;
    return false;
}
}

void RegisterFieldNameConversion(const char* typeName, const char* oldName, const char* newName)
{
    GlobalRenames()[std::make_pair(std::string(typeName), std::string(newName))].insert(oldName);
}

const std::set<std::string>* GetFieldNameConversions(const char* typeName, const char* newName)
{
    return FindRenames(&GlobalRenames(), typeName, newName);
}

void ClearFieldNameConversions()
{
    GlobalRenames().clear();
}

void RegisterConverter(const char* storedType, const char* requestedType, ConversionFunction converter)
{
    // A later registration for the same pair replaces the earlier one. The order of the pair
    // matters, as each direction needs its own converter.
    Converters()[std::make_pair(std::string(storedType), std::string(requestedType))] = converter;
}

ConversionFunction FindConverter(const char* storedType, const char* requestedType)
{
    auto it = Converters().find(std::make_pair(std::string(storedType), std::string(requestedType)));
    return it == Converters().end() ? nullptr : it->second;
}

void ClearConversionFunctions()
{
    Converters().clear();
}

// Keeps a raw pointer to the tree's node array, so the tree must outlive the reader and must not
// gain nodes meanwhile. The end position starts at dataStart, which is what it reports if nothing
// is read.
TypeTreeReader::TypeTreeReader(const TypeTreeIterator& storedRoot, CacheReaderBase* cache, size_t dataStart,
    size_t storedSize, uint32_t flags, MemLabel label)
    : m_Tree(storedRoot.GetTree()), m_Nodes(m_Tree->Nodes().data()), m_NodeCount(static_cast<uint32_t>(m_Tree->Nodes().size())),
      m_Root(static_cast<uint32_t>(storedRoot.GetIndex())), m_DataStart(dataStart), m_StoredSize(storedSize), m_EndPosition(dataStart)
{
    m_Flags = flags;
    m_Label = label;
    m_Cache.Open(cache, dataStart, storedSize);
}

TypeTreeReader::~TypeTreeReader()
{
    m_Cache.Close();
}

void TypeTreeReader::ReadRaw(void* destination, size_t size, uint64_t position)
{
    m_Cache.Seek(static_cast<size_t>(position));
    // Callers may pass uninitialised memory, so a start outside the range yields zeros.
    if (m_Cache.IsOutOfBounds())
        std::memset(destination, 0, size);
    else
        m_Cache.ReadBulk(destination, size);
    if (position + size > m_EndPosition)
        m_EndPosition = static_cast<size_t>(position + size);
}

uint32_t TypeTreeReader::ReadCount(uint64_t position)
{
    uint32_t count = 0;
    m_Cache.ReadAt(&count, 4, static_cast<size_t>(position));
    // Counts read merely to step over an array move the end position too.
    if (position + 4 > m_EndPosition)
        m_EndPosition = static_cast<size_t>(position + 4);
    if (ConvertEndianess())
        SwapEndianBytes(count);
    return count;
}

bool TypeTreeReader::CheckCount(uint32_t count, size_t minimumElementSize)
{
    if (m_Stack.empty())
        return false;
    // The elements begin after the stored count; none may reach past the range.
    m_Cache.Seek(static_cast<size_t>(m_Stack.back().dataPosition + 4));
    // The product is formed in 64 bits: 0x40000000 elements of 8 bytes would wrap to 0 in 32 bits
    // and pass.
    return !m_Cache.IsOutOfBounds() && m_Cache.CheckRemaining(static_cast<uint64_t>(count) * minimumElementSize);
}

// Returns the position just after the node, padding included, by recursing where the size is not
// fixed. Once the cache is out of bounds the walk stops and the position is merely where it got
// to.
uint64_t TypeTreeReader::SkipStoredNode(uint32_t node, uint64_t position)
{
    const TypeTreeField& f = m_Nodes[node];
    if (m_Cache.IsOutOfBounds())
        return position;
    if (HasFixedSize(f))
        position += static_cast<uint64_t>(f.byteSize);
    else if (f.typeFlags & 1)
    {
        uint32_t count = ReadCount(position);
        position += 4;
        uint32_t size = FirstChild(node);
        uint32_t element = size == kNoNode ? kNoNode : NextSibling(size);
        if (element != kNoNode)
        {
            const TypeTreeField& e = m_Nodes[element];
            // A constant stride needs no walk: 10 elements of 12 bytes add 120 after the count.
            if (e.byteSize >= 0 && !(e.metaFlag & kAlignFlags))
                position += static_cast<uint64_t>(count) * static_cast<uint64_t>(e.byteSize);
            else
            {
                // Every stored element takes at least a byte, so a count larger
                // than what is left is corruption.
                m_Cache.Seek(static_cast<size_t>(position));
                if (!m_Cache.CheckRemaining(count))
                    return position;
                for (uint32_t i = 0; i < count && !m_Cache.IsOutOfBounds(); ++i)
                    position = SkipStoredNode(element, position);
            }
        }
    }
    else
    {
        for (uint32_t child = FirstChild(node); child != kNoNode && !m_Cache.IsOutOfBounds(); child = NextSibling(child))
            position = SkipStoredNode(child, position);
    }
    // Padding comes after the node's bytes and is measured on the absolute position, not from the
    // parent's start: 13 becomes 16 and 16 stays.
    if (f.metaFlag & kMetaFlagAlign)
        position = (position & ~0xFFFFFFFFull) | ((static_cast<uint32_t>(position) + 3u) & ~3u);
    return position;
}

bool TypeTreeReader::FindChild(Position& parent, const char* name, uint32_t& found, uint64_t& position)
{
    // Resumes at the child found last, itself included. Fields requested in stored order thus
    // avoid rescanning, and repeated lookups of an array's "data" match at once.
    uint64_t p = parent.resumePosition;
    for (uint32_t it = parent.resumeChild; it != kNoNode; it = NextSibling(it))
    {
        if (SameText(NameOf(it), name))
        {
            found = it;
            position = p;
            return true;
        }
        const TypeTreeField& f = m_Nodes[it];
        if (HasFixedSize(f) && !(f.metaFlag & kMetaFlagAlign))
            p += static_cast<uint64_t>(f.byteSize);
        else
            p = SkipStoredNode(it, p);
    }
    // Renames are looked up by the type name the caller requested for the parent, not by the
    // stored one.
    const std::set<std::string>* own = FindRenames(m_Renames, parent.requestedType, name);
    const std::set<std::string>* global = FindRenames(&GlobalRenames(), parent.requestedType, name);
    // The second pass starts over from the first child, which catches fields requested out of
    // order as well as older names. If it fails too, the parent's resume point is unchanged.
    p = parent.dataPosition;
    for (uint32_t it = FirstChild(parent.node); it != kNoNode; it = NextSibling(it))
    {
        const char* stored = NameOf(it);
        if (SameText(stored, name) || (own && own->count(stored)) || (global && global->count(stored)))
        {
            found = it;
            position = p;
            return true;
        }
        p = SkipStoredNode(it, p);
    }
    return false;
}

// A positive result means the value can be read directly. kOtherType has also pushed the node, so
// it needs EndTransfer even when no converter exists.
int TypeTreeReader::BeginTransfer(const char* name, const char* typeName, ConversionFunction* converter, bool acceptAnyType)
{
    if (converter)
        *converter = nullptr;
    m_DidReadLastField = false;
    if (m_Stack.empty())
    {
        // A different root name is only logged; the root is opened regardless, and its type is not
        // compared.
        if (std::strcmp(name, NameOf(m_Root)) != 0)
            DebugLogMessage("name != m_OldBaseType.Name()", 0, "", 0, kLogModeError);
        m_Stack.push().Set(m_Root, FirstChild(m_Root), typeName, m_DataStart);
        return kFound;
    }
    uint32_t child = kNoNode;
    uint64_t position = 0;
    if (!FindChild(m_Stack.back(), name, child, position))
        return kNotFound;
    Position& parent = m_Stack.back();
    parent.resumeChild = child;
    parent.resumePosition = position;

    // The first child is the stored size, which must not be counted as an element.
    if ((m_Nodes[parent.node].typeFlags & 1) && child != FirstChild(parent.node) && !m_Arrays.empty())
    {
        ArrayRecord& array = m_Arrays.back();
        int32_t i = array.elementIndex;
        const TypeTreeField& e = m_Nodes[child];
        if (e.byteSize < 0 || (e.metaFlag & kAlignFlags))
        {
            int32_t k = 0;
            uint64_t p = position;
            // Resumes from the element located last: going from element 4 to 5 skips one element
            // instead of five. 0x7fffffff marks an empty cache.
            if (array.cachedIndex != 0x7fffffff && i >= array.cachedIndex)
            {
                k = array.cachedIndex;
                p = array.cachedPosition;
            }
            for (; k < i && !m_Cache.IsOutOfBounds(); ++k)
                p = SkipStoredNode(child, p);
            array.cachedIndex = i;
            array.cachedPosition = p;
            position = p;
        }
        else
            position += static_cast<uint64_t>(i) * static_cast<uint64_t>(e.byteSize);
        // Advances on every element lookup, even if the type differs, so each "data" request gets
        // the next element. The parent's resumePosition still holds the start of element 0.
        ++array.elementIndex;
    }

    // The push may move the entries to the heap, so the parent reference must not be used after
    // it.
    m_Stack.push().Set(child, FirstChild(child), typeName, position);
    const TypeTreeField& f = m_Nodes[child];
    const char* storedType = TypeOf(child);
    // kFoundRaw promises a fixed size without padding, which lets TransferElements read basic
    // values as one block.
    if (acceptAnyType || SameText(storedType, typeName))
        return (f.byteSize < 0 || (f.metaFlag & kAlignFlags)) ? kFound : kFoundRaw;
    if (converter)
        *converter = FindConverter(storedType, typeName);
    return kOtherType;
}

bool TypeTreeReader::BeginArrayTransfer(const char* name, const char* typeName, int32_t& size)
{
    // Only a missing array fails; one stored under another type name is still opened.
    if (BeginTransfer(name, typeName, nullptr) == kNotFound)
        return false;
    ConversionFunction converter = nullptr;
    int found = BeginTransfer("size", "int", &converter);
    if (found > 0)
        ReadStoredValue(&size, 4);
    else if (found == kOtherType && converter)
        converter(&size, *this);
    if (found != kNotFound)
        EndTransfer();
    // Pushed once "size" is closed, so this record counts elements alone. EndArrayTransfer removes
    // it together with the array's stack entry.
    m_Arrays.push_back(ArrayRecord{0, ~0ull, 0x7fffffff});
    return true;
}

void TypeTreeReader::EndArrayTransfer()
{
    if (!m_Arrays.empty())
        m_Arrays.pop_back();
    if (!m_Stack.empty())
        m_Stack.pop_back();
    m_DidReadLastField = true;
}

void TypeTreeReader::SetCurrentTypeName(const char* typeName)
{
    // Affects only which renames apply to this node's children.
    if (!m_Stack.empty())
        m_Stack.back().requestedType = typeName;
}

void TypeTreeReader::SetVersion(int version)
{
    if (!m_Stack.empty())
        m_Stack.back().expectedVersion = version;
}

bool TypeTreeReader::IsCurrentVersion() const
{
    // Compares against 1 unless SetVersion was called for this node first.
    return !m_Stack.empty() && m_Nodes[m_Stack.back().node].version == m_Stack.back().expectedVersion;
}

bool TypeTreeReader::IsVersion(int version) const
{
    return !m_Stack.empty() && m_Nodes[m_Stack.back().node].version == version;
}

bool TypeTreeReader::IsVersionAtMost(int version) const
{
    return !m_Stack.empty() && m_Nodes[m_Stack.back().node].version <= version;
}

void TypeTreeReader::TransferTypelessDataHeader(uint32_t& byteCount, const char* name)
{
    int32_t size = 0;
    byteCount = 0;
    if (!BeginArrayTransfer(name, "TypelessData", size))
        return;
    byteCount = static_cast<uint32_t>(size);
    if (!CheckCount(byteCount, 1))
        byteCount = 0;
    // The payload follows the count.
    m_TypelessStart = m_Stack.back().dataPosition + 4;
    // Pops the array's entry, so the payload position has to be saved before this.
    EndArrayTransfer();
}

void TypeTreeReader::TransferTypelessDataPayload(uint32_t byteCount, void* destination)
{
    // Uses the start saved by the latest header call, so each payload must be read before the next
    // header.
    if (byteCount != 0 && destination)
        ReadRaw(destination, byteCount, m_TypelessStart);
}
