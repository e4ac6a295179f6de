// The shape module: its record (defaults, checks, the older stored forms,
// the bounds estimate) and the analytic shapes with the arc and line
// modes, the direction modifiers and the shared last step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/StoredForm.h"

namespace
{
// Runs ShapeModule against particles whose starting state is known, then checks the positions,
// velocities, rotations and axes that EmitParticles leaves in the storage. FreshParticles makes
// that state and EmitShape sends it through as one plain batch; tests that need a turned matrix, a
// later start or extra channels call both steps themselves and switch the channels on before the
// storage is sized. The record tests use the module alone: clamping, older versions, bounds and
// damaged bytes. Since most shapes draw at random, their checks are properties that must hold for
// every draw rather than fixed positions.
constexpr float kPi = 3.14159265f;

// n new particles at the origin heading +z at `speed`, ready for the shape.
void FreshParticles(ParticleStorage& s, size_t n, float speed = 1.0f)
{
    // The capacity is rounded up to a multiple of 32: 9 particles reserve 32 and 203 reserve 224.
    // The ASSERT macros return from the function they stand in, so this helper has to be void.
    ASSERT_TRUE(s.Reserve((n + 31) / 32 * 32));
    ASSERT_TRUE(s.Resize(n));
    for (size_t i = 0; i < n; ++i)
    {
        for (int a = 0; a < 3; ++a)
            s.position[a][i] = s.velocity[a][i] = 0.0f;
        // Has to follow the loop above, which clears all three velocity components.
        s.velocity[2][i] = speed;
        s.color[i] = ColorRGBA32(255, 255, 255, 255);
    }
}

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

Vector3f PositionOf(const ParticleStorage& s, size_t i)
{
    return Vector3f(s.position[0][i], s.position[1][i], s.position[2][i]);
}
Vector3f VelocityOf(const ParticleStorage& s, size_t i)
{
    return Vector3f(s.velocity[0][i], s.velocity[1][i], s.velocity[2][i]);
}
float LengthOf(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
// Compares by the length of the difference, so the tolerance covers all three axes together.
bool Near(const Vector3f& a, const Vector3f& b, float e = 1e-5f)
{
    return LengthOf(a - b) <= e;
}

// A batch through the module with an identity matrix and unit scale.
void EmitShape(ShapeModule& shape, ParticleStorage& s, size_t n, EmissionTiming timing = {}, uint32_t burst = 0)
{
    FreshParticles(s, n);
    // A burst of 0 stands for the batch size, so the burst-spread mode divides the arc over
    // exactly the n particles emitted here.
    shape.EmitParticles(s, timing, Identity(), Vector3f(1, 1, 1), 0, true, burst ? burst : uint32_t(n));
}

// The angle of a particle on the xy plane, in degrees 0…360.
float DegreesOf(const Vector3f& p)
{
    float d = std::atan2(p.y, p.x) * 180.0f / kPi;
    // atan2 gives −180 to 180, so (0, −1) comes out as −90 and becomes 270. Rounding noise just
    // below zero is left alone: −0.005 stays close to 0 instead of jumping to 359.995, which would
    // fail a comparison with 0.
    return d < -0.01f ? d + 360.0f : d;
}

TEST(ShapeModule, NewModuleDefaultsAndRandomState)
{
    ShapeModule m;
    EXPECT_TRUE(m.enabled);
    EXPECT_EQ(m.type, kShapeConeBase);
    EXPECT_EQ(m.radius.value, 1.0f);
    EXPECT_EQ(m.angle, 25.0f);
    EXPECT_EQ(m.length, 5.0f);
    EXPECT_EQ(Vector3f(m.boxX, m.boxY, m.boxZ), Vector3f(1, 1, 1));
    EXPECT_EQ(m.arc.value, 360.0f);
    EXPECT_EQ(m.meshScale, 1.0f);
    EXPECT_TRUE(m.useMeshColors);
    EXPECT_EQ(m.GetCachedMesh(), nullptr);
    // Each of the four state words has four lanes, and a new module starts all lanes alike. Tests
    // that never call ResetSeed depend on this fixed start for repeatable draws.
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(m.GetRandom().x[k], 0u);
        EXPECT_EQ(m.GetRandom().y[k], 1u);
        EXPECT_EQ(m.GetRandom().z[k], 1812433254u);
        EXPECT_EQ(m.GetRandom().w[k], 1900727103u);
    }
}

TEST(ShapeModule, ChecksClampEveryField)
{
    struct Case
    {
        const char* what;
        // The pair lets one loop drive fields of different types: `set` damages one field, `get`
        // reads it back as a float, and the integers used are small enough to convert exactly.
        std::function<void(ShapeModule&)> set;
        std::function<float(const ShapeModule&)> get;
        float expected;
    };
    // Most rows step outside a range and expect the nearest bound, such as type 20 to 16 or radius
    // −1 to 0.01. Radius 0.02 shows that a valid value just above the floor is not touched, and
    // the last row that a material index stays as set while there is no mesh.
    const Case cases[] = {
        {"type 20", [](ShapeModule& m) { m.type = 20; }, [](const ShapeModule& m) { return float(m.type); }, 16},
        {"type -3", [](ShapeModule& m) { m.type = -3; }, [](const ShapeModule& m) { return float(m.type); }, 0},
        {"placement 5", [](ShapeModule& m) { m.placementMode = 5; }, [](const ShapeModule& m) { return float(m.placementMode); }, 2},
        {"radius 0", [](ShapeModule& m) { m.radius.value = 0; }, [](const ShapeModule& m) { return m.radius.value; }, 0.01f},
        {"radius -1", [](ShapeModule& m) { m.radius.value = -1; }, [](const ShapeModule& m) { return m.radius.value; }, 0.01f},
        {"radius 0.02", [](ShapeModule& m) { m.radius.value = 0.02f; }, [](const ShapeModule& m) { return m.radius.value; }, 0.02f},
        {"angle 120", [](ShapeModule& m) { m.angle = 120; }, [](const ShapeModule& m) { return m.angle; }, 90},
        {"angle -5", [](ShapeModule& m) { m.angle = -5; }, [](const ShapeModule& m) { return m.angle; }, 0},
        {"arc 400", [](ShapeModule& m) { m.arc.value = 400; }, [](const ShapeModule& m) { return m.arc.value; }, 360},
        {"arc spread 2", [](ShapeModule& m) { m.arc.spread = 2; }, [](const ShapeModule& m) { return m.arc.spread; }, 1},
        {"box -1", [](ShapeModule& m) { m.boxY = -1; }, [](const ShapeModule& m) { return m.boxY; }, 0},
        {"random -1", [](ShapeModule& m) { m.randomDirectionAmount = -1; }, [](const ShapeModule& m) { return m.randomDirectionAmount; }, 0},
        {"spherical 3", [](ShapeModule& m) { m.sphericalDirectionAmount = 3; }, [](const ShapeModule& m) { return m.sphericalDirectionAmount; }, 1},
        {"no mesh: index kept", [](ShapeModule& m) { m.meshMaterialIndex = 7; }, [](const ShapeModule& m) { return float(m.meshMaterialIndex); }, 7},
    };
    for (const Case& c : cases)
    {
        // A new module per row keeps one clamped field from influencing the next case.
        ShapeModule m;
        c.set(m);
        m.CheckConsistency();
        EXPECT_EQ(c.get(m), c.expected) << c.what;
    }
}

// Version 3 kept radius and arc as plain floats; version 2 had an on/off random direction.
struct ShapeV3
{
    // Differs from the module's default of 1, so a read that skipped the field would be noticed.
    float radius = 2.5f;
    static const char* GetTypeString() { return "ShapeModule"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(3);
        // Only the radius is written. Leaving the arc out is what lets the test see that a missing
        // field keeps its earlier value.
        t.Transfer(radius, "radius");
    }
};
struct ShapeV2
{
    // Separates a record that lacks the switch from one that stores it as false; the two convert
    // differently.
    bool withField = false;
    bool randomDirection = false;
    static const char* GetTypeString() { return "ShapeModule"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(2);
        if (withField)
            t.Transfer(randomDirection, "randomDirection");
    }
};

TEST(ShapeModule, ReadsTheOlderStoredForms)
{
    ShapeModule m;
    // The curve is filled with values other than the expected ones first. An old plain float has
    // to replace the whole structure, so mode, spread and speed must go back to random, 0 and 1
    // and not keep what was there.
    m.radius.mode = kModePingPong;
    m.radius.spread = 0.5f;
    m.radius.speed.Reset(kMinMaxCurveScalar, 4.0f);
    m.arc.value = 90.0f;
    ShapeV3 v3;
    testsupport::ReadThroughTypeTreeInPlace(m, v3);
    EXPECT_EQ(m.radius.value, 2.5f);
    EXPECT_EQ(m.radius.mode, kModeRandom);
    EXPECT_EQ(m.radius.spread, 0.0f);
    EXPECT_EQ(m.radius.speed.scalar, 1.0f);
    EXPECT_EQ(m.arc.value, 90.0f) << "a missing arc keeps its value";
    EXPECT_EQ(m.randomDirectionAmount, 0.0f) << "only version 2 had the switch";

    struct Case
    {
        bool withField, value;
        float expected;
    };
    // An absent switch converts to 1, as if it had been on; a stored false gives 0 and a stored
    // true gives 1.
    for (const Case& c : {Case{false, false, 1.0f}, Case{true, false, 0.0f}, Case{true, true, 1.0f}})
    {
        ShapeModule r;
        // Starts between the two possible results, so an amount that was never converted fails
        // every row.
        r.randomDirectionAmount = 0.5f;
        ShapeV2 v2;
        v2.withField = c.withField;
        v2.randomDirection = c.value;
        testsupport::ReadThroughTypeTreeInPlace(r, v2);
        EXPECT_EQ(r.randomDirectionAmount, c.expected) << c.withField << " " << c.value;
    }
}

TEST(ShapeModule, BoundsOfTheShapeAndItsTravel)
{
    ShapeModule m;
    m.type = kShapeBoxVolume;
    // The box is centred on the origin, so its bounds are half the size each way: 2, 4, 6 gives
    // ±1, ±2, ±3.
    m.boxX = 2, m.boxY = 4, m.boxZ = 6;
    Vector3f mn, mx;
    float still[2] = {0, 0};
    m.CalculateBounds(mn, mx, Vector3f(1, 1, 1), still);
    EXPECT_EQ(mn, Vector3f(-1, -2, -3));
    EXPECT_EQ(mx, Vector3f(1, 2, 3));
    // The pair is the least and greatest distance travelled along +z. Only the upper z bound
    // grows, 3 + 10 = 13, while the least distance of 0 leaves the lower one at −3.
    float moving[2] = {0, 10};
    m.CalculateBounds(mn, mx, Vector3f(1, 1, 1), moving);
    EXPECT_EQ(mn, Vector3f(-1, -2, -3));
    EXPECT_EQ(mx, Vector3f(1, 2, 13));

    // A random direction can travel backwards: the distances become absolute.
    m.type = kShapeSphereVolume;
    m.randomDirectionAmount = 0.5f;
    float backwards[2] = {-3, 0};
    m.CalculateBounds(mn, mx, Vector3f(2, 2, 2), backwards);
    // The array is written as well as read: the caller's −3 comes back as 3, so reusing the array
    // passes on the changed value.
    EXPECT_EQ(backwards[0], 3.0f);
    EXPECT_EQ(mn, Vector3f(-3, -3, -3));
    EXPECT_EQ(mx, Vector3f(3, 3, 3));
}

TEST(ShapeModule, SameSeedAndBatchesGiveTheSameParticles)
{
    auto run = [](uint32_t seed) {
        ShapeModule m;
        m.type = kShapeSphereVolume;
        m.randomDirectionAmount = 0.3f;
        m.ResetSeed(seed);
        std::vector<float> out;
        // One module serves all three batches, so its random state has to carry over from each to
        // the next, while the storage is new each time. The 15 particles give 90 floats, which are
        // compared exactly.
        for (size_t n : {5u, 7u, 3u})
        {
            ParticleStorage s;
            EmitShape(m, s, n);
            for (size_t i = 0; i < n; ++i)
                for (int a = 0; a < 3; ++a)
                    out.push_back(s.position[a][i]), out.push_back(s.velocity[a][i]);
        }
        return out;
    };
    EXPECT_EQ(run(77), run(77));
    EXPECT_NE(run(77), run(78));
}

TEST(ShapeModule, ShapesPlaceAndAimTheirParticles)
{
    struct Case
    {
        const char* what;
        std::function<void(ShapeModule&)> set;
        std::function<bool(const Vector3f& p, const Vector3f& v)> holds;
    };
    // Counts the coordinates that lie at distance h from the centre plane. A point on a face has
    // at least one, on an edge at least two: (1, −1, 0.3) with h = 1 gives 2. Indexing from &p.x
    // relies on x, y and z lying next to each other.
    auto axesAt = [](const Vector3f& p, float h) {
        int n = 0;
        for (int a = 0; a < 3; ++a)
            n += std::fabs(std::fabs((&p.x)[a]) - h) < 1e-5f;
        return n;
    };
    // Particles enter at speed 1 with an identity matrix, so v can be read as the direction.
    // Several rows also set a least distance from the centre: the disc of radius 0.01 has to stay
    // between 0.005 and 0.01. A box of size 0 must still give a usable direction, +z, with every
    // particle exactly at the origin.
    const Case cases[] = {
        {"sphere surface R 2",
            [](ShapeModule& m) { m.type = kShapeSphereSurface, m.radius.value = 2; },
            [](const Vector3f& p, const Vector3f& v) {
                // Dot(p, v) / |p| is the part of the velocity along the outward radius; at unit
                // speed it reaches 1 only when the particle flies straight out.
                return std::fabs(LengthOf(p) - 2) < 1e-4f && std::fabs(Dot(p, v) / LengthOf(p) - 1) < 1e-4f;
            }},
        {"sphere volume R 3", [](ShapeModule& m) { m.type = kShapeSphereVolume, m.radius.value = 3; },
            [](const Vector3f& p, const Vector3f&) { return LengthOf(p) <= 3.0001f && LengthOf(p) >= 0.5f; }},
        {"hemisphere volume", [](ShapeModule& m) { m.type = kShapeHemisphereVolume; },
            [](const Vector3f& p, const Vector3f&) { return p.z >= 0; }},
        {"hemisphere surface", [](ShapeModule& m) { m.type = kShapeHemisphereSurface; },
            [](const Vector3f& p, const Vector3f&) { return p.z >= 0 && std::fabs(LengthOf(p) - 1) < 1e-4f; }},
        {"disc R 0.01", [](ShapeModule& m) { m.type = kShapeDisc, m.radius.value = 0.01f; },
            [](const Vector3f& p, const Vector3f&) { return LengthOf(p) >= 0.005f - 1e-6f && LengthOf(p) <= 0.01f + 1e-6f && p.z == 0; }},
        {"box surface 2", [](ShapeModule& m) { m.type = kShapeBoxSurface, m.boxX = m.boxY = m.boxZ = 2; },
            [&](const Vector3f& p, const Vector3f&) { return axesAt(p, 1) >= 1; }},
        {"box edges 2", [](ShapeModule& m) { m.type = kShapeBoxEdges, m.boxX = m.boxY = m.boxZ = 2; },
            [&](const Vector3f& p, const Vector3f&) { return axesAt(p, 1) >= 2; }},
        {"box volume 0", [](ShapeModule& m) { m.type = kShapeBoxVolume, m.boxX = m.boxY = m.boxZ = 0; },
            [](const Vector3f& p, const Vector3f& v) { return p == Vector3f(0, 0, 0) && Near(v, Vector3f(0, 0, 1)); }},
        {"cone base angle 0", [](ShapeModule& m) { m.type = kShapeConeBase, m.angle = 0; },
            [](const Vector3f& p, const Vector3f& v) {
                // With angle 0 the directions do not fan out, but the start points still fill the
                // base disc of default radius 1, no nearer to the axis than 0.0707.
                return std::fabs(v.z - 1) < 1e-5f && std::fabs(v.x) < 1e-6f && LengthOf(p) >= 0.0707f && LengthOf(p) <= 1.0001f;
            }},
        {"cone volume", [](ShapeModule& m) { m.type = kShapeConeVolume, m.angle = 0, m.length = 4; },
            [](const Vector3f& p, const Vector3f&) { return p.z >= 0 && p.z <= 4.0001f && std::hypot(p.x, p.y) <= 1.0001f; }},
        {"line R 2", [](ShapeModule& m) { m.type = kShapeLine, m.radius.value = 2; },
            [](const Vector3f& p, const Vector3f& v) { return std::fabs(p.x) <= 2.0001f && p.y == 0 && Near(v, Vector3f(0, 1, 0)); }},
    };
    for (const Case& c : cases)
    {
        ShapeModule m;
        c.set(m);
        m.ResetSeed(9);
        ParticleStorage s;
        // 203 is 50 × 4 + 3, so the end of the batch does not fill the four random lanes and is
        // checked along with the rest.
        EmitShape(m, s, 203);
        // Failures are counted so that a broken shape reports one line with its name instead of up
        // to 203.
        int failures = 0;
        for (size_t i = 0; i < 203; ++i)
            failures += !c.holds(PositionOf(s, i), VelocityOf(s, i));
        EXPECT_EQ(failures, 0) << c.what;
    }
}

TEST(ShapeModule, ConeVelocityGoesThroughTheEmissionMatrix)
{
    ShapeModule m;
    // The default type is the cone base; angle 0 makes every direction the exact axis, so the
    // result depends on the matrix alone.
    m.angle = 0;
    ParticleStorage s;
    // A speed other than 1 shows that the start speed survives the change of direction.
    FreshParticles(s, 10, 3.0f);
    // 90° about x: +z becomes −y.
    Matrix4x4f turn = Identity();
    // Get takes row, then column. The new y is −z and the new z is y, so the velocity (0, 0, 3)
    // becomes (0, −3, 0) and a disc point (x, y, 0) becomes (x, 0, y).
    turn.Get(1, 1) = 0, turn.Get(2, 1) = 1, turn.Get(1, 2) = -1, turn.Get(2, 2) = 0;
    m.EmitParticles(s, {}, turn, Vector3f(1, 1, 1), 0, true, 10);
    for (size_t i = 0; i < 10; ++i)
    {
        EXPECT_NEAR(s.velocity[1][i], -3.0f, 1e-5f);
        EXPECT_NEAR(s.velocity[2][i], 0.0f, 1e-5f);
        EXPECT_NEAR(s.position[1][i], 0.0f, 1e-6f) << "the base disc turns into the xz plane";
    }
}

TEST(ShapeModule, ArcAndLineModesChooseTheirValues)
{
    struct Case
    {
        const char* what;
        int type, mode;
        float arc, spread;
        size_t count;
        EmissionTiming timing;
        float phases[2]; // arc phase, previous, in turns
        std::vector<float> expected; // degrees for arcs, x for the line
    };
    // On a full circle the burst step is arc / count, 360 / 4 = 90, because 0 and 360 are the same
    // place. An open arc or a line uses count − 1 so that both ends are taken: 180 / 3 = 60, and 4
    // / 4 = 1 from −2 to 2. One particle leaves no gap to divide by and lands on 0.
    const Case cases[] = {
        {"burst 4 over 360", kShapeDiscRim, kModeBurstSpread, 360, 0, 4, {}, {0, 0}, {0, 90, 180, 270}},
        {"burst 4 over 180", kShapeDiscRim, kModeBurstSpread, 180, 0, 4, {}, {0, 0}, {0, 60, 120, 180}},
        {"burst 1", kShapeDiscRim, 7, 180, 0, 1, {}, {0, 0}, {0}},
        {"line burst 5", kShapeLine, kModeBurstSpread, 360, 0, 5, {}, {0, 0}, {-2, -1, 0, 1, 2}},
        {"loop", kShapeDiscRim, kModeLoop, 360, 0, 3, {0.5f, 0}, {0.5f, 0.25f}, {180, 135, 90}},
        {"ping-pong", kShapeDiscRim, kModePingPong, 180, 0, 1, {}, {0.75f, 0.75f}, {90}},
        {"loop over an empty arc", kShapeDiscRim, kModeLoop, 0, 0, 2, {}, {0.3f, 0.1f}, {0, 0}},
        {"ping-pong over an empty arc", kShapeDiscRim, kModePingPong, 0, 0, 2, {}, {0.3f, 0.1f}, {0, 0}},
    };
    for (const Case& c : cases)
    {
        ShapeModule m;
        m.type = c.type;
        (c.type == kShapeLine ? m.radius : m.arc).mode = c.mode;
        m.arc.value = c.arc;
        m.arc.spread = c.spread;
        m.radius.value = c.type == kShapeLine ? 2.0f : 1.0f;
        // Phases are fractions of the arc's cycle. In the loop row the particles step from the
        // current phase back to the previous one: 0.5, 0.375, 0.25 of 360 gives 180, 135, 90.
        // Ping-pong at 0.75 is halfway back, so 0.5 of 180 gives 90.
        m.SetPhases(0, 0, c.phases[0], c.phases[1]);
        ParticleStorage s;
        EmitShape(m, s, c.count, c.timing);
        for (size_t i = 0; i < c.count; ++i)
        {
            const Vector3f p = PositionOf(s, i);
            // Needed before the angle is taken: atan2 turns an infinite x with y = 0 into a plain
            // 0, which is just what the empty arcs expect.
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.what;
            if (c.type == kShapeLine)
                EXPECT_NEAR(p.x, c.expected[i], 1e-4f) << c.what << " " << i;
            else
                EXPECT_NEAR(DegreesOf(p), c.expected[i], 0.01f) << c.what << " " << i;
        }
    }

    ShapeModule m;
    m.type = kShapeDiscRim;
    // A spread of 0.25 snaps the draws to quarters of the arc, 90 degrees apart.
    m.arc.spread = 0.25f;
    ParticleStorage s;
    EmitShape(m, s, 400);
    std::set<int> seen;
    for (size_t i = 0; i < 400; ++i)
    {
        const float d = DegreesOf(PositionOf(s, i));
        const float quarter = std::round(d / 90.0f) * 90.0f;
        EXPECT_NEAR(d, quarter, 0.01f);
        // An angle a little under 360 rounds to 360 and is folded onto 0, so the same quarter is
        // not counted twice.
        seen.insert(int(quarter) % 360);
    }
    EXPECT_EQ(seen.size(), 4u) << "every quarter is drawn";
}

TEST(ShapeModule, AlignToDirectionTurnsTowardsTheStartDirection)
{
    // A box of depth 2 with the spherical modifier gives directions (0, 0, ±1);
    // a box of size 0 gives (1, 0, 0).
    struct Case
    {
        float depth;
        float expectedY; // for +z; −z always gives 0
    };
    for (const Case& c : {Case{2, kPi}, Case{0, kPi / 2}})
    {
        ShapeModule m;
        m.type = kShapeBoxVolume;
        // With no width or height the particles lie on the z axis, which leaves only the
        // directions +z and −z.
        m.boxX = m.boxY = 0, m.boxZ = c.depth;
        m.sphericalDirectionAmount = 1;
        m.alignToDirection = true;
        ParticleStorage s;
        // Switched on before the storage is sized, since the test writes and reads all three
        // rotation axes.
        ASSERT_TRUE(s.Enable3DRotation());
        FreshParticles(s, 40);
        // FreshParticles does not set rotations; zeroing them makes the checked angles the work of
        // the batch alone.
        for (int a = 0; a < 3; ++a)
            for (size_t i = 0; i < 40; ++i)
                s.rotation[a][i] = 0;
        m.EmitParticles(s, {}, Identity(), Vector3f(1, 1, 1), 0, true, 40);
        for (size_t i = 0; i < 40; ++i)
        {
            // Next to the centre the position is too short to give a dependable direction. The
            // rows of depth 0 are not skipped, because there the fallback direction is the thing
            // being tested.
            if (c.depth > 0 && std::fabs(s.position[2][i]) < 0.01f)
                continue;
            const bool backwards = s.position[2][i] < 0;
            EXPECT_NEAR(s.rotation[0][i], 0.0f, 1e-5f);
            EXPECT_NEAR(s.rotation[1][i], backwards ? 0.0f : c.expectedY, 1e-5f) << c.depth << " z " << s.position[2][i];
        }
    }
}

TEST(ShapeModule, AxisOfRotationFollowsTheOffsetOfAStraightCone)
{
    ShapeModule m;
    m.angle = 0;
    ParticleStorage s;
    ASSERT_TRUE(s.EnableAxisOfRotation());
    FreshParticles(s, 64);
    m.EmitParticles(s, {}, Identity(), Vector3f(1, 1, 1), 0, true, 64);
    for (size_t i = 0; i < 64; ++i)
    {
        const Vector3f p = PositionOf(s, i);
        const Vector3f axis(s.axisOfRotation[0][i], s.axisOfRotation[1][i], s.axisOfRotation[2][i]);
        const float r = std::hypot(p.x, p.y);
        // The axis is the offset turned by 90 degrees about z and scaled to length 1: an offset of
        // (0.6, 0.8) gives (−0.8, 0.6, 0). At 0.1 or less from the centre line the fixed y axis is
        // used, which base particles between 0.0707 and 0.1 can reach.
        const Vector3f expected = r * r <= 0.01f ? Vector3f(0, 1, 0) : Vector3f(-p.y / r, p.x / r, 0);
        EXPECT_NEAR(axis.x, expected.x, 1e-4f);
        EXPECT_NEAR(axis.y, expected.y, 1e-4f);
        EXPECT_EQ(axis.z, 0.0f);
    }
}

TEST(ShapeModule, BatchesAtAnyStartLeaveOtherParticlesAlone)
{
    // A batch starting mid-group and ending at the storage's last slot.
    ShapeModule m;
    m.type = kShapeSphereSurface;
    ParticleStorage s;
    // 32 particles use up the reserved 32 exactly, leaving no spare slots behind the last one.
    FreshParticles(s, 32);
    // 42 lies far outside the unit sphere, so any write to these slots shows.
    for (size_t i = 0; i < 3; ++i)
        s.position[0][i] = 42.0f;
    m.EmitParticles(s, {}, Identity(), Vector3f(1, 1, 1), 3, true, 29);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(s.position[0][i], 42.0f);
    // A skipped particle would still be at the origin with length 0, so this also proves the batch
    // reached its end.
    for (size_t i = 3; i < 32; ++i)
        EXPECT_NEAR(LengthOf(PositionOf(s, i)), 1.0f, 1e-4f) << i;
}

TEST(ShapeModule, DamagedRecordsLoadAndEmitWithoutHarm)
{
    ShapeModule m;
    // Modes and amounts away from the defaults make the stored bytes describe the phase, curve and
    // direction work too.
    m.type = kShapeConeVolume;
    m.arc.mode = kModePingPong;
    m.arc.spread = 0.25f;
    m.radius.speed.Reset(kMinMaxCurveRandomBetweenScalars, 2.0f);
    m.randomDirectionAmount = 0.5f;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteValueToBytes(m, bytes, 0));
    dynamic_array<uint8_t> cut(bytes);
    cut.resize_uninitialized(bytes.size() - 3);
    ShapeModule read;
    EXPECT_FALSE(ReadValueFromBytes(read, cut, 0)) << "a short record is one error";
    TypeTree tree;
    GenerateTypeTreeOf(m, tree, 0);
    testsupport::ForEachDamagedCopy(bytes, "VR_PARTICLE_PARAMS_FUZZ_RUNS", 300, 29u, [&](const dynamic_array<uint8_t>& damaged) {
        for (int kind = 0; kind < 3; ++kind)
        {
            ShapeModule r;
            // Whether damaged bytes load is left open; what counts is that CheckConsistency brings
            // whatever was read back into range.
            testsupport::ReadStoredBytes(r, damaged, kind, tree);
            r.CheckConsistency();
            ASSERT_GE(r.type, 0);
            ASSERT_LE(r.type, 16);
            // Written as comparisons that must be true, so a NaN fails as well.
            ASSERT_TRUE(r.angle >= 0 && r.angle <= 90 && r.arc.value >= 0 && r.arc.value <= 360);
            r.AdvancePhases(0.5f, 0.1f);
            ParticleStorage s;
            // Both optional channels are on so that the emission also has rotations and axes to
            // write.
            ASSERT_TRUE(s.Enable3DRotation() && s.EnableAxisOfRotation());
            EmitShape(r, s, 9);
            Vector3f mn, mx;
            float d[2] = {1, 2};
            r.CalculateBounds(mn, mx, Vector3f(1, 1, 1), d);
        }
    });
}
}
