#pragma once

// The compiled variants of one program stage and the choice among them by
// keyword set, memoised in a cache that concurrent passes may read.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>
#include "Runtime/Core/String.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

class GpuProgram;

namespace ShaderFX
{
class SubProgram
{
public:
    SubProgram(const char* shaderName, int32_t programType, std::vector<uint8_t> code, const ShaderKeywordSet& keywords);
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    // Creates the device program when there is none; true when the device
    // can run it (the null device runs everything).
    bool EnsureGpuProgram();
    // A GLSL stage without text of its own: its code is part of the vertex
    // stage's program, so it needs no device program.
    bool IsGlslCompanion() const { return m_Companion; }

    ShaderKeywordSet keywords;
    int32_t programType = 0;
    std::vector<uint8_t> code;
    core::string shaderName;
    GpuProgram* gpuProgram = nullptr;
    // The vertex channels the device program reads (the result of applying a pass).
    int32_t deviceValue = 0;
    uint8_t channelMap[32];
    // Property ids the device program reads, sorted.
    std::vector<int32_t> propertyIDs;

private:
    bool m_Companion = false;
};

// How device programs are made: by the current graphics device unless tests
// replace it to stand for a device that rejects some variants. Returns null
// when no program could be made.
typedef GpuProgram* (*SubProgramDeviceFactory)(SubProgram& sub);
void SetSubProgramDeviceFactory(SubProgramDeviceFactory factory);

// 32-bit xxHash of the keyword set's 32 bytes with the subsystem's seed.
uint32_t HashKeywordSet(const ShaderKeywordSet& set);

class Program
{
public:
    enum Status { kStatusOk = 0, kStatusRejected = 2 };
    Program(int subProgramCount, int stage);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    static void Release(Program* program);

    // Takes ownership.
    void AddSubProgram(SubProgram* sub);
    // Marks a keyword set as one the device cannot run.
    void AddUnsupported(const ShaderKeywordSet& set) { AddUnsupportedLocked(set); }
    // The best variant for the requested keywords; see the score below.
    // Safe to call from several threads at once.
    SubProgram* GetSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet* rejected, int& status);
    // Drops the variants whose keyword set is one of `unsupported`; true when
    // the program has no variant left (or never had one).
    bool RemoveVariants(const std::vector<ShaderKeywordSet>& unsupported);
    void CopyUnsupported(std::vector<ShaderKeywordSet>& out);
    bool HasVariantIn(const std::vector<ShaderKeywordSet>& sets);

    int GetSubProgramCount() const { return int(m_SubPrograms.size()); }
    SubProgram* GetSubProgramAt(int i) const { return m_SubPrograms[size_t(i)]; }
    bool HasSubPrograms() const { return m_HasSubPrograms; }
    bool UsesShadowKeywords() const;
    int32_t stateProgramID = -1;
    int32_t stage = 0;

private:
    void AddUnsupportedLocked(const ShaderKeywordSet& set);
    struct Cache;
    std::atomic<int> m_RefCount{ 1 };
    std::vector<SubProgram*> m_SubPrograms;
    std::vector<ShaderKeywordSet> m_VariantKeywords;
    std::vector<ShaderKeywordSet> m_Unsupported;
    ReadWriteSpinLock m_Lock;
    Cache* m_Cache;
    bool m_HasSubPrograms = false;
};

// The score of a variant for a request: keywords both share, minus 16 for
// each keyword the variant has that was not asked for.
int VariantScore(const ShaderKeywordSet& requested, const ShaderKeywordSet& variant);
} // namespace ShaderFX
