/*
 * Draws many render nodes in few calls by packing their values into array properties, one element
 * per instance slot. BuildInstancingLayout reads the shader programs and works out which
 * properties are instanced and how many instances fit a batch. That layout drives the rest: items
 * are split into data runs and draw runs, a sheet is created and filled for each batch, and each
 * drawable run is issued with its first slot. A second path draws from arrays the caller supplies.
 * Start-up registers a callback that copies the instancing capability into an atomic flag.
 */
#include "Runtime/GfxDevice/Instancing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"

// The IDs are looked up on the first call and kept in a function-local static, whose
// initialisation C++ guarantees to happen once even with several threads.
const InstancingNames& GetInstancingNames()
{
    static const InstancingNames names = {
        GetPropertyNameID("VororDrawCallInfo"),
        GetPropertyNameID("voror_BaseInstanceID"),
        GetPropertyNameID("voror_ObjectToWorldArray"),
        GetPropertyNameID("voror_WorldToObjectArray"),
        GetPropertyNameID("voror_LODFadeArray"),
        GetPropertyNameID("voror_SpriteRendererColorArray"),
        GetPropertyNameID("voror_SpriteFlipArray"),
    };
    return names;
}

// This clears defaultSheet too, and BuildInstancingLayout starts with it, so a default sheet has
// to be assigned after the build.
void ResetInstancingLayout(InstancingLayout& layout)
{
    layout.maxInstances = 0;
    layout.hasObjectToWorld = layout.hasWorldToObject = layout.hasLODFade = layout.hasSpriteFlip = layout.hasSpriteColor = 0;
    layout.defaultSheet = nullptr;
    layout.properties.clear();
    layout.propertyCount = 0;
    layout.bytesPerInstance = 0;
}

namespace
{
// The sort is stable and unique keeps the first of equals, so of several entries with one name the
// one pushed earliest survives. BuildInstancingLayout depends on that.
void SortUnique(std::vector<InstancedProperty>& props)
{
    std::stable_sort(props.begin(), props.end(), [](const InstancedProperty& a, const InstancedProperty& b) { return a.name < b.name; });
    props.erase(std::unique(props.begin(), props.end(), [](const InstancedProperty& a, const InstancedProperty& b) { return a.name == b.name; }),
        props.end());
}

// kInstancedNone would come out as a matrix, so callers filter it out first.
int KindForType(int type) { return type == kInstancedFloat ? kSheetFloat : type == kInstancedVector ? kSheetVector : kSheetMatrix; }

// The kind of a sheet property by its index.
int KindAt(const ShaderPropertySheet& sheet, int index)
{
    int kind = 0;
    while (kind < kSheetKindCount - 1 && index >= sheet.GetRange(kind + 1))
        ++kind;
    return kind;
}

// The first element of a named property, or null.
const uint8_t* FindValue(const ShaderPropertySheet* sheet, int32_t name, int kind)
{
    const int i = sheet ? sheet->FindPropertyIndex(name, kind) : -1;
    return i < 0 ? nullptr : sheet->GetValueBytes() + sheet->GetValueOffset(i);
}
} // namespace

// The first pass takes the instanced constant buffers and sets the properties, batch size and
// bytes per instance. The second adds ordinary values as kInstancedNone, so that
// CanInstanceWithProperties can refuse overrides of them. Null program slots are skipped. If
// nothing is instanced, maxInstances stays 0 and the draw functions draw nothing.
void BuildInstancingLayout(InstancingLayout& layout, const GpuProgramParamLayout* const programs[6])
{
    ResetInstancingLayout(layout);
    const InstancingNames& n = GetInstancingNames();
    for (int s = 0; s < 6; ++s)
    {
        if (!programs[s])
            continue;
        for (const ProgramConstantBuffer& cb : programs[s]->constantBuffers)
        {
            if (cb.kind != kConstantBufferInstancing)
                continue;
            for (const ProgramValueParam& v : cb.values)
            {
                // A size of 0 would otherwise become the batch size, and 0 is the mark for no
                // instancing.
                if (v.arraySize == 0)
                    continue;
                // The same slot number indexes every array, so the shortest one limits the batch:
                // sizes 500 and 250 give 250.
                if (layout.maxInstances == 0 || layout.maxInstances > v.arraySize)
                    layout.maxInstances = v.arraySize;
                if (v.flags & kProgramValueMatrix)
                {
                    // The two transforms become flags rather than properties because
                    // FillInstanceValues takes them from the node, not from its property sheet.
                    // The names count only for matrix values.
                    if (v.name == n.objectToWorld)
                        layout.hasObjectToWorld = 1;
                    else if (v.name == n.worldToObject)
                        layout.hasWorldToObject = 1;
                    else
                        layout.properties.push_back({ v.name, kInstancedMatrix });
                }
                else if (v.name == n.lodFade)
                    layout.hasLODFade = 1;
                else if (v.name == n.spriteFlip)
                    layout.hasSpriteFlip = 1;
                else if (v.name == n.spriteColor)
                    layout.hasSpriteColor = 1;
                else
                    layout.properties.push_back({ v.name, v.columnCount == 1 ? kInstancedFloat : kInstancedVector });
            }
        }
    }
    if (layout.maxInstances == 0)
        return;
    // Duplicates must go before the sizes are summed, or a property declared in two stages would
    // be counted twice.
    SortUnique(layout.properties);
    layout.propertyCount = int32_t(layout.properties.size());
    for (const InstancedProperty& p : layout.properties)
        layout.bytesPerInstance += p.type == kInstancedFloat ? 4 : p.type == kInstancedVector ? 16 : 64;
    // Flags count once however many stages set them. Both matrices plus one vector property give
    // 64 + 64 + 16 = 144 bytes per instance and a propertyCount of 3.
    const struct { uint8_t set; int bytes; } flags[] = {
        { layout.hasObjectToWorld, 64 }, { layout.hasWorldToObject, 64 }, { layout.hasLODFade, 4 },
        { layout.hasSpriteFlip, 16 }, { layout.hasSpriteColor, 16 },
    };
    for (const auto& f : flags)
        if (f.set)
        {
            layout.propertyCount++;
            layout.bytesPerInstance += f.bytes;
        }
    // These entries come after the totals, so propertyCount and bytesPerInstance cover instanced
    // values only, and properties can be longer than propertyCount.
    for (int s = 0; s < 6; ++s)
    {
        if (!programs[s])
            continue;
        for (const ProgramValueParam& v : programs[s]->globalValues)
            layout.properties.push_back({ v.name, kInstancedNone });
        for (const ProgramConstantBuffer& cb : programs[s]->constantBuffers)
            if (cb.kind != kConstantBufferInstancing)
                for (const ProgramValueParam& v : cb.values)
                    layout.properties.push_back({ v.name, kInstancedNone });
    }
    // A name instanced in one stage and ordinary in another keeps its instanced type, since that
    // entry stands earlier. The order by name is also what the binary search in
    // CanInstanceWithProperties needs.
    SortUnique(layout.properties);
}

// A node qualifies if each of its overrides is either absent from the layout's properties or
// instanced there with the same type. An override of an ordinary value fails, because
// kInstancedNone never equals a wanted type: such a value is shared by the whole draw. No sheet
// means no overrides.
bool CanInstanceWithProperties(const InstancingLayout& layout, const ShaderPropertySheet* sheet)
{
    if (!sheet)
        return true;
    // Value kinds come before textures, so the texture start equals the property count just when
    // the sheet holds values alone.
    if (sheet->GetRange(kSheetTexture) != sheet->GetPropertyCount())
        return false; // textures and buffers are never per instance
    for (int i = 0; i < sheet->GetPropertyCount(); ++i)
    {
        // A slot has room for one element per property, so an array override cannot be carried per
        // instance.
        if (sheet->GetArraySize(i) != 1)
            return false;
        const int32_t name = sheet->GetName(i);
        auto it = std::lower_bound(layout.properties.begin(), layout.properties.end(), name,
            [](const InstancedProperty& a, int32_t n) { return a.name < n; });
        if (it == layout.properties.end() || it->name != name)
            continue;
        const int kind = KindAt(*sheet, i);
        const int wanted = kind == kSheetFloat ? kInstancedFloat : kind == kSheetVector ? kInstancedVector : kInstancedMatrix;
        if (it->type != wanted)
            return false;
    }
    return true;
}

// Makes n-element arrays for the instanced properties and for each engine value flagged in the
// layout; FillInstanceValues supplies the contents. The caller holds the reference and must
// Release it.
ShaderPropertySheet* CreateInstanceSheet(const InstancingLayout& layout, int n)
{
    const InstancingNames& names = GetInstancingNames();
    ShaderPropertySheet* sheet = new ShaderPropertySheet();
    sheet->Reserve(layout.propertyCount);
    size_t bytes;
    // Reserves everything at once, for example 100 instances of 144 bytes as 14400. A negative n
    // counts as 0, and if the product overflows the reservation is skipped.
    if (CheckedMulSize(size_t(n > 0 ? n : 0), size_t(layout.bytesPerInstance), bytes))
        sheet->ReserveValueBytes(bytes);
    for (const InstancedProperty& p : layout.properties)
        if (p.type != kInstancedNone)
            sheet->EnsureArrayProperty(p.name, KindForType(p.type), n);
    if (layout.hasLODFade)
        sheet->EnsureArrayProperty(names.lodFade, kSheetFloat, n);
    if (layout.hasObjectToWorld)
        sheet->EnsureArrayProperty(names.objectToWorld, kSheetMatrix, n);
    if (layout.hasWorldToObject)
        sheet->EnsureArrayProperty(names.worldToObject, kSheetMatrix, n);
    if (layout.hasSpriteFlip)
        sheet->EnsureArrayProperty(names.spriteFlip, kSheetVector, n);
    if (layout.hasSpriteColor)
        sheet->EnsureArrayProperty(names.spriteColor, kSheetVector, n);
    return sheet;
}

float QuantizeLODFade(float f)
{
    if (f > 0)
        return std::min(std::floor(16.0f * f), 15.0f) * 0.0625f;
    return -f;
}

// Writes the items into consecutive slots from firstSlot, one property array at a time. The items
// must form one data run from SplitInstanceRuns, because custom values are found through the first
// item's sheet.
void FillInstanceValues(const InstancingLayout& layout, ShaderPropertySheet& sheet, uint32_t firstSlot,
    const InstanceItem* items, uint32_t count, const RenderNode* nodes)
{
    static const Matrix4x4f kZeroMatrix = Matrix4x4f().SetZero();
    static const float kZero[16] = {};
    const InstancingNames& names = GetInstancingNames();
    const ShaderPropertySheet* firstSheet = count ? nodes[items[0].node].customProperties : nullptr;
    bool skipWorldToObject = false;
    // Fetched once, as the loop overwrites values but adds no properties.
    uint8_t* const values = sheet.GetValueBytesForWrite();
    for (int i = 0; i < sheet.GetRange(kSheetTexture); ++i)
    {
        const struct { int32_t name; int kind; uint32_t arraySize; } p = { sheet.GetName(i), KindAt(sheet, i), uint32_t(sheet.GetArraySize(i)) };
        if (firstSlot >= p.arraySize)
            continue;
        // Items beyond the end of the array are dropped: 5 items from slot 6 in an array of 8
        // write only 2.
        const uint32_t n = std::min(count, p.arraySize - firstSlot);
        const size_t element = size_t(ShaderPropertySheet::ElementSize(p.kind));
        uint8_t* out = values + sheet.GetValueOffset(i) + size_t(firstSlot) * element;
        if (p.name == names.lodFade && p.kind == kSheetFloat)
        {
            for (uint32_t j = 0; j < n; ++j)
            {
                const float f = QuantizeLODFade(nodes[items[j].node].lodFade);
                std::memcpy(out + j * element, &f, 4);
            }
        }
        else if (p.name == names.spriteColor && p.kind == kSheetVector)
        {
            for (uint32_t j = 0; j < n; ++j)
            {
                const SpriteRenderNodeData* s = nodes[items[j].node].GetSpriteData();
                std::memcpy(out + j * element, s ? s->color : kZero, 16);
            }
        }
        else if (p.name == names.spriteFlip && p.kind == kSheetVector)
        {
            for (uint32_t j = 0; j < n; ++j)
            {
                const SpriteRenderNodeData* s = nodes[items[j].node].GetSpriteData();
                // A flip of 0 becomes a scale of 1 and a flip of 1 becomes -1. A node without
                // sprite data gets 1, which leaves it unflipped.
                const float v[4] = { s ? 1.0f - 2.0f * s->flipX : 1.0f, s ? 1.0f - 2.0f * s->flipY : 1.0f, 0, 0 };
                std::memcpy(out + j * element, v, 16);
            }
        }
        else if (p.name == names.objectToWorld && p.kind == kSheetMatrix)
        {
            uint8_t* inverseOut = nullptr;
            if (layout.hasWorldToObject)
            {
                const int w = sheet.FindPropertyIndex(names.worldToObject, kSheetMatrix);
                // The inverses are written in the same pass when their array has room for the
                // whole range. Otherwise the flag stays false and the worldToObject branch does
                // the work with its own clamp.
                if (w >= 0 && firstSlot + n <= uint32_t(sheet.GetArraySize(w)))
                {
                    inverseOut = values + sheet.GetValueOffset(w) + size_t(firstSlot) * 64;
                    skipWorldToObject = true;
                }
            }
            for (uint32_t j = 0; j < n; ++j)
            {
                const Matrix4x4f& m = nodes[items[j].node].worldMatrix;
                std::memcpy(out + j * 64, m.m_Data, 64);
                if (inverseOut)
                {
                    Matrix4x4f inv;
                    InvertMatrix4x4Affine(m, inv);
                    std::memcpy(inverseOut + j * 64, inv.m_Data, 64);
                }
            }
        }
        else if (p.name == names.worldToObject && p.kind == kSheetMatrix)
        {
            // Skipped only if objectToWorld came earlier in the sheet. In the other order this
            // branch writes the inverses first and the later pass writes the same values again.
            if (skipWorldToObject)
                continue;
            for (uint32_t j = 0; j < n; ++j)
            {
                Matrix4x4f inv;
                InvertMatrix4x4Affine(nodes[items[j].node].worldMatrix, inv);
                std::memcpy(out + j * 64, inv.m_Data, 64);
            }
        }
        else
        {
            // Offsets found in the first item's sheet serve the whole run.
            const int index = firstSheet ? firstSheet->FindPropertyIndex(p.name, p.kind) : -1;
            if (index >= 0)
            {
                const size_t valueOffset = firstSheet->GetValueOffset(index);
                for (uint32_t j = 0; j < n; ++j)
                {
                    const ShaderPropertySheet* own = nodes[items[j].node].customProperties;
                    // The offset belongs to another node's sheet, so it is checked against this
                    // sheet's size before reading. A node without a sheet, or with one too short,
                    // gets zeros.
                    if (own && valueOffset + element <= own->GetValueBytesSize())
                        std::memcpy(out + j * element, own->GetValueBytes() + valueOffset, element);
                    else
                        std::memset(out + j * element, 0, element);
                }
            }
            else
            {
                // The first item has no such property, so the run gets the layout's default value,
                // or zeros if there is none.
                const void* value = p.kind == kSheetMatrix ? static_cast<const void*>(kZeroMatrix.m_Data) : kZero;
                if (const uint8_t* d = FindValue(layout.defaultSheet, p.name, p.kind))
                    value = d;
                for (uint32_t j = 0; j < n; ++j)
                    std::memcpy(out + j * element, value, element);
            }
        }
    }
}

namespace
{
size_t SheetValueSize(const ShaderPropertySheet* sheet) { return sheet ? sheet->GetValueBytesSize() : 0; }

// Two nodes without sprite data count as the same; one with and one without do not.
bool SameSprite(const RenderNode& a, const RenderNode& b)
{
    const SpriteRenderNodeData* sa = a.GetSpriteData();
    const SpriteRenderNodeData* sb = b.GetSpriteData();
    if (!sa || !sb)
        return sa == sb;
    if (sa->textureKey != sb->textureKey)
        return false;
    float d = 0;
    for (int i = 0; i < 4; ++i)
    {
        const float e = sa->rect[i] - sb->rect[i];
        d += e * e;
    }
    // Compares the squared distance, so the rectangles may differ by about 1e-5 in total before
    // the run is split.
    return d <= 1e-10f;
}
} // namespace

// Data runs share one property layout and content; draw runs share one draw state. Both number the
// same slots but break independently. With a limit of 4 and 6 items, where items 2 to 5 have other
// properties than 0 and 1, the data runs (first, count, slot) are (0,2,0), (2,2,2), (4,2,0) and
// the draw runs are (0,4,0), (4,2,0).
void SplitInstanceRuns(const InstancingLayout& layout, const InstanceItem* items, uint32_t count, const RenderNode* nodes,
    bool sprites, std::vector<InstanceDataRun>& dataRuns, std::vector<InstanceDrawRun>& drawRuns)
{
    dataRuns.clear();
    drawRuns.clear();
    if (count == 0 || layout.maxInstances <= 0)
        return;
    const uint32_t maxInstances = uint32_t(layout.maxInstances);
    // Item 0 is already counted here, so the loop starts at 1.
    InstanceDataRun data{ 0, 1, 0 };
    InstanceDrawRun draw{ 0, 1, 0, 1 };
    for (uint32_t i = 1; i < count; ++i)
    {
        const RenderNode& node = nodes[items[i].node];
        const RenderNode& dataFirst = nodes[items[data.first].node];
        const RenderNode& drawFirst = nodes[items[draw.first].node];
        // Both kinds of run end together when the batch is full, and both restart at slot 0.
        const bool full = data.firstSlot + data.count >= maxInstances;
        // The value size is compared as well as the hash, because FillInstanceValues applies one
        // sheet's offsets to the whole run.
        if (full || node.propertyContentHash != dataFirst.propertyContentHash || SheetValueSize(node.customProperties) != SheetValueSize(dataFirst.customProperties))
        {
            dataRuns.push_back(data);
            // The count starts at 0 because the increment at the end of the loop adds the current
            // item. Slots carry on within a batch, so a change of properties alone does not break
            // the draw.
            data = { i, 0, full ? 0 : data.firstSlot + data.count };
        }
        const bool stateChanged = node.batchWord != drawFirst.batchWord ||
            (sprites ? !SameSprite(node, drawFirst) : items[i].subMesh != items[draw.first].subMesh);
        if (full || stateChanged)
        {
            drawRuns.push_back(draw);
            draw = { i, 0, full ? 0 : draw.firstSlot + draw.count, uint8_t(stateChanged || full ? 1 : 0) };
        }
        data.count++;
        draw.count++;
    }
    dataRuns.push_back(data);
    drawRuns.push_back(draw);
}

namespace
{
// Walks the draw runs in order. A run at slot 0 opens a batch and binds a freshly filled sheet,
// which the following runs use until the next slot 0.
void DrawInstancedRuns(GfxDevice& device, const InstancingLayout& layout, const RenderNode* nodes, const InstanceItem* items,
    uint32_t count, uint32_t channelMask, bool sprites)
{
    if (count == 0 || layout.maxInstances <= 0)
        return;
    // The winding is read from the first item and applies to the whole call, so items must be
    // grouped by winding beforehand.
    device.SetBackfaceMode(nodes[items[0].node].HasInvertedWinding());
    std::vector<InstanceDataRun> dataRuns;
    std::vector<InstanceDrawRun> drawRuns;
    SplitInstanceRuns(layout, items, count, nodes, sprites, dataRuns, drawRuns);

    const int32_t baseID = GetInstancingNames().baseInstanceID;
    ShaderPropertySheet baseSheet;
    baseSheet.SetFloat(baseID, 0.0f);
    size_t nextData = 0;
    MeshDrawBuffers buffers;
    bool drawable = false;
    for (const InstanceDrawRun& run : drawRuns)
    {
        if (run.firstSlot == 0)
        {
            // The batch takes as many items as fit, counted from this run: with a limit of 500 and
            // 1200 items, the batches hold 500, 500 and 200.
            const uint32_t n = std::min(uint32_t(layout.maxInstances), count - run.first);
            ShaderPropertySheet* sheet = CreateInstanceSheet(layout, int(n));
            uint32_t filled = 0;
            // Data runs end wherever a batch is full, so their counts add up to exactly n, and
            // nextData is left at the first run of the next batch.
            while (filled < n && nextData < dataRuns.size())
            {
                const InstanceDataRun& d = dataRuns[nextData++];
                FillInstanceValues(layout, *sheet, d.firstSlot, items + d.first, d.count, nodes);
                filled += d.count;
            }
            device.SetShaderPropertiesShared(*sheet);
            sheet->Release();
        }
        const RenderNode& first = nodes[items[run.first].node];
        // The prepared buffers and the drawable flag live outside the loop, so a run without a new
        // state reuses the previous ones.
        if (run.newDrawState || sprites)
        {
            buffers = MeshDrawBuffers();
            drawable = first.typeData && first.GetMeshDrawData()->prepare && first.GetMeshDrawData()->prepare(first, items[run.first].subMesh, channelMask, buffers);
            // Sprites are drawn from an index buffer only; without one the run is skipped.
            if (sprites && !buffers.indexBuffer)
                drawable = false;
        }
        if (!drawable)
            continue;
        // The added half puts the value midway between whole numbers, so cutting 3.5 down gives
        // slot 3 despite small float errors.
        baseSheet.SetFloat(baseID, float(run.firstSlot) + 0.5f);
        device.SetShaderPropertiesCopied(baseSheet);
        DrawBuffersRange range = buffers.range;
        // Changed in the local copy of the range, so the prepared buffers keep their topology.
        if (sprites && range.topology == kPrimitiveQuads)
            range.topology = kPrimitiveTriangles;
        range.instanceCount = int32_t(run.count);
        range.reserved = int32_t(run.firstSlot);
        device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration, channelMask);
    }
}
} // namespace

// Splits runs on sub-mesh changes; the sprite variant compares texture key and rectangle instead.
void DrawInstancedMeshNodes(GfxDevice& device, const InstancingLayout& layout, const RenderNode* nodes,
    const InstanceItem* items, uint32_t count, uint32_t channelMask)
{
    DrawInstancedRuns(device, layout, nodes, items, count, channelMask, false);
}

void DrawInstancedSpriteNodes(GfxDevice& device, const InstancingLayout& layout, const RenderNode* nodes,
    const InstanceItem* items, uint32_t count, uint32_t channelMask)
{
    DrawInstancedRuns(device, layout, nodes, items, count, channelMask, true);
}

// False means the pass has no instancing layout and nothing was drawn, so the caller can draw the
// run another way. `pass` must point to a RenderNodePass, since the cast is unchecked.
bool DrawInstancedNodeRun(GfxDevice& device, const RenderNodeQueue& queue, const RenderNodeSubMeshPair* run, size_t count, const void* pass,
    bool sprites)
{
    const RenderNodePass* info = static_cast<const RenderNodePass*>(pass);
    if (info == nullptr || info->instancing == nullptr)
        return false;
    // Leaves before GetNode(0) is reached with an empty run.
    if (count == 0)
        return true;
    std::vector<InstanceItem> items(count);
    for (size_t i = 0; i < count; ++i)
        items[i] = InstanceItem{ run[i].nodeIndex, run[i].subMesh };
    // Node indices are used as offsets from node 0, so the queue's nodes must lie in one
    // contiguous array.
    if (sprites)
        DrawInstancedSpriteNodes(device, *info->instancing, &queue.GetNode(0), items.data(), uint32_t(count), info->channels);
    else
        DrawInstancedMeshNodes(device, *info->instancing, &queue.GetNode(0), items.data(), uint32_t(count), info->channels);
    return true;
}

// Draws as many instances as the objectToWorld array has elements, in batches of at most
// maxInstances. Without that array nothing is drawn. Properties the caller left out, and arrays
// that are too short, are filled with defaults.
void DrawInstancedFromArrays(GfxDevice& device, const InstancingLayout& layout, const ShaderPropertySheet& arrays,
    const MeshDrawBuffers& mesh, uint32_t channelMask)
{
    static const Matrix4x4f kZeroMatrix = Matrix4x4f().SetZero();
    static const float kZero[16] = {};
    const InstancingNames& names = GetInstancingNames();
    const int o2w = arrays.FindPropertyIndex(names.objectToWorld, kSheetMatrix);
    const uint32_t total = o2w < 0 ? 0 : uint32_t(arrays.GetArraySize(o2w));
    if (total == 0 || layout.maxInstances <= 0)
        return;
    ShaderPropertySheet base;
    base.SetFloat(names.baseInstanceID, 0.0f);
    // One base of 0 serves the whole call, as every batch here starts at slot 0.
    device.SetShaderPropertiesCopied(base);

    struct Entry
    {
        int32_t name;
        int kind;
        int arrayIndex; // in `arrays`, -1 missing
        const void* defaultValue;
    };
    std::vector<Entry> present, missing;
    for (const InstancedProperty& p : layout.properties)
    {
        if (p.type == kInstancedNone)
            continue;
        const int kind = KindForType(p.type);
        const void* def = kind == kSheetMatrix ? static_cast<const void*>(kZeroMatrix.m_Data) : kZero;
        if (const uint8_t* d = FindValue(layout.defaultSheet, p.name, kind))
            def = d;
        const int a = arrays.FindPropertyIndex(p.name, kind);
        (a >= 0 ? present : missing).push_back({ p.name, kind, a, def });
    }
    const uint32_t maxInstances = uint32_t(layout.maxInstances);
    // Copies `available` elements from the source and repeats the default for the rest. With
    // nothing available the source is never read, so it may be null.
    auto fillArray = [](ShaderPropertySheet& sheet, int32_t name, int kind, uint32_t n, const uint8_t* source, uint32_t available,
                         const void* def) {
        const int idx = sheet.SetArray(name, kind, nullptr, int(n));
        if (idx < 0)
            return;
        const size_t element = size_t(ShaderPropertySheet::ElementSize(kind));
        uint8_t* out = sheet.GetValueBytesForWrite() + sheet.GetValueOffset(idx);
        for (uint32_t j = 0; j < std::min(n, uint32_t(sheet.GetArraySize(idx))); ++j)
            std::memcpy(out + j * element, j < available ? source + j * element : static_cast<const uint8_t*>(def), element);
    };
    if (!missing.empty())
    {
        ShaderPropertySheet* sheet = new ShaderPropertySheet();
        // Sized for the largest batch and bound once, since the defaults are the same in every
        // batch.
        const uint32_t n = std::min(total, maxInstances);
        for (const Entry& e : missing)
            fillArray(*sheet, e.name, e.kind, n, nullptr, 0, e.defaultValue);
        device.SetShaderPropertiesShared(*sheet);
        sheet->Release();
    }
    const uint8_t* matrices = arrays.GetValueBytes() + arrays.GetValueOffset(o2w);
    for (uint32_t f = 0; f < total; f += maxInstances)
    {
        const uint32_t n = std::min(maxInstances, total - f);
        // The caller's sheet can be bound directly only for the first batch, where slot and array
        // index agree, and only if each array covers the batch. Later batches need copies that
        // start at element f.
        bool allFit = f == 0;
        for (const Entry& e : present)
            if (uint32_t(arrays.GetArraySize(e.arrayIndex)) < n)
                allFit = false;
        ShaderPropertySheet* sheet = new ShaderPropertySheet();
        if (allFit)
            device.SetShaderPropertiesShared(arrays);
        else
        {
            for (const Entry& e : present)
            {
                const uint32_t size = uint32_t(arrays.GetArraySize(e.arrayIndex));
                const size_t element = size_t(ShaderPropertySheet::ElementSize(e.kind));
                // An array of 600 in the batch starting at 500 has 100 elements left; the other
                // slots take the default. An array that ends before f has none.
                const uint32_t available = size > f ? size - f : 0;
                fillArray(*sheet, e.name, e.kind, n, arrays.GetValueBytes() + arrays.GetValueOffset(e.arrayIndex) + size_t(f) * element,
                    available, e.defaultValue);
            }
            if (layout.hasObjectToWorld)
                sheet->SetArray(names.objectToWorld, kSheetMatrix, matrices + size_t(f) * 64, int(n));
        }
        // Inverses are computed from the matrices for every batch, including one that binds the
        // caller's sheet directly.
        if (layout.hasWorldToObject)
        {
            std::vector<Matrix4x4f> inverses(n);
            for (uint32_t j = 0; j < n; ++j)
            {
                Matrix4x4f m;
                std::memcpy(m.m_Data, matrices + size_t(f + j) * 64, 64);
                InvertMatrix4x4Affine(m, inverses[j]);
            }
            sheet->SetArray(names.worldToObject, kSheetMatrix, inverses.data(), int(n));
        }
        // Empty when the caller's sheet was bound and no inverses were needed.
        if (sheet->GetPropertyCount() != 0)
            device.SetShaderPropertiesShared(*sheet);
        sheet->Release();
        DrawBuffersRange range = mesh.range;
        range.instanceCount = int32_t(n);
        device.DrawBuffers(mesh.indexBuffer, mesh.streams, mesh.streamCount, &range, 1, mesh.declaration, channelMask);
    }
}

namespace
{
// Stays false until the capabilities callback has run. Atomic, so IsInstancingSupported can read
// it from other threads without a lock.
std::atomic<bool> gSupported{ false };
void UpdateInstancingSupport() { gSupported.store(GetGraphicsCaps().hasInstancing); }
} // namespace

void InitializeInstancing()
{
    // Looks the property IDs up now rather than during the first draw.
    GetInstancingNames();
    // Once however often start-up runs.
    AfterGraphicsCapsCallbacks().Unregister(&UpdateInstancingSupport);
    AfterGraphicsCapsCallbacks().Register(&UpdateInstancingSupport);
}

// Removes the callback only; the support flag keeps its last value.
void CleanupInstancing() { AfterGraphicsCapsCallbacks().Unregister(&UpdateInstancingSupport); }

namespace
{
// Constructing this object registers both functions, so no other code here has to call them.
const StaticInitializerRegistration s_Startup([](void*) { InitializeInstancing(); }, [](void*) { CleanupInstancing(); }, -1);
} // namespace

bool IsInstancingSupported() { return gSupported.load(); }
