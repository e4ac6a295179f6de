// Tweens, the vertex helper and the graphic on the engine double.
#include <vector>

#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/core/UITweens.h"
#include "scripts/ui/graphics/UIGraphic.h"
#include "tests/scripts/ui/UiEngineDouble.h"

using namespace VororEngine::UI;
using VororEngine::Color;
using VororEngine::Color32;

namespace
{
// The fixture's world is the state of the engine double. Tests set clocks and flags in it and read
// back what the code under test did to coroutines, logs and renderers.
class UiGraphicsTest : public UiDoubleTest
{
protected:
    // A component to run coroutines on.
    VororEngine::ScriptBehaviour* Host(UiDouble::GameObjectRecord* go)
    {
        // A layout element has nothing to do with tweens. It serves here because a player needs
        // some script component as its host.
        return static_cast<VororEngine::ScriptBehaviour*>(world.AddComponent(go, UiClass("LayoutElement")));
    }

    // A plain graphic with its canvas renderer, enabled.
    Graphic* NewGraphic(UiDouble::GameObjectRecord* go)
    {
        // The renderer is in place before OnEnable is sent, and sending it is what puts the
        // graphic into the rebuild queue. Tests that count rebuilds therefore start with one entry
        // pending.
        world.AddComponent(go, EngineClass("CanvasRenderer"));
        auto* g = static_cast<Graphic*>(world.AddComponent(go, UiClass("Graphic")));
        UiDouble::Send(g, "OnEnable");
        return g;
    }
    UiDouble::RendererRecord* RendererOf(Graphic* g)
    {
        // The cast goes to the base record first and then down to the renderer's record, so the
        // address comes out right even if the base is not at the start of the derived type.
        return static_cast<UiDouble::RendererRecord*>(static_cast<UiDouble::NativeRecord*>(g->get_cachedRenderer()->m_CachedPtr));
    }
    int32_t GraphicQueueCount() { return CanvasRebuildQueue::get_shared()->m_GraphicQueue->get_Count(); }
};

TEST_F(UiGraphicsTest, TweenStepsByFrameTimeAndEndsExactlyAtOne)
{
    UiDouble::GameObjectRecord* go = world.NewGameObject("host");
    FloatTweenPlayer* player = FloatTweenPlayer::New();
    player->Init(Host(go));
    FloatTween tween{};
    tween.m_FromValue = 0;
    tween.m_ToValue = 1;
    tween.m_Seconds = 1;
    tween.AddChangeListener(UiDouble::FloatRecorder());
    world.deltaTime = 0.25f;
    player->StartTween(tween);
    ASSERT_EQ(world.coroutines.size(), 1u);
    // Four steps of 0.25 s reach 1, a fifth value repeats the exact end, and the sixth step adds
    // nothing. That makes five recorded values for six steps.
    for (int frame = 0; frame < 6; ++frame) UiDouble::StepCoroutines();
    EXPECT_EQ(world.floats, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 1.0f}));
    EXPECT_TRUE(world.coroutines.empty());
}

TEST_F(UiGraphicsTest, TweenOnUnscaledTimeIgnoresAStoppedClock)
{
    UiDouble::GameObjectRecord* go = world.NewGameObject("host");
    FloatTweenPlayer* player = FloatTweenPlayer::New();
    player->Init(Host(go));
    FloatTween tween{};
    // The start value stays 0 from the empty initialiser, so one step of 0.5 s in a tween of 1 s
    // gives 0 + 0.5 * 2 = 1.
    tween.m_ToValue = 2;
    tween.m_Seconds = 1;
    tween.m_Unscaled = true;
    tween.AddChangeListener(UiDouble::FloatRecorder());
    world.deltaTime = 0;
    world.unscaledDeltaTime = 0.5f;
    player->StartTween(tween);
    UiDouble::StepCoroutines();
    EXPECT_EQ(world.floats, (std::vector<float>{1.0f}));

    // A second start stops the first, whose last value stays.
    FloatTween other = tween;
    other.m_FromValue = 10;
    other.m_ToValue = 10;
    // The count must stay at 1. If the first routine were left running, two routines would drive
    // the same listener.
    player->StartTween(other);
    EXPECT_EQ(world.coroutines.size(), 1u);
}

TEST_F(UiGraphicsTest, TweenOnAnInactiveHostJumpsToTheEnd)
{
    UiDouble::GameObjectRecord* go = world.NewGameObject("host");
    FloatTweenPlayer* player = FloatTweenPlayer::New();
    player->Init(Host(go));
    // An inactive object cannot run a coroutine, so the player has to apply the end value itself.
    // The recorder hears 7 once, with no 3 and nothing in between.
    go->active = false;
    FloatTween tween{};
    tween.m_FromValue = 3;
    tween.m_ToValue = 7;
    tween.m_Seconds = 5;
    tween.AddChangeListener(UiDouble::FloatRecorder());
    player->StartTween(tween);
    EXPECT_EQ(world.floats, (std::vector<float>{7.0f}));
    EXPECT_TRUE(world.coroutines.empty());

    // Without a listener nothing is applied and the routine ends at once.
    go->active = true;
    FloatTween silent{};
    silent.m_Seconds = 1;
    player->StartTween(silent);
    UiDouble::StepCoroutines();
    // The one value is still the 7 from the jump above, so the silent tween added none.
    EXPECT_EQ(world.floats.size(), 1u);
    EXPECT_TRUE(world.coroutines.empty());

    // A player without a host warns and does nothing.
    FloatTweenPlayer::New()->StartTween(tween);
    EXPECT_EQ(world.CountLogs(2), 1);
}

TEST_F(UiGraphicsTest, ColorTweenChannels)
{
    ColorTween t{};
    t.m_FromColor = {1, 0, 0, 0.2f};
    t.m_ToColor = {0, 0, 1, 1};
    t.m_Channels = kRgbOnly;
    // Channels left out keep the start colour. With RGB only, alpha stays 0.2; with alpha only,
    // red stays 1, and alpha becomes 0.2 + 0.5 * 0.8 = 0.6.
    const Color rgb = t.ValueAt(0.5f);
    EXPECT_FLOAT_EQ(rgb.r, 0.5f);
    EXPECT_FLOAT_EQ(rgb.b, 0.5f);
    EXPECT_FLOAT_EQ(rgb.a, 0.2f);
    t.m_Channels = kAlphaOnly;
    const Color alpha = t.ValueAt(0.5f);
    EXPECT_FLOAT_EQ(alpha.r, 1.0f);
    EXPECT_FLOAT_EQ(alpha.b, 0.0f);
    EXPECT_FLOAT_EQ(alpha.a, 0.6f);
    t.m_Channels = kAllChannels;
    // The position is clamped to 0..1. Without that, 7 would give a blue of 7 and -1 would give a
    // red of 2.
    EXPECT_FLOAT_EQ(t.ValueAt(7.0f).b, 1.0f);
    EXPECT_FLOAT_EQ(t.ValueAt(-1.0f).r, 1.0f);
}

TEST_F(UiGraphicsTest, VertexHelperDefaultsAndQuadIndices)
{
    VertexHelper* vh = VertexHelper::New();
    vh->AppendVertexSimple({1, 2, 3}, {9, 9, 9, 9}, {0.5f, 0.5f});
    VororEngine::UIVertex v{};
    vh->ReadVertex(v, 0);
    EXPECT_EQ(v.uv1.x, 0.0f);
    EXPECT_EQ(v.uv2.y, 0.0f);
    EXPECT_EQ(v.normal.z, -1.0f);
    EXPECT_EQ(v.tangent.x, 1.0f);
    EXPECT_EQ(v.tangent.w, -1.0f);

    // Indices are counted from the vertices already present, so the simple vertex has to go before
    // the quads can start at 0.
    vh->ClearStreams();
    ScriptRuntime::Array* quad = ScriptRuntime::NewArray(EngineClass("UIVertex"), 4);
    vh->AppendQuad(quad);
    vh->AppendQuad(quad);
    ASSERT_EQ(vh->get_streamIndexCount(), 12);
    // Each quad is two triangles sharing the edge between its corners 0 and 2. The second quad
    // repeats the pattern with 4 added, the number of vertices before it.
    const std::vector<int32_t> expected = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
    for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(*static_cast<int32_t*>(ScriptRuntime::ListElementAddress(vh->m_IndexStream, i)), expected[size_t(i)]);

    // A short array appends what it has, then fails before any index.
    vh->ClearStreams();
    bool threw = false;
    try
    {
        vh->AppendQuad(ScriptRuntime::NewArray(EngineClass("UIVertex"), 2));
    }
    catch (const ScriptRuntime::ScriptThrow&)
    {
        threw = true;
    }
    EXPECT_TRUE(threw);
    // Nothing is rolled back: the two vertices stay without indices, and a caller that catches the
    // error has to clear the streams before using the helper again.
    EXPECT_EQ(vh->get_streamVertexCount(), 2);
    EXPECT_EQ(vh->get_streamIndexCount(), 0);

    vh->ReleaseStreams();
    EXPECT_EQ(vh->m_PositionStream, nullptr);
}

TEST_F(UiGraphicsTest, VertexHelperRefusesMeshesOfSixtyFiveThousandVertices)
{
    struct Case
    {
        int32_t vertices;
        bool written;
    };
    // The two cases sit on either side of the limit: 64999 vertices are the most that get written,
    // and 65000 are refused.
    for (const Case c : {Case{64999, true}, Case{65000, false}})
    {
        VertexHelper* vh = VertexHelper::New();
        for (int32_t i = 0; i < c.vertices; ++i) vh->AppendVertexSimple({float(i), 0, 0}, {}, {});
        ScriptRuntime::Object* mesh = NewUiMesh("test");
        bool threw = false;
        try
        {
            vh->WriteToMesh(mesh);
        }
        catch (const ScriptRuntime::ScriptThrow& t)
        {
            threw = true;
            EXPECT_STREQ(ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(t.exception)), "ArgumentException");
        }
        auto* record = static_cast<UiDouble::MeshRecord*>(VororEngine::CachedPtrOf(mesh));
        EXPECT_EQ(threw, !c.written) << c.vertices;
        EXPECT_EQ(record->vertexCount, c.written ? c.vertices : 0) << c.vertices;
        // The mesh is cleared in both cases, so a refused write leaves it empty instead of showing
        // its former geometry.
        EXPECT_EQ(record->clears, 1);
        EXPECT_EQ(vh->get_streamVertexCount(), c.vertices); // the helper keeps its streams
        vh->ReleaseStreams();
    }
}

TEST_F(UiGraphicsTest, GraphicRebuildsOncePerChangeAndNotForTheSameTint)
{
    UiDouble::GameObjectRecord* go = world.NewGameObject("graphic");
    Graphic* g = NewGraphic(go);
    EXPECT_EQ(GraphicQueueCount(), 1);
    CanvasRebuildQueue::get_shared()->RunRebuilds();
    UiDouble::RendererRecord* r = RendererOf(g);
    EXPECT_EQ(r->meshSets, 1);
    EXPECT_EQ(r->lastVertexCount, 4);
    EXPECT_EQ(r->materialSets, 1);
    EXPECT_EQ(world.CountLogs(4), 0);

    // This equals the tint the graphic starts with, so the setter marks nothing and the queue
    // stays empty.
    g->set_tint({1, 1, 1, 1});
    EXPECT_EQ(GraphicQueueCount(), 0);
    g->set_tint({1, 1, 1, 0.5f});
    g->set_tint({1, 1, 1, 0.25f});
    // Two changes before a rebuild share one queue entry and cost one new mesh. The material count
    // below stays at 1, since a tint change marks just the geometry.
    EXPECT_EQ(GraphicQueueCount(), 1);
    CanvasRebuildQueue::get_shared()->RunRebuilds();
    EXPECT_EQ(r->meshSets, 2);
    EXPECT_EQ(r->materialSets, 1);

    // A culled graphic keeps its stale flag until it is drawn again.
    r->cull = true;
    g->MarkGeometryDirty();
    CanvasRebuildQueue::get_shared()->RunRebuilds();
    EXPECT_EQ(r->meshSets, 2);
    // The rebuild pass skipped the mesh but left the flag up, so the change is not lost while the
    // graphic is culled.
    EXPECT_TRUE(g->m_GeometryStale);

    // A disabled graphic is cleared and ignores marks.
    static_cast<UiDouble::NativeRecord*>(g->m_CachedPtr)->enabled = false;
    // Sending the message does not lower the enabled flag in the native record, so the test does
    // both, flag first.
    UiDouble::Send(g, "OnDisable");
    EXPECT_EQ(r->clears, 1);
    g->set_tint({0, 0, 0, 1});
    EXPECT_EQ(GraphicQueueCount(), 0);
}

TEST_F(UiGraphicsTest, GraphicTableFollowsEnabledGraphicsOfACanvas)
{
    UiDouble::GameObjectRecord* root = world.NewGameObject("canvas");
    auto* canvas = static_cast<VororEngine::Canvas*>(world.AddComponent(root, EngineClass("Canvas")));
    // The canvas exists before its child is enabled, because the graphic finds its canvas through
    // its parents and is listed under it.
    UiDouble::GameObjectRecord* child = world.NewGameObject("graphic", root);
    Graphic* g = NewGraphic(child);
    EXPECT_EQ(g->get_ownerCanvas(), canvas);
    OrderedLookupSet* set = GraphicTable::GraphicsOf(canvas);
    ASSERT_EQ(set->get_Count(), 1);
    EXPECT_EQ(set->get_Item(0), g);

    static_cast<UiDouble::NativeRecord*>(g->m_CachedPtr)->enabled = false;
    UiDouble::Send(g, "OnDisable");
    EXPECT_EQ(GraphicTable::GraphicsOf(canvas)->get_Count(), 0);
    // After the last graphic leaves, the table answers with a different, empty set. Code must ask
    // again instead of holding on to a set across enable and disable.
    EXPECT_NE(GraphicTable::GraphicsOf(canvas), set);
}

TEST_F(UiGraphicsTest, FadeAlphaChangesOnlyTheRenderersAlpha)
{
    UiDouble::GameObjectRecord* go = world.NewGameObject("graphic");
    Graphic* g = NewGraphic(go);
    UiDouble::RendererRecord* r = RendererOf(g);
    r->color = {0.2f, 0.4f, 0.6f, 1};
    // With a duration of 0 a single coroutine step reaches the target.
    g->FadeAlpha(0.5f, 0, true);
    UiDouble::StepCoroutines();
    EXPECT_FLOAT_EQ(r->color.r, 0.2f);
    EXPECT_FLOAT_EQ(r->color.b, 0.6f);
    EXPECT_FLOAT_EQ(r->color.a, 0.5f);
    // The fade works on the renderer's colour alone. The graphic's own tint keeps its alpha of 1,
    // so it cannot be read to learn how far a fade has come.
    EXPECT_FLOAT_EQ(g->m_Tint.a, 1.0f);

    // Fading to the current colour starts nothing; no channels at all does nothing.
    g->FadeTint(r->color, 1, true, true);
    g->FadeTintChannels({0, 0, 0, 0}, 1, true, false, false);
    EXPECT_TRUE(world.coroutines.empty());
}
} // namespace
