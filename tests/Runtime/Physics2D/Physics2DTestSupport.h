#pragma once

// The object model with the 2D physics classes for the 2D glue's tests: the
// settings in their table slot, the one world, game objects made per test and
// destroyed after it, and 2D rigid bodies.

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
#include "Runtime/Physics2D/Rigidbody2D.h"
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
