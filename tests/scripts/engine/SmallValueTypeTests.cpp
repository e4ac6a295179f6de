#include "scripts/engine/EngineMath.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using namespace VororEngine;

namespace
{
using SmallValueTypeTest = EngineApiTest;
} // namespace

TEST(SmallValueTypes, RectContainsOverlapsAndEdges)
{
    const Rect r{0, 0, 10, 10};
    const struct
    {
        Vector2 point;
        bool inside;
    } points[] = {{{0, 0}, true}, {{9.99f, 9.99f}, true}, {{10, 5}, false}, {{5, 10}, false}, {{-0.01f, 5}, false}};
    for (const auto& p : points)
        EXPECT_EQ(r.Contains(p.point), p.inside) << p.point.x << "," << p.point.y;
    const Rect inverted{10, 0, -10, 10};
    EXPECT_FALSE(inverted.Contains(Vector2{5, 5}));
    EXPECT_FALSE(inverted.Overlaps({5, 5, 1, 1}));
    EXPECT_TRUE(inverted.Overlaps({5, 5, 1, 1}, true));
    EXPECT_TRUE(r.Contains(Vector3{5, 5, 100}));

    Rect moved = r;
    moved.set_xMin(2);
    EXPECT_TRUE(moved == (Rect{2, 0, 8, 10}));
    moved.set_yMax(4);
    EXPECT_EQ(moved.height, 4.0f);
    const Rect ordered = Rect::OrderMinMax({10, 8, -4, -2});
    EXPECT_TRUE(ordered == (Rect{6, 6, 4, 2}));
    EXPECT_TRUE(Rect::MinMaxRect(1, 2, 4, 6) == (Rect{1, 2, 3, 4}));
    EXPECT_EQ(r.get_center().x, 5.0f);
}

TEST(SmallValueTypes, BoundsEncapsulateAndEquality)
{
    Bounds box = Bounds::Make({0, 0, 0}, {1, 1, 1});
    box.Encapsulate({10, 0, 0});
    EXPECT_FLOAT_EQ(box.center.x, 4.75f);
    EXPECT_FLOAT_EQ(box.extents.x, 5.25f);
    EXPECT_FLOAT_EQ(box.extents.y, 0.5f);

    Bounds inside = Bounds::Make({0, 0, 0}, {2, 2, 2});
    const Bounds before = inside;
    inside.Encapsulate({0.5f, -0.5f, 0.25f});
    EXPECT_TRUE(inside == before);

    const Bounds shifted = Bounds::Make({1e-6f, 0, 0}, {2, 2, 2});
    EXPECT_TRUE(shifted == before);
}

TEST_F(SmallValueTypeTest, ExactEqualsAgainstToleranceOperator)
{
    const Bounds a = Bounds::Make({0, 0, 0}, {2, 2, 2});
    const Bounds b = Bounds::Make({1e-6f, 0, 0}, {2, 2, 2});
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a.Equals(ScriptRuntime::Box(EngineClass("Bounds"), &b)));
    EXPECT_TRUE(a.Equals(ScriptRuntime::Box(EngineClass("Bounds"), &a)));
    const Rect r{1, 2, 3, 4};
    EXPECT_TRUE(r.Equals(ScriptRuntime::Box(EngineClass("Rect"), &r)));
    EXPECT_FALSE(r.Equals(ScriptRuntime::Box(EngineClass("Bounds"), &a)));
}

TEST(SmallValueTypes, RayLayerMaskAndRangeInt)
{
    EXPECT_EQ(Ray::Make({1, 1, 1}, {0, 0, 5}).direction.z, 1.0f);
    EXPECT_EQ(Ray::Make({1, 1, 1}, {0, 0, 0}).direction.z, 0.0f);
    EXPECT_EQ(Ray::Make({1, 1, 1}, {0, 0, 5}).GetPoint(2).z, 3.0f);
    EXPECT_EQ(LayerMask::FromInt(0x30).get_value(), 0x30);
    EXPECT_EQ((RangeInt{INT32_MAX, 1}).get_end(), INT32_MIN);
}

TEST_F(SmallValueTypeTest, ToStringFormats)
{
    auto text = [](ScriptRuntime::String* s) { return ScriptRuntime::StringToUtf8(s); };
    EXPECT_EQ(text(Ray::Make({1, 2, 3}, {0, 0, 2}).ToString()), "Origin: (1.0, 2.0, 3.0), Dir: (0.0, 0.0, 1.0)");
    EXPECT_EQ(text(Rect{1, 2, 3, 4}.ToString()), "(x:1.00, y:2.00, width:3.00, height:4.00)");
    EXPECT_EQ(text(Bounds::Make({0, 0, 0}, {1, 2, 3}).ToString()), "Center: (0.0, 0.0, 0.0), Extents: (0.5, 1.0, 1.5)");
    EXPECT_EQ(text(Quaternion::get_identity().ToString()), "(0.0, 0.0, 0.0, 1.0)");
}

TEST_F(SmallValueTypeTest, Hash128TextAndEquality)
{
    auto text = [](const VororEngine::Hash128& h) { return ScriptRuntime::StringToUtf8(h.ToString()); };
    EXPECT_EQ(text({1, 0, 0, 0}), "01" + std::string(30, '0'));
    EXPECT_EQ(text({0x04030201u, 0xffeeddccu, 0, 0x80000000u}), "01020304ccddeeff0000000000000080");
    const VororEngine::Hash128 a{1, 2, 3, 4}, b{1, 2, 3, 4}, c{1, 2, 3, 5};
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(a.Equals(ScriptRuntime::Box(EngineClass("Hash128"), &b)));
    EXPECT_FALSE(a.Equals(nullptr));
    EXPECT_FALSE(a.Equals(ScriptRuntime::NewString("0102")));
    EXPECT_EQ(a.GetHashCode(), 1 ^ 2 ^ 3 ^ 4);
}
