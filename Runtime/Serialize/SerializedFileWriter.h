#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

// Writes the serialized-file container in the newest format: header, metadata
// with the types (and their trees), the objects in local-ID order, script
// references and externals, then each object's bytes aligned to 8.
class SerializedFileWriter
{
public:
    struct Options
    {
        bool bigEndian = false;
        bool writeTypeTrees = true;
        const char* versionText = "5.6.3p4";
        int32_t targetPlatform = kSerializedFileTargetPlatform;
    };

    SerializedFileWriter() = default;
    explicit SerializedFileWriter(const Options& options) : m_Options(options) {}

    // Object data must be written in the file's byte order (kSwapEndianess
    // for a big-endian file; see GetObjectTransferFlags).
    uint32_t GetObjectTransferFlags() const { return kSerializeFileReferences | (m_Options.bigEndian ? uint32_t(kSwapEndianess) : 0u); }

    // The tree is copied; null writes no tree for the type.
    int AddType(int32_t classID, const TypeTree* tree, int16_t scriptTypeIndex = -1, bool stripped = false);
    void SetTypeHashes(int typeIndex, const uint32_t (&scriptID)[4], const uint32_t (&layoutHash)[4]);
    // False when the local ID is already used or the type index names nothing.
    bool AddObject(int64_t localID, int typeIndex, const dynamic_array<uint8_t>& data);
    int AddScriptReference(int32_t fileIndex, int64_t localID);
    // Returns the file index that references to it use (1 for the first).
    int32_t AddExternal(const FileIdentifier& identifier);
    int32_t FindOrAddExternal(const core::string& pathName);

    bool WriteToBytes(dynamic_array<uint8_t>& out) const;
    bool WriteToFile(const core::string& path) const;

private:
    struct Type
    {
        int32_t classID;
        int16_t scriptTypeIndex;
        bool stripped;
        uint32_t scriptID[4];
        uint32_t layoutHash[4];
        std::shared_ptr<TypeTree> tree;
    };

    Options m_Options;
    std::vector<Type> m_Types;
    std::map<int64_t, std::pair<int, dynamic_array<uint8_t>>> m_Objects;
    std::vector<ScriptReference> m_ScriptReferences;
    std::vector<FileIdentifier> m_Externals;
};

// The write-side mapping of instance IDs to (file index, local ID) and its
// inverse for reading back: objects of the file being written get their local
// IDs; objects stored elsewhere are reached through the writer's externals.
class InstanceIDFileMapping : public PersistentReferenceMapper
{
public:
    explicit InstanceIDFileMapping(SerializedFileWriter* writer = nullptr) : m_Writer(writer) {}

    void AddLocalObject(int32_t instanceID, int64_t localID);
    void AddExternalObject(int32_t instanceID, const core::string& pathName, int64_t localID);

    bool InstanceIDToFileReference(int32_t instanceID, int32_t& fileIndex, int64_t& localID) override;
    int32_t FileReferenceToInstanceID(int32_t fileIndex, int64_t localID) override;

private:
    struct Stored
    {
        core::string pathName; // empty: the file being written
        int64_t localID;
    };
    SerializedFileWriter* m_Writer;
    std::map<int32_t, Stored> m_ByInstanceID;
    std::map<std::pair<int32_t, int64_t>, int32_t> m_ByFileReference;
};
