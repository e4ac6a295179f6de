// Audio listeners: the active one, the facing sent to the kit, the update
// mode under a Rigidbody, and the distance sources measure from it.
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/Quaternion.h"

using namespace audiotest;

namespace
{
// The position is set before the listener is added, so the component starts out at its final
// place. The caller destroys the game object through the returned listener.
AudioListener* MakeListener(const char* name, Vector3f position)
{
    GameObject& go = CreateGameObject(name, "Transform", nullptr);
    go.GetTransform().SetPosition(position);
    return static_cast<AudioListener*>(AddComponent(go, TypeOf<AudioListener>()));
}

// Gives the pointer the type that GetActiveListener returns. The implicit conversion lets the
// compiler apply any base-class offset, so the comparison is between like addresses.
AudioManagedListener* AsManaged(AudioListener* listener)
{
    return listener;
}

TEST(AudioListenerActive, LastEnabledIsActiveAndDisablingRestoresThePrevious)
{
    AudioWorld world;
    AudioListener* first = MakeListener("first", Vector3f(0, 0, 0));
    AudioListener* second = MakeListener("second", Vector3f(0, 0, 3));
    GameObject& go = CreateGameObject("source", "Transform", nullptr);
    go.GetTransform().SetPosition(Vector3f(0, 0, 4));
    AudioSource* source = static_cast<AudioSource*>(AddComponent(go, TypeOf<AudioSource>()));
    // With a linear rolloff from 0 to 10 the gain is 1 - distance / 10. The source at z = 4 is 1
    // away from `second`, giving 0.9, and 4 away from `first`, giving 0.6. The gain thus shows
    // which listener is being measured from.
    source->m_RolloffMode = AudioSource::kRolloffLinear;
    source->m_MinDistance = 0.0f;
    source->m_MaxDistance = 10.0f;
    EXPECT_EQ(world.manager->GetActiveListener(), AsManaged(second));
    EXPECT_NEAR(source->GetListenerGain(), 0.9f, 1e-6f);
    second->SetEnabled(false);
    EXPECT_EQ(world.manager->GetActiveListener(), AsManaged(first));
    EXPECT_NEAR(source->GetListenerGain(), 0.6f, 1e-6f);
    // Enabling again makes it the most recently enabled listener, so it takes over from `first`
    // once more.
    second->SetEnabled(true);
    EXPECT_EQ(world.manager->GetActiveListener(), AsManaged(second));
    DestroyObjectChecked(&go);
    // Destroying the active listener must fall back just as disabling does, and destroying the
    // last one must leave null rather than a stale pointer.
    DestroyObjectChecked(second->GetGameObjectPtr());
    EXPECT_EQ(world.manager->GetActiveListener(), AsManaged(first));
    DestroyObjectChecked(first->GetGameObjectPtr());
    EXPECT_EQ(world.manager->GetActiveListener(), nullptr);
}

// A direction of length up to 0.00001 is sent as zero, and the table includes that length itself.
// Longer ones are normalized: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
TEST(AudioListenerAttributes, FacingIsUnitOrZero)
{
    struct Case
    {
        Vector3f direction;
        SoundKit::Vector sent;
    };
    const Case cases[] = {
        { Vector3f(0, 0, 0), { 0, 0, 0 } },
        { Vector3f(0, 0.000005f, 0), { 0, 0, 0 } },
        { Vector3f(0, 0, 0.00001f), { 0, 0, 0 } },
        { Vector3f(0, 2, 0), { 0, 1, 0 } },
        { Vector3f(3, 0, 4), { 0.6f, 0, 0.8f } },
    };
    for (const Case& c : cases)
    {
        const SoundKit::Vector v = AudioListenerDirection(c.direction);
        EXPECT_NEAR(v.x, c.sent.x, 1e-6f);
        EXPECT_NEAR(v.y, c.sent.y, 1e-6f);
        EXPECT_NEAR(v.z, c.sent.z, 1e-6f);
    }
}

TEST(AudioListenerAttributes, KitListenerFollowsTheTransformsRotationAlone)
{
    AudioWorld world;
    AudioListener* listener = MakeListener("ear", Vector3f(1, 2, 3));
    Transform& transform = listener->GetGameObject().GetTransform();
    // A quarter turn about y: forward becomes +x; a scale leaves the facing a unit.
    transform.SetRotation(Quaternionf(0, 0.70710678f, 0, 0.70710678f));
    transform.SetLocalScale(Vector3f(3, 3, 3));
    // Called directly, so the result does not depend on a manager update or on the listener's
    // update mode.
    listener->UpdateAttributes();
    SoundKit::Vector position{}, forward{}, up{};
    world.Kit()->get3DListenerAttributes(0, &position, nullptr, &forward, &up);
    // The position is compared exactly because it is passed through unchanged, while the
    // directions are computed and need a tolerance.
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(position.z, 3.0f);
    EXPECT_NEAR(forward.x, 1.0f, 1e-5f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-5f);
    EXPECT_NEAR(up.y, 1.0f, 1e-5f);
    DestroyObjectChecked(listener->GetGameObjectPtr());
}

// The listener's own object has no Rigidbody; it is parented under one after the component was
// added. The first Update then settles on mode 1, the fixed step. From there a moved transform
// reaches the kit through FixedUpdate and not through Update.
TEST(AudioListenerUpdateMode, RigidbodyOnTheParentMeansFixedStep)
{
    AudioWorld world;
    GameObject& body = CreateGameObject("body", "Transform", "Rigidbody", nullptr);
    AudioListener* listener = MakeListener("ear", Vector3f(0, 0, 0));
    listener->GetGameObject().GetTransform().SetParent(&body.GetTransform());
    listener->GetGameObject().GetTransform().SetPosition(Vector3f(0, 0, 0));
    world.manager->Update();
    EXPECT_EQ(listener->GetUpdateMode(), 1);
    // A frame update leaves the kit's listener alone; the fixed step moves it.
    listener->GetGameObject().GetTransform().SetPosition(Vector3f(5, 0, 0));
    world.manager->Update();
    SoundKit::Vector position{};
    world.Kit()->get3DListenerAttributes(0, &position, nullptr, nullptr, nullptr);
    // Still the old place: the transform is already at x = 5, but a frame update does not send it
    // in this mode.
    EXPECT_EQ(position.x, 0.0f);
    world.manager->FixedUpdate();
    world.Kit()->get3DListenerAttributes(0, &position, nullptr, nullptr, nullptr);
    EXPECT_EQ(position.x, 5.0f);
    DestroyObjectChecked(&body);
}
} // namespace
