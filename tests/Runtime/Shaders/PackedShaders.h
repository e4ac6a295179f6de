#pragma once

// Shaders the build packed (under <build>/data), read as the player reads them.

#include <string>
#include <vector>

#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/ShaderRecord.h"
#include "tests/support/Files.h"

// False when the file is missing or holds no shader at that local ID.
inline bool ReadPackedShader(const char* file, int64_t localID, ShaderRecord& record)
{
    const std::vector<uint8_t> data = testsupport::readFile(std::string(VR_BINARY_DIR) + "/data/" + file);
    if (data.empty())
        return false;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data.data(), data.data() + data.size());
    SerializedFile* serialized = new SerializedFile();
    const bool ready = serialized->InitializeRead(new MemoryCacheReader(bytes), 0) == SerializedFile::kReady;
    if (ready)
    {
        ValueReadTarget<ShaderRecord> target(record);
        serialized->ReadObject(localID, target, true, nullptr, nullptr);
    }
    serialized->Release();
    return ready && !record.m_ParsedForm.m_SubShaders.empty();
}
