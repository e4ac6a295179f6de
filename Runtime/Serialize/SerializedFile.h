#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

class TypeTreeReader;
class BinaryStreamReader;
class SwappedBinaryStreamReader;

enum { kSerializedFileCacheSize = 7168, kNewestSerializedFileVersion = 17, kSerializedFileTargetPlatform = 9 };

// What reading a stored object needs of the object.
class SerializedObjectTarget
{
public:
    virtual ~SerializedObjectTarget() {}
    virtual void GenerateTypeTree(TypeTree& tree, uint32_t flags) = 0;
    virtual void TransferCheckedRead(TypeTreeReader& transfer) = 0;
    virtual void TransferRead(BinaryStreamReader& transfer) = 0;
    virtual void TransferReadSwapped(SwappedBinaryStreamReader& transfer) = 0;
    virtual void SetIsPersistent(bool persistent) = 0;
    virtual void SetHideFlags(uint32_t flags) = 0;
    virtual MemLabel GetMemoryLabel() const = 0;
    // The text of a size mismatch for this object ("" when the class is unknown).
    virtual bool IsScriptBehaviour() const = 0;
    virtual const char* GetClassName() const = 0;
    // For a script behaviour: its script's full class name when it is loaded.
    virtual const char* GetScriptClassName() const { return nullptr; }
};

struct SerializedType
{
    int32_t classID = -1; // -1: no class (a script type)
    uint32_t scriptID[4] = {0, 0, 0, 0};
    uint32_t layoutHash[4] = {0, 0, 0, 0};
    bool stripped = false;
    bool listed = true;
    int16_t scriptTypeIndex = -1;
    std::unique_ptr<TypeTree> tree;
    int32_t layoutState = -1; // 0 the stored tree equals the current layout, 1 it differs
};

struct ObjectInfo
{
    int64_t localID;
    uint32_t byteStart; // includes the data offset
    uint32_t byteSize;
    uint32_t typeIndex;
};

struct ScriptReference
{
    int32_t fileIndex; // 0 this file, n the n-th external
    int64_t localID;
};

struct FileIdentifier
{
    core::string pathName;
    int32_t type = 0;
    uint32_t guid[4] = {0, 0, 0, 0};
};

// One serialized file opened for reading: header, metadata (types with their
// trees, objects, script references, externals) and the objects' data.
class SerializedFile
{
public:
    enum InitResult { kReady = 0, kInvalid = -1, kNewerVersion = 1, kTooLarge = 2 };

    explicit SerializedFile(MemLabel label = kMemSerialization);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // Opens the file through a FileCacherRead; readEnd -1 means the file's length.
    int InitializeRead(const core::string& path, const ResourceDataGroup& resources, size_t cacheSize, uint32_t flags,
        uint32_t readOffset = 0, int64_t readEnd = -1);
    // The same over a backing the file takes over (memory, tests).
    int InitializeRead(CacheReaderBase* cache, uint32_t flags, uint32_t readOffset = 0, int64_t readEnd = -1);

    bool IsAvailable(int64_t localID) const { return FindObject(localID) != nullptr; }
    // Class ID of a stored object, -1 when absent or classless.
    int32_t GetClassID(int64_t localID) const;
    bool GetObjectInfo(int64_t localID, int32_t& classID, ScriptReference& script, MemLabel& label) const;
    void GetLocalIDs(dynamic_array<int64_t>& out) const;
    int64_t GetHighestLocalID() const { return m_Objects.empty() ? 0 : m_Objects.back().localID; }
    size_t AddExternal(const FileIdentifier& identifier);

    void ReadObject(int64_t localID, SerializedObjectTarget& object, bool persistent, const TypeTree** storedTree, bool* usedTypeTreeReader);

    void SetReferenceMapper(PersistentReferenceMapper* mapper) { m_ReferenceMapper = mapper; }
    void SetLabelForObjects(MemLabel label) { m_LabelForObjects = label; }
    MemLabel GetLabelForObjects() const { return m_LabelForObjects; }
    void SetIsStream(bool stream) { m_IsStream = stream; }
    bool IsStream() const { return m_IsStream; }

    const std::vector<SerializedType>& GetTypes() const { return m_Types; }
    const dynamic_array<ObjectInfo>& GetObjects() const { return m_Objects; }
    const dynamic_array<ScriptReference>& GetScriptReferences() const { return m_ScriptReferences; }
    const dynamic_array<FileIdentifier>& GetExternals() const { return m_Externals; }
    bool IsBigEndian() const { return m_BigEndian; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    uint32_t GetFormatVersion() const { return m_FormatVersion; }
    const core::string& GetVersionText() const { return m_VersionText; }
    uint32_t GetTransferFlags() const { return m_Flags; }
    core::string GetPath() const;

private:
    ~SerializedFile();
    int ReadHeader();
    bool ReadMetadata(const uint8_t* data, size_t size, uint32_t dataOffset, uint32_t dataEnd);
    int FindOrAddType(int32_t classID, bool stripped, int16_t scriptIndex, int fromIndex);
    bool ExtractScriptReference(const ObjectInfo& object, int16_t& scriptIndex);
    void ResolveTypes();
    const ObjectInfo* FindObject(int64_t localID) const;
    void ReportSizeMismatch(const SerializedObjectTarget& object, size_t read, size_t expected) const;

    std::vector<SerializedType> m_Types;
    MemLabel m_LabelForObjects = kMemBaseObject;
    uint32_t m_ReadOffset = 0;
    uint32_t m_ReadEnd = 0;
    dynamic_array<ObjectInfo> m_Objects;
    bool m_BigEndian = false;
    uint32_t m_Flags = 0;
    bool m_HasTypeTrees = true;
    int32_t m_TargetPlatform = -2;
    uint32_t m_FormatVersion = 0;
    core::string m_VersionText;
    dynamic_array<ScriptReference> m_ScriptReferences;
    dynamic_array<FileIdentifier> m_Externals;
    ResourceDataGroup m_Resources;
    std::unique_ptr<CacheReaderBase> m_Cache;
    PersistentReferenceMapper* m_ReferenceMapper = nullptr;
    bool m_IsStream = false;
    std::atomic<int32_t> m_RefCount{1};
};
