#pragma once

// The stored record of a shader asset: its name, the parsed form, the
// compressed programs of every platform, the shaders it depends on and the
// baked flag. The runtime reads it; tools write it with its programs.

#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderBlob.h"

enum { kShaderClassID = 48 };

// A "PPtr<Shader>" field: the instance ID of the referenced shader.
struct ShaderReference
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<Shader>"; }
    template<class T>
    void Transfer(T& transfer) { TransferInstanceIDReference(instanceID, transfer); }
    bool operator==(const ShaderReference& o) const { return instanceID == o.instanceID; }
};

// A byte vector followed by alignment inside its own node, so the mark sits
// on its "Array".
struct AlignedByteVector
{
    std::vector<uint8_t>& bytes;
    static const char* GetTypeString() { return "vector"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.TransferSTLStyleArray(bytes);
        transfer.Align();
    }
};

// Reads what an AlignedByteVector writes: in place when the reader's data is
// in one piece, else into `copy`.
inline std::span<const uint8_t> ReadAlignedBytesInPlace(CachedReader& reader, std::vector<uint8_t>& copy)
{
    int32_t stored = 0;
    reader.ReadValue(&stored, 4);
    size_t count = reader.CheckRemaining(uint32_t(stored)) ? uint32_t(stored) : 0;
    std::span<const uint8_t> bytes;
    if (const uint8_t* inPlace = count ? reader.ReadInPlace(count) : nullptr)
        bytes = { inPlace, count };
    else
    {
        copy.resize(count);
        reader.ReadBulk(copy.data(), count);
        bytes = copy;
    }
    reader.Align4();
    return bytes;
}

struct ShaderRecord
{
    core::string m_Name;
    SerializedShader m_ParsedForm;
    std::vector<ShaderReference> m_Dependencies;
    bool m_ShaderIsBaked = false;

    // The running platform's programs, decompressed when read.
    ShaderProgramBlob m_ProgramBlob;
    // What a tool writes with m_WritePrograms; not filled by reading.
    ShaderPlatformArrays m_Platforms;
    bool m_WritePrograms = false;

    static const char* GetTypeString() { return "Shader"; }

    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_ParsedForm, "m_ParsedForm");
        ShaderPlatformArrays temporaries;
        if constexpr (T::IsWriting())
        {
            if (m_WritePrograms)
                temporaries = m_Platforms;
            else if (!m_ProgramBlob.empty() || !m_Platforms.empty())
                // Programs are not kept in a re-saved shader; say so rather
                // than hand back a shader that silently has no code.
                LogFormat(kLogModeWarning, 0, "Shader '%s' is written without its GPU programs; read back it has none", m_Name.c_str());
        }
        transfer.Transfer(temporaries.platforms, "platforms");
        transfer.Transfer(temporaries.offsets, "offsets");
        transfer.Transfer(temporaries.compressedLengths, "compressedLengths");
        transfer.Transfer(temporaries.decompressedLengths, "decompressedLengths");
        if constexpr (std::is_same_v<T, BinaryStreamReader>)
        {
            // Decoded straight from the stored bytes where they lie in memory.
            const std::span<const uint8_t> compressed = ReadAlignedBytesInPlace(transfer.GetCachedReader(), temporaries.compressedBlob);
            ChooseAndDecompressShaderBlob(temporaries, compressed, GetShaderBlobRenderer(), m_ProgramBlob, m_Name.c_str());
        }
        else
        {
            AlignedByteVector blob{ temporaries.compressedBlob };
            transfer.Transfer(blob, "compressedBlob");
            if constexpr (T::IsReading())
                ChooseAndDecompressShaderBlob(temporaries, GetShaderBlobRenderer(), m_ProgramBlob, m_Name.c_str());
        }
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        bool baked = m_ShaderIsBaked;
        if constexpr (T::IsWriting())
            baked = m_WritePrograms ? m_ShaderIsBaked : true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
        transfer.Align();
        if constexpr (T::IsReading())
            m_ShaderIsBaked = baked;
    }
};

// Process-wide start-up of the shader data tables (property names, tags,
// keywords), for tools and tests that run without the engine's start-up.
void InitializeShaderData();
void CleanupShaderData();
