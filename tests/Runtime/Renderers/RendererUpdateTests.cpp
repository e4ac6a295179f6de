/*
 * Checks that a renderer's world matrix, previous matrix and scene-table bounds keep up with its
 * transform and its geometry. Most tests first settle a renderer with RefreshSceneState,
 * AdvanceFrame and UpdateAll, then change something and call UpdateAll again to carry the change
 * into the matrix and the table. AdvanceFrame marks where one frame's motion ends, which is what
 * the previous matrix depends on; a second UpdateAll in the same frame still brings current values
 * up to date. The manager and the table come from global getters, so state left by one test can
 * reach the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/TransformHierarchy.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "tests/Runtime/Renderers/RendererTestSupport.h"

namespace
{
    // Compares exactly, with no tolerance, because a renderer without motion should hold the same
    // sixteen values twice. A NaN element makes the result false even for a matrix compared with
    // itself.
    bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        for (int i = 0; i < 16; ++i)
            if (a.m_Data[i] != b.m_Data[i])
                return false;
        return true;
    }

    // Overwrites the whole local position, so y and z return to 0. The objects moved this way have
    // no parent set, so x is also the expected world x.
    void Move(RendererOnObject<MeshRenderer>& o, float x)
    {
        o.transform->SetLocalPosition(Vector3f(x, 0, 0));
    }
}

TEST(RendererUpdate, ANewRendererStartsWithoutMotion)
{
    RendererUpdateManager& m = GetRendererUpdateManager();
    RendererSceneTable& table = GetRendererSceneTable();
    RendererOnObject<MeshRenderer> o;
    o.transform->SetLocalPosition(Vector3f(3, 0, 0));
    o.renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    o.renderer->RefreshSceneState();
    m.AdvanceFrame();
    m.UpdateAll(table);
    EXPECT_EQ(o.renderer->m_WorldMatrix.GetPosition(), Vector3f(3, 0, 0));
    // Equal matrices mean zero motion. A previous matrix left at the origin would show a jump of 3
    // units in the renderer's first frame.
    EXPECT_TRUE(SameMatrix(o.renderer->m_PreviousWorldMatrix, o.renderer->m_WorldMatrix));
    EXPECT_EQ(table.GetBounds(o.renderer->GetSceneHandle()).m_Center, Vector3f(3, 0, 0));
}

TEST(RendererUpdate, PreviousMatrixPassRunsOncePerFrame)
{
    RendererUpdateManager& m = GetRendererUpdateManager();
    RendererSceneTable& table = GetRendererSceneTable();
    RendererOnObject<MeshRenderer> o;
    // Settles the renderer at the origin, so the move to 5 below is the only motion there is.
    o.renderer->RefreshSceneState();
    m.AdvanceFrame();
    m.UpdateAll(table);

    // Frame N: the renderer moves; the previous matrix keeps the old place.
    m.AdvanceFrame();
    // The move falls between AdvanceFrame and UpdateAll, so this frame's update sees 0 as the old
    // place and 5 as the new one.
    Move(o, 5);
    m.UpdateAll(table);
    EXPECT_EQ(o.renderer->m_PreviousWorldMatrix.GetPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(o.renderer->m_WorldMatrix.GetPosition(), Vector3f(5, 0, 0));

    // Frame N+1 without a move: the first update ends the motion.
    m.AdvanceFrame();
    m.UpdateAll(table);
    // Nothing moved in this frame, yet the previous matrix went from 0 to 5. A renderer therefore
    // needs one more visit in the frame after its last move, or it would seem to move on.
    EXPECT_EQ(o.renderer->m_PreviousWorldMatrix.GetPosition(), Vector3f(5, 0, 0));
    EXPECT_EQ(m.GetLastProcessedFrame(), m.GetFrame());

    // A second update in the same frame skips the previous-matrix pass.
    o.renderer->m_PreviousWorldMatrix = Matrix4x4f::identity;
    // The identity written above is a marker with position 0. If the pass ran again it would copy
    // the current matrix and the position would read 5.
    m.UpdateAll(table);
    EXPECT_EQ(o.renderer->m_PreviousWorldMatrix.GetPosition(), Vector3f(0, 0, 0));
}

TEST(RendererUpdate, RenderersDestroyedWhileListedAreDroppedUnread)
{
    RendererUpdateManager& m = GetRendererUpdateManager();
    RendererSceneTable& table = GetRendererSceneTable();
    RendererOnObject<MeshRenderer> survivor;
    survivor.renderer->RefreshSceneState();
    {
        // One listed as changed, one as updated this frame.
        RendererOnObject<MeshRenderer> changed, updated;
        for (auto* o : {&changed, &updated})
            o->renderer->RefreshSceneState();
        m.AdvanceFrame();
        m.UpdateAll(table);
        // Moved after the update, so this change is still pending when the scope ends and the
        // renderer is destroyed.
        Move(changed, 2);
        Move(survivor, 4);
    }
    // The first update meets the entry of the destroyed changed renderer; the one after
    // AdvanceFrame meets that of the renderer updated last frame. Reading through either entry
    // would touch a destroyed object.
    m.UpdateAll(table);
    m.AdvanceFrame();
    m.UpdateAll(table);
    EXPECT_EQ(survivor.renderer->m_WorldMatrix.GetPosition(), Vector3f(4, 0, 0));
    EXPECT_EQ(table.GetBounds(survivor.renderer->GetSceneHandle()).m_Center, survivor.renderer->m_WorldMatrix.GetPosition());
}

TEST(RendererUpdate, ListsStayBoundedWhenRenderersComeAndGoBetweenUpdates)
{
    RendererUpdateManager& m = GetRendererUpdateManager();
    // Works off entries that earlier tests left behind, so the count below comes from this loop.
    m.UpdateAll(GetRendererSceneTable());
    // No update runs inside the loop. If each destroyed renderer left even one entry behind, the
    // count would reach 20000, far above the limit of 2100.
    for (int i = 0; i < 20000; ++i)
    {
        RendererOnObject<MeshRenderer> o;
        o.renderer->RefreshSceneState();
        Move(o, float(i));
    }
    EXPECT_LE(m.GetListedEntryCount(), 2100u) << "destroyed renderers' entries are dropped, not kept until the next update";
}

TEST(RendererUpdate, AnUnregisteredRendererIsCurrentWithoutTouchingTheTable)
{
    RendererSceneTable& table = GetRendererSceneTable();
    RendererOnObject<MeshRenderer> o;
    // Counted after the renderer is built but without RefreshSceneState, so the comparison below
    // shows that neither the move nor the matrix query registers it.
    const int32_t count = table.GetCount();
    o.transform->SetLocalPosition(Vector3f(0, 7, 0));
    EXPECT_EQ(o.renderer->GetWorldMatrix().GetPosition(), Vector3f(0, 7, 0));
    EXPECT_EQ(table.GetCount(), count);
}

TEST(RendererUpdate, MovedTransformsAndParentsAreFollowedAtTheNextUpdate)
{
    RendererUpdateManager& m = GetRendererUpdateManager();
    RendererSceneTable& table = GetRendererSceneTable();
    RendererOnObject<MeshRenderer> parent, child;
    child.renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    child.renderer->RefreshSceneState();
    m.AdvanceFrame();
    // The child is settled under its own hierarchy first, so the re-parenting has to carry an
    // already registered renderer along.
    m.UpdateAll(table);
    // Re-parented in the scene: the transform moves into the parent's hierarchy.
    child.transform->SetParent(parent.transform);

    struct Step
    {
        Transform* moved;
        Vector3f position;
        Vector3f expected;
    };
    // Positions are local and the steps build on each other. The second moves just the parent, so
    // the child's (2, 0, 0) becomes (2, 10, 0); the third replaces the child's local position,
    // giving (0, 0, 3) + (0, 10, 0) = (0, 10, 3).
    const Step steps[] = {
        { child.transform, Vector3f(2, 0, 0), Vector3f(2, 0, 0) },
        { parent.transform, Vector3f(0, 10, 0), Vector3f(2, 10, 0) },
        { child.transform, Vector3f(0, 0, 3), Vector3f(0, 10, 3) },
    };
    for (const Step& s : steps)
    {
        m.AdvanceFrame();
        s.moved->SetLocalPosition(s.position);
        m.UpdateAll(table);
        EXPECT_EQ(child.renderer->m_WorldMatrix.GetPosition(), s.expected);
        EXPECT_EQ(table.GetBounds(child.renderer->GetSceneHandle()).m_Center, s.expected);
    }

    // Asked between updates, the renderer answers with where it is now.
    parent.transform->SetLocalPosition(Vector3f(0, 0, 0));
    EXPECT_EQ(child.renderer->GetWorldMatrix().GetPosition(), Vector3f(0, 0, 3));
    // The accessor call above must not use up the pending change: the table's bounds still have to
    // follow in this update.
    m.UpdateAll(table);
    EXPECT_EQ(table.GetBounds(child.renderer->GetSceneHandle()).m_Center, Vector3f(0, 0, 3));
}

TEST(RendererUpdate, EveryRendererTypeFollowsItsTransform)
{
    RendererUpdateManager& m = GetRendererUpdateManager();
    RendererSceneTable& table = GetRendererSceneTable();
    RendererOnObject<MeshRenderer> mesh;
    RendererOnObject<LineRenderer> line;
    RendererOnObject<TrailRenderer> trail;
    // Both arrays run in parallel; index i must name the same object in each.
    Renderer* renderers[] = { mesh.renderer, line.renderer, trail.renderer };
    Transform* transforms[] = { mesh.transform, line.transform, trail.transform };
    for (Renderer* r : renderers)
        r->RefreshSceneState();
    m.AdvanceFrame();
    m.UpdateAll(table);
    // Each type gets its own x (1, 2, 3), so a matrix written to the wrong renderer would show.
    for (size_t i = 0; i < 3; ++i)
        transforms[i]->SetLocalPosition(Vector3f(float(i + 1), 0, 0));
    m.AdvanceFrame();
    m.UpdateAll(table);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(renderers[i]->m_WorldMatrix.GetPosition(), Vector3f(float(i + 1), 0, 0)) << "renderer type " << renderers[i]->GetRendererType();
}

TEST(RendererUpdate, ARendererLeavingTheSceneKeepsItsNeighbourFollowing)
{
    RendererUpdateManager& m = GetRendererUpdateManager();
    RendererSceneTable& table = GetRendererSceneTable();
    RendererOnObject<MeshRenderer> o;
    // A second renderer on the same object shares its transform, so both depend on the same change
    // notices.
    MeshRenderer* second = RendererOnObject<MeshRenderer>::Make<MeshRenderer>();
    o.go->AppendComponent(*second);
    o.renderer->RefreshSceneState();
    second->RefreshSceneState();
    m.AdvanceFrame();
    m.UpdateAll(table);

    // Taking the first renderer out must not end the transform's notices while the second still
    // needs them.
    o.renderer->SetEnabled(false);
    o.transform->SetLocalPosition(Vector3f(0, 6, 0));
    m.AdvanceFrame();
    m.UpdateAll(table);
    EXPECT_EQ(second->m_WorldMatrix.GetPosition(), Vector3f(0, 6, 0));
    EXPECT_EQ(table.GetBounds(second->GetSceneHandle()).m_Center, Vector3f(0, 6, 0));
    // This renderer was made and attached by hand, so it is destroyed by hand, ahead of o's
    // destructor.
    Object::DestroySingle(second);
}

// Geometry that changes without the transform moving goes through the
// transform's changed bits as an explicit change, as a move does: the batched
// run and the on-the-spot accessors both see it.
TEST(RendererUpdate, AnExplicitChangeMarksTheTransformForTheRenderersSystems)
{
    RendererUpdateManager& m = GetRendererUpdateManager();
    RendererSceneTable& table = GetRendererSceneTable();
    // A mask of the systems that asked for explicit changes, tested below against the transform's
    // own changed bits.
    const uint32_t explicitSystems = TransformChangeDispatch::Get().GetSystemsInterestedIn(TransformChangeDispatch::kInterestExplicit);
    const Vector3f far(0, 0, 40);
    struct Row
    {
        const char* change;
        void (*apply)(Renderer& r, const Vector3f& to);
        bool line;
    };
    const Row rows[] = {
        { "local bounds set", [](Renderer& r, const Vector3f& to) { r.SetLocalAABB(AABB(to, Vector3f(1, 1, 1))); }, false },
        { "line positions set",
            [](Renderer& r, const Vector3f& to) {
                // The two points lie one unit either side of the target, so the line's box is
                // centred on it, as the mesh's box is.
                const Vector3f points[] = { to - Vector3f(1, 0, 0), to + Vector3f(1, 0, 0) };
                static_cast<LineRenderer&>(r).SetPositions(points, 2);
            },
            true },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.change);
        RendererOnObject<MeshRenderer> mesh;
        RendererOnObject<LineRenderer> line;
        Renderer& r = row.line ? static_cast<Renderer&>(*line.renderer) : *mesh.renderer;
        r.RefreshSceneState();
        m.AdvanceFrame();
        m.UpdateAll(table);
        ASSERT_TRUE(m.IsUpToDate(r));

        row.apply(r, far);
        const TransformAccess a = r.GetGameObject().GetTransformPtr()->GetTransformAccess();
        EXPECT_NE(a.hierarchy->m_ChangedSystems[a.index] & explicitSystems, 0u) << "the change is carried by the transform";
        EXPECT_GE(a.hierarchy->m_DispatchIndex, 0) << "its hierarchy waits for the next run";
        EXPECT_FALSE(m.IsUpToDate(r));

        m.AdvanceFrame();
        m.UpdateAll(table);
        EXPECT_TRUE(m.IsUpToDate(r));
        EXPECT_NEAR(table.GetBounds(r.GetSceneHandle()).m_Center.z, far.z, 1e-4f);

        // Changed while out of the scene: nothing runs for it, and on return it is current.
        r.SetEnabled(false);
        // Twice as far, z 80 instead of 40, so bounds left over from the first change cannot pass
        // the last check.
        row.apply(r, far * 2.0f);
        m.AdvanceFrame();
        m.UpdateAll(table);
        r.SetEnabled(true);
        EXPECT_FALSE(m.IsUpToDate(r));
        // No AdvanceFrame here: returning to the scene is enough for an update in the same frame
        // to refresh the bounds.
        m.UpdateAll(table);
        EXPECT_NEAR(table.GetBounds(r.GetSceneHandle()).m_Center.z, far.z * 2.0f, 1e-4f);
    }
}

TEST(RendererUpdate, BoundsFiniteness)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(IsFinite(AABB::zero));
    // One bad component is enough, whether in the extent as here or in the centre as below.
    EXPECT_FALSE(IsFinite(AABB(Vector3f(0, 0, 0), Vector3f(inf, 1, 1))));
    EXPECT_FALSE(IsFinite(AABB(Vector3f(0, nan, 0), Vector3f(1, 1, 1))));
}
