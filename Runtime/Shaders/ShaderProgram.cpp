/*
 * Picks, for a requested keyword set, the compiled variant that fits best, and makes its device
 * program the first time it is chosen. A request goes through three stages: the lock-free memo of
 * the last answer, the hash map behind it, then a scoring pass over the variants. A variant the
 * device refuses is recorded as unsupported and skipped by later searches. Map and memo hold plain
 * pointers to sub-programs the Program owns, so both are emptied before variants are deleted.
 * Variants and their keyword sets sit in two vectors that share one index.
 */
#include "Runtime/Shaders/ShaderProgram.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <sparsehash/dense_hash_map>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Hashing/XXHash32.h"

namespace ShaderFX
{
namespace
{

struct VariantKey
{
    ShaderKeywordSet set;
    uint32_t hash;
};
struct VariantKeyHash
{
    // The hash is computed once in MakeKey and kept in the key, so a lookup or a growing table
    // does not run over the 32 bytes again.
    size_t operator()(const VariantKey& k) const { return k.hash; }
};
struct VariantKeyEqual
{
    bool operator()(const VariantKey& a, const VariantKey& b) const { return a.hash == b.hash && a.set == b.set; }
};

VariantKey MakeKey(const ShaderKeywordSet& set)
{
    return VariantKey{ set, HashKeywordSet(set) };
}

// dense_hash_map marks its free buckets with one reserved key that must never be inserted. A set
// with every keyword bit on serves for that.
VariantKey EmptyKey()
{
    ShaderKeywordSet all;
    for (uint64_t& w : all.words)
        w = ~uint64_t(0);
    return MakeKey(all);
}

GpuProgram* DefaultFactory(SubProgram& sub)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return nullptr;
    GpuProgramCreationRequest request;
    request.shaderName = sub.shaderName.c_str();
    std::vector<int32_t> names;
    request.names = &names;
    const std::string text(sub.code.begin(), sub.code.end());
    GpuProgram* program = device->CreateGpuProgram(sub.programType, text.c_str(), request);
    if (!program)
        return nullptr;
    if (program->IsSupported())
        device->SetGpuProgramName(program, sub.shaderName.c_str());
    // A mask still at -1 after the call leaves deviceValue as it was.
    if (request.channelMask != -1)
        sub.deviceValue = request.channelMask;
    sub.propertyIDs = std::move(names);
    return program;
}
SubProgramDeviceFactory gFactory = &DefaultFactory;

bool IsNullDevice()
{
    GfxDevice* real = GetRealGfxDevice();
    return real && real->GetRenderer() == kGfxRendererNull;
}

bool Contains(const std::vector<ShaderKeywordSet>& sets, const ShaderKeywordSet& set)
{
    return std::find(sets.begin(), sets.end(), set) != sets.end();
}
} // namespace

uint32_t HashKeywordSet(const ShaderKeywordSet& set)
{
    return ComputeXXHash32(set.words, sizeof(set.words));
}

int VariantScore(const ShaderKeywordSet& r, const ShaderKeywordSet& v)
{
    int shared = 0, extra = 0;
    for (int i = 0; i < 4; ++i)
    {
        shared += __builtin_popcountll(r.words[i] & v.words[i]);
        extra += __builtin_popcountll(v.words[i] & ~r.words[i]);
    }
    return shared - 16 * extra;
}

// Null puts the default factory back, so gFactory can be called without a check.
void SetSubProgramDeviceFactory(SubProgramDeviceFactory factory)
{
    gFactory = factory ? factory : &DefaultFactory;
}

// ---- Sub-programs ----

SubProgram::SubProgram(const char* name, int32_t type, std::vector<uint8_t> programCode, const ShaderKeywordSet& set)
    : keywords(set), programType(type), code(std::move(programCode)), shaderName(name ? name : "")
{
    std::memset(channelMap, 0xFF, sizeof(channelMap));
    // The test reads the member, not the parameter, because programCode has been moved from by
    // now.
    m_Companion = code.empty() && type >= kGpuProgramGLSLFirst && type <= kGpuProgramGLSLLast;
}

SubProgram::~SubProgram()
{
    if (!gpuProgram)
        return;
    // Through the device, so that a threaded device deletes it on its own thread.
    if (GfxDevice* device = GetGfxDevice())
        device->DestroyGpuProgram(gpuProgram);
    else
        delete gpuProgram;
}

// A successful creation frees the program text, since gpuProgram is then kept and the text is not
// needed again. When the factory returns null the text stays, and the next call tries once more.
bool SubProgram::EnsureGpuProgram()
{
    if (m_Companion)
        return true;
    if (!gpuProgram)
    {
        gpuProgram = gFactory(*this);
        if (gpuProgram)
        {
            code.clear();
            code.shrink_to_fit();
        }
    }
    if (gpuProgram)
        return gpuProgram->IsSupported() || IsNullDevice();
    // Without any device (tools, tests) nothing can refuse the variant.
    return !GetRealGfxDevice() || IsNullDevice();
}

// ---- Programs ----

struct Program::Cache
{
    google::dense_hash_map<VariantKey, SubProgram*, VariantKeyHash, VariantKeyEqual> map;
    ReadWriteSpinLock lock;

    // The last answer, in front of the map: draws mostly repeat the request
    // just made, and reading this takes no lock (a sequence counter: odd
    // while written; a reader that sees it change looks in the map). The
    // fields are read with acquire and written with release, which orders
    // them against the counter without fences (the thread sanitizer does not
    // see fences; on x86 both are plain moves).
    std::atomic<uint32_t> lastSequence{ 0 };
    std::atomic<uint64_t> lastKey[4];
    std::atomic<SubProgram*> lastResult{ nullptr };

    Cache() : map(32)
    {
        map.set_empty_key(EmptyKey());
        // lastKey has no initialiser, so this gives the memo its first defined key, one that no
        // request matches.
        ForgetLast();
    }

    bool FindLast(const ShaderKeywordSet& request, SubProgram*& result) const
    {
        const uint32_t before = lastSequence.load(std::memory_order_acquire);
        if (before & 1)
            return false;
        bool same = true;
        for (int i = 0; i < 4; ++i)
            same = same && lastKey[i].load(std::memory_order_acquire) == request.words[i];
        result = lastResult.load(std::memory_order_acquire);
        return same && lastSequence.load(std::memory_order_relaxed) == before;
    }

    // A writer that finds another one at work leaves the memo to it.
    void RememberLast(const uint64_t words[4], SubProgram* result)
    {
        uint32_t sequence = lastSequence.load(std::memory_order_relaxed);
        if ((sequence & 1) || !lastSequence.compare_exchange_strong(sequence, sequence + 1, std::memory_order_acquire))
            return;
        for (int i = 0; i < 4; ++i)
            lastKey[i].store(words[i], std::memory_order_release);
        lastResult.store(result, std::memory_order_release);
        // An even count means the memo is at rest. Going from 4 to 5 to 6, for example, makes a
        // reader that began at 4 see a different number at its second look and discard what it
        // read.
        lastSequence.store(sequence + 2, std::memory_order_release);
    }

    // The empty key (every bit) is never a request.
    void ForgetLast()
    {
        const uint64_t all[4] = { ~uint64_t(0), ~uint64_t(0), ~uint64_t(0), ~uint64_t(0) };
        // Unlike RememberLast this may not give up when another writer is busy: a memo left in
        // place could hand out a sub-program that RemoveVariants is about to delete. The loop also
        // covers the weak exchange failing for no reason.
        for (;;)
        {
            uint32_t sequence = lastSequence.load(std::memory_order_relaxed);
            if (!(sequence & 1) && lastSequence.compare_exchange_weak(sequence, sequence + 1, std::memory_order_acquire))
            {
                for (int i = 0; i < 4; ++i)
                    lastKey[i].store(all[i], std::memory_order_release);
                lastResult.store(nullptr, std::memory_order_release);
                lastSequence.store(sequence + 2, std::memory_order_release);
                return;
            }
        }
    }
};

Program::Program(int count, int programStage) : stage(programStage), m_Cache(new Cache())
{
    if (count > 0)
    {
        m_SubPrograms.reserve(size_t(count));
        m_VariantKeywords.reserve(size_t(count));
    }
}

Program::~Program()
{
    for (SubProgram* s : m_SubPrograms)
        delete s;
    delete m_Cache;
}

void Program::Release(Program* program)
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes the writes of the other owners visible before the delete.
    if (program && program->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete program;
}

// A variant without a device program is taken as it is and judged when first chosen. One that
// already has a program the device cannot run is deleted here and only its keyword set is kept, so
// the caller must not use the pointer afterwards.
void Program::AddSubProgram(SubProgram* sub)
{
    m_HasSubPrograms = true;
    if (!sub->gpuProgram || sub->gpuProgram->IsSupported() || IsNullDevice())
    {
        m_SubPrograms.push_back(sub);
        m_VariantKeywords.push_back(sub->keywords);
        return;
    }
    {
        ReadWriteSpinLock::AutoWriteLock lock(m_Lock);
        m_Unsupported.push_back(sub->keywords);
    }
    delete sub;
}

// Takes m_Lock for writing itself, so it must be called without that lock held.
void Program::AddUnsupportedLocked(const ShaderKeywordSet& set)
{
    ReadWriteSpinLock::AutoWriteLock lock(m_Lock);
    if (!Contains(m_Unsupported, set))
        m_Unsupported.push_back(set);
}

SubProgram* Program::GetSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet* rejected, int& status)
{
    status = kStatusOk;
    if (stateProgramID == -1 && m_SubPrograms.empty())
        return nullptr;
    SubProgram* last;
    if (m_Cache->FindLast(requested, last))
        return last;
    const VariantKey key = MakeKey(requested);
    {
        ReadWriteSpinLock::AutoReadLock lock(m_Cache->lock);
        auto it = m_Cache->map.find(key);
        if (it != m_Cache->map.end())
        {
            SubProgram* found = it->second;
            // Done while the read lock is held: RemoveVariants empties the map and the memo under
            // the write lock, so a pointer found before that cannot be put back into the memo
            // after it.
            m_Cache->RememberLast(requested.words, found);
            return found;
        }
    }
    SubProgram* best = nullptr;
    {
        ReadWriteSpinLock::AutoReadLock lock(m_Lock);
        int bestScore = 0;
        for (size_t i = 0; i < m_VariantKeywords.size(); ++i)
        {
            if (Contains(m_Unsupported, m_VariantKeywords[i]))
                continue;
            const int score = VariantScore(requested, m_VariantKeywords[i]);
            // The first candidate is taken whatever its score, even a negative one, and a tie
            // keeps the earlier variant. best stays null only when there is no variant or all of
            // them are marked unsupported.
            if (!best || score > bestScore)
            {
                best = m_SubPrograms[i];
                bestScore = score;
            }
        }
    }
    // m_Lock has been released by now, which AddUnsupportedLocked needs. The requested set is
    // marked in any case, the variant's own set only when the caller asked for it through
    // rejected. The refused variant is returned with the status but not cached, so the next
    // request searches again.
    if (best && !best->EnsureGpuProgram())
    {
        AddUnsupportedLocked(requested);
        if (rejected)
        {
            AddUnsupportedLocked(best->keywords);
            *rejected = best->keywords;
        }
        status = kStatusRejected;
        return best;
    }
    ReadWriteSpinLock::AutoWriteLock lock(m_Cache->lock);
    m_Cache->map[key] = best;
    m_Cache->RememberLast(requested.words, best);
    return best;
}

bool Program::HasVariantIn(const std::vector<ShaderKeywordSet>& sets)
{
    for (const ShaderKeywordSet& v : m_VariantKeywords)
        if (Contains(sets, v))
            return true;
    return false;
}

void Program::CopyUnsupported(std::vector<ShaderKeywordSet>& out)
{
    ReadWriteSpinLock::AutoReadLock lock(m_Lock);
    out.insert(out.end(), m_Unsupported.begin(), m_Unsupported.end());
}

bool Program::RemoveVariants(const std::vector<ShaderKeywordSet>& unsupported)
{
    {
        // The cache goes first because it points at the sub-programs deleted below. No deleted key
        // is set for the map, so it is emptied as a whole and not entry by entry.
        ReadWriteSpinLock::AutoWriteLock lock(m_Cache->lock);
        m_Cache->map.clear();
        m_Cache->map.resize(32);
        m_Cache->ForgetLast();
    }
    ReadWriteSpinLock::AutoWriteLock lock(m_Lock);
    for (size_t i = 0; i < m_SubPrograms.size();)
    {
        if (!Contains(unsupported, m_VariantKeywords[i]))
        {
            ++i;
            continue;
        }
        delete m_SubPrograms[i];
        // The last variant fills the gap in both vectors and i stays, so the moved one is tested
        // next. Removing A from A, B, C leaves C, B; the order can decide later ties.
        m_SubPrograms[i] = m_SubPrograms.back();
        m_VariantKeywords[i] = m_VariantKeywords.back();
        m_SubPrograms.pop_back();
        m_VariantKeywords.pop_back();
    }
    return m_SubPrograms.empty();
}

bool Program::UsesShadowKeywords() const
{
    // 0xE0 selects bits 5, 6 and 7 of the first keyword word; one of them in one variant is
    // enough.
    for (const ShaderKeywordSet& v : m_VariantKeywords)
        if (v.words[0] & 0xE0)
            return true;
    return false;
}
} // namespace ShaderFX
