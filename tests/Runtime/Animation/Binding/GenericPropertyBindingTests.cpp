/*
 * Checks a small table that maps property names to getter and setter callbacks by the hash of the
 * name. A name is registered, turned into a binding that carries the hash, and bound to a target
 * as a curve; reads and writes then go through that curve. Each callback pair works on its own
 * slot of one static array, so the slot that changes shows which registration was chosen.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "Runtime/Animation/Binding/GenericPropertyBinding.h"
#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
float s_Values[3];
// Stand-ins for value types: the binding hands back whatever it was given.
const TypeRecord s_TypeData[3] = { kUnregisteredTypeRecord, kUnregisteredTypeRecord, kUnregisteredTypeRecord };

template<int I>
float Get(Object*, const BoundCurve&) { return s_Values[I]; }
template<int I>
void Set(Object*, const BoundCurve&, float v) { s_Values[I] = v; }

TEST(GenericPropertyBinding, NamesBindByTheirHash)
{
    EXPECT_EQ(0xCBF43926u, GenericPropertyBinding::NameHash("123456789")); // the standard check value
    GenericPropertyBinding binding;
    ASSERT_TRUE(binding.AddProperty("m_Intensity", &s_TypeData[0], &Get<0>, &Set<0>));
    ASSERT_TRUE(binding.AddProperty("m_Range", &s_TypeData[1], &Get<1>, &Set<1>));
    // A second name with the same hash resolves to the first registration.
    ASSERT_TRUE(binding.AddProperty("m_Intensity", &s_TypeData[2], &Get<2>, &Set<2>));

    Object* target = reinterpret_cast<Object*>(&s_Values); // never dereferenced by these getters
    animation::GenericBinding range;
    ASSERT_TRUE(binding.GenerateBinding("m_Range", false, range));
    EXPECT_EQ(GenericPropertyBinding::NameHash("m_Range"), range.attribute);
    BoundCurve curve;
    EXPECT_EQ(&s_TypeData[1], binding.BindValue(*target, range, curve));
    EXPECT_EQ(target, curve.targetObject);
    binding.SetFloatValue(curve, 7.5f);
    EXPECT_EQ(7.5f, s_Values[1]);
    EXPECT_EQ(7.5f, binding.GetFloatValue(curve));

    animation::GenericBinding intensity;
    ASSERT_TRUE(binding.GenerateBinding("m_Intensity", false, intensity));
    BoundCurve first;
    // The type record's address serves as its identity: getting record 0 rather than 2 shows that
    // the later registration was accepted but is not the one found.
    EXPECT_EQ(&s_TypeData[0], binding.BindValue(*target, intensity, first));

    animation::GenericBinding none;
    EXPECT_FALSE(binding.GenerateBinding("m_Missing", false, none));
    // The name is known, but a float property cannot be generated as a reference curve. Setting
    // the flag by hand below does not get round this, because BindValue checks it too.
    EXPECT_FALSE(binding.GenerateBinding("m_Range", true, none));
    animation::GenericBinding reference = range;
    reference.isPPtrCurve = 1;
    BoundCurve referenceCurve;
    EXPECT_EQ(nullptr, binding.BindValue(*target, reference, referenceCurve));
    EXPECT_EQ(0, binding.GetObjectReferenceValue(curve));
}

TEST(GenericPropertyBinding, ASeventeenthPropertyIsRefused)
{
    GenericPropertyBinding binding;
    for (int i = 0; i < GenericPropertyBinding::kMaxProperties; ++i)
    {
        // Room for the longest name, "p15", and its terminator.
        char name[16];
        snprintf(name, sizeof(name), "p%d", i);
        ASSERT_TRUE(binding.AddProperty(name, nullptr, &Get<0>, &Set<0>));
    }
    // The table is full at 16, so the add fails and leaves the count alone, and the refused name
    // cannot be generated afterwards.
    EXPECT_FALSE(binding.AddProperty("extra", nullptr, &Get<0>, &Set<0>));
    EXPECT_EQ(16u, binding.GetCount());
    animation::GenericBinding extra;
    EXPECT_FALSE(binding.GenerateBinding("extra", false, extra));
}
}
