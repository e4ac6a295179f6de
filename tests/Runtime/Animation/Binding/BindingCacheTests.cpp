/*
 * Checks how the generic binding cache turns a curve's path, hashed attribute, type and script
 * into a BoundCurve, and how values are then read and written through it. Most tests use the one
 * cache the animation module owns, so the tables built by one test are still there for the next.
 * For that reason table counts are compared with a count taken earlier in the same test, and a
 * test that registers a custom kind withdraws it before it ends. Objects are made per test and
 * destroyed at its end, after the last use of any curve bound to them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimationStandIns.h"
#include "Runtime/Animation/Binding/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Binding/RectTransformBinding.h"
#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/Animation/Clip/MuscleCurveNames.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Scripting/ScriptBehaviourAnimationBinding.h"
#include "tests/Runtime/Animation/Binding/BindingCacheProbes.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"

namespace
{
using animation::GenericBinding;

// Each test calls this first, so the start function runs many times in one program and must do its
// work only once.
GenericAnimationBindingCache& Cache()
{
    StartBindingCacheProbes();
    GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
    // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in void
    // functions.
    EXPECT_NE(nullptr, cache) << "the animation module makes the cache";
    return *cache;
}

// Builds a binding by hand, without GenerateBinding, so no custom kind is looked up for it. The
// path need not match an object's name, since BindFloatCurve is handed the transform directly; it
// only has to be nonzero to count as below the root.
GenericBinding Binding(const TypeRecord* type, const char* attribute, uint32_t path = 0x1234, int32_t script = 0)
{
    GenericBinding b;
    b.path = path;
    b.attribute = CRC32::OfString(attribute);
    b.typeID = type->classID;
    b.script = script;
    return b;
}

TEST(BindingCache, TheActiveFlagBindsBelowTheRootOnly)
{
    GenericAnimationBindingCache& cache = Cache();
    GameObject& go = CreateGameObject("child", "Transform", nullptr);
    BoundCurve bound;
    // Path 0 stands for the animator's own object. The same attribute with a nonzero path binds
    // further down.
    EXPECT_EQ(nullptr, cache.BindFloatCurve(Binding(TypeOf<GameObject>(), "m_IsActive", 0), go.GetTransform(), bound));
    EXPECT_EQ(uint32_t(kUnbound), bound.bindType) << "the animator's own object is never switched off";
    // The path is nonzero here, so it is the attribute that is refused: m_IsStatic does not bind
    // as the active flag does.
    EXPECT_EQ(nullptr, cache.BindFloatCurve(Binding(TypeOf<GameObject>(), "m_IsStatic"), go.GetTransform(), bound));

    ASSERT_EQ(TypeOf<bool>(), cache.BindFloatCurve(Binding(TypeOf<GameObject>(), "m_IsActive"), go.GetTransform(), bound));
    EXPECT_EQ(uint32_t(kBindGameObjectActive), bound.bindType);
    EXPECT_EQ(1.f, GetBoundFloatValue(bound));
    // 0.0009 lies inside the dead band of 0.001 around zero and so means off. The write answers
    // false although the object does go inactive, so for this kind the result does not tell
    // whether anything changed.
    EXPECT_FALSE(SetBoundFloatValue(bound, 0.0009f));
    EXPECT_FALSE(go.IsSelfActive());
    EXPECT_EQ(0.f, GetBoundFloatValue(bound));
    // The distance from zero decides, not the sign: -1 is outside the band and switches the object
    // on.
    SetBoundFloatValue(bound, -1.f);
    EXPECT_TRUE(go.IsSelfActive());
    DestroyObjectChecked(&go);
}

TEST(BindingCache, NativeFieldsBindByTheirDottedPath)
{
    GenericAnimationBindingCache& cache = Cache();
    GameObject& go = CreateGameObject("probe", "Transform", nullptr);
    BindingProbe& probe = *AddComponent<BindingProbe>(go);

    struct Case
    {
        const char* attribute;
        const void* address; // null: not animatable
        uint32_t kind;
    };
    // The addresses point into this very probe, so a case passes only if the cache resolves the
    // dotted path to the exact member, such as the r inside m_Tint.
    const Case cases[] = {
        { "m_Speed", &probe.m_Speed, kBindFloat },
        { "m_Visible", &probe.m_Visible, kBindBool },
        { "m_Flag", &probe.m_Flag, kBindBool },           // a UInt8 marked as a bool
        { "m_Tint.r", &probe.m_Tint.r, kBindFloat },
        { "m_Tint.a", &probe.m_Tint.a, kBindFloat },
        { "m_Locked", nullptr, kUnbound },                 // marked not animatable
        { "m_Count", nullptr, kUnbound },                  // an int
        { "m_Tint", nullptr, kUnbound },                   // the record itself
        { "r", nullptr, kUnbound },                        // a member without its path
        { "m_Missing", nullptr, kUnbound },
    };
    for (const Case& c : cases)
    {
        // A fresh curve for each case, so a refused one cannot pass or fail on what the case
        // before it left behind.
        BoundCurve bound;
        const TypeRecord* type = cache.BindFloatCurve(Binding(TypeOf<BindingProbe>(), c.attribute), go.GetTransform(), bound);
        EXPECT_EQ(c.address, bound.address) << c.attribute;
        EXPECT_EQ(c.kind, bound.bindType) << c.attribute;
        EXPECT_EQ(c.address ? static_cast<Object*>(&probe) : nullptr, bound.targetObject) << c.attribute;
        // The returned type follows the kind: float for kBindFloat, bool for kBindBool, null when
        // unbound. The byte m_Flag therefore answers bool, not its stored type.
        EXPECT_EQ(c.kind == kBindFloat ? TypeOf<float>() : c.kind == kBindBool ? TypeOf<bool>() : nullptr, type) << c.attribute;
    }
    BoundCurve reference;
    EXPECT_EQ(nullptr, cache.BindObjectReferenceCurve(Binding(TypeOf<BindingProbe>(), "m_Speed"), go.GetTransform(), reference))
        << "native fields take no reference curves";

    // A second object of the class reuses its table.
    const size_t tables = cache.GetBuiltTableCount();
    GameObject& other = CreateGameObject("other", "Transform", nullptr);
    BindingProbe& second = *AddComponent<BindingProbe>(other);
    BoundCurve speed;
    cache.BindFloatCurve(Binding(TypeOf<BindingProbe>(), "m_Speed"), other.GetTransform(), speed);
    // The address must lie in the second probe while the table count stays put, so a table may not
    // keep addresses of the object it was first built from.
    EXPECT_EQ(&second.m_Speed, speed.address);
    EXPECT_EQ(tables, cache.GetBuiltTableCount());
    DestroyObjectChecked(&other);
    DestroyObjectChecked(&go);
}

TEST(BindingCache, AFloatCurveOnABoolReadsOneOrZeroAndWritesOutsideTheDeadBand)
{
    GenericAnimationBindingCache& cache = Cache();
    GameObject& go = CreateGameObject("probe", "Transform", nullptr);
    BindingProbe& probe = *AddComponent<BindingProbe>(go);
    BoundCurve bound;
    ASSERT_EQ(TypeOf<bool>(), cache.BindFloatCurve(Binding(TypeOf<BindingProbe>(), "m_Visible"), go.GetTransform(), bound));
    // Starts from true, so that the first write below, 0.0005, is a real change to false.
    probe.m_Visible = true;
    EXPECT_EQ(1.f, GetBoundFloatValue(bound));

    struct Write
    {
        float value;
        bool stored;
        bool changed;
    };
    // Each row starts from the value the row before it stored, so their order matters. 0.001
    // itself still counts as false and 0.0011 is the first to give true; 0.5 and -0.002 then keep
    // true and report no change, and 0 turns it off again.
    const Write writes[] = {
        { 0.0005f, false, true }, { 0.001f, false, false }, { -0.001f, false, false }, { 0.0011f, true, true },
        { 0.5f, true, false },    { -0.002f, true, false }, { 0.f, false, true },
    };
    for (const Write& w : writes)
    {
        EXPECT_EQ(w.changed, SetBoundFloatValue(bound, w.value)) << w.value;
        EXPECT_EQ(w.stored, probe.m_Visible) << w.value;
        EXPECT_EQ(w.stored ? 1.f : 0.f, GetBoundFloatValue(bound)) << w.value;
    }

    BoundCurve speed;
    cache.BindFloatCurve(Binding(TypeOf<BindingProbe>(), "m_Speed"), go.GetTransform(), speed);
    // m_Speed starts at 0, so the first write is a change and the repeat is not. 2.5 has an exact
    // float form, so comparing for equality is sound.
    EXPECT_TRUE(SetBoundFloatValue(speed, 2.5f));
    EXPECT_FALSE(SetBoundFloatValue(speed, 2.5f));
    EXPECT_EQ(2.5f, probe.m_Speed);
    DestroyObjectChecked(&go);
}

TEST(BindingCache, GeneratedBindingsHashPathsAndNameMuscles)
{
    GenericAnimationBindingCache& cache = Cache();
    GenericBinding b;
    // BindingProbe has no m_Color field, yet the binding is made: generating only hashes the
    // names, and whether the field exists is settled when the curve is bound.
    cache.GenerateBinding("Body/Arm", TypeOf<BindingProbe>(), 0, "m_Color.r", false, b);
    EXPECT_EQ(CRC32::OfString("Body/Arm"), b.path);
    EXPECT_EQ(CRC32::OfString("m_Color.r"), b.attribute);
    EXPECT_EQ(TypeOf<BindingProbe>()->classID, b.typeID);
    EXPECT_EQ(0, b.customType);

    const char* muscle = animation::GetMuscleCurveName(20);
    ASSERT_NE(nullptr, muscle);
    // For a muscle name on an Animator the attribute holds the muscle's index, 20, in place of a
    // hash. The custom type has to be read first to know which of the two it is.
    cache.GenerateBinding("", TypeOf<Animator>(), 0, muscle, false, b);
    EXPECT_EQ(uint8_t(kBindAnimatorMuscle), b.customType);
    EXPECT_EQ(20u, b.attribute);
    cache.GenerateBinding("", TypeOf<Animator>(), 0, muscle, true, b);
    EXPECT_EQ(0, b.customType) << "reference curves are never muscles";
    // A name that is no muscle falls back to the plain hash, even on an Animator.
    cache.GenerateBinding("", TypeOf<Animator>(), 0, "Speed", false, b);
    EXPECT_EQ(0, b.customType);
    EXPECT_EQ(CRC32::OfString("Speed"), b.attribute);
    BoundCurve bound;
    GameObject& go = CreateGameObject("animated", "Transform", nullptr);
    // The type comes back as float while the curve stays unbound, so a caller cannot take a
    // non-null type as proof that there is an address to write to.
    EXPECT_EQ(TypeOf<float>(), cache.BindFloatCurve(b, go.GetTransform(), bound)) << "the animator's own values";
    EXPECT_EQ(uint32_t(kUnbound), bound.bindType);
    DestroyObjectChecked(&go);

    // With no type the ID becomes -1, and the muscle name is not recognised, since that needs the
    // Animator type.
    cache.GenerateBinding("a", nullptr, 0, muscle, false, b);
    EXPECT_EQ(-1, b.typeID);
    EXPECT_EQ(0, b.customType);
}

TEST(BindingCache, TheRectTransformsZBindsThroughItsCustomKind)
{
    GenericAnimationBindingCache& cache = Cache();
    // The kind must be registered before GenerateBinding can put its number into a binding.
    InitializeRectTransformAnimationBinding();
    GenericBinding b;
    cache.GenerateBinding("panel", TypeOf<RectTransform>(), 0, "m_LocalPosition.z", false, b);
    EXPECT_EQ(uint8_t(kRectTransformBinding), b.customType);
    GenericBinding x;
    // Only z goes through the custom kind; x on the same type keeps custom type 0.
    cache.GenerateBinding("panel", TypeOf<RectTransform>(), 0, "m_LocalPosition.x", false, x);
    EXPECT_EQ(0, x.customType);
    GenericBinding plain;
    cache.GenerateBinding("panel", TypeOf<Transform>(), 0, "m_LocalPosition.z", false, plain);
    EXPECT_EQ(0, plain.customType) << "a plain transform is no rect transform";

    GameObject& go = CreateGameObject("panel", "RectTransform", nullptr);
    RectTransform& rect = static_cast<RectTransform&>(go.GetTransform());
    BoundCurve bound;
    ASSERT_EQ(TypeOf<float>(), cache.BindFloatCurve(b, rect, bound));
    EXPECT_EQ(uint32_t(kRectTransformBinding), bound.bindType);
    EXPECT_EQ(&rect, bound.targetObject);
    EXPECT_FALSE(SetBoundFloatValue(bound, 4.f)) << "custom writes answer no change";
    EXPECT_EQ(4.f, rect.GetLocalPosition().z);
    EXPECT_EQ(4.f, GetBoundFloatValue(bound));

    // The cache is shared, so the kind is withdrawn here and not left for later tests.
    CleanupRectTransformAnimationBinding();
    GenericBinding gone;
    cache.GenerateBinding("panel", TypeOf<RectTransform>(), 0, "m_LocalPosition.z", false, gone);
    EXPECT_EQ(0, gone.customType) << "a withdrawn kind names nothing";
    // This binding was generated while the kind was registered and still carries its number.
    // Binding looks the kind up anew and fails once it is gone, so stored bindings do not keep a
    // kind alive.
    EXPECT_EQ(nullptr, cache.BindFloatCurve(b, rect, bound));
    DestroyObjectChecked(&go);
}

TEST(BindingCache, CustomKindsOutsideTheTableAreRefused)
{
    // A cache of its own, so that the kinds registered here never reach the shared one.
    GenericAnimationBindingCache cache(&animation::FindMuscleCurveIndex);
    GenericPropertyBinding binding;
    // Kinds run from 0 to 30. -1 and 31 lie just outside, 255 is the largest value a byte can
    // hold, and 1 << 20 would not fit in one at all.
    for (int32_t kind : { -1, 31, 255, 1 << 20 })
        EXPECT_FALSE(cache.RegisterBinding(TypeOf<Transform>(), kind, &binding)) << kind;
    // Both ends of the range are accepted, and one binding object may serve under two kinds.
    EXPECT_TRUE(cache.RegisterBinding(TypeOf<Transform>(), 30, &binding));
    EXPECT_TRUE(cache.RegisterBinding(TypeOf<Transform>(), 0, &binding));
}

TEST(BindingCache, ScriptFieldsOfOneClassShareATable)
{
    GenericAnimationBindingCache& cache = Cache();
    GameObject& a = CreateGameObject("a", "Transform", nullptr);
    GameObject& b = CreateGameObject("b", "Transform", nullptr);
    ScriptBehaviour& first = AddProbeScript(a);
    ScriptBehaviour& second = AddProbeScript(b);
    // ProbeScriptOf dereferences the instance below, so the test stops here if the script object
    // was not made.
    ASSERT_NE(nullptr, first.GetInstance().Get());
    const TypeRecord* scriptType = TypeOf<ScriptBehaviour>();

    // Counted before the first script curve is bound. The step of one below holds only if nothing
    // in the program has bound a field of this script class earlier, because its table would then
    // exist already.
    const size_t tables = cache.GetBuiltTableCount();
    BoundCurve speed, visible, other;
    ASSERT_EQ(TypeOf<float>(), cache.BindFloatCurve(Binding(scriptType, "speed", 1, first.GetScriptInstanceID()), a.GetTransform(), speed));
    EXPECT_EQ(tables + 1, cache.GetBuiltTableCount());
    ASSERT_EQ(TypeOf<float>(), cache.BindFloatCurve(Binding(scriptType, "speed", 1, second.GetScriptInstanceID()), b.GetTransform(), other));
    EXPECT_EQ(tables + 1, cache.GetBuiltTableCount()) << "the second behaviour builds no table";
    // One table, two addresses: what is shared is the layout of the class, and each curve points
    // into its own script object.
    EXPECT_NE(speed.address, other.address);
    EXPECT_EQ(&second, other.targetObject);

    SetBoundFloatValue(speed, 3.25f);
    EXPECT_EQ(3.25f, ProbeScriptOf(first).speed);
    // The second script was never written to, so a 3.25 here would mean both curves reach the same
    // object.
    EXPECT_EQ(0.f, ProbeScriptOf(second).speed);
    ASSERT_EQ(TypeOf<bool>(), cache.BindFloatCurve(Binding(scriptType, "visible", 1, first.GetScriptInstanceID()), a.GetTransform(), visible));
    EXPECT_TRUE(SetBoundFloatValue(visible, 0.5f));
    EXPECT_TRUE(ProbeScriptOf(first).visible);

    BoundCurve none;
    EXPECT_EQ(nullptr, cache.BindFloatCurve(Binding(scriptType, "target", 1, first.GetScriptInstanceID()), a.GetTransform(), none))
        << "a reference field takes no float curve";
    // Script ID 0 names no script, so there is no behaviour to look for, although the object does
    // run one with that field.
    EXPECT_EQ(nullptr, cache.BindFloatCurve(Binding(scriptType, "speed", 1, 0), a.GetTransform(), none)) << "no script";
    GameObject& bare = CreateGameObject("bare", "Transform", nullptr);
    EXPECT_EQ(nullptr, cache.BindFloatCurve(Binding(scriptType, "speed", 1, first.GetScriptInstanceID()), bare.GetTransform(), none))
        << "an object that runs no such behaviour";
    DestroyObjectChecked(&bare);

    // Object references: the native object behind the stored script object.
    BoundCurve target;
    ASSERT_EQ(TypeOf<GameObject>(),
              cache.BindObjectReferenceCurve(Binding(scriptType, "target", 1, first.GetScriptInstanceID()), a.GetTransform(), target));
    // The field starts as null, which reads as instance ID 0.
    EXPECT_EQ(0, GetBoundObjectReference(target));
    EXPECT_TRUE(SetBoundObjectReference(target, b.GetInstanceID()));
    EXPECT_FALSE(SetBoundObjectReference(target, b.GetInstanceID()));
    EXPECT_EQ(b.GetInstanceID(), GetBoundObjectReference(target));
    // The ID is valid but belongs to a Transform, so null is stored. The answer is true because
    // the field goes from b to null, not because the reference was accepted.
    EXPECT_TRUE(SetBoundObjectReference(target, b.GetTransform().GetInstanceID())) << "a transform is no game object";
    EXPECT_EQ(0, GetBoundObjectReference(target));
    DestroyObjectChecked(&a);
    DestroyObjectChecked(&b);
}
TEST(BindingCache, AScriptBehavioursEnabledFlagBindsThroughKind24)
{
    GenericAnimationBindingCache& cache = Cache();
    // Has to come before GenerateBinding, which gives m_Enabled its custom type only while the
    // kind is registered.
    RegisterScriptBehaviourAnimationBinding();
    GameObject& go = CreateGameObject("scripted", "Transform", nullptr);
    ScriptBehaviour& behaviour = AddProbeScript(go);
    GenericBinding b;
    cache.GenerateBinding("scripted", TypeOf<ScriptBehaviour>(), behaviour.GetScriptInstanceID(), "m_Enabled", false, b);
    EXPECT_EQ(uint8_t(kScriptBehaviourBinding), b.customType);
    BoundCurve bound;
    ASSERT_EQ(TypeOf<bool>(), cache.BindFloatCurve(b, go.GetTransform(), bound));
    EXPECT_EQ(&behaviour, bound.targetObject);
    // The same dead band applies here: 0.0005 disables the behaviour and 1 enables it.
    SetBoundFloatValue(bound, 0.0005f);
    EXPECT_FALSE(behaviour.GetEnabled());
    SetBoundFloatValue(bound, 1.f);
    EXPECT_TRUE(behaviour.GetEnabled());
    // A copy that keeps the custom type and drops only the script, so the refusal can come from
    // nothing else.
    GenericBinding noScript = b;
    noScript.script = 0;
    EXPECT_EQ(nullptr, cache.BindFloatCurve(noScript, go.GetTransform(), bound)) << "the script names the behaviour";
    // Withdrawn for the same reason as the RectTransform kind: later tests use this cache too.
    UnregisterScriptBehaviourAnimationBinding();
    DestroyObjectChecked(&go);
}
} // namespace
