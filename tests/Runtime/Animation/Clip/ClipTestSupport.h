#pragma once

// The object model with the animation classes, a recorder of the motion
// messages an animator receives, and clips made and destroyed as assets are.

#include "Runtime/Animation/Animator/Animator.h"
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimationStandIns.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Clip/ClipMuscleConstant.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Serialize/PrimitiveConverters.h"
#include "Runtime/Serialize/Utility/SerializeUtility.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

// The animator class is its own registrar; clip bindings name it.
[[gnu::used]] inline ModuleClassRegistrar* const kClipTestAnimatorRegistrar = &gAnimatorClasses;

namespace cliptest
{
[[gnu::used]] static ModuleClassRegistrar* const kClipRegistrars[] = { &gAnimationClasses };

// "Animator OnDidModifyMotion" and the like, in delivery order.
inline std::vector<std::string>& Received()
{
    static std::vector<std::string> received;
    return received;
}

inline void StartClipTests()
{
    StartObjectModel([] {
        MessageHandler& h = GetMessageHandler();
        h.RegisterMessageCallback(TypeOf<Animator>(), kOnDidModifyMotion,
            [](Object*, int, MessageData*) { Received().push_back("Animator OnDidModifyMotion"); }, nullptr);
        h.RegisterMessageCallback(TypeOf<Animator>(), kOnDidDeleteMotion,
            [](Object*, int, MessageData*) { Received().push_back("Animator OnDidDeleteMotion"); }, nullptr);
        h.RegisterMessageCallback(TypeOf<Animator>(), kOnDidModifyAnimatorController,
            [](Object*, int, MessageData*) { Received().push_back("Animator OnDidModifyAnimatorController"); }, nullptr);
    });
    static bool converters = false;
    if (!converters)
    {
        converters = true;
        RegisterPrimitiveConvertersWithTypeRegistry();
    }
}

// Starts the object model with the recorder emptied, and destroys the objects
// a test kept when it ends.
class ObjectFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartClipTests();
        Received().clear();
    }
    // A test may destroy what it kept: only objects still registered under
    // their IDs are destroyed (the ID is kept, the object is not read).
    void TearDown() override
    {
        for (const auto& kept : m_Objects)
            if (Object::IDToPointer(kept.first) == kept.second)
                DestroyObjectChecked(kept.second);
    }
    template<class T>
    T& Keep(T* object)
    {
        m_Objects.emplace_back(object->GetInstanceID(), object);
        return *object;
    }
    std::vector<std::pair<int32_t, Object*>> m_Objects;
};

template<class T>
T* NewObjectOf()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// A clip as loading leaves it: made, then awoken.
inline AnimationClip* NewClip()
{
    AnimationClip* clip = NewObjectOf<AnimationClip>();
    clip->Awake(0);
    return clip;
}

inline QuaternionCurve::Keyframe RotationKey(float time, float x, float y, float z, float w)
{
    QuaternionCurve::Keyframe key;
    key.time = time;
    key.value = Quaternionf(x, y, z, w);
    key.inSlope = Quaternionf(0, 0, 0, 0);
    key.outSlope = Quaternionf(0, 0, 0, 0);
    return key;
}

inline AnimationEvent EventAt(float time, const char* function = "")
{
    AnimationEvent event;
    event.time = time;
    event.functionName = function;
    return event;
}
} // namespace cliptest
