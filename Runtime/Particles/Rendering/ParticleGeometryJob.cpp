/*
 * Turns particle systems into vertices and indices through jobs handed to the graphics device.
 * Scheduling reads cameras, transforms and settings, groups renderers by vertex stride and packs
 * one block per device call; a job then finds its record from the request pointer and index.
 * Records hold references to particle and mesh data, given back by the job that ran or else when
 * the block is freed. Colours, sizes, sheet frames and drawing order are worked out inside the
 * job. Trails follow the same route with their own records and a replaceable set of functions.
 */
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/Rendering/LineBuilder.h"
#include "Runtime/Particles/Rendering/ParticleSorting.h"
#include "Runtime/Particles/Rendering/ParticleTrailGeometry.h"
#include "Runtime/Particles/Rendering/ParticleVertexGenerators.h"

// ---- Render values ----

bool ParticleRenderValues::Allocate(size_t particleCount, bool withFrames, bool with3DSize, bool withOrder)
{
    // Allocating again on a filled object gives back the earlier block first.
    Free();
    const size_t n = RoundUpToFour(particleCount);
    // There is one size array, or three for 3D sizes, plus one for frames. Five particles with 3D
    // sizes and frames round up to n = 8, which makes 32 floats.
    const size_t floats = n * (1 + (with3DSize ? 2 : 0) + (withFrames ? 1 : 0));
    const size_t bytes = n * 4 + floats * 4 + (withOrder ? n * sizeof(ParticleSortKey) : 0) + 16;
    // The size is rounded up to a multiple of the alignment, as aligned_alloc expects. The memory
    // is not initialised; PrepareGeometryJobFrame fills it.
    block = std::aligned_alloc(16, (bytes + 15) & ~size_t(15));
    if (block == nullptr)
        return false;
    count = particleCount;
    uint8_t* p = static_cast<uint8_t*>(block);
    colors = reinterpret_cast<uint32_t*>(p), p += n * 4;
    sizeX = reinterpret_cast<float*>(p), p += n * 4;
    // Uniform sizes share one array. Other code recognises this by comparing the pointers, so they
    // must stay equal when there is no 3D size.
    sizeY = sizeZ = sizeX;
    if (with3DSize)
    {
        sizeY = reinterpret_cast<float*>(p), p += n * 4;
        sizeZ = reinterpret_cast<float*>(p), p += n * 4;
    }
    frames = nullptr;
    if (withFrames)
        frames = reinterpret_cast<float*>(p), p += n * 4;
    // A null order means that particles are drawn as they lie in storage.
    order = withOrder ? reinterpret_cast<ParticleSortKey*>(p) : nullptr;
    return true;
}

void ParticleRenderValues::Free()
{
    // Resetting the members afterwards makes a second call harmless, since freeing null does
    // nothing. All the arrays lie in this one block.
    std::free(block);
    *this = ParticleRenderValues();
}

// ---- Records ----

namespace
{
    // Columns sit in the low 12 bits and rows in the next 12; this is the value for a single tile.
    constexpr uint32_t kOneTile = 1u | (1u << 12);

    Matrix4x4f RotationMatrix(const Matrix4x4f& m)
    {
        // Clearing the translation leaves the 3x3 part as it is, including any scale in it.
        Matrix4x4f r = m;
        r.Get(0, 3) = r.Get(1, 3) = r.Get(2, 3) = 0.0f;
        return r;
    }

    // Catches both infinity and NaN, such as the results of dividing by a near distance of zero.
    float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

    // An enabled module with a single tile counts as no sheet, so no frame array is allocated for
    // it.
    bool UsesSheet(const UVModule& uv) { return uv.enabled && (uv.tilesX > 1 || uv.tilesY > 1); }
}

void SetupGeometryJobRecord(ParticleSystemRenderer& renderer, ParticleSystem& system, Camera& camera, const Matrix4x4f& view,
    ParticleGeometryJobRecord& r, float viewportWidth)
{
    const ParticleRendererSettings& s = renderer.GetSettings();
    ParticleStorage& storage = system.GetParticles();
    // Mesh instances may turn about a stored axis, so the arrays are created here, before the job
    // reads the storage.
    if (s.renderMode == kParticleRenderMeshInstance && !storage.HasAxisOfRotation())
        storage.EnableAxisOfRotation();

    Transform* t = system.GetGameObjectPtr() != nullptr ? system.GetGameObject().QueryComponent<Transform>() : nullptr;
    const bool world = system.GetMainSettings().moveWithTransform == kSimulationSpaceWorld;
    // World-space particles already have world positions, so their matrix is identity, as it is
    // for a system without a transform.
    r.particleToWorld = world || t == nullptr ? Matrix4x4f::identity : t->GetLocalToWorldMatrix();
    r.systemRotation = Matrix4x4f::identity;
    // The rotation is kept apart from position and scale, and is filled in for world-space systems
    // too.
    if (t != nullptr)
        r.systemRotation.SetTR(Vector3f(0, 0, 0), t->GetRotation());

    Matrix4x4f depth;
    MultiplyMatrices3x4(camera.GetWorldToCameraMatrix(), r.particleToWorld, depth);
    // The third row gives a point's camera-space depth as one dot product with (x, y, z, 1).
    for (int c = 0; c < 4; ++c)
        r.depthRow[c] = depth.Get(2, c);

    // The pair of limits that does not match the camera's projection stays zero.
    r.perspectiveMinFactor = r.perspectiveMaxFactor = r.orthographicMin = r.orthographicMax = 0.0f;
    if (camera.GetOrthographic())
    {
        r.orthographicMin = FiniteOr(s.minParticleSize * viewportWidth, 0.0f);
        r.orthographicMax = FiniteOr(s.maxParticleSize * viewportWidth, -1.0f);
    }
    else
    {
        const float nearPlane = camera.GetNear();
        // Viewport width over near distance is the width gained per unit of depth, so perspective
        // limits are factors rather than sizes: 0.1 * -2 / 0.5 = -0.4. A result that is not finite
        // becomes 0 for the minimum and -1 for the maximum.
        r.perspectiveMinFactor = FiniteOr(s.minParticleSize * -viewportWidth / nearPlane, 0.0f);
        r.perspectiveMaxFactor = FiniteOr(s.maxParticleSize * -viewportWidth / nearPlane, -1.0f);
    }

    r.viewMatrix = view;
    // A view that cannot be inverted falls back to identity, so later products still have defined
    // values.
    if (!InvertMatrix4x4Affine(view, r.inverseViewMatrix))
        r.inverseViewMatrix = Matrix4x4f::identity;
    r.particleToCamera = view;
    r.particleToCamera *= r.particleToWorld;
    r.cameraVelocity = camera.GetVelocity();
    r.worldScale = system.GetRunState().worldScale;

    const UVModule& uv = system.GetModules().uv;
    uint32_t tiles = kOneTile;
    // Clamping keeps both counts within 12 bits and above zero. A 4 by 2 sheet gives 4 | (2 << 12)
    // = 8196.
    if (uv.enabled)
        tiles = (uint32_t(std::clamp(uv.tilesX, 1, 0xFFF))) | (uint32_t(std::clamp(uv.tilesY, 1, 0xFFF)) << 12);
    r.flags = (r.flags & ~uint32_t(kParticleJobTilesMask)) | tiles;
    r.flipU = uv.enabled ? uv.flipU : 0.0f;
    r.flipV = uv.enabled ? uv.flipV : 0.0f;
}

// Each entry is reset after its release, so calling this again does nothing. That matters because
// a finished job and the freeing of its block both call it.
void ReleaseMeshParticleBatches(MeshParticleBatches& b)
{
    for (MeshParticleBatches::MeshEntry& e : b.meshes)
    {
        if (e.shared != nullptr)
            e.shared->Release();
        e = MeshParticleBatches::MeshEntry();
    }
}

namespace
{
    // A mesh whose indices all name its own vertices.
    bool IndicesInRange(const uint16_t* indices, uint32_t count, uint32_t vertices)
    {
        // An empty index list passes.
        for (uint32_t i = 0; i < count; ++i)
            if (indices[i] >= vertices)
                return false;
        return true;
    }
}

void BuildMeshParticleBatches(const ParticleRendererSettings& s, const ParticleSystemRenderer& renderer, const ParticleStorage& storage,
    MeshParticleBatches& b)
{
    // Two steps follow: gather the usable meshes, then walk the particles to find where each batch
    // ends. Nothing is written to the graphics buffers here; the totals tell the caller how much
    // to request.
    b = MeshParticleBatches();
    uint32_t vertexCounts[MeshParticleBatches::kMaxMeshes] = {};
    for (int l = 0; l < MeshParticleBatches::kMaxMeshes; ++l)
    {
        Mesh* mesh = s.meshes[l];
        // The list ends at the first empty slot, so meshes placed after a gap are not used.
        if (mesh == nullptr || mesh->GetVertexCount() == 0)
            break;
        const dynamic_array<uint16_t>* strip = renderer.GetCachedStripIndices(l);
        const SharedMeshData& data = mesh->GetSharedMeshData();
        const uint16_t* indices = strip != nullptr ? strip->data() : data.GetIndices();
        // Converted strip indices take precedence over the mesh's own. Leftover indices that do
        // not make a triangle are dropped: 100 becomes 99.
        const uint32_t indexCount = (strip != nullptr ? uint32_t(strip->size()) : data.GetIndexCount()) / 3 * 3;
        // A damaged mesh would let the draw read past the instance.
        if (!IndicesInRange(indices, indexCount, mesh->GetVertexCount()))
            break;
        MeshParticleBatches::MeshEntry& e = b.meshes[l];
        // The reference is taken after the checks, so a rejected mesh leaves nothing to release.
        e.shared = mesh->AcquireSharedMeshData();
        e.indices = indices;
        e.indexCount = indexCount;
        vertexCounts[l] = mesh->GetVertexCount();
        b.largestVertexCount = std::max(b.largestVertexCount, int32_t(vertexCounts[l]));
        ++b.meshCount;
    }
    if (b.meshCount == 0)
        return;
    const size_t count = storage.GetParticleCount();
    // Running totals: e counts vertices, k indices, and f is the vertex at which the current batch
    // began.
    uint64_t e = 0, k = 0, f = 0;
    bool overflow = false;
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t l = 0;
        // The seed decides the mesh, so GenerateMeshInstances can repeat the choice without
        // storing it.
        if (b.meshCount > 1)
            l = std::min<uint32_t>(uint32_t(ParticleRandom(storage.randomSeed[i], 0xBC524E5Fu) * float(b.meshCount)), b.meshCount - 1u);
        const uint32_t c = vertexCounts[l], d = b.meshes[l].indexCount;
        // A new batch starts when this particle would bring the current one to the limit, which
        // keeps batch-relative indices within range.
        if (e + c >= f + kMaxMeshBatchVertices)
        {
            // The ends are totals from the first particle on, so batch 1 covers the vertices from
            // vertexEnd[0] up to vertexEnd[1]. The current particle opens the next batch.
            b.particleEnd[b.batchCount] = uint32_t(i);
            b.vertexEnd[b.batchCount] = uint32_t(e);
            b.indexEnd[b.batchCount] = uint32_t(k);
            f = e;
            // Stopping here also keeps the next end from being written past the arrays. This
            // particle and those after it are left out.
            if (++b.batchCount == MeshParticleBatches::kMaxBatches)
            {
                overflow = true;
                break;
            }
        }
        k += d;
        e += c;
    }
    // What remains closes the last batch. With no particles this gives one batch whose ends are
    // all zero.
    if (!overflow)
    {
        b.particleEnd[b.batchCount] = uint32_t(count);
        b.vertexEnd[b.batchCount] = uint32_t(e);
        b.indexEnd[b.batchCount] = uint32_t(k);
        ++b.batchCount;
        return;
    }
    const size_t limit = size_t(MeshParticleBatches::kMaxBatches) * kMaxMeshBatchVertices;
    // The estimate uses the first mesh for all particles, and is raised if needed so that the
    // reported number does exceed the limit.
    const size_t estimate = std::max(count * size_t(vertexCounts[0]), limit + 1);
    LogFormat(kLogModeWarning, 0, "Mesh particle system has too many vertices - some particles will be ignored (%zu exceeds limit of %d)", estimate,
        int(limit));
}

void PrepareGeometryJobFrame(ParticleGeometryJobRecord& r, ParticleRenderValues& values)
{
    const ParticleStorage& st = *r.storage;
    const ParticleSystemModuleSet& modules = *r.modules;
    const ParticleRendererSettings& s = r.settings;
    const Matrix4x4f viewRotation = RotationMatrix(r.viewMatrix);
    const Matrix4x4f inverseViewRotation = RotationMatrix(r.inverseViewMatrix);
    // The velocity is turned into view space in place, so this function must run once per record;
    // a second run would turn it again.
    r.cameraVelocity = viewRotation.MultiplyVector3(r.cameraVelocity);

    // Colours and sizes as stored, then what the enabled modules make of them.
    const size_t count = st.GetParticleCount();
    for (size_t i = 0; i < count; ++i)
    {
        std::memcpy(&values.colors[i], &st.color[i], 4);
        values.sizeX[i] = st.size[0][i];
        // With a shared array, writing y and z would overwrite the x size just stored.
        if (values.sizeY != values.sizeX)
        {
            values.sizeY[i] = st.size[1][i];
            values.sizeZ[i] = st.size[2][i];
        }
    }
    ColorRGBA32* colors = reinterpret_cast<ColorRGBA32*>(values.colors);
    // The modules work on the same array in turn, so colour by speed receives what the colour
    // module left. The sizes below follow the same pattern.
    if (modules.color.enabled)
        modules.color.Update(st, colors);
    if (modules.colorBySpeed.enabled)
        modules.colorBySpeed.Update(st, colors);
    const ParticleSizeArrays sizes{ { values.sizeX, values.sizeY, values.sizeZ }, values.sizeY != values.sizeX };
    if (count != 0 && modules.size.enabled)
        modules.size.Update(st, sizes);
    if (count != 0 && modules.sizeBySpeed.enabled)
        modules.sizeBySpeed.Update(st, sizes);
    if (values.frames != nullptr)
        modules.uv.Update(st, values.frames);
    if (values.order != nullptr)
    {
        Matrix4x4f inverse;
        if (!InvertMatrix4x4Affine(r.particleToCamera, inverse))
            inverse = Matrix4x4f::identity;
        // If sorting fails, dropping the pointer falls back to storage order. No memory is lost,
        // as the array is part of the block that Free releases.
        if (!SortParticles(r.particleToCamera, inverse, st, s.sortMode, values.order))
            values.order = nullptr;
    }

    // Setup clamps the counts to at least one, so the inverses are finite.
    const float tilesX = float(r.tilesX()), tilesY = float(r.tilesY());
    r.frameCount = tilesX * tilesY;
    r.invTilesX = 1.0f / tilesX;
    r.invTilesY = 1.0f / tilesY;

    if (s.renderMode == kParticleRenderUprightQuad)
    {
        const Vector3f v = viewRotation.MultiplyVector3(Vector3f(0, 0, 1));
        Vector3f right = Cross(Vector3f(0, 1, 0), v);
        const float length = Magnitude(right);
        // When v is parallel to the y axis the cross product has no length; a zero vector takes
        // its place instead of a division by zero.
        right = length > 1e-5f ? right * (1.0f / length) : Vector3f(0, 0, 0);
        r.axisA = viewRotation.MultiplyVector3(right);
        r.axisB = viewRotation.MultiplyVector3(Vector3f(0, 1, 0));
    }
    else
    {
        // The other modes span the x-z plane, with both axes turned into view space.
        r.axisA = viewRotation.MultiplyVector3(Vector3f(-1, 0, 0));
        r.axisB = viewRotation.MultiplyVector3(Vector3f(0, 0, 1));
    }

    const uint32_t channels = uint32_t(modules.uv.uvChannelMask) & 0x1F;
    // The old channel, frame and flip bits are cleared first, so nothing from an earlier value of
    // the flags survives; the tile counts in the low bits are kept.
    r.flags = (r.flags & ~(0x1Fu << kParticleJobUVChannelShift) & ~uint32_t(kParticleJobHasFrames | kParticleJobRandomFlip))
        | (channels << kParticleJobUVChannelShift);
    // Frames and random flips act on texture coordinates, so with no UV set chosen neither flag is
    // set.
    if (channels != 0)
    {
        if (values.frames != nullptr)
            r.flags |= kParticleJobHasFrames;
        if (modules.uv.enabled && (modules.uv.flipU > 0.0f || modules.uv.flipV > 0.0f))
            r.flags |= kParticleJobRandomFlip;
    }

    // The setting is mapped to a quarter turn. At 0 the cosine is 1 and normals spread outwards
    // from the centre; at 1 the sine is 1 and they follow the common direction n.
    const float phi = s.normalDirection * 1.5707964f;
    r.normalRadialFactor = std::cos(phi) * (s.renderMode == kParticleRenderFacingQuad ? 0.70710677f : 1.0f);
    Vector3f n(0, 0, 1);
    if (s.renderMode == kParticleRenderFlatQuad || s.renderMode == kParticleRenderUprightQuad)
    {
        // Flat and upright quads take the normal of the plane their axes span. If an axis has
        // collapsed to zero, the normal is zero as well.
        const Vector3f c = Cross(r.axisA, r.axisB);
        const float length = Magnitude(c);
        n = length > 1e-5f ? viewRotation.MultiplyVector3(c * (1.0f / length)) : Vector3f(0, 0, 0);
    }
    r.normalOffset = inverseViewRotation.MultiplyVector3(n * std::sin(phi));
}

void WriteSharedQuadIndices(uint16_t* out, uint32_t indexCount)
{
    // Two triangles per quad share the diagonal from its first to its third vertex: quad 2 gives
    // 8, 9, 10 and 8, 10, 11. Indices beyond the last full six are left untouched.
    for (uint32_t q = 0; q < indexCount / 6; ++q)
    {
        const uint16_t v = uint16_t(4 * q);
        out[0] = v, out[1] = uint16_t(v + 1), out[2] = uint16_t(v + 2);
        out[3] = v, out[4] = uint16_t(v + 2), out[5] = uint16_t(v + 3);
        out += 6;
    }
}

void RunParticleGeometryJob(DynamicGeometryJob& request, ParticleGeometryJobRecord& r)
{
    // A record without storage is the one ScheduleGroup adds for the shared quad indices. It has
    // no references to give back.
    if (r.storage == nullptr)
    {
        if (request.indices != nullptr && request.vertices == nullptr)
            WriteSharedQuadIndices(request.indices, uint32_t(request.indexCount));
        return;
    }
    ParticleStorage& st = *r.storage;
    if (request.vertices != nullptr && st.GetParticleCount() != 0)
    {
        const ParticleSystemModuleSet& modules = *r.modules;
        const bool frames = UsesSheet(modules.uv);
        // A sort mode outside this range needs no order array, and the particles keep their
        // storage order.
        const bool sorted = r.settings.sortMode >= kParticleSortByDistance && r.settings.sortMode <= kParticleSortYoungestOnTop;
        ParticleRenderValues values;
        if (values.Allocate(st.GetParticleCount(), frames, st.Has3DSize(), sorted))
        {
            PrepareGeometryJobFrame(r, values);
            // Batches exist for mesh instances alone, so their presence selects the mesh path. The
            // quad path takes the modes up to the upright quad.
            if (r.meshBatches.meshCount >= 1)
                GenerateMeshInstances(static_cast<uint8_t*>(request.vertices), request.indices, r, st, values);
            else if (r.settings.renderMode <= kParticleRenderUprightQuad)
                GenerateParticleQuads(static_cast<uint8_t*>(request.vertices), r, st, values);
            values.Free();
        }
    }
    // The references are released even if no vertices were written. Clearing the storage pointer
    // then tells FreeParticleJobData that nothing is left to release.
    ReleaseMeshParticleBatches(r.meshBatches);
    ReleaseParticleData(r.storage, r.modules);
    r.storage = nullptr;
    r.modules = nullptr;
}

// ---- Scheduling ----

namespace
{
    // Filled by SetParticleTrailGeometry. While its functions are null, scheduling finds no trail
    // vertices and the trail job writes nothing.
    ParticleTrailGeometry s_Trails;

    // One device call's requests and records in one block: a header, the
    // requests (what the device's job function is given), then the records.
    struct JobBlockHeader
    {
        // Typed for particle records, but it points at TrailRecord objects when the trails flag is
        // set and must be cast before indexing.
        ParticleGeometryJobRecord* records;
        uint32_t count;
        bool trails;
    };
    // A fixed distance lets HeaderOf step back from the request pointer, and a multiple of 64
    // keeps the requests aligned like the block.
    constexpr size_t kHeaderBytes = 64;
    static_assert(sizeof(JobBlockHeader) <= kHeaderBytes, "job block header");

    struct TrailRecord
    {
        ParticleStorage* storage;
        ParticleSystemModuleSet* modules;
        ParticleTrailJobRecord job;
    };

    DynamicGeometryJob* AllocateJobBlock(size_t count, bool trails)
    {
        // Requests are padded to a multiple of 64 so that the records start aligned: 100 bytes of
        // requests would take 128, placing the records at byte 192.
        const size_t requests = (count * sizeof(DynamicGeometryJob) + 63) & ~size_t(63);
        const size_t record = trails ? sizeof(TrailRecord) : sizeof(ParticleGeometryJobRecord);
        // The memory is raw, so header, requests and records are constructed in place below. The
        // caller gets the address of the requests, not of the block, and must free it through
        // FreeParticleJobData.
        uint8_t* block = static_cast<uint8_t*>(::operator new(kHeaderBytes + requests + count * record, std::align_val_t(64)));
        JobBlockHeader* h = new (block) JobBlockHeader{ reinterpret_cast<ParticleGeometryJobRecord*>(block + kHeaderBytes + requests), uint32_t(count), trails };
        DynamicGeometryJob* jobs = reinterpret_cast<DynamicGeometryJob*>(block + kHeaderBytes);
        for (size_t i = 0; i < count; ++i)
        {
            new (&jobs[i]) DynamicGeometryJob{};
            if (trails)
                new (reinterpret_cast<TrailRecord*>(h->records) + i) TrailRecord{};
            else
                new (&h->records[i]) ParticleGeometryJobRecord{};
        }
        return jobs;
    }

    // Valid just for pointers that AllocateJobBlock returned, as it relies on the header lying
    // directly before them.
    JobBlockHeader& HeaderOf(void* jobs) { return *reinterpret_cast<JobBlockHeader*>(static_cast<uint8_t*>(jobs) - kHeaderBytes); }

    void FreeParticleJobData(void* jobs)
    {
        JobBlockHeader& h = HeaderOf(jobs);
        // Records of jobs that never ran still hold their references.
        for (uint32_t i = 0; i < h.count; ++i)
        {
            if (h.trails)
            {
                TrailRecord& t = reinterpret_cast<TrailRecord*>(h.records)[i];
                // Storage is null here once the trail job has run, so its reference is not given
                // back twice.
                if (t.storage != nullptr)
                    ReleaseParticleData(t.storage, t.modules);
                continue;
            }
            ParticleGeometryJobRecord& r = h.records[i];
            ReleaseMeshParticleBatches(r.meshBatches);
            if (r.storage != nullptr)
                ReleaseParticleData(r.storage, r.modules);
            r.~ParticleGeometryJobRecord();
        }
        ::operator delete(&h, std::align_val_t(64));
    }

    void ParticleGeometryJob(void* jobs, unsigned index)
    {
        DynamicGeometryJob& request = static_cast<DynamicGeometryJob*>(jobs)[index];
        ParticleGeometryJobRecord& r = HeaderOf(jobs).records[index];
        if (request.vertices == nullptr && request.indices == nullptr)
            return; // no buffer space: the references go with the block
        RunParticleGeometryJob(request, r);
    }

    void ParticleTrailGeometryJob(void* jobs, unsigned index)
    {
        DynamicGeometryJob& request = static_cast<DynamicGeometryJob*>(jobs)[index];
        TrailRecord& t = reinterpret_cast<TrailRecord*>(HeaderOf(jobs).records)[index];
        // Leaving storage set on this path hands the release over to FreeParticleJobData.
        if (request.vertices == nullptr)
            return;
        if (s_Trails.write != nullptr)
            s_Trails.write(request.vertices, uint32_t(request.vertexCount), t.storage, t.modules, t.job);
        ReleaseParticleData(t.storage, t.modules);
        // Marks the reference as returned; the block is freed later and checks this pointer.
        t.storage = nullptr;
    }

    // Hands a block to the device (or frees it without one); every renderer
    // of the block gets the chunk, the module the jobs' fence.
    void ScheduleJobBlock(DynamicGeometryJob* jobs, uint32_t count, GeometryForEachFunc job, int topology,
        const std::vector<ParticleSystemRenderer*>& renderers, DynamicVBOChunkHandle ParticleSystemRenderData::*chunkField,
        JobFence ActiveParticleSystems::*fenceField)
    {
        GfxDevice* device = GetGfxDevice();
        // A block that does not reach the device must be freed here, along with the references its
        // records hold.
        if (count == 0 || device == nullptr)
        {
            FreeParticleJobData(jobs);
            return;
        }
        DynamicVBOChunkHandle chunk;
        // From this call on the block belongs to the device's jobs, with FreeParticleJobData
        // passed along to free it.
        JobFence fence = device->ScheduleDynamicGeometryJobs(job, &FreeParticleJobData, nullptr, jobs, int(count), topology, chunk);
        // The member pointers let particles and trails share this function while storing their
        // chunk and fence in different fields.
        for (ParticleSystemRenderer* r : renderers)
            r->GetRenderData().*chunkField = chunk;
        if (ActiveParticleSystems* active = GetActiveParticleSystems())
            active->*fenceField = fence;
    }

    ParticleSystem* SystemOf(ParticleSystemRenderer& r)
    {
        GameObject* go = r.GetGameObjectPtr();
        return go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
    }

    float ViewportWidthAtNear(Camera& camera)
    {
        // Takes the world-space distance between the left and right edges of the camera's
        // rectangle, at half height on the near plane. The particle size limits are fractions of
        // this width.
        const Rectf rect = camera.GetCameraRect();
        const float y = rect.y + rect.height * 0.5f;
        const Vector3f left = camera.ScreenToWorldPoint(Vector3f(rect.x, y, camera.GetNear()));
        const Vector3f right = camera.ScreenToWorldPoint(Vector3f(rect.x + rect.width, y, camera.GetNear()));
        return Magnitude(right - left);
    }

    // One stride's systems: one device call with its own chunk and shared quad indices.
    struct StrideGroup
    {
        uint32_t stride;
        // The two lists run in parallel: entry i of one belongs to entry i of the other.
        std::vector<ParticleSystemRenderer*> renderers;
        std::vector<ParticleSystem*> systems;
    };

    void ScheduleGroup(StrideGroup& g, Camera& camera, const Matrix4x4f& view, float viewportWidth)
    {
        const size_t n = g.renderers.size();
        // One slot more than there are systems, for the shared quad index request that may follow
        // them.
        DynamicGeometryJob* jobs = AllocateJobBlock(n + 1, false);
        ParticleGeometryJobRecord* records = HeaderOf(jobs).records;
        std::vector<ParticleSystemRenderer*> placed;
        uint64_t vertexBytes = 0, indexBytes = 0;
        uint32_t quads = 0;
        uint32_t j = 0;
        for (size_t i = 0; i < n; ++i)
        {
            ParticleSystemRenderer& renderer = *g.renderers[i];
            ParticleSystem& system = *g.systems[i];
            ParticleSystemRenderData& data = renderer.GetRenderData();
            ParticleStorage& storage = system.GetParticles();
            ParticleGeometryJobRecord& r = records[j];
            r.storage = nullptr;
            SetupGeometryJobRecord(renderer, system, camera, view, r, viewportWidth);
            // The job works on this copy of the settings, so the alignment change below does not
            // touch the renderer's own.
            r.settings = renderer.GetSettings();
            r.meshBatches = MeshParticleBatches();
            if (system.GetModules().shape.enabled && system.GetModules().shape.alignToDirection)
                r.settings.renderAlignment = kParticleAlignToLocal;
            const uint32_t count = uint32_t(data.particleCount);
            // Rounds up to a whole vertex: byte 100 with a stride of 24 becomes 120. The value
            // stored in firstVertex is in bytes, despite its name.
            const uint64_t offset = (vertexBytes + g.stride - 1) / g.stride * g.stride;
            data.firstVertex = int32_t(offset);
            DynamicGeometryJob& request = jobs[j];
            request.stride = int32_t(g.stride);
            if (r.settings.renderMode == kParticleRenderMeshInstance)
            {
                BuildMeshParticleBatches(r.settings, renderer, storage, r.meshBatches);
                const MeshParticleBatches& b = r.meshBatches;
                // The last batch's ends are the totals for the system, and so the size of its
                // request.
                const uint32_t last = b.batchCount > 0 ? b.batchCount - 1u : 0u;
                request.vertexCount = b.batchCount > 0 ? int32_t(b.vertexEnd[last]) : 0;
                request.indexCount = b.batchCount > 0 ? int32_t(b.indexEnd[last]) : 0;
                data.firstIndex = int32_t(indexBytes);
                data.worldMatrix = r.particleToWorld;
                if (system.GetMainSettings().moveWithTransform != kSimulationSpaceWorld)
                    r.flags |= kParticleJobLocalSpace;
                else
                    r.flags &= ~uint32_t(kParticleJobLocalSpace);
                // The draw gets a copy of the batch ends. Its mesh pointers are cleared because
                // the single reference belongs to the job's record.
                data.meshBatches = b;
                for (MeshParticleBatches::MeshEntry& e : data.meshBatches.meshes)
                    e.shared = nullptr; // the draw needs only the ends
                vertexBytes = offset + uint64_t(request.vertexCount) * g.stride;
                indexBytes += uint64_t(request.indexCount) * 2;
            }
            else
            {
                // Quads are reserved in multiples of four: five particles give eight quads and 32
                // vertices.
                const uint32_t q = uint32_t(RoundUpToFour(count));
                quads = std::max(quads, q);
                request.vertexCount = int32_t(4 * q);
                request.indexCount = 0;
                data.firstIndex = 0;
                vertexBytes = offset + uint64_t(4 * q) * g.stride;
            }
            // Keeps the particle data alive until the job, or the freeing of the block, gives the
            // reference back.
            storage.AddReference();
            r.storage = &storage;
            r.modules = &system.GetModules();
            placed.push_back(&renderer);
            ++j;
        }
        // One index list, sized for the largest quad system, serves them all, since its indices
        // count from each system's own first vertex. It follows the mesh indices, so its offset is
        // known just now, after the loop.
        if (quads > 0)
        {
            for (ParticleSystemRenderer* renderer : placed)
                if (renderer->GetRenderData().meshBatches.meshCount == 0)
                    renderer->GetRenderData().firstIndex = int32_t(indexBytes);
            DynamicGeometryJob& request = jobs[j];
            request.vertexCount = 0;
            // Capped so that the vertex numbers fit 16-bit indices; eight quads take 48.
            request.indexCount = int32_t(std::min(quads, kMaxSharedParticleQuads) * 6);
            request.stride = 1;
            // The null storage is what makes RunParticleGeometryJob write the shared indices.
            records[j].storage = nullptr;
            records[j].modules = nullptr;
            ++j;
        }
        // The header must hold the number of records in use, because freeing the block walks that
        // many.
        HeaderOf(jobs).count = j;
        ScheduleJobBlock(jobs, j, &ParticleGeometryJob, kPrimitiveTriangles, placed, &ParticleSystemRenderData::particleChunk,
            &ActiveParticleSystems::particleRenderJobFence);
    }
}

uint32_t GetParticleTrailVertexCount(ParticleSystem& system)
{
    // The cap keeps the size in bytes, at 24 per vertex, within 32 bits.
    return uint32_t(std::min<uint64_t>(system.GetModules().trail.vertexEstimate, UINT32_MAX / 24));
}

void WriteParticleTrails(void* vertices, uint32_t vertexCount, ParticleStorage* storage, ParticleSystemModuleSet* modules,
    const ParticleTrailJobRecord& record)
{
    WriteParticleTrailVertices(static_cast<LineBuilderVertex*>(vertices), vertexCount, *storage, *modules, record);
}

void SetParticleTrailGeometry(const ParticleTrailGeometry& trails)
{
    s_Trails = trails;
}

void ScheduleParticleGeometryJobs(BaseRenderer* const* renderers, size_t count, Camera* camera, const Matrix4x4f& view)
{
    if (camera == nullptr)
        return;
    const float viewportWidth = ViewportWidthAtNear(*camera);
    std::vector<StrideGroup> groups;
    std::vector<ParticleSystemRenderer*> trailRenderers;
    std::vector<ParticleSystem*> trailSystems;
    std::vector<uint32_t> trailCounts;
    for (size_t i = 0; i < count; ++i)
    {
        if (renderers[i] == nullptr || renderers[i]->GetRendererType() != kRendererParticle)
            continue;
        ParticleSystemRenderer& renderer = static_cast<ParticleSystemRenderer&>(static_cast<Renderer&>(*renderers[i]));
        ParticleSystemRenderData& data = renderer.GetRenderData();
        ParticleSystem* system = SystemOf(renderer);
        size_t particles = 0;
        if (system != nullptr)
        {
            // The system's jobs are synchronised before its particles are counted, because the
            // buffer sizes follow from this count.
            system->SyncJobs(false);
            particles = system->GetParticleCount();
        }
        data.particleCount = int32_t(particles);
        // Results of the previous call are cleared before any of the early exits below, so a
        // system that is skipped does not keep an old chunk.
        data.particleChunk = DynamicVBOChunkHandle();
        data.trailChunk = DynamicVBOChunkHandle();
        data.trailVertexCount = 0;
        data.renderMode = renderer.GetRenderMode();
        // The layout has to be current before the stride and format are read from it.
        if (particles != 0)
            renderer.UpdateVertexStreamLayout();
        data.vertexStride = renderer.GetSettings().vertexStride;
        data.vertexFormat = renderer.GetVertexFormat();
        data.meshBatches.meshCount = 0;
        data.meshBatches.batchCount = 0;
        data.oddNegativeScale = 0;
        if (system != nullptr)
        {
            const Vector3f& s = system->GetRunState().worldScale;
            // An odd number of negative axes mirrors the geometry and reverses its winding: a
            // scale of (-1, 1, 1) gives 1, and (-1, -1, 1) gives 0.
            data.oddNegativeScale = uint8_t(((s.x < 0) + (s.y < 0) + (s.z < 0)) & 1);
        }
        if (particles == 0)
            continue;
        const ParticleRendererSettings& settings = renderer.GetSettings();
        if (settings.renderMode == kParticleRenderMeshInstance && (settings.meshes[0] == nullptr || settings.meshes[0]->GetVertexCount() == 0))
            continue;

        // Trails are collected before the render mode is tested, so a renderer whose particles are
        // hidden can still draw its trails.
        const uint32_t trailVertices = system->GetModules().trail.enabled && s_Trails.vertexCount != nullptr ? s_Trails.vertexCount(*system) : 0;
        if (trailVertices != 0)
        {
            trailRenderers.push_back(&renderer);
            trailSystems.push_back(system);
            trailCounts.push_back(trailVertices);
        }
        if (settings.renderMode == kParticleRenderHidden || settings.renderMode > kParticleRenderMeshInstance || data.vertexStride == 0)
            continue;
        // Systems with equal strides share a group, because a device call's chunk holds vertices
        // of one size.
        auto g = std::find_if(groups.begin(), groups.end(), [&](const StrideGroup& x) { return x.stride == uint32_t(data.vertexStride); });
        if (g == groups.end())
            g = groups.insert(groups.end(), StrideGroup{ uint32_t(data.vertexStride), {}, {} });
        g->renderers.push_back(&renderer);
        g->systems.push_back(system);
    }
    for (StrideGroup& g : groups)
        ScheduleGroup(g, *camera, view, viewportWidth);

    if (trailRenderers.empty())
        return;
    const size_t n = trailRenderers.size();
    DynamicGeometryJob* jobs = AllocateJobBlock(n, true);
    TrailRecord* records = reinterpret_cast<TrailRecord*>(HeaderOf(jobs).records);
    uint64_t bytes = 0;
    for (size_t k = 0; k < n; ++k)
    {
        ParticleStorage& storage = trailSystems[k]->GetParticles();
        storage.AddReference();
        ParticleSystem& system = *trailSystems[k];
        const ParticleSystemRunState& state = system.GetRunState();
        const bool world = system.GetMainSettings().moveWithTransform == kSimulationSpaceWorld;
        ParticleTrailJobRecord job;
        job.localToWorld = state.emitterMatrix;
        job.worldScale = state.worldScale;
        job.sizeAffectsWidth = system.GetModules().trail.sizeAffectsWidth;
        job.inheritParticleColor = system.GetModules().trail.inheritParticleColor;
        job.meshRenderer = trailRenderers[k]->GetSettings().renderMode == kParticleRenderMeshInstance;
        // Marks trails whose points are in world space although the system's particles are not.
        job.worldPointsForLocalSystem = system.GetModules().trail.worldSpace && !world;
        // World-space points need the view alone; the others pass through the emitter matrix
        // first.
        if (world || job.worldPointsForLocalSystem)
            job.pointToCamera = view;
        else
            MultiplyMatrices3x4(view, state.emitterMatrix, job.pointToCamera);
        if (!InvertMatrix4x4Full(view, job.inverseView))
            job.inverseView.SetIdentity();
        records[k] = TrailRecord{ &storage, &system.GetModules(), job };
        jobs[k].vertexCount = int32_t(trailCounts[k]);
        // Trails are drawn as triangle strips straight from the vertices, without indices.
        jobs[k].indexCount = 0;
        jobs[k].stride = 24;
        ParticleSystemRenderData& data = trailRenderers[k]->GetRenderData();
        data.trailVertexCount = int32_t(trailCounts[k]);
        // This is a byte offset too: after a trail of 10 vertices the next one starts at 240.
        data.trailFirstVertex = int32_t(bytes);
        bytes += uint64_t(trailCounts[k]) * 24;
    }
    ScheduleJobBlock(jobs, uint32_t(n), &ParticleTrailGeometryJob, kPrimitiveTriangleStrip, trailRenderers, &ParticleSystemRenderData::trailChunk,
        &ActiveParticleSystems::trailRenderJobFence);
}
