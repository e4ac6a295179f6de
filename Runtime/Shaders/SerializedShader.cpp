/*
 * Reads the compiled variants of shader programs into shared parameter pools and converts between
 * stored name indices and names. ReadIntoPool decodes subprograms whose records lie in the pool's
 * arrays, BindParameterPool then ties each list to those arrays once they have stopped growing,
 * and IndicesToNames fills in parameter names and keyword sets. NamesToIndices goes the other way
 * and rebuilds the name table. The Add methods build a subprogram in code, without a pool.
 */
#include "Runtime/Shaders/SerializedShader.h"

#include <algorithm>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include <cstring>
#include <unordered_map>

// Each thread has its own pointer, null at first. ReadIntoPool dereferences it unchecked, so it
// must be set on the reading thread beforehand.
SerializedParameterPool*& SerializedReadPool()
{
    static thread_local SerializedParameterPool* pool = nullptr;
    return pool;
}

void ParserBindChannels::Add(int source, int target)
{
    bool replaced = false;
    // A target has one source: Add(0, 3) followed by Add(2, 3) leaves a single channel, reading
    // from 2.
    for (ShaderBindChannel& c : m_Channels)
        if (c.target == target)
        {
            c.source = source;
            replaced = true;
            break;
        }
    if (!replaced)
        m_Channels.push_back(ShaderBindChannel{ source, target });
    // The map has 32 bits and a larger shift would be undefined, so other sources get a channel
    // but no bit. Source 2 sets the value 4.
    if (source >= 0 && source < 32)
        m_SourceMap |= int32_t(1u << source);
}

void ParserBindChannels::DropInvalidSources()
{
    // Valid sources are 0 to 7. The records must be reachable for this, so BindParameterPool calls
    // it after binding the channel list.
    const size_t dropped = m_Channels.RemoveIf([](const ShaderBindChannel& c) { return c.source < 0 || c.source > 7; });
    if (dropped != 0)
        LogFormat(kLogModeError, 0, "Shader program binds %d vertex inputs to channels that do not exist; they are dropped", int(dropped));
}

void SerializedSubProgram::AddVectorParam(const char* name, int index, int arraySize, int type, int dim)
{
    VectorParameter p;
    p.m_Name = name;
    p.m_Index = index;
    p.m_ArraySize = arraySize;
    p.m_Type = type;
    p.m_Dim = dim;
    // Once a constant buffer exists, parameters go to the newest one, so call order decides
    // ownership: vector A, AddConstantBuffer(B), vector C puts A in the subprogram itself and C in
    // B.
    if (m_ConstantBuffers.empty())
        m_VectorParams.push_back(p);
    else
        m_ConstantBuffers.back().m_VectorParams.push_back(p);
}

void SerializedSubProgram::AddMatrixParam(const char* name, int index, int arraySize, int type, int rowCount)
{
    MatrixParameter p;
    p.m_Name = name;
    p.m_Index = index;
    p.m_ArraySize = arraySize;
    p.m_Type = type;
    p.m_RowCount = rowCount;
    // Same rule as for vectors: the parameter belongs to the constant buffer added last, or to the
    // subprogram when there is none.
    if (m_ConstantBuffers.empty())
        m_MatrixParams.push_back(p);
    else
        m_ConstantBuffers.back().m_MatrixParams.push_back(p);
}

void SerializedSubProgram::AddTextureParam(const char* name, int index, int samplerIndex, int dim)
{
    TextureParameter p;
    p.m_Name = name;
    p.m_Index = index;
    p.m_SamplerIndex = samplerIndex;
    p.m_Dim = dim;
    // Textures stay with the subprogram even after a constant buffer was added.
    m_TextureParams.push_back(p);
}

void SerializedSubProgram::AddConstantBuffer(const char* name, int size)
{
    ConstantBuffer cb;
    cb.m_Name = name;
    cb.m_Size = size;
    // Makes this buffer the one that later vector and matrix parameters join, so all parameters of
    // one buffer must be added before the next buffer.
    m_ConstantBuffers.push_back(cb);
}

// Holds just a name and an index; the layout from AddConstantBuffer is a separate record that
// shares nothing with it but the name.
void SerializedSubProgram::AddConstantBufferBinding(const char* name, int index)
{
    BufferBinding b;
    b.m_Name = name;
    b.m_Index = index;
    m_ConstantBufferBindings.push_back(b);
}

void SerializedSubProgram::AddBufferParam(const char* name, int index)
{
    BufferBinding b;
    b.m_Name = name;
    b.m_Index = index;
    m_BufferParams.push_back(b);
}

void SerializedSubProgram::AddUAVParam(const char* name, int index, int originalIndex)
{
    UAVParameter p;
    p.m_Name = name;
    p.m_Index = index;
    p.m_OriginalIndex = originalIndex;
    m_UAVParams.push_back(p);
}

namespace
{
// Visits every named parameter of a subprogram in name-table order. In place
// is for the reader's own fresh pool; otherwise lists take their own copy
// before they change.
template<bool InPlace, class F>
void ForEachNamedParameter(SerializedSubProgram& sp, F&& f)
{
    auto each = [&](auto& list) {
        auto* p = InPlace ? list.RecordsInPlace() : list.begin();
        // Asked after the pointer is taken, because begin() can turn a view into the list's own
        // copy.
        const bool view = list.IsView();
        for (size_t i = 0, n = list.size(); i < n; ++i)
            f(p[i].m_Name, p[i].m_NameIndex, view);
    };
    each(sp.m_VectorParams);
    each(sp.m_MatrixParams);
    each(sp.m_TextureParams);
    each(sp.m_UAVParams);
    // All buffer names come before the parameters of any buffer. NamesToIndices numbers names in
    // this order: vector A and a buffer B holding vector C give A 0, B 1, C 2. The buffers are not
    // pool records, hence the false.
    for (auto& cb : sp.m_ConstantBuffers)
        f(cb.m_Name, cb.m_NameIndex, false);
    for (auto& cb : sp.m_ConstantBuffers)
    {
        each(cb.m_VectorParams);
        each(cb.m_MatrixParams);
    }
    each(sp.m_ConstantBufferBindings);
    each(sp.m_BufferParams);
}
} // namespace

namespace
{
// A bounded cursor over stored bytes that lie in memory; `bias` turns an
// address into its stored position, whose alignment the writer kept.
struct StoredCursor
{
    const uint8_t* p;
    const uint8_t* end;
    uintptr_t bias;

    bool Word(int32_t& v)
    {
        if (end - p < 4)
            return false;
        // Copied bytewise because the address itself need not be aligned, even where the stored
        // position is.
        std::memcpy(&v, p, 4);
        p += 4;
        return true;
    }
    bool Byte(int8_t& v)
    {
        if (p == end)
            return false;
        v = int8_t(*p++);
        return true;
    }
    bool Aligned() const { return ((reinterpret_cast<uintptr_t>(p) + bias) & 3) == 0; }
    bool Align()
    {
        // Gives the bytes up to the next multiple of 4 in stored position, not in address:
        // position 7 needs 1, position 8 needs 0. The unsigned arithmetic wraps, which leaves the
        // low two bits right.
        const size_t pad = size_t(0 - (reinterpret_cast<uintptr_t>(p) + bias)) & 3;
        if (size_t(end - p) < pad)
            return false;
        p += pad;
        return true;
    }
    const uint8_t* Take(uint64_t n)
    {
        // Compares with the bytes left instead of adding to the pointer, so a huge count cannot
        // run past the end.
        if (uint64_t(end - p) < n)
            return nullptr;
        const uint8_t* at = p;
        p += n;
        return at;
    }
};

template<class Record>
bool DecodeRecords(StoredCursor& c, std::vector<Record>& pool, RecordList<Record>& list)
{
    int32_t stored;
    if (!c.Word(stored))
        return false;
    // A negative stored count becomes a very large one and fails the bounds check below.
    const uint32_t count = uint32_t(stored);
    if (count == 0)
        return true;
    if (StoredRecord<Record>::kAligned && !c.Aligned())
        return false;
    // The 64-bit product cannot wrap for a 32-bit count, and taking the bytes before the pool
    // grows keeps a corrupt count from causing a huge allocation.
    const uint8_t* bytes = c.Take(uint64_t(count) * StoredRecord<Record>::kBytes);
    if (!bytes)
        return false;
    const size_t offset = pool.size();
    pool.resize(offset + count);
    Record* into = pool.data() + offset;
    for (uint32_t i = 0; i < count; ++i)
        StoredRecord<Record>::Read(into[i], bytes + size_t(i) * StoredRecord<Record>::kBytes);
    // The list gets a position, not a pointer, since the array may move as it grows. With 10
    // records in the pool and 3 read, the list covers records 10 to 12.
    list.ViewPending(offset, count);
    return true;
}

// Fills a freshly made subprogram; false (pool arrays possibly grown) when
// its stored bytes do not all lie before `c.end` or do not have the layout
// the writer leaves.
bool DecodeSubProgram(StoredCursor& c, SerializedSubProgram& sp, SerializedParameterPool& pool)
{
    // The calls follow the stored order exactly and must match the writer. Failure returns at once
    // and leaves partial results, which ReadIntoPool undoes.
    int32_t word;
    int8_t tier, type;
    if (!c.Word(word))
        return false;
    sp.m_BlobIndex = uint32_t(word);
    if (!DecodeRecords(c, pool.channels, sp.m_Channels.m_Channels) || !c.Align() || !c.Word(sp.m_Channels.m_SourceMap))
        return false;
    // The two single bytes can leave the cursor between words, so it is aligned before the next
    // count.
    if (!DecodeRecords(c, pool.keywordIndices, sp.m_KeywordIndices) || !c.Byte(tier) || !c.Byte(type) || !c.Align())
        return false;
    sp.m_ShaderHardwareTier = tier;
    sp.m_GpuProgramType = type;
    if (!DecodeRecords(c, pool.vectors, sp.m_VectorParams) || !DecodeRecords(c, pool.matrices, sp.m_MatrixParams) ||
        !DecodeRecords(c, pool.textures, sp.m_TextureParams) || !DecodeRecords(c, pool.bindings, sp.m_BufferParams))
        return false;
    if (!c.Word(word))
        return false;
    // Each constant buffer stores at least its name index, two counts and its size.
    const uint32_t buffers = uint32_t(word);
    if (buffers != 0)
    {
        // Checked before the resize: with 100 bytes left, 7 buffers would need at least 112 and
        // are refused.
        if (uint64_t(buffers) * 16 > uint64_t(c.end - c.p))
            return false;
        sp.m_ConstantBuffers.resize(buffers);
        // Inside a buffer the matrices come before the vectors, the reverse of the subprogram's
        // own lists.
        for (ConstantBuffer& cb : sp.m_ConstantBuffers)
            if (!c.Word(cb.m_NameIndex) || !DecodeRecords(c, pool.matrices, cb.m_MatrixParams) ||
                !DecodeRecords(c, pool.vectors, cb.m_VectorParams) || !c.Word(cb.m_Size))
                return false;
    }
    return DecodeRecords(c, pool.bindings, sp.m_ConstantBufferBindings) && DecodeRecords(c, pool.uavs, sp.m_UAVParams);
}

// A snapshot of the pool's array lengths, taken before a subprogram is decoded. It serves both to
// estimate the room for the remaining ones and to roll back a failed decode.
struct PoolSizes
{
    size_t vectors, matrices, textures, bindings, uavs, channels, keywordIndices;
    explicit PoolSizes(const SerializedParameterPool& p)
        : vectors(p.vectors.size()), matrices(p.matrices.size()), textures(p.textures.size()), bindings(p.bindings.size()),
          uavs(p.uavs.size()), channels(p.channels.size()), keywordIndices(p.keywordIndices.size())
    {
    }
    // Room for `more` subprograms like the one read since these sizes (the
    // variants of one program mostly share their parameters), never for more
    // records than `storedBytes` can hold.
    void ReserveLike(SerializedParameterPool& p, uint64_t more, uint64_t storedBytes) const
    {
        auto room = [&](auto& array, size_t before) {
            using Record = typename std::remove_reference_t<decltype(array)>::value_type;
            // If an array went from 10 to 14 records and 5 subprograms remain, 20 more are wanted
            // and 34 reserved, unless the stored bytes could hold fewer.
            const uint64_t wanted = std::min<uint64_t>((array.size() - before) * more, storedBytes / StoredRecord<Record>::kBytes);
            array.reserve(array.size() + size_t(wanted));
        };
        room(p.vectors, vectors);
        room(p.matrices, matrices);
        room(p.textures, textures);
        room(p.bindings, bindings);
        room(p.uavs, uavs);
        room(p.channels, channels);
        room(p.keywordIndices, keywordIndices);
    }
    // Cuts off the tail alone, so the positions held by subprograms decoded earlier stay valid.
    void Restore(SerializedParameterPool& p) const
    {
        p.vectors.resize(vectors);
        p.matrices.resize(matrices);
        p.textures.resize(textures);
        p.bindings.resize(bindings);
        p.uavs.resize(uavs);
        p.channels.resize(channels);
        p.keywordIndices.resize(keywordIndices);
    }
};
// A subprogram's fixed words and its record counts, all empty.
enum { kMinimumStoredSubProgramBytes = 48 };
} // namespace

void SerializedProgram::ReadIntoPool(BinaryStreamReader& transfer)
{
    SerializedParameterPool& pool = *SerializedReadPool();
    CachedReader& reader = transfer.GetCachedReader();
    int32_t stored = 0;
    transfer.TransferBasicData(stored);
    uint32_t count = uint32_t(stored);
    // A refused count is treated as zero subprograms.
    if (!transfer.CheckCount(count, kMinimumStoredSubProgramBytes))
        count = 0;
    m_SubPrograms.clear();
    m_SubPrograms.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        SerializedSubProgram& sp = m_SubPrograms[i];
        size_t available = 0;
        if (const uint8_t* at = reader.PeekInPlace(available))
        {
            // The bias is the stored position minus the address, so adding it to any address in
            // this block gives that byte's stored position.
            StoredCursor c{ at, at + available, uintptr_t(reader.GetPosition()) - reinterpret_cast<uintptr_t>(at) };
            const PoolSizes before(pool);
            if (DecodeSubProgram(c, sp, pool))
            {
                // The reader advances only now, by the bytes actually decoded. After a failed
                // decode it still stands at the start of the subprogram.
                reader.ReadInPlace(size_t(c.p - at));
                // The first subprogram serves as the model for the rest, sparing repeated growth
                // of the arrays.
                if (i == 0)
                    before.ReserveLike(pool, count - 1, available);
                continue;
            }
            // Both the pool and the subprogram go back to their state before the attempt, so the
            // general transfer below can read the same subprogram from its start.
            before.Restore(pool);
            sp = SerializedSubProgram();
        }
        transfer.Transfer(sp, "data");
    }
}

// Call this once every program of the pass has been read: the views refer to the pool's arrays,
// and later growth could move the records.
void SerializedPass::BindParameterPool(SerializedParameterPool& pool)
{
    for (SerializedProgram& program : m_Programs)
        for (SerializedSubProgram& sp : program.m_SubPrograms)
        {
            sp.m_VectorParams.BindView(pool.vectors);
            sp.m_MatrixParams.BindView(pool.matrices);
            sp.m_TextureParams.BindView(pool.textures);
            sp.m_BufferParams.BindView(pool.bindings);
            // Shares the bindings array with the buffer parameters; each list has its own range in
            // it.
            sp.m_ConstantBufferBindings.BindView(pool.bindings);
            sp.m_UAVParams.BindView(pool.uavs);
            sp.m_Channels.m_Channels.BindView(pool.channels);
            sp.m_KeywordIndices.BindView(pool.keywordIndices);
            for (ConstantBuffer& cb : sp.m_ConstantBuffers)
            {
                cb.m_VectorParams.BindView(pool.vectors);
                cb.m_MatrixParams.BindView(pool.matrices);
            }
            sp.m_Channels.DropInvalidSources();
        }
}

void SerializedPass::IndicesToNames(SerializedParameterPool* pool)
{
    // Indices are dense from 0 as written; stored data may say otherwise, and
    // an index outside the table simply names nothing.
    const size_t count = m_NameIndices.size();
    // Inverts the name-to-index table. With A at 0 and B at 1 every slot is filled; with B at 5
    // slot 1 stays null, which selects the search below. Two names with the same index also leave
    // a gap.
    std::vector<const core::string*> byIndex(count, nullptr);
    for (const auto& entry : m_NameIndices)
        if (entry.second >= 0 && size_t(entry.second) < count && byIndex[entry.second] == nullptr)
            byIndex[entry.second] = &entry.first;
    if (count != 0 && std::find(byIndex.begin(), byIndex.end(), nullptr) != byIndex.end())
    {
        // Sparse or out-of-range indices: fall back to a search of the table.
        std::unordered_map<int32_t, const core::string*> sparse;
        for (const auto& entry : m_NameIndices)
            sparse.emplace(entry.second, &entry.first);
        auto lookup = [&](int64_t index) -> const core::string* {
            auto it = sparse.find(int32_t(index));
            // The comparison rejects an index that does not fit 32 bits, which the cast could
            // otherwise turn into a match.
            return index == int32_t(index) && it != sparse.end() ? it->second : nullptr;
        };
        // Passing the same lookup twice tells ApplyNames to copy names into the parameters instead
        // of pointing into a pool.
        ApplyNames(lookup, lookup);
        return;
    }
    auto lookup = [&](int64_t index) -> const core::string* { return index >= 0 && size_t(index) < count ? byIndex[index] : nullptr; };
    if (!pool)
    {
        ApplyNames(lookup, lookup);
        return;
    }
    // The pass keeps the pool, so parameter names point into the pool's copy
    // of those names that parameters use (most of the table names keywords).
    pool->names.reserve(count);
    // Remembers the copy made for each index, so a name used by many parameters is stored once. At
    // most `count` copies are added, so with names empty at the start the reserve above keeps
    // their addresses fixed.
    std::vector<const core::string*> pooled(count, nullptr);
    ApplyNames(lookup, [&](int64_t index) -> const core::string* {
        const core::string* name = lookup(index);
        if (!name)
            return nullptr;
        // The index is within range here, since the lookup gave a name for it.
        const core::string*& copy = pooled[size_t(index)];
        if (!copy)
        {
            pool->names.push_back(*name);
            copy = &pool->names.back();
        }
        return copy;
    });
}

template<class Lookup, class PooledLookup>
void SerializedPass::ApplyNames(Lookup&& lookup, PooledLookup&& pooledLookup)
{
    // The choice is made by type: two different lambdas mean pooled names, one lambda passed twice
    // means copies.
    constexpr bool kPooled = !std::is_same_v<std::decay_t<Lookup>, std::decay_t<PooledLookup>>;
    // Keyword indices of the registry, resolved together, once per name of
    // the table that some subprogram uses as a keyword.
    const size_t tableSize = m_NameIndices.size();
    std::vector<int> keywordOf(tableSize, kNoShaderKeyword);
    {
        // Marks which table entries serve as keywords. Here a subprogram's keyword indices still
        // refer to the name table, not to the keyword registry.
        std::vector<uint8_t> used(tableSize, 0);
        for (int stage = 0; stage < kProgramStageCount; ++stage)
            if (m_ProgramMask & (1u << stage))
                for (const SerializedSubProgram& sp : m_Programs[stage].m_SubPrograms)
                    for (uint16_t k : sp.m_KeywordIndices)
                        if (k < tableSize)
                            used[k] = 1;
        std::vector<const char*> names;
        std::vector<size_t> slots;
        for (size_t k = 0; k < tableSize; ++k)
            if (used[k])
                if (const core::string* found = lookup(int64_t(k)))
                {
                    names.push_back(found->c_str());
                    slots.push_back(k);
                }
        std::vector<int> indices(names.size());
        ShaderKeywordRegistry::GetIndices(names.data(), names.size(), indices.data());
        // Slots lead back from the batch to the table: if entries 2 and 7 are used and the
        // registry answers 40 and 41, keywordOf[2] becomes 40 and keywordOf[7] becomes 41.
        for (size_t i = 0; i < slots.size(); ++i)
            keywordOf[slots[i]] = indices[i];
    }
    for (int stage = 0; stage < kProgramStageCount; ++stage)
    {
        if (!(m_ProgramMask & (1u << stage)))
            continue;
        for (SerializedSubProgram& sp : m_Programs[stage].m_SubPrograms)
        {
            ForEachNamedParameter<true>(sp, [&](core::string& name, int32_t& index, bool inPool) {
                // An index of -1 means that no table entry is given, so the present name stays.
                if (index == -1)
                    return;
                // Only records in the pool live exactly as long as its names.
                if (kPooled && inPool)
                {
                    // The parameter refers to the pool's characters without a copy, so the pool
                    // must outlive it.
                    if (const core::string* found = pooledLookup(index))
                        name.assign_external(found->c_str(), found->size());
                }
                else if (const core::string* found = lookup(index))
                    name = *found;
            });
            // Rebuilt from nothing, so keywords from an earlier call do not linger.
            sp.m_KeywordSet.Reset();
            // Read through a const reference so that a view is not turned into a private copy.
            for (uint16_t k : std::as_const(sp.m_KeywordIndices))
            {
                // Sparse tables can use an index beyond their size, such as 9 in a table of 3
                // names; those miss the batch above and are resolved one by one.
                if (k < tableSize)
                    sp.m_KeywordSet.Enable(keywordOf[k]);
                else if (const core::string* found = lookup(k))
                    sp.m_KeywordSet.Enable(ShaderKeywordRegistry::GetIndex(found->c_str()));
            }
        }
    }
}

void SerializedPass::NamesToIndices()
{
    m_NameIndices.clear();
    // Numbers are handed out at first use, so they run from 0 without gaps, the form
    // IndicesToNames handles without its sparse search.
    auto indexOf = [this](const core::string& name) {
        auto it = m_NameIndices.find(name);
        if (it != m_NameIndices.end())
            return it->second;
        const int32_t index = int32_t(m_NameIndices.size());
        m_NameIndices.emplace(name, index);
        return index;
    };
    for (int stage = 0; stage < kProgramStageCount; ++stage)
    {
        if (!(m_ProgramMask & (1u << stage)))
            continue;
        for (SerializedSubProgram& sp : m_Programs[stage].m_SubPrograms)
        {
            // Not in place: a list that views a pool takes its own copy before the indices are
            // written, leaving the pool's records as they were.
            ForEachNamedParameter<false>(sp, [&](core::string& name, int32_t& index, bool) { index = indexOf(name); });
            sp.m_KeywordIndices.clear();
            // Keywords are numbered after the subprogram's parameters, in registry order, and
            // reuse the entry of a parameter with the same name.
            for (int k = 0; k < kMaxShaderKeywords; ++k)
                if (sp.m_KeywordSet.IsEnabled(k))
                    sp.m_KeywordIndices.push_back(uint16_t(indexOf(core::string(ShaderKeywordRegistry::GetName(k)))));
        }
    }
}
