/*
 * Checks how renderers become render nodes: filling one node from a renderer, carving node memory
 * out of pages, closing the gaps that jobs leave, and the whole build from visibility lists.
 * NodeRenderer supplies a fixed layer and no materials, so the values seen in a node come from
 * fields a test sets or from defaults. The tests work up from a single node filled by hand to
 * BuildRenderNodes over 400 renderers.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"

namespace
{
    class NodeRenderer : public BaseRenderer
    {
    public:
        explicit NodeRenderer(int type = 2) : BaseRenderer(type) {}
        int GetLayer() const override { return 7; }
        int GetMaterialCount() const override { return materials; }
        int32_t GetMaterialID(int) const override { return 0; }
        int materials = 0;
    };
}

TEST(RenderNode, CommonFillCopiesTheHeadAndHoldsTheSheet)
{
    NodeRenderer r;
    r.m_WorldMatrix.SetTranslate(Vector3f(1, 2, 3));
    r.m_SortingKey = 0x80000000u;
    ShaderPropertySheet* sheet = new ShaderPropertySheet();
    sheet->SetFloat(FastPropertyName("_Test").index, 2.0f);
    // The hashes are computed before the node is filled, because the node takes a copy of the
    // content hash at that moment.
    sheet->ComputeHashes();
    r.m_CustomProperties = sheet;
    RenderNodeQueue queue;
    const uint32_t index = queue.AppendNodeIndex();
    RenderNodeMemoryCursor cursor = queue.MakeCursor();
    RenderNodeBuildItem item{ &r, 0.25f, index, &cursor };
    EXPECT_EQ(r.AddAsRenderNode(queue, item), int32_t(index));
    const RenderNode& node = queue.GetNode(index);
    EXPECT_EQ(node.worldMatrix.GetPosition().z, 3.0f);
    EXPECT_EQ(node.sortingKey, 0x80000000u);
    EXPECT_EQ(node.sortingGroup, 0xFFFFF000u);
    EXPECT_EQ(node.layer, 7u);
    EXPECT_EQ(node.lodFade, 0.25f);
    EXPECT_EQ(node.lightmapIndex, 0xFFFF);
    EXPECT_EQ(node.rendererInstanceID, 0);
    EXPECT_EQ(node.materialCount, 0);
    EXPECT_EQ(node.materials, nullptr);
    EXPECT_EQ(node.propertyContentHash, uint32_t(sheet->GetContentHash()));
    // One reference belongs to this test and one to the node, which keeps the sheet alive until
    // Cleanup gives its reference back.
    EXPECT_EQ(sheet->RefCount(), 2);
    queue.Cleanup();
    EXPECT_EQ(sheet->RefCount(), 1);
    // The renderer's pointer does not count as a reference, so it is cleared before the last one
    // is dropped; otherwise it would dangle.
    r.m_CustomProperties = nullptr;
    sheet->Release();
}

TEST(RenderNode, ProxyVolumeUsageFallsBackToBlendProbes)
{
    NodeRenderer r;
    // The usage is a two-bit field. Or-ing in 2 gives 2 only while its low bit is clear. The
    // fallback to 1 is written to the node alone, and the renderer keeps its 2.
    r.m_RendererFlags |= 2u << kLightProbeUsageShift;
    RenderNode node{};
    FillRenderNodeCommon(r, node, 0);
    FillRenderNodeLightProbes(r, node);
    EXPECT_EQ(node.GetLightProbeUsage(), 1);
    EXPECT_EQ((r.m_RendererFlags >> kLightProbeUsageShift) & 3, 2u);
    EXPECT_EQ(node.lightProbeSample.tetrahedron, -1);
    EXPECT_EQ(r.m_LightProbeHint, -1);
}

TEST(RenderNode, NodeMemoryTakesLargePagesWhole)
{
    RenderNodeQueue queue;
    RenderNodeMemoryCursor cursor = queue.MakeCursor();
    // A request for 3 bytes takes up 8, so the next block starts 8 bytes further on.
    uint8_t* a = static_cast<uint8_t*>(cursor.Allocate(3));
    uint8_t* b = static_cast<uint8_t*>(cursor.Allocate(8));
    EXPECT_EQ(b - a, 8);
    EXPECT_EQ(queue.GetMemory().GetPageCount(), 1u);
    cursor.Allocate(0x8000 + 16);
    EXPECT_EQ(queue.GetMemory().GetPageCount(), 2u);
}

TEST(RenderNode, CompactionFillsHolesFromTheLastJob)
{
    std::vector<RenderNode> nodes(300);
    for (uint32_t i = 0; i < 300; ++i)
        nodes[i].layer = i;
    const int64_t starts[3] = { 0, 100, 200 };
    uint32_t written[3] = { 100, 90, 95 };
    // Job 1 leaves slots 190 to 199 empty and the last job ends at 294. The hole is filled from
    // that end backwards: 190 gets 294, 191 gets 293, and 199 gets 285. The 100 + 90 + 95 = 285
    // nodes then lie without gaps.
    EXPECT_EQ(CompactRenderNodeJobs(nodes.data(), starts, written, 3), 285u);
    for (uint32_t k = 0; k < 10; ++k)
        EXPECT_EQ(nodes[190 + k].layer, 294u - k);
}

TEST(RenderNode, BuildRunsTheDefaultBuildersOnTheMainThread)
{
    RenderNodeQueue queue;
    RenderNodeBuildInput input;
    EXPECT_FALSE(BuildRenderNodes(queue, input, 3));
    EXPECT_EQ(queue.GetSize(), 0u);

    std::vector<NodeRenderer> renderers(400);
    std::vector<RendererSceneEntry> entries(400);
    std::vector<int32_t> visible;
    for (int i = 0; i < 400; ++i)
    {
        entries[size_t(i)].renderer = &renderers[size_t(i)];
        if (i % 2 == 0)
            visible.push_back(i);
    }
    // Of the 200 even entries, number 10 is dropped, which leaves 199. Nodes 0 to 4 come from
    // entries 0 to 8, so node 5 comes from entry 12.
    entries[10].flags |= kSceneEntryPendingRemoval;
    input.sources[1] = entries.data();
    input.lists[1] = VisibleRendererList{ visible.data(), int32_t(visible.size()) };
    BuildRenderNodes(queue, input, 3);
    EXPECT_EQ(queue.GetSize(), 199u);
    EXPECT_EQ(queue.GetRendererNodeCount(), 199u);
    EXPECT_EQ(queue.GetNode(0).renderer, &renderers[0]);
    EXPECT_EQ(queue.GetNode(5).renderer, &renderers[12]);
}
