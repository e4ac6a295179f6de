// The 3D physics kit the engine's rigid-body glue (Runtime/Dynamics) talks to:
// worlds, bodies and shapes behind opaque handles, plain vectors, and the
// contact and trigger reports of a step. The default kit runs on Bullet
// (PhysicsKitBullet.cpp, the one file that sees it); tests install a double
// with SetKit. Everything is called on the main thread except Simulate, which
// may run on a job worker while the main thread waits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PhysicsKit
{
struct Vec3
{
    float x, y, z;
};
struct Quat
{
    float x, y, z, w;
};
struct Pose
{
    Vec3 position;
    Quat rotation;
};
// Four words per shape: word0 the layer (bits 0-7) and report requests,
// words 1 and 3 the owner's identity, word2 collision flags.
struct FilterData
{
    uint32_t word0, word1, word2, word3;
};

struct World;
struct Body;
struct Shape;
// A collision mesh: a triangle mesh (with its bounding-volume tree) or a convex hull.
struct Mesh;
struct HeightField;

struct Bounds
{
    Vec3 min, max;
};

// A query's hit on one shape. `faceIndex` is the triangle's number on triangle
// meshes, else -1; `u`, `v` the hit's barycentric coordinates there.
struct RayHit
{
    Shape* shape;
    Vec3 point;
    Vec3 normal;
    float distance;
    int32_t faceIndex;
    float u, v;
};

// A ray or overlap query asks Accept of every candidate shape before testing
// it; OnHit gets each hit of an accepted shape and returns the distance up to
// which the query goes on (the hit's distance to keep only nearer ones, a
// negative value to stop).
class QueryVisitor
{
public:
    virtual bool Accept(Shape* shape) = 0;
    virtual float OnHit(const RayHit& hit) = 0;

protected:
    ~QueryVisitor() = default;
};

// Samples of a height field, row by row.
struct HeightFieldDesc
{
    uint32_t rows, columns;
    const int16_t* samples;
    float heightScale;
};

// Pair flags a filter gives a pair, and the event bits of reports.
enum PairFlag : uint32_t
{
    kSolveContact = 0x1,
    kTouchFound = 0x4,
    kTouchPersists = 0x8,
    kTouchLost = 0x10,
    kContactPoints = 0x200,
    kDiscreteContact = 0x400,
    kCCDContact = 0x800,
};

// Decides whether two shapes meet: false suppresses the pair, else `pairFlags`
// says how (solved contacts, which touch events are reported).
typedef bool (*PairFilter)(const FilterData& a, bool aTrigger, const FilterData& b, bool bTrigger, uint32_t& pairFlags);

struct ContactPoint
{
    Vec3 point;
    Vec3 normal; // from shape 1 towards shape 0
    float separation;
    float impulse;
};
// A touching pair of one step: `body0`/`body1` are null for static shapes.
struct ContactPair
{
    Body* body0;
    Body* body1;
    Shape* shape0;
    Shape* shape1;
    uint32_t events; // kTouchFound, kTouchPersists, kTouchLost
    const ContactPoint* points;
    uint32_t pointCount;
};
struct TriggerPair
{
    uint32_t status; // kTouchFound or kTouchLost
    Shape* trigger;
    Shape* other;
};

// Receives a step's reports on the main thread, from FetchResults.
class EventSink
{
public:
    virtual void OnContacts(const ContactPair* pairs, size_t count) = 0;
    virtual void OnTriggers(const TriggerPair* pairs, size_t count) = 0;

protected:
    ~EventSink() = default;
};

// Combine modes: 0 average, 1 minimum, 2 multiply, 3 maximum.
struct Material
{
    float dynamicFriction, staticFriction, restitution;
    int32_t frictionCombine, restitutionCombine;
};

enum ForceKind
{
    kForce = 0,
    kImpulse = 1,
};

struct ControllerDesc
{
    float radius;
    float halfHeight;
    float stepOffset;
    float slopeLimit; // degrees
    float skinWidth;  // the distance kept from what it meets
};
// A shape a controller's move ended against: the point on that shape, the
// normal from it towards the controller, and the move's direction and length.
struct ControllerHit
{
    Shape* shape;
    bool controller; // the shape is another controller
    Vec3 point;
    Vec3 normal;
    Vec3 direction;
    float length;
};
class ControllerHitSink
{
public:
    virtual void OnHit(const ControllerHit& hit) = 0;

protected:
    ~ControllerHitSink() = default;
};
enum ControllerFlag : uint32_t
{
    kCollidedSides = 1,
    kCollidedAbove = 2,
    kCollidedBelow = 4,
};
// Whether two controllers meet, by their user data and filter data.
typedef bool (*ControllerPairFilter)(void* a, const FilterData& aFilter, void* b, const FilterData& bFilter);

class Kit
{
public:
    virtual ~Kit() = default;

    // Worlds: gravity, the pair filter, where reports go, the one material,
    // and the speed below which contacts do not bounce.
    virtual World* CreateWorld(const Vec3& gravity) = 0;
    virtual void DestroyWorld(World* world) = 0;
    virtual void SetGravity(World* world, const Vec3& gravity) = 0;
    virtual void SetBounceThreshold(World* world, float speed) = 0;
    virtual void SetPairFilter(World* world, PairFilter filter) = 0;
    virtual void SetEventSink(World* world, EventSink* sink) = 0;
    virtual void SetMaterial(World* world, const Material& material) = 0;
    virtual Material GetMaterial(World* world) = 0;
    // Bodies in the world: the dynamic (and kinematic) ones, or the static shapes.
    virtual uint32_t CountDynamicBodies(World* world) = 0;
    virtual uint32_t CountStaticShapes(World* world) = 0;
    // One step of `dt` seconds; any thread. FetchResults then delivers the
    // step's reports to the sink on the calling (main) thread.
    virtual void Simulate(World* world, float dt) = 0;
    virtual void FetchResults(World* world) = 0;

    // Bodies: created dynamic at the identity pose, outside the world.
    virtual Body* CreateBody(World* world, void* userData) = 0;
    virtual void DestroyBody(Body* body) = 0;
    virtual void AddBody(Body* body) = 0;
    virtual void RemoveBody(Body* body) = 0;
    virtual void* GetUserData(Body* body) = 0;
    virtual void SetPose(Body* body, const Pose& pose) = 0;
    virtual Pose GetPose(Body* body) = 0;
    virtual void SetKinematicTarget(Body* body, const Pose& pose) = 0;
    // False when the body has no target this step.
    virtual bool GetKinematicTarget(Body* body, Pose& pose) = 0;
    virtual void SetLinearVelocity(Body* body, const Vec3& velocity) = 0;
    virtual Vec3 GetLinearVelocity(Body* body) = 0;
    virtual void SetAngularVelocity(Body* body, const Vec3& velocity) = 0;
    virtual Vec3 GetAngularVelocity(Body* body) = 0;
    virtual void SetMass(Body* body, float mass) = 0;
    virtual float GetMass(Body* body) = 0;
    virtual void SetInertia(Body* body, const Vec3& inertia) = 0;
    virtual Vec3 GetInertia(Body* body) = 0;
    // Mass and inertia from the body's solid shapes, about the centre of their
    // volume when `automaticCenter`, else about the body's centre of mass;
    // the mass frame takes the inertia's axes.
    virtual void SetMassFromShapes(Body* body, float mass, bool automaticCenter) = 0;
    // The mass frame in the body's frame: the centre of mass and the axes of
    // the inertia tensor. The body turns about that centre.
    virtual void SetCenterOfMass(Body* body, const Pose& local) = 0;
    virtual Pose GetCenterOfMass(Body* body) = 0;
    virtual void SetDamping(Body* body, float linear, float angular) = 0;
    virtual void SetGravityEnabled(Body* body, bool enabled) = 0;
    virtual void SetKinematic(Body* body, bool kinematic) = 0;
    virtual bool IsKinematic(Body* body) = 0;
    virtual void SetContinuous(Body* body, bool continuous) = 0;
    // 0 freezes an axis, 1 leaves it free.
    virtual void SetLinearFactor(Body* body, const Vec3& factor) = 0;
    virtual void SetAngularFactor(Body* body, const Vec3& factor) = 0;
    virtual void SetSleepThreshold(Body* body, float energy) = 0;
    virtual bool IsSleeping(Body* body) = 0;
    virtual void WakeUp(Body* body) = 0;
    virtual void SetSolverIterations(Body* body, int32_t position, int32_t velocity) = 0;
    virtual void AddForce(Body* body, const Vec3& force, ForceKind kind) = 0;

    // Shapes: a box (half extents) or a sphere; attached to a body at a local
    // pose, or to the world as a static shape at a world pose.
    virtual Shape* CreateBox(World* world, const Vec3& halfExtents, void* userData) = 0;
    virtual Shape* CreateSphere(World* world, float radius, void* userData) = 0;
    virtual void DestroyShape(Shape* shape) = 0;
    virtual void AttachShape(Shape* shape, Body* body, const Pose& pose) = 0;
    virtual void DetachShape(Shape* shape) = 0;
    virtual void* GetShapeUserData(Shape* shape) = 0;
    virtual void SetShapeFilter(Shape* shape, const FilterData& filter) = 0;
    virtual FilterData GetShapeFilter(Shape* shape) = 0;
    virtual void SetShapeTrigger(Shape* shape, bool trigger) = 0;
    virtual bool IsShapeTrigger(Shape* shape) = 0;
    // Up to `capacity` of the body's shapes into `out`; the body's count.
    virtual size_t GetShapes(Body* body, Shape** out, size_t capacity) = 0;

    // A capsule along its local Y axis, and a shape of a collision mesh (scaled
    // per axis; the mesh must outlive the shape). None where a kit lacks them.
    virtual Shape* CreateCapsule(World* world, float radius, float halfHeight, void* userData)
    {
        (void)world, (void)radius, (void)halfHeight, (void)userData;
        return nullptr;
    }
    virtual Shape* CreateMeshShape(World* world, Mesh* mesh, const Vec3& scale, void* userData)
    {
        (void)world, (void)mesh, (void)scale, (void)userData;
        return nullptr;
    }
    // A shape's own material, or (null) the world's one. Two shapes that touch
    // combine their frictions and bounces by the higher of their two modes.
    virtual void SetShapeMaterial(Shape* shape, const Material* material) { (void)shape, (void)material; }
    // A capsule's new size, its pairs kept.
    virtual void ResizeCapsule(Shape* shape, float radius, float halfHeight) { (void)shape, (void)radius, (void)halfHeight; }
    // The body a shape is attached to (null for static shapes).
    virtual Body* GetShapeBody(Shape* shape)
    {
        (void)shape;
        return nullptr;
    }
    // The shape's bounds in world space.
    virtual Bounds GetShapeBounds(Shape* shape)
    {
        (void)shape;
        return Bounds{ { 0, 0, 0 }, { 0, 0, 0 } };
    }

    // Collision meshes, made from checked data: a triangle mesh over 32-bit
    // indices (its tree is built here), or a convex mesh over hull points.
    // None for data the kit cannot use.
    virtual Mesh* CreateTriangleMesh(const Vec3* positions, uint32_t vertexCount, const uint32_t* indices, uint32_t indexCount)
    {
        (void)positions, (void)vertexCount, (void)indices, (void)indexCount;
        return nullptr;
    }
    virtual Mesh* CreateConvexMesh(const Vec3* points, uint32_t count)
    {
        (void)points, (void)count;
        return nullptr;
    }
    virtual void ReleaseMesh(Mesh* mesh) { (void)mesh; }
    // The convex hull of `count` points, at most `vertexLimit` vertices, into
    // `out` (room for `vertexLimit`); its vertex count, 0 when the points span
    // no volume. `inflate` grows the hull outwards by that distance.
    virtual uint32_t ComputeConvexHull(const Vec3* points, uint32_t count, uint32_t vertexLimit, float inflate, Vec3* out)
    {
        (void)points, (void)count, (void)vertexLimit, (void)inflate, (void)out;
        return 0;
    }
    virtual HeightField* CreateHeightField(const HeightFieldDesc& desc)
    {
        (void)desc;
        return nullptr;
    }
    virtual void ReleaseHeightField(HeightField* field) { (void)field; }

    // Character controllers: an upright capsule (its straight part 2 x
    // `halfHeight` long) that moves only when asked, sliding along what it
    // meets, stepping up to `stepOffset` and walking slopes up to
    // `slopeLimit` degrees. It is a shape of its own, in the world while
    // attached (static, at the pose's position): queries and triggers meet
    // it, bodies meet it as a kinematic obstacle, and two controllers meet
    // when the controller filter says so.
    virtual Shape* CreateController(World* world, const ControllerDesc& desc, void* userData)
    {
        (void)world, (void)desc, (void)userData;
        return nullptr;
    }
    virtual void SetControllerFilter(World* world, ControllerPairFilter filter) { (void)world, (void)filter; }
    // The capsule's centre; setting it moves the controller there at once.
    virtual void SetControllerPosition(Shape* controller, const Vec3& center) { (void)controller, (void)center; }
    virtual Vec3 GetControllerPosition(Shape* controller)
    {
        (void)controller;
        return Vec3{ 0, 0, 0 };
    }
    // Moves the controller by `displacement` (world units) and reports each
    // shape it ends up touching in the direction of the move; returns the
    // ControllerFlag bits of those touches.
    virtual uint32_t MoveController(Shape* controller, const Vec3& displacement, ControllerHitSink& hits)
    {
        (void)controller, (void)displacement, (void)hits;
        return 0;
    }

    // Queries on the world as last simulated. A ray from `origin` along the
    // unit `direction` up to `maxDistance` (any length, infinite included);
    // triangle back faces are hit only with `backFaces`.
    virtual void Raycast(World* world, const Vec3& origin, const Vec3& direction, float maxDistance, bool backFaces, QueryVisitor& visitor)
    {
        (void)world, (void)origin, (void)direction, (void)maxDistance, (void)backFaces, (void)visitor;
    }
    // Every accepted shape that overlaps the box gets one OnHit (distance 0).
    virtual void OverlapBox(World* world, const Vec3& center, const Vec3& halfExtents, const Quat& rotation, QueryVisitor& visitor)
    {
        (void)world, (void)center, (void)halfExtents, (void)rotation, (void)visitor;
    }
    // Up to `capacity` shapes whose bounds overlap `bounds` into `out`; the
    // number written.
    virtual size_t CollectShapes(World* world, const Bounds& bounds, Shape** out, size_t capacity)
    {
        (void)world, (void)bounds, (void)out, (void)capacity;
        return 0;
    }
    // A sphere swept from `from` to `to` against one shape: false without a
    // hit. A sphere that starts inside counts (distance 0) only with
    // `initialOverlap`.
    virtual bool SweepSphere(Shape* shape, float radius, const Vec3& from, const Vec3& to, bool initialOverlap, RayHit& hit)
    {
        (void)shape, (void)radius, (void)from, (void)to, (void)initialOverlap, (void)hit;
        return false;
    }
};

// The installed kit (Bullet unless a test installed another); null restores Bullet.
Kit& GetKit();
void SetKit(Kit* kit);
} // namespace PhysicsKit
