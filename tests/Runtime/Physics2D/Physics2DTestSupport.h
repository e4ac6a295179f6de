#pragma once

// The object model with the 2D physics classes for the 2D glue's tests: the
// settings in their table slot, the one world, game objects made per test and
// destroyed after it, and 2D rigid bodies.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <box2d/box2d.h>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Physics2D/Colliders2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DTuning.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

[[gnu::used]] static ModuleClassRegistrar* const kPhysics2DTestRegistrars[] = { &gPhysics2DClasses, &gPhysics2DModule };

// Records "<game object> <message> <other collider's game object>" for the 2D
// contact messages, with the number of contact entries of a collision.
class ContactProbe2D : public Voror::Component
{
    VR_DECLARE_OBJECT_CLASS(ContactProbe2D, Voror::Component)
public:
    ContactProbe2D(MemLabel label, ObjectCreationMode mode) : Voror::Component(label, mode) {}
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }
};

// Three unit boxes side by side: one collider of three fixtures.
class TripleBoxCollider2D : public Collider2D
{
    VR_DECLARE_OBJECT_CLASS(TripleBoxCollider2D, Collider2D)
public:
    TripleBoxCollider2D(MemLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}

protected:
    bool CreateShapes(ShapeList& shapes, const Matrix4x4f& m) override
    {
        for (int i = -1; i <= 1; ++i)
        {
            const Vector3f c = m.MultiplyPoint3(Vector3f(float(i), 0, 0));
            b2PolygonShape* box = new b2PolygonShape();
            box->SetAsBox(0.5f, 0.5f, b2Vec2(c.x, c.y), 0.0f);
            shapes.push_back(box);
        }
        return true;
    }
};

namespace physics2dtest
{
inline void RecordContact2D(Object* receiver, int index, MessageData* data)
{
    const MessageIdentifier* message = MessageIdentifier::GetMessageByIndex(index);
    std::string line = std::string(static_cast<ContactProbe2D*>(receiver)->GetGameObject().GetName()) + " " + message->name;
    if (data->type == TypeOf<Collider2D>() && data->value.pointer)
        line += std::string(" ") + static_cast<Collider2D*>(data->value.pointer)->GetGameObject().GetName();
    if (data->type == TypeOf<Collision2D>())
    {
        const Collision2D& c = *static_cast<Collision2D*>(data->value.pointer);
        const int32_t other = c.receiver == c.firstCollider ? c.secondCollider : c.firstCollider;
        if (Collider2D* collider = InstanceIDToObject<Collider2D>(other))
            line += std::string(" ") + collider->GetGameObject().GetName();
        line += " contacts=" + std::to_string(c.contacts.size());
    }
    ContactProbe2D::Log().push_back(line);
}

inline void RegisterContactProbeClasses()
{
    RegisterNativeClass<ContactProbe2D, Voror::Component>("ContactProbe2D", "", 1000201, false);
    RegisterNativeClass<TripleBoxCollider2D, Collider2D>("TripleBoxCollider2D", "", 1000202, false);
}

inline void RegisterContactProbeHandlers()
{
    for (const MessageIdentifier* m : { &kOnTriggerEnter2D, &kOnTriggerExit2D, &kOnTriggerStay2D })
        GetMessageHandler().RegisterMessageCallback(TypeOf<ContactProbe2D>(), *m, &RecordContact2D, TypeOf<Collider2D>());
    for (const MessageIdentifier* m : { &kOnCollisionEnter2D, &kOnCollisionExit2D, &kOnCollisionStay2D })
        GetMessageHandler().RegisterMessageCallback(TypeOf<ContactProbe2D>(), *m, &RecordContact2D, TypeOf<Collision2D>());
}

class Physics2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static bool started = false;
        if (!started)
        {
            RunStaticInitializers();
            StartObjectModel(&RegisterContactProbeHandlers, &RegisterContactProbeClasses);
            started = true;
        }
        settings = static_cast<Physics2DSettings*>(Object::Produce(TypeOf<Physics2DSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        SetManagerInTable(kPhysics2DSettingsIndex, settings);
        settings->Awake(kAwakeFromLoad);
        manager = GetPhysics2DManager();
        ContactProbe2D::Log().clear();
    }
    void TearDown() override
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            DestroyObjectChecked(*it);
        made.clear();
        Object::DestroySingle(settings);
        SetManagerInTable(kPhysics2DSettingsIndex, nullptr);
        GetPhysics2DTuning() = Physics2DTuning();
    }

    b2World& World() { return *GetPhysics2DWorld(); }

    GameObject& Make(const char* name, Transform* parent = nullptr, Vector3f position = Vector3f(0, 0, 0))
    {
        GameObject& go = CreateGameObject(name, "Transform", nullptr);
        if (parent)
            go.GetTransform().SetParent(parent);
        go.GetTransform().SetPosition(position);
        if (!parent)
            made.push_back(&go);
        return go;
    }
    // A box collider of `size` on a new game object at `position` (on the ground body).
    BoxCollider2D& AddBox(Vector3f position, Vector2f size = Vector2f(1, 1))
    {
        BoxCollider2D* box = AddComponent<BoxCollider2D>(Make("box", nullptr, position));
        box->SetSize(size);
        return *box;
    }
    // A 2D rigid body on `go` of that type, without gravity: its body is in
    // the world, filed with the manager.
    Rigidbody2DMotionState& AddBody(GameObject& go, int32_t bodyType = Rigidbody2DMotionState::kDynamic)
    {
        Rigidbody2D* rigidbody = AddComponent<Rigidbody2D>(go);
        rigidbody->SetGravityScale(0.0f);
        rigidbody->SetBodyType(bodyType);
        return rigidbody->GetMotionState();
    }
    // Runs one fixed step of the world.
    void Step() { manager->FixedUpdate(); }

    Physics2DSettings* settings = nullptr;
    Physics2DManager* manager = nullptr;
    std::vector<GameObject*> made;
};
} // namespace physics2dtest
