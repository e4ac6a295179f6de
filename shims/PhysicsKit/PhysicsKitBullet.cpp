// The physics kit on Bullet. A body is one rigid body whose collision shape is
// a compound of its solid shapes (an empty shape while it has none), placed
// about the body's mass frame: Bullet turns a body about its own origin, so
// that origin is the centre of mass and the kit's poses are the body's; static
// shapes and trigger shapes are collision objects of their own, a trigger on a
// body following the body's pose. Pairs are filtered by the engine's filter in
// the broadphase; the touching pairs of a step come from Bullet's contact
// manifolds, diffed against the previous step's to give found, persisting and
// lost touches. A shape's own material or the world's is combined per contact
// point, its static friction while the point sticks and its dynamic one once
// it slips. A character controller is Bullet's kinematic controller over a ghost
// capsule of its own. Every Bullet allocation goes through the engine's Physics label.
#include "shims/PhysicsKit/PhysicsKit.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <LinearMath/btAlignedAllocator.h>
#include <LinearMath/btConvexHullComputer.h>

#include "Runtime/Allocator/MemoryManager.h"

namespace PhysicsKit
{
namespace
{
enum ObjectKind
{
    kBodyObject = 1,
    kShapeObject = 2
};

btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
btQuaternion ToBt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
btTransform ToBt(const Pose& p) { return btTransform(ToBt(p.rotation), ToBt(p.position)); }
Vec3 FromBt(const btVector3& v) { return Vec3{ float(v.x()), float(v.y()), float(v.z()) }; }
Quat FromBt(const btQuaternion& q) { return Quat{ float(q.x()), float(q.y()), float(q.z()), float(q.w()) }; }
Pose FromBt(const btTransform& t) { return Pose{ FromBt(t.getOrigin()), FromBt(t.getRotation()) }; }

void* AllocateForBullet(size_t size, int alignment)
{
    return AllocateMemory(size, std::max<size_t>(16, size_t(alignment)), kMemPhysics);
}
void FreeForBullet(void* block)
{
    FreeMemory(block, kMemPhysics);
}

// The speed below which contacts do not bounce (one world at a time).
std::atomic<float> s_BounceThreshold{ 2.0f };

const btVector3 kUp(0, 1, 0);

// Bullet's kinematic controller, driven one move at a time: no gravity or
// speed limits of its own, the move's vertical part taken exactly, and sweeps
// only against the pairs the world's filter let the ghost into.
class ControllerMotion final : public btKinematicCharacterController
{
public:
    ControllerMotion(btPairCachingGhostObject* ghost, btConvexShape* shape, const ControllerDesc& desc)
        : btKinematicCharacterController(ghost, shape, std::max(desc.stepOffset, 0.0f), kUp)
    {
        setGravity(btVector3(0, 0, 0));
        setFallSpeed(BT_LARGE_FLOAT);
        setJumpSpeed(BT_LARGE_FLOAT);
        setMaxSlope(btRadians(std::clamp(desc.slopeLimit, 0.0f, 90.0f)));
        setUseGhostSweepTest(true);
        // Sweeps end a little inside what they meet: every such overlap is undone.
        setMaxPenetrationDepth(0);
        m_slopeCosine = std::cos(btRadians(std::clamp(desc.slopeLimit, 0.0f, 89.0f)));
    }
    void Move(btCollisionWorld& world, const btVector3& displacement)
    {
        const btScalar up = displacement.dot(kUp);
        setWalkDirection(displacement - kUp * up);
        // One move is one step of unit time: the vertical speed is the move's rise.
        m_verticalVelocity = up;
        m_verticalOffset = 0;
        m_wasJumping = up > 0;
        preStep(&world);
        playerStep(&world, 1);
    }
    btScalar m_slopeCosine;
};
} // namespace

// The solid a closed surface bounds, about the surface's own origin: its
// volume and its first and second moments (the integrals of x and of x x^T
// over it).
struct SolidMoments
{
    btScalar volume = 0;
    btVector3 first{ 0, 0, 0 };
    btMatrix3x3 second{ 0, 0, 0, 0, 0, 0, 0, 0, 0 };

    // One triangle of the surface, with the tetrahedron it makes with the origin.
    void AddTriangle(const btVector3& a, const btVector3& b, const btVector3& c)
    {
        const btScalar v = a.dot(b.cross(c)) / 6;
        const btVector3 sum = a + b + c;
        volume += v;
        first += sum * (v / 4);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                second[i][j] += v / 20 * (a[i] * a[j] + b[i] * b[j] + c[i] * c[j] + sum[i] * sum[j]);
    }
    // A surface wound the other way round gives the same solid.
    void Orient()
    {
        if (volume >= 0)
            return;
        volume = -volume;
        first = -first;
        second = second.scaled(btVector3(-1, -1, -1));
    }
};

struct Mesh
{
    bool convex = false;
    std::vector<btScalar> positions;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> triangles;
    std::unique_ptr<btConvexHullShape> hull;
    // Only for a surface that closes (every edge met from both sides): an
    // open one's mass stands on its bounds.
    bool closed = false;
    SolidMoments solid;
};

struct HeightField
{
    uint32_t rows = 0, columns = 0;
    float heightScale = 1;
    std::vector<int16_t> samples;
};

struct Shape
{
    World* world = nullptr;
    std::unique_ptr<btCollisionShape> geometry;
    // A mesh shape: the solid its cooked mesh closes (copied: a convex shape
    // outlives its mesh) and its scale, for the mass it holds.
    bool isMesh = false, meshClosed = false;
    SolidMoments meshSolid;
    btVector3 meshScale{ 1, 1, 1 };
    void* userData = nullptr;
    FilterData filter{ 0, 0, 0, 0 };
    bool trigger = false;
    Body* body = nullptr;
    bool attached = false;
    btTransform local = btTransform::getIdentity();
    bool ownMaterial = false;
    Material material{ 0, 0, 0, 0, 0 };
    // Static and trigger shapes: their own object, in the world while attached
    // (a controller's is its ghost).
    std::unique_ptr<btCollisionObject> object;
    std::unique_ptr<ControllerMotion> controller;
};

struct Body
{
    World* world = nullptr;
    void* userData = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    std::unique_ptr<btRigidBody> rigid;
    std::vector<Shape*> shapes;
    bool inWorld = false;
    bool kinematic = false;
    bool gravity = true;
    float mass = 1.0f;
    btVector3 inertia{ 1, 1, 1 };
    Pose centerOfMass{ { 0, 0, 0 }, { 0, 0, 0, 1 } };
    // The centre of mass and the inertia's axes in the body's frame: Bullet's
    // transform of the body is its pose times this.
    btTransform massFrame = btTransform::getIdentity();
    bool hasTarget = false;
    btTransform target = btTransform::getIdentity();
    int32_t positionIterations = 4;
};

// Keyed by the two collision objects, lower address first.
typedef std::pair<const btCollisionObject*, const btCollisionObject*> PairKey;

struct World
{
    struct Filter : btOverlapFilterCallback
    {
        World* world = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override
        {
            return world->NeedsCollision(static_cast<const btCollisionObject*>(p0->m_clientObject),
                static_cast<const btCollisionObject*>(p1->m_clientObject));
        }
    };
    struct Touch
    {
        bool trigger;
        uint32_t flags;
    };

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{ &configuration };
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostPairs;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{ &dispatcher, &broadphase, &solver, &configuration };
    Filter filterCallback;
    PairFilter pairFilter = nullptr;
    ControllerPairFilter controllerFilter = nullptr;
    EventSink* sink = nullptr;
    Material material{ 0.6f, 0.6f, 0.0f, 0, 0 };
    btVector3 gravity{ 0, -9.81f, 0 };
    std::vector<Body*> bodies;
    uint32_t staticShapes = 0;
    uint32_t controllers = 0;
    // The previous step's touching pairs, sorted by key.
    struct Touching
    {
        PairKey key;
        Touch touch;
    };
    std::vector<Touching> touching;
    // Per-step scratch, kept for its capacity.
    struct ManifoldEntry
    {
        PairKey key;
        const btPersistentManifold* manifold;
    };
    struct Current
    {
        PairKey key;
        Touch touch;
        size_t firstPoint, pointCount;
    };
    std::vector<ManifoldEntry> manifolds;
    std::vector<Current> current;
    std::vector<Touching> nextTouching;
    std::vector<ContactPoint> pointScratch;
    std::vector<ContactPair> contactScratch;
    std::vector<TriggerPair> triggerScratch;

    // The shape whose filter data speaks for a collision object, and whether it
    // moves with a body.
    static Shape* FilterShapeOf(const btCollisionObject* object)
    {
        if (object->getUserIndex() == kShapeObject)
            return static_cast<Shape*>(object->getUserPointer());
        Body* body = static_cast<Body*>(object->getUserPointer());
        for (Shape* s : body->shapes)
            if (!s->trigger)
                return s;
        return nullptr;
    }
    static const Shape* ControllerOf(const btCollisionObject* object)
    {
        if (object->getUserIndex() != kShapeObject)
            return nullptr;
        const Shape* shape = static_cast<const Shape*>(object->getUserPointer());
        return shape->controller ? shape : nullptr;
    }
    static bool Moves(const btCollisionObject* object)
    {
        if (object->getUserIndex() == kBodyObject)
            return true;
        const Shape* shape = static_cast<Shape*>(object->getUserPointer());
        return shape->body != nullptr || shape->controller != nullptr;
    }
    // A controller is an obstacle that reports only what a body or a trigger
    // does against it (the kit's bodies pair only with those).
    static bool ControllerPairWithoutReports(const btCollisionObject* a, const btCollisionObject* b)
    {
        auto dynamicBody = [](const btCollisionObject* o) {
            return o->getUserIndex() == kBodyObject && !static_cast<Body*>(o->getUserPointer())->kinematic;
        };
        return (ControllerOf(a) && !dynamicBody(b)) || (ControllerOf(b) && !dynamicBody(a));
    }
    bool Filtered(const Shape* sa, const Shape* sb, uint32_t& flags) const
    {
        const FilterData none{ 0, 0, 0, 0 };
        flags = kSolveContact | kDiscreteContact;
        if (sa && sb && sa->controller && sb->controller && controllerFilter)
            return controllerFilter(sa->userData, sa->filter, sb->userData, sb->filter);
        if (pairFilter == nullptr)
            return true;
        return pairFilter(sa ? sa->filter : none, sa && sa->trigger, sb ? sb->filter : none, sb && sb->trigger, flags);
    }
    bool Filtered(const btCollisionObject* a, const btCollisionObject* b, uint32_t& flags) const
    {
        return Filtered(FilterShapeOf(a), FilterShapeOf(b), flags);
    }
    bool NeedsCollision(const btCollisionObject* a, const btCollisionObject* b) const
    {
        if (!Moves(a) && !Moves(b))
            return false;
        // A trigger riding a body never meets that body.
        if (a->getUserIndex() == kShapeObject && static_cast<Shape*>(a->getUserPointer())->body == b->getUserPointer())
            return false;
        if (b->getUserIndex() == kShapeObject && static_cast<Shape*>(b->getUserPointer())->body == a->getUserPointer())
            return false;
        uint32_t flags = 0;
        return Filtered(a, b, flags);
    }

    // Forgets the touches of an object leaving the world: its reports must not outlive it.
    void ForgetTouches(const btCollisionObject* object)
    {
        touching.erase(std::remove_if(touching.begin(), touching.end(),
                           [object](const Touching& t) { return t.key.first == object || t.key.second == object; }),
            touching.end());
    }

    void ApplyMaterial(btCollisionObject& object) const
    {
        object.setFriction(material.dynamicFriction);
        object.setRestitution(material.restitution);
    }
};

namespace
{
// The world's material, through the body or static shape an object stands for.
const Material& WorldMaterialOf(const btCollisionObject* object)
{
    if (object->getUserIndex() == kBodyObject)
        return static_cast<const Body*>(object->getUserPointer())->world->material;
    if (object->getUserIndex() == kShapeObject)
        return static_cast<const Shape*>(object->getUserPointer())->world->material;
    static const Material kFallback{ 0.6f, 0.6f, 0, 0, 0 };
    return kFallback;
}

// The material of what touches at a contact: the nearest of the shapes the
// contact's wrappers stand for that is one of ours (compound children and
// mesh triangles sit below them), else its world's.
const Material& MaterialAt(const btCollisionObjectWrapper* wrapper)
{
    for (const btCollisionObjectWrapper* w = wrapper; w != nullptr; w = w->m_parent)
        if (const Shape* shape = static_cast<const Shape*>(w->getCollisionShape()->getUserPointer()))
            return shape->ownMaterial ? shape->material : shape->world->material;
    return WorldMaterialOf(wrapper->getCollisionObject());
}

float Combine(float a, float b, int32_t mode)
{
    switch (mode)
    {
        case 1:
            return std::min(a, b);
        case 2:
            return a * b;
        case 3:
            return std::max(a, b);
        default:
            return (a + b) * 0.5f;
    }
}

// Slower than this along the surface, two touching shapes hold by their
// static friction; faster, they slide by their dynamic one.
constexpr btScalar kStickSpeed = btScalar(0.1);

btVector3 VelocityAt(const btCollisionObject* object, const btVector3& point)
{
    const btRigidBody* body = btRigidBody::upcast(object);
    return body ? body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition()) : btVector3(0, 0, 0);
}

// Bullet keeps one coefficient a contact: the static one while the point
// sticks, the dynamic one once it slips.
btScalar FrictionAt(const btManifoldPoint& point, const btCollisionObject* a, const Material& ma, const btCollisionObject* b, const Material& mb)
{
    const btVector3 relative = VelocityAt(a, point.getPositionWorldOnA()) - VelocityAt(b, point.getPositionWorldOnB());
    const btVector3& n = point.m_normalWorldOnB;
    const btScalar slip = (relative - n * relative.dot(n)).length();
    const int32_t mode = std::max(ma.frictionCombine, mb.frictionCombine);
    return slip < kStickSpeed ? Combine(ma.staticFriction, mb.staticFriction, mode) : Combine(ma.dynamicFriction, mb.dynamicFriction, mode);
}

// A manifold's object and the child a point's index names: the shape's own
// material, else its world's.
const Material& MaterialOf(const btCollisionObject* object, int index)
{
    const btCollisionShape* shape = object->getCollisionShape();
    if (shape->isCompound())
    {
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        shape = index >= 0 && index < compound->getNumChildShapes() ? compound->getChildShape(index) : nullptr;
    }
    if (shape != nullptr)
        if (const Shape* own = static_cast<const Shape*>(shape->getUserPointer()))
            return own->ownMaterial ? own->material : own->world->material;
    return WorldMaterialOf(object);
}

bool ContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int, const btCollisionObjectWrapper* b, int, int)
{
    const Material& ma = MaterialAt(a);
    const Material& mb = MaterialAt(b);
    point.m_combinedFriction = FrictionAt(point, a->getCollisionObject(), ma, b->getCollisionObject(), mb);
    point.m_combinedRestitution = Combine(ma.restitution, mb.restitution, std::max(ma.restitutionCombine, mb.restitutionCombine));
    const btRigidBody* ra = btRigidBody::upcast(a->getCollisionObject());
    const btRigidBody* rb = btRigidBody::upcast(b->getCollisionObject());
    const btVector3 va = ra ? ra->getLinearVelocity() : btVector3(0, 0, 0);
    const btVector3 vb = rb ? rb->getLinearVelocity() : btVector3(0, 0, 0);
    if (std::fabs((va - vb).dot(point.m_normalWorldOnB)) < s_BounceThreshold.load(std::memory_order_relaxed))
        point.m_combinedRestitution = 0;
    return true;
}

// Before a step's solve: the points kept from the last step take the
// friction of how they move now.
void UpdateFriction(btDynamicsWorld* world, btScalar)
{
    btDispatcher* dispatcher = world->getDispatcher();
    for (int i = 0, n = dispatcher->getNumManifolds(); i < n; ++i)
    {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        const btCollisionObject* a = manifold->getBody0();
        const btCollisionObject* b = manifold->getBody1();
        for (int k = 0; k < manifold->getNumContacts(); ++k)
        {
            btManifoldPoint& point = manifold->getContactPoint(k);
            point.m_combinedFriction = FrictionAt(point, a, MaterialOf(a, point.m_index0), b, MaterialOf(b, point.m_index1));
        }
    }
}
} // namespace

namespace
{
struct Endpoint
{
    Body* body;
    Shape* shape;
};
Endpoint EndpointOf(const btCollisionObject* object)
{
    if (object->getUserIndex() == kBodyObject)
    {
        Body* body = static_cast<Body*>(object->getUserPointer());
        return Endpoint{ body, World::FilterShapeOf(object) };
    }
    Shape* shape = static_cast<Shape*>(object->getUserPointer());
    return Endpoint{ shape->body, shape };
}

// The body's own pose: Bullet's transform without the mass frame.
btTransform BodyPose(const Body& body)
{
    return body.rigid->getWorldTransform() * body.massFrame.inverse();
}

// Where a shape is in the world now.
btTransform ShapeTransform(const Shape& shape)
{
    if (shape.object)
        return shape.object->getWorldTransform();
    if (shape.body)
        return BodyPose(*shape.body) * shape.local;
    return shape.local;
}

// The collision object that stands for a shape in narrow-phase tests: its own
// object, or the body's (the shape's geometry and pose are passed beside it).
btCollisionObject* ShapeObject(const Shape& shape)
{
    if (shape.object)
        return shape.object.get();
    return shape.body ? shape.body->rigid.get() : nullptr;
}

// The attached shapes a broadphase proxy stands for: a static or trigger
// shape's own object, or a body's solid shapes.
template<class F>
void ForEachShapeOf(const btCollisionObject* object, F f)
{
    if (object->getUserIndex() == kShapeObject)
    {
        Shape* shape = static_cast<Shape*>(object->getUserPointer());
        if (shape->attached)
            f(shape);
        return;
    }
    for (Shape* s : static_cast<Body*>(object->getUserPointer())->shapes)
        if (!s->trigger && s->attached)
            f(s);
}

bool Finite(const btVector3& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// The closest hit of a ray on one shape, normal in world space.
struct ShapeRayResult : btCollisionWorld::RayResultCallback
{
    btTransform shapeTransform;
    btVector3 normal{ 0, 0, 0 };
    int32_t face = -1;
    bool triangleMesh = false;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override
    {
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        normal = normalInWorldSpace ? r.m_hitNormalLocal : shapeTransform.getBasis() * r.m_hitNormalLocal;
        face = triangleMesh && r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return r.m_hitFraction;
    }
};

struct OverlapResult : btCollisionWorld::ContactResultCallback
{
    bool overlaps = false;
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*, int, int) override
    {
        if (point.getDistance() <= 0)
            overlaps = true;
        return 0;
    }
};

// A query object for narrow-phase tests of one shape: `shape`'s geometry at
// its pose (body shapes have no object of their own).
struct ShapeProbe
{
    btCollisionObject object;
    explicit ShapeProbe(const Shape& shape)
    {
        object.setCollisionShape(shape.geometry.get());
        object.setWorldTransform(ShapeTransform(shape));
    }
};

bool Overlaps(btCollisionWorld& world, btCollisionObject& query, const Shape& shape)
{
    ShapeProbe probe(shape);
    OverlapResult result;
    world.contactPairTest(&query, &probe.object, result);
    return result.overlaps;
}

// Farthest-point sampling: `limit` of the points that keep the spread.
void SpreadSubset(const std::vector<btVector3>& points, uint32_t limit, std::vector<btVector3>& out)
{
    out.clear();
    std::vector<btScalar> nearest(points.size(), BT_LARGE_FLOAT);
    size_t next = 0;
    for (uint32_t k = 0; k < limit && k < points.size(); ++k)
    {
        out.push_back(points[next]);
        size_t best = 0;
        btScalar bestDistance = -1;
        for (size_t i = 0; i < points.size(); ++i)
        {
            nearest[i] = std::min(nearest[i], points[i].distance2(points[next]));
            if (nearest[i] > bestDistance)
            {
                bestDistance = nearest[i];
                best = i;
            }
        }
        next = best;
    }
}

// Whether the points span a volume (not all on one plane).
bool SpansVolume(const std::vector<btVector3>& points)
{
    if (points.size() < 4)
        return false;
    btVector3 lo = points[0], hi = points[0];
    for (const btVector3& p : points)
    {
        lo.setMin(p);
        hi.setMax(p);
    }
    const btScalar scale = (hi - lo).length();
    const btScalar eps = std::max<btScalar>(scale * btScalar(1e-5), btScalar(1e-7));
    const btVector3& a = points[0];
    size_t bi = 0;
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].distance2(a) > points[bi].distance2(a))
            bi = i;
    const btVector3 ab = points[bi] - a;
    if (ab.length() <= eps)
        return false;
    size_t ci = 0;
    btScalar cBest = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const btScalar d = ab.cross(points[i] - a).length();
        if (d > cBest)
        {
            cBest = d;
            ci = i;
        }
    }
    btVector3 n = ab.cross(points[ci] - a);
    if (n.length() <= eps * ab.length())
        return false;
    n.normalize();
    for (const btVector3& p : points)
        if (std::fabs(n.dot(p - a)) > eps)
            return true;
    return false;
}

enum SweepOutcome
{
    kSweepMiss,
    kSweepHit,
    kSweepUndecided,
};

// Spheres against spheres and boxes in closed form (the common targets of
// particles); undecided for other shapes and for box edges and corners,
// which Bullet's convex sweep takes. A sphere that starts touching or inside
// is a miss here: initial overlaps are tested before.
SweepOutcome SweepSphereExactly(Shape& shape, const btTransform& pose, float radius, const btVector3& a, const btVector3& b, RayHit& hit)
{
    const int type = shape.geometry->getShapeType();
    if (type == SPHERE_SHAPE_PROXYTYPE)
    {
        const btScalar R = static_cast<btSphereShape*>(shape.geometry.get())->getRadius();
        const btVector3 center = pose.getOrigin();
        const btVector3 from = a - center, d = b - a;
        const btScalar reach = R + radius;
        const btScalar c = from.length2() - reach * reach;
        const btScalar along = from.dot(d);
        if (c <= 0 || along >= 0)
            return kSweepMiss;
        const btScalar dd = d.length2();
        const btScalar disc = along * along - dd * c;
        if (disc < 0)
            return kSweepMiss;
        const btScalar t = (-along - std::sqrt(disc)) / dd;
        if (t < 0 || t > 1)
            return kSweepMiss;
        const btVector3 normal = (from + d * t) / reach;
        hit = RayHit{ &shape, FromBt(center + normal * R), FromBt(normal), float(t * std::sqrt(dd)), -1, 0, 0 };
        return kSweepHit;
    }
    if (type != BOX_SHAPE_PROXYTYPE)
        return kSweepUndecided;
    const btVector3 half = static_cast<btBoxShape*>(shape.geometry.get())->getHalfExtentsWithMargin();
    const btVector3 p = pose.invXform(a);
    const btVector3 d = pose.invXform(b) - p;
    // Starting within `radius` of the box: an initial overlap.
    btVector3 nearest = p;
    nearest.setMax(-half);
    nearest.setMin(half);
    if ((p - nearest).length2() <= btScalar(radius) * radius)
        return kSweepMiss;
    // The segment against the box grown by the radius: slabs.
    btScalar t0 = 0, t1 = 1;
    int axis = -1;
    for (int i = 0; i < 3; ++i)
    {
        const btScalar lo = -half[i] - radius, hi = half[i] + radius;
        if (d[i] == 0)
        {
            if (p[i] < lo || p[i] > hi)
                return kSweepMiss;
            continue;
        }
        btScalar enter = (lo - p[i]) / d[i], leave = (hi - p[i]) / d[i];
        if (enter > leave)
            std::swap(enter, leave);
        if (enter > t0)
        {
            t0 = enter;
            axis = i;
        }
        t1 = std::min(t1, leave);
        if (t0 > t1)
            return kSweepMiss;
    }
    if (axis < 0)
        return kSweepUndecided;
    const btVector3 at = p + d * t0;
    for (int i = 0; i < 3; ++i)
        if (i != axis && std::fabs(at[i]) > half[i])
            return kSweepUndecided; // near an edge or corner: the rounded part
    btVector3 normalLocal(0, 0, 0);
    normalLocal[axis] = at[axis] > 0 ? 1 : -1;
    btVector3 pointLocal = at;
    pointLocal[axis] = normalLocal[axis] * half[axis];
    const btVector3 normal = pose.getBasis() * normalLocal;
    hit = RayHit{ &shape, FromBt(pose * pointLocal), FromBt(normal), float(t0 * (b - a).length()), -1, 0, 0 };
    return kSweepHit;
}

void UpdateTriggerPoses(Body& body)
{
    const btTransform pose = BodyPose(body);
    for (Shape* s : body.shapes)
        if (s->object && s->attached)
            s->object->setWorldTransform(pose * s->local);
}

// Solid shapes make the body's compound; with none the body carries an empty shape.
void RebuildBodyShape(Body& body)
{
    while (body.compound->getNumChildShapes() > 0)
        body.compound->removeChildShapeByIndex(body.compound->getNumChildShapes() - 1);
    int solids = 0;
    Shape* only = nullptr;
    const btTransform toMassFrame = body.massFrame.inverse();
    for (Shape* s : body.shapes)
        if (!s->trigger)
        {
            body.compound->addChildShape(toMassFrame * s->local, s->geometry.get());
            only = s;
            ++solids;
        }
    // One shape at the mass frame needs no compound (Bullet's compound pairs
    // cost far more than plain ones).
    btCollisionShape* shape = body.empty.get();
    if (solids == 1 && toMassFrame * only->local == btTransform::getIdentity())
        shape = only->geometry.get();
    else if (solids > 0)
        shape = body.compound.get();
    if (body.inWorld)
    {
        body.world->ForgetTouches(body.rigid.get());
        body.world->dynamics.removeRigidBody(body.rigid.get());
        body.rigid->setCollisionShape(shape);
        body.world->dynamics.addRigidBody(body.rigid.get());
    }
    else
        body.rigid->setCollisionShape(shape);
}

void ApplyMassProps(Body& body)
{
    if (body.kinematic)
        body.rigid->setMassProps(0, btVector3(0, 0, 0));
    else
        body.rigid->setMassProps(body.mass, body.inertia);
    body.rigid->updateInertiaTensor();
}

// Moves the mass frame inside the body: the body's pose stays, its shapes are
// placed about the new frame, and the velocity is the new centre's.
void ChangeMassFrame(Body& body, const btTransform& frame)
{
    // Its pairs stay while the frame does.
    if (frame == body.massFrame)
        return;
    const btTransform pose = BodyPose(body);
    const btVector3 oldCentre = body.rigid->getWorldTransform().getOrigin();
    const btTransform oldFrame = body.massFrame;
    body.massFrame = frame;
    body.centerOfMass = FromBt(frame);
    const btTransform placed = pose * frame;
    body.rigid->setWorldTransform(placed);
    body.rigid->setInterpolationWorldTransform(placed);
    // Rebuilt in place: a body in the world comes back with its new bounds.
    RebuildBodyShape(body);
    const btVector3 spin = body.rigid->getAngularVelocity();
    body.rigid->setLinearVelocity(body.rigid->getLinearVelocity() + spin.cross(placed.getOrigin() - oldCentre));
    if (body.hasTarget)
        body.target = body.target * oldFrame.inverse() * frame;
    UpdateTriggerPoses(body);
}

// The volume a solid shape stands for in the mass sum.
btScalar VolumeOf(const btCollisionShape& shape)
{
    switch (shape.getShapeType())
    {
        case BOX_SHAPE_PROXYTYPE:
        {
            const btVector3 h = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
            return 8 * h.x() * h.y() * h.z();
        }
        case SPHERE_SHAPE_PROXYTYPE:
        {
            const btScalar r = static_cast<const btSphereShape&>(shape).getRadius();
            return btScalar(4.0 / 3.0 * SIMD_PI) * r * r * r;
        }
        case CAPSULE_SHAPE_PROXYTYPE:
        {
            const auto& capsule = static_cast<const btCapsuleShape&>(shape);
            const btScalar r = capsule.getRadius();
            return SIMD_PI * r * r * (2 * capsule.getHalfHeight() + btScalar(4.0 / 3.0) * r);
        }
        default:
        {
            // Meshes and anything else: their bounds.
            btVector3 lo, hi;
            shape.getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 d = hi - lo;
            return std::max(d.x() * d.y() * d.z(), btScalar(1e-9));
        }
    }
}

// One solid shape's share of a body's mass, in the shape's own frame: its
// volume, the centre of that volume and the spread about it (the integral of
// (x - centre)(x - centre)^T per unit volume).
struct MassPart
{
    btScalar volume;
    btVector3 centre;
    btMatrix3x3 spread;
};

MassPart MassPartOf(const Shape& shape)
{
    const btCollisionShape& geometry = *shape.geometry;
    if (shape.meshClosed)
    {
        // The moments of the cooked mesh, stretched by the shape's scale.
        const SolidMoments& m = shape.meshSolid;
        const btVector3& s = shape.meshScale;
        const btScalar stretch = std::fabs(s.x() * s.y() * s.z());
        const btScalar volume = m.volume * stretch;
        if (volume > 0)
        {
            const btVector3 centre = m.first * s * (stretch / volume);
            btMatrix3x3 spread;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    spread[i][j] = m.second[i][j] * s[i] * s[j] * (stretch / volume) - centre[i] * centre[j];
            return MassPart{ volume, centre, spread };
        }
    }
    if (shape.isMesh)
    {
        // An open surface, or one flattened by its scale: a solid box of its bounds.
        btVector3 lo, hi;
        geometry.getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 d = hi - lo;
        const btVector3 spread = d * d / 12;
        return MassPart{ VolumeOf(geometry), (lo + hi) / 2, btMatrix3x3::getIdentity().scaled(spread) };
    }
    // A primitive centred on its origin: the spread from its moments of inertia for unit mass.
    btVector3 moments;
    geometry.calculateLocalInertia(1, moments);
    const btScalar half = (moments.x() + moments.y() + moments.z()) / 2;
    return MassPart{ VolumeOf(geometry), btVector3(0, 0, 0),
        btMatrix3x3::getIdentity().scaled(btVector3(half - moments.x(), half - moments.y(), half - moments.z())) };
}

// Whether every edge of the triangles, their corners welded by position, is
// met once from each side: the surface bounds a solid.
bool ClosesASolid(const std::vector<btScalar>& positions, const std::vector<int>& indices)
{
    std::map<std::array<btScalar, 3>, int> welded;
    std::vector<int> corner(positions.size() / 3);
    for (size_t i = 0; i < corner.size(); ++i)
        corner[i] = welded.emplace(std::array<btScalar, 3>{ positions[3 * i], positions[3 * i + 1], positions[3 * i + 2] }, int(welded.size()))
                        .first->second;
    std::map<std::pair<int, int>, int> edges;
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
        for (int k = 0; k < 3; ++k)
        {
            const int a = corner[size_t(indices[t + k])], b = corner[size_t(indices[t + (k + 1) % 3])];
            if (a == b)
                continue;
            // +1 one way round, -1 the other: a closed surface sums every edge to 0.
            edges[{ std::min(a, b), std::max(a, b) }] += a < b ? 1 : -1;
        }
    if (edges.empty())
        return false;
    for (const auto& edge : edges)
        if (edge.second != 0)
            return false;
    return true;
}

void AddShapeObject(Shape& shape)
{
    btCollisionObject& object = *shape.object;
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (shape.trigger)
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // A controller moves itself: bodies meet it as a kinematic obstacle.
    if (shape.controller)
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_CHARACTER_OBJECT;
    else
        flags |= shape.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    object.setCollisionFlags(flags);
    object.setActivationState(shape.body || shape.controller ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    shape.world->ApplyMaterial(object);
    // Every pair goes to the engine's filter; the default groups would keep
    // riding triggers away from static shapes.
    shape.world->dynamics.addCollisionObject(&object, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    if (shape.controller)
        ++shape.world->controllers;
    else if (!shape.body)
        ++shape.world->staticShapes;
}

void RemoveShapeObject(Shape& shape)
{
    shape.world->ForgetTouches(shape.object.get());
    shape.world->dynamics.removeCollisionObject(shape.object.get());
    if (shape.controller)
        --shape.world->controllers;
    else if (!shape.body)
        --shape.world->staticShapes;
}

// Takes an object out of the broadphase and puts it back, so that every pair
// it is in is asked of the filter again; what rests on it wakes first (a
// sleeping pair would not be looked at again).
void Refilter(World& world, btCollisionObject& object)
{
    btBroadphaseProxy* proxy = object.getBroadphaseHandle();
    if (proxy == nullptr)
        return;
    btBroadphasePairArray& pairs = world.dynamics.getPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i)
    {
        btBroadphaseProxy* other = pairs[i].m_pProxy0 == proxy ? pairs[i].m_pProxy1 : pairs[i].m_pProxy1 == proxy ? pairs[i].m_pProxy0 : nullptr;
        if (other != nullptr)
            if (btRigidBody* body = btRigidBody::upcast(static_cast<btCollisionObject*>(other->m_clientObject)))
                body->activate(true);
    }
    const int group = proxy->m_collisionFilterGroup;
    const int mask = proxy->m_collisionFilterMask;
    if (btRigidBody* body = btRigidBody::upcast(&object))
    {
        body->activate(true);
        world.dynamics.removeRigidBody(body);
        world.dynamics.addRigidBody(body, group, mask);
    }
    else
    {
        world.dynamics.removeCollisionObject(&object);
        world.dynamics.addCollisionObject(&object, group, mask);
    }
}

class BulletKit final : public Kit
{
public:
    BulletKit()
    {
        btAlignedAllocSetCustomAligned(&AllocateForBullet, &FreeForBullet);
        gContactAddedCallback = &ContactAdded;
    }

    World* CreateWorld(const Vec3& gravity) override
    {
        World* world = new World();
        world->filterCallback.world = world;
        world->dynamics.getPairCache()->setOverlapFilterCallback(&world->filterCallback);
        // Controllers' ghosts keep the pairs they are in.
        world->dynamics.getPairCache()->setInternalGhostPairCallback(&world->ghostPairs);
        world->gravity = ToBt(gravity);
        world->dynamics.setGravity(world->gravity);
        world->dynamics.setInternalTickCallback(&UpdateFriction, nullptr, true);
        return world;
    }
    void DestroyWorld(World* world) override
    {
        // Bodies and shapes belong to their owners, who normally release them
        // first; whatever is left only leaves the world here and is later
        // destroyed without touching it.
        for (Body* b : world->bodies)
            b->inWorld = false;
        btCollisionObjectArray& objects = world->dynamics.getCollisionObjectArray();
        while (objects.size() > 0)
        {
            btCollisionObject* object = objects[objects.size() - 1];
            if (object->getUserIndex() == kShapeObject && static_cast<Shape*>(object->getUserPointer())->body == nullptr)
                static_cast<Shape*>(object->getUserPointer())->attached = false;
            world->dynamics.removeCollisionObject(object);
        }
        delete world;
    }
    void SetGravity(World* world, const Vec3& gravity) override
    {
        world->gravity = ToBt(gravity);
        world->dynamics.setGravity(world->gravity);
        for (Body* b : world->bodies)
            if (b->gravity)
                b->rigid->setGravity(world->gravity);
    }
    void SetBounceThreshold(World*, float speed) override { s_BounceThreshold.store(speed, std::memory_order_relaxed); }
    void SetPairFilter(World* world, PairFilter filter) override { world->pairFilter = filter; }
    void SetEventSink(World* world, EventSink* sink) override { world->sink = sink; }
    void SetMaterial(World* world, const Material& material) override
    {
        world->material = material;
        btCollisionObjectArray& objects = world->dynamics.getCollisionObjectArray();
        for (int i = 0; i < objects.size(); ++i)
            world->ApplyMaterial(*objects[i]);
    }
    Material GetMaterial(World* world) override { return world->material; }
    // Controllers count: like kinematic bodies, they make a step worth running.
    uint32_t CountDynamicBodies(World* world) override { return uint32_t(world->bodies.size()) + world->controllers; }
    uint32_t CountStaticShapes(World* world) override { return world->staticShapes; }

    void Simulate(World* world, float dt) override
    {
        int32_t iterations = 1;
        for (Body* b : world->bodies)
        {
            iterations = std::max(iterations, b->positionIterations);
            if (b->kinematic && b->hasTarget)
            {
                btVector3 linear, angular;
                btTransformUtil::calculateVelocity(b->rigid->getWorldTransform(), b->target, dt, linear, angular);
                b->rigid->setLinearVelocity(linear);
                b->rigid->setAngularVelocity(angular);
            }
        }
        world->dynamics.getSolverInfo().m_numIterations = iterations;
        // One step of exactly dt: no sub-steps, no interpolated motion states.
        world->dynamics.stepSimulation(dt, 0, dt);
        for (Body* b : world->bodies)
        {
            if (b->kinematic && b->hasTarget)
            {
                b->rigid->setWorldTransform(b->target);
                b->hasTarget = false;
            }
            UpdateTriggerPoses(*b);
        }
    }

    void FetchResults(World* world) override
    {
        // The manifolds with points, grouped by pair (a pair may have several).
        world->manifolds.clear();
        btDispatcher& dispatcher = world->dispatcher;
        for (int i = 0, n = dispatcher.getNumManifolds(); i < n; ++i)
        {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            if (m->getNumContacts() == 0)
                continue;
            const btCollisionObject* a = m->getBody0();
            const btCollisionObject* b = m->getBody1();
            world->manifolds.push_back(World::ManifoldEntry{ b < a ? PairKey(b, a) : PairKey(a, b), m });
        }
        std::sort(world->manifolds.begin(), world->manifolds.end(),
            [](const World::ManifoldEntry& x, const World::ManifoldEntry& y) { return x.key < y.key; });
        // The pairs touching after this step, in key order, with their points.
        world->current.clear();
        world->pointScratch.clear();
        for (size_t i = 0; i < world->manifolds.size();)
        {
            const PairKey key = world->manifolds[i].key;
            size_t end = i;
            while (end < world->manifolds.size() && world->manifolds[end].key == key)
                ++end;
            uint32_t flags = 0;
            const bool trigger = ((key.first->getCollisionFlags() | key.second->getCollisionFlags()) & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
            if (world->Filtered(key.first, key.second, flags) && (trigger || !World::ControllerPairWithoutReports(key.first, key.second)))
            {
                const size_t first = world->pointScratch.size();
                for (size_t k = i; k < end; ++k)
                {
                    const btPersistentManifold* m = world->manifolds[k].manifold;
                    const bool forward = m->getBody0() == key.first;
                    for (int p = 0; p < m->getNumContacts(); ++p)
                    {
                        const btManifoldPoint& mp = m->getContactPoint(p);
                        const btVector3 normal = forward ? mp.m_normalWorldOnB : -mp.m_normalWorldOnB;
                        world->pointScratch.push_back(ContactPoint{ FromBt(forward ? mp.getPositionWorldOnB() : mp.getPositionWorldOnA()),
                            FromBt(normal), float(mp.getDistance()), float(mp.getAppliedImpulse()) });
                    }
                }
                world->current.push_back(World::Current{ key, World::Touch{ trigger, flags }, first, world->pointScratch.size() - first });
            }
            i = end;
        }
        std::vector<ContactPair>& contacts = world->contactScratch;
        std::vector<TriggerPair>& triggers = world->triggerScratch;
        contacts.clear();
        triggers.clear();
        auto report = [&](const PairKey& key, const World::Touch& touch, uint32_t event, const ContactPoint* points, size_t count) {
            const Endpoint e0 = EndpointOf(key.first);
            const Endpoint e1 = EndpointOf(key.second);
            if (touch.trigger)
            {
                if (event == kTouchPersists)
                    return;
                const bool firstIsTrigger = e0.shape && e0.shape->trigger;
                triggers.push_back(TriggerPair{ event, firstIsTrigger ? e0.shape : e1.shape, firstIsTrigger ? e1.shape : e0.shape });
                return;
            }
            const uint32_t wanted = event == kTouchPersists ? kTouchPersists : (kTouchFound | kTouchLost | kContactPoints);
            if ((touch.flags & wanted) == 0)
                return;
            contacts.push_back(ContactPair{ e0.body, e1.body, e0.shape, e1.shape, event, points, uint32_t(count) });
        };
        // Both lists are sorted: one walk finds what is new, kept and gone.
        std::vector<World::Touching>& before = world->touching;
        size_t b = 0;
        for (const World::Current& c : world->current)
        {
            while (b < before.size() && before[b].key < c.key)
            {
                report(before[b].key, before[b].touch, kTouchLost, nullptr, 0);
                ++b;
            }
            const bool was = b < before.size() && before[b].key == c.key;
            if (was)
                ++b;
            report(c.key, c.touch, was ? kTouchPersists : kTouchFound, world->pointScratch.data() + c.firstPoint, c.pointCount);
        }
        for (; b < before.size(); ++b)
            report(before[b].key, before[b].touch, kTouchLost, nullptr, 0);
        world->nextTouching.clear();
        for (const World::Current& c : world->current)
            world->nextTouching.push_back(World::Touching{ c.key, c.touch });
        world->touching.swap(world->nextTouching);
        if (world->sink)
        {
            if (!triggers.empty())
                world->sink->OnTriggers(triggers.data(), triggers.size());
            if (!contacts.empty())
                world->sink->OnContacts(contacts.data(), contacts.size());
        }
    }

    Body* CreateBody(World* world, void* userData) override
    {
        Body* body = new Body();
        body->world = world;
        body->userData = userData;
        body->compound = std::make_unique<btCompoundShape>();
        body->empty = std::make_unique<btEmptyShape>();
        btRigidBody::btRigidBodyConstructionInfo info(body->mass, nullptr, body->empty.get(), body->inertia);
        body->rigid = std::make_unique<btRigidBody>(info);
        body->rigid->setUserIndex(kBodyObject);
        body->rigid->setUserPointer(body);
        body->rigid->setCollisionFlags(body->rigid->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        body->rigid->setSleepingThresholds(0.1f, 0.1f);
        world->ApplyMaterial(*body->rigid);
        return body;
    }
    void DestroyBody(Body* body) override
    {
        RemoveBody(body);
        for (Shape* s : body->shapes)
        {
            s->body = nullptr;
            s->attached = false;
        }
        delete body;
    }
    void AddBody(Body* body) override
    {
        if (body->inWorld)
            return;
        body->inWorld = true;
        body->world->dynamics.addRigidBody(body->rigid.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        if (!body->gravity)
            body->rigid->setGravity(btVector3(0, 0, 0));
        body->world->bodies.push_back(body);
        for (Shape* s : body->shapes)
            if (s->object && s->attached)
                AddShapeObject(*s);
        UpdateTriggerPoses(*body);
    }
    void RemoveBody(Body* body) override
    {
        if (!body->inWorld)
            return;
        for (Shape* s : body->shapes)
            if (s->object && s->attached)
                RemoveShapeObject(*s);
        body->world->ForgetTouches(body->rigid.get());
        body->world->dynamics.removeRigidBody(body->rigid.get());
        std::vector<Body*>& list = body->world->bodies;
        list.erase(std::find(list.begin(), list.end(), body));
        body->inWorld = false;
    }
    void* GetUserData(Body* body) override { return body->userData; }
    void SetPose(Body* body, const Pose& pose) override
    {
        body->rigid->setWorldTransform(ToBt(pose) * body->massFrame);
        body->rigid->activate(true);
        UpdateTriggerPoses(*body);
    }
    Pose GetPose(Body* body) override { return FromBt(BodyPose(*body)); }
    void SetKinematicTarget(Body* body, const Pose& pose) override
    {
        body->target = ToBt(pose) * body->massFrame;
        body->hasTarget = true;
    }
    bool GetKinematicTarget(Body* body, Pose& pose) override
    {
        if (!body->hasTarget)
            return false;
        pose = FromBt(body->target * body->massFrame.inverse());
        return true;
    }
    void SetLinearVelocity(Body* body, const Vec3& v) override
    {
        body->rigid->setLinearVelocity(ToBt(v));
        body->rigid->activate(true);
    }
    Vec3 GetLinearVelocity(Body* body) override { return FromBt(body->rigid->getLinearVelocity()); }
    void SetAngularVelocity(Body* body, const Vec3& v) override
    {
        body->rigid->setAngularVelocity(ToBt(v));
        body->rigid->activate(true);
    }
    Vec3 GetAngularVelocity(Body* body) override { return FromBt(body->rigid->getAngularVelocity()); }
    void SetMass(Body* body, float mass) override
    {
        body->mass = mass;
        ApplyMassProps(*body);
    }
    float GetMass(Body* body) override { return body->mass; }
    void SetInertia(Body* body, const Vec3& inertia) override
    {
        body->inertia = ToBt(inertia);
        ApplyMassProps(*body);
    }
    Vec3 GetInertia(Body* body) override { return FromBt(body->inertia); }
    void SetMassFromShapes(Body* body, float mass, bool automaticCenter) override
    {
        body->mass = mass;
        // The solid shapes in the body's frame, each with its share of the
        // mass by volume (one density for all).
        std::vector<MassPart> parts;
        btScalar volume = 0;
        for (Shape* s : body->shapes)
            if (!s->trigger)
            {
                MassPart part = MassPartOf(*s);
                const btMatrix3x3& turn = s->local.getBasis();
                part.centre = s->local(part.centre);
                part.spread = turn * part.spread * turn.transpose();
                volume += part.volume;
                parts.push_back(part);
            }
        if (parts.empty())
        {
            body->inertia = btVector3(1, 1, 1);
            ApplyMassProps(*body);
            return;
        }
        btVector3 centroid(0, 0, 0);
        for (const MassPart& part : parts)
            centroid += part.centre * (part.volume / volume);
        const btVector3 centre = automaticCenter ? centroid : ToBt(body->centerOfMass.position);
        // The tensor about the centre: each part's own spread and its offset
        // (parallel axes), then turned onto its own axes.
        btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
        for (const MassPart& part : parts)
        {
            const btScalar share = mass * part.volume / volume;
            const btVector3 d = part.centre - centre;
            const btScalar trace = part.spread[0][0] + part.spread[1][1] + part.spread[2][2] + d.length2();
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    tensor[r][c] += share * ((r == c ? trace : 0) - part.spread[r][c] - d[r] * d[c]);
        }
        btMatrix3x3 turn = btMatrix3x3::getIdentity();
        tensor.diagonalize(turn, btScalar(1e-6), 16);
        btVector3 moments(tensor[0][0], tensor[1][1], tensor[2][2]);
        const btTransform frame(turn, centre);
        body->inertia = btVector3(std::max(moments.x(), btScalar(1e-7)), std::max(moments.y(), btScalar(1e-7)), std::max(moments.z(), btScalar(1e-7)));
        ChangeMassFrame(*body, frame);
        ApplyMassProps(*body);
    }
    void SetCenterOfMass(Body* body, const Pose& local) override { ChangeMassFrame(*body, ToBt(local)); }
    Pose GetCenterOfMass(Body* body) override { return body->centerOfMass; }
    void SetDamping(Body* body, float linear, float angular) override
    {
        body->rigid->setDamping(std::clamp(linear, 0.0f, 1.0f), std::clamp(angular, 0.0f, 1.0f));
    }
    void SetGravityEnabled(Body* body, bool enabled) override
    {
        body->gravity = enabled;
        int flags = body->rigid->getFlags();
        body->rigid->setFlags(enabled ? (flags & ~BT_DISABLE_WORLD_GRAVITY) : (flags | BT_DISABLE_WORLD_GRAVITY));
        body->rigid->setGravity(enabled ? body->world->gravity : btVector3(0, 0, 0));
    }
    void SetKinematic(Body* body, bool kinematic) override
    {
        body->kinematic = kinematic;
        int flags = body->rigid->getCollisionFlags();
        body->rigid->setCollisionFlags(kinematic ? (flags | btCollisionObject::CF_KINEMATIC_OBJECT) : (flags & ~btCollisionObject::CF_KINEMATIC_OBJECT));
        body->rigid->forceActivationState(kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
        if (!kinematic)
            body->hasTarget = false;
        ApplyMassProps(*body);
    }
    bool IsKinematic(Body* body) override { return body->kinematic; }
    void SetContinuous(Body* body, bool continuous) override
    {
        btVector3 center;
        btScalar radius = 0;
        body->rigid->getCollisionShape()->getBoundingSphere(center, radius);
        body->rigid->setCcdMotionThreshold(continuous ? btScalar(1e-7) : btScalar(0));
        body->rigid->setCcdSweptSphereRadius(continuous ? radius * btScalar(0.5) : btScalar(0));
    }
    void SetLinearFactor(Body* body, const Vec3& factor) override { body->rigid->setLinearFactor(ToBt(factor)); }
    void SetAngularFactor(Body* body, const Vec3& factor) override { body->rigid->setAngularFactor(ToBt(factor)); }
    void SetSleepThreshold(Body* body, float energy) override
    {
        // The threshold is kinetic energy per unit mass; Bullet wants speeds.
        const float speed = std::sqrt(2.0f * std::max(energy, 0.0f));
        body->rigid->setSleepingThresholds(speed, speed);
    }
    bool IsSleeping(Body* body) override { return body->rigid->getActivationState() == ISLAND_SLEEPING; }
    void WakeUp(Body* body) override { body->rigid->activate(true); }
    void SetSolverIterations(Body* body, int32_t position, int32_t) override { body->positionIterations = position; }
    void AddForce(Body* body, const Vec3& force, ForceKind kind) override
    {
        if (kind == kImpulse)
            body->rigid->applyCentralImpulse(ToBt(force));
        else
            body->rigid->applyCentralForce(ToBt(force));
        body->rigid->activate(true);
    }

    Shape* CreateBox(World* world, const Vec3& halfExtents, void* userData) override
    {
        return MakeShape(world, std::make_unique<btBoxShape>(ToBt(halfExtents)), userData);
    }
    Shape* CreateSphere(World* world, float radius, void* userData) override
    {
        return MakeShape(world, std::make_unique<btSphereShape>(radius), userData);
    }
    void DestroyShape(Shape* shape) override
    {
        DetachShape(shape);
        delete shape;
    }
    void AttachShape(Shape* shape, Body* body, const Pose& pose) override
    {
        DetachShape(shape);
        // A controller stands upright on its own.
        if (shape->controller)
        {
            body = nullptr;
            shape->local = btTransform(btQuaternion::getIdentity(), ToBt(pose.position));
            shape->controller->warp(shape->local.getOrigin());
        }
        else
            shape->local = ToBt(pose);
        shape->body = body;
        shape->attached = true;
        if (body)
        {
            body->shapes.push_back(shape);
            if (!shape->trigger)
                RebuildBodyShape(*body);
            else
            {
                EnsureObject(*shape);
                if (body->inWorld)
                {
                    AddShapeObject(*shape);
                    UpdateTriggerPoses(*body);
                }
            }
        }
        else
        {
            EnsureObject(*shape);
            shape->object->setWorldTransform(shape->local);
            AddShapeObject(*shape);
        }
    }
    void DetachShape(Shape* shape) override
    {
        if (!shape->attached)
            return;
        Body* body = shape->body;
        if (shape->object && (!body || body->inWorld))
            RemoveShapeObject(*shape);
        shape->attached = false;
        shape->body = nullptr;
        if (body)
        {
            body->shapes.erase(std::find(body->shapes.begin(), body->shapes.end(), shape));
            if (!shape->trigger)
                RebuildBodyShape(*body);
        }
    }
    void* GetShapeUserData(Shape* shape) override { return shape->userData; }
    void SetShapeFilter(Shape* shape, const FilterData& filter) override
    {
        const FilterData before = shape->filter;
        shape->filter = filter;
        // The broadphase asks the filter only for new pairs: the shape's pairs
        // are made anew only when what decides suppression changed.
        const bool decides = (before.word0 & 0xFF) != (filter.word0 & 0xFF) || before.word1 != filter.word1 ||
            before.word3 != filter.word3 || ((before.word2 ^ filter.word2) & 0x10) != 0;
        if (decides && shape->attached)
        {
            btCollisionObject* object = shape->object ? shape->object.get() : (shape->body ? shape->body->rigid.get() : nullptr);
            if (object)
                Refilter(*shape->world, *object);
        }
    }
    FilterData GetShapeFilter(Shape* shape) override { return shape->filter; }
    void SetShapeTrigger(Shape* shape, bool trigger) override
    {
        // A controller is never a trigger.
        if (shape->trigger == trigger || shape->controller)
            return;
        Body* body = shape->body;
        const bool attached = shape->attached;
        const btTransform local = shape->local;
        DetachShape(shape);
        shape->trigger = trigger;
        if (attached)
            AttachShape(shape, body, FromBt(local));
    }
    bool IsShapeTrigger(Shape* shape) override { return shape->trigger; }
    size_t GetShapes(Body* body, Shape** out, size_t capacity) override
    {
        const size_t n = std::min(capacity, body->shapes.size());
        std::copy(body->shapes.begin(), body->shapes.begin() + std::ptrdiff_t(n), out);
        return body->shapes.size();
    }


    Shape* CreateCapsule(World* world, float radius, float halfHeight, void* userData) override
    {
        return MakeShape(world, std::make_unique<btCapsuleShape>(radius, 2 * halfHeight), userData);
    }
    Shape* CreateMeshShape(World* world, Mesh* mesh, const Vec3& scale, void* userData) override
    {
        if (mesh == nullptr)
            return nullptr;
        if (mesh->convex)
        {
            auto hull = std::make_unique<btConvexHullShape>(*mesh->hull);
            hull->setLocalScaling(ToBt(scale));
            return MakeMeshShape(world, std::move(hull), *mesh, scale, userData);
        }
        return MakeMeshShape(world, std::make_unique<btScaledBvhTriangleMeshShape>(mesh->triangles.get(), ToBt(scale)), *mesh, scale, userData);
    }
    Body* GetShapeBody(Shape* shape) override { return shape->body; }
    Bounds GetShapeBounds(Shape* shape) override
    {
        btVector3 lo, hi;
        shape->geometry->getAabb(ShapeTransform(*shape), lo, hi);
        return Bounds{ FromBt(lo), FromBt(hi) };
    }
    void SetShapeMaterial(Shape* shape, const Material* material) override
    {
        shape->ownMaterial = material != nullptr;
        if (material)
            shape->material = *material;
    }
    void ResizeCapsule(Shape* shape, float radius, float halfHeight) override
    {
        if (shape->controller || shape->geometry->getShapeType() != CAPSULE_SHAPE_PROXYTYPE)
            return;
        // The old geometry stays until nothing refers to it.
        std::unique_ptr<btCollisionShape> old = std::move(shape->geometry);
        shape->geometry = std::make_unique<btCapsuleShape>(radius, 2 * halfHeight);
        shape->geometry->setUserPointer(shape);
        if (shape->object)
        {
            shape->object->setCollisionShape(shape->geometry.get());
            if (btBroadphaseProxy* proxy = shape->object->getBroadphaseHandle())
            {
                shape->world->dynamics.getPairCache()->cleanProxyFromPairs(proxy, &shape->world->dispatcher);
                shape->world->dynamics.updateSingleAabb(shape->object.get());
            }
        }
        else if (shape->body && shape->attached)
            RebuildBodyShape(*shape->body);
    }

    Shape* CreateController(World* world, const ControllerDesc& desc, void* userData) override
    {
        // The skin is part of the capsule: the controller stops where it meets.
        const float radius = std::max(desc.radius + std::max(desc.skinWidth, 0.0f), 1e-4f);
        Shape* shape = MakeShape(world, std::make_unique<btCapsuleShape>(radius, 2 * std::max(desc.halfHeight, 0.0f)), userData);
        auto ghost = std::make_unique<btPairCachingGhostObject>();
        ghost->setCollisionShape(shape->geometry.get());
        ghost->setUserIndex(kShapeObject);
        ghost->setUserPointer(shape);
        shape->controller = std::make_unique<ControllerMotion>(ghost.get(), static_cast<btConvexShape*>(shape->geometry.get()), desc);
        shape->object = std::move(ghost);
        return shape;
    }
    void SetControllerFilter(World* world, ControllerPairFilter filter) override { world->controllerFilter = filter; }
    void SetControllerPosition(Shape* shape, const Vec3& center) override
    {
        if (!shape->controller)
            return;
        shape->local = btTransform(btQuaternion::getIdentity(), ToBt(center));
        shape->controller->warp(shape->local.getOrigin());
        if (shape->object->getBroadphaseHandle())
            shape->world->dynamics.updateSingleAabb(shape->object.get());
    }
    Vec3 GetControllerPosition(Shape* shape) override { return FromBt(ShapeTransform(*shape).getOrigin()); }
    uint32_t MoveController(Shape* shape, const Vec3& displacement, ControllerHitSink& hits) override
    {
        const btVector3 move = ToBt(displacement);
        btCollisionObject* ghost = shape->object.get();
        if (!shape->controller || !shape->attached || ghost->getBroadphaseHandle() == nullptr || !Finite(move))
            return 0;
        World& world = *shape->world;
        // The ghost's pairs cover the whole way (a step up and down included),
        // so that its sweeps meet what lies ahead.
        btVector3 lo, hi;
        shape->geometry->getAabb(ghost->getWorldTransform(), lo, hi);
        const btVector3 reach(0, shape->controller->getStepHeight(), 0);
        btVector3 farLo = lo + move, farHi = hi + move;
        farLo.setMin(lo);
        farHi.setMax(hi);
        world.broadphase.setAabb(ghost->getBroadphaseHandle(), farLo - reach, farHi + reach, &world.dispatcher);
        // Bullet's controller stops where it was when a sweep meets something:
        // the move goes in steps of a tenth of its radius, so that it ends at
        // most one such step short.
        const btScalar radius = static_cast<const btCapsuleShape&>(*shape->geometry).getRadius();
        const btScalar length = move.length();
        const int steps = std::clamp(int(std::ceil(length / std::max(radius * btScalar(0.1), btScalar(0.005)))), 1, 64);
        const btVector3 step = move / btScalar(steps);
        std::vector<ControllerHit> met;
        for (int i = 0; i < steps; ++i)
        {
            shape->controller->Move(world.dynamics, step);
            FindControllerHits(*shape, step, met);
        }
        shape->local = ghost->getWorldTransform();
        world.dynamics.updateSingleAabb(ghost);
        uint32_t flags = 0;
        const btScalar level = shape->controller->m_slopeCosine;
        for (ControllerHit& hit : met)
        {
            const btScalar rise = ToBt(hit.normal).dot(kUp);
            flags |= rise >= level ? kCollidedBelow : rise <= -level ? kCollidedAbove : kCollidedSides;
            hit.direction = FromBt(move / length);
            hit.length = float(length);
            hits.OnHit(hit);
        }
        return flags;
    }

    Mesh* CreateTriangleMesh(const Vec3* positions, uint32_t vertexCount, const uint32_t* indices, uint32_t indexCount) override
    {
        if (vertexCount == 0 || indexCount < 3 || indexCount % 3 != 0)
            return nullptr;
        Mesh* mesh = new Mesh();
        mesh->positions.reserve(size_t(vertexCount) * 3);
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            mesh->positions.push_back(positions[i].x);
            mesh->positions.push_back(positions[i].y);
            mesh->positions.push_back(positions[i].z);
        }
        for (uint32_t i = 0; i < indexCount; ++i)
        {
            if (indices[i] >= vertexCount)
            {
                delete mesh;
                return nullptr;
            }
            mesh->indices.push_back(int(indices[i]));
        }
        mesh->array = std::make_unique<btTriangleIndexVertexArray>(int(indexCount / 3), mesh->indices.data(), int(3 * sizeof(int)),
            int(vertexCount), mesh->positions.data(), int(3 * sizeof(btScalar)));
        // The tree is built here, once, with the mesh.
        mesh->triangles = std::make_unique<btBvhTriangleMeshShape>(mesh->array.get(), true, true);
        mesh->closed = ClosesASolid(mesh->positions, mesh->indices);
        if (mesh->closed)
        {
            auto at = [&](int i) { return btVector3(mesh->positions[3 * i], mesh->positions[3 * i + 1], mesh->positions[3 * i + 2]); };
            for (size_t t = 0; t < mesh->indices.size(); t += 3)
                mesh->solid.AddTriangle(at(mesh->indices[t]), at(mesh->indices[t + 1]), at(mesh->indices[t + 2]));
            mesh->solid.Orient();
        }
        return mesh;
    }
    Mesh* CreateConvexMesh(const Vec3* points, uint32_t count) override
    {
        std::vector<btVector3> list;
        for (uint32_t i = 0; i < count; ++i)
            list.push_back(ToBt(points[i]));
        if (!SpansVolume(list))
            return nullptr;
        Mesh* mesh = new Mesh();
        mesh->convex = true;
        mesh->hull = std::make_unique<btConvexHullShape>(&list[0].getX(), int(list.size()), int(sizeof(btVector3)));
        // The hull's faces, each a fan of triangles, close its solid.
        btConvexHullComputer faces;
        if (faces.compute(&list[0].getX(), int(sizeof(btVector3)), int(list.size()), 0, 0) >= 0)
        {
            for (int f = 0; f < faces.faces.size(); ++f)
            {
                const btConvexHullComputer::Edge* start = &faces.edges[faces.faces[f]];
                const btConvexHullComputer::Edge* edge = start->getNextEdgeOfFace();
                const btVector3& a = faces.vertices[start->getSourceVertex()];
                for (const btConvexHullComputer::Edge* next = edge->getNextEdgeOfFace(); next != start; edge = next, next = next->getNextEdgeOfFace())
                    mesh->solid.AddTriangle(a, faces.vertices[edge->getSourceVertex()], faces.vertices[next->getSourceVertex()]);
            }
            mesh->solid.Orient();
            mesh->closed = mesh->solid.volume > 0;
        }
        return mesh;
    }
    void ReleaseMesh(Mesh* mesh) override { delete mesh; }
    uint32_t ComputeConvexHull(const Vec3* points, uint32_t count, uint32_t vertexLimit, float inflate, Vec3* out) override
    {
        std::vector<btVector3> input;
        for (uint32_t i = 0; i < count; ++i)
            input.push_back(ToBt(points[i]));
        if (vertexLimit < 4 || !SpansVolume(input))
            return 0;
        btConvexHullComputer hull;
        std::vector<btVector3> vertices, subset;
        for (;;)
        {
            if (hull.compute(&input[0].getX(), int(sizeof(btVector3)), int(input.size()), 0, 0) < 0)
                return 0;
            vertices.assign(&hull.vertices[0], &hull.vertices[0] + hull.vertices.size());
            if (vertices.size() <= vertexLimit)
                break;
            // Too many corners: the hull of a spread-out subset of them.
            SpreadSubset(vertices, vertexLimit, subset);
            input.swap(subset);
        }
        if (!SpansVolume(vertices))
            return 0;
        btVector3 center(0, 0, 0);
        for (const btVector3& v : vertices)
            center += v;
        center /= btScalar(vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            btVector3 v = vertices[i];
            const btVector3 away = v - center;
            if (inflate > 0 && away.length2() > 0)
                v += away.normalized() * inflate;
            out[i] = FromBt(v);
        }
        return uint32_t(vertices.size());
    }
    HeightField* CreateHeightField(const HeightFieldDesc& desc) override
    {
        if (desc.rows < 2 || desc.columns < 2 || desc.samples == nullptr)
            return nullptr;
        HeightField* field = new HeightField();
        field->rows = desc.rows;
        field->columns = desc.columns;
        field->heightScale = desc.heightScale;
        field->samples.assign(desc.samples, desc.samples + size_t(desc.rows) * desc.columns);
        return field;
    }
    void ReleaseHeightField(HeightField* field) override { delete field; }

    void Raycast(World* world, const Vec3& origin, const Vec3& direction, float maxDistance, bool backFaces, QueryVisitor& visitor) override
    {
        const btVector3 from = ToBt(origin);
        btVector3 dir = ToBt(direction);
        if (!Finite(from) || !Finite(dir) || dir.length2() < btScalar(1e-12) || !(maxDistance > 0))
            return;
        dir.normalize();
        // Bullet's bounds arithmetic overflows on the largest float: the ray
        // ends just past the farthest corner of what the world holds.
        btVector3 lo, hi;
        world->broadphase.getBroadphaseAabb(lo, hi);
        if (!Finite(lo) || !Finite(hi) || lo.x() > hi.x())
            return;
        const btScalar reach = (btScalar(0.5) * (lo + hi) - from).length() + btScalar(0.5) * (hi - lo).length() + 1;
        struct Ray : btBroadphaseRayCallback
        {
            World* world;
            QueryVisitor* visitor;
            btVector3 from, dir;
            btScalar length;
            bool backFaces;
            bool stopped = false;
            bool process(const btBroadphaseProxy* proxy) override
            {
                if (stopped)
                    return false;
                const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                ForEachShapeOf(object, [this](Shape* shape) {
                    if (stopped || !visitor->Accept(shape))
                        return;
                    ShapeRayResult result;
                    result.shapeTransform = ShapeTransform(*shape);
                    result.triangleMesh = shape->geometry->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE ||
                        shape->geometry->getShapeType() == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE;
                    result.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
                    if (!backFaces)
                        result.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
                    const btTransform fromT(btQuaternion::getIdentity(), from);
                    const btTransform toT(btQuaternion::getIdentity(), from + dir * length);
                    btCollisionWorld::rayTestSingle(fromT, toT, ShapeObject(*shape), shape->geometry.get(), result.shapeTransform, result);
                    if (!result.hasHit())
                        return;
                    btVector3 normal = result.normal;
                    if (normal.length2() > 0)
                        normal.normalize();
                    const btScalar distance = result.m_closestHitFraction * length;
                    const RayHit hit{ shape, FromBt(from + dir * distance), FromBt(normal), float(distance), result.face, 0, 0 };
                    const float next = visitor->OnHit(hit);
                    if (next < 0)
                        stopped = true;
                    else if (next < length)
                        length = next;
                });
                return !stopped;
            }
        } ray;
        ray.world = world;
        ray.visitor = &visitor;
        ray.from = from;
        ray.dir = dir;
        ray.length = btScalar(std::min<double>(maxDistance, reach));
        ray.backFaces = backFaces;
        const btVector3 to = from + dir * ray.length;
        for (int i = 0; i < 3; ++i)
        {
            ray.m_rayDirectionInverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
            ray.m_signs[i] = ray.m_rayDirectionInverse[i] < 0;
        }
        ray.m_lambda_max = ray.length;
        world->broadphase.rayTest(from, to, ray);
    }

    void OverlapBox(World* world, const Vec3& center, const Vec3& halfExtents, const Quat& rotation, QueryVisitor& visitor) override
    {
        btBoxShape box(ToBt(halfExtents));
        btCollisionObject query;
        query.setCollisionShape(&box);
        query.setWorldTransform(btTransform(ToBt(rotation), ToBt(center)));
        btVector3 lo, hi;
        box.getAabb(query.getWorldTransform(), lo, hi);
        ForEachCandidate(world, lo, hi, [&](Shape* shape) {
            if (visitor.Accept(shape) && Overlaps(world->dynamics, query, *shape))
            {
                const RayHit hit{ shape, center, { 0, 0, 0 }, 0, -1, 0, 0 };
                return visitor.OnHit(hit) >= 0;
            }
            return true;
        });
    }

    size_t CollectShapes(World* world, const Bounds& bounds, Shape** out, size_t capacity) override
    {
        size_t n = 0;
        ForEachCandidate(world, ToBt(bounds.min), ToBt(bounds.max), [&](Shape* shape) {
            if (n >= capacity)
                return false;
            btVector3 lo, hi;
            shape->geometry->getAabb(ShapeTransform(*shape), lo, hi);
            if (TestAabbAgainstAabb2(lo, hi, ToBt(bounds.min), ToBt(bounds.max)))
                out[n++] = shape;
            return true;
        });
        return n;
    }

    bool SweepSphere(Shape* shape, float radius, const Vec3& from, const Vec3& to, bool initialOverlap, RayHit& hit) override
    {
        if (!shape->attached || !(radius >= 0))
            return false;
        btSphereShape sphere(std::max(radius, 1e-6f));
        const btVector3 a = ToBt(from), b = ToBt(to);
        if (initialOverlap)
        {
            btCollisionObject query;
            query.setCollisionShape(&sphere);
            query.setWorldTransform(btTransform(btQuaternion::getIdentity(), a));
            if (Overlaps(shape->world->dynamics, query, *shape))
            {
                btVector3 n = a - b;
                if (n.length2() > 0)
                    n.normalize();
                hit = RayHit{ shape, from, FromBt(n), 0, -1, 0, 0 };
                return true;
            }
        }
        if ((b - a).length2() == 0)
            return false;
        const btTransform shapeTransform = ShapeTransform(*shape);
        switch (SweepSphereExactly(*shape, shapeTransform, radius, a, b, hit))
        {
            case kSweepHit:
                return true;
            case kSweepMiss:
                return false;
            default:
                break;
        }
        btCollisionWorld::ClosestConvexResultCallback result(a, b);
        btCollisionWorld::objectQuerySingle(&sphere, btTransform(btQuaternion::getIdentity(), a), btTransform(btQuaternion::getIdentity(), b),
            ShapeObject(*shape), shape->geometry.get(), shapeTransform, result, 0);
        if (!result.hasHit())
            return false;
        btVector3 normal = result.m_hitNormalWorld;
        if (normal.length2() > 0)
            normal.normalize();
        // Facing the sphere that came in.
        if (normal.dot(b - a) > 0)
            normal = -normal;
        hit = RayHit{ shape, FromBt(result.m_hitPointWorld), FromBt(normal), float(result.m_closestHitFraction * (b - a).length()), -1, 0, 0 };
        return true;
    }

private:
    // The shapes a controller's step ended against: those the capsule would
    // meet one more such step on (within a hair), each touched against the
    // step's direction (a wall ahead, the ground under a falling one). A
    // shape met again replaces its earlier hit.
    void FindControllerHits(Shape& shape, const btVector3& step, std::vector<ControllerHit>& met)
    {
        const btScalar length = step.length();
        if (length <= 0)
            return;
        const btVector3 direction = step / length;
        World& world = *shape.world;
        const btCapsuleShape& capsule = static_cast<const btCapsuleShape&>(*shape.geometry);
        const btScalar tolerance = btScalar(0.02);
        btCapsuleShape probe(capsule.getRadius() + tolerance, 2 * capsule.getHalfHeight());
        btCollisionObject query;
        query.setCollisionShape(&probe);
        btTransform ahead = shape.object->getWorldTransform();
        ahead.getOrigin() += step;
        query.setWorldTransform(ahead);
        btVector3 lo, hi;
        probe.getAabb(query.getWorldTransform(), lo, hi);
        struct Deepest : btCollisionWorld::ContactResultCallback
        {
            const btCollisionObject* self;
            bool found = false;
            btScalar depth = 0;
            btVector3 point, normal;
            btScalar addSingleResult(btManifoldPoint& p, const btCollisionObjectWrapper* a, int, int, const btCollisionObjectWrapper*, int, int) override
            {
                if (p.getDistance() > 0 || (found && p.getDistance() >= depth))
                    return 0;
                found = true;
                depth = p.getDistance();
                // Bullet's normal points from the second object to the first.
                const bool selfFirst = a->getCollisionObject() == self;
                normal = selfFirst ? p.m_normalWorldOnB : -p.m_normalWorldOnB;
                point = selfFirst ? p.getPositionWorldOnB() : p.getPositionWorldOnA();
                return 0;
            }
        };
        ForEachCandidate(&world, lo, hi, [&](Shape* other) {
            uint32_t pairFlags = 0;
            if (other == &shape || other->trigger || !world.Filtered(&shape, other, pairFlags))
                return true;
            ShapeProbe target(*other);
            Deepest deepest;
            deepest.self = &query;
            world.dynamics.contactPairTest(&query, &target.object, deepest);
            // Against the step (more than rounding): a surface along the way is not met.
            if (!deepest.found || deepest.normal.dot(direction) > btScalar(-1e-3))
                return true;
            const ControllerHit hit{ other, other->controller != nullptr, FromBt(deepest.point), FromBt(deepest.normal), FromBt(direction),
                float(length) };
            auto known = std::find_if(met.begin(), met.end(), [other](const ControllerHit& h) { return h.shape == other; });
            if (known != met.end())
                *known = hit;
            else
                met.push_back(hit);
            return true;
        });
    }

    // Calls f(shape) for every attached shape whose object's broadphase bounds
    // meet [lo, hi] until f returns false.
    template<class F>
    static void ForEachCandidate(World* world, const btVector3& lo, const btVector3& hi, F f)
    {
        struct Collect : btBroadphaseAabbCallback
        {
            std::vector<const btCollisionObject*> objects;
            bool process(const btBroadphaseProxy* proxy) override
            {
                objects.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
                return true;
            }
        } collect;
        world->broadphase.aabbTest(lo, hi, collect);
        bool go = true;
        for (const btCollisionObject* object : collect.objects)
        {
            ForEachShapeOf(object, [&](Shape* shape) {
                if (go)
                    go = f(shape);
            });
            if (!go)
                return;
        }
    }

    static Shape* MakeShape(World* world, std::unique_ptr<btCollisionShape> geometry, void* userData)
    {
        Shape* shape = new Shape();
        shape->world = world;
        shape->geometry = std::move(geometry);
        shape->geometry->setUserPointer(shape);
        shape->userData = userData;
        return shape;
    }
    static Shape* MakeMeshShape(World* world, std::unique_ptr<btCollisionShape> geometry, const Mesh& mesh, const Vec3& scale, void* userData)
    {
        Shape* shape = MakeShape(world, std::move(geometry), userData);
        shape->isMesh = true;
        shape->meshClosed = mesh.closed;
        shape->meshSolid = mesh.solid;
        shape->meshScale = ToBt(scale);
        return shape;
    }
    static void EnsureObject(Shape& shape)
    {
        if (shape.object)
            return;
        shape.object = std::make_unique<btCollisionObject>();
        shape.object->setCollisionShape(shape.geometry.get());
        shape.object->setUserIndex(kShapeObject);
        shape.object->setUserPointer(&shape);
    }
};

Kit* s_Installed = nullptr;
} // namespace

Kit& GetKit()
{
    if (s_Installed)
        return *s_Installed;
    static BulletKit* bullet = new BulletKit();
    return *bullet;
}

void SetKit(Kit* kit)
{
    s_Installed = kit;
}
} // namespace PhysicsKit
