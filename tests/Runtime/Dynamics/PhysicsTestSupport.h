#pragma once

// A world for the physics glue's tests on the fake kit: the object model with
// the physics classes and a probe component that records the physics messages
// its game object receives; the physics and time managers in their table slots.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameManager.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/Dynamics/FakePhysicsKit.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/StoredForm.h"

[[gnu::used]] static ModuleClassRegistrar* const kPhysicsTestRegistrars[] = { &gPhysicsClasses, &gPhysicsModule, &gTimeManagerClass };

// Records "<game object> <message> <argument's game object>" for the physics
// messages; supports "OnTriggerStay" and the collision messages when asked.
class PhysicsProbe : public Voror::Component
{
    VR_DECLARE_OBJECT_CLASS(PhysicsProbe, Voror::Component)
public:
    PhysicsProbe(MemLabel label, ObjectCreationMode mode) : Voror::Component(label, mode) {}
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }
    // Copies of the collision records received, as they were when delivered.
    static std::vector<Collision>& Collisions()
    {
        static std::vector<Collision> records;
        return records;
    }
    uint32_t supported = 0;
    uint32_t GetSupportedMessages() override { return supported; }
    static uint32_t Bit(const MessageIdentifier& message) { return 1u << (uint32_t(message.index) % 32); }
};

namespace physicstest
{
inline FakeKit& Fake()
{
    static FakeKit* kit = new FakeKit();
    return *kit;
}

inline void RecordMessage(Object* receiver, int index, MessageData* data)
{
    const MessageIdentifier* message = MessageIdentifier::GetMessageByIndex(index);
    std::string line = std::string(static_cast<PhysicsProbe*>(receiver)->GetGameObject().GetName()) + " " + message->name;
    if (data->type == TypeOf<Collider>() && data->value.pointer)
        line += std::string(" ") + static_cast<Collider*>(data->value.pointer)->GetGameObject().GetName();
    if (data->type == TypeOf<Collision>())
    {
        line += " flipped=" + std::to_string(static_cast<Collision*>(data->value.pointer)->flipped);
        PhysicsProbe::Collisions().push_back(*static_cast<Collision*>(data->value.pointer));
    }
    PhysicsProbe::Log().push_back(line);
}

// Reads an object through the type-tree reader from what an older stored form
// (a struct with the class's name as its type) wrote.
template<class Old>
void ReadOldForm(Object& into, Old old)
{
    TypeTree tree;
    GenerateTypeTreeOf(old, tree, 0);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteValueToBytes(old, bytes, 0));
    MemoryCacheReader cache(bytes);
    TypeTreeReader reader(tree.Root(), &cache, 0, bytes.size(), 0, kMemTempAlloc);
    into.TransferCheckedRead(reader);
}

inline void RegisterPhysicsTestClasses()
{
    RegisterNativeClass<PhysicsProbe, Voror::Component>("PhysicsProbe", "", 1000102, false);
}

inline void RegisterPhysicsProbeHandlers()
{
    for (const MessageIdentifier* m : { &kOnTriggerEnter, &kOnTriggerExit, &kOnTriggerStay })
        GetMessageHandler().RegisterMessageCallback(TypeOf<PhysicsProbe>(), *m, &RecordMessage, TypeOf<Collider>());
    for (const MessageIdentifier* m : { &kOnCollisionEnter, &kOnCollisionExit, &kOnCollisionStay })
        GetMessageHandler().RegisterMessageCallback(TypeOf<PhysicsProbe>(), *m, &RecordMessage, TypeOf<Collision>());
    GetMessageHandler().RegisterMessageCallback(TypeOf<PhysicsProbe>(), kOnControllerColliderHit, &RecordMessage,
        kOnControllerColliderHit.parameterClass);
}

class PhysicsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static bool started = false;
        static bool onBullet = false;
        if (!started)
        {
            RunStaticInitializers();
            // The world is made at start-up, by the kit installed then; a
            // program whose object model another part started (the
            // benchmarks) has Bullet's.
            onBullet = GetPhysicsWorld() != nullptr || UseBulletKit();
            if (GetPhysicsWorld() == nullptr)
            {
                PhysicsKit::SetKit(onBullet ? nullptr : &Fake());
                StartObjectModel(&RegisterPhysicsProbeHandlers, &RegisterPhysicsTestClasses);
            }
            started = true;
        }
        if (onBullet != UseBulletKit())
        {
            // A program that mixes both kits makes the world anew.
            PhysicsManager::CleanupClass();
            onBullet = UseBulletKit();
            PhysicsKit::SetKit(onBullet ? nullptr : &Fake());
            PhysicsManager::InitializeClass();
        }
        PhysicsKit::SetKit(onBullet ? nullptr : &Fake());
        time = static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        time->Reset();
        time->m_FixedClock.m_DeltaTime = 0.02f;
        SetManagerInTable(kTimeManagerIndex, time);
        manager = static_cast<PhysicsManager*>(Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        SetManagerInTable(kPhysicsManagerIndex, manager);
        manager->Awake(kAwakeFromLoad);
        PhysicsProbe::Log().clear();
        PhysicsProbe::Collisions().clear();
        Fake().calls = 0;
        Fake().steps = 0;
    }
    void TearDown() override
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            DestroyObjectChecked(*it);
        made.clear();
        Object::DestroySingle(manager);
        SetManagerInTable(kPhysicsManagerIndex, nullptr);
        Object::DestroySingle(time);
        SetManagerInTable(kTimeManagerIndex, nullptr);
    }

    // Programs of queries and meshes run on Bullet itself (all their tests).
    virtual bool UseBulletKit() const { return false; }
    PhysicsKit::World* World() { return GetPhysicsWorld(); }
    static FakeBody* Kit(Rigidbody* body) { return FakeKit::B(body->GetKitBody()); }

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
    Rigidbody* AddBody(GameObject& go) { return AddComponent<Rigidbody>(go); }
    BoxCollider* AddBox(GameObject& go, bool trigger = false)
    {
        BoxCollider* box = AddComponent<BoxCollider>(go);
        box->SetIsTrigger(trigger);
        return box;
    }
    PhysicsProbe* AddProbe(GameObject& go, uint32_t supported = 0)
    {
        PhysicsProbe* probe = AddComponent<PhysicsProbe>(go);
        probe->supported = supported;
        go.UpdateSupportedMessages();
        return probe;
    }

    TimeManager* time = nullptr;
    PhysicsManager* manager = nullptr;
    std::vector<GameObject*> made;
};
} // namespace physicstest
