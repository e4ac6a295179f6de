/*
 * Records which parameters a GPU program takes, turns property sheets into a packed byte stream
 * for them, and splits shader text by stage. A layout is built by the Declare functions and then
 * closed by CompleteLayout, which sorts the values and counts floats, vectors and matrices; the
 * writers depend on that order. WriteValuesFromSheets emits a value for each parameter, while
 * WriteValuesFromSheet emits only what one sheet holds. Both use the same block order: global
 * values, one block per constant buffer, textures, then buffers.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"

namespace
{
GpuProgramFactory gFactories[3] = {};
}

// Family numbers outside 0 to 2 are ignored here and read back as null.
void SetGpuProgramFactory(int family, GpuProgramFactory factory)
{
    if (family >= 0 && family < 3)
        gFactories[family] = factory;
}

GpuProgramFactory GetGpuProgramFactory(int family) { return family >= 0 && family < 3 ? gFactories[family] : nullptr; }

bool IsProgramTypeSupportedByCaps(int programType)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The count is capped at 10 so that the loop stays within that many entries whatever the
    // record says.
    const int n = std::min(caps.supportedProgramTypeCount, 10);
    for (int i = 0; i < n; ++i)
        if (caps.supportedProgramTypes[i] == programType)
            return true;
    return false;
}

// Answers 0 or 1 for a program type on the real device, not on the client in front of it. No
// device or the null renderer gives 0 for any type. A GLSL type gives 0 only on one of the three
// GL renderers with the type in the capability list, so on Metal it gives 1; the Metal types give
// 0 only on Metal.
int ClassifyGpuProgramType(int programType)
{
    GfxDevice* real = GetRealGfxDevice();
    const int renderer = real ? real->GetRenderer() : kGfxRendererNull;
    if (renderer == kGfxRendererNull)
        return 0;
    if (programType == kGpuProgramNone)
        return 1;
    if (programType >= kGpuProgramGLSLFirst && programType <= kGpuProgramGLSLLast)
    {
        const bool gl = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
        return gl && IsProgramTypeSupportedByCaps(programType) ? 0 : 1;
    }
    if (programType >= 9 && programType <= 22)
        return 1;
    if (programType == kGpuProgramMetalVS || programType == kGpuProgramMetalFS)
        return renderer == kGfxRendererMetal ? 0 : 1;
    if (programType == 25)
        return 1;
    return 0;
}

// The request owns its layout. Calling this again deletes the earlier one, so pointers into it
// must not be kept.
GpuProgramParamLayout* NewGpuProgramParamLayout(GpuProgramCreationRequest& request)
{
    delete request.layout;
    request.layout = new GpuProgramParamLayout();
    return request.layout;
}

namespace
{
// Keeps the list sorted and free of duplicates: adding 5 to {3, 7} gives {3, 5, 7}, and adding 7
// again changes nothing. A null list means the caller does not collect names.
void AddName(std::vector<int32_t>* names, int32_t id)
{
    if (!names)
        return;
    auto it = std::lower_bound(names->begin(), names->end(), id);
    if (it == names->end() || *it != id)
        names->insert(it, id);
}

// A negative index selects the global values, and one past the end gives null, which makes the
// declaration do nothing. The pointer leads into a vector that DeclareConstantBuffer may
// reallocate, so use it at once.
std::vector<ProgramValueParam>* ValuesOf(GpuProgramParamLayout& layout, int constantBuffer)
{
    if (constantBuffer < 0)
        return &layout.globalValues;
    if (size_t(constantBuffer) >= layout.constantBuffers.size())
        return nullptr;
    return &layout.constantBuffers[size_t(constantBuffer)].values;
}
} // namespace

void DeclareVectorValue(GpuProgramParamLayout& layout, const char* name, int index, int arraySize, int type, int columnCount,
    int constantBuffer, std::vector<int32_t>* names)
{
    std::vector<ProgramValueParam>* values = ValuesOf(layout, constantBuffer);
    if (!values)
        return;
    const int32_t id = GetPropertyNameID(name);
    // The row count is fixed at 1 and the flags at 0, which puts vectors and floats in the
    // non-matrix groups that CompleteValues counts.
    values->push_back({ id, index, arraySize, type, 1, uint8_t(columnCount), 0 });
    AddName(names, id);
}

void DeclareMatrixValue(GpuProgramParamLayout& layout, const char* name, int index, int arraySize, int type, int rowCount,
    int columnCount, int constantBuffer, uint8_t flags, std::vector<int32_t>* names)
{
    std::vector<ProgramValueParam>* values = ValuesOf(layout, constantBuffer);
    if (!values)
        return;
    int b;
    // A built-in matrix fills its own slot, found by name. Object-to-world and world-to-object
    // stop there and add neither a value nor a name; the other built-ins go on and are declared as
    // ordinary values as well.
    if (FindBuiltinProgramMatrix(name, b))
    {
        BuiltinMatrixParamSlot& slot = layout.builtinMatrices[b];
        slot.index = index;
        slot.rowCount = int16_t(rowCount);
        slot.columnCount = int16_t(columnCount);
        if (constantBuffer >= 0)
        {
            const ProgramConstantBuffer& cb = layout.constantBuffers[size_t(constantBuffer)];
            // The key is made from the buffer's name and rounded size, so the buffer must be
            // declared before its matrices.
            slot.constantBuffer = BuiltinMatrixBufferKey(cb.name, cb.size);
        }
        // Bit 1 of the flags becomes 0 or 1, so flags of 2 or 3 both give 1.
        slot.rowArray = (flags >> 1) & 1;
        if (b == kProgramMatObjectToWorld || b == kProgramMatWorldToObject)
            return;
    }
    const int32_t id = GetPropertyNameID(name);
    values->push_back({ id, index, arraySize, type, uint8_t(rowCount), uint8_t(columnCount), flags });
    AddName(names, id);
}

void DeclareTexture(GpuProgramParamLayout& layout, const char* name, int bindIndex, int samplerIndex, int dimension,
    std::vector<int32_t>* names)
{
    const int32_t id = GetPropertyNameID(name);
    layout.textures.push_back({ id, bindIndex, samplerIndex, dimension });
    AddName(names, id);
}

void DeclareRandomWriteTexture(GpuProgramParamLayout& layout, const char* name, int bindIndex, int secondIndex,
    std::vector<int32_t>* names)
{
    const int32_t id = GetPropertyNameID(name);
    layout.randomWriteTextures.push_back({ id, bindIndex, secondIndex });
    AddName(names, id);
}

// The position in this list is what the writers emit to identify the buffer, so the order of
// declaration matters.
void DeclareBuffer(GpuProgramParamLayout& layout, const char* name, int bindIndex, std::vector<int32_t>* names, int third, int fourth)
{
    const int32_t id = GetPropertyNameID(name);
    layout.buffers.push_back({ id, bindIndex, third, fourth });
    AddName(names, id);
}

// Returns the index to pass as constantBuffer when declaring the values inside. The size is
// rounded up to a multiple of 16: 20 becomes 32, and 16 stays 16.
int DeclareConstantBuffer(GpuProgramParamLayout& layout, const char* name, int size, int bindIndex, int kind)
{
    ProgramConstantBuffer cb;
    cb.name = GetPropertyNameID(name);
    cb.size = (size + 15) & ~15;
    cb.bindIndex = bindIndex;
    cb.kind = kind;
    layout.constantBuffers.push_back(std::move(cb));
    return int(layout.constantBuffers.size() - 1);
}

namespace
{
// Bytes the full writer may write for the values, terminator included.
uint64_t CompleteValues(std::vector<ProgramValueParam>& values, uint32_t& floats, uint32_t& vectors, uint32_t& matrices)
{
    // Sorting groups the values so that a position alone tells the kind. Values of equal shape may
    // change places, since std::sort is not stable, so positions count only once this has run, and
    // a later declaration calls for another CompleteLayout.
    std::sort(values.begin(), values.end(), [](const ProgramValueParam& a, const ProgramValueParam& b) {
        if (a.rowCount != b.rowCount)
            return a.rowCount < b.rowCount;
        if (a.columnCount != b.columnCount)
            return a.columnCount < b.columnCount;
        return (a.flags & kProgramValueMatrix) < (b.flags & kProgramValueMatrix);
    });
    size_t i = 0;
    while (i < values.size() && values[i].columnCount == 1 && !(values[i].flags & kProgramValueMatrix))
        ++i;
    floats = uint32_t(i);
    while (i < values.size() && !(values[i].flags & kProgramValueMatrix))
        ++i;
    vectors = uint32_t(i) - floats;
    matrices = uint32_t(values.size() - i);
    // Starts with 4 bytes for the end mark; each value then takes a 4-byte header and its
    // elements. One float, one vector and an array of two matrices give 4 + 8 + 20 + 132 = 164.
    uint64_t size = 4;
    for (size_t k = 0; k < values.size(); ++k)
    {
        const uint64_t element = k < floats ? 4 : k < floats + vectors ? 16 : 64;
        const uint64_t n = values[k].arraySize > 0 ? uint64_t(values[k].arraySize) : 1;
        size += 4 + element * n;
    }
    return size;
}
} // namespace

void CompleteLayout(GpuProgramParamLayout& layout)
{
    uint64_t hint = CompleteValues(layout.globalValues, layout.floatCount, layout.vectorCount, layout.matrixCount);
    for (ProgramConstantBuffer& cb : layout.constantBuffers)
    {
        uint64_t size = CompleteValues(cb.values, cb.floatCount, cb.vectorCount, cb.matrixCount);
        // Buffers of another kind get just an end mark from WriteValuesFromSheets, hence 4 bytes.
        hint += cb.kind != kConstantBufferProperties ? 4 : size;
    }
    // Each texture takes one 12-byte binding, and the last 8 bytes cover the texture count and the
    // closing mark. The 20 per buffer is more than the 8 the full writer puts out.
    hint += 12 * uint64_t(layout.textures.size()) + 20 * uint64_t(layout.buffers.size()) + 8;
    // A hint that does not fit says "no bound"; writers grow their arrays anyway.
    layout.valuesSizeHint = hint > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(hint);
}

namespace
{
inline void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    const size_t at = out.size();
    out.resize(at + 4);
    // Copied as bytes because the write position need not be aligned.
    std::memcpy(&out[at], &v, 4);
}

inline void PutBytes(std::vector<uint8_t>& out, const void* data, size_t bytes)
{
    const size_t at = out.size();
    out.resize(at + bytes);
    std::memcpy(&out[at], data, bytes);
}

// With 2 floats and 3 vectors, positions 0 and 1 are floats, 2 to 4 are vectors and the rest are
// matrices.
inline int KindOf(size_t position, uint32_t floats, uint32_t vectors)
{
    return position < floats ? kSheetFloat : position < size_t(floats) + vectors ? kSheetVector : kSheetMatrix;
}

void WriteFullValues(const std::vector<ProgramValueParam>& values, uint32_t floats, uint32_t vectors,
    const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals, const GfxDevice* device, std::vector<uint8_t>& out)
{
    for (size_t i = 0; i < values.size(); ++i)
    {
        const ProgramValueParam& p = values[i];
        const int kind = KindOf(i, floats, vectors);
        const size_t element = size_t(ShaderPropertySheet::ElementSize(kind));
        const uint32_t count = p.arraySize > 0 ? uint32_t(p.arraySize) : 1;
        PropertyLookup found = LookupValueProperty(sheet, globals, p.name, kind, device);
        // The header holds the element count in the upper 16 bits and the value's position in the
        // lower 16, so 3 elements at position 5 give 0x00030005.
        Put32(out, (count << 16) | uint32_t(i));
        const uint32_t copy = std::min<uint32_t>(uint16_t(count), uint16_t(found.count));
        PutBytes(out, found.data, element * copy);
        // Elements the lookup did not supply are filled with zeros, so the bytes that follow match
        // the count in the header.
        out.resize(out.size() + element * (count - copy), 0);
    }
    Put32(out, kPreparedBlockEnd);
}

void WriteSheetValues(const std::vector<ProgramValueParam>& values, uint32_t floats, uint32_t vectors,
    const ShaderPropertySheet& sheet, std::vector<uint8_t>& out)
{
    for (size_t i = 0; i < values.size(); ++i)
    {
        const ProgramValueParam& p = values[i];
        const int kind = KindOf(i, floats, vectors);
        const int at = sheet.FindPropertyIndex(p.name, kind);
        // Absent values are skipped without a placeholder, so positions in the stream can have
        // gaps and a reader has to go by the header. The count here shrinks to what the sheet
        // holds instead of being padded.
        if (at < 0)
            continue;
        const uint32_t wanted = p.arraySize > 0 ? uint32_t(p.arraySize) : 1;
        const uint32_t count = std::min<uint32_t>(uint32_t(sheet.GetArraySize(at)), wanted);
        Put32(out, (count << 16) | uint32_t(i));
        PutBytes(out, sheet.GetValueBytes() + sheet.GetValueOffset(at), size_t(ShaderPropertySheet::ElementSize(kind)) * count);
    }
    Put32(out, kPreparedBlockEnd);
}
} // namespace

void WriteValuesFromSheets(const GpuProgramParamLayout& layout, const ShaderPropertySheet* sheet,
    const ShaderPropertySheet* globals, const GfxDevice* device, std::vector<uint8_t>& out)
{
    out.reserve(out.size() + layout.valuesSizeHint);
    WriteFullValues(layout.globalValues, layout.floatCount, layout.vectorCount, sheet, globals, device, out);
    for (const ProgramConstantBuffer& cb : layout.constantBuffers)
    {
        // The end mark stands in for the empty block, which keeps the blocks in step with the
        // layout's constant buffers.
        if (cb.kind != kConstantBufferProperties)
            Put32(out, kPreparedBlockEnd);
        else
            WriteFullValues(cb.values, cb.floatCount, cb.vectorCount, sheet, globals, device, out);
    }
    // An offset is kept rather than a pointer, because the vector may move while bindings are
    // appended. The zero written here is replaced with the real count afterwards.
    const size_t countAt = out.size();
    Put32(out, 0);
    for (const ProgramTextureParam& t : layout.textures)
    {
        TextureLookup found = LookupTextureProperty(sheet, globals, t.name, t.dimension, device);
        uint32_t id = uint32_t(found.textureID);
        // A texture without an id gets the default one for the dimension the lookup reports, so
        // each texture in the layout yields a binding and the count equals the layout's.
        if (id == 0)
            id = GetDefaultTextureID(found.dimension);
        const GfxTextureBinding binding{ t.bindIndex, t.samplerIndex, id };
        PutBytes(out, &binding, sizeof(binding));
    }
    if (!layout.textures.empty())
    {
        const uint32_t n = uint32_t(layout.textures.size());
        std::memcpy(&out[countAt], &n, 4);
    }
    for (size_t j = 0; j < layout.buffers.size(); ++j)
    {
        BufferLookup found = LookupBufferProperty(sheet, globals, layout.buffers[j].name);
        Put32(out, uint32_t(j));
        Put32(out, uint32_t(found.handle));
    }
    // Closes the list of position and handle pairs; it cannot be mistaken for a position in a list
    // of realistic length.
    Put32(out, 0xFFFFFFFFu);
}

void WriteValuesFromSheet(const GpuProgramParamLayout& layout, const ShaderPropertySheet& sheet, std::vector<uint8_t>& out)
{
    WriteSheetValues(layout.globalValues, layout.floatCount, layout.vectorCount, sheet, out);
    for (const ProgramConstantBuffer& cb : layout.constantBuffers)
    {
        // Only device-supplied buffers are skipped here, whereas the full writer skips any kind
        // other than kConstantBufferProperties.
        if (cb.kind == kConstantBufferDeviceSupplied)
            Put32(out, kPreparedBlockEnd);
        else
            WriteSheetValues(cb.values, cb.floatCount, cb.vectorCount, sheet, out);
    }
    const size_t countAt = out.size();
    Put32(out, 0);
    uint32_t written = 0;
    for (const ProgramTextureParam& t : layout.textures)
    {
        const int at = sheet.FindPropertyOffset(t.name, kSheetTexture);
        if (at < 0)
            continue;
        const SheetTextureEntry* e = sheet.TextureEntryAt(at);
        // Unset textures and those of another dimension are left out, with no default put in their
        // place; a declared dimension of 1 accepts any. The count therefore has to come from what
        // was written, not from the layout.
        if (e->textureID == 0 || (t.dimension != 1 && e->dimension != t.dimension))
            continue;
        const GfxTextureBinding binding{ t.bindIndex, t.samplerIndex, uint32_t(e->textureID) };
        PutBytes(out, &binding, sizeof(binding));
        ++written;
    }
    if (written)
        std::memcpy(&out[countAt], &written, 4);
    for (size_t j = 0; j < layout.buffers.size(); ++j)
    {
        const int at = sheet.FindPropertyOffset(layout.buffers[j].name, kSheetBuffer);
        if (at < 0)
            continue;
        uint32_t handle;
        std::memcpy(&handle, sheet.GetValueBytes() + at, 4);
        Put32(out, uint32_t(j));
        Put32(out, handle);
    }
    Put32(out, 0xFFFFFFFFu);
}

// Binds one texture block and returns the position after it: a block at 8 with two bindings ends
// at 8 + 4 + 24 = 36. A truncated block binds nothing and returns size, the end of the data. A
// count of 0 just moves past the count.
size_t ReadTextureBlock(const uint8_t* data, size_t size, size_t position, GfxDevice& device, int stage)
{
    if (position > size || size - position < 4)
        return size;
    uint32_t count;
    std::memcpy(&count, data + position, 4);
    position += 4;
    size_t bytes;
    // The multiplication is checked because the count comes from the data and could overflow a
    // 32-bit size_t, which would let a huge count pass the length test.
    if (!CheckedMulSize(count, sizeof(GfxTextureBinding), bytes) || bytes > size - position)
        return size;
    if (count)
    {
        // The block may be unaligned: copy out, on the stack for the usual few.
        GfxTextureBinding local[32];
        std::vector<GfxTextureBinding> heap;
        GfxTextureBinding* bindings = local;
        if (count > 32)
        {
            heap.resize(count);
            bindings = heap.data();
        }
        std::memcpy(bindings, data + position, bytes);
        device.SetTextures(stage, int(count), bindings);
    }
    return position + bytes;
}

// ---- Shader text ----

namespace
{
bool IsSpace(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }
}

// Returns the bodies of all "#ifdef keyword" blocks joined together, and puts the text outside
// them in remainder. For keyword VERTEX, "a\n#ifdef VERTEX\nb\n#endif\nc" gives "\nb\n" and a
// remainder of "a\n\nc". This is a plain text scan: an #else inside a block is copied along with
// the rest.
core::string ExtractShaderStageSource(const char* keyword, const char* source, core::string* remainder)
{
    core::string result;
    core::string marker("#ifdef ");
    marker += keyword;
    const size_t markerLength = marker.size();
    const char* rest = source;
    const char* search = source;
    bool anyBlock = false;
    for (;;)
    {
        const char* at = std::strstr(search, marker.c_str());
        if (!at)
            break;
        const char* after = at + markerLength;
        // Requires white space after the keyword so that VERTEX does not match VERTEX_EXTRA. The
        // search moves on but rest stays, so the passed-over text still reaches the remainder.
        if (!IsSpace(*after))
        {
            search = after;
            continue;
        }
        int depth = 1;
        const char* p = after;
        const char* end = nullptr;
        while (depth > 0)
        {
            const char* e = std::strstr(p, "#endif");
            const char* i = std::strstr(p, "#if");
            if (!e)
                break;
            // Whichever directive comes first decides the depth. "#if" also matches #ifdef and
            // #ifndef, so nested conditionals of those forms are counted, and only the #endif that
            // brings the depth to 0 ends the block.
            if (i && i < e)
            {
                ++depth;
                p = i + 3;
            }
            else
            {
                --depth;
                p = e + 6;
                if (depth == 0)
                    end = e;
            }
        }
        // A block without its closing #endif ends the scan, and its text, marker included, stays
        // in the remainder.
        if (!end)
            break;
        result.append(after, size_t(end - after));
        if (remainder)
            remainder->append(rest, size_t(at - rest));
        rest = end + 6;
        search = rest;
        anyBlock = true;
    }
    if (remainder)
    {
        // With no block found the remainder is replaced, otherwise pieces are appended, so pass in
        // an empty string to get the same meaning in both cases.
        if (!anyBlock)
            remainder->assign(source);
        else
            remainder->append(rest);
    }
    return result;
}

bool IsArrayUniformName(const char* name, int length, int arraySize, bool& endsWithZeroIndex)
{
    // At least one character must stand before the suffix: "a[0]" qualifies, a bare "[0]" does
    // not. A name without the suffix still counts as an array when arraySize exceeds 1, and the
    // out flag then stays false.
    endsWithZeroIndex = length >= 4 && std::strncmp(name + length - 3, "[0]", 3) == 0;
    return endsWithZeroIndex || arraySize > 1;
}

// Gives each value a start offset in floats, globals first and then the constant buffers in layout
// order. A float, a four-component vector and an array of two 4x4 matrices start at 0, 1 and 5,
// for 37 floats in all. Offsets follow the current order of values, so run it after CompleteLayout
// has sorted them.
void LayoutUniformValueCache(const GpuProgramParamLayout& layout, std::vector<int32_t>& starts, std::vector<float>& cache)
{
    starts.clear();
    int64_t count = 0;
    auto add = [&](const ProgramValueParam& p) {
        starts.push_back(int32_t(count));
        const int32_t arraySize = p.arraySize; // packed field: read by value
        count += int64_t(p.rowCount) * p.columnCount * (arraySize > 1 ? arraySize : 1);
    };
    for (const ProgramValueParam& p : layout.globalValues)
        add(p);
    for (const ProgramConstantBuffer& cb : layout.constantBuffers)
        for (const ProgramValueParam& p : cb.values)
            add(p);
    float nan;
    const uint32_t bits = 0x7FC00000u;
    std::memcpy(&nan, &bits, 4);
    // NaN compares unequal to any number, so a cell not yet written cannot pass for a cached
    // value. resize fills only the cells it adds; floats already in the cache stay.
    cache.resize(size_t(count), nan);
}
