/*
 * Collects types, objects, script references and externals in memory and lays them out as one
 * serialized file on request. The Add methods return indices that end up in the file, so a type
 * has to be added before the objects that name it. WriteToBytes builds the metadata in a scratch
 * buffer first, because the header holds its size and the data offset depends on it.
 * InstanceIDFileMapping registers external paths with the writer while it is being filled, so that
 * has to happen before the bytes are written.
 */
#include "Runtime/Serialize/SerializedFileWriter.h"

#include <cstring>
#include "Runtime/Files/File.h"
#include "Runtime/Serialize/SwapEndianBytes.h"

namespace
{
// Appends values in the file's byte order.
class MetadataWriter
{
public:
    MetadataWriter(dynamic_array<uint8_t>& out, bool swap) : m_Out(out), m_Start(out.size()), m_Swap(swap) {}

    template<class T>
    void Write(T value)
    {
        if (m_Swap)
            SwapEndianBytes(value);
        Bytes(&value, sizeof(T));
    }
    void Bytes(const void* data, size_t size)
    {
        size_t at = m_Out.size();
        m_Out.resize_uninitialized(at + size);
        if (size)
            std::memcpy(m_Out.data() + at, data, size);
    }
    void String(const char* text) { Bytes(text, std::strlen(text) + 1); }
    void Words(const uint32_t (&words)[4])
    {
        for (uint32_t w : words)
            Write(w);
    }
    void Align()
    {
        // Pads relative to where the metadata starts. This equals alignment in the file because
        // the metadata sits at offset 20, a multiple of 4: at 41 bytes, three zeros bring it to
        // 44.
        while ((m_Out.size() - m_Start) % 4)
            m_Out.push_back(0);
    }

private:
    dynamic_array<uint8_t>& m_Out;
    size_t m_Start;
    bool m_Swap;
};

// Shifting gives the same bytes on any host; the header stays big-endian whatever order the rest
// of the file uses.
void PutBigEndian32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
}

int SerializedFileWriter::AddType(int32_t classID, const TypeTree* tree, int16_t scriptTypeIndex, bool stripped)
{
    Type type{classID, scriptTypeIndex, stripped, {0, 0, 0, 0}, {0, 0, 0, 0}, nullptr};
    if (tree)
    {
        type.tree = std::make_shared<TypeTree>(kMemTypeTree);
        type.tree->CopyFrom(*tree);
    }
    m_Types.push_back(type);
    return static_cast<int>(m_Types.size() - 1);
}

void SerializedFileWriter::SetTypeHashes(int typeIndex, const uint32_t (&scriptID)[4], const uint32_t (&layoutHash)[4])
{
    std::memcpy(m_Types[typeIndex].scriptID, scriptID, sizeof(scriptID));
    std::memcpy(m_Types[typeIndex].layoutHash, layoutHash, sizeof(layoutHash));
}

bool SerializedFileWriter::AddObject(int64_t localID, int typeIndex, const dynamic_array<uint8_t>& data)
{
    // On a repeated local ID emplace would silently keep the first entry, so the duplicate is
    // caught here and reported.
    if (typeIndex < 0 || static_cast<size_t>(typeIndex) >= m_Types.size() || m_Objects.count(localID))
        return false;
    m_Objects.emplace(localID, std::make_pair(typeIndex, data));
    return true;
}

int SerializedFileWriter::AddScriptReference(int32_t fileIndex, int64_t localID)
{
    // An equal pair is reused: adding (1, 500) twice to an empty list returns 0 both times. This
    // index counts from 0, unlike the file index of an external.
    for (size_t i = 0; i < m_ScriptReferences.size(); ++i)
        if (m_ScriptReferences[i].fileIndex == fileIndex && m_ScriptReferences[i].localID == localID)
            return static_cast<int>(i);
    m_ScriptReferences.push_back(ScriptReference{fileIndex, localID});
    return static_cast<int>(m_ScriptReferences.size() - 1);
}

int32_t SerializedFileWriter::AddExternal(const FileIdentifier& identifier)
{
    m_Externals.push_back(identifier);
    // The size after the push is the position plus one, which keeps 0 free for the file itself.
    return static_cast<int32_t>(m_Externals.size());
}

int32_t SerializedFileWriter::FindOrAddExternal(const core::string& pathName)
{
    for (size_t i = 0; i < m_Externals.size(); ++i)
        if (m_Externals[i].pathName == pathName)
            return static_cast<int32_t>(i + 1);
    FileIdentifier identifier;
    identifier.pathName = pathName;
    return AddExternal(identifier);
}

bool SerializedFileWriter::WriteToBytes(dynamic_array<uint8_t>& out) const
{
    const bool swap = m_Options.bigEndian;
    dynamic_array<uint8_t> metadata(kMemSerialization);
    MetadataWriter meta(metadata, swap);
    meta.String(m_Options.versionText);
    meta.Write<int32_t>(m_Options.targetPlatform);
    meta.Write<uint8_t>(m_Options.writeTypeTrees ? 1 : 0);
    meta.Write<int32_t>(static_cast<int32_t>(m_Types.size()));
    for (const Type& type : m_Types)
    {
        meta.Write<int32_t>(type.classID);
        meta.Write<uint8_t>(type.stripped ? 1 : 0);
        meta.Write<int16_t>(type.scriptTypeIndex);
        // No flag in the file says whether these words are present, so a reader has to decide it
        // from the class ID written just before.
        if (type.classID == 114 || type.classID < 0)
            meta.Words(type.scriptID);
        meta.Words(type.layoutHash);
        if (m_Options.writeTypeTrees)
        {
            // Both failing returns come before out is changed, so the caller's buffer keeps its
            // content.
            if (!type.tree)
                return false;
            WriteTypeTreeBlob(*type.tree, metadata, swap);
        }
    }

    // Object data follows the metadata at a 16-byte boundary, each object at 8.
    std::vector<uint32_t> starts;
    uint64_t dataSize = 0;
    for (const auto& entry : m_Objects)
    {
        // Rounds up to a multiple of 8: objects of 5 and 12 bytes start at 0 and 8, and dataSize
        // ends at 20.
        dataSize = (dataSize + 7) & ~7ull;
        // Relative to the data offset, which isn't known until the metadata is complete. A start
        // cut short by the cast never reaches the output, as such a total fails the size check
        // below.
        starts.push_back(static_cast<uint32_t>(dataSize));
        dataSize += entry.second.second.size();
    }
    meta.Write<int32_t>(static_cast<int32_t>(m_Objects.size()));
    size_t i = 0;
    // Walks the map in the same order as the loop that filled starts, so i pairs each object with
    // its own start. The copy loop at the end relies on this too.
    for (const auto& entry : m_Objects)
    {
        meta.Align();
        meta.Write<int64_t>(entry.first);
        meta.Write<uint32_t>(starts[i++]);
        meta.Write<uint32_t>(static_cast<uint32_t>(entry.second.second.size()));
        meta.Write<uint32_t>(static_cast<uint32_t>(entry.second.first));
    }
    meta.Write<int32_t>(static_cast<int32_t>(m_ScriptReferences.size()));
    for (const ScriptReference& ref : m_ScriptReferences)
    {
        meta.Write<int32_t>(ref.fileIndex);
        meta.Align();
        meta.Write<int64_t>(ref.localID);
    }
    meta.Write<int32_t>(static_cast<int32_t>(m_Externals.size()));
    for (const FileIdentifier& external : m_Externals)
    {
        meta.String("");
        meta.Words(external.guid);
        meta.Write<int32_t>(external.type);
        meta.String(external.pathName.c_str());
    }
    meta.String("");

    // The header takes 20 bytes. With 100 bytes of metadata, 135 is rounded down to 128, which
    // leaves 8 bytes of padding.
    uint64_t dataOffset = (20 + metadata.size() + 15) & ~15ull;
    uint64_t fileSize = dataOffset + dataSize;
    if (fileSize >= 0xFFFFFFFFull)
        return false;
    out.clear();
    // The zero fill supplies the padding between objects and the header bytes that aren't set
    // below.
    out.resize_initialized(static_cast<size_t>(fileSize), 0);
    uint8_t* p = out.data();
    PutBigEndian32(p, static_cast<uint32_t>(metadata.size()));
    PutBigEndian32(p + 4, static_cast<uint32_t>(fileSize));
    PutBigEndian32(p + 8, kNewestSerializedFileVersion);
    PutBigEndian32(p + 12, static_cast<uint32_t>(dataOffset));
    p[16] = swap ? 1 : 0;
    std::memcpy(p + 20, metadata.data(), metadata.size());
    i = 0;
    for (const auto& entry : m_Objects)
    {
        const dynamic_array<uint8_t>& data = entry.second.second;
        if (!data.empty())
            std::memcpy(p + dataOffset + starts[i], data.data(), data.size());
        ++i;
    }
    return true;
}

bool SerializedFileWriter::WriteToFile(const core::string& path) const
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    return WriteToBytes(bytes) && WriteBytesToFile(bytes.data(), bytes.size(), path);
}

void InstanceIDFileMapping::AddLocalObject(int32_t instanceID, int64_t localID)
{
    m_ByInstanceID[instanceID] = Stored{core::string(), localID};
    m_ByFileReference[std::make_pair(0, localID)] = instanceID;
}

void InstanceIDFileMapping::AddExternalObject(int32_t instanceID, const core::string& pathName, int64_t localID)
{
    m_ByInstanceID[instanceID] = Stored{pathName, localID};
    // The reverse map is keyed by file index, which only a writer can assign; without one, just
    // the forward entry is kept.
    if (m_Writer)
        m_ByFileReference[std::make_pair(m_Writer->FindOrAddExternal(pathName), localID)] = instanceID;
}

bool InstanceIDFileMapping::InstanceIDToFileReference(int32_t instanceID, int32_t& fileIndex, int64_t& localID)
{
    // When this returns false, neither output has been written.
    auto it = m_ByInstanceID.find(instanceID);
    if (it == m_ByInstanceID.end())
        return false;
    if (it->second.pathName.empty())
        fileIndex = 0;
    else if (m_Writer)
        fileIndex = m_Writer->FindOrAddExternal(it->second.pathName);
    else
        return false;
    localID = it->second.localID;
    return true;
}

int32_t InstanceIDFileMapping::FileReferenceToInstanceID(int32_t fileIndex, int64_t localID)
{
    auto it = m_ByFileReference.find(std::make_pair(fileIndex, localID));
    return it == m_ByFileReference.end() ? 0 : it->second;
}
