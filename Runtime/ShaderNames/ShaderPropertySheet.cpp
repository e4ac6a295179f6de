/*
 * Keeps shader property values in one memory block and turns that block into a flat image and
 * back. Setters find or insert a name and descriptor, grouped by kind, then write the value at the
 * offset the descriptor holds. Value bytes lie in the order they were added, so inserting a
 * property shifts indices but leaves stored offsets valid. Texture entries also link to companion
 * vectors that hold their scale, texel size and decode values. Before a sheet is written out,
 * pending vectors must be merged first and the hashes computed next, because WriteFlat copies both
 * as they stand.
 */
#include "Runtime/ShaderNames/ShaderPropertySheet.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Hashing/XXHash32.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"

namespace
{
// Value for a texture's "_HDR" companion when no binding record supplies one.
const float kNoDecode[4] = { 1, 1, 0, 0 };
const float kUnitTexel[4] = { 1, 1, 1, 1 };

bool LinearColorSpace() { return GetActiveColorSpace() == 1; }

// Resizes a plain array and keeps its contents; a null pointer starts a new one. Running out of
// memory aborts, so callers don't check the result.
template<class T>
T* Regrow(T* data, size_t count)
{
    void* p = std::realloc(data, count * sizeof(T));
    // For a size of zero, realloc may return null without having failed, so only a non-zero
    // request counts as an error.
    if (p == nullptr && count != 0)
        std::abort();
    return static_cast<T*>(p);
}
} // namespace

const char* TextureDimensionName(int dimension)
{
    static const char* const kNames[] = { "NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray" };
    // The range test comes before the lookup, so a negative or too large dimension gives "unknown"
    // and never indexes the table.
    return dimension >= 0 && dimension < 7 ? kNames[dimension] : "unknown";
}

ShaderPropertySheet::ShaderPropertySheet(MemLabel label) : m_Label(label) {}

ShaderPropertySheet::~ShaderPropertySheet() { FreeArrays(); }

// Leaves m_Ranges alone, so a caller that goes on using the sheet must reset or overwrite the
// ranges itself, as Clear, CopyFrom and ReadFlatView do.
void ShaderPropertySheet::FreeArrays()
{
    // A view's block belongs to whoever supplied the image, so it is dropped and not freed.
    if (m_OwnsArrays)
        std::free(m_Block);
    m_Block = nullptr;
    m_BlockCapacity = 0;
    m_ValueSize = 0;
    m_OwnsArrays = true;
    Rebase();
}

// Recomputes the three array pointers from the block and the property count without moving any
// bytes. It must run after each change to m_Block or m_Ranges[5]. With 3 properties, descriptors
// start at byte 12 and values at byte 24.
void ShaderPropertySheet::Rebase()
{
    // A freed block may still have its ranges counted: no array lies behind it.
    if (m_Block == nullptr)
    {
        m_Names = nullptr;
        m_Descs = nullptr;
        m_Values = nullptr;
        return;
    }
    const size_t n = size_t(m_Ranges[5]);
    m_Names = reinterpret_cast<int32_t*>(m_Block);
    m_Descs = reinterpret_cast<uint32_t*>(m_Block + 4 * n);
    m_Values = m_Block + 8 * n;
}

// Makes the block owned and at least the given number of bytes long. The block may move, so
// pointers into it taken earlier are invalid afterwards, while offsets still hold.
void ShaderPropertySheet::EnsureBlock(size_t bytes, bool doubling)
{
    // Comes before the capacity test, because a view can be large enough and still must not be
    // written.
    if (!m_OwnsArrays)
        MakeOwned();
    if (bytes <= m_BlockCapacity)
        return;
    // Doubling spreads the cost of repeated adds: with capacity 100, a request for 120 gives 200
    // and a request for 250 gives exactly 250.
    const size_t capacity = doubling && m_BlockCapacity * 2 > bytes ? m_BlockCapacity * 2 : bytes;
    m_Block = Regrow(m_Block, capacity);
    m_BlockCapacity = capacity;
    Rebase();
}

uint8_t* ShaderPropertySheet::GetValueBytesForWrite()
{
    if (!m_OwnsArrays)
        MakeOwned();
    return m_Values;
}

void ShaderPropertySheet::MakeOwned()
{
    // A view turns into an owned copy before it changes.
    const size_t bytes = 8 * size_t(m_Ranges[5]) + m_ValueSize;
    // Asks for at least one byte, so an empty view still ends up with a real block.
    uint8_t* copy = Regrow<uint8_t>(nullptr, bytes ? bytes : 1);
    if (bytes)
        std::memcpy(copy, m_Block, bytes);
    m_Block = copy;
    m_BlockCapacity = bytes;
    m_OwnsArrays = true;
    Rebase();
}

int ShaderPropertySheet::ElementSize(int kind)
{
    // Bytes per element, indexed by kind; the fourth size must equal sizeof(SheetTextureEntry).
    static const int kSizes[kSheetKindCount] = { 4, 16, 64, 32, 4 };
    return kind >= 0 && kind < kSheetKindCount ? kSizes[kind] : 0;
}

// The result owns its block even when the source is a view. It is a plain ShaderPropertySheet, so
// the pending list of a DynamicPropertySheet is not carried over.
ShaderPropertySheet* ShaderPropertySheet::CopyConstruct(const ShaderPropertySheet& source, MemLabel label)
{
    ShaderPropertySheet* sheet = new ShaderPropertySheet(label);
    sheet->CopyFrom(source);
    return sheet;
}

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& source)
{
    if (this == &source)
        return;
    const size_t bytes = 8 * size_t(source.m_Ranges[5]) + source.m_ValueSize;
    // Dropping a view here spares EnsureBlock from copying an image whose contents are about to be
    // replaced.
    if (!m_OwnsArrays)
        FreeArrays();
    EnsureBlock(bytes, false);
    // The ranges change only after EnsureBlock, whose Rebase still runs with the old count; the
    // Rebase at the end sets the pointers for the new one.
    std::memcpy(m_Ranges, source.m_Ranges, sizeof(m_Ranges));
    if (bytes)
        std::memcpy(m_Block, source.m_Block, bytes);
    m_ValueSize = source.m_ValueSize;
    m_ContentHash = source.m_ContentHash;
    m_LayoutHash = source.m_LayoutHash;
    Rebase();
}

void ShaderPropertySheet::Clear(bool keepStorage)
{
    std::memset(m_Ranges, 0, sizeof(m_Ranges));
    m_ContentHash = m_LayoutHash = 0;
    // Storage is kept only if the sheet owns it; a view is let go either way.
    if (keepStorage && m_OwnsArrays)
    {
        m_ValueSize = 0;
        Rebase();
    }
    else
        FreeArrays();
}



// The count is a total, not an addition, and covers names and descriptors only. With 2 properties
// and 20 value bytes, Reserve(10) asks for 8 * 10 + 20 = 100 bytes. Room for further values comes
// from ReserveValueBytes.
void ShaderPropertySheet::Reserve(int count)
{
    const size_t n = size_t(count > 0 ? count : 0);
    const size_t current = size_t(m_Ranges[5]);
    EnsureBlock(8 * (n > current ? n : current) + m_ValueSize, false);
}

void ShaderPropertySheet::ReserveValueBytes(size_t bytes)
{
    EnsureBlock(8 * size_t(m_Ranges[5]) + (bytes > m_ValueSize ? bytes : m_ValueSize), false);
}

// Grows to the exact size, so a caller that appends many values should call ReserveValueBytes
// first to avoid a reallocation each time. The returned pointer holds only until the block next
// grows.
uint8_t* ShaderPropertySheet::GrowValues(size_t bytes)
{
    EnsureBlock(8 * size_t(m_Ranges[5]) + m_ValueSize + bytes, false);
    m_ValueSize += bytes;
    return m_Values + m_ValueSize - bytes;
}

int ShaderPropertySheet::FindPropertyIndex(int32_t name, int kind) const
{
    if (kind < 0 || kind >= kSheetKindCount)
        return -1;
    // Searches just the slice of its kind, so one name can exist once as a float and again as a
    // vector. Among duplicates the earliest added wins.
    for (int i = m_Ranges[kind]; i < m_Ranges[kind + 1]; ++i)
        if (m_Names[i] == name)
            return i;
    return -1;
}

// Returns a byte offset into the values, which stays valid when properties are added later; an
// index may not.
int ShaderPropertySheet::FindPropertyOffset(int32_t name, int kind) const
{
    const int i = FindPropertyIndex(name, kind);
    return i < 0 ? -1 : int(GetValueOffset(i));
}

bool ShaderPropertySheet::HasProperty(int32_t name) const
{
    for (int i = 0; i < m_Ranges[5]; ++i)
        if (m_Names[i] == name)
            return true;
    return false;
}

// Inserts the property at the end of its kind's range and returns its index. Properties of later
// kinds move up by one, so indices held for them go stale. The value bytes are not initialised
// here.
int ShaderPropertySheet::AddProperty(int32_t name, int kind, int arraySize)
{
    if (kind < 0 || kind >= kSheetKindCount || arraySize < 0 || arraySize > int(kSheetMaxArraySize))
        return -1;
    const size_t bytes = size_t(arraySize) * ElementSize(kind);
    // Offsets are 20 bits wide: a value past them could not be addressed.
    if (m_ValueSize + bytes > kSheetMaxValueBytes)
    {
        LogFormat(kLogModeError, 0, "Shader property sheet is full; property '%s' was not added", FastPropertyName::NameOf(name));
        return -1;
    }
    // Inserting at the end of the range keeps the positions of earlier properties within their
    // kind, which the companion indices of texture entries rely on.
    const int at = m_Ranges[kind + 1];
    const size_t n = size_t(m_Ranges[5]);
    const size_t v = m_ValueSize;
    // Must come before the block pointer is read below, since it can move the block.
    EnsureBlock(8 * (n + 1) + v + bytes, true);
    // Shift from the top down so nothing is overwritten before it moves:
    // values by two slots, the descriptors around the new one, then names.
    uint8_t* b = m_Block;
    // With n = 2, at = 1: values move from byte 16 to 24, the upper descriptor from 12 to 20, the
    // lower one from 8 to 12 and the upper name from 4 to 8. That leaves bytes 4 and 16 free for
    // the new name and descriptor.
    std::memmove(b + 8 * (n + 1), b + 8 * n, v);
    std::memmove(b + 4 * (n + 1) + 4 * (at + 1), b + 4 * n + 4 * at, 4 * (n - at));
    std::memmove(b + 4 * (n + 1), b + 4 * n, 4 * size_t(at));
    std::memmove(b + 4 * (at + 1), b + 4 * size_t(at), 4 * (n - at));
    // Every boundary above the kind moves, including m_Ranges[5], which is the total count.
    for (int k = kind + 1; k <= 5; ++k)
        ++m_Ranges[k];
    Rebase();
    m_Names[at] = name;
    // The offset fills the low 20 bits and the array size the next 10: offset 32 with size 4 packs
    // to 0x400020. The gamma and companion bits start clear.
    m_Descs[at] = uint32_t(v) | (uint32_t(arraySize) << kSheetDescArrayShift);
    m_ValueSize = v + bytes;
    return at;
}

// An existing property keeps its array size, so the requested size matters only when one is added.
// Callers must check for -1 before they use the index.
int ShaderPropertySheet::GetOrAddProperty(int32_t name, int kind, int arraySize, uint32_t flags)
{
    if (!(flags & kPropertyFlagNoLookup))
    {
        const int i = FindPropertyIndex(name, kind);
        if (i >= 0)
        {
            // The caller writes the value next: never through a view.
            GetValueBytesForWrite();
            return i;
        }
    }
    return AddProperty(name, kind, arraySize);
}

// Converts according to the descriptor's gamma bit, so setters must set that bit before they call
// this. The fourth component is copied unconverted.
void ShaderPropertySheet::StoreGammaValue(int index, const float* value, int components)
{
    float* out = reinterpret_cast<float*>(m_Values + GetValueOffset(index));
    const bool convert = (m_Descs[index] & kSheetDescGamma) && LinearColorSpace();
    for (int c = 0; c < components; ++c)
        out[c] = convert && c < 3 ? GammaToLinearSpace(value[c]) : value[c];
}

void ShaderPropertySheet::SetFloat(int32_t name, float value, uint32_t flags)
{
    const int i = GetOrAddProperty(name, kSheetFloat, 1, flags);
    if (i < 0)
        return;
    // The bit is only ever added: once a property is marked gamma, later calls without the flag
    // are converted too.
    if (flags & kPropertyFlagGamma)
        m_Descs[i] |= kSheetDescGamma;
    StoreGammaValue(i, &value, 1);
}

void ShaderPropertySheet::SetVector(int32_t name, const float value[4], uint32_t flags)
{
    const int i = GetOrAddProperty(name, kSheetVector, 1, flags);
    if (i < 0)
        return;
    if (flags & kPropertyFlagGamma)
        m_Descs[i] |= kSheetDescGamma;
    StoreGammaValue(i, value, 4);
}

void ShaderPropertySheet::SetMatrix(int32_t name, const float value[16], uint32_t flags)
{
    const int i = GetOrAddProperty(name, kSheetMatrix, 1, flags & kPropertyFlagNoLookup);
    if (i >= 0)
        std::memcpy(m_Values + GetValueOffset(i), value, 64);
}

void ShaderPropertySheet::SetBuffer(int32_t name, int32_t handle, uint32_t flags)
{
    const int i = GetOrAddProperty(name, kSheetBuffer, 1, flags & kPropertyFlagNoLookup);
    if (i >= 0)
        std::memcpy(m_Values + GetValueOffset(i), &handle, 4);
}

void ShaderPropertySheet::SetVectorComponent(int32_t name, int component, const float defaultValue[4], uint32_t flags, float value)
{
    if (component < 0 || component > 3)
        return;
    // The whole vector is put together in this local copy first, because GetOrAddProperty can move
    // the block.
    float v[4];
    const int existing = FindPropertyIndex(name, kSheetVector);
    const bool linear = LinearColorSpace();
    if (existing >= 0)
        std::memcpy(v, m_Values + GetValueOffset(existing), 16);
    else
    {
        // The default's colour channels are gamma values whichever channel is set.
        std::memcpy(v, defaultValue, 16);
        // Stored values are already linear, so the default is converted to match before one
        // channel is replaced.
        if ((flags & kPropertyFlagGamma) && linear)
            for (int c = 0; c < 3; ++c)
                v[c] = GammaToLinearSpace(v[c]);
    }
    const int i = GetOrAddProperty(name, kSheetVector, 1, flags);
    if (i < 0)
        return;
    if (flags & kPropertyFlagGamma)
        m_Descs[i] |= kSheetDescGamma;
    // The fourth channel is not converted, in line with StoreGammaValue.
    if (component != 3 && (m_Descs[i] & kSheetDescGamma) && linear)
        value = GammaToLinearSpace(value);
    v[component] = value;
    std::memcpy(m_Values + GetValueOffset(i), v, 16);
}

// Writes up to count elements and returns the property's index, or -1 if nothing was stored. A
// count below the stored size leaves the remaining elements unchanged.
int ShaderPropertySheet::SetArray(int32_t name, int kind, const void* source, int count)
{
    if (count <= 0)
        return -1;
    if (count > int(kSheetMaxArraySize))
    {
        LogFormat(kLogModeWarning, 0, "Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", FastPropertyName::NameOf(name),
            count, int(kSheetMaxArraySize));
        count = kSheetMaxArraySize;
    }
    const int i = GetOrAddProperty(name, kind, count, 0);
    if (i < 0)
        return -1;
    // Arrays never grow after they are added: setting 10 elements on a property of size 8 logs a
    // warning and writes the first 8.
    const int size = GetArraySize(i);
    if (size < count)
    {
        LogFormat(kLogModeWarning, 0, "Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.",
            FastPropertyName::NameOf(name), count, size);
        count = size;
    }
    const size_t bytes = size_t(count) * ElementSize(kind);
    // A null source clears the elements that would have been written.
    if (source)
        std::memcpy(m_Values + GetValueOffset(i), source, bytes);
    else
        std::memset(m_Values + GetValueOffset(i), 0, bytes);
    return i;
}

// Does nothing if the property exists, whatever its size, so the first call settles the array
// size.
void ShaderPropertySheet::EnsureArrayProperty(int32_t name, int kind, int count)
{
    if (count <= 0 || FindPropertyIndex(name, kind) >= 0)
        return;
    if (count > int(kSheetMaxArraySize))
    {
        LogFormat(kLogModeWarning, 0, "Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", FastPropertyName::NameOf(name),
            count, int(kSheetMaxArraySize));
        count = kSheetMaxArraySize;
    }
    AddProperty(name, kind, count);
}

// Undoes the conversion made when storing, so callers get back the gamma value they set;
// GetStoredValue gives the raw one.
float ShaderPropertySheet::GetFloat(int index) const
{
    const float v = *GetStoredValue(index);
    return (m_Descs[index] & kSheetDescGamma) && LinearColorSpace() ? LinearToGammaSpace(v) : v;
}

void ShaderPropertySheet::GetVector(int index, float out[4]) const
{
    std::memcpy(out, GetStoredValue(index), 16);
    if ((m_Descs[index] & kSheetDescGamma) && LinearColorSpace())
        for (int c = 0; c < 3; ++c)
            out[c] = LinearToGammaSpace(out[c]);
}

int ShaderPropertySheet::GetOrAddTextureOffset(int32_t name)
{
    const int offset = FindPropertyOffset(name, kSheetTexture);
    return offset >= 0 ? offset : AddTextureProperty(name);
}

// Adds the entry together with its three companion vectors. Returning an offset lets the caller go
// on using it after those adds have moved the block.
int ShaderPropertySheet::AddTextureProperty(int32_t name, int declaredDimension, const char* defaultTextureName)
{
    const int i = AddProperty(name, kSheetTexture, 1);
    if (i < 0)
        return -1;
    const int offset = int(GetValueOffset(i));
    // The companion slots start at -1, which makes SetCompanion create or find the vectors.
    SheetTextureEntry entry = { 0, 0, declaredDimension, 0, -1, -1, -1, -1 };
    if (defaultTextureName)
        entry.defaultTextureName = FastPropertyName::IdOfName(defaultTextureName);
    *TextureEntryAt(offset) = entry;
    const float st[4] = { 1, 1, 0, 0 };
    SetCompanion(offset, name, kCompanionST, st);
    SetCompanion(offset, name, kCompanionTexelSize, kUnitTexel);
    SetCompanion(offset, name, kCompanionHDR, kNoDecode);
    return offset;
}

// Joins the names, so "_MainTex" with "_ST" gives the vector "_MainTex_ST". A vector that already
// has that name is reused, and its value is then overwritten by SetCompanion.
int ShaderPropertySheet::AddCompanionVector(int32_t textureName, const char* suffix)
{
    std::string joined = FastPropertyName::NameOf(textureName);
    joined += suffix;
    const int i = GetOrAddProperty(FastPropertyName::IdOfName(joined.c_str()), kSheetVector, 1, 0);
    if (i < 0)
        return -1;
    m_Descs[i] |= kSheetDescCompanion;
    // Made relative to the first vector, so the stored index survives floats being added in front.
    return i - m_Ranges[1];
}

void ShaderPropertySheet::SetCompanion(int offset, int32_t name, Companion which, const float v[4])
{
    // Companion values are word positions in SheetTextureEntry: 5 is scaleOffsetIndex, 6
    // texelSizeIndex and 7 hdrIndex. Reordering the struct's fields means changing the enum as
    // well.
    int32_t index = reinterpret_cast<const int32_t*>(TextureEntryAt(offset))[which];
    if (index == -1)
    {
        static const char* const kSuffix[] = { "_ST", "_TexelSize", "_HDR" };
        index = AddCompanionVector(name, kSuffix[which - kCompanionST]);
        if (index < 0)
            return;
        // The entry is looked up again from its offset, because adding the vector may have moved
        // the block.
        reinterpret_cast<int32_t*>(TextureEntryAt(offset))[which] = index;
    }
    // With the first vector at 3, a stored index of 2 means property 5. An index past the vector
    // range is ignored, since SetTextureEntry stores whatever indices it is given.
    const int at = m_Ranges[1] + index;
    if (at >= m_Ranges[2])
        return;
    std::memcpy(m_Values + GetValueOffset(at), v, 16);
}

void ShaderPropertySheet::StoreScaleOffset(int offset, int32_t name, float sx, float sy, float ox, float oy)
{
    const float eps = 1e-6f;
    // Tiny deviations snap to exact values, so nearly default transforms store identical bytes and
    // do not differ in the content hash. A pair snaps only as a whole: (1.0000005, 1) becomes (1,
    // 1), but (1.0000005, 2) is kept.
    if (std::fabs(sx - 1.0f) <= eps && std::fabs(sy - 1.0f) <= eps)
        sx = sy = 1.0f;
    if (std::fabs(ox) <= eps && std::fabs(oy) <= eps)
        ox = oy = 0.0f;
    const float v[4] = { sx, sy, ox, oy };
    SetCompanion(offset, name, kCompanionST, v);
}

void ShaderPropertySheet::AssignTextureEntry(int offset, int32_t textureID, int32_t dimension, int32_t usageWord, int32_t name)
{
    SheetTextureEntry* e = TextureEntryAt(offset);
    e->textureID = textureID;
    e->dimension = dimension;
    // A mismatch is logged but the texture is still assigned. Declared dimension 1 accepts
    // anything, and clearing with ID 0 and dimension 0 is silent.
    if ((textureID != 0 || dimension != 0) && e->declaredDimension != 1 && e->declaredDimension != dimension)
        LogFormat(kLogModeError, 0, "Error assigning %s texture to %s texture property '%s': Dimensions must match", TextureDimensionName(dimension),
            TextureDimensionName(e->declaredDimension), FastPropertyName::NameOf(name));
    e->usageWord = usageWord;
}

// Unlike the other texture setters, this adds no companion vectors; their slots stay at -1 until
// something sets them.
void ShaderPropertySheet::SetTextureWithID(int32_t name, int32_t textureID, int32_t dimension, int32_t usageWord)
{
    int offset = FindPropertyOffset(name, kSheetTexture);
    if (offset < 0)
    {
        const int i = AddProperty(name, kSheetTexture, 1);
        if (i < 0)
            return;
        offset = int(GetValueOffset(i));
        *TextureEntryAt(offset) = SheetTextureEntry{ 0, 0, 1, 0, -1, -1, -1, -1 };
    }
    AssignTextureEntry(offset, textureID, dimension, usageWord, name);
}

void ShaderPropertySheet::SetTexture2D(int32_t name, int32_t textureID, int width, int height, float texelWidth, float texelHeight)
{
    const int offset = GetOrAddTextureOffset(name);
    if (offset < 0)
        return;
    if (textureID != 0)
    {
        AssignTextureEntry(offset, textureID, 2, 0, name);
        const float texel[4] = { texelWidth, texelHeight, float(width), float(height) };
        SetCompanion(offset, name, kCompanionTexelSize, texel);
    }
    else
    {
        AssignTextureEntry(offset, 0, 0, 0, name);
        SetCompanion(offset, name, kCompanionTexelSize, kUnitTexel);
    }
    SetCompanion(offset, name, kCompanionHDR, kNoDecode);
}

void ShaderPropertySheet::SetTextureFromRecord(int32_t name, const TextureBindingRecord* record)
{
    const int offset = GetOrAddTextureOffset(name);
    if (offset < 0)
        return;
    if (record && record->textureID != 0)
    {
        AssignTextureEntry(offset, record->textureID, record->dimension, record->usageWord, name);
        SetCompanion(offset, name, kCompanionTexelSize, record->texelSize);
        SetCompanion(offset, name, kCompanionHDR, record->hdrDecode);
    }
    else
    {
        AssignTextureEntry(offset, 0, 0, 0, name);
        SetCompanion(offset, name, kCompanionTexelSize, kUnitTexel);
        SetCompanion(offset, name, kCompanionHDR, kNoDecode);
    }
}

void ShaderPropertySheet::SetTextureScaleOffset(int32_t name, const float scale[2], const float offset[2])
{
    const int at = GetOrAddTextureOffset(name);
    if (at >= 0)
        StoreScaleOffset(at, name, scale[0], scale[1], offset[0], offset[1]);
}

void ShaderPropertySheet::SetTextureScaleOffsetComponent(int32_t name, int component, float value)
{
    const int at = GetOrAddTextureOffset(name);
    // The component is tested after the lookup, so a bad one still leaves the texture property
    // added.
    if (at < 0 || component < 0 || component > 3)
        return;
    // Components 0 and 1 are the scale, 2 and 3 the offset; these defaults apply when no companion
    // is linked yet.
    float v[4] = { 1, 1, 0, 0 };
    const int32_t index = TextureEntryAt(at)->scaleOffsetIndex;
    if (index != -1 && m_Ranges[1] + index < m_Ranges[2])
        std::memcpy(v, m_Values + GetValueOffset(m_Ranges[1] + index), 16);
    v[component] = value;
    StoreScaleOffset(at, name, v[0], v[1], v[2], v[3]);
}

// Copies the companion indices unchanged, so they must count from this sheet's first vector, not
// from another sheet's.
void ShaderPropertySheet::SetTextureEntry(int32_t name, const SheetTextureEntry& entry)
{
    const int at = GetOrAddTextureOffset(name);
    if (at >= 0)
        *TextureEntryAt(at) = entry;
}

// Resets just the ID in each matching entry; its dimension, usage word and companions stay.
void ShaderPropertySheet::ClearTextureReferences(int32_t textureID)
{
    GetValueBytesForWrite();
    for (int i = m_Ranges[3]; i < m_Ranges[4]; ++i)
    {
        SheetTextureEntry* e = TextureEntryAt(int(GetValueOffset(i)));
        if (e->textureID == textureID)
            e->textureID = 0;
    }
}

void ShaderPropertySheet::CopyVectorPropertyFrom(const ShaderPropertySheet& source, int sourceIndex)
{
    const int32_t name = source.m_Names[sourceIndex];
    // SetVector is not virtual, so even on a DynamicPropertySheet this writes to the main arrays,
    // where the lookup below can find it.
    SetVector(name, source.GetStoredValue(sourceIndex), 0);
    const int i = FindPropertyIndex(name, kSheetVector);
    if (i >= 0)
        m_Descs[i] |= source.m_Descs[sourceIndex] & (kSheetDescGamma | kSheetDescCompanion);
}

void ShaderPropertySheet::CopyTexturePropertyFrom(const ShaderPropertySheet& source, int32_t name)
{
    const int from = source.FindPropertyOffset(name, kSheetTexture);
    if (from < 0)
        return;
    const SheetTextureEntry src = *source.TextureEntryAt(from);
    const int to = GetOrAddTextureOffset(name);
    if (to < 0)
        return;
    SheetTextureEntry* e = TextureEntryAt(to);
    e->textureID = src.textureID;
    e->dimension = src.dimension;
    e->declaredDimension = src.declaredDimension;
    e->usageWord = src.usageWord;
    e->defaultTextureName = src.defaultTextureName;
    // The source's indices count the source's own vectors and mean nothing here. With -1, the next
    // SetCompanion finds the vector by its joined name and links it.
    e->scaleOffsetIndex = e->texelSizeIndex = e->hdrIndex = -1;
    for (int32_t index : { src.scaleOffsetIndex, src.texelSizeIndex, src.hdrIndex })
        if (index != -1 && source.m_Ranges[1] + index < source.m_Ranges[2])
            CopyVectorPropertyFrom(source, source.m_Ranges[1] + index);
}

// Setters do not update the hashes, so this must run after the last change and before they are
// read or written out.
void ShaderPropertySheet::ComputeHashes()
{
    const size_t n = size_t(m_Ranges[5]);
    if (n == 0)
    {
        m_ContentHash = m_LayoutHash = 0;
        return;
    }
    // Each hash seeds the next: names, then descriptors, then values. Sheets that differ only in
    // values therefore share a layout hash, and the content hash depends on all three arrays.
    const uint32_t h = ComputeXXHash32(m_Names, n * 4);
    const uint32_t layout = ComputeXXHash32(m_Descs, n * 4, h);
    m_LayoutHash = int32_t(layout);
    m_ContentHash = int32_t(ComputeXXHash32(m_Values, m_ValueSize, layout));
}

// Writes 24 bytes of ranges, the block, then the content and layout hashes. The destination needs
// GetFlatSize() bytes: 2 properties with 20 value bytes take 32 + 16 + 20 = 68. Entries still
// pending in a DynamicPropertySheet have no name in the image.
void ShaderPropertySheet::WriteFlat(void* destination) const
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    const size_t bytes = 8 * size_t(m_Ranges[5]) + m_ValueSize;
    const int32_t hashes[2] = { m_ContentHash, m_LayoutHash };
    std::memcpy(out, m_Ranges, 24);
    if (bytes)
        std::memcpy(out + 24, m_Block, bytes);
    std::memcpy(out + 24 + bytes, hashes, 8);
}

bool ShaderPropertySheet::ReadFlatView(const void* image, size_t size)
{
    FreeArrays();
    std::memset(m_Ranges, 0, sizeof(m_Ranges));
    m_ContentHash = m_LayoutHash = 0;
    const uint8_t* in = static_cast<const uint8_t*>(image);
    // Ranges and hashes alone take 32 bytes, so anything shorter cannot be an image.
    if (image == nullptr || size < 32)
        return false;
    int32_t ranges[6];
    std::memcpy(ranges, in, 24);
    // The image crosses threads as raw bytes: its ranges must describe it.
    bool ok = ranges[0] == 0;
    // Ranges that start at 0 and never fall also rule out a negative count.
    for (int k = 0; k < 5 && ok; ++k)
        ok = ranges[k] <= ranges[k + 1];
    const uint64_t n = ok ? uint64_t(uint32_t(ranges[5])) : 0;
    // The value size is not stored but is what remains: 68 bytes with 2 properties leave 20.
    // Testing the first condition before subtracting keeps the unsigned result from wrapping.
    if (!ok || 32 + 8 * n > size || size - 32 - 8 * n > kSheetMaxValueBytes)
        return false;
    std::memcpy(m_Ranges, ranges, 24);
    // Marks the block as borrowed, so FreeArrays won't free it and writers copy it first; the
    // const_cast below depends on this.
    m_OwnsArrays = false;
    m_Block = const_cast<uint8_t*>(in + 24);
    m_ValueSize = size - 32 - 8 * n;
    m_BlockCapacity = 8 * n + m_ValueSize;
    Rebase();
    std::memcpy(&m_ContentHash, in + size - 8, 4);
    std::memcpy(&m_LayoutHash, in + size - 4, 4);
    return true;
}

DynamicPropertySheet::~DynamicPropertySheet() { std::free(m_Pending); }

// Overwrites a vector already in the main arrays, and otherwise puts the value in the buffer and
// queues its name and descriptor. This saves shifting the arrays for each new vector.
void DynamicPropertySheet::SetVector(int32_t name, const float value[4], uint32_t flags)
{
    if (!(flags & kPropertyFlagNoLookup))
    {
        const int i = FindPropertyIndex(name, kSheetVector);
        if (i >= 0)
        {
            GetValueBytesForWrite();
            if (flags & kPropertyFlagGamma)
                m_Descs[i] |= kSheetDescGamma;
            StoreGammaValue(i, value, 4);
            return;
        }
    }
    // A full sheet drops the vector without logging, unlike AddProperty.
    if (m_ValueSize + 16 > kSheetMaxValueBytes)
        return;
    if (m_PendingCount == m_PendingCapacity)
    {
        m_PendingCapacity = m_PendingCapacity ? m_PendingCapacity * 2 : 1;
        m_Pending = Regrow(m_Pending, m_PendingCapacity);
    }
    // Must be built before GrowValues, while m_ValueSize is still the offset at which the new 16
    // bytes will start.
    const uint32_t desc = uint32_t(m_ValueSize) | (1u << kSheetDescArrayShift) | ((flags & kPropertyFlagGamma) ? kSheetDescGamma : 0u);
    m_Pending[m_PendingCount++] = PendingVectorEntry{ kSheetVector, name, desc };
    float* out = reinterpret_cast<float*>(GrowValues(16));
    const bool convert = (flags & kPropertyFlagGamma) && LinearColorSpace();
    for (int c = 0; c < 4; ++c)
        out[c] = convert && c < 3 ? GammaToLinearSpace(value[c]) : value[c];
}

// Inserts all pending entries in one pass. Only names and descriptors need placing, since the
// values are already in the buffer at their final offsets.
void DynamicPropertySheet::MergePendingEntries()
{
    if (m_PendingCount == 0)
        return;
    int pending[3] = { 0, 0, 0 };
    for (size_t i = 0; i < m_PendingCount; ++i)
        if (m_Pending[i].kind >= 0 && m_Pending[i].kind < 3)
            ++pending[m_Pending[i].kind];
    const int added = pending[0] + pending[1] + pending[2];
    const size_t n = size_t(m_Ranges[5]);
    // Each kind's main entries move up by the pending entries of the kinds
    // below it; its own pending entries follow them.
    const int shift[6] = { 0, pending[0], pending[0] + pending[1], added, added, added };
    // The merged lists are built aside, because the old arrays are still being read and the values
    // move over their place afterwards.
    std::vector<int32_t> names(n + added);
    std::vector<uint32_t> descs(n + added);
    int next[3];
    for (int k = 0; k < 5; ++k)
        for (int i = m_Ranges[k]; i < m_Ranges[k + 1]; ++i)
        {
            names[i + shift[k]] = m_Names[i];
            descs[i + shift[k]] = m_Descs[i];
        }
    // Pending entries go after their kind's existing ones, so companion indices counted from the
    // first vector still hold.
    for (int k = 0; k < 3; ++k)
        next[k] = m_Ranges[k + 1] + shift[k];
    for (size_t i = 0; i < m_PendingCount; ++i)
    {
        const int k = m_Pending[i].kind;
        if (k < 0 || k >= 3)
            continue;
        names[next[k]] = m_Pending[i].name;
        descs[next[k]] = m_Pending[i].descriptor;
        ++next[k];
    }
    const size_t v = m_ValueSize;
    EnsureBlock(8 * (n + added) + v, true);
    // The values must move before the longer name and descriptor arrays are copied in, or those
    // would overwrite them.
    std::memmove(m_Block + 8 * (n + added), m_Block + 8 * n, v);
    for (int k = 1; k <= 5; ++k)
        m_Ranges[k] += shift[k];
    Rebase();
    std::memcpy(m_Names, names.data(), 4 * names.size());
    std::memcpy(m_Descs, descs.data(), 4 * descs.size());
    // Only the count is reset; the list's memory is kept for the next round.
    m_PendingCount = 0;
}
