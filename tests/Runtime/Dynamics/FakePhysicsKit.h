/*
 * Stands in for the physics kit by handing out heap records as the kit's opaque World, Body and
 * Shape handles and casting them back on each call. Setters write into the record and getters read
 * it back, so a test can look at a field directly to see what the glue passed in. Two counters in
 * the world record follow bodies being added and removed and shapes being attached without a body.
 * Bodies and shapes keep a plain pointer to their world, so the world has to outlive them while
 * they are in use. Queued reports sit in the kit itself, not in a world, and go to the sink of
 * whichever world is fetched next.
 */
#pragma once

// A physics kit double for the glue's tests: bodies and shapes are plain
// records, a step moves nothing but counts itself, every call is counted, and
// a test queues the reports the next FetchResults delivers.

#include <cstdint>
#include <string>
#include <vector>

#include "shims/PhysicsKit/PhysicsKit.h"

namespace physicstest
{
using PhysicsKit::Vec3;
using PhysicsKit::Pose;
using PhysicsKit::FilterData;
using PhysicsKit::PairFilter;
using PhysicsKit::EventSink;
using PhysicsKit::ForceKind;
struct FakeShape;
// Settings are only stored here: the fake never calls the pair filter and computes nothing from
// gravity, material or bounce.
struct FakeWorld
{
    Vec3 gravity{ 0, 0, 0 };
    PairFilter filter = nullptr;
    EventSink* sink = nullptr;
    PhysicsKit::Material material{ 0, 0, 0, 0, 0 };
    float bounce = 0;
    // Moved only by AddBody, RemoveBody and DestroyBody, so a body that was created but not added
    // is not counted. Kinematic bodies count as well.
    uint32_t dynamicBodies = 0;
    uint32_t staticShapes = 0;
};
// The defaults are what a getter returns before the glue has set anything, such as zero mass and
// an identity pose.
struct FakeBody
{
    FakeWorld* world = nullptr;
    void* userData = nullptr;
    bool inWorld = false;
    Pose pose{ { 0, 0, 0 }, { 0, 0, 0, 1 } };
    // Set by the first SetKinematicTarget and not cleared again by the kit, not even by a step.
    bool hasTarget = false;
    Pose target{ { 0, 0, 0 }, { 0, 0, 0, 1 } };
    Vec3 velocity{ 0, 0, 0 }, angular{ 0, 0, 0 };
    float mass = 0;
    Vec3 inertia{ 0, 0, 0 };
    Pose center{ { 0, 0, 0 }, { 0, 0, 0, 1 } };
    // No kit method sets sleeping to true; a test puts a body to sleep by writing the field, and
    // WakeUp clears it.
    bool kinematic = false, gravity = true, continuous = false, sleeping = false;
    Vec3 linearFactor{ 1, 1, 1 }, angularFactor{ 1, 1, 1 };
    float sleepThreshold = 0;
    int32_t positionIterations = 0, velocityIterations = 0;
    // Shapes attached to this body, in order of attachment. They are not owned: destroying the
    // body does not delete them.
    std::vector<PhysicsKit::Shape*> shapes;
    // Each AddForce in call order with its kind. The list only grows, and the velocity is left
    // alone.
    std::vector<std::pair<Vec3, ForceKind>> forces;
    int wakeUps = 0;
};
struct FakeShape
{
    FakeWorld* world = nullptr;
    void* userData = nullptr;
    FilterData filter{ 0, 0, 0, 0 };
    bool trigger = false;
    FakeBody* body = nullptr;
    // Needed beside the body pointer, which is null both for a shape attached without a body and
    // for one not attached at all.
    bool attached = false;
};
} // namespace physicstest

namespace physicstest
{
class FakeKit final : public PhysicsKit::Kit
{
public:
    // These casts hold only for handles this kit made. A null handle stays null, which AttachShape
    // relies on for shapes without a body.
    static FakeWorld* W(PhysicsKit::World* w) { return reinterpret_cast<FakeWorld*>(w); }
    static FakeBody* B(PhysicsKit::Body* b) { return reinterpret_cast<FakeBody*>(b); }
    static FakeShape* S(PhysicsKit::Shape* s) { return reinterpret_cast<FakeShape*>(s); }

    // Goes up once for each kit call, including calls that change nothing, so a test can compare
    // it before and after to show that the glue left the kit alone.
    size_t calls = 0;
    size_t steps = 0;
    std::vector<PhysicsKit::TriggerPair> pendingTriggers;
    std::vector<PhysicsKit::ContactPair> pendingContacts;
    // One list shared by all queued contact pairs. FetchResults does not clear it, so points stay
    // for later fetches until the test removes them.
    std::vector<PhysicsKit::ContactPoint> pendingPoints;

    PhysicsKit::World* CreateWorld(const Vec3& gravity) override
    {
        ++calls;
        auto* w = new FakeWorld();
        w->gravity = gravity;
        return reinterpret_cast<PhysicsKit::World*>(w);
    }
    // Deletes the world record alone. Bodies in the world and attached shapes must go first, since
    // DestroyBody and DetachShape reach back through their world pointer to lower its counters.
    void DestroyWorld(PhysicsKit::World* world) override
    {
        ++calls;
        delete W(world);
    }
    void SetGravity(PhysicsKit::World* world, const Vec3& gravity) override
    {
        ++calls;
        W(world)->gravity = gravity;
    }
    void SetBounceThreshold(PhysicsKit::World* world, float speed) override
    {
        ++calls;
        W(world)->bounce = speed;
    }
    void SetPairFilter(PhysicsKit::World* world, PhysicsKit::PairFilter filter) override
    {
        ++calls;
        W(world)->filter = filter;
    }
    void SetEventSink(PhysicsKit::World* world, PhysicsKit::EventSink* sink) override
    {
        ++calls;
        W(world)->sink = sink;
    }
    void SetMaterial(PhysicsKit::World* world, const PhysicsKit::Material& material) override
    {
        ++calls;
        W(world)->material = material;
    }
    PhysicsKit::Material GetMaterial(PhysicsKit::World* world) override
    {
        ++calls;
        return W(world)->material;
    }
    uint32_t CountDynamicBodies(PhysicsKit::World* world) override
    {
        ++calls;
        return W(world)->dynamicBodies;
    }
    uint32_t CountStaticShapes(PhysicsKit::World* world) override
    {
        ++calls;
        return W(world)->staticShapes;
    }
    void Simulate(PhysicsKit::World*, float) override
    {
        ++calls;
        ++steps;
    }
    // Delivers triggers first, then contacts, and calls the sink only for a list that has entries.
    // Both lists are emptied even when the world has no sink, so those reports are lost and do not
    // turn up in a later fetch.
    void FetchResults(PhysicsKit::World* world) override
    {
        ++calls;
        // Pointers are filled in at delivery because adding points to the vector may move its
        // storage. Each pair with points gets the start of the list: with counts 2 and 1, both
        // pairs read from the first point.
        for (PhysicsKit::ContactPair& pair : pendingContacts)
            if (pair.pointCount)
                pair.points = pendingPoints.data();
        if (W(world)->sink && !pendingTriggers.empty())
            W(world)->sink->OnTriggers(pendingTriggers.data(), pendingTriggers.size());
        if (W(world)->sink && !pendingContacts.empty())
            W(world)->sink->OnContacts(pendingContacts.data(), pendingContacts.size());
        pendingTriggers.clear();
        pendingContacts.clear();
    }
    PhysicsKit::Body* CreateBody(PhysicsKit::World* world, void* userData) override
    {
        ++calls;
        auto* b = new FakeBody();
        b->world = W(world);
        b->userData = userData;
        return reinterpret_cast<PhysicsKit::Body*>(b);
    }
    void DestroyBody(PhysicsKit::Body* body) override
    {
        ++calls;
        // Only a body still in the world was counted, so destroying one after RemoveBody must not
        // lower the count twice.
        if (B(body)->inWorld)
            --B(body)->world->dynamicBodies;
        for (PhysicsKit::Shape* s : B(body)->shapes)
            S(s)->body = nullptr;
        delete B(body);
    }
    void AddBody(PhysicsKit::Body* body) override
    {
        ++calls;
        // Adding a body twice counts it once; RemoveBody checks the same flag, so repeated calls
        // cannot push the count off.
        if (!B(body)->inWorld)
            ++B(body)->world->dynamicBodies;
        B(body)->inWorld = true;
    }
    void RemoveBody(PhysicsKit::Body* body) override
    {
        ++calls;
        if (B(body)->inWorld)
            --B(body)->world->dynamicBodies;
        B(body)->inWorld = false;
    }
    void* GetUserData(PhysicsKit::Body* body) override
    {
        ++calls;
        return B(body)->userData;
    }
    void SetPose(PhysicsKit::Body* body, const Pose& pose) override
    {
        ++calls;
        B(body)->pose = pose;
    }
    Pose GetPose(PhysicsKit::Body* body) override
    {
        ++calls;
        return B(body)->pose;
    }
    void SetKinematicTarget(PhysicsKit::Body* body, const Pose& pose) override
    {
        ++calls;
        B(body)->target = pose;
        B(body)->hasTarget = true;
    }
    // The target is written out even when the result is false; before any target was set that is
    // the identity pose.
    bool GetKinematicTarget(PhysicsKit::Body* body, Pose& pose) override
    {
        ++calls;
        pose = B(body)->target;
        return B(body)->hasTarget;
    }
    void SetLinearVelocity(PhysicsKit::Body* body, const Vec3& v) override
    {
        ++calls;
        B(body)->velocity = v;
    }
    Vec3 GetLinearVelocity(PhysicsKit::Body* body) override
    {
        ++calls;
        return B(body)->velocity;
    }
    void SetAngularVelocity(PhysicsKit::Body* body, const Vec3& v) override
    {
        ++calls;
        B(body)->angular = v;
    }
    Vec3 GetAngularVelocity(PhysicsKit::Body* body) override
    {
        ++calls;
        return B(body)->angular;
    }
    void SetMass(PhysicsKit::Body* body, float mass) override
    {
        ++calls;
        B(body)->mass = mass;
    }
    float GetMass(PhysicsKit::Body* body) override
    {
        ++calls;
        return B(body)->mass;
    }
    void SetInertia(PhysicsKit::Body* body, const Vec3& inertia) override
    {
        ++calls;
        B(body)->inertia = inertia;
    }
    Vec3 GetInertia(PhysicsKit::Body* body) override
    {
        ++calls;
        return B(body)->inertia;
    }
    // Ignores the shapes and the flag. The fixed inertia of 2 on each axis differs from the
    // default zero, so a test can tell that this call was made. The center of mass is not touched.
    void SetMassFromShapes(PhysicsKit::Body* body, float mass, bool) override
    {
        ++calls;
        B(body)->mass = mass;
        B(body)->inertia = Vec3{ 2, 2, 2 };
    }
    void SetCenterOfMass(PhysicsKit::Body* body, const Pose& local) override
    {
        ++calls;
        B(body)->center = local;
    }
    Pose GetCenterOfMass(PhysicsKit::Body* body) override
    {
        ++calls;
        return B(body)->center;
    }
    // The damping values are dropped; only the call is counted.
    void SetDamping(PhysicsKit::Body*, float, float) override { ++calls; }
    void SetGravityEnabled(PhysicsKit::Body* body, bool enabled) override
    {
        ++calls;
        B(body)->gravity = enabled;
    }
    void SetKinematic(PhysicsKit::Body* body, bool kinematic) override
    {
        ++calls;
        B(body)->kinematic = kinematic;
    }
    bool IsKinematic(PhysicsKit::Body* body) override
    {
        ++calls;
        return B(body)->kinematic;
    }
    void SetContinuous(PhysicsKit::Body* body, bool continuous) override
    {
        ++calls;
        B(body)->continuous = continuous;
    }
    void SetLinearFactor(PhysicsKit::Body* body, const Vec3& factor) override
    {
        ++calls;
        B(body)->linearFactor = factor;
    }
    void SetAngularFactor(PhysicsKit::Body* body, const Vec3& factor) override
    {
        ++calls;
        B(body)->angularFactor = factor;
    }
    void SetSleepThreshold(PhysicsKit::Body* body, float energy) override
    {
        ++calls;
        B(body)->sleepThreshold = energy;
    }
    bool IsSleeping(PhysicsKit::Body* body) override
    {
        ++calls;
        return B(body)->sleeping;
    }
    // Counts each request, even for a body that is already awake, so tests can check how often the
    // glue asked.
    void WakeUp(PhysicsKit::Body* body) override
    {
        ++calls;
        B(body)->sleeping = false;
        ++B(body)->wakeUps;
    }
    void SetSolverIterations(PhysicsKit::Body* body, int32_t position, int32_t velocity) override
    {
        ++calls;
        B(body)->positionIterations = position;
        B(body)->velocityIterations = velocity;
    }
    void AddForce(PhysicsKit::Body* body, const Vec3& force, PhysicsKit::ForceKind kind) override
    {
        ++calls;
        B(body)->forces.emplace_back(force, kind);
    }
    // The size is dropped, so a box and a sphere cannot be told apart afterwards.
    PhysicsKit::Shape* CreateBox(PhysicsKit::World* world, const Vec3&, void* userData) override { return MakeShape(world, userData); }
    PhysicsKit::Shape* CreateSphere(PhysicsKit::World* world, float, void* userData) override { return MakeShape(world, userData); }
    // Detaching first takes the shape out of its body's list or the static count before the record
    // is freed. DetachShape also does the counting for this call, so it is not counted here.
    void DestroyShape(PhysicsKit::Shape* shape) override
    {
        DetachShape(shape);
        delete S(shape);
    }
    void AttachShape(PhysicsKit::Shape* shape, PhysicsKit::Body* body, const Pose&) override
    {
        // Attaching anew moves the shape instead of listing it twice. A shape held by the world
        // and now given to a body lowers staticShapes from 1 to 0, then joins the body's list.
        // This inner call also counts the attach.
        DetachShape(shape);
        S(shape)->body = B(body);
        S(shape)->attached = true;
        if (body)
            B(body)->shapes.push_back(shape);
        else
            ++S(shape)->world->staticShapes;
    }
    void DetachShape(PhysicsKit::Shape* shape) override
    {
        // Counted before the early return, because attaching or destroying a loose shape passes
        // through here and would otherwise go uncounted.
        ++calls;
        if (!S(shape)->attached)
            return;
        if (S(shape)->body)
            std::erase(S(shape)->body->shapes, shape);
        else
            --S(shape)->world->staticShapes;
        S(shape)->attached = false;
        S(shape)->body = nullptr;
    }
    void* GetShapeUserData(PhysicsKit::Shape* shape) override
    {
        ++calls;
        return S(shape)->userData;
    }
    void SetShapeFilter(PhysicsKit::Shape* shape, const PhysicsKit::FilterData& filter) override
    {
        ++calls;
        S(shape)->filter = filter;
    }
    PhysicsKit::FilterData GetShapeFilter(PhysicsKit::Shape* shape) override
    {
        ++calls;
        return S(shape)->filter;
    }
    void SetShapeTrigger(PhysicsKit::Shape* shape, bool trigger) override
    {
        ++calls;
        S(shape)->trigger = trigger;
    }
    bool IsShapeTrigger(PhysicsKit::Shape* shape) override
    {
        ++calls;
        return S(shape)->trigger;
    }
    // Returns the full number of shapes, not the number written: with three shapes and a capacity
    // of 2 it fills two entries and returns 3. A capacity of 0 writes nothing, so it can be used
    // to ask for the size.
    size_t GetShapes(PhysicsKit::Body* body, PhysicsKit::Shape** out, size_t capacity) override
    {
        ++calls;
        for (size_t i = 0; i < B(body)->shapes.size() && i < capacity; ++i)
            out[i] = B(body)->shapes[i];
        return B(body)->shapes.size();
    }

private:
    // Shared by both create calls, counting once for either. The new shape knows its world but is
    // not attached, so staticShapes does not change yet.
    PhysicsKit::Shape* MakeShape(PhysicsKit::World* world, void* userData)
    {
        ++calls;
        auto* s = new FakeShape();
        s->world = W(world);
        s->userData = userData;
        return reinterpret_cast<PhysicsKit::Shape*>(s);
    }
};
} // namespace physicstest
