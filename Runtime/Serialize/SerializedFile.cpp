/*
 * Opens a serialized file through a cache, parses its header and metadata into tables, and reads
 * single objects by local ID. InitializeRead leads to ReadHeader, ReadMetadata and ResolveTypes in
 * that order; lookups and ReadObject rely on that chain having returned kReady. Objects point to
 * their types by index, and types are appended but not removed, so an index stays good as the
 * table grows. ReadObject picks the type tree reader or a plain binary reader from the type's
 * stored tree and its cached layoutState.
 */
#include "Runtime/Serialize/SerializedFile.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include "Runtime/Files/File.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace
{
const int32_t kScriptBehaviourClassID = 114;
// A file with objects but no type trees must carry exactly this text, or else the revision below
// after the first line break of its own text.
const char* const kEngineVersionText = "5.6.3p4";
const char* const kSerializationRevision = "2";

// The header numbers are big-endian whatever byte order the rest of the file has: bytes 00 00 00
// 11 (hex) give 17.
uint32_t ReadBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Bounded reads over the metadata; any overrun sets the failure flag and
// yields zeros.
class MetadataReader
{
public:
    MetadataReader(const uint8_t* data, size_t size, bool swap) : m_Begin(data), m_Cursor(data), m_End(data + size), m_Swap(swap) {}

    template<class T>
    T Read()
    {
        T value{};
        // The size is compared with the bytes left before the cursor moves, so the cursor can't
        // pass the end. After an overrun it rests on the end and later reads fail too, which lets
        // callers do several reads and test Failed() once.
        if (static_cast<size_t>(m_End - m_Cursor) < sizeof(T))
        {
            m_Failed = true;
            m_Cursor = m_End;
            return value;
        }
        std::memcpy(&value, m_Cursor, sizeof(T));
        m_Cursor += sizeof(T);
        if (m_Swap)
            SwapEndianBytes(value);
        return value;
    }
    void ReadWords(uint32_t (&words)[4])
    {
        for (uint32_t& w : words)
            w = Read<uint32_t>();
    }
    bool ReadString(core::string& out)
    {
        // The terminator must lie inside the metadata. It is consumed but not kept, so an empty
        // string takes one byte; on failure the output keeps its former content.
        const void* nul = m_Cursor < m_End ? std::memchr(m_Cursor, 0, static_cast<size_t>(m_End - m_Cursor)) : nullptr;
        if (!nul)
        {
            m_Failed = true;
            m_Cursor = m_End;
            return false;
        }
        out.assign(reinterpret_cast<const char*>(m_Cursor), static_cast<size_t>(static_cast<const uint8_t*>(nul) - m_Cursor));
        m_Cursor = static_cast<const uint8_t*>(nul) + 1;
        return true;
    }
    void Skip(size_t n)
    {
        if (static_cast<size_t>(m_End - m_Cursor) < n)
        {
            m_Failed = true;
            m_Cursor = m_End;
        }
        else
            m_Cursor += n;
    }
    void Align()
    {
        // Alignment counts from the start of the metadata, not of the file: offset 5 skips 3
        // bytes, offset 8 skips none.
        size_t offset = static_cast<size_t>(m_Cursor - m_Begin);
        Skip(((offset + 3) & ~size_t(3)) - offset);
    }
    // A stored count whose entries (each at least `minimumSize` bytes) cannot fit.
    bool CountFits(int32_t count, size_t minimumSize) const
    {
        // The 64-bit product can't overflow. Checking a count before sizing a table for it keeps a
        // corrupt count from asking for far more memory than the metadata could fill; zero passes,
        // negative counts fail.
        return count >= 0 && static_cast<uint64_t>(count) * minimumSize <= static_cast<uint64_t>(m_End - m_Cursor);
    }

    // Given out by reference because ParseTypeTree takes the cursor; the reads after it go on from
    // where it then stands.
    const uint8_t*& Cursor() { return m_Cursor; }
    const uint8_t* End() const { return m_End; }
    bool Failed() const { return m_Failed; }
    bool AtEnd() const { return m_Cursor == m_End; }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
    bool m_Swap;
    bool m_Failed = false;
};

// Replaces retired class IDs by their present ones, several of them sharing one target (1011 and
// 1012 both give 319). No target is itself a case, so applying the map twice changes nothing more.
int32_t RemappedClassID(int32_t classID)
{
    switch (classID)
    {
        case 241: return 240;
        case 243: return 273;
        case 245: return 272;
        case 1011:
        case 1012: return 319;
        case 1046:
        case 1052:
        case 1053:
        case 1054: return 1055;
        default: return classID;
    }
}

core::string FormatBytes(uint64_t bytes)
{
    char text[64];
    if (bytes >= (1ull << 30))
        std::snprintf(text, sizeof(text), "%.1f GB", bytes / double(1ull << 30));
    else if (bytes >= (1ull << 20))
        std::snprintf(text, sizeof(text), "%.1f MB", bytes / double(1ull << 20));
    else if (bytes >= 1024)
        std::snprintf(text, sizeof(text), "%.1f KB", bytes / 1024.0);
    else
        std::snprintf(text, sizeof(text), "%" PRIu64 " B", bytes);
    return core::string(text);
}
}

SerializedFile::SerializedFile(MemLabel label) : m_Objects(label), m_ScriptReferences(label), m_Externals(label)
{
}

SerializedFile::~SerializedFile() = default;

void SerializedFile::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last holder. The
    // acquire-release order makes the other holders' writes visible before the delete, which
    // requires an object made with new.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

core::string SerializedFile::GetPath() const
{
    return m_Cache ? m_Cache->GetName() : core::string();
}

int SerializedFile::InitializeRead(const core::string& path, const ResourceDataGroup& resources, size_t cacheSize,
    uint32_t flags, uint32_t readOffset, int64_t readEnd)
{
    m_Resources = resources;
    // The length is checked before the cache is created, so an oversized file gets a message
    // naming it. The limit comes from the 32-bit offsets used for the header and the object table.
    uint64_t length = GetFileLength(path);
    if (length >= (1ull << 32))
    {
        core::string absolute = PathToAbsolutePath(path);
        char message[1024];
        std::snprintf(message, sizeof(message),
            "Serialized file size of %s (%llu bytes) exceeds maximum. File name: %s.  Serialized files over %s (%llu bytes) "
            "cannot be loaded by the player.  Some likely ways to reduce this are utilizing asset bundles, re-balancing asset "
            "locations, or limiting their serialized size e.g. limiting the maximum texture sizes.",
            FormatBytes(length).c_str(), static_cast<unsigned long long>(length), absolute.c_str(),
            FormatBytes(4294967295ull).c_str(), 4294967295ull);
        DebugLogMessage(message, 0, "", 0, kLogModeError);
        return kTooLarge;
    }
    return InitializeRead(new FileCacherRead(path, cacheSize), flags, readOffset, readEnd);
}

int SerializedFile::InitializeRead(CacheReaderBase* cache, uint32_t flags, uint32_t readOffset, int64_t readEnd)
{
    // The cache belongs to this object from here on, also when the calls below fail, so the caller
    // must not delete it.
    m_Cache.reset(cache);
    m_ReadOffset = readOffset;
    uint64_t size = cache->GetDataSize();
    if (size >= (1ull << 32))
        return kTooLarge;
    // A negative readEnd means the end of the data, and a larger one is cut back to it: 500 on a
    // 300-byte file gives 300.
    m_ReadEnd = readEnd < 0 ? static_cast<uint32_t>(size) : static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(readEnd), size));
    m_Flags = flags | 0x100;
    return ReadHeader();
}

int SerializedFile::ReadHeader()
{
    // Testing m_ReadEnd first keeps the subtraction from wrapping. With an end of 100, the last
    // offset that leaves room for the 20-byte header is 80.
    if (m_ReadEnd < 20 || m_ReadOffset > m_ReadEnd - 20)
        return kInvalid;
    uint8_t header[20];
    ReadThroughCache(*m_Cache, header, m_ReadOffset, sizeof(header));
    uint32_t metadataSize = ReadBigEndian32(header);
    uint32_t fileSize = ReadBigEndian32(header + 4);
    uint32_t version = ReadBigEndian32(header + 8);
    uint32_t dataOffset = ReadBigEndian32(header + 12);
    if (metadataSize == 0xFFFFFFFFu || version == 1)
        return kInvalid;
    if (version > kNewestSerializedFileVersion)
        return kNewerVersion;
    m_FormatVersion = version;
    // The stored file size and offsets count from m_ReadOffset, because the serialized file may be
    // embedded in a larger one.
    uint64_t available = m_ReadEnd - m_ReadOffset;
    uint8_t byteOrder;
    uint64_t metadataStart;
    uint32_t metadataLength;
    uint32_t dataEnd;
    // From version 9 the metadata follows the header, and the byte order is in the header. Earlier
    // versions keep the metadata at the end of the file, led by its byte order.
    if (version >= 9)
    {
        if (dataOffset > fileSize || fileSize > available || fileSize == 0 || fileSize == 0xFFFFFFFFu)
            return kInvalid;
        // The metadata lies between the header and the end of the file.
        if (metadataSize > fileSize - std::min<uint32_t>(fileSize, 20))
            return kInvalid;
        byteOrder = header[16];
        metadataStart = m_ReadOffset + 20ull;
        metadataLength = metadataSize;
        dataEnd = fileSize;
    }
    else
    {
        // metadataSize includes the byte order byte, so zero is refused; it would also make
        // metadataLength wrap below.
        if (metadataSize == 0 || fileSize < metadataSize || fileSize > available)
            return kInvalid;
        dataOffset = 0;
        // With a file size of 1000 and a metadata size of 200, the data ends at 800, the byte
        // order is at 800, and the metadata is the 199 bytes from 801.
        dataEnd = fileSize - metadataSize;
        ReadThroughCache(*m_Cache, &byteOrder, m_ReadOffset + dataEnd, 1);
        metadataStart = m_ReadOffset + uint64_t(dataEnd) + 1;
        metadataLength = metadataSize - 1;
    }
    if (byteOrder > 1)
        return kInvalid;
    // The same flag governs the metadata and the object data.
    m_BigEndian = byteOrder == 1;
    dynamic_array<uint8_t> metadata(kMemSerialization);
    metadata.resize_uninitialized(metadataLength);
    ReadThroughCache(*m_Cache, metadata.data(), static_cast<size_t>(metadataStart), metadataLength);
    if (!ReadMetadata(metadata.data(), metadataLength, dataOffset, dataEnd))
        return kInvalid;
    // This has to wait for the whole metadata, since it looks up script references and externals,
    // which are stored after the objects.
    ResolveTypes();
    return kReady;
}

// The sections are read strictly in stored order, and the version decides which fields exist, so
// one wrong condition shifts all that follows. A false return can leave the tables partly filled.
bool SerializedFile::ReadMetadata(const uint8_t* data, size_t size, uint32_t dataOffset, uint32_t dataEnd)
{
    const uint32_t version = m_FormatVersion;
    MetadataReader in(data, size, m_BigEndian);
    if (version >= 7)
        in.ReadString(m_VersionText);
    // Versions below 8 store no platform and pass without this check.
    if (version >= 8)
    {
        m_TargetPlatform = in.Read<int32_t>();
        if (in.Failed())
            return false;
        if (m_TargetPlatform != kSerializedFileTargetPlatform)
        {
            char message[512];
            std::snprintf(message, sizeof(message),
                "The file can not be loaded because it was created for another build target that is not compatible with this "
                "platform.\nPlease make sure to build AssetBundles using the build target platform that it is used by.\nFile's "
                "Build target is: %d\n",
                m_TargetPlatform);
            DebugLogMessage(message, 0, "", 0, kLogModeError);
            return false;
        }
    }
    m_HasTypeTrees = version >= 13 ? in.Read<uint8_t>() != 0 : true;

    int32_t typeCount = in.Read<int32_t>();
    if (in.Failed() || !in.CountFits(typeCount, 4))
        return false;
    m_Types.clear();
    m_Types.resize(static_cast<size_t>(typeCount));
    std::vector<std::pair<int32_t, int>> classIDToIndex;
    for (int32_t i = 0; i < typeCount; ++i)
    {
        SerializedType& type = m_Types[i];
        int32_t classID = in.Read<int32_t>();
        // Older files may hold various negative IDs; they are folded into -1, the mark of a type
        // whose class is later taken from its first object.
        if (version < 16 && classID < 0)
            classID = -1;
        type.classID = classID;
        type.stripped = version >= 16 ? in.Read<uint8_t>() != 0 : false;
        type.scriptTypeIndex = version >= 17 ? in.Read<int16_t>() : int16_t(-1);
        if (version >= 13)
        {
            // The script ID comes before the layout hash and exists just for these types; reading
            // it for others would shift the rest of the table.
            if (classID == kScriptBehaviourClassID || classID < 0)
                in.ReadWords(type.scriptID);
            in.ReadWords(type.layoutHash);
        }
        if (m_HasTypeTrees)
        {
            type.tree.reset(new TypeTree(kMemTypeTree));
            if (in.Failed() || !ParseTypeTree(*type.tree, in.Cursor(), in.End(), static_cast<int>(version), m_BigEndian))
                return false;
        }
        if (in.Failed())
            return false;
        // Before version 16 an object names its type by class ID, not by index, so the pairs are
        // kept for the search below.
        if (version < 16)
            classIDToIndex.emplace_back(classID, static_cast<int>(i));
    }
    // These four bytes are not used, but must be passed to reach the object count.
    if (version >= 7 && version <= 13)
        in.Skip(4);

    int32_t objectCount = in.Read<int32_t>();
    // 16 is a lower bound for an entry; version 17 for instance takes 8 + 4 + 4 + 4 = 20 bytes,
    // plus any padding.
    if (in.Failed() || !in.CountFits(objectCount, 16))
        return false;
    m_Objects.clear();
    m_Objects.reserve(static_cast<size_t>(objectCount));
    // -2 means that no object has used the type yet. It must differ from -1, which is a real
    // value: no script.
    std::vector<int16_t> firstScriptIndex(m_Types.size(), -2);
    std::vector<uint8_t> firstStripped(m_Types.size(), 0);
    for (int32_t i = 0; i < objectCount; ++i)
    {
        ObjectInfo info;
        if (version < 14)
            info.localID = in.Read<int32_t>();
        else
        {
            in.Align();
            info.localID = in.Read<int64_t>();
        }
        uint32_t byteStart = in.Read<uint32_t>();
        info.byteSize = in.Read<uint32_t>();
        uint32_t typeID = in.Read<uint32_t>();
        int16_t objectClassID = version <= 15 ? in.Read<int16_t>() : int16_t(-1);
        if (version <= 10)
            in.Skip(2);
        int16_t scriptIndex = (version >= 11 && version <= 16) ? in.Read<int16_t>() : int16_t(-1);
        bool stripped = (version >= 15 && version <= 16) ? in.Read<uint8_t>() != 0 : false;
        if (in.Failed())
            return false;
        // Stored starts count from the data section. An offset of 4096 and a start of 100 give
        // 4196, and a size of 50 then needs dataEnd to be at least 4246. The sums are 64-bit so
        // that they can't wrap past the checks.
        uint64_t start = uint64_t(dataOffset) + byteStart;
        if (start > 0xFFFFFFFFull || start + info.byteSize > 0xFFFFFFFFull || start + info.byteSize > dataEnd)
            return false;
        // Lookups bisect the table, so local IDs must rise.
        if (!m_Objects.empty() && info.localID <= m_Objects.back().localID)
            return false;
        info.byteStart = static_cast<uint32_t>(start);

        if (version >= 16)
        {
            if (typeID >= m_Types.size())
                return false;
            info.typeIndex = typeID;
        }
        else
        {
            // Folded in the same way as the type table's IDs above, so that negative IDs still
            // match.
            int32_t storedClassID = static_cast<int32_t>(typeID) < 0 ? -1 : static_cast<int32_t>(typeID);
            int index = -1;
            for (const auto& entry : classIDToIndex)
                if (entry.first == storedClassID)
                {
                    index = entry.second;
                    break;
                }
            if (index < 0)
                index = m_Types.empty() ? FindOrAddType(objectClassID, stripped, -1, -1) : 0;
            SerializedType& type = m_Types[index];
            // A type without a class takes that of the first object using it. Being no longer
            // listed, it is left out of ReadObject's layout comparison.
            if (type.classID == -1 && objectClassID != -1)
            {
                type.classID = objectClassID;
                type.listed = false;
            }
            else if (type.classID != objectClassID)
            {
                // This call may grow m_Types and invalidate the reference taken above, so the code
                // below goes through m_Types[index] again.
                index = FindOrAddType(objectClassID, stripped, scriptIndex, -1);
                m_Types[index].listed = false;
            }
            info.typeIndex = static_cast<uint32_t>(index);
            // Both arrays run parallel to m_Types and must grow whenever a type is added.
            if (firstScriptIndex.size() < m_Types.size())
            {
                firstScriptIndex.resize(m_Types.size(), -2);
                firstStripped.resize(m_Types.size(), 0);
            }

            // Versions before 11 store no script index, so it is worked out from the object's own
            // bytes. info.typeIndex and info.byteStart must be set by now, as the call uses both.
            if (m_Types[index].classID == kScriptBehaviourClassID && version < 11 && !ExtractScriptReference(info, scriptIndex))
                return false;
            int t = index;
            // The first object fixes the script and the stripped flag of its type. Later objects
            // must agree on the flag, while another script splits the type: with scripts 0, 0, 1
            // the third object moves to a copy with index 1, and a later object with script 1
            // finds that same copy.
            if (firstScriptIndex[t] == -2)
            {
                firstScriptIndex[t] = scriptIndex;
                firstStripped[t] = stripped;
                m_Types[t].stripped = stripped;
                m_Types[t].scriptTypeIndex = scriptIndex;
            }
            else if (firstStripped[t] != stripped)
            {
                char message[1200];
                std::snprintf(message, sizeof(message), "Invalid serialized file. File: \"%s\"", GetPath().c_str());
                DebugLogMessage(message, 0, "", 0, kLogModeError);
                return false;
            }
            else if (firstScriptIndex[t] != scriptIndex)
            {
                info.typeIndex = static_cast<uint32_t>(FindOrAddType(m_Types[t].classID, stripped, scriptIndex, t));
                if (firstScriptIndex.size() < m_Types.size())
                {
                    firstScriptIndex.resize(m_Types.size(), -2);
                    firstStripped.resize(m_Types.size(), 0);
                }
            }
        }
        m_Objects.push_back(info);
    }

    // Without type trees a changed layout can't be detected or converted, so the file must come
    // from a matching version. Text ending in a line break and "2" passes whatever stands before
    // it. Builtin resources and files without objects are exempt.
    if (!m_Objects.empty() && !m_HasTypeTrees && !(m_Flags & kBuiltinResourcesFile))
    {
        const char* text = m_VersionText.c_str();
        const char* lineBreak = std::strchr(text, '\n');
        bool ok = lineBreak ? std::strcmp(lineBreak + 1, kSerializationRevision) == 0 : std::strcmp(text, kEngineVersionText) == 0;
        if (!ok)
        {
            char message[1400];
            std::snprintf(message, sizeof(message),
                "Invalid serialized file version. File: \"%s\". Expected version: 5.6.3p4. Actual version: %s.", GetPath().c_str(), text);
            DebugLogMessage(message, 0, "", 0, kLogModeError);
            return false;
        }
    }

    // For older versions the table keeps what ExtractScriptReference gathered from the objects.
    if (version >= 11)
    {
        int32_t count = in.Read<int32_t>();
        // The smallest entry is a 4-byte file index and a 4-byte local ID.
        if (in.Failed() || !in.CountFits(count, 8))
            return false;
        m_ScriptReferences.resize_uninitialized(static_cast<size_t>(count));
        for (ScriptReference& ref : m_ScriptReferences)
        {
            ref.fileIndex = in.Read<int32_t>();
            if (version < 14)
                ref.localID = in.Read<int32_t>();
            else
            {
                in.Align();
                ref.localID = in.Read<int64_t>();
            }
        }
    }
    int32_t externalCount = in.Read<int32_t>();
    // An external takes at least the terminator of its path name.
    if (in.Failed() || !in.CountFits(externalCount, 1))
        return false;
    m_Externals.clear();
    m_Externals.resize_initialized(static_cast<size_t>(externalCount));
    for (FileIdentifier& external : m_Externals)
    {
        // Read just to move the cursor on to the next field.
        core::string discarded;
        if (version >= 6)
            in.ReadString(discarded);
        if (version >= 5)
        {
            in.ReadWords(external.guid);
            external.type = in.Read<int32_t>();
        }
        in.ReadString(external.pathName);
        if (in.Failed())
            return false;
    }
    if (version >= 5)
    {
        core::string userInformation;
        in.ReadString(userInformation);
    }
    // Script type indices must name a stored script reference.
    for (const SerializedType& type : m_Types)
        if (type.scriptTypeIndex < -1 || type.scriptTypeIndex >= static_cast<int32_t>(m_ScriptReferences.size()))
            return false;
    // Leftover bytes mean that the fields were misread. Failed() is needed as well, because an
    // overrun also leaves the cursor at the end.
    return !in.Failed() && in.AtEnd();
}

// Finds where "m_Script" lies in the object by adding up the sizes of the fields before it in the
// stored tree, then reads the reference there. scriptIndex receives its place in
// m_ScriptReferences, where it is added if new.
bool SerializedFile::ExtractScriptReference(const ObjectInfo& object, int16_t& scriptIndex)
{
    const SerializedType& type = m_Types[object.typeIndex];
    uint64_t sum = 0;
    bool ok = type.tree != nullptr;
    if (ok)
    {
        TypeTreeIterator child = type.tree->Root().FirstChild();
        for (; !child.IsNull() && std::strcmp(child.Name(), "m_Script") != 0; child = child.Next())
        {
            const TypeTreeField& f = child.GetNode();
            // A negative size means a field of variable length, after which the offset can't be
            // known from the tree alone.
            if (f.byteSize < 0)
            {
                ok = false;
                break;
            }
            sum += static_cast<uint64_t>(f.byteSize);
            // Padding after a field counts too: 12 bytes and then an aligned 1-byte field give 13,
            // rounded up to 16.
            if (f.metaFlag & kMetaFlagAlign)
                sum = (sum + 3) & ~3ull;
        }
        // The reference takes 8 bytes, a 4-byte file index and a 4-byte local ID, and must lie
        // inside the object.
        ok = ok && !child.IsNull() && sum + 8 <= object.byteSize;
    }
    if (!ok)
    {
        DebugLogMessage("Script extraction failure", 0, "", 0, kLogModeError);
        return false;
    }
    uint8_t bytes[8];
    ReadThroughCache(*m_Cache, bytes, m_ReadOffset + object.byteStart + static_cast<size_t>(sum), 8);
    int32_t pair[2];
    std::memcpy(pair, bytes, 8);
    // The two halves are separate numbers, so each is swapped on its own.
    if (m_BigEndian)
    {
        SwapEndianBytes(pair[0]);
        SwapEndianBytes(pair[1]);
    }
    ScriptReference ref{pair[0], pair[1]};
    for (size_t i = 0; i < m_ScriptReferences.size(); ++i)
        if (m_ScriptReferences[i].fileIndex == ref.fileIndex && m_ScriptReferences[i].localID == ref.localID)
        {
            scriptIndex = static_cast<int16_t>(i);
            return true;
        }
    // The index must fit int16_t; the highest one handed out is 32766.
    if (m_ScriptReferences.size() >= 0x7FFF)
        return false;
    scriptIndex = static_cast<int16_t>(m_ScriptReferences.size());
    m_ScriptReferences.push_back(ref);
    return true;
}

// Returns the index of a type with this class, stripped flag and script, appending one if there is
// none. fromIndex names the type it derives from, or is -1: a match must then share its layout
// hash, and a new entry gets a copy of its hash and tree. Callers must not hold references into
// m_Types across the call.
int SerializedFile::FindOrAddType(int32_t classID, bool stripped, int16_t scriptIndex, int fromIndex)
{
    for (size_t i = 0; i < m_Types.size(); ++i)
    {
        const SerializedType& t = m_Types[i];
        if (t.classID != classID || t.stripped != stripped || t.scriptTypeIndex != scriptIndex)
            continue;
        // A type derived from another keeps that one's stored layout.
        if (fromIndex >= 0 && std::memcmp(t.layoutHash, m_Types[fromIndex].layoutHash, sizeof(t.layoutHash)) != 0)
            continue;
        return static_cast<int>(i);
    }
    m_Types.emplace_back();
    SerializedType& added = m_Types.back();
    added.classID = classID;
    added.stripped = stripped;
    added.scriptTypeIndex = scriptIndex;
    added.listed = false;
    int index = static_cast<int>(m_Types.size() - 1);
    if (fromIndex >= 0 && fromIndex != index)
    {
        // Taken after emplace_back, since growing the table could invalidate an earlier reference.
        const SerializedType& from = m_Types[fromIndex];
        std::memcpy(added.layoutHash, from.layoutHash, sizeof(added.layoutHash));
        if (from.tree)
        {
            // Each type owns its tree, so the tree is copied, not shared.
            added.tree.reset(new TypeTree(kMemTypeTree));
            added.tree->CopyFrom(*from.tree);
        }
    }
    return index;
}

// Moves objects with a replaced class ID to a type with the new ID and the same stored layout. The
// object's index changes, not the old type, so the stored entry remains; further objects of that
// type find the entry the first one added.
void SerializedFile::ResolveTypes()
{
    for (ObjectInfo& object : m_Objects)
    {
        const SerializedType& type = m_Types[object.typeIndex];
        if (type.classID == -1)
            continue;
        int32_t newClassID = RemappedClassID(type.classID);
        if (type.classID == kScriptBehaviourClassID && type.scriptTypeIndex >= 0)
        {
            const ScriptReference& script = m_ScriptReferences[type.scriptTypeIndex];
            // File index 0 is this file and n is the n-th external, hence the lower bound of 1
            // here and the subtraction below.
            if (script.fileIndex >= 1 && static_cast<size_t>(script.fileIndex) <= m_Externals.size() && script.localID == 12000)
            {
                const FileIdentifier& external = m_Externals[script.fileIndex - 1];
                static const uint32_t kBuiltinExtraGUID[4] = {0, 0, 14, 0};
                if (external.pathName == "library/voror default resources" ||
                    std::memcmp(external.guid, kBuiltinExtraGUID, sizeof(kBuiltinExtraGUID)) == 0)
                    newClassID = 218;
            }
        }
        // `type` may be stale after this call; the next round fetches it anew.
        if (newClassID != type.classID)
            object.typeIndex = static_cast<uint32_t>(FindOrAddType(newClassID, type.stripped, -1, static_cast<int>(object.typeIndex)));
    }
}

const ObjectInfo* SerializedFile::FindObject(int64_t localID) const
{
    const ObjectInfo* begin = m_Objects.begin();
    const ObjectInfo* end = m_Objects.end();
    // This bisection works because ReadMetadata refuses local IDs that don't rise strictly, which
    // also rules out duplicates.
    const ObjectInfo* it = std::lower_bound(begin, end, localID, [](const ObjectInfo& o, int64_t id) { return o.localID < id; });
    return it != end && it->localID == localID ? it : nullptr;
}

int32_t SerializedFile::GetClassID(int64_t localID) const
{
    const ObjectInfo* info = FindObject(localID);
    // -1 stands for an unknown local ID.
    return info ? m_Types[info->typeIndex].classID : -1;
}

bool SerializedFile::GetObjectInfo(int64_t localID, int32_t& classID, ScriptReference& script, MemLabel& label) const
{
    const ObjectInfo* info = FindObject(localID);
    // On failure the output arguments keep their former values.
    if (!info)
        return false;
    const SerializedType& type = m_Types[info->typeIndex];
    classID = type.classID;
    script = type.scriptTypeIndex >= 0 ? m_ScriptReferences[type.scriptTypeIndex] : ScriptReference{-1, 0};
    label = m_LabelForObjects;
    return true;
}

void SerializedFile::GetLocalIDs(dynamic_array<int64_t>& out) const
{
    // The IDs are appended in rising order; what `out` already holds stays.
    for (const ObjectInfo& o : m_Objects)
        out.push_back(o.localID);
}

size_t SerializedFile::AddExternal(const FileIdentifier& identifier)
{
    m_Externals.push_back(identifier);
    // The new size is also the file index of the added entry, as externals count from 1: the first
    // one gives 1.
    return m_Externals.size();
}

void SerializedFile::ReadObject(int64_t localID, SerializedObjectTarget& object, bool persistent, const TypeTree** storedTree,
    bool* usedTypeTreeReader)
{
    if (usedTypeTreeReader)
        *usedTypeTreeReader = false;
    const ObjectInfo* info = FindObject(localID);
    // An unknown local ID leaves the object and *storedTree untouched, and usedTypeTreeReader
    // reports false.
    if (!info)
        return;
    SerializedType& type = m_Types[info->typeIndex];
    // The layout is compared once, on the first read of an object of this type, and the result
    // serves later ones: 0 for the same layout, 1 for a different one.
    if (m_HasTypeTrees && type.listed && type.layoutState == -1 && type.tree)
    {
        TypeTree current(kMemTypeTree);
        object.GenerateTypeTree(current, m_Flags | 0x2000);
        type.layoutState = type.tree->Root().IsSameLayout(current.Root()) ? 0 : 1;
    }
    object.SetIsPersistent(persistent);
    // Stored references are a file index and a local ID, not instance IDs, which is why each
    // reader below is given the mapper.
    uint32_t flags = m_Flags | kSerializeFileReferences | (m_BigEndian ? uint32_t(kSwapEndianess) : 0u) | kThreadedLoad;
    size_t position = size_t(m_ReadOffset) + info->byteStart;
    // A type with a tree takes the slower reader unless its layout was found equal; one that was
    // not compared goes this way too. Without a tree, the binary path is all that is left.
    if (type.tree && type.layoutState != 0)
    {
        TypeTreeReader reader(type.tree->Root(), m_Cache.get(), position, info->byteSize, flags, object.GetMemoryLabel());
        reader.SetReferenceMapper(m_ReferenceMapper);
        object.TransferCheckedRead(reader);
        // Just an overrun is reported here, whereas the binary paths below report any difference
        // from the stored size.
        if (reader.GetEndPosition() - position > info->byteSize)
            ReportSizeMismatch(object, reader.GetEndPosition() - position, info->byteSize);
        if (usedTypeTreeReader)
            *usedTypeTreeReader = true;
    }
    else
    {
        size_t end;
        if (m_BigEndian)
        {
            SwappedBinaryStreamReader reader(flags, object.GetMemoryLabel());
            reader.SetReferenceMapper(m_ReferenceMapper);
            reader.GetCachedReader().Open(m_Cache.get(), position, info->byteSize);
            object.TransferReadSwapped(reader);
            end = reader.GetCachedReader().Close();
        }
        else
        {
            BinaryStreamReader reader(flags, object.GetMemoryLabel());
            reader.SetReferenceMapper(m_ReferenceMapper);
            reader.GetCachedReader().Open(m_Cache.get(), position, info->byteSize);
            reader.GetCachedReader().SetResourceData(m_Resources);
            object.TransferRead(reader);
            end = reader.GetCachedReader().Close();
        }
        // A plain binary read has no field names to check against, so the byte count is the sign
        // that code and data disagree.
        if (end - position != info->byteSize)
            ReportSizeMismatch(object, end - position, info->byteSize);
    }
    // The pointer still belongs to the type, so the caller must not delete it or use it after this
    // file is gone. It is null for a type without a tree.
    if (storedTree)
        *storedTree = type.tree.get();
    if (m_Flags & kBuiltinResourcesFile)
        object.SetHideFlags(63);
}

// Only logs; the object keeps the values it has read. The wording depends on whether it is a
// script behaviour, a class with a name, or neither.
void SerializedFile::ReportSizeMismatch(const SerializedObjectTarget& object, size_t read, size_t expected) const
{
    char message[1024];
    if (object.IsScriptBehaviour())
    {
        char script[512];
        const char* name = object.GetScriptClassName();
        if (name)
            std::snprintf(script, sizeof(script), "probably %s?", name);
        else
            std::snprintf(script, sizeof(script), "script unknown or not yet loaded");
        std::snprintf(message, sizeof(message),
            "A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes but expected %d bytes)\n"
            "Did you #ifdef VOROR_EDITOR a section of your serialized properties in any of your scripts?",
            script, static_cast<int>(read), static_cast<int>(expected));
    }
    else if (object.GetClassName() && object.GetClassName()[0])
        std::snprintf(message, sizeof(message), "Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
            object.GetClassName(), static_cast<int>(read), static_cast<int>(expected));
    else
        std::snprintf(message, sizeof(message), "Mismatched serialization in an unknown class. (Read %d bytes but expected %d bytes)",
            static_cast<int>(read), static_cast<int>(expected));
    DebugLogMessage(message, 0, "", 0, kLogModeError);
}
