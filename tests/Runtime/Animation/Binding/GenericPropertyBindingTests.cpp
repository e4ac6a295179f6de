#include <gtest/gtest.h>

#include <cstdio>

#include "Runtime/Animation/Binding/GenericPropertyBinding.h"

namespace
{
float s_Values[3];
int s_TypeData[3];

template<int I>
float Get(Object*, const GenericBoundCurve&) { return s_Values[I]; }
template<int I>
void Set(Object*, const GenericBoundCurve&, float v) { s_Values[I] = v; }

TEST(GenericPropertyBinding, NamesBindByTheirHash)
{
    EXPECT_EQ(0xCBF43926u, GenericPropertyBinding::NameHash("123456789")); // the standard check value
    GenericPropertyBinding binding;
    ASSERT_TRUE(binding.AddProperty("m_Intensity", &s_TypeData[0], &Get<0>, &Set<0>));
    ASSERT_TRUE(binding.AddProperty("m_Range", &s_TypeData[1], &Get<1>, &Set<1>));
    // A second name with the same hash resolves to the first registration.
    ASSERT_TRUE(binding.AddProperty("m_Intensity", &s_TypeData[2], &Get<2>, &Set<2>));

    GenericBoundCurve curve;
    ASSERT_TRUE(binding.GenerateBinding("m_Range", false, curve));
    EXPECT_EQ(&s_TypeData[1], binding.BindValue(curve));
    binding.SetFloatValue(curve, 7.5f);
    EXPECT_EQ(7.5f, s_Values[1]);
    EXPECT_EQ(7.5f, binding.GetFloatValue(curve));

    GenericBoundCurve first;
    ASSERT_TRUE(binding.GenerateBinding("m_Intensity", false, first));
    EXPECT_EQ(&s_TypeData[0], binding.BindValue(first));

    GenericBoundCurve none;
    EXPECT_FALSE(binding.GenerateBinding("m_Missing", false, none));
    EXPECT_FALSE(binding.GenerateBinding("m_Range", true, none));
    GenericBoundCurve reference;
    reference.attribute = GenericPropertyBinding::NameHash("m_Range");
    reference.isObjectReference = true;
    EXPECT_EQ(nullptr, binding.BindValue(reference));
    EXPECT_EQ(0, binding.GetObjectReferenceValue(curve));
}

TEST(GenericPropertyBinding, ASeventeenthPropertyIsRefused)
{
    GenericPropertyBinding binding;
    for (int i = 0; i < GenericPropertyBinding::kMaxProperties; ++i)
    {
        char name[16];
        snprintf(name, sizeof(name), "p%d", i);
        ASSERT_TRUE(binding.AddProperty(name, nullptr, &Get<0>, &Set<0>));
    }
    EXPECT_FALSE(binding.AddProperty("extra", nullptr, &Get<0>, &Set<0>));
    EXPECT_EQ(16u, binding.GetCount());
    GenericBoundCurve curve;
    EXPECT_FALSE(binding.GenerateBinding("extra", false, curve));
}
}
