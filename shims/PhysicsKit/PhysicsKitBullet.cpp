// The physics kit on Bullet. A body is one rigid body whose collision shape is
// a compound of its solid shapes (an empty shape while it has none); static
// shapes and trigger shapes are collision objects of their own, a trigger on a
// body following the body's pose. Pairs are filtered by the engine's filter in
// the broadphase; the touching pairs of a step come from Bullet's contact
// manifolds, diffed against the previous step's to give found, persisting and
// lost touches. Every Bullet allocation goes through the engine's Physics label.
#include "shims/PhysicsKit/PhysicsKit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <LinearMath/btAlignedAllocator.h>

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

bool ContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int, const btCollisionObjectWrapper* b, int, int)
{
    const btRigidBody* ra = btRigidBody::upcast(a->getCollisionObject());
    const btRigidBody* rb = btRigidBody::upcast(b->getCollisionObject());
    const btVector3 va = ra ? ra->getLinearVelocity() : btVector3(0, 0, 0);
    const btVector3 vb = rb ? rb->getLinearVelocity() : btVector3(0, 0, 0);
    if (std::fabs((va - vb).dot(point.m_normalWorldOnB)) < s_BounceThreshold.load(std::memory_order_relaxed))
        point.m_combinedRestitution = 0;
    return true;
}
} // namespace

struct Shape
{
    World* world = nullptr;
    std::unique_ptr<btCollisionShape> geometry;
    void* userData = nullptr;
    FilterData filter{ 0, 0, 0, 0 };
    bool trigger = false;
    Body* body = nullptr;
    bool attached = false;
    btTransform local = btTransform::getIdentity();
    // Static and trigger shapes: their own object, in the world while attached.
    std::unique_ptr<btCollisionObject> object;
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
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{ &dispatcher, &broadphase, &solver, &configuration };
    Filter filterCallback;
    PairFilter pairFilter = nullptr;
    EventSink* sink = nullptr;
    Material material{ 0.6f, 0.6f, 0.0f, 0, 0 };
    btVector3 gravity{ 0, -9.81f, 0 };
    std::vector<Body*> bodies;
    uint32_t staticShapes = 0;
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
    static bool Moves(const btCollisionObject* object)
    {
        if (object->getUserIndex() == kBodyObject)
            return true;
        return static_cast<Shape*>(object->getUserPointer())->body != nullptr;
    }
    bool Filtered(const btCollisionObject* a, const btCollisionObject* b, uint32_t& flags) const
    {
        const Shape* sa = FilterShapeOf(a);
        const Shape* sb = FilterShapeOf(b);
        const FilterData none{ 0, 0, 0, 0 };
        flags = kSolveContact | kDiscreteContact;
        if (pairFilter == nullptr)
            return true;
        return pairFilter(sa ? sa->filter : none, sa && sa->trigger, sb ? sb->filter : none, sb && sb->trigger, flags);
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

void UpdateTriggerPoses(Body& body)
{
    const btTransform& pose = body.rigid->getWorldTransform();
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
    for (Shape* s : body.shapes)
        if (!s->trigger)
        {
            body.compound->addChildShape(s->local, s->geometry.get());
            only = s;
            ++solids;
        }
    // One shape at the body's origin needs no compound (Bullet's compound
    // pairs cost far more than plain ones).
    btCollisionShape* shape = body.empty.get();
    if (solids == 1 && only->local == btTransform::getIdentity())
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

void AddShapeObject(Shape& shape)
{
    btCollisionObject& object = *shape.object;
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (shape.trigger)
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    flags |= shape.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    object.setCollisionFlags(flags);
    object.setActivationState(shape.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    shape.world->ApplyMaterial(object);
    // Every pair goes to the engine's filter; the default groups would keep
    // riding triggers away from static shapes.
    shape.world->dynamics.addCollisionObject(&object, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    if (!shape.body)
        ++shape.world->staticShapes;
}

void RemoveShapeObject(Shape& shape)
{
    shape.world->ForgetTouches(shape.object.get());
    shape.world->dynamics.removeCollisionObject(shape.object.get());
    if (!shape.body)
        --shape.world->staticShapes;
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
        world->gravity = ToBt(gravity);
        world->dynamics.setGravity(world->gravity);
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
    uint32_t CountDynamicBodies(World* world) override { return uint32_t(world->bodies.size()); }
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
            if (world->Filtered(key.first, key.second, flags))
            {
                const bool trigger = ((key.first->getCollisionFlags() | key.second->getCollisionFlags()) & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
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
        body->rigid->setWorldTransform(ToBt(pose));
        body->rigid->activate(true);
        UpdateTriggerPoses(*body);
    }
    Pose GetPose(Body* body) override { return FromBt(body->rigid->getWorldTransform()); }
    void SetKinematicTarget(Body* body, const Pose& pose) override
    {
        body->target = ToBt(pose);
        body->hasTarget = true;
    }
    bool GetKinematicTarget(Body* body, Pose& pose) override
    {
        if (!body->hasTarget)
            return false;
        pose = FromBt(body->target);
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
    void SetMassFromShapes(Body* body, float mass) override
    {
        body->mass = mass;
        btCollisionShape* shape = body->rigid->getCollisionShape();
        if (shape == body->empty.get())
            body->inertia = btVector3(1, 1, 1);
        else
            shape->calculateLocalInertia(mass, body->inertia);
        ApplyMassProps(*body);
    }
    // Kept for the engine's reads; bodies turn about their origin.
    void SetCenterOfMass(Body* body, const Pose& local) override { body->centerOfMass = local; }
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
        shape->body = body;
        shape->local = ToBt(pose);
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
        // The broadphase asks the filter again only for new pairs: pairs are
        // dropped (to be asked anew) only when what decides suppression changed.
        const bool decides = (before.word0 & 0xFF) != (filter.word0 & 0xFF) || before.word1 != filter.word1 ||
            before.word3 != filter.word3 || ((before.word2 ^ filter.word2) & 0x10) != 0;
        if (decides && shape->attached)
        {
            btCollisionObject* object = shape->object ? shape->object.get() : (shape->body ? shape->body->rigid.get() : nullptr);
            if (object && object->getBroadphaseHandle())
                shape->world->dynamics.getPairCache()->cleanProxyFromPairs(object->getBroadphaseHandle(), &shape->world->dispatcher);
        }
    }
    FilterData GetShapeFilter(Shape* shape) override { return shape->filter; }
    void SetShapeTrigger(Shape* shape, bool trigger) override
    {
        if (shape->trigger == trigger)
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

private:
    static Shape* MakeShape(World* world, std::unique_ptr<btCollisionShape> geometry, void* userData)
    {
        Shape* shape = new Shape();
        shape->world = world;
        shape->geometry = std::move(geometry);
        shape->userData = userData;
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
