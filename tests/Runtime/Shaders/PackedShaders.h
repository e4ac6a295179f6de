#pragma once

// Shaders the build packed (under <build>/data), read as the player reads them.

#include <string>
#include <vector>

#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderRecord.h"
#include "tests/support/Files.h"

// The packed file's serialized form, null when it is missing or damaged.
// The file's cache reads the caller's bytes in place, and the file outlives
// this call: the cache owns the bytes.
class OwnedBytesCacheReader : public MemoryCacheReader
{
public:
    explicit OwnedBytesCacheReader(const std::vector<uint8_t>& data) : MemoryCacheReader(m_Bytes)
    {
        m_Bytes.assign(data.data(), data.data() + data.size());
    }

private:
    dynamic_array<uint8_t> m_Bytes{kMemTempAlloc};
};

inline SerializedFile* OpenPackedShaderFile(const char* file)
{
    const std::vector<uint8_t> data = testsupport::readFile(std::string(VR_BINARY_DIR) + "/data/" + file);
    if (data.empty())
        return nullptr;
    SerializedFile* serialized = new SerializedFile();
    if (serialized->InitializeRead(new OwnedBytesCacheReader(data), 0) != SerializedFile::kReady)
    {
        serialized->Release();
        return nullptr;
    }
    return serialized;
}

// Reads into the shader's record through the shader's own stored form, which
// the engine compiles once: the record's transfers are not instantiated again
// in each test file. The shader keeps its flags and stays unnamed, as after
// reading the bare record. False when the file is missing or holds no shader
// at that local ID.
inline bool ReadPackedShader(const char* file, int64_t localID, Shader& shader)
{
    SerializedFile* serialized = OpenPackedShaderFile(file);
    if (serialized == nullptr)
        return false;
    const uint32_t hideFlags = shader.GetHideFlags();
    ObjectReadTarget target(shader);
    serialized->ReadObject(localID, target, false, nullptr, nullptr);
    serialized->Release();
    shader.SetHideFlags(hideFlags);
    shader.NamedObject::SetName("");
    return !shader.GetRecord().m_ParsedForm.m_SubShaders.empty();
}

// A bare record (instantiates the record's transfers in the calling file).
template<class Record>
bool ReadPackedShader(const char* file, int64_t localID, Record& record)
{
    SerializedFile* serialized = OpenPackedShaderFile(file);
    if (serialized == nullptr)
        return false;
    ValueReadTarget<Record> target(record);
    serialized->ReadObject(localID, target, true, nullptr, nullptr);
    serialized->Release();
    return !record.m_ParsedForm.m_SubShaders.empty();
}
