#pragma once

// The legacy animation tests' objects without the scripting bridge: the
// object model with the animation and renderer classes, legacy clips made in
// a line, and game objects with an Animation component.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Serialize/PrimitiveConverters.h"
#include "Runtime/Serialize/Utility/SerializeUtility.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

namespace legacytest
{
[[gnu::used]] static ModuleClassRegistrar* const kLegacyRegistrars[] = { &gAnimationClasses, &gLegacyAnimationClasses, &gRendererClasses, &gTimeManagerClass };

template<class T>
T* NewObjectOf()
{
    return static_cast<T*>(::Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// The object model (once per program) and the stored forms' type converters.
inline void StartLegacyObjects()
{
    StartObjectModel();
    static bool converters = false;
    if (!converters)
    {
        converters = true;
        RegisterPrimitiveConvertersWithTypeRegistry();
    }
}

// The time the component stamps new and started states with.
inline double Now()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetCurTime() : 0.0;
}

inline Vector3Curve::Keyframe VectorKey(float time, const Vector3f& value, float slope = 0)
{
    Vector3Curve::Keyframe key(time, value);
    key.inSlope = key.outSlope = Vector3f(slope, slope, slope);
    return key;
}

// Owns the objects a test makes and destroys them when it ends.
class LegacyObjectFixture : public ::testing::Test
{
protected:
    void SetUp() override { StartLegacyObjects(); }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object::IDToPointer(it->first) == it->second)
                DestroyObjectChecked(it->second);
    }
    template<class T>
    T& Keep(T* object)
    {
        m_Objects.emplace_back(object->GetInstanceID(), object);
        return *object;
    }
    AnimationClip& Clip(const char* name, bool legacy = true, int32_t wrapMode = 0)
    {
        AnimationClip& clip = Keep(NewObjectOf<AnimationClip>());
        clip.SetName(name);
        clip.m_Legacy = legacy;
        clip.m_WrapMode = wrapMode;
        clip.Awake(0);
        return clip;
    }
    // A clip holding the position `value` on `path` from 0 to `length` seconds.
    AnimationClip& PositionClip(const char* name, const char* path, const Vector3f& value, int32_t wrapMode = 0, float length = 1)
    {
        AnimationClip& clip = Clip(name, true, wrapMode);
        const Vector3Curve::Keyframe keys[] = { VectorKey(0, value), VectorKey(length, value) };
        clip.m_PositionCurves.resize(1);
        clip.m_PositionCurves[0].curve.SetKeys(keys, 2);
        clip.m_PositionCurves[0].path = path;
        clip.Awake(0);
        return clip;
    }
    // y = t over [0, length].
    AnimationClip& RampClip(const char* name, int32_t wrapMode, float length = 1)
    {
        AnimationClip& clip = Clip(name, true, wrapMode);
        const Vector3Curve::Keyframe keys[] = { VectorKey(0, Vector3f(0, 0, 0), 0), VectorKey(length, Vector3f(0, length, 0), 0) };
        clip.m_PositionCurves.resize(1);
        clip.m_PositionCurves[0].curve.SetKeys(keys, 2);
        for (size_t i = 0; i < 2; ++i)
            clip.m_PositionCurves[0].curve.GetKey(i).inSlope = clip.m_PositionCurves[0].curve.GetKey(i).outSlope = Vector3f(0, 1, 0);
        clip.m_PositionCurves[0].curve.InvalidateCache();
        clip.Awake(0);
        return clip;
    }
    GameObject& Node(const char* name, Transform* parent = nullptr)
    {
        GameObject& go = Keep(&CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr));
        if (parent != nullptr)
            go.QueryComponent<Transform>()->SetParent(parent);
        return go;
    }
    // A game object with an Animation playing nothing yet over `clips`.
    Animation& Animated(std::initializer_list<AnimationClip*> clips, GameObject** outObject = nullptr)
    {
        GameObject& go = Node("Animated");
        Animation* animation = AddComponent<Animation>(go);
        EXPECT_NE(animation, nullptr);
        for (AnimationClip* clip : clips)
            animation->m_Animations.push_back(PPtr<AnimationClip>(clip));
        if (outObject)
            *outObject = &go;
        return *animation;
    }
    std::vector<std::pair<int32_t, ::Object*>> m_Objects;
};
} // namespace legacytest
