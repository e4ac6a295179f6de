#pragma once

// The object model with the 2D physics classes for the 2D glue's tests: the
// settings in their table slot, the one world, game objects made per test and
// destroyed after it, and 2D rigid bodies given a body through the manager.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <box2d/box2d.h>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Physics2D/Colliders2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DTuning.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

[[gnu::used]] static ModuleClassRegistrar* const kPhysics2DTestRegistrars[] = { &gPhysics2DClasses, &gPhysics2DModule };

namespace physics2dtest
{
class Physics2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static bool started = false;
        if (!started)
        {
            RunStaticInitializers();
            StartObjectModel();
            started = true;
        }
        settings = static_cast<Physics2DSettings*>(Object::Produce(TypeOf<Physics2DSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        SetManagerInTable(kPhysics2DSettingsIndex, settings);
        settings->Awake(kAwakeFromLoad);
        manager = GetPhysics2DManager();
    }
    void TearDown() override
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            DestroyObjectChecked(*it);
        made.clear();
        for (auto& state : records)
            manager->DestroyRigidbodyBody(*state);
        records.clear();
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
    // A 2D rigid body on `go` with a body in the world, filed with the manager.
    Rigidbody2DMotionState& AddBody(GameObject& go, int32_t bodyType = Rigidbody2DMotionState::kDynamic)
    {
        records.push_back(std::make_unique<Rigidbody2DMotionState>(AddComponent<Rigidbody2D>(go)));
        Rigidbody2DMotionState& state = *records.back();
        state.bodyType = bodyType;
        state.gravityScale = 0.0f;
        manager->CreateRigidbodyBody(state);
        return state;
    }

    Physics2DSettings* settings = nullptr;
    Physics2DManager* manager = nullptr;
    std::vector<GameObject*> made;
    std::vector<std::unique_ptr<Rigidbody2DMotionState>> records;
};
} // namespace physics2dtest
