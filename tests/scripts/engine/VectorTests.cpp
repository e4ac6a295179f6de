/*
 * Pins the numeric edges of the script vector types: tolerances, clamps, thresholds, index limits
 * and text form. Most checks call the C++ vector functions directly, while Equals takes its
 * argument boxed as a script object and ToString is run by the script runtime through its method
 * entry. Exact comparisons are used where a result must come back unchanged, and approximate ones
 * where rounding is expected.
 */
#include <cmath>
#include <limits>

#include "scripts/engine/EngineMath.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using namespace VororEngine;

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class VectorTest : public EngineApiTest
{
protected:
    // Copies the vector into a script object, the form in which Equals takes its argument.
    ScriptRuntime::Object* Boxed(const Vector3& v) { return ScriptRuntime::Box(EngineClass("Vector3"), &v); }
};
} // namespace

TEST_F(VectorTest, EqualityOperatorToleranceAgainstExactEquals)
{
    // Operator == compares the squared distance with a tolerance, while Equals compares
    // components. A z difference of 9e-6 squares to 8.1e-11 and passes as equal, though Equals
    // tells the two apart. NaN goes the other way: no distance computed from it is below the
    // tolerance, yet Equals counts NaN as equal to NaN.
    const struct
    {
        Vector3 a, b;
        bool approximately, exactly;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 3}, true, true},
        {{1, 2, 3}, {1, 2, 3.000001f}, true, false},
        {{0, 0, 0}, {0, 0, 1e-5f}, false, false}, // 1e-10 is not below the tolerance
        {{0, 0, 0}, {0, 0, 9e-6f}, true, false},
        {{0.0f, 0, 0}, {-0.0f, 0, 0}, true, true},
        {{kNaN, 0, 0}, {kNaN, 0, 0}, false, true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.a == c.b, c.approximately) << c.a.x << "," << c.a.y << "," << c.a.z << " vs " << c.b.z;
        EXPECT_EQ(c.a != c.b, !c.approximately);
        EXPECT_EQ(c.a.Equals(Boxed(c.b)), c.exactly);
    }
    // Equals wants a boxed vector of the same type.
    const Vector2 v2{1, 2};
    EXPECT_FALSE((Vector3{1, 2, 0}).Equals(ScriptRuntime::Box(EngineClass("Vector2"), &v2)));
    EXPECT_FALSE((Vector3{1, 2, 0}).Equals(nullptr));
}

TEST_F(VectorTest, NormalizeAngleAndClampAtTheirThresholds)
{
    // A length of 1e-6 is too short to give a direction and becomes the zero vector, while 2e-5
    // still becomes a unit vector. {0, 3, 4} has length 5, hence 0.6 and 0.8.
    const struct
    {
        Vector3 in, normalized;
    } normalize[] = {{{1e-6f, 0, 0}, {0, 0, 0}}, {{2e-5f, 0, 0}, {1, 0, 0}}, {{0, 3, 4}, {0, 0.6f, 0.8f}}};
    for (const auto& c : normalize)
    {
        const Vector3 n = Vector3::Normalize(c.in);
        EXPECT_FLOAT_EQ(n.x, c.normalized.x);
        EXPECT_FLOAT_EQ(n.y, c.normalized.y);
        EXPECT_FLOAT_EQ(n.z, c.normalized.z);
    }
    // The member form changes the vector in place and follows the same short-length rule.
    Vector2 small{1e-6f, 0};
    small.Normalize();
    EXPECT_EQ(small.x, 0.0f);

    // A zero vector has no direction; its dot product is 0, whose arc cosine is 90 degrees.
    EXPECT_FLOAT_EQ(Vector3::Angle({0, 0, 0}, {1, 2, 3}), 90.0f);
    EXPECT_FLOAT_EQ(Vector2::Angle({0, 0}, {1, 0}), 90.0f);
    // A dot that rounds above 1 is clamped: 0, never NaN.
    const Vector3 u = Vector3::Normalize({0.3f, 0.5f, 0.7f});
    EXPECT_EQ(Vector3::Angle(u, u), 0.0f);
    EXPECT_FLOAT_EQ(Vector3::Angle({1, 0, 0}, {0, 1, 0}), 90.0f);

    // The length is exactly the limit 5, so the vector must come back unscaled and is compared
    // exactly. The next one has length 50 and is scaled by 5 / 50.
    EXPECT_EQ(Vector3::ClampMagnitude({3, 4, 0}, 5).x, 3.0f);
    const Vector3 clamped = Vector3::ClampMagnitude({30, 40, 0}, 5);
    EXPECT_FLOAT_EQ(clamped.x, 3.0f);
    EXPECT_FLOAT_EQ(clamped.y, 4.0f);
}

TEST_F(VectorTest, LerpAndMoveTowardsAtTheirEdges)
{
    const Vector3 a{1, 2, 3}, b{5, 6, 7};
    // t is clamped to [0, 1]: 1.5 gives b itself and -1 gives a itself.
    EXPECT_EQ(Vector3::Lerp(a, b, 1.5f).x, b.x);
    EXPECT_EQ(Vector3::Lerp(a, b, -1).z, a.z);
    EXPECT_EQ(Vector2::Lerp({0, 0}, {4, 8}, 0.25f).y, 2.0f);

    const Vector3 from{0, 0, 0}, to{3, 4, 0};
    // The distance is 5, equal to the step, so the target is returned exactly; a step of 100 must
    // not overshoot it.
    const Vector3 reached = Vector3::MoveTowards(from, to, 5);
    EXPECT_EQ(reached.x, 3.0f);
    EXPECT_EQ(reached.y, 4.0f);
    EXPECT_EQ(Vector3::MoveTowards(from, to, 100).y, 4.0f);
    // One unit of a distance of 5 covers a fifth of the way: 3 / 5 = 0.6.
    const Vector3 step = Vector3::MoveTowards(from, to, 1);
    EXPECT_FLOAT_EQ(step.x, 0.6f);
    // A negative step moves away from the target along the same line.
    const Vector3 away = Vector3::MoveTowards(from, to, -1);
    EXPECT_FLOAT_EQ(away.x, -0.6f);
    EXPECT_FLOAT_EQ(away.y, -0.8f);
}

TEST_F(VectorTest, SlerpTurnsTheDirectionAndLerpsTheLength)
{
    // The lengths 1 and 2 blend to 1.5 and the direction turns 45 degrees, which makes x and y
    // equal.
    const Vector3 mid = Vector3::Slerp({1, 0, 0}, {0, 2, 0}, 0.5f);
    EXPECT_NEAR(mid.get_magnitude(), 1.5f, 1e-5f);
    EXPECT_NEAR(mid.x, mid.y, 1e-5f);
    EXPECT_NEAR(mid.z, 0.0f, 1e-6f);

    // Opposite vectors turn about a perpendicular axis: halfway is perpendicular to both.
    const Vector3 turned = Vector3::Slerp({1, 0, 0}, {-1, 0, 0}, 0.5f);
    EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned.get_magnitude(), 1.0f, 1e-5f);

    // t is clamped to [0, 1] by the binding.
    const Vector3 past = Vector3::Slerp({1, 0, 0}, {0, 2, 0}, 3.0f);
    EXPECT_NEAR(past.y, 2.0f, 1e-5f);
    EXPECT_NEAR(past.x, 0.0f, 1e-5f);
}

TEST_F(VectorTest, IndexersHashesAndConversions)
{
    Vector3 v{1, 2, 3};
    // For each type the tests take the first index past the end, and for Vector3 also -1.
    EXPECT_EQ(v.get_Item(2), 3.0f);
    EXPECT_EQ(RaisedBy([&] { v.get_Item(3); }), "System.IndexOutOfRangeException: Invalid Vector3 index!");
    EXPECT_EQ(RaisedBy([&] { v.set_Item(-1, 0); }), "System.IndexOutOfRangeException: Invalid Vector3 index!");
    // The refused write must leave the components as they were.
    EXPECT_EQ(v.z, 3.0f);
    Vector4 w{1, 2, 3, 4};
    EXPECT_EQ(w.get_Item(3), 4.0f);
    EXPECT_EQ(RaisedBy([&] { w.get_Item(4); }), "System.IndexOutOfRangeException: Invalid Vector4 index!");
    Vector2 p{1, 2};
    EXPECT_EQ(RaisedBy([&] { p.set_Item(2, 0); }), "System.IndexOutOfRangeException: Invalid Vector2 index!");

    // Equal vectors must hash alike; the negated one checks that the sign bits reach the hash.
    EXPECT_NE(v.GetHashCode(), (-v).GetHashCode());
    EXPECT_EQ((Vector3{1, 2, 3}).GetHashCode(), v.GetHashCode());
    EXPECT_EQ(ToVector4(Vector2{1, 2}).w, 0.0f);
    EXPECT_EQ(ToVector2(v).y, 2.0f);
    EXPECT_EQ(Vector3::Cross({1, 0, 0}, {0, 1, 0}).z, 1.0f);
    // 1*4 + 2*5 + 3*6 = 32.
    EXPECT_EQ(Vector3::Dot({1, 2, 3}, {4, 5, 6}), 32.0f);
}

TEST_F(VectorTest, ToStringThroughTheScriptRuntime)
{
    const Vector3 v{1.26f, -2, 0.04f};
    ScriptRuntime::Class* klass = EngineClass("Vector3");
    const ScriptRuntime::Method* toString = ScriptRuntime::FindMethod(klass, "ToString", 0);
    ASSERT_NE(toString, nullptr);
    Vector3 copy = v;
    ScriptRuntime::ExceptionObject* exception = nullptr;
    // A value type's method gets the address of the plain struct as its target, not a boxed
    // object.
    ScriptRuntime::Object* text = ScriptRuntime::Invoke(toString, &copy, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    // One decimal per component, rounded: 1.26 gives 1.3 and 0.04 gives 0.0.
    EXPECT_EQ(ScriptRuntime::StringToUtf8(static_cast<ScriptRuntime::String*>(text)), "(1.3, -2.0, 0.0)");
}
