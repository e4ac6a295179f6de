/*
 * Keeps shader properties in parallel name and descriptor arrays, grouped into one block per kind,
 * with the values in a separate byte block. m_Ranges holds the block borders: kind k lies from
 * m_Ranges[k] up to m_Ranges[k + 1], and m_Ranges[5] is the total. Adding a property shifts the
 * indices behind it, while its value goes to the end of the byte block, so value offsets stay
 * good. Setters do not refresh the hashes; ComputeHashes does. A sheet can be written as one flat
 * image and read back as a view that borrows the image's memory.
 */
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <xxhash.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/SerializedShader.h"

namespace
{
const uint32_t kHashSeed = 0x8F37154Bu;
const float kNoDecode[4] = { 1, 1, 0, 0 };
const float kUnitTexel[4] = { 1, 1, 1, 1 };

bool LinearColorSpace() { return GetActiveColorSpace() == 1; }

// Moves the elements as raw bytes, so T must be trivially copyable. Running out of memory ends the
// process, which is why no caller checks the result; null for a count of zero is accepted.
template<class T>
T* Regrow(T* data, size_t count)
{
    void* p = std::realloc(data, count * sizeof(T));
    if (p == nullptr && count != 0)
        std::abort();
    return static_cast<T*>(p);
}
} // namespace

// The sRGB curve up to 1 and a plain 2.2 power above it. 0.5 becomes about 0.214, and 2 becomes
// about 4.59. Negative input stays on the straight part and keeps its sign.
float GammaToLinearSpace(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return powf((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return powf(c, 2.2f);
}

// The inverse of GammaToLinearSpace for values from 0 up. Negative input gives 0, so it does not
// survive a round trip.
float LinearToGammaSpace(float c)
{
    if (c <= 0.0f)
        return 0.0f;
    if (c <= 0.0031308f)
        return c * 12.92f;
    if (c < 1.0f)
        return 1.055f * powf(c, 0.41666669f) - 0.055f;
    if (c == 1.0f)
        return 1.0f;
    return powf(c, 0.45454547f);
}

const char* TextureDimensionName(int dimension)
{
    static const char* const kNames[] = { "NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray" };
    return dimension >= 0 && dimension < 7 ? kNames[dimension] : "unknown";
}

inline namespace vr_shaders
{
ShaderPropertySheet::ShaderPropertySheet(MemLabel label) : m_Label(label) {}

ShaderPropertySheet::~ShaderPropertySheet() { FreeArrays(); }

void ShaderPropertySheet::FreeArrays()
{
    // A view's arrays point into an image that belongs to someone else and must not be freed.
    // Afterwards the sheet counts as the owner of three null arrays, which Regrow can grow from
    // nothing. m_Ranges is not reset here; Clear and ReadFlatView do that themselves.
    if (m_OwnsArrays)
    {
        std::free(m_Names);
        std::free(m_Descs);
        std::free(m_Values);
    }
    m_Names = nullptr;
    m_Descs = nullptr;
    m_Values = nullptr;
    m_NameCapacity = m_ValueSize = m_ValueCapacity = 0;
    m_OwnsArrays = true;
}

int ShaderPropertySheet::ElementSize(int kind)
{
    static const int kSizes[kSheetKindCount] = { 4, 16, 64, 32, 4 };
    return kind >= 0 && kind < kSheetKindCount ? kSizes[kind] : 0;
}

// The caller owns the new sheet. It owns its arrays even when the source is a view.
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
    // A view lets go of the borrowed arrays first, because realloc may not be given memory that
    // malloc did not return.
    if (!m_OwnsArrays)
        FreeArrays();
    const size_t n = size_t(source.m_Ranges[5]);
    EnsureNameCapacity(n);
    if (m_ValueCapacity < source.m_ValueSize)
    {
        m_Values = Regrow(m_Values, source.m_ValueSize);
        m_ValueCapacity = source.m_ValueSize;
    }
    std::memcpy(m_Ranges, source.m_Ranges, sizeof(m_Ranges));
    if (n)
    {
        std::memcpy(m_Names, source.m_Names, n * 4);
        // Descriptors can be copied as they are: their offsets count from the start of the value
        // block and not from an address.
        std::memcpy(m_Descs, source.m_Descs, n * 4);
    }
    if (source.m_ValueSize)
        std::memcpy(m_Values, source.m_Values, source.m_ValueSize);
    m_ValueSize = source.m_ValueSize;
    m_ContentHash = source.m_ContentHash;
    m_LayoutHash = source.m_LayoutHash;
}

void ShaderPropertySheet::Clear(bool keepStorage)
{
    std::memset(m_Ranges, 0, sizeof(m_Ranges));
    m_ContentHash = m_LayoutHash = 0;
    // The storage can be kept only when it is the sheet's own; a view drops its pointers either
    // way.
    if (keepStorage && m_OwnsArrays)
        m_ValueSize = 0;
    else
        FreeArrays();
}

void ShaderPropertySheet::EnsureNameCapacity(size_t count)
{
    if (count <= m_NameCapacity)
        return;
    m_Names = Regrow(m_Names, count);
    m_Descs = Regrow(m_Descs, count);
    m_NameCapacity = count;
}

void ShaderPropertySheet::Reserve(int count)
{
    if (!m_OwnsArrays)
        FreeArrays();
    EnsureNameCapacity(size_t(count > 0 ? count : 0));
}

void ShaderPropertySheet::ReserveValueBytes(size_t bytes)
{
    if (!m_OwnsArrays)
        FreeArrays();
    if (bytes > m_ValueCapacity)
    {
        m_Values = Regrow(m_Values, bytes);
        m_ValueCapacity = bytes;
    }
}

// Returns the start of the added bytes, which have no defined content until something is stored
// there. The block may move, so pointers into m_Values taken before the call are no longer valid,
// while offsets are.
uint8_t* ShaderPropertySheet::GrowValues(size_t bytes)
{
    const size_t size = m_ValueSize + bytes;
    if (size > m_ValueCapacity)
    {
        m_Values = Regrow(m_Values, size);
        m_ValueCapacity = size;
    }
    m_ValueSize = size;
    return m_Values + size - bytes;
}

// Searches only the block of that kind, since one name may exist under several kinds. The index
// holds until the next property is added; keep the offset from FindPropertyOffset across additions
// instead.
int ShaderPropertySheet::FindPropertyIndex(int32_t name, int kind) const
{
    if (kind < 0 || kind >= kSheetKindCount)
        return -1;
    for (int i = m_Ranges[kind]; i < m_Ranges[kind + 1]; ++i)
        if (m_Names[i] == name)
            return i;
    return -1;
}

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

// Does not look for an existing entry of that name; GetOrAddProperty does. Returns the new index,
// or -1 for a kind or array size out of range or a full sheet.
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
    if (!m_OwnsArrays)
    {
        // A view turns into an owned copy before it changes.
        ShaderPropertySheet copy(m_Label);
        // CopyFrom ignores its own sheet as a source, so the borrowed data goes through a
        // temporary that owns its arrays.
        copy.CopyFrom(*this);
        FreeArrays();
        CopyFrom(copy);
    }
    // The new entry goes to the end of its kind's block and later blocks move up by one. With
    // ranges 0, 2, 5, 5, 6, 6 a new vector (kind 1) lands at index 5, the texture there moves to
    // 6, and the ranges become 0, 2, 6, 6, 7, 7.
    const int at = m_Ranges[kind + 1];
    const size_t n = size_t(m_Ranges[5]);
    if (n + 1 > m_NameCapacity)
    {
        // Doubling keeps repeated adds cheap: a full capacity of 4 grows to 8, and an empty sheet
        // starts with 1.
        const size_t capacity = m_NameCapacity * 2 > n + 1 ? m_NameCapacity * 2 : n + 1;
        EnsureNameCapacity(capacity);
    }
    for (int k = kind + 1; k <= 5; ++k)
        ++m_Ranges[k];
    std::memmove(m_Names + at + 1, m_Names + at, (n - at) * 4);
    std::memmove(m_Descs + at + 1, m_Descs + at, (n - at) * 4);
    m_Names[at] = name;
    // The descriptor packs the value's byte offset in the low bits and the array size above it. It
    // has to be built before GrowValues, while m_ValueSize is still the offset of the new value.
    m_Descs[at] = uint32_t(m_ValueSize) | (uint32_t(arraySize) << kSheetDescArrayShift);
    GrowValues(bytes);
    return at;
}

int ShaderPropertySheet::GetOrAddProperty(int32_t name, int kind, int arraySize, uint32_t flags)
{
    // With the no-lookup flag the caller vouches that the name is new. A second entry of the same
    // name would sit behind the first, and searches return the first. For an entry that is found,
    // arraySize is ignored.
    if (!(flags & kPropertyFlagNoLookup))
    {
        const int i = FindPropertyIndex(name, kind);
        if (i >= 0)
            return i;
    }
    return AddProperty(name, kind, arraySize);
}

void ShaderPropertySheet::StoreGammaValue(int index, const float* value, int components)
{
    float* out = reinterpret_cast<float*>(m_Values + GetValueOffset(index));
    // The gamma mark belongs to the property, not to the call: once set, later stores without the
    // flag convert too. A fourth component, such as alpha, is stored unchanged.
    const bool convert = (m_Descs[index] & kSheetDescGamma) && LinearColorSpace();
    for (int c = 0; c < components; ++c)
        out[c] = convert && c < 3 ? GammaToLinearSpace(value[c]) : value[c];
}

void ShaderPropertySheet::SetFloat(int32_t name, float value, uint32_t flags)
{
    const int i = GetOrAddProperty(name, kSheetFloat, 1, flags);
    if (i < 0)
        return;
    // The mark must be set before StoreGammaValue, which reads it from the descriptor.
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
    float v[4];
    const int existing = FindPropertyIndex(name, kSheetVector);
    const bool linear = LinearColorSpace();
    // The stored vector is already in the space it is kept in, so it is taken over without
    // conversion.
    if (existing >= 0)
        std::memcpy(v, m_Values + GetValueOffset(existing), 16);
    else
    {
        std::memcpy(v, defaultValue, 16);
        if (component != 3 && (flags & kPropertyFlagGamma) && linear)
            for (int c = 0; c < 3; ++c)
                v[c] = GammaToLinearSpace(v[c]);
    }
    const int i = GetOrAddProperty(name, kSheetVector, 1, flags);
    if (i < 0)
        return;
    if (flags & kPropertyFlagGamma)
        m_Descs[i] |= kSheetDescGamma;
    if (component != 3 && (m_Descs[i] & kSheetDescGamma) && linear)
        value = GammaToLinearSpace(value);
    v[component] = value;
    // Written directly, because StoreGammaValue would convert the three untouched components a
    // second time.
    std::memcpy(m_Values + GetValueOffset(i), v, 16);
}

// The first call fixes the array size. After a first call with 4 elements, a call with 6 stores 4
// and logs a warning, and a call with 2 leaves elements 2 and 3 as they were. A null source writes
// zeros. Returns the index, or -1 when nothing was stored.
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
    const int size = GetArraySize(i);
    if (size < count)
    {
        LogFormat(kLogModeWarning, 0, "Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.",
            FastPropertyName::NameOf(name), count, size);
        count = size;
    }
    const size_t bytes = size_t(count) * ElementSize(kind);
    if (source)
        std::memcpy(m_Values + GetValueOffset(i), source, bytes);
    else
        std::memset(m_Values + GetValueOffset(i), 0, bytes);
    return i;
}

void ShaderPropertySheet::EnsureArrayProperty(int32_t name, int kind, int count)
{
    // An array that exists keeps its size and content, even when count differs.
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

float ShaderPropertySheet::GetFloat(int index) const
{
    const float v = *GetStoredValue(index);
    // Undoes the conversion made on storing, so callers get back the gamma value they set. The raw
    // number stays available through GetStoredValue.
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
    return offset >= 0 ? offset : AddTextureProperty(name, nullptr);
}

// Returns the value's byte offset and not its index, because the companion vectors added here go
// into an earlier block. In an empty sheet the texture starts at index 0 and is at index 3 after
// its three companions, while its offset is unchanged.
int ShaderPropertySheet::AddTextureProperty(int32_t name, const SerializedTextureProperty* defaults)
{
    const int i = AddProperty(name, kSheetTexture, 1);
    if (i < 0)
        return -1;
    const int offset = int(GetValueOffset(i));
    SheetTextureEntry entry = { 0, 0, 1, 0, -1, -1, -1, -1 };
    if (defaults)
    {
        entry.declaredDimension = defaults->m_TexDim;
        entry.defaultTextureName = FastPropertyName::IdOfName(defaults->m_DefaultName.c_str());
    }
    *TextureEntryAt(offset) = entry;
    const float st[4] = { 1, 1, 0, 0 };
    SetCompanion(offset, name, kCompanionST, st);
    SetCompanion(offset, name, kCompanionTexelSize, kUnitTexel);
    SetCompanion(offset, name, kCompanionHDR, kNoDecode);
    return offset;
}

// Joins the names, so "_MainTex" with "_ST" gives the vector "_MainTex_ST"; a vector already set
// under that name is reused. The result counts from the start of the vector block: new floats
// shift the whole block and new vectors go to its end, so the number stays right.
int ShaderPropertySheet::AddCompanionVector(int32_t textureName, const char* suffix)
{
    std::string joined = FastPropertyName::NameOf(textureName);
    joined += suffix;
    const int i = GetOrAddProperty(FastPropertyName::IdOfName(joined.c_str()), kSheetVector, 1, 0);
    if (i < 0)
        return -1;
    m_Descs[i] |= kSheetDescCompanion;
    return i - m_Ranges[1];
}

void ShaderPropertySheet::SetCompanion(int offset, int32_t name, Companion which, const float v[4])
{
    // The companion's enum value is also the position of its index among the entry's 32-bit words.
    // -1 means the entry is not linked to such a vector yet.
    int32_t index = reinterpret_cast<const int32_t*>(TextureEntryAt(offset))[which];
    if (index == -1)
    {
        static const char* const kSuffix[] = { "_ST", "_TexelSize", "_HDR" };
        index = AddCompanionVector(name, kSuffix[which - kCompanionST]);
        if (index < 0)
            return;
        // The entry's address is taken again, since adding the vector may have moved the value
        // block.
        reinterpret_cast<int32_t*>(TextureEntryAt(offset))[which] = index;
    }
    const int at = m_Ranges[1] + index;
    // SetTextureEntry stores indices as given, so one that points past the vector block is ignored
    // here.
    if (at >= m_Ranges[2])
        return;
    std::memcpy(m_Values + GetValueOffset(at), v, 16);
}

void ShaderPropertySheet::StoreScaleOffset(int offset, int32_t name, float sx, float sy, float ox, float oy)
{
    const float eps = 1e-6f;
    // Each pair is snapped only when both of its parts are within 1e-6. A scale of (1.0000005, 1)
    // becomes exactly (1, 1), while (1.0000005, 2) is kept. Near-identity values, and a negative
    // zero offset, thus end up with the same bytes and do not change the content hash.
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
    // A mismatch is only logged; the texture stays assigned. Clearing with ID 0 and dimension 0 is
    // exempt, and so is a declared dimension of 1, which stands for any.
    if ((textureID != 0 || dimension != 0) && e->declaredDimension != 1 && e->declaredDimension != dimension)
        LogFormat(kLogModeError, 0, "Error assigning %s texture to %s texture property '%s': Dimensions must match", TextureDimensionName(dimension),
            TextureDimensionName(e->declaredDimension), FastPropertyName::NameOf(name));
    e->usageWord = usageWord;
}

// A texture added here gets no companion vectors, unlike one added through GetOrAddTextureOffset,
// and existing companions keep their values.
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
        // The texel size comes first and the size in pixels last, so a 256 by 128 texture has 256
        // in z and 128 in w.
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
    // A null record and one with texture ID 0 both clear the texture and put the companions back
    // to neutral values. Scale and offset are left alone.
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
    if (at < 0 || component < 0 || component > 3)
        return;
    // Components 0 and 1 are the scale, 2 and 3 the offset. The identity is the starting point
    // when the entry has no linked vector.
    float v[4] = { 1, 1, 0, 0 };
    const int32_t index = TextureEntryAt(at)->scaleOffsetIndex;
    if (index != -1 && m_Ranges[1] + index < m_Ranges[2])
        std::memcpy(v, m_Values + GetValueOffset(m_Ranges[1] + index), 16);
    v[component] = value;
    StoreScaleOffset(at, name, v[0], v[1], v[2], v[3]);
}

// Replaces the whole entry including its companion indices, which are later read against this
// sheet's own vector block.
void ShaderPropertySheet::SetTextureEntry(int32_t name, const SheetTextureEntry& entry)
{
    const int at = GetOrAddTextureOffset(name);
    if (at >= 0)
        *TextureEntryAt(at) = entry;
}

// Only the ID is zeroed; dimension, usage word and companion vectors stay.
void ShaderPropertySheet::ClearTextureReferences(int32_t textureID)
{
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
    // No gamma flag is passed: the source value is already in stored form, and a name new to this
    // sheet must take it unconverted. The gamma and companion marks are added to the descriptor
    // afterwards.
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
    // The source's indices count within its own vector block and mean nothing here. The vectors
    // are copied by name below, and SetCompanion finds them by name again when it next needs one.
    e->scaleOffsetIndex = e->texelSizeIndex = e->hdrIndex = -1;
    for (int32_t index : { src.scaleOffsetIndex, src.texelSizeIndex, src.hdrIndex })
        if (index != -1 && source.m_Ranges[1] + index < source.m_Ranges[2])
            CopyVectorPropertyFrom(source, source.m_Ranges[1] + index);
}

// Each hash seeds the next: names, then descriptors, then values. The layout hash therefore
// changes with names, offsets, array sizes and marks but not with values, and the content hash
// covers all of it. Offsets follow the order of adding, so equal properties added in another order
// can hash differently. An empty sheet gets 0 for both.
void ShaderPropertySheet::ComputeHashes()
{
    const size_t n = size_t(m_Ranges[5]);
    if (n == 0)
    {
        m_ContentHash = m_LayoutHash = 0;
        return;
    }
    const uint32_t h = XXH32(m_Names, n * 4, kHashSeed);
    const uint32_t layout = XXH32(m_Descs, n * 4, h);
    m_LayoutHash = int32_t(layout);
    m_ContentHash = int32_t(XXH32(m_Values, m_ValueSize, layout));
}

// The destination needs 32 + 8 * count + value bytes: 24 for the ranges, 4 each for a name and a
// descriptor, the values, then the content and layout hashes. A sheet with one float and one
// vector takes 32 + 16 + 20 = 68 bytes.
void ShaderPropertySheet::WriteFlat(void* destination) const
{
    // Everything is read before the first store: the destination may not
    // alias the sheet, and locals spare the reloads between the copies.
    uint8_t* out = static_cast<uint8_t*>(destination);
    const size_t nameBytes = size_t(m_Ranges[5]) * 4;
    const size_t valueBytes = m_ValueSize;
    const void* names = m_Names;
    const void* descs = m_Descs;
    const void* values = m_Values;
    const int32_t hashes[2] = { m_ContentHash, m_LayoutHash };
    std::memcpy(out, m_Ranges, 24);
    if (nameBytes)
    {
        std::memcpy(out + 24, names, nameBytes);
        std::memcpy(out + 24 + nameBytes, descs, nameBytes);
    }
    out += 24 + 2 * nameBytes;
    if (valueBytes)
        std::memcpy(out, values, valueBytes);
    std::memcpy(out + valueBytes, hashes, 8);
}

// Nothing is copied except ranges and hashes, so the image must outlive the view and be aligned
// for 32-bit access. On failure the sheet is left empty.
bool ShaderPropertySheet::ReadFlatView(const void* image, size_t size)
{
    FreeArrays();
    std::memset(m_Ranges, 0, sizeof(m_Ranges));
    m_ContentHash = m_LayoutHash = 0;
    const uint8_t* in = static_cast<const uint8_t*>(image);
    if (image == nullptr || size < 32)
        return false;
    int32_t ranges[6];
    std::memcpy(ranges, in, 24);
    // The image crosses threads as raw bytes: its ranges must describe it.
    bool ok = ranges[0] == 0;
    for (int k = 0; k < 5 && ok; ++k)
        ok = ranges[k] <= ranges[k + 1];
    const uint64_t n = ok ? uint64_t(uint32_t(ranges[5])) : 0;
    // The first size test has to come first, as it keeps the subtraction in the second from
    // wrapping. The value size is not stored but follows from the total: 68 bytes with 2
    // properties leave 20.
    if (!ok || 32 + 8 * n > size || size - 32 - 8 * n > kSheetMaxValueBytes)
        return false;
    std::memcpy(m_Ranges, ranges, 24);
    m_OwnsArrays = false;
    m_Names = reinterpret_cast<int32_t*>(const_cast<uint8_t*>(in + 24));
    m_Descs = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(in + 24 + 4 * n));
    m_Values = const_cast<uint8_t*>(in + 24 + 8 * n);
    m_ValueSize = m_ValueCapacity = size - 32 - 8 * n;
    m_NameCapacity = n;
    std::memcpy(&m_ContentHash, in + size - 8, 4);
    std::memcpy(&m_LayoutHash, in + size - 4, 4);
    return true;
}

DynamicPropertySheet::~DynamicPropertySheet() { std::free(m_Pending); }

// A vector already in the sheet is updated in place. A new one puts its value into the value block
// at once, but its name and descriptor wait in m_Pending, which spares shifting the arrays for
// each vector. Until MergePendingEntries runs, searches do not find it.
void DynamicPropertySheet::SetVector(int32_t name, const float value[4], uint32_t flags)
{
    if (!(flags & kPropertyFlagNoLookup))
    {
        const int i = FindPropertyIndex(name, kSheetVector);
        if (i >= 0)
        {
            if (flags & kPropertyFlagGamma)
                m_Descs[i] |= kSheetDescGamma;
            StoreGammaValue(i, value, 4);
            return;
        }
    }
    // A view or a full value block drops the new vector without a message.
    if (!m_OwnsArrays || m_ValueSize + 16 > kSheetMaxValueBytes)
        return;
    if (m_PendingCount == m_PendingCapacity)
    {
        m_PendingCapacity = m_PendingCapacity ? m_PendingCapacity * 2 : 1;
        m_Pending = Regrow(m_Pending, m_PendingCapacity);
    }
    // Built before GrowValues, so that the offset is where the value is about to go.
    const uint32_t desc = uint32_t(m_ValueSize) | (1u << kSheetDescArrayShift) | ((flags & kPropertyFlagGamma) ? kSheetDescGamma : 0u);
    m_Pending[m_PendingCount++] = PendingVectorEntry{ kSheetVector, name, desc };
    float* out = reinterpret_cast<float*>(GrowValues(16));
    const bool convert = (flags & kPropertyFlagGamma) && LinearColorSpace();
    for (int c = 0; c < 4; ++c)
        out[c] = convert && c < 3 ? GammaToLinearSpace(value[c]) : value[c];
}

void DynamicPropertySheet::MergePendingEntries()
{
    if (m_PendingCount == 0)
        return;
    int pending[3] = { 0, 0, 0 };
    for (size_t i = 0; i < m_PendingCount; ++i)
        if (m_Pending[i].kind >= 0 && m_Pending[i].kind < 3)
            ++pending[m_Pending[i].kind];
    const int added = pending[0] + pending[1] + pending[2];
    const size_t oldCount = size_t(m_Ranges[5]);
    EnsureNameCapacity(oldCount + added);
    // New start of each kind's main block; shift blocks from the top down so
    // nothing is overwritten before it moves.
    int shift[6] = { 0, pending[0], pending[0] + pending[1], added, added, added };
    for (int k = 4; k >= 0; --k)
    {
        const int begin = m_Ranges[k], end = m_Ranges[k + 1];
        if (shift[k] == 0)
            continue;
        // Runs from the last entry down, because source and target overlap when the shift is
        // smaller than the block.
        for (int i = end - 1; i >= begin; --i)
        {
            m_Names[i + shift[k]] = m_Names[i];
            m_Descs[i + shift[k]] = m_Descs[i];
        }
    }
    int next[3];
    // The first free slot behind each moved block. It must be worked out before the ranges below
    // take in the added entries.
    for (int k = 0; k < 3; ++k)
        next[k] = m_Ranges[k + 1] + shift[k];
    for (int k = 1; k <= 5; ++k)
        m_Ranges[k] += shift[k];
    for (size_t i = 0; i < m_PendingCount; ++i)
    {
        const int k = m_Pending[i].kind;
        if (k < 0 || k >= 3)
            continue;
        m_Names[next[k]] = m_Pending[i].name;
        // The descriptor already holds the final offset, since merging moves no values.
        m_Descs[next[k]] = m_Pending[i].descriptor;
        ++next[k];
    }
    // The pending buffer is kept for the next round and freed by the destructor.
    m_PendingCount = 0;
}
} // namespace vr_shaders
