/*
 * Turns a shader's stored per-platform LZ4 blocks into one flat program blob, reads single
 * subprograms out of that blob, and writes the same formats back. On the reading path a renderer
 * code is mapped to a compiler platform, the platform to a slot in the parallel arrays, and the
 * slot's block is decompressed and its entry table checked. The writing path runs the other way:
 * one entry per subprogram, a table in front of the entries, then a compressed block. Numbers are
 * little-endian 32-bit words and texts are padded to four bytes, so reader and writer have to
 * change together.
 */
#include "Runtime/Shaders/ShaderBlob.h"

#include <cstring>
#include <memory>

#include "Runtime/Compression/Lz4Compression.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/SerializedShader.h"

namespace
{
// Indexed by renderer code, with 20 for codes that have no platform. Code 11 gives 9, for example,
// and codes 2 and 18 both give 4.
const uint32_t kPlatformOfRenderer[23] = { 20, 1, 4, 20, 20, 20, 20, 20, 5, 20, 20, 9, 10, 11, 12, 20, 14, 15, 4, 16, 17, 18, 19 };
int gRendererOverride = -1;
// No single program blob gets near this; larger claims are corruption.
const uint64_t kMaxDecompressedBlob = 0x7FFFFFFE;

// Builds the word byte by byte, so neither the host's byte order nor the alignment of p matters:
// bytes 01 02 00 00 give 0x201. The caller must have checked that four bytes are there.
uint32_t ReadWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutWord(std::vector<uint8_t>& out, uint32_t v)
{
    const uint8_t b[4] = { uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24) };
    out.insert(out.end(), b, b + 4);
}

// Writes the unpadded length, the characters, then zeros up to a multiple of four: "abc" takes 4 +
// 3 + 1 = 8 bytes. The padding is counted from the start of out, while ReadBlobString pads the
// length alone, so the two agree only if out is a multiple of four long before the call.
template<class Text>
void PutText(std::vector<uint8_t>& out, const Text& text)
{
    PutWord(out, uint32_t(text.size()));
    out.insert(out.end(), text.c_str(), text.c_str() + text.size());
    while (out.size() % 4)
        out.push_back(0);
}

// Bounds-checked read position within one entry. A failed read returns false and leaves p where it
// was, so reads can be chained with || and stop at the first failure.
struct Cursor
{
    const uint8_t* p;
    const uint8_t* end;
    bool Word(uint32_t& v)
    {
        if (end - p < 4)
            return false;
        v = ReadWord(p);
        p += 4;
        return true;
    }
    bool Text(core::string& out) { return ReadBlobString(p, end, out); }
};
} // namespace

uint32_t ShaderCompilerPlatformOfRenderer(int renderer)
{
    return renderer >= 0 && renderer < 23 ? kPlatformOfRenderer[renderer] : uint32_t(kShaderCompPlatformNone);
}

uint32_t FindShaderBlobPlatformIndex(const std::vector<uint32_t>& platforms, int renderer)
{
    if (renderer == kGfxRendererNull)
        return 0;
    const uint32_t wanted = ShaderCompilerPlatformOfRenderer(renderer);
    for (size_t i = 0; i < platforms.size(); ++i)
        if (platforms[i] == wanted)
            return uint32_t(i);
    // A miss still yields slot 0, so the caller goes on to decompress the first platform's block;
    // only this message tells a miss from a match.
    LogFormat(kLogModeError, 0, "Desired shader compiler platform %u is not available in shader blob", wanted);
    return 0;
}

// The override wins even without a device. With neither, the null renderer's code is returned, for
// which FindShaderBlobPlatformIndex picks slot 0 without a search.
int GetShaderBlobRenderer()
{
    if (gRendererOverride >= 0)
        return gRendererOverride;
    GfxDevice* device = GetRealGfxDevice();
    return device ? device->GetRenderer() : int(kGfxRendererNull);
}

void SetShaderBlobRendererOverride(int renderer) { gRendererOverride = renderer; }

// Checks the layout that BuildShaderBlob writes: a count, that many pairs of offset and length,
// then the data, with offsets counted from the start of the blob. An empty blob passes, and
// problem is written only on failure.
bool ValidateShaderBlob(std::span<const uint8_t> blob, core::string* problem)
{
    auto fail = [problem](const char* text) {
        if (problem)
            *problem = text;
        return false;
    };
    if (blob.empty())
        return true;
    if (blob.size() < 4)
        return fail("no entry table");
    // Held in 64 bits so that the sums cannot wrap. A count of 0x20000000 needs 4 + 0x100000000
    // bytes here; in 32 bits the product would be 0 and the test would pass.
    const uint64_t n = ReadWord(blob.data());
    if (4 + 8 * n > blob.size())
        return fail("the entry table reaches past the end");
    for (uint64_t i = 0; i < n; ++i)
    {
        const uint64_t offset = ReadWord(blob.data() + 4 + 8 * i);
        const uint64_t length = ReadWord(blob.data() + 8 + 8 * i);
        if (offset + length > blob.size())
            return fail("an entry reaches past the end");
    }
    return true;
}

void ChooseAndDecompressShaderBlob(const ShaderPlatformArrays& arrays, int renderer, ShaderProgramBlob& blob, const char* shaderName)
{
    ChooseAndDecompressShaderBlob(arrays, arrays.compressedBlob, renderer, blob, shaderName);
}

// The early returns (no platforms, a slot beyond one of the arrays, a zero length) leave blob as
// it was. From the bounds check onwards a failure empties it and logs one error.
void ChooseAndDecompressShaderBlob(const ShaderPlatformArrays& arrays, std::span<const uint8_t> compressedBlob, int renderer, ShaderProgramBlob& blob, const char* shaderName)
{
    if (arrays.platforms.empty())
        return;
    const uint64_t slot = FindShaderBlobPlatformIndex(arrays.platforms, renderer);
    if (slot >= arrays.offsets.size() || slot >= arrays.compressedLengths.size() || slot >= arrays.decompressedLengths.size())
        return;
    const uint64_t offset = arrays.offsets[slot];
    const uint64_t compressed = arrays.compressedLengths[slot];
    const uint64_t decompressed = arrays.decompressedLengths[slot];
    if (compressed == 0 || decompressed == 0)
        return;
    const char* problem = nullptr;
    // Declared out here because problem may point into it until the log call at the end.
    core::string tableProblem;
    if (offset >= compressedBlob.size() || offset + compressed > compressedBlob.size())
        problem = "its compressed block lies outside the stored data";
    else if (decompressed > kMaxDecompressedBlob)
        problem = "its decompressed size is too large";
    else
    {
        // The new bytes are not initialised, so the later comparison of produced with the stated
        // size is what ensures that no unwritten tail is read.
        blob.resize(size_t(decompressed));
        Lz4Decompressor lz4;
        size_t sourceLength = size_t(compressed);
        // Goes in as the room in blob and comes back as the bytes written, so a block that decodes
        // short is refused as well.
        size_t produced = size_t(decompressed);
        if (!lz4.Decompress(compressedBlob.data() + offset, &sourceLength, blob.data(), &produced) || produced != decompressed)
            problem = "its compressed block does not decode to its stated size";
        else if (!ValidateShaderBlob(blob, &tableProblem))
            problem = tableProblem.c_str();
    }
    if (problem)
    {
        blob.clear();
        // clear alone would keep the capacity of a large blob allocated.
        blob.shrink_to_fit();
        LogFormat(kLogModeError, 0, "Shader '%s' has unreadable GPU programs (%s); they are dropped", shaderName ? shaderName : "", problem);
    }
}

// Gives the count as stored, without checking that the table fits; ValidateShaderBlob and
// GetShaderBlobEntry do that.
uint32_t GetShaderBlobEntryCount(std::span<const uint8_t> blob) { return blob.size() < 4 ? 0 : ReadWord(blob.data()); }

// Repeats the bounds checks for its one entry and so does not rely on an earlier validation. begin
// and end are set only on success and point into blob's own storage, so they last no longer than
// that.
bool GetShaderBlobEntry(std::span<const uint8_t> blob, uint32_t k, const uint8_t*& begin, const uint8_t*& end)
{
    const uint64_t n = GetShaderBlobEntryCount(blob);
    // The pair for k = 1 lies in bytes 12 to 19, so the blob needs at least 4 + 8 + 8 = 20 bytes.
    if (k >= n || 4 + 8 * uint64_t(k) + 8 > blob.size())
        return false;
    const uint64_t offset = ReadWord(blob.data() + 4 + 8 * uint64_t(k));
    const uint64_t length = ReadWord(blob.data() + 8 + 8 * uint64_t(k));
    if (offset + length > blob.size())
        return false;
    begin = blob.data() + offset;
    end = begin + length;
    return true;
}

// On failure cursor and out stay unchanged. On success the cursor passes the padding too: a length
// of 5 rounds up to (5 + 3) & ~3 = 8, so it moves 12 bytes.
bool ReadBlobString(const uint8_t*& cursor, const uint8_t* end, core::string& out)
{
    if (end - cursor < 4)
        return false;
    const uint64_t length = ReadWord(cursor);
    const uint64_t padded = (length + 3) & ~uint64_t(3);
    if (uint64_t(end - cursor) - 4 < padded)
        return false;
    out.assign(reinterpret_cast<const char*>(cursor + 4), size_t(length));
    cursor += 4 + padded;
    return true;
}

// Peeks at the type without parsing the rest. 0 is returned for an entry that is too short or has
// another version, which the full reader then turns down itself.
int32_t ReadBlobEntryProgramType(const uint8_t* begin, const uint8_t* end)
{
    if (end - begin < 8 || ReadWord(begin) != kShaderBlobEntryVersion)
        return 0;
    return int32_t(ReadWord(begin + 4));
}

// Walks the entry strictly in the order WriteBlobEntry puts it. The unique_ptr frees the
// half-built subprogram on each early return. Counts are not checked up front: one that is too
// large ends its loop when a read runs out of bytes.
SerializedSubProgram* ReadSubProgramFromBlobEntry(const uint8_t* begin, const uint8_t* end)
{
    std::unique_ptr<SerializedSubProgram> sp(new SerializedSubProgram());
    Cursor c{ begin, end };
    uint32_t version, type, skipped, count;
    core::string text;
    if (!c.Word(version) || version != kShaderBlobEntryVersion || !c.Word(type))
        return nullptr;
    sp->m_GpuProgramType = int32_t(type);
    for (int i = 0; i < 4; ++i)
        if (!c.Word(skipped))
            return nullptr;
    if (!c.Word(count))
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!c.Text(text))
            return nullptr;
        sp->m_KeywordSet.Enable(ShaderKeywordRegistry::GetIndex(text.c_str()));
    }
    uint32_t codeLength;
    // The room check covers the padded length because the cursor skips the padding too. Widening
    // first keeps codeLength + 3 from wrapping for lengths near 0xFFFFFFFF.
    if (!c.Word(codeLength) || uint64_t(end - c.p) < ((uint64_t(codeLength) + 3) & ~uint64_t(3)))
        return nullptr;
    sp->m_ProgramCode.assign(c.p, c.p + codeLength);
    c.p += (uint64_t(codeLength) + 3) & ~uint64_t(3);
    uint32_t sourceMask, channels;
    if (!c.Word(sourceMask) || !c.Word(channels))
        return nullptr;
    for (uint32_t i = 0; i < channels; ++i)
    {
        uint32_t source, target;
        if (!c.Word(source) || !c.Word(target))
            return nullptr;
        // A source names a vertex channel; a larger one would index past the
        // device's channel tables.
        if (source > kMaxVertexChannelSource)
            return nullptr;
        sp->m_Channels.Add(int(source), int32_t(target));
    }
    // Or-ed rather than assigned, so bits already in the map stay set.
    sp->m_Channels.m_SourceMap |= int32_t(sourceMask);
    uint32_t buffers;
    if (!c.Word(buffers))
        return nullptr;
    for (uint32_t b = 0; b < buffers; ++b)
    {
        uint32_t size, params;
        if (!c.Text(text) || !c.Word(size) || !c.Word(params))
            return nullptr;
        // For record 0 the name and size are read only to move the cursor on.
        if (b > 0)
            sp->AddConstantBuffer(text.c_str(), int(size));
        for (uint32_t p = 0; p < params; ++p)
        {
            // In order: type, rows, columns or vector size, matrix flag, array size, index. The
            // flag in w[3] picks the call; putParams writes the same order.
            uint32_t w[6];
            if (!c.Text(text))
                return nullptr;
            for (uint32_t& v : w)
                if (!c.Word(v))
                    return nullptr;
            if (w[3] != 0)
                sp->AddMatrixParam(text.c_str(), int(w[5]), int(w[4]), int(w[0]), int(w[1]));
            else
                sp->AddVectorParam(text.c_str(), int(w[5]), int(w[4]), int(w[0]), int(w[2]));
        }
    }
    uint32_t bindings;
    if (!c.Word(bindings))
        return nullptr;
    for (uint32_t i = 0; i < bindings; ++i)
    {
        uint32_t kind, index, extra;
        if (!c.Text(text) || !c.Word(kind) || !c.Word(index) || !c.Word(extra))
            return nullptr;
        switch (kind)
        {
        case 0:
            // The low byte of extra holds the dimension and the upper 24 bits the sampler index:
            // 0x302 means sampler 3, dimension 2. All ones above the low byte stand for -1.
            sp->AddTextureParam(text.c_str(), int(index), (extra >> 8) == 0xFFFFFF ? -1 : int(extra >> 8), int(extra & 0xFF));
            break;
        case 1: sp->AddConstantBufferBinding(text.c_str(), int(index)); break;
        case 2: sp->AddBufferParam(text.c_str(), int(index)); break;
        case 3: sp->AddUAVParam(text.c_str(), int(index), int(extra)); break;
        // An unknown kind is skipped, not refused; its words are already consumed, so the next
        // binding still lines up.
        default: break;
        }
    }
    return sp.release();
}

// Replaces the contents of out. The keywords are taken from keywordNames, not from the
// subprogram's keyword set.
void WriteBlobEntry(const SerializedSubProgram& sp, const std::vector<core::string>& keywordNames, std::vector<uint8_t>& out)
{
    out.clear();
    PutWord(out, kShaderBlobEntryVersion);
    PutWord(out, uint32_t(sp.m_GpuProgramType));
    for (int i = 0; i < 4; ++i)
        PutWord(out, 0);
    PutWord(out, uint32_t(keywordNames.size()));
    for (const core::string& k : keywordNames)
        PutText(out, k);
    PutWord(out, uint32_t(sp.m_ProgramCode.size()));
    out.insert(out.end(), sp.m_ProgramCode.begin(), sp.m_ProgramCode.end());
    while (out.size() % 4)
        out.push_back(0);
    PutWord(out, uint32_t(sp.m_Channels.m_SourceMap));
    PutWord(out, uint32_t(sp.m_Channels.m_Channels.size()));
    for (const ShaderBindChannel& ch : sp.m_Channels.m_Channels)
    {
        PutWord(out, uint32_t(ch.source));
        PutWord(out, uint32_t(ch.target));
    }
    // One count covers both lists, because the reader meets a single run of records and tells them
    // apart by the fourth word, 0 for vectors and 1 for matrices.
    auto putParams = [&out](const RecordList<VectorParameter>& vectors, const RecordList<MatrixParameter>& matrices) {
        PutWord(out, uint32_t(vectors.size() + matrices.size()));
        for (const VectorParameter& p : vectors)
        {
            PutText(out, p.m_Name);
            for (uint32_t v : { uint32_t(p.m_Type), 1u, uint32_t(p.m_Dim), 0u, uint32_t(p.m_ArraySize), uint32_t(p.m_Index) })
                PutWord(out, v);
        }
        for (const MatrixParameter& p : matrices)
        {
            PutText(out, p.m_Name);
            for (uint32_t v : { uint32_t(p.m_Type), uint32_t(p.m_RowCount), 4u, 1u, uint32_t(p.m_ArraySize), uint32_t(p.m_Index) })
                PutWord(out, v);
        }
    };
    // The 1 counts the unnamed record written next, so named buffers start at record 1.
    PutWord(out, uint32_t(1 + sp.m_ConstantBuffers.size()));
    PutText(out, core::string(""));
    PutWord(out, 0);
    putParams(sp.m_VectorParams, sp.m_MatrixParams);
    for (const ConstantBuffer& cb : sp.m_ConstantBuffers)
    {
        PutText(out, cb.m_Name);
        PutWord(out, uint32_t(cb.m_Size));
        putParams(cb.m_VectorParams, cb.m_MatrixParams);
    }
    PutWord(out, uint32_t(sp.m_TextureParams.size() + sp.m_ConstantBufferBindings.size() + sp.m_BufferParams.size() + sp.m_UAVParams.size()));
    for (const TextureParameter& t : sp.m_TextureParams)
    {
        PutText(out, t.m_Name);
        PutWord(out, 0);
        PutWord(out, uint32_t(t.m_Index));
        // Each negative sampler index becomes the same bit pattern, which the reader turns back
        // into -1.
        PutWord(out, (t.m_SamplerIndex < 0 ? 0xFFFFFF00u : uint32_t(t.m_SamplerIndex) << 8) | (uint32_t(t.m_Dim) & 0xFF));
    }
    for (const BufferBinding& b : sp.m_ConstantBufferBindings)
    {
        PutText(out, b.m_Name);
        for (uint32_t v : { 1u, uint32_t(b.m_Index), 0u })
            PutWord(out, v);
    }
    for (const BufferBinding& b : sp.m_BufferParams)
    {
        PutText(out, b.m_Name);
        for (uint32_t v : { 2u, uint32_t(b.m_Index), 0u })
            PutWord(out, v);
    }
    for (const UAVParameter& u : sp.m_UAVParams)
    {
        PutText(out, u.m_Name);
        for (uint32_t v : { 3u, uint32_t(u.m_Index), uint32_t(u.m_OriginalIndex) })
            PutWord(out, v);
    }
}

void BuildShaderBlob(const std::vector<std::vector<uint8_t>>& entries, std::vector<uint8_t>& blob)
{
    blob.clear();
    PutWord(blob, uint32_t(entries.size()));
    // The table's size follows from the entry count, so offsets are known before any data is
    // written: two entries of 40 and 24 bytes start at 4 + 8 * 2 = 20 and at 60.
    uint32_t offset = uint32_t(4 + 8 * entries.size());
    for (const auto& e : entries)
    {
        PutWord(blob, offset);
        PutWord(blob, uint32_t(e.size()));
        offset += uint32_t(e.size());
    }
    for (const auto& e : entries)
        blob.insert(blob.end(), e.begin(), e.end());
}

bool AddShaderBlobPlatform(ShaderPlatformArrays& arrays, uint32_t platform, const std::vector<uint8_t>& blob)
{
    Lz4Compressor lz4;
    const size_t bound = lz4.GetMaxCompressedSize(blob.size());
    if (bound == 0 || blob.empty())
        return false;
    std::vector<uint8_t> compressed(bound);
    size_t size = bound;
    if (!lz4.Compress(blob.data(), blob.size(), compressed.data(), &size))
        return false;
    // The arrays are touched only after compression has succeeded, so a failure leaves them
    // unchanged and of matching length. The offset is taken before the insert below, when the size
    // is still the start of this block.
    arrays.platforms.push_back(platform);
    arrays.offsets.push_back(uint32_t(arrays.compressedBlob.size()));
    arrays.compressedLengths.push_back(uint32_t(size));
    arrays.decompressedLengths.push_back(uint32_t(blob.size()));
    arrays.compressedBlob.insert(arrays.compressedBlob.end(), compressed.begin(), compressed.begin() + size);
    return true;
}
