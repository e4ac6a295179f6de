// What a system does with its transform's change messages: an unseen system
// moved takes its renderer's bounds along, and a system given a new parent
// takes play-on-awake from the top system of its chain of parents.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "tests/Runtime/Particles/ParticleSystemFixture.h"

namespace
{
namespace particle_transform
{
Transform& TransformOf(ParticleSystem& s)
{
    return s.GetGameObject().GetTransform();
}
} // namespace particle_transform
} // namespace

using namespace particle_transform;

// The renderer's bounds follow the unseen system wherever its transform goes,
// so that the camera that sees the place finds it; a system still updated
// gets them too, at once.
TEST_F(ParticleSystemTest, AnUnseenSystemsBoundsFollowItsTransform)
{
    for (bool unseen : { true, false })
    {
        SCOPED_TRACE(unseen ? "unseen" : "seen");
        ParticleSystem& system = NewSystem();
        system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 50.0f);
        system.Play();
        for (int i = 0; i < 10; ++i)
            Frame(0.02f);
        ParticleSystemRenderer& renderer = *system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
        renderer.RendererBecameVisible();
        if (unseen)
            renderer.RendererBecameInvisible();
        ASSERT_EQ(system.GetRunState().lazy, unseen);
        // The box moves as far as the transform does.
        Vector3f at(0, 0, 0);
        for (const Vector3f to : { Vector3f(100, 0, 0), Vector3f(0, 0, 0), Vector3f(0, -40, 7) })
        {
            const Vector3f before = renderer.GetParticleWorldBounds().m_Center;
            TransformOf(system).SetPosition(to);
            const Vector3f moved = renderer.GetParticleWorldBounds().m_Center - before;
            EXPECT_NEAR(moved.x, to.x - at.x, 1e-3f) << to.x << " " << to.y << " " << to.z;
            EXPECT_NEAR(moved.y, to.y - at.y, 1e-3f) << to.x << " " << to.y << " " << to.z;
            EXPECT_NEAR(moved.z, to.z - at.z, 1e-3f) << to.x << " " << to.y << " " << to.z;
            at = to;
        }
    }
}

// Given a new parent, a system takes the play-on-awake of the top-most system
// of its unbroken chain of parents that carry one, and hands it to every
// system below it; a move through an ancestor changes nothing.
TEST_F(ParticleSystemTest, ANewParentHandsPlayOnAwakeDown)
{
    struct Case
    {
        const char* what;
        bool top;        // the chain's top system's value (when the parent carries one)
        bool plainParent; // the new parent carries no system
        bool expected;    // what the moved system and its child hold after
    };
    const Case cases[] = {
        { "under a system that plays on awake", true, false, true },
        { "under a system that does not", false, false, false },
        { "under a plain object: its own, handed to its child", true, true, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParticleSystem& top = NewSystem();
        top.GetMainSettings().playOnAwake = c.top;
        GameObject& plain = CreateGameObject("plain", "Transform", nullptr);
        m_Objects.push_back(&plain);
        ParticleSystem& moved = NewSystem();
        ParticleSystem& child = NewSystem();
        moved.GetMainSettings().playOnAwake = false;
        child.GetMainSettings().playOnAwake = !c.expected;
        ASSERT_TRUE(TransformOf(child).SetParent(&TransformOf(moved)));
        // Under the top system, the plain object sits between (and breaks the chain) or is absent.
        ASSERT_TRUE(plain.GetTransform().SetParent(&TransformOf(top)));
        ASSERT_TRUE(TransformOf(moved).SetParent(c.plainParent ? &plain.GetTransform() : &TransformOf(top)));
        EXPECT_EQ(top.GetMainSettings().playOnAwake, c.top);
        EXPECT_EQ(moved.GetMainSettings().playOnAwake, c.expected);
        EXPECT_EQ(child.GetMainSettings().playOnAwake, c.expected);

        // The plain object moves under another: below it, the change comes through an ancestor.
        if (c.plainParent)
        {
            GameObject& other = CreateGameObject("other", "Transform", nullptr);
            m_Objects.push_back(&other);
            child.GetMainSettings().playOnAwake = !c.expected;
            ASSERT_TRUE(plain.GetTransform().SetParent(&other.GetTransform()));
            EXPECT_EQ(child.GetMainSettings().playOnAwake, !c.expected) << "a move through an ancestor hands nothing down";
        }
        // Each object is destroyed on its own at the end: none stays under another.
        for (Transform* t : { &TransformOf(child), &TransformOf(moved), &plain.GetTransform() })
            ASSERT_TRUE(t->SetParent(nullptr));
    }
}
