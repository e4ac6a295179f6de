/*
 * Finds at most one collider meeting for each particle lane, working from coarse to fine. Run
 * stores the filters in members, because the broad phase calls back into QueryCallback with
 * nothing but a proxy ID; ReportProxy then filters that proxy and may add it to m_Candidates.
 * Collide goes through the same batches again, rewrites the candidates' lane masks for each block
 * and runs the exact tests on the lanes that remain. The candidates hold raw fixture pointers, so
 * they mean something only while the world keeps those fixtures.
 */
#include "Runtime/Physics2D/ParticleIntersectQuery2D.h"

#include <algorithm>
#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_time_of_impact.h>
#include <box2d/b2_world.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
constexpr float kMinimumParticleRadius = 0.0001f;
// Overlap up to this depth is left as it is when a hit's centre is pushed out.
constexpr float kLinearSlop = 0.005f;

// ComputeBounds and Collide both ask this, so a lane that did not widen the query box is not
// tested later either. The end Z is not checked, as the query never reads it.
bool ParticleLaneUsable(const ParticleRayBatch& block, int lane, uint32_t limit)
{
    return block.index[lane] < limit && std::isfinite(block.startX[lane]) && std::isfinite(block.startY[lane]) &&
        std::isfinite(block.startZ[lane]) && std::isfinite(block.endX[lane]) && std::isfinite(block.endY[lane]) &&
        std::isfinite(block.radius[lane]);
}

// The particle circle against the collider's child at their transforms; the
// collider is shape A, so the normal points from it towards the particle.
bool ParticleManifold(const b2Fixture& fixture, int32_t childIndex, const b2Transform& colliderXf, const b2CircleShape& circle,
    const b2Transform& particleXf, b2Manifold& manifold)
{
    // The caller passes an uninitialised manifold, and the return value rests on this count.
    manifold.pointCount = 0;
    const b2Shape* shape = fixture.GetShape();
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
        b2CollideCircles(&manifold, static_cast<const b2CircleShape*>(shape), colliderXf, &circle, particleXf);
        break;
    case b2Shape::e_polygon:
        b2CollidePolygonAndCircle(&manifold, static_cast<const b2PolygonShape*>(shape), colliderXf, &circle, particleXf);
        break;
    case b2Shape::e_edge:
        b2CollideEdgeAndCircle(&manifold, static_cast<const b2EdgeShape*>(shape), colliderXf, &circle, particleXf);
        break;
    case b2Shape::e_chain:
    {
        // A chain has no edge object per segment, so the child is built here. The collide call
        // reads it only while it runs, so a local is enough.
        b2EdgeShape edge;
        static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, childIndex);
        b2CollideEdgeAndCircle(&manifold, &edge, colliderXf, &circle, particleXf);
        break;
    }
    default:
        return false;
    }
    return manifold.pointCount > 0;
}
} // namespace

void ParticleIntersectQuery2D::Run(const ParticleRayBatch* blocks, size_t blockCount, uint32_t limit, uint32_t layerMask, int32_t shapeLimit,
    dynamic_array<CollisionHit>& out)
{
    const b2World* world = GetPhysics2DWorld();
    if (shapeLimit <= 0 || world == nullptr || blocks == nullptr)
        return;
    // These must be set before ComputeBounds, which reads the limit, and before the broad phase
    // query, whose callback reads the mask and the shape limit.
    m_Limit = limit;
    m_LayerMask = layerMask;
    m_ShapeLimit = shapeLimit;
    m_Candidates.clear();
    if (!ComputeBounds(blocks, blockCount))
        return;
    b2AABB box;
    box.lowerBound.Set(m_QueryLower.x, m_QueryLower.y);
    box.upperBound.Set(m_QueryUpper.x, m_QueryUpper.y);
    world->GetContactManager().m_broadPhase.Query(this, box);
    if (!m_Candidates.empty())
        Collide(blocks, blockCount, out);
}

bool ParticleIntersectQuery2D::ComputeBounds(const ParticleRayBatch* blocks, size_t blockCount)
{
    // Inverted infinities let the first usable lane set all four sides. With no usable lane they
    // stay inverted, and the false result keeps Run from querying with them.
    float lowX = INFINITY, lowY = INFINITY, highX = -INFINITY, highY = -INFINITY, radius = 0.0f;
    bool any = false;
    for (size_t b = 0; b < blockCount; ++b)
        for (int l = 0; l < 4; ++l)
        {
            const ParticleRayBatch& block = blocks[b];
            if (!ParticleLaneUsable(block, l, m_Limit))
                continue;
            any = true;
            lowX = std::min({ lowX, block.startX[l], block.endX[l] });
            lowY = std::min({ lowY, block.startY[l], block.endY[l] });
            highX = std::max({ highX, block.startX[l], block.endX[l] });
            highY = std::max({ highY, block.startY[l], block.endY[l] });
            radius = std::max(radius, block.radius[l]);
        }
    // The largest radius widens every side, so the box covers each swept circle. For one lane from
    // x 1 to x 4 with radius 0.5, the box runs from 0.49999 to 4.50001.
    const float m = radius + 0.00001f;
    m_QueryLower = Vector2f(lowX - m, lowY - m);
    m_QueryUpper = Vector2f(highX + m, highY + m);
    return any;
}

bool ParticleIntersectQuery2D::QueryCallback(int32_t proxyId)
{
    const b2FixtureProxy* proxy =
        static_cast<const b2FixtureProxy*>(GetPhysics2DWorld()->GetContactManager().m_broadPhase.GetUserData(proxyId));
    // This is the fixture proxy's own box, not the fattened one in the broad phase's tree, so
    // Collide may still find that no lane touches a reported candidate.
    const float box[4] = { proxy->aabb.lowerBound.x, proxy->aabb.lowerBound.y, proxy->aabb.upperBound.x, proxy->aabb.upperBound.y };
    return ReportProxy(box, proxy->fixture, proxy->childIndex);
}

bool ParticleIntersectQuery2D::ReportProxy(const float box[4], b2Fixture* fixture, int32_t childIndex)
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Without settings, sensors are kept. Returning true for a rejected proxy means "go on", so
    // rejected ones do not count towards the shape limit.
    if (fixture->IsSensor() && !(settings == nullptr || settings->m_QueriesHitTriggers))
        return true;
    const Collider2D* collider = reinterpret_cast<const Collider2D*>(fixture->GetUserData().pointer);
    if (collider == nullptr || collider->GetGameObjectPtr() == nullptr)
        return true;
    const uint32_t layer = collider->GetGameObject().GetLayer();
    // The range test comes first because shifting a 32-bit mask by 32 or more is undefined.
    if (layer > 31 || ((m_LayerMask >> layer) & 1u) == 0)
        return true;
    m_Candidates.push_back(Candidate{ box[0], box[1], box[2], box[3], fixture, childIndex, { 0, 0, 0, 0 } });
    // With a limit of 3, the third push returns false and ends the query, so exactly three
    // candidates are kept. Which three depends on the order the tree is walked.
    return m_Candidates.size() < size_t(m_ShapeLimit);
}

void ParticleIntersectQuery2D::Collide(const ParticleRayBatch* blocks, size_t blockCount, dynamic_array<CollisionHit>& out)
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const float baumgarte = settings ? settings->m_BaumgarteScale : 0.2f;
    const float maxCorrection = settings ? settings->m_MaxLinearCorrection : 0.2f;
    for (size_t b = 0; b < blockCount; ++b)
    {
        const ParticleRayBatch& block = blocks[b];
        bool usable[4];
        float r = 0.0f;
        for (int l = 0; l < 4; ++l)
        {
            usable[l] = ParticleLaneUsable(block, l, m_Limit);
            if (usable[l])
                r = std::max(r, block.radius[l]);
        }
        // Each lane's swept box, grown by the block's largest radius, against each candidate's box.
        uint32_t touchedLanes = 0;
        for (Candidate& c : m_Candidates)
            for (int l = 0; l < 4; ++l)
            {
                const bool touch = usable[l] && std::min(block.startX[l], block.endX[l]) - r <= c.upperX &&
                    std::max(block.startX[l], block.endX[l]) + r >= c.lowerX && std::min(block.startY[l], block.endY[l]) - r <= c.upperY &&
                    std::max(block.startY[l], block.endY[l]) + r >= c.lowerY;
                // Each candidate's four masks are written for every block, so nothing carries over
                // from the block before.
                c.laneMask[l] = touch ? ~0u : 0u;
                touchedLanes |= touch ? 1u << l : 0u;
            }
        if (touchedLanes == 0)
            continue;
        for (int l = 0; l < 4; ++l)
        {
            if ((touchedLanes & (1u << l)) == 0 || !(block.radius[l] > kMinimumParticleRadius))
                continue;
            const b2Vec2 previous(block.startX[l], block.startY[l]), current(block.endX[l], block.endY[l]);
            b2CircleShape circle;
            // The shape's centre stays at its local origin, so the sweep's centre is the
            // particle's position itself. Both angles are zero, as a circle's turn changes
            // nothing.
            circle.m_radius = block.radius[l];
            b2TOIInput input;
            input.proxyA.Set(&circle, 0);
            input.sweepA.localCenter.SetZero();
            input.sweepA.c0 = previous;
            input.sweepA.c = current;
            input.sweepA.a0 = input.sweepA.a = 0.0f;
            input.sweepA.alpha0 = 0.0f;
            input.tMax = 1.0f;
            const Candidate* best = nullptr;
            float bestT = 1.0f;
            for (const Candidate& c : m_Candidates)
            {
                if (c.laneMask[l] == 0)
                    continue;
                const b2Transform& xf = c.fixture->GetBody()->GetTransform();
                input.proxyB.Set(c.fixture->GetShape(), c.childIndex);
                // A zero local centre makes the sweep follow the body's origin rather than its
                // centre of mass. Start and end are equal, so the collider stands still while the
                // particle moves.
                input.sweepB.localCenter.SetZero();
                input.sweepB.c0 = input.sweepB.c = xf.p;
                input.sweepB.a0 = input.sweepB.a = xf.q.GetAngle();
                input.sweepB.alpha0 = 0.0f;
                b2TOIOutput result;
                b2TimeOfImpact(&result, &input);
                // An overlap at the start reports time 0. The comparison includes equality so that
                // a meeting at the very end, t = 1, still counts; between equal times the later
                // candidate wins.
                if ((result.state == b2TOIOutput::e_overlapped || result.state == b2TOIOutput::e_touching) && result.t <= bestT)
                {
                    best = &c;
                    bestT = result.t;
                }
            }
            if (best == nullptr)
                continue;
            b2Vec2 centre = (1.0f - bestT) * previous + bestT * current;
            const b2Transform& colliderXf = best->fixture->GetBody()->GetTransform();
            b2Transform particleXf(centre, b2Rot(0.0f));
            b2Manifold manifold;
            // A lane whose circle has no contact point at the chosen meeting gives no record.
            if (!ParticleManifold(*best->fixture, best->childIndex, colliderXf, circle, particleXf, manifold))
                continue;
            b2WorldManifold world;
            world.Initialize(&manifold, colliderXf, best->fixture->GetShape()->m_radius, particleXf, circle.m_radius);
            // A manifold with a circle has a single point, so only the first separation is filled
            // in. It is negative when the shapes overlap.
            const float s = world.separations[0];
            if (s < 1.1920929e-6f)
            {
                // Part of the overlap beyond the slop is removed, up to the maximum. With the
                // fallback settings, s = -0.015 gives (-0.015 + 0.005) * 0.2 = -0.002, so the
                // centre moves 0.002 along the normal; s = -2 is held to -0.2; s = -0.003 gives no
                // push.
                const float correction = std::max(std::min((s + kLinearSlop) * baumgarte, 0.0f), -maxCorrection);
                centre -= correction * world.normal;
            }
            // Not null here, because ReportProxy turned away fixtures without a collider.
            const Collider2D* collider = reinterpret_cast<const Collider2D*>(best->fixture->GetUserData().pointer);
            const Rigidbody2D* rigidbody = collider->GetAttachedRigidbody(false);
            CollisionHit hit;
            hit.particleIndex = block.index[l];
            hit.origin = Vector3f(previous.x, previous.y, block.startZ[l]);
            const b2Vec2 along = current - previous;
            const float length = along.Length();
            // A particle that hardly moved has no usable direction, and dividing by its length
            // would blow up, so it reports zero.
            hit.direction = length > 0.00001f ? Vector3f(along.x / length, along.y / length, 0.0f) : Vector3f(0, 0, 0);
            hit.normal = Vector3f(world.normal.x, world.normal.y, 0.0f);
            hit.intersection = Vector3f(centre.x, centre.y, block.startZ[l]);
            hit.colliderInstanceID = collider->GetInstanceID();
            // A collider without a rigidbody stands in for its own body, so the field always holds
            // an ID.
            hit.bodyInstanceID = rigidbody ? rigidbody->GetInstanceID() : hit.colliderInstanceID;
            out.push_back(hit);
        }
    }
}
