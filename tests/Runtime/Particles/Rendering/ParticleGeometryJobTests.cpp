// The per-camera preparation: buffer requests and offsets of quad systems
// and their shared quad indices, mesh batches and their limit, the flip of
// the winding, trails without particles, a system destroyed while its job
// holds its particles, and the draws of the render nodes.
#include <gtest/gtest.h>

#include <cstring>
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "tests/Runtime/Particles/Rendering/ParticleRendererTestSupport.h"
#include "tests/Runtime/Renderers/RendererTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
namespace geometry_tests
{
    // The camera's visible particle renderers handed to the per-camera callback.
    struct ParticleCamera
    {
        ParticleCamera()
        {
            // ParticleObject starts the object model too, so this call has to tolerate being
            // repeated within one test.
            StartObjectModel();
            go = &CreateGameObject("camera", "Transform", "Camera", nullptr);
            camera = go->QueryComponent<Camera>();
            camera->SetOrthographic(true);
        }
        ~ParticleCamera() { DestroyObjectChecked(go); }
        // Invokes the callback for visible particle renderers directly, with no culling or render
        // loop, so the test alone decides which systems are prepared, and in what order. Geometry
        // is written by jobs: chunk contents may be read only after FinishDynamicGeometryJobs.
        void Prepare(std::initializer_list<ParticleSystemRenderer*> renderers)
        {
            // The elements of an initializer_list are const, while the callback is given a plain
            // array of BaseRenderer pointers, hence the converting copy.
            std::vector<BaseRenderer*> list(renderers.begin(), renderers.end());
            GlobalCallbacks::Get().visibleRenderers[kRendererParticle].Invoke(list.data(), list.size(), camera, Matrix4x4f::identity);
        }
        GameObject* go;
        Camera* camera;
    };

    // The trail hooks are plain function pointers and carry no state, so the count lives here; a
    // test that reads it must zero it first.
    uint32_t s_TrailWrites = 0;
    uint32_t TrailVertices(ParticleSystem&) { return 6; }
    // Clears 24 bytes a vertex, so the 6 vertices reported by TrailVertices take 144 bytes.
    void WriteTrail(void* vertices, uint32_t count, ParticleStorage*, ParticleSystemModuleSet*, const ParticleTrailJobRecord&)
    {
        std::memset(vertices, 0, size_t(count) * 24);
        ++s_TrailWrites;
    }
}
}

using namespace geometry_tests;

// Vertex space is reserved in whole groups of four particles: 10 round up to 12 (48 vertices) and
// 3 to 4 (16 vertices). Both systems can read one index list because the pattern of a quad list is
// the same from its first quad on.
TEST(ParticleGeometryJobs, QuadSystemsShareOneChunkAndOneIndexList)
{
    // Declared first so that it is destroyed last, after the camera and the particle objects; its
    // destructor finishes remaining jobs before the device is unset.
    ParticleDeviceScope scope;
    ParticleCamera camera;
    ParticleObject a(10), b(3);
    camera.Prepare({ a.renderer, b.renderer });
    scope.device.FinishDynamicGeometryJobs();

    const ParticleSystemRenderData& da = a.renderer->GetRenderData();
    const ParticleSystemRenderData& db = b.renderer->GetRenderData();
    ASSERT_EQ(scope.device.Vbo().chunks.size(), 1u);
    const RecordingDynamicVBO::Chunk& chunk = scope.device.Vbo().chunks[0];
    // 48 and 16 vertices, then one list of 12 quads.
    EXPECT_EQ(chunk.maxVertices, 64u);
    // 12 quads of 6 indices, enough for the larger system; separate lists would have taken 16
    // quads, or 96 indices.
    EXPECT_EQ(chunk.maxIndices, 72u);
    EXPECT_EQ(da.particleChunk.id, db.particleChunk.id);
    EXPECT_EQ(da.firstVertex, 0);
    // Offsets are in bytes: the second system starts after 48 vertices of 36 bytes, at 1728.
    EXPECT_EQ(db.firstVertex, 48 * 36);
    EXPECT_EQ(da.firstIndex, 0);
    EXPECT_EQ(db.firstIndex, 0);
    // The real count, not the 12 that space was reserved for.
    EXPECT_EQ(da.particleCount, 10);
    EXPECT_EQ(da.vertexStride, 36);
    const uint16_t expected[12] = { 0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7 };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(chunk.indices[size_t(i)], expected[i]) << i;
    // The first particle of the second system sits at x = 0, the tenth of the first at x = 9.
    float x = 0.0f;
    // Byte 1296 is the first corner of the tenth quad. A particle of size 1 centred on x = 9 has
    // its left edge below 9.
    std::memcpy(&x, chunk.vertices.data() + 9 * 4 * 36, 4);
    EXPECT_LT(x, 9.0f);
}

TEST(ParticleGeometryJobs, MeshParticlesAreCutIntoBatchesBelow65535Vertices)
{
    // One particle more than a batch can hold: 65535 / 24 rounds down to 2730.
    ParticleObject o(2731);
    Mesh* mesh = MakeParticleMesh(24, 36);
    o.renderer->SetMeshReference(0, mesh->GetInstanceID());
    o.renderer->UpdateCachedMeshes();
    MeshParticleBatches b;
    BuildMeshParticleBatches(o.renderer->GetSettings(), *o.renderer, o.system->GetParticles(), b);
    ASSERT_EQ(b.batchCount, 2);
    EXPECT_EQ(b.meshCount, 1);
    // The ends are running totals, not sizes: batch 0 stops at 2730 x 24 = 65520 vertices and 2730
    // x 36 = 98280 indices, and batch 1 adds a single instance of 24 and 36 to these.
    EXPECT_EQ(b.particleEnd[0], 2730u);
    EXPECT_EQ(b.vertexEnd[0], 65520u);
    EXPECT_EQ(b.indexEnd[0], 98280u);
    EXPECT_EQ(b.particleEnd[1], 2731u);
    EXPECT_EQ(b.vertexEnd[1], 65544u);
    EXPECT_EQ(b.indexEnd[1], 98316u);
    // The same object is filled again below, so what the first build holds is released first.
    ReleaseMeshParticleBatches(b);

    // Past eight batches: one warning, eight batches kept.
    o.SetParticles(22000);
    ConsoleCapture capture;
    BuildMeshParticleBatches(o.renderer->GetSettings(), *o.renderer, o.system->GetParticles(), b);
    // 22000 particles would need a ninth batch, as eight hold at most 8 x 2730 = 21840. The limit
    // in the warning is 8 x 65535, and 528000 is 22000 x 24.
    EXPECT_EQ(b.batchCount, 8);
    EXPECT_EQ(capture.Count("Mesh particle system has too many vertices - some particles will be ignored (528000 exceeds limit of 524280)"), 1u);
    ReleaseMeshParticleBatches(b);
    DestroyObjectChecked(mesh);
}

TEST(ParticleGeometryJobs, AMeshIndexingPastItsVerticesIsSkipped)
{
    ParticleObject o(4);
    Mesh* mesh = MakeParticleMesh(4, 6);
    o.renderer->SetMeshReference(0, mesh->GetInstanceID());
    o.renderer->UpdateCachedMeshes();
    // The vertices are 0 to 3, so 4 is the first index out of range. It is written after the mesh
    // was cached, so the mesh is valid when cached and has to be rejected when the batches are
    // built.
    mesh->GetWritableSharedMeshData().GetIndices()[2] = 4;
    MeshParticleBatches b;
    BuildMeshParticleBatches(o.renderer->GetSettings(), *o.renderer, o.system->GetParticles(), b);
    EXPECT_EQ(b.meshCount, 0);
    EXPECT_EQ(b.batchCount, 0);
    DestroyObjectChecked(mesh);
}

TEST(ParticleGeometryJobs, MeshSystemWritesInstancesAndIndices)
{
    ParticleDeviceScope scope;
    ParticleCamera camera;
    ParticleObject o(3);
    Mesh* mesh = MakeParticleMesh(4, 6);
    o.renderer->SetMeshReference(0, mesh->GetInstanceID());
    o.renderer->UpdateCachedMeshes();
    o.renderer->GetSettingsForWrite().renderMode = kParticleRenderMeshInstance;
    camera.Prepare({ o.renderer });
    scope.device.FinishDynamicGeometryJobs();
    const ParticleSystemRenderData& d = o.renderer->GetRenderData();
    ASSERT_EQ(scope.device.Vbo().chunks.size(), 1u);
    const RecordingDynamicVBO::Chunk& chunk = scope.device.Vbo().chunks[0];
    EXPECT_EQ(d.meshBatches.batchCount, 1);
    // Three instances of 6 indices each; unlike quads, mesh instances are not rounded up to four.
    EXPECT_EQ(chunk.maxIndices, 18u);
    // The second instance's indices follow its own vertices.
    EXPECT_EQ(chunk.indices[6], 4 + mesh->GetSharedMeshData().GetIndices()[0]);
    DestroyObjectChecked(mesh);
}

// Mirroring on one axis reverses the winding and a second mirroring restores it, so only an odd
// number of negative axes sets the flag.
TEST(ParticleGeometryJobs, OddNegativeScaleFlipsTheWinding)
{
    ParticleDeviceScope scope;
    ParticleCamera camera;
    struct Case
    {
        Vector3f scale;
        uint8_t flip;
    };
    for (const Case& c : { Case{ Vector3f(-1, 1, 1), 1 }, Case{ Vector3f(-1, -1, 1), 0 }, Case{ Vector3f(1, 1, 1), 0 } })
    {
        ParticleObject o(1);
        o.system->GetRunState().worldScale = c.scale;
        camera.Prepare({ o.renderer });
        // Read before the jobs are finished, so the preparation itself has to set the flag.
        EXPECT_EQ(o.renderer->GetRenderData().oddNegativeScale, c.flip) << c.scale.x << " " << c.scale.y;
        scope.device.FinishDynamicGeometryJobs();
    }
}

TEST(ParticleGeometryJobs, HiddenSystemWithTrailsGetsATrailJobOnly)
{
    ParticleDeviceScope scope;
    ParticleCamera camera;
    ParticleTrailGeometry trails;
    trails.vertexCount = &TrailVertices;
    trails.write = &WriteTrail;
    // The hooks are set globally and outlast this test, so they are put back to empty below, but
    // only after the jobs that call them have finished.
    SetParticleTrailGeometry(trails);
    s_TrailWrites = 0;
    ParticleObject o(5);
    o.renderer->GetSettingsForWrite().renderMode = kParticleRenderHidden;
    o.system->GetModules().trail.enabled = true;
    camera.Prepare({ o.renderer });
    scope.device.FinishDynamicGeometryJobs();
    SetParticleTrailGeometry(ParticleTrailGeometry());
    const ParticleSystemRenderData& d = o.renderer->GetRenderData();
    EXPECT_FALSE(d.particleChunk.IsValid());
    EXPECT_TRUE(d.trailChunk.IsValid());
    EXPECT_EQ(d.trailVertexCount, 6);
    ASSERT_EQ(scope.device.Vbo().chunks.size(), 1u);
    EXPECT_EQ(scope.device.Vbo().chunks[0].topology, int(kPrimitiveTriangleStrip));
    EXPECT_EQ(s_TrailWrites, 1u);
}

// The job holds its own count on the particles: whoever drops the last frees them, once.
TEST(ParticleGeometryJobs, ASystemDestroyedWhileItsJobRunsIsFreedOnce)
{
    ParticleDeviceScope scope;
    ParticleCamera camera;
    ParticleObject o(1000);
    // This reference must not be used once the system is destroyed and its job finished, as the
    // storage may then be freed.
    ParticleStorage& storage = o.system->GetParticles();
    camera.Prepare({ o.renderer });
    // Not an exact count: the job may already have run and dropped its share.
    EXPECT_GE(storage.GetReferenceCount(), 1);
    o.Destroy();
    scope.device.FinishDynamicGeometryJobs();
    EXPECT_EQ(scope.device.Vbo().chunks.size(), 1u);
}

// 16384 quads have 65536 vertices, the most that 16-bit indices (0 to 65535) can address. Each
// piece therefore reuses the index list from its start and moves only the base vertex: 0, 65536,
// 131072.
TEST(ParticleGeometryJobs, QuadNodesDrawInPiecesOf16384Particles)
{
    ParticleDeviceScope scope;
    ParticleCamera camera;
    ParticleObject o(40000);
    camera.Prepare({ o.renderer });
    RenderNodeQueue queue;
    BuildNodesOf(queue, { o.renderer });
    ASSERT_EQ(queue.GetSize(), 1u);
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(node.batchWord, 0u);
    const RenderNodeSubMeshPair item{ 0, 0 };
    // Called by hand in place of the render loop, with one item that refers to node 0.
    node.batchDrawCallback(queue, &item, 1, nullptr, 0);
    ASSERT_EQ(scope.device.Vbo().draws.size(), 1u);
    const std::vector<DrawBuffersRange>& ranges = scope.device.Vbo().draws[0].ranges;
    ASSERT_EQ(ranges.size(), 3u);
    // 40000 - 2 x 16384 leaves 7232 for the last piece.
    const int32_t pieces[3] = { 16384, 16384, 7232 };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ranges[size_t(i)].indexCount, 6 * pieces[i]) << i;
        EXPECT_EQ(ranges[size_t(i)].vertexCount, 4 * pieces[i]) << i;
        EXPECT_EQ(ranges[size_t(i)].baseVertex, 4 * 16384 * i) << i;
        EXPECT_EQ(ranges[size_t(i)].firstIndexByte, 0) << i;
    }
}

// Both systems still get a node; it is the draw callback that has to drop them, one for its render
// mode and the other for having no particles.
TEST(ParticleGeometryJobs, NothingToDrawMakesNoDrawCall)
{
    ParticleDeviceScope scope;
    ParticleCamera camera;
    ParticleObject hidden(10), empty(0);
    hidden.renderer->GetSettingsForWrite().renderMode = kParticleRenderHidden;
    camera.Prepare({ hidden.renderer, empty.renderer });
    RenderNodeQueue queue;
    BuildNodesOf(queue, { hidden.renderer, empty.renderer });
    ASSERT_EQ(queue.GetSize(), 2u);
    const RenderNodeSubMeshPair items[2] = { { 0, 0 }, { 1, 0 } };
    // One call takes both items, so a batch in which nothing is drawable must not issue an empty
    // draw.
    queue.GetNode(0).batchDrawCallback(queue, items, 2, nullptr, 0);
    EXPECT_TRUE(scope.device.Vbo().draws.empty());
}
