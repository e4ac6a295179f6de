/*
 * Checks how a mesh filter feeds the mesh renderer on the same game object. The filter is given a
 * mesh by instance ID and pushes the mesh and its bounds into the renderer, which then yields
 * render nodes for drawing. The tests build small triangle meshes, hand them to the filter and
 * look at the renderer's state. Static batch info sits on the renderer, and whether it survives
 * depends on how the mesh changes. The tests destroy their own meshes; the fixture destroys the
 * filter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "tests/Runtime/Renderers/RendererTestSupport.h"

// The attribute keeps this otherwise unread pointer in the object file, and with it the reference
// to gMeshClass that makes the linker bring in its definition.
[[gnu::used]] static ModuleClassRegistrar* const kMeshRegistrar = &gMeshClass;

namespace
{
    // Puts one right triangle per sub-mesh in the z = 0 plane, 10 units apart along x: with size
    // 1, sub-mesh 2 spans x 20 to 21. The caller has to destroy the mesh.
    Mesh* MakeMesh(const char* name, float size, int subMeshes = 1)
    {
        StartObjectModel();
        Mesh* m = RendererOnObject<MeshRenderer>::Make<Mesh>();
        m->SetName(name);
        std::vector<Vector3f> positions;
        for (int i = 0; i < subMeshes; ++i)
        {
            const float x = float(i) * 10.0f;
            positions.push_back(Vector3f(x, 0, 0));
            positions.push_back(Vector3f(x + size, 0, 0));
            positions.push_back(Vector3f(x, size, 0));
        }
        m->SetVertices(positions.data(), uint32_t(positions.size()));
        m->SetSubMeshCount(uint32_t(subMeshes), false);
        for (int i = 0; i < subMeshes; ++i)
        {
            const uint32_t tri[3] = { uint32_t(3 * i), uint32_t(3 * i + 1), uint32_t(3 * i + 2) };
            m->SetIndices(tri, 3, uint32_t(i), kPrimitiveTriangles, 0);
        }
        m->RecalculateBounds();
        return m;
    }

    struct FilterAndRenderer : RendererOnObject<MeshRenderer>
    {
        FilterAndRenderer()
        {
            filter = Make<MeshFilter>();
            // The filter reaches the renderer through their common game object, so it has to be
            // attached before a test assigns a mesh.
            go->AppendComponent(*filter);
        }
        // This body runs before the base class's destructor, so the filter goes while the base's
        // objects still exist.
        ~FilterAndRenderer() { Object::DestroySingle(filter); }
        MeshFilter* filter;
    };
}

TEST(MeshRenderer, TheFilterPushesItsMeshAndBounds)
{
    FilterAndRenderer o;
    Mesh* mesh = MakeMesh("Quad", 2);
    o.filter->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(o.renderer->GetSharedMesh(), mesh->GetInstanceID());
    EXPECT_EQ(o.renderer->GetCachedMesh(), mesh);
    EXPECT_EQ(o.renderer->m_LocalAABB.m_Extent, Vector3f(1, 1, 0));
    // A null mesh leaves zero bounds.
    o.filter->SetSharedMesh(0);
    EXPECT_EQ(o.renderer->GetCachedMesh(), nullptr);
    EXPECT_EQ(o.renderer->m_LocalAABB.m_Extent, Vector3f(0, 0, 0));
    Object::DestroySingle(mesh);
}

TEST(MeshRenderer, GetMeshHandsOutOneInstanceCopyAndKeepsTheBatch)
{
    FilterAndRenderer o;
    Mesh* shared = MakeMesh("Rock", 1, 3);
    o.filter->SetSharedMesh(shared->GetInstanceID());
    o.renderer->SetMaterialCount(3);
    // Set after the shared mesh, because replacing one mesh by another clears the batch info.
    // GetMesh also swaps the mesh, for a copy with the same sub-meshes, and there the range must
    // stay.
    o.renderer->SetStaticBatchInfo(1, 2);
    Mesh* copy = o.filter->GetMesh();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, shared);
    EXPECT_STREQ(copy->GetName(), "Rock Instance");
    EXPECT_EQ(o.filter->GetSharedMeshID(), copy->GetInstanceID());
    EXPECT_EQ(o.renderer->GetSharedMesh(), copy->GetInstanceID());
    EXPECT_EQ(o.renderer->GetStaticBatchInfo().firstSubMesh, 1);
    EXPECT_EQ(o.renderer->GetStaticBatchInfo().subMeshCount, 2);
    // Asked again, the same copy.
    EXPECT_EQ(o.filter->GetMesh(), copy);
    Object::DestroySingle(copy);
    Object::DestroySingle(shared);
}

TEST(MeshRenderer, ANewMeshEndsStaticBatchingButTheFirstDoesNot)
{
    FilterAndRenderer o;
    Mesh* a = MakeMesh("A", 1, 3);
    Mesh* b = MakeMesh("B", 1);
    o.renderer->SetMaterialCount(3);
    o.renderer->SetStaticBatchInfo(1, 2);
    o.filter->SetSharedMesh(a->GetInstanceID());
    EXPECT_EQ(o.renderer->GetStaticBatchInfo().subMeshCount, 2);
    // Sub-meshes 1 and 2 sit at x 10..11 and 20..21.
    EXPECT_EQ(o.renderer->m_LocalAABB.m_Center.x, 15.5f);
    // The box covers the batch's sub-meshes alone, x 10 to 21, half of which is 5.5. The whole
    // mesh would start at x 0 and have its centre at 10.5.
    EXPECT_EQ(o.renderer->m_LocalAABB.m_Extent.x, 5.5f);
    EXPECT_EQ(o.renderer->GetStaticBatchIndex(), a->GetInstanceID());
    o.filter->SetSharedMesh(b->GetInstanceID());
    EXPECT_EQ(o.renderer->GetStaticBatchInfo().subMeshCount, 0);
    Object::DestroySingle(a);
    Object::DestroySingle(b);
}

TEST(MeshRenderer, DestroyingTheFilterEmptiesTheRenderer)
{
    FilterAndRenderer o;
    Mesh* mesh = MakeMesh("M", 1);
    o.filter->SetSharedMesh(mesh->GetInstanceID());
    o.filter->WillDestroyComponent();
    EXPECT_EQ(o.renderer->GetSharedMesh(), 0);
    EXPECT_EQ(o.renderer->GetCachedMesh(), nullptr);
    Object::DestroySingle(mesh);
}

TEST(MeshRenderer, ADeletedMeshIsForgotten)
{
    FilterAndRenderer o;
    Mesh* mesh = MakeMesh("M", 1);
    o.filter->SetSharedMesh(mesh->GetInstanceID());
    ASSERT_EQ(o.renderer->GetCachedMesh(), mesh);
    Object::DestroySingle(mesh);
    EXPECT_EQ(o.renderer->GetCachedMesh(), nullptr);
    EXPECT_EQ(o.renderer->m_LocalAABB.m_Extent, Vector3f(0, 0, 0));
}

TEST(MeshRenderer, NodesCarryTheMeshAndRenderersWithoutOneGiveNone)
{
    FilterAndRenderer withMesh, withoutMesh;
    Mesh* mesh = MakeMesh("Quad", 2);
    withMesh.filter->SetSharedMesh(mesh->GetInstanceID());
    RenderNodeQueue queue;
    // The renderer without a mesh comes first, so finding the other one at index 0 shows that a
    // skipped renderer leaves no gap.
    BuildNodesOf(queue, { withoutMesh.renderer, withMesh.renderer });
    ASSERT_EQ(queue.GetSize(), 1u);
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(node.renderer, withMesh.renderer);
    EXPECT_EQ(node.meshID, mesh->GetMeshID());
    ASSERT_NE(node.GetMeshDrawData(), nullptr);
    EXPECT_EQ(node.GetMeshDrawData()->mesh, mesh);
    EXPECT_NE(node.drawCallback, nullptr);
    EXPECT_EQ(node.batchFlags, uint32_t(kBatchNodeBatchable | kBatchNodeNotStaticBatched));
    queue.Cleanup();

    // One node for one renderer: none without a mesh.
    EXPECT_EQ(SingleRenderNode(*withoutMesh.renderer).index, -1);
    const SingleRenderNode single(*withMesh.renderer);
    ASSERT_EQ(single.index, 0);
    EXPECT_EQ(single.Node().meshID, mesh->GetMeshID());
    EXPECT_EQ(single.Node().batchFlags, 0u);
    Object::DestroySingle(mesh);
}
