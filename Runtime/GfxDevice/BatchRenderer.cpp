/*
 * Draws a run of nodes in order with as few device calls as their data allows. DrawMeshNodeBatch
 * groups neighbours greedily: static-batched meshes become index ranges of one DrawBuffers call,
 * small meshes are moved to world space by jobs and drawn from shared chunks, and the rest go to
 * the node's own singleDraw. The draw functions rely on its checks of topology, channels and
 * submeshes without repeating them. In the dynamic path each pass is sized first, then filled by
 * the jobs, then drawn.
 */
#include "Runtime/GfxDevice/BatchRenderer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Runtime/Jobs/JobSystem.h"

// Bit c is set when channel c has a nonzero dimension, so channels 0, 1 and 3 give 0x0B.
uint32_t BatchMesh::ChannelMask() const
{
    uint32_t mask = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
        if (layout.channels[c].dimension)
            mask |= 1u << c;
    return mask;
}

// Closes the gaps between the lowest and highest set bits among channels 2 to 6. In 0x29 those are
// bits 3 and 5, so bit 4 is added and the result is 0x39.
uint32_t FillTexCoordChannelMask(uint32_t mask)
{
    const uint32_t copied = mask & 0x7C;
    if (!copied)
        return mask;
    const int low = __builtin_ctz(copied);
    const int high = 31 - __builtin_clz(copied);
    for (int b = low; b <= high; ++b)
        mask |= 1u << b;
    return mask;
}

bool CanDynamicBatchMesh(const BatchMesh& mesh, uint32_t channelMask, uint32_t vertexCount)
{
    if (mesh.vertexData.empty() || vertexCount > kDynamicBatchMaxVertices)
        return false;
    // The cost is vertices times channels, so 300 vertices with 3 channels count as 900. The
    // 64-bit product cannot wrap.
    return uint64_t(vertexCount) * uint32_t(__builtin_popcount(channelMask)) <= kDynamicBatchMaxAttributes;
}

bool CanDynamicBatchVertexFormat(const VertexChannelLayout& layout)
{
    // These channels may be absent, but when present they must be floats.
    for (int c : { 0, 1, 7 })
        if (layout.channels[c].dimension && layout.channels[c].format != kChannelFormatFloat)
            return false;
    int texBytes = 0;
    for (int c = 3; c <= 6; ++c)
        texBytes += GetVertexFormatSize(layout.channels[c].format) * layout.channels[c].dimension;
    // Only the sum must be a multiple of 4: two channels of 6 bytes pass with 12, while one alone
    // fails.
    return texBytes % 4 == 0;
}

bool HaveSameChannelFormats(const BatchMesh& mesh, uint32_t channelMask, const VertexChannelLayout& reference)
{
    // Channels 0, 1 and 7 are left out, as a dynamic batch gives them fixed sizes of 12, 12 and 16
    // bytes.
    for (int c = 2; c <= 6; ++c)
    {
        if (!(channelMask & (1u << c)))
            continue;
        const ChannelInfo& a = mesh.layout.channels[c];
        const ChannelInfo& b = reference.channels[c];
        if (a.format != b.format || a.dimension != b.dimension)
            return false;
    }
    return true;
}

namespace
{
// An index past the end gives the last submesh, so index 5 of 3 submeshes reads number 2. Null
// means there is no mesh or it has no submeshes.
const BatchSubMesh* SubMeshOf(const BatchNode& node, int index)
{
    if (!node.mesh || node.mesh->subMeshes.empty())
        return nullptr;
    const int last = int(node.mesh->subMeshes.size()) - 1;
    return &node.mesh->subMeshes[size_t(std::clamp(index, 0, last))];
}

// The transform-type bit of a mirrored (odd negative scale) transform.
constexpr uint32_t kInvertedWindingBit = 4;

bool IsMeshKind(const BatchNode& node) { return node.kind == kBatchNodeMeshRenderer || node.kind >= kBatchNodeOtherMeshFirst; }

// One DrawBuffers call takes one index buffer and one set of streams, so meshes can share it only
// when all of these match.
bool SameStreams(const BatchMesh& a, const BatchMesh& b)
{
    if (a.streamCount != b.streamCount || a.indexBuffer != b.indexBuffer)
        return false;
    for (int s = 0; s < a.streamCount; ++s)
        if (a.streams[s].buffer != b.streams[s].buffer || a.streams[s].stride != b.streams[s].stride)
            return false;
    return true;
}

void SingleDraw(GfxDevice& device, const BatchNode& node, uint32_t wanted, int subMesh)
{
    device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
    if (node.singleDraw)
        node.singleDraw(device, node, wanted, subMesh);
}

// Needs at least one pair, and a submesh for each. The first pair supplies the matrix, buffers and
// declaration for the whole call.
void DrawStaticBatchRanges(GfxDevice& device, const BatchNode* nodes, const BatchPair* pairs, int count, uint32_t wanted)
{
    device.SetRenderMarker(1);
    device.SetWorldMatrixAndType(nodes[pairs[0].node].worldMatrix, 0);
    const bool tessellation = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    std::vector<DrawBuffersRange> ranges;
    for (int i = 0; i < count; ++i)
    {
        const BatchSubMesh& sm = *SubMeshOf(nodes[pairs[i].node], pairs[i].subMesh);
        int topology = sm.topology, first = sm.firstIndex, indexCount = sm.indexCount;
        // Quads are kept only with a hull or domain shader active, and strips only without one.
        // Otherwise the submesh's triangle-list indices are drawn instead.
        if ((!tessellation && topology == kPrimitiveQuads) || (tessellation && topology == kPrimitiveTriangleStrip))
        {
            topology = kPrimitiveTriangles;
            first = sm.triangleFirstIndex;
            indexCount = sm.triangleIndexCount;
        }
        if (!ranges.empty())
        {
            DrawBuffersRange& r = ranges.back();
            // Only lists can be joined, since running two strips together would add triangles
            // between them. A range of 36 indices from 0, followed by 24 indices from 36, becomes
            // one range of 60.
            if (r.topology == topology && (topology == kPrimitiveTriangles || topology == kPrimitiveQuads) &&
                r.firstIndexByte / 2 + r.indexCount == first)
            {
                r.indexCount += indexCount;
                // The merged span covers both vertex spans and any gap between them: 0 to 23 and
                // 40 to 63 give first 0, count 64.
                const int lo = std::min(r.firstVertex, sm.firstVertex);
                const int hi = std::max(r.firstVertex + r.vertexCount, sm.firstVertex + sm.vertexCount);
                r.firstVertex = lo;
                r.vertexCount = hi - lo;
                continue;
            }
        }
        ranges.push_back({ topology, first * 2, indexCount, 0, sm.firstVertex, sm.vertexCount, 0, 0 });
    }
    const BatchMesh& mesh = *nodes[pairs[0].node].mesh;
    device.DrawBuffers(mesh.indexBuffer, mesh.streams, mesh.streamCount, ranges.data(), int(ranges.size()), mesh.declaration, wanted);
    device.SetRenderMarker(0);
}

// One job: up to 64 meshes transformed into its part of the shared chunk.
struct BatchJobEntry
{
    Matrix4x4f matrix;
    const BatchMesh* mesh;
    // Points into the mesh's own index array, so the mesh must outlive the job.
    // DrawDynamicBatchJobs holds a reference for this.
    const uint16_t* indices;
    uint32_t indexCount, firstVertex, vertexCount;
};

struct BatchJob
{
    int topology;
    uint32_t firstVertex;
    uint32_t channelMask;
    uint32_t entryCount;
    BatchJobEntry entries[kDynamicBatchJobEntries];
};

enum { kMaxJobsPerPass = 88 };

struct BatchJobs;

// The device hands the job function its geometry-job array; the owner sits
// right in front of it.
struct BatchJobArray
{
    BatchJobs* owner;
    DynamicGeometryJob geometry[kMaxJobsPerPass];
};

struct BatchJobs
{
    BatchJobArray array;
    std::vector<BatchJob> jobs;
    size_t Count() const { return jobs.size(); }
    DynamicGeometryJob& Geometry(size_t i) { return array.geometry[i]; }
};

// Steps back from the geometry array to the struct around it, so the pointer must be the start of
// BatchJobArray::geometry.
BatchJobs& OwnerOf(void* geometry)
{
    return *reinterpret_cast<BatchJobArray*>(static_cast<char*>(geometry) - offsetof(BatchJobArray, geometry))->owner;
}

// Runs once per job index, possibly alongside other jobs. Each job writes through its own geometry
// pointers and only reads the job list, which is complete before scheduling.
void FillDynamicBatchJob(void* userData, unsigned index)
{
    BatchJobs& all = OwnerOf(userData);
    const BatchJob& job = all.jobs[index];
    DynamicGeometryJob& g = all.Geometry(index);
    if (!g.vertices || !g.indices)
        return;
    uint8_t* vertexOut = static_cast<uint8_t*>(g.vertices);
    uint16_t* indexOut = g.indices;
    uint32_t written = 0;
    std::vector<uint16_t> quads;
    for (uint32_t e = 0; e < job.entryCount; ++e)
    {
        const BatchJobEntry& entry = job.entries[e];
        const uint16_t* indices = entry.indices;
        uint32_t indexCount = entry.indexCount;
        if (job.topology == kPrimitiveQuads)
        {
            quads.resize(size_t(indexCount / 4) * 6);
            for (uint32_t q = 0; q + 3 < indexCount; q += 4)
            {
                // Quad 0 1 2 3 becomes triangles 0 1 2 and 0 2 3, which keep its winding.
                uint16_t* o = &quads[q / 4 * 6];
                o[0] = indices[q], o[1] = indices[q + 1], o[2] = indices[q + 2];
                o[3] = indices[q], o[4] = indices[q + 2], o[5] = indices[q + 3];
            }
            indices = quads.data();
            indexCount = uint32_t(quads.size());
        }
        // Counted from the start of the pass, not of the job: a job starting at vertex 500 with 24
        // written continues at 524.
        const uint32_t base = job.firstVertex + written;
        // Every strip except the first of the pass is linked to the one before it.
        indexOut += CopyBatchIndices(indexOut, indices, indexCount, entry.firstVertex, base,
            job.topology == kPrimitiveTriangleStrip && (base != 0 || e != 0));
        vertexOut += size_t(TransformBatchVertices(vertexOut, entry.matrix, entry.mesh->Source(), entry.firstVertex, entry.vertexCount,
                         job.channelMask)) * size_t(g.stride);
        written += entry.vertexCount;
    }
}

// Number of indices a submesh takes up in the chunk, used for both the job sizes and the draw
// range, so it must match what FillDynamicBatchJob writes. Eight quad indices give 12. A strip of
// 5 takes 6 when first in the pass and 8 later, two of them for the link. The even length keeps
// the winding of the strip after it.
uint32_t IndexContribution(const BatchSubMesh& sm, int topology, bool firstOfPass)
{
    const uint32_t n = uint32_t(sm.indexCount);
    if (topology == kPrimitiveQuads)
        return n / 4 * 6;
    if (topology == kPrimitiveTriangleStrip)
        return ((n + 1) & ~1u) + (firstOfPass ? 0 : 2);
    return n;
}

void DrawDynamicBatchJobs(GfxDevice& device, const BatchNode* nodes, const BatchPair* pairs, int count, uint32_t wanted,
    uint32_t meshChannels, int topology)
{
    device.SetRenderMarker(2);
    DynamicVBO& vbo = device.GetDynamicVBO();
    const BatchMesh& firstMesh = *nodes[pairs[0].node].mesh;
    const uint32_t mask = wanted & meshChannels;
    const uint32_t stride = BatchVertexStride(firstMesh.layout, mask);
    VertexChannelLayout batchLayout{};
    {
        int offset = 0;
        // Packs channels without gaps in the order 0, 1, 2 to 6, 7. Channels 0, 1 and a two-float
        // channel 3 land at offsets 0, 12 and 24. The result has to agree with the stride computed
        // above.
        auto place = [&](int c, int bytes) {
            batchLayout.channels[c] = firstMesh.layout.channels[c];
            batchLayout.channels[c].stream = 0;
            batchLayout.channels[c].offset = uint8_t(offset);
            offset += bytes;
        };
        place(0, 12);
        if ((mask & 2) && firstMesh.layout.channels[1].dimension)
            place(1, 12);
        for (int c = 2; c <= 6; ++c)
            if ((mask & (1u << c)) && firstMesh.layout.channels[c].dimension)
                place(c, GetVertexFormatSize(firstMesh.layout.channels[c].format) * firstMesh.layout.channels[c].dimension);
        if ((mask & 0x80) && firstMesh.layout.channels[7].dimension)
            place(7, 16);
    }
    VertexDeclaration* declaration = device.GetVertexDeclaration(batchLayout);
    const int workers = std::max(1, device.GetGraphicsJobsWorkerCount());
    // Vertices to aim for per job: 1 worker gives 32000, 4 give 8000, and from 8 workers up the
    // floor of 4000 applies.
    const uint32_t budget = std::max<uint32_t>(4000, uint32_t(32000 / workers));
    std::vector<BatchMesh*> referenced;

    int i = 0;
    while (i < count)
    {
        BatchJobs* all = new BatchJobs();
        all->array.owner = all;
        uint32_t passIndices = 0, passVertices = 0;
        bool firstOfPass = true;
        while (i < count)
        {
            const BatchNode& node = nodes[pairs[i].node];
            const BatchSubMesh& sm = *SubMeshOf(node, pairs[i].subMesh);
            const uint32_t contribution = IndexContribution(sm, topology, firstOfPass);
            // The first submesh of a pass is taken whatever its size, so every pass advances i and
            // the outer loop ends.
            if (passIndices + contribution >= uint32_t(kDynamicBatchMaxIndices) && !firstOfPass)
                break;
            // The budget is tested before adding, so a job can overshoot by one mesh: at 7900 of
            // 8000 it still takes 300 more vertices.
            if (all->jobs.empty() || all->jobs.back().entryCount == kDynamicBatchJobEntries ||
                all->Geometry(all->Count() - 1).vertexCount >= int32_t(budget))
            {
                // Strips stay in a single job, so a full one ends the pass. Other topologies end
                // it when the fixed geometry array is used up.
                if ((topology == kPrimitiveTriangleStrip && !all->jobs.empty()) || all->Count() == kMaxJobsPerPass)
                    break;
                BatchJob job{};
                job.topology = topology;
                job.firstVertex = passVertices;
                job.channelMask = mask;
                all->jobs.push_back(job);
                all->Geometry(all->Count() - 1) = { nullptr, nullptr, 0, 0, int32_t(stride), 0 };
            }
            // A mesh is referenced once however many nodes use it, to match the single release at
            // the end.
            if (std::find(referenced.begin(), referenced.end(), node.mesh) == referenced.end())
            {
                node.mesh->AddRef();
                referenced.push_back(node.mesh);
            }
            BatchJob& job = all->jobs.back();
            DynamicGeometryJob& g = all->Geometry(all->Count() - 1);
            job.entries[job.entryCount++] = { node.worldMatrix, node.mesh, node.mesh->indices.data() + sm.firstIndex,
                uint32_t(sm.indexCount), uint32_t(sm.firstVertex), uint32_t(sm.vertexCount) };
            g.vertexCount += sm.vertexCount;
            g.indexCount += int32_t(contribution);
            passIndices += contribution;
            passVertices += uint32_t(sm.vertexCount);
            firstOfPass = false;
            ++i;
        }
        DynamicVBOChunkHandle chunk;
        const int mapTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
        JobFence fence = device.ScheduleDynamicGeometryJobs(&FillDynamicBatchJob, nullptr, nullptr, all->array.geometry,
            int(all->Count()), mapTopology, chunk);
        // The jobs read the job list and write the mapped memory, so they must be done before the
        // geometry is finished and the list deleted.
        SyncFence(fence);
        device.FinishDynamicGeometryJobs();
        delete all;
        if (!chunk.IsValid())
            continue;
        if (nodes[pairs[0].node].sheet)
            device.SetShaderPropertiesShared(*nodes[pairs[0].node].sheet);
        Matrix4x4f identity;
        identity.SetIdentity();
        // The vertices are in world space already; only the members' shared
        // mirroring is left for the device, whose culling keeps their outer faces.
        device.SetWorldMatrixAndType(identity, nodes[pairs[0].node].transformType & kInvertedWindingBit);
        const DrawBuffersRange range{ mapTopology, 0, int32_t(passIndices), 0, 0, int32_t(passVertices), 0, 0 };
        vbo.DrawChunk(chunk, wanted, meshChannels, declaration, &range, 1);
    }
    device.SetRenderMarker(0);
    for (BatchMesh* mesh : referenced)
        device.ReleaseThreadSharedObject(mesh);
}
} // namespace

void DrawMeshNodeBatch(GfxDevice& device, const BatchNode* nodes, const BatchPair* run, int count, uint32_t wanted,
    bool allowDynamicBatching)
{
    if (count <= 0)
        return;
    if (nodes[run[0].node].sheet)
        device.SetShaderPropertiesShared(*nodes[run[0].node].sheet);
    wanted = FillTexCoordChannelMask(wanted);

    int i = 0;
    while (i < count)
    {
        const BatchNode& node = nodes[run[i].node];
        const BatchSubMesh* sm = IsMeshKind(node) ? SubMeshOf(node, run[i].subMesh) : nullptr;
        if (!sm)
        {
            SingleDraw(device, node, wanted, run[i].subMesh);
            ++i;
            continue;
        }
        const uint32_t channels = node.mesh->ChannelMask();
        if (node.staticBatched)
        {
            int j = i + 1;
            uint32_t indexTotal = uint32_t(sm->indexCount) + (sm->topology == kPrimitiveTriangleStrip ? 3 : 0);
            while (j < count)
            {
                const BatchNode& next = nodes[run[j].node];
                const BatchSubMesh* nsm = IsMeshKind(next) ? SubMeshOf(next, run[j].subMesh) : nullptr;
                // The XOR leaves the channels that only one of the meshes has. Masks 0x0B and 0x03
                // differ in 0x08, which ends the batch only if channel 3 is wanted.
                if (!nsm || !next.staticBatched || next.staticBatchIndex != node.staticBatchIndex || nsm->topology != sm->topology ||
                    !SameStreams(*next.mesh, *node.mesh) || ((next.mesh->ChannelMask() ^ channels) & wanted))
                    break;
                const uint32_t add = uint32_t(nsm->indexCount) + (nsm->topology == kPrimitiveTriangleStrip ? 3 : 0);
                if (indexTotal + add > kStaticBatchMaxIndices)
                    break;
                indexTotal += add;
                ++j;
            }
            DrawStaticBatchRanges(device, nodes, run + i, j - i, wanted);
            i = j;
            continue;
        }
        const int topology = sm->topology;
        // The extra 1 for strips allows for rounding up to an even length in IndexContribution.
        const bool qualifies = !node.mesh->hasAdditionalStreams && topology != kPrimitiveLineStrip &&
            uint32_t(sm->indexCount) + (topology == kPrimitiveTriangleStrip ? 1 : 0) < uint32_t(kDynamicBatchMaxIndices) &&
            allowDynamicBatching && !(node.flags & 4) && CanDynamicBatchMesh(*node.mesh, wanted & channels, uint32_t(sm->vertexCount));
        if (!qualifies)
        {
            SingleDraw(device, node, wanted, run[i].subMesh);
            ++i;
            continue;
        }
        std::vector<BatchPair> gathered{ run[i] };
        uint64_t vertexTotal = uint64_t(sm->vertexCount);
        uint64_t indexTotal = IndexContribution(*sm, topology, true);
        int j = i + 1;
        for (; j < count; ++j)
        {
            const BatchNode& next = nodes[run[j].node];
            // The whole batch is drawn with one mirroring bit, so a node whose bit differs ends
            // it.
            if (next.staticBatched || (next.flags & 4) || !IsMeshKind(next) || !next.mesh || next.mesh->hasAdditionalStreams ||
                ((next.transformType ^ node.transformType) & kInvertedWindingBit))
                break;
            const BatchSubMesh* nsm = SubMeshOf(next, run[j].subMesh);
            if (!nsm)
                continue; // nothing to draw: passed over
            if (nsm->topology != topology || !CanDynamicBatchMesh(*next.mesh, wanted & next.mesh->ChannelMask(), uint32_t(nsm->vertexCount)))
                break;
            // Totals are tested before the pair is taken, so one that does not fit starts the next
            // batch.
            const uint64_t v = vertexTotal + uint64_t(nsm->vertexCount);
            const uint64_t n = indexTotal + IndexContribution(*nsm, topology, false);
            if (v >= kDynamicBatchTotalVertices || n > kDynamicBatchMaxIndices)
                break;
            if (!HaveSameChannelFormats(*next.mesh, wanted, node.mesh->layout) || ((next.mesh->ChannelMask() ^ channels) & wanted))
                break;
            vertexTotal = v;
            indexTotal = n;
            gathered.push_back(run[j]);
        }
        if (gathered.size() > 1)
        {
            if (vertexTotal && indexTotal)
                DrawDynamicBatchJobs(device, nodes, gathered.data(), int(gathered.size()), wanted, channels, topology);
        }
        else
            SingleDraw(device, node, wanted, run[i].subMesh);
        // j is at the first pair not taken, so pairs passed over for lack of a submesh are not
        // visited again.
        i = j;
    }
}
