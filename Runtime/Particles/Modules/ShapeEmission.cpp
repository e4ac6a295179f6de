// Where new particles start: every analytic shape and the mesh sources,
// four particles at a time with the module's four generators. The maths is
// done in the fixed polynomial forms below rather than library calls, so
// results do not depend on the C library and stay in vector registers.

#include <algorithm>
#include <bit>
#include <emmintrin.h>
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleStorage.h"

namespace
{
    using V = __m128;
    using VI = __m128i;

    inline V Set(float f) { return _mm_set1_ps(f); }
    // Arithmetic on V is the compiler's element-wise vector arithmetic.
    inline V Select(V mask, V a, V b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
    // −0.0f has nothing but the sign bit set, so andnot clears that bit and leaves the rest.
    inline V Abs(V a) { return _mm_andnot_ps(Set(-0.0f), a); }
    inline V SignBit(V a) { return _mm_and_ps(Set(-0.0f), a); }
    // Goes through a 32-bit integer, so the input has to lie within the int32 range; Round below
    // has the same limit.
    inline V Trunc(V a) { return _mm_cvtepi32_ps(_mm_cvttps_epi32(a)); }
    // Nearest, ties to even (the default rounding mode).
    inline V Round(V a) { return _mm_cvtepi32_ps(_mm_cvtps_epi32(a)); }
    inline V Floor(V a)
    {
        // Truncation moves negative values up towards zero, so a lane whose truncated value
        // exceeds the input drops by one: −1.25 gives −1, then −2.
        const V t = Trunc(a);
        return t - _mm_and_ps(_mm_cmpgt_ps(t, a), Set(1.0f));
    }
    // The order of the max operands matters: _mm_max_ps returns its second operand when one is
    // NaN, so a NaN comes out as 0.
    inline V Clamp01(V a) { return _mm_min_ps(_mm_max_ps(a, Set(0.0f)), Set(1.0f)); }

    // The estimate refined by two Newton–Raphson steps.
    inline V InvSqrt(V x)
    {
        // x must be above zero. For 0 the estimate is infinite and the refinement multiplies 0 by
        // infinity, which is NaN; callers therefore mask such lanes or swap in 1 first.
        V y = _mm_rsqrt_ps(x);
        for (int i = 0; i < 2; ++i)
            y = y * (Set(1.5f) - Set(0.5f) * x * y * y);
        return y;
    }
    inline V Sqrt(V x)
    {
        // Lanes that are zero or negative are masked to 0, which also removes the NaN InvSqrt
        // makes from 0. The sphere code needs this at the poles, where 1 − z² is exactly 0.
        const V positive = _mm_cmpgt_ps(x, Set(0.0f));
        return _mm_and_ps(positive, x * InvSqrt(x));
    }

    // x·(6.283185 − 41.34166x² + 81.60182x⁴ − 76.56862x⁶ + 39.657032x⁸), for |x| ≤ 1/4 turn.
    inline V SinOfTurns(V x)
    {
        const V x2 = x * x;
        V p = Set(39.657032f);
        p = p * x2 + Set(-76.56862f);
        p = p * x2 + Set(81.60182f);
        p = p * x2 + Set(-41.34166f);
        p = p * x2 + Set(6.283185f);
        return x * p;
    }
    inline void SinCos(V angle, V& s, V& c)
    {
        // Works in turns. The distance to the nearest whole turn is 0 to 1/2, so a quarter minus
        // it stays within the ±1/4 the polynomial accepts, and the sine of that is the cosine of
        // the angle. The sine is the same thing a quarter turn later. For π/2, g is 0.25: the
        // cosine takes SinOfTurns(0) = 0 and the sine takes SinOfTurns(0.25), about 1.
        const V g = angle * Set(0.15915494f);
        c = SinOfTurns(Set(0.25f) - Abs(g - Round(g)));
        const V h = g - Set(0.25f);
        s = SinOfTurns(Set(0.25f) - Abs(h - Round(h)));
    }

    // Odd polynomial for the arctangent, meant for t from 0 to 1 only; at t = 1 the coefficients
    // add up to 0.785398, which is π/4. Atan2 folds its other cases into this range.
    inline V AtanUnit(V t)
    {
        const V t2 = t * t;
        V p = Set(0.007862508f);
        p = p * t2 + Set(-0.037013143f);
        p = p * t2 + Set(0.08387136f);
        p = p * t2 + Set(-0.13487266f);
        p = p * t2 + Set(0.19881524f);
        p = p * t2 + Set(-0.3332646f);
        p = p * t2 + Set(0.99999946f);
        return t * p;
    }
    // The sign of y; an x with its sign bit set (−0 too) counts as negative.
    inline V Atan2(V y, V x)
    {
        // Dividing the smaller magnitude by the larger keeps the ratio within 0 to 1. Then the
        // octant is undone: steeper than 45° reflects about π/2, a negative x reflects about π,
        // and the sign of y goes on last. For y = 1, x = −1 the ratio is 1, r is π/4, and the
        // reflection gives 3π/4.
        const V ay = Abs(y), ax = Abs(x);
        const V big = _mm_max_ps(ay, ax), small = _mm_min_ps(ay, ax);
        // When both inputs are 0 the divisor becomes 1 and the ratio 0, which avoids 0/0.
        const V nonzero = _mm_cmpgt_ps(big, Set(0.0f));
        const V t = _mm_and_ps(nonzero, small / Select(nonzero, big, Set(1.0f)));
        V r = AtanUnit(t);
        r = Select(_mm_cmpgt_ps(ay, ax), Set(1.5707964f) - r, r);
        // The arithmetic shift spreads the sign bit over the whole lane, making a mask. A compare
        // with zero would miss −0.
        const V negativeX = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(x), 31));
        r = Select(negativeX, Set(3.1415927f) - r, r);
        // r is never negative here, so setting the sign bit is enough to copy the sign of y.
        return _mm_or_ps(r, SignBit(y));
    }

    // For v in (0, 1].
    inline V Cbrt(V v)
    {
        // Computes 2^(log2(v)/3) from the float's own bits. The exponent field gives the whole
        // part of the logarithm and a cubic in the mantissa gives the rest. For v = 0.125 the
        // exponent is −3 and m is 0, so y is −1, j is 0 and the result is 0.5. The sign bit must
        // be clear, as the shift would carry it into the exponent.
        const VI bits = _mm_castps_si128(v);
        const V e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127)));
        // Keeps the mantissa bits and gives them the exponent of 1, which makes a number in [1,
        // 2); subtracting 1 leaves m in [0, 1).
        const V m = _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x7FFFFF)), _mm_set1_epi32(0x3F800000))) - Set(1.0f);
        const V log2 = e + m * (Set(1.4379071f) + m * (Set(-0.6322882f) + m * Set(0.19438113f)));
        // At −127 the biased exponent built for `scale` is 0. Anything lower would turn negative
        // and spill into the sign bit.
        const V y = _mm_max_ps(log2 * Set(0.33333334f), Set(-127.0f));
        const V i = Floor(y);
        const V j = y - i;
        const V scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(_mm_cvttps_epi32(i), _mm_set1_epi32(127)), 23));
        // The quadratic stands in for 2^j on [0, 1). It is 1 at j = 0 and about 2 at j = 1, so the
        // curve joins up where i steps.
        return (Set(1.0f) + j * (Set(0.6822701f) + j * Set(0.31772992f))) * scale;
    }

    struct V3
    {
        V x, y, z;
    };
    inline V Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    inline V3 Lerp(const V3& a, const V3& b, V t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t}; }
    // a / |a| when |a|² > 0.00001, else the fallback.
    inline V3 NormalizedOr(const V3& a, const V3& fallback)
    {
        const V len2 = Dot(a, a);
        const V ok = _mm_cmpgt_ps(len2, Set(0.00001f));
        // Lanes that fail the length test run on 1 instead, so no zero reaches InvSqrt; their
        // product is then dropped for the fallback.
        const V inv = InvSqrt(Select(ok, len2, Set(1.0f)));
        return {Select(ok, a.x * inv, fallback.x), Select(ok, a.y * inv, fallback.y), Select(ok, a.z * inv, fallback.z)};
    }

    // The float with bits 0x34000001: 2⁻²³ just rounded up, so all-ones gives exactly 1.
    const float kUniformScale = std::bit_cast<float>(0x34000001u);

    // The module's four generators held in registers for one call.
    struct ShapeRandomLanes
    {
        // Four xorshift generators side by side: lane l of x, y, z and w is the state of generator
        // l. One draw advances all four lanes, and the module sees the new state only after Store.
        VI x, y, z, w;
        explicit ShapeRandomLanes(const Rand4& r)
            : x(_mm_loadu_si128(reinterpret_cast<const VI*>(r.x))), y(_mm_loadu_si128(reinterpret_cast<const VI*>(r.y))),
              z(_mm_loadu_si128(reinterpret_cast<const VI*>(r.z))), w(_mm_loadu_si128(reinterpret_cast<const VI*>(r.w)))
        {
        }
        void Store(Rand4& r) const
        {
            _mm_storeu_si128(reinterpret_cast<VI*>(r.x), x);
            _mm_storeu_si128(reinterpret_cast<VI*>(r.y), y);
            _mm_storeu_si128(reinterpret_cast<VI*>(r.z), z);
            _mm_storeu_si128(reinterpret_cast<VI*>(r.w), w);
        }
        VI Next()
        {
            // One xorshift128 step: the oldest word is mixed into the newest while the others move
            // down a place.
            const VI t = _mm_xor_si128(x, _mm_slli_epi32(x, 11));
            x = y, y = z, z = w;
            w = _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
            return w;
        }
        // Uses the low 23 bits, which a float holds exactly. Both ends can occur: 0 when the bits
        // are all clear and 1 when they are all set.
        V Uniform() { return _mm_cvtepi32_ps(_mm_and_si128(Next(), _mm_set1_epi32(0x7FFFFF))) * Set(kUniformScale); }
        // Random angle, sign-symmetric height, disc and ball fractions.
        V Angle() { return Set(6.2831855f) * (Set(1.0f) - Uniform()); }
        V Height()
        {
            // Runs from 1 at u = 0 down to −1 at u = 1; a u of 0.25 gives 0.5.
            const V u = Uniform();
            return (Set(1.0f) - u) - u;
        }
        V Mix()
        {
            // Blends from 1 down to 0.005, so the result never reaches 0. That keeps Cbrt inside
            // its valid range and holds particles off the exact centre.
            const V u = Uniform();
            return Set(0.005f) * u + (Set(1.0f) - u);
        }
        // The square root makes the points even over a disc's area, as the cube root below does
        // over a ball's volume. With Mix ending at 0.005, the smallest fractions are about 0.071
        // and 0.171 of the radius.
        V DiscFraction() { return Sqrt(Mix()); }
        V BallFraction() { return Cbrt(Mix()); }
    };

    inline V PickRandomModeValue(ShapeRandomLanes& random, float range, float step)
    {
        // One draw per lane whether or not there is a step, so the step setting does not shift
        // later random numbers.
        const V rest = Set(1.0f) - random.Uniform();
        if (step <= 0.0f)
            return Set(range) * rest;
        // The range is rounded up to whole steps before the draw is floored to a step. With range
        // 1 and step 0.25, n is 4; a rest of 0.6 gives 2.4 steps, floored to 2, so the value is
        // 0.5.
        const float n = std::ceil(range / step);
        return Set(step) * Floor(Set(step * n) * rest / Set(step));
    }
}

// One call's inputs and the particle arrays; the live arrays of a group, or
// a scratch copy for a last group that would reach past the arrays.
struct ShapeEmitter
{
    // The emitter lives for one call and keeps references, so the module and the particle storage
    // must outlive it.
    ShapeModule& module;
    ParticleStorage& particles;
    EmissionTiming timing;
    size_t start;
    bool allowAxis;
    uint32_t burstCount;
    // The matrix by columns, indexed by row, with each element spread over four lanes.
    V c0[3], c1[3], c2[3];
    V scale[3];
    ShapeRandomLanes random;

    struct Group
    {
        // Each pointer leads to four consecutive values. The rotation and axis pointers are null
        // when those arrays are not to be written, and Finish tests for that.
        float* position[3];
        float* velocity[3];
        float* rotation[2];
        float* axis[3];
        ColorRGBA32* color;
    };
    struct Scratch
    {
        // Rows 0–2 hold position, 3–5 velocity, 6–8 the axis and 9–10 rotation. Binding and
        // copying back must agree on this layout.
        alignas(16) float values[11][4];
        ColorRGBA32 color[4];
    };

    ShapeEmitter(ShapeModule& m, ParticleStorage& p, const EmissionTiming& t, const Matrix4x4f& mat, const Vector3f& s, size_t first,
        bool axis, uint32_t burst)
        : module(m), particles(p), timing(t), start(first), allowAxis(axis), burstCount(burst), random(m.m_Random)
    {
        for (int r = 0; r < 3; ++r)
        {
            // Column 3 is not read, so a translation in the matrix does not reach the particles
            // here.
            c0[r] = Set(mat.Get(r, 0));
            c1[r] = Set(mat.Get(r, 1));
            c2[r] = Set(mat.Get(r, 2));
        }
        scale[0] = Set(s.x), scale[1] = Set(s.y), scale[2] = Set(s.z);
    }
    // Writes the advanced generators back. Without this the next call would repeat the same random
    // numbers. Until then the module's copy is stale, so nothing else may draw from it during the
    // call.
    ~ShapeEmitter() { random.Store(module.m_Random); }

    bool Rotates() const { return particles.Has3DRotation() && module.alignToDirection; }
    bool Axis() const { return particles.HasAxisOfRotation() && allowAxis; }

    // Calls fn(group, index) for every group from the start; lanes past the
    // count are computed and dropped.
    template<class Fn>
    void ForEachGroup(Fn&& fn)
    {
        // The count is read once and pointers into the arrays are handed out, so fn must not add
        // or remove particles.
        const size_t count = particles.GetParticleCount();
        for (size_t i = start; i < count; i += 4)
        {
            // A full group is edited in place. Groups are counted from `start`, which need not be
            // a multiple of four, so the pointers may be unaligned and Finish uses unaligned loads
            // and stores.
            if (i + 4 <= count)
            {
                Group g;
                for (int a = 0; a < 3; ++a)
                    g.position[a] = particles.position[a].data() + i, g.velocity[a] = particles.velocity[a].data() + i,
                    g.axis[a] = Axis() ? particles.axisOfRotation[a].data() + i : nullptr;
                for (int a = 0; a < 2; ++a)
                    g.rotation[a] = Rotates() ? particles.rotation[a].data() + i : nullptr;
                g.color = particles.color.data() + i;
                fn(g, i);
                continue;
            }
            // With 10 particles and start 0, groups begin at 0, 4 and 8. The last has two live
            // lanes, so it runs on a copy padded with zeros and only those two are copied back.
            Scratch scratch;
            Group g;
            const size_t live = count - i;
            // A null array leaves the slot null, just as in a full group, and the copy back below
            // skips it.
            auto bind = [&](float*& slot, int row, dynamic_array<float>* array) {
                slot = array ? scratch.values[row] : nullptr;
                if (array)
                    for (size_t l = 0; l < 4; ++l)
                        scratch.values[row][l] = l < live ? (*array)[i + l] : 0.0f;
            };
            for (int a = 0; a < 3; ++a)
            {
                bind(g.position[a], a, &particles.position[a]);
                bind(g.velocity[a], 3 + a, &particles.velocity[a]);
                bind(g.axis[a], 6 + a, Axis() ? &particles.axisOfRotation[a] : nullptr);
            }
            for (int a = 0; a < 2; ++a)
                bind(g.rotation[a], 9 + a, Rotates() ? &particles.rotation[a] : nullptr);
            for (size_t l = 0; l < 4; ++l)
                scratch.color[l] = l < live ? particles.color[i + l] : ColorRGBA32();
            g.color = scratch.color;
            // The dropped lanes still draw random numbers, so a partial group advances the
            // generators as much as a full one.
            fn(g, i);
            for (size_t l = 0; l < live; ++l)
            {
                for (int a = 0; a < 3; ++a)
                {
                    particles.position[a][i + l] = scratch.values[a][l];
                    particles.velocity[a][i + l] = scratch.values[3 + a][l];
                    if (g.axis[a])
                        particles.axisOfRotation[a][i + l] = scratch.values[6 + a][l];
                }
                for (int a = 0; a < 2; ++a)
                    if (g.rotation[a])
                        particles.rotation[a][i + l] = scratch.values[9 + a][l];
                particles.color[i + l] = scratch.color[l];
            }
        }
    }

    // The emission fraction of the group's four particles.
    V Fractions(size_t i) const
    {
        // The ordinal counts from `start`, not from the array's beginning. With step 0.1, a first
        // ordinal of 0.5 and the second group, the lanes get 0.45, 0.55, 0.65 and 0.75.
        const float o = timing.firstOrdinal + float(i - start);
        return Clamp01(Set(timing.step) * (Set(o) + _mm_set_ps(3, 2, 1, 0)));
    }

    // The shared last step: modifiers, scale, matrix, speed, rotation and axis.
    [[gnu::always_inline]] void Finish(const Group& g, V3 p, V3 d, float randomAmount)
    {
        // A direction too short to normalise becomes +X. This is what a radial shape gets when its
        // radius is 0.
        d = NormalizedOr(d, {Set(1), Set(0), Set(0)});
        if (randomAmount > 0.0f)
        {
            // An even height with an even angle gives a direction spread evenly over the sphere.
            // The draws happen only when there is something to blend, so turning this on changes
            // the random sequence that follows.
            const V z = random.Height();
            const V phi = random.Angle();
            V s, c;
            SinCos(phi, s, c);
            const V r = Sqrt(Set(1.0f) - z * z);
            // The blend is not normalised again, and neither is the next one. Halfway between two
            // perpendicular directions d has length about 0.71, and the particle's speed shrinks
            // with it.
            d = Lerp(d, {r * c, r * s, z}, Set(randomAmount));
        }
        // Bends the direction towards the line from the shape's centre through p. It has to come
        // before the scale is applied, because it uses the unscaled point.
        const float sigma = module.sphericalDirectionAmount;
        if (sigma > 0.0f)
            d = Lerp(d, NormalizedOr(p, {Set(1), Set(0), Set(0)}), Set(sigma));
        // The scale acts on positions only; directions go through the matrix alone.
        p = {p.x * scale[0], p.y * scale[1], p.z * scale[2]};
        V pw[3];
        for (int r = 0; r < 3; ++r)
        {
            // pw is the offset from the shape's origin. It is added to the position already
            // stored, and the axis step below uses it again without that position.
            pw[r] = c0[r] * p.x + c1[r] * p.y + c2[r] * p.z;
            _mm_storeu_ps(g.position[r], _mm_loadu_ps(g.position[r]) + pw[r]);
        }
        const V3 v = {_mm_loadu_ps(g.velocity[0]), _mm_loadu_ps(g.velocity[1]), _mm_loadu_ps(g.velocity[2])};
        // The stored velocity counts only through its length, the start speed; its direction is
        // replaced by d. A particle with zero velocity stays at rest.
        const V speed = Sqrt(Dot(v, v));
        const V dx = d.x * speed, dy = d.y * speed, dz = d.z * speed;
        for (int r = 0; r < 3; ++r)
            _mm_storeu_ps(g.velocity[r], c0[r] * dx + c1[r] * dy + c2[r] * dz);
        // Pitch and yaw come from d before the matrix and are added to the stored rotation. d =
        // (0, 0, 1) gives (0, π) and d = (1, 0, 0) gives (0, π/2).
        if (g.rotation[0] != nullptr)
        {
            const V h2 = d.x * d.x + d.z * d.z;
            const V ok = _mm_cmpgt_ps(h2, Set(0.00001f));
            const V inv = InvSqrt(Select(ok, h2, Set(1.0f)));
            // For a direction almost straight up or down there is no heading to normalise, so c is
            // 0 and s takes d.y. For d = (0, 1, 0) both angles come out as −π/2.
            const V c = Select(ok, d.z * inv, Set(0.0f));
            const V s = Select(ok, (Set(0.0f) - d.x) * inv, d.y);
            const V rx = Atan2(Set(0.0f) - d.y, d.z * c - d.x * s);
            // Subtracting from zero rather than negating keeps +0 where s is +0. Atan2 reads the
            // sign bit of y, so a −0 there would turn π into −π.
            const V ry = Atan2(Set(0.0f) - s, Set(0.0f) - c);
            _mm_storeu_ps(g.rotation[0], _mm_loadu_ps(g.rotation[0]) + rx);
            _mm_storeu_ps(g.rotation[1], _mm_loadu_ps(g.rotation[1]) + ry);
        }
        if (g.axis[0] != nullptr)
        {
            // The axis is d turned by 90° in the XY plane: (1, 0, 0) gives (0, 1, 0). If d points
            // mostly along Z, the offset pw is turned instead, and if that is short too the axis
            // is +Y. Unlike the rotation, the axis is overwritten.
            V ax = Set(0.0f) - d.y, ay = d.x;
            const V small = _mm_cmple_ps(ax * ax + ay * ay, Set(0.01f));
            ax = Select(small, Set(0.0f) - pw[1], ax);
            ay = Select(small, pw[0], ay);
            const V len2 = ax * ax + ay * ay;
            const V ok = _mm_cmpgt_ps(len2, Set(0.01f));
            const V inv = InvSqrt(Select(ok, len2, Set(1.0f)));
            _mm_storeu_ps(g.axis[0], _mm_and_ps(ok, ax * inv));
            _mm_storeu_ps(g.axis[1], Select(ok, ay * inv, Set(1.0f)));
            _mm_storeu_ps(g.axis[2], Set(0.0f));
        }
    }

    // The value of a parameter for one group. `range` V, `step` s, phases already in units of V.
    template<int Mode>
    V ParameterValue(size_t i, float range, float step, float phase, float previous, bool fullCircle)
    {
        // Rounds down to a multiple of the step; a step of zero or less leaves the value
        // continuous.
        auto snap = [step](V v) { return step > 0.0f ? Set(step) * Floor(v / Set(step)) : v; };
        if constexpr (Mode == kModeRandom)
            return PickRandomModeValue(random, range, step);
        else if constexpr (Mode == kModeBurstSpread)
        {
            // Dividing by one less than the burst puts the first and last particles on the two
            // ends: four over 90° land on 0, 30, 60 and 90.
            float d = burstCount <= 1 ? 1.0f : float(burstCount - 1);
            // On a full circle the two ends are the same point, so the division is by the whole
            // count: four land on 0, 90, 180 and 270. The max guards against a burst of 0.
            if (fullCircle)
                d = float(std::max(burstCount, 1u));
            const float k = float(i - start);
            return snap(Set(range) * ((Set(k) + _mm_set_ps(3, 2, 1, 0)) * Set(1.0f / d)));
        }
        else
        {
            // An empty range has one value: 0 (the wrap would divide by it).
            if (!(range != 0.0f))
                return Set(0.0f);
            const V f = Fractions(i);
            // Fraction 0 gives `phase` and fraction 1 gives `previous`, so the particles of one
            // call are spread over the path between the two. The result may lie outside the range;
            // the wrapping below takes care of that.
            const V v = snap(Set(phase) + Set(previous - phase) * f);
            if constexpr (Mode == kModeLoop)
            {
                // The remainder keeps the sign of v, so negative results move up by one range.
                // With range 2, v = 5 gives 1, and v = −0.5 gives −0.5, then 1.5.
                const V w = v - Set(range) * Trunc(v / Set(range));
                return w + _mm_and_ps(_mm_cmplt_ps(w, Set(0.0f)), Set(range));
            }
            else
            {
                const V x = v / Set(range);
                // Folds the position into a period of two ranges, up and then back. With range 2
                // and v = 3, x is 1.5, which is mirrored to about 0.5, so the value is about 1.
                V y = Abs(x - Set(2.0f) * Trunc(x / Set(2.0f)));
                // The small subtraction keeps the turning point just below 1. Exactly 1 would
                // become 0 in the next line and throw the particle back to the start.
                y = Select(_mm_cmpge_ps(y, Set(1.0f)), Set(2.0f) - y - Set(0.000001f), y);
                return Set(range) * (y - Floor(y));
            }
        }
    }

    template<int Mode>
    V ArcAngle(size_t i)
    {
        // Degrees to radians. The spread is a fraction of the arc, so a 180° arc with spread 0.25
        // steps by π/4. The phases are in turns and are scaled by 2π.
        const float a = module.arc.value / 360.0f * 2.0f * 3.1415927f;
        return ParameterValue<Mode>(i, a, a * module.arc.spread, module.m_ArcPhase * 6.2831855f, module.m_PreviousArcPhase * 6.2831855f,
            module.arc.value == 360.0f);
    }

    template<int Mode>
    void EmitArcShape(int type)
    {
        const float R = module.radius.value, L = module.length;
        const float alpha = module.angle / 360.0f * 2.0f * 3.1415927f;
        // The cone's half-angle is the same for the whole call, so its sine and cosine are worked
        // out once outside the loop.
        V sa, ca;
        SinCos(Set(alpha), sa, ca);
        const float rho = module.randomDirectionAmount;
        ForEachGroup([&](const Group& g, size_t i) {
            // In random mode this is the first draw of the group, before those of the individual
            // shapes. Changing the order changes the particles a given seed produces.
            const V theta = ArcAngle<Mode>(i);
            V s, c;
            SinCos(theta, s, c);
            V3 p, d;
            switch (type)
            {
                case kShapeConeBase:
                case kShapeConeBaseRim:
                {
                    // a and b are a point on the unit disc that serves both position and tilt: the
                    // centre fires straight along Z and the rim leans out by the full angle. At
                    // 30° on the rim with c = 1, d is (0.5, 0, 0.866).
                    const V q = type == kShapeConeBase ? random.DiscFraction() : Set(1.0f);
                    V a = q * c, b = q * s;
                    p = {Set(R) * a, Set(R) * b, Set(0.0f)};
                    if (rho > 0.0f)
                    {
                        // Randomness blends the disc point with a second one instead of using a
                        // free direction, so the result stays inside the cone. p is already set
                        // and does not move, and Finish is given 0 so the randomness is not
                        // applied twice.
                        const V phi = random.Angle();
                        const V q2 = random.DiscFraction();
                        V s2, c2;
                        SinCos(phi, s2, c2);
                        a = a + Set(rho) * (q2 * c2 - a);
                        b = b + Set(rho) * (q2 * s2 - b);
                    }
                    d = {sa * a, sa * b, ca};
                    return Finish(g, p, d, 0.0f);
                }
                case kShapeConeVolume:
                case kShapeConeVolumeFromRim:
                {
                    const V q = type == kShapeConeVolume ? random.DiscFraction() : Set(1.0f);
                    const V u = random.Uniform();
                    d = {sa * q * c, sa * q * s, ca};
                    const V len2 = Dot(d, d);
                    const V ok = _mm_cmpgt_ps(len2, Set(0.00001f));
                    // Moves the start along the particle's own ray by a random part of L. Dividing
                    // by the length of d makes L a distance along the slanted ray rather than
                    // along Z.
                    const V along = _mm_and_ps(ok, InvSqrt(Select(ok, len2, Set(1.0f)))) * Set(L) * u;
                    p = {Set(R) * q * c + d.x * along, Set(R) * q * s + d.y * along, d.z * along};
                    break;
                }
                case kShapeDisc:
                {
                    const V u = random.Uniform();
                    // The radius itself is drawn evenly, without a square root, so particles are
                    // denser near the centre. The small term is a distance, not a fraction: for R
                    // of at least 0.005 the radius is at least 0.005, whose square, 0.000025, is
                    // still above the 0.00001 limit for normalising.
                    const V r = Set(0.005f) * u + Set(R) * (Set(1.0f) - u);
                    p = {r * c, r * s, Set(0.0f)};
                    d = p;
                    break;
                }
                default: // the disc's rim
                    p = {Set(R) * c, Set(R) * s, Set(0.0f)};
                    d = p;
                    break;
            }
            Finish(g, p, d, rho);
        });
    }

    template<int Mode>
    void EmitLine()
    {
        const float R = module.radius.value;
        ForEachGroup([&](const Group& g, size_t i) {
            // The parameter covers 0 to R and is then stretched to −R to R, so R = 2 and t = 0.5
            // give x = −1. The phases go in unscaled, and a burst reaches both ends because the
            // full-circle flag is false.
            const V t = ParameterValue<Mode>(i, R, R * module.radius.spread, module.m_RadiusPhase, module.m_PreviousRadiusPhase, false);
            Finish(g, {Set(2.0f) * t - Set(R), Set(0.0f), Set(0.0f)}, {Set(0.0f), Set(1.0f), Set(0.0f)}, module.randomDirectionAmount);
        });
    }

    template<class Fn>
    void ByMode(int mode, Fn&& fn)
    {
        // Turns the mode into a compile-time constant, so the group loop is built per mode and
        // does not test it for each group. An unrecognised mode is treated as burst spread.
        switch (mode)
        {
            case kModeRandom: return fn(std::integral_constant<int, kModeRandom>());
            case kModeLoop: return fn(std::integral_constant<int, kModeLoop>());
            case kModePingPong: return fn(std::integral_constant<int, kModePingPong>());
            default: return fn(std::integral_constant<int, kModeBurstSpread>());
        }
    }

    void EmitSphere(bool volume, bool hemisphere)
    {
        const V R = Set(module.radius.value);
        ForEachGroup([&](const Group& g, size_t) {
            // Even heights cover the sphere's surface evenly, since a band's area depends only on
            // its height. The ball fraction is drawn only for volumes.
            const V z = random.Height();
            const V phi = random.Angle();
            const V scaleR = volume ? R * random.BallFraction() : R;
            V s, c;
            SinCos(phi, s, c);
            const V r = Sqrt(Set(1.0f) - z * z);
            V3 p = {scaleR * r * c, scaleR * r * s, scaleR * z};
            if (hemisphere)
                p.z = Abs(p.z);
            // The point doubles as the direction, so particles leave radially.
            Finish(g, p, p, module.randomDirectionAmount);
        });
    }

    // 0 inside, 1 on the faces, 2 on the edges.
    void EmitBox(int kind)
    {
        const V half[3] = {Set(module.boxX * 0.5f), Set(module.boxY * 0.5f), Set(module.boxZ * 0.5f)};
        ForEachGroup([&](const Group& g, size_t) {
            V p[3];
            // An even point inside the box; the steps below push it out to a face or an edge.
            for (int a = 0; a < 3; ++a)
                p[a] = half[a] * random.Height();
            if (kind > 0)
            {
                alignas(16) uint32_t pick[4];
                _mm_store_si128(reinterpret_cast<VI*>(pick), random.Next());
                alignas(16) uint32_t onAxis[3][4];
                // Faces pin the picked axis, edges pin the other two. A pick of 7 leaves 1: kind 1
                // puts Y on its face, while kind 2 pins X and Z and leaves the point free along Y.
                // The three axes are equally likely whatever the box's proportions.
                for (int l = 0; l < 4; ++l)
                    for (int a = 0; a < 3; ++a)
                        onAxis[a][l] = (int(pick[l] % 3u) == a) == (kind == 1) ? ~0u : 0u;
                for (int a = 0; a < 3; ++a)
                {
                    const V mask = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const VI*>(onAxis[a])));
                    // The random sign of p chooses the side, giving +half or −half. This needs a
                    // half size that is not negative.
                    p[a] = Select(mask, _mm_or_ps(half[a], SignBit(p[a])), p[a]);
                }
            }
            Finish(g, {p[0], p[1], p[2]}, {Set(0), Set(0), Set(1)}, module.randomDirectionAmount);
        });
    }

    void EmitFromMesh();
};

void ShapeModule::EmitParticles(ParticleStorage& particles, const EmissionTiming& timing, const Matrix4x4f& m, const Vector3f& scale,
    size_t start, bool allowAxisOfRotation, uint32_t burstCount)
{
    // As an unsigned number a negative type becomes very large and fails the range check.
    const uint32_t shape = uint32_t(type);
    if (shape == kShapeMeshSource || shape == kShapeMeshRendererSource || shape == kShapeSkinnedMeshRendererSource)
    {
        // EmitFromMesh relies on these checks: it dereferences the mesh data and takes remainders
        // by the triangle count. Returning before the emitter exists also leaves the generators
        // untouched.
        if (m_CachedMesh == nullptr || m_MeshData == nullptr || m_Triangles.empty())
            return;
    }
    else if (shape >= kShapeTypeCount)
        return;
    ShapeEmitter emitter(*this, particles, timing, m, scale, start, allowAxisOfRotation, burstCount);
    switch (shape)
    {
        case kShapeSphereVolume: return emitter.EmitSphere(true, false);
        case kShapeSphereSurface: return emitter.EmitSphere(false, false);
        case kShapeHemisphereVolume: return emitter.EmitSphere(true, true);
        case kShapeHemisphereSurface: return emitter.EmitSphere(false, true);
        case kShapeBoxVolume: return emitter.EmitBox(0);
        case kShapeBoxSurface: return emitter.EmitBox(1);
        case kShapeBoxEdges: return emitter.EmitBox(2);
        case kShapeLine: return emitter.ByMode(radius.mode, [&](auto mode) { emitter.EmitLine<decltype(mode)::value>(); });
        case kShapeMeshSource:
        case kShapeMeshRendererSource:
        case kShapeSkinnedMeshRendererSource: return emitter.EmitFromMesh();
        // What is left are the cones, the disc and its rim, which share the arc's mode.
        default: return emitter.ByMode(arc.mode, [&](auto mode) { emitter.EmitArcShape<decltype(mode)::value>(int(shape)); });
    }
}

namespace
{
    // p·m / 255, rounded.
    inline uint8_t MultiplyBytes(uint32_t p, uint32_t m)
    {
        // Divides by 255 with shifts only. For 200 × 128, t is 25728, and adding its upper part
        // 100 gives 25828, which shifts down to 100. Multiplying by 255 returns the same byte, so
        // white changes nothing.
        const uint32_t t = p * m + 128;
        return uint8_t((t + (t >> 8)) >> 8);
    }
    inline ColorRGBA32 MultiplyColors(ColorRGBA32 a, ColorRGBA32 b)
    {
        return ColorRGBA32(MultiplyBytes(a.r, b.r), MultiplyBytes(a.g, b.g), MultiplyBytes(a.b, b.b), MultiplyBytes(a.a, b.a));
    }
    inline uint8_t AddSaturated(uint32_t a, uint32_t b) { return uint8_t(std::min(a + b, 255u)); }
    inline ColorRGBA32 AddColors(ColorRGBA32 a, ColorRGBA32 b)
    {
        return ColorRGBA32(AddSaturated(a.r, b.r), AddSaturated(a.g, b.g), AddSaturated(a.b, b.b), AddSaturated(a.a, b.a));
    }
    inline ColorRGBA32 WeightColor(ColorRGBA32 c, float w)
    {
        // The weight is truncated to a byte, so three parts may add up to a little less than full:
        // 0.5, 0.25 and 0.25 give 127 + 63 + 63 = 253 for white.
        const uint32_t W = uint32_t(int32_t(w * 255.0f));
        return ColorRGBA32(MultiplyBytes(c.r, W), MultiplyBytes(c.g, W), MultiplyBytes(c.b, W), MultiplyBytes(c.a, W));
    }

    struct ShapeMeshCorners
    {
        // Component first, lane second, so one row loads straight into a register.
        float position[3][4];
        float normal[3][4];
        ColorRGBA32 color[4];
    };

    struct ShapeMeshReader
    {
        // A stride of 0 makes one value serve all vertices; that is how missing channels are
        // filled in.
        StrideIterator position, normal, color;
        bool floatColor;
        const SkinningSnapshot* skinning;
        float zeroNormal[3] = {0, 0, 0};
        float whiteFloat[4] = {1, 1, 1, 1};
        uint32_t whiteBytes = 0xFFFFFFFFu;

        // A constant colour means vertex colours are absent or switched off; the colour then comes
        // from the sub-mesh list.
        bool ColorList() const { return color.stride == 0; }

        // The corner vertices of four (triangle, corner) pairs, blend shapes and skin applied.
        void Fetch(const MeshTriangleRecord* const tri[4], const int corner[4], ShapeMeshCorners& out) const
        {
            uint32_t vertex[4];
            for (int l = 0; l < 4; ++l)
            {
                const uint32_t v = tri[l]->index[corner[l]];
                vertex[l] = v;
                const float* p = reinterpret_cast<const float*>(position.pointer + size_t(v) * position.stride);
                const float* n = reinterpret_cast<const float*>(normal.pointer + size_t(v) * normal.stride);
                for (int a = 0; a < 3; ++a)
                    out.position[a][l] = p[a], out.normal[a][l] = n[a];
                const uint8_t* c = color.pointer + size_t(v) * color.stride;
                if (floatColor)
                {
                    const float* f = reinterpret_cast<const float*>(c);
                    out.color[l] = ColorRGBA32(NormalizedToByte(f[0]), NormalizedToByte(f[1]), NormalizedToByte(f[2]), NormalizedToByte(f[3]));
                }
                else
                    out.color[l] = ColorRGBA32(c[0], c[1], c[2], c[3]);
            }
            if (skinning == nullptr)
                return;
            // Blend shapes have to run before the skin, because the bone matrices below act on the
            // reshaped vertex.
            if (skinning->blendShapes != nullptr && !skinning->blendShapeWeights.empty())
            {
                const BlendShapeApplyState state{skinning->blendShapeWeights.data(), int(skinning->blendShapeWeights.size()), normal.stride != 0};
                skinning->blendShapes->ApplyToFourVertices(state, vertex, out.position, out.normal);
            }
            if (skinning->bonesPerVertex == 0 || skinning->boneData == nullptr || skinning->skinMatrices.empty())
                return;
            for (int l = 0; l < 4; ++l)
            {
                float m[16];
                SkinMatrix(vertex[l], m);
                // The inputs are copied out first, since the loop overwrites the rows it would
                // otherwise still be reading.
                const float x = out.position[0][l], y = out.position[1][l], z = out.position[2][l];
                const float nx = out.normal[0][l], ny = out.normal[1][l], nz = out.normal[2][l];
                for (int r = 0; r < 3; ++r)
                {
                    // The matrix is stored by columns, with the translation in elements 12 to 14.
                    // Normals leave the translation out and are not normalised here.
                    out.position[r][l] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
                    out.normal[r][l] = m[r] * nx + m[4 + r] * ny + m[8 + r] * nz;
                }
            }
        }

        void SkinMatrix(uint32_t vertex, float out[16]) const
        {
            // Must not be 0, as bone 0 is the fallback; Fetch returns early when there are no
            // matrices. A negative index turns into a huge unsigned one, so a single compare
            // covers both ends.
            const size_t bones = skinning->skinMatrices.size();
            // Indices outside the pose count as bone 0.
            auto matrix = [&](int32_t i) { return skinning->skinMatrices[size_t(i) < bones ? size_t(i) : 0].m_Data; };
            std::fill(out, out + 16, 0.0f);
            auto add = [&](float w, int32_t i) {
                const float* m = matrix(i);
                for (int e = 0; e < 16; ++e)
                    out[e] += w * m[e];
            };
            // With one bone per vertex the data is a plain list of indices without weights. Any
            // count other than 1 or 2 is read as four influences.
            if (skinning->bonesPerVertex == 1)
                add(1.0f, static_cast<const int32_t*>(skinning->boneData)[vertex]);
            else if (skinning->bonesPerVertex == 2)
            {
                const BoneInfluence2& b = static_cast<const BoneInfluence2*>(skinning->boneData)[vertex];
                add(b.weight[0], b.boneIndex[0]), add(b.weight[1], b.boneIndex[1]);
            }
            else
            {
                const BoneInfluence& b = static_cast<const BoneInfluence*>(skinning->boneData)[vertex];
                for (int k = 0; k < 4; ++k)
                    add(b.weight[k], b.boneIndex[k]);
            }
        }
    };
}

void ShapeEmitter::EmitFromMesh()
{
    const int placement = module.placementMode;
    if (placement < kPlaceOnVertices || placement > kPlaceOnTriangles)
        return;
    const VertexData& vertices = module.m_MeshData->m_VertexData;
    ShapeMeshReader reader;
    reader.skinning = module.type == kShapeSkinnedMeshRendererSource ? module.m_Skinning : nullptr;
    reader.position = vertices.MakeStrideIterator(kChannelVertex, 0);
    reader.normal = vertices.MakeStrideIterator(kChannelNormal, 0);
    // Without normals a zero one is used: the offset along the normal then does nothing and Finish
    // falls back to +X as the direction.
    if (reader.normal.pointer == nullptr)
        reader.normal = {reinterpret_cast<uint8_t*>(reader.zeroNormal), 0};
    reader.floatColor = vertices.GetChannel(kChannelColor).format == kChannelFormatFloat;
    reader.color = vertices.MakeStrideIterator(kChannelColor, 0);
    // The white must match the format Fetch will read, four floats or four bytes.
    if (reader.color.pointer == nullptr || !module.useMeshColors)
        reader.color = {reader.floatColor ? reinterpret_cast<uint8_t*>(reader.whiteFloat) : reinterpret_cast<uint8_t*>(&reader.whiteBytes), 0};

    const MeshTriangleRecord* triangles = module.m_Triangles.data();
    const size_t T = module.m_Triangles.size();
    const float total = module.m_TotalArea;
    const ColorRGBA32* palette = module.m_SubMeshColors.data();
    const size_t paletteSize = module.m_SubMeshColors.size();
    auto listColor = [&](const MeshTriangleRecord* t) {
        // An index beyond the list yields white, which leaves the particle's colour as it was.
        return t->colorIndex < paletteSize ? palette[t->colorIndex] : ColorRGBA32(255, 255, 255, 255);
    };
    auto byArea = [&](V u, const MeshTriangleRecord* out[4]) {
        alignas(16) float target[4];
        // Picks a triangle in proportion to its area: the first one whose running sum reaches the
        // target. With areas 1 and 3 and u = 0.5 the target is 2, so the second is taken. The scan
        // is linear and runs per particle.
        _mm_store_ps(target, Set(total) * (Set(1.0f) - u));
        for (int l = 0; l < 4; ++l)
        {
            float sum = 0.0f;
            size_t k = 0;
            for (; k < T; ++k)
                if ((sum += triangles[k].area) >= target[l])
                    break;
            // Rounding can leave the sum just short of the total; the last triangle is used then.
            out[l] = triangles + std::min(k, T - 1);
        }
    };
    const float offset = module.meshNormalOffset, meshScale = module.meshScale;
    ForEachGroup([&](const Group& g, size_t) {
        const MeshTriangleRecord* tri[4];
        alignas(16) float pos[3][4], nrm[3][4];
        ColorRGBA32 color[4];
        if (placement == kPlaceOnVertices)
        {
            alignas(16) uint32_t pick[4], corner[4];
            // Triangle and corner are picked with equal chance, ignoring area, so a vertex shared
            // by many triangles comes up more often.
            _mm_store_si128(reinterpret_cast<VI*>(pick), random.Next());
            _mm_store_si128(reinterpret_cast<VI*>(corner), random.Next());
            int c[4];
            for (int l = 0; l < 4; ++l)
                tri[l] = triangles + pick[l] % T, c[l] = int(corner[l] % 3u);
            ShapeMeshCorners k;
            reader.Fetch(tri, c, k);
            for (int l = 0; l < 4; ++l)
            {
                for (int a = 0; a < 3; ++a)
                    pos[a][l] = k.position[a][l], nrm[a][l] = k.normal[a][l];
                color[l] = reader.ColorList() ? listColor(tri[l]) : k.color[l];
            }
        }
        else
        {
            byArea(random.Uniform(), tri);
            ShapeMeshCorners k[3];
            for (int c = 0; c < 3; ++c)
            {
                const int corner[4] = {c, c, c, c};
                reader.Fetch(tri, corner, k[c]);
            }
            alignas(16) float w[3][4];
            if (placement == kPlaceOnEdges)
            {
                // c walks round the triangle, one unit per side, and the weights always add up to
                // 1. At 0.25 they are 0.75, 0.25, 0; at 2.5 they are 0.5, 0, 0.5. The sides are
                // equally likely whatever their lengths.
                const V c = Set(3.0f) * (Set(1.0f) - random.Uniform());
                const V one = Set(1.0f);
                _mm_store_ps(w[0], Clamp01(c - Set(2.0f)) + Clamp01(one - c));
                _mm_store_ps(w[1], Clamp01(c) - Clamp01(c - one));
                _mm_store_ps(w[2], Clamp01(c - one) - Clamp01(c - Set(2.0f)));
            }
            else
            {
                const V u1 = random.Uniform(), u2 = random.Uniform();
                // Points beyond the diagonal of the unit square are mirrored back, which keeps the
                // spread even and the third weight from going negative: 0.75 and 0.5 become 0.25
                // and 0.5, leaving 0.25.
                const V flip = _mm_cmpgt_ps(u1 + u2, Set(1.0f));
                const V b0 = Select(flip, Set(1.0f) - u1, u1), b1 = Select(flip, Set(1.0f) - u2, u2);
                _mm_store_ps(w[0], b0);
                _mm_store_ps(w[1], b1);
                _mm_store_ps(w[2], Set(1.0f) - b0 - b1);
            }
            for (int l = 0; l < 4; ++l)
            {
                for (int a = 0; a < 3; ++a)
                {
                    pos[a][l] = w[0][l] * k[0].position[a][l] + w[1][l] * k[1].position[a][l] + w[2][l] * k[2].position[a][l];
                    nrm[a][l] = w[0][l] * k[0].normal[a][l] + w[1][l] * k[1].normal[a][l] + w[2][l] * k[2].normal[a][l];
                }
                color[l] = reader.ColorList() ? listColor(tri[l])
                                              : AddColors(AddColors(WeightColor(k[0].color[l], w[0][l]), WeightColor(k[1].color[l], w[1][l])),
                                                    WeightColor(k[2].color[l], w[2][l]));
            }
        }
        V3 p, n;
        V* pp[3] = {&p.x, &p.y, &p.z};
        V* nn[3] = {&n.x, &n.y, &n.z};
        // The offset follows the normal as fetched or blended, so a normal shorter than 1 moves
        // the point less. The mesh scale does not affect the offset.
        for (int a = 0; a < 3; ++a)
        {
            *nn[a] = _mm_load_ps(nrm[a]);
            *pp[a] = Set(offset) * *nn[a] + Set(meshScale) * _mm_load_ps(pos[a]);
        }
        Finish(g, p, n, module.randomDirectionAmount);
        // Multiplies into the colour the particle already has. This must happen inside the
        // callback, before a scratch group is copied back.
        for (int l = 0; l < 4; ++l)
            g.color[l] = MultiplyColors(g.color[l], color[l]);
    });
}
