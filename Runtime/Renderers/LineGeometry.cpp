/*
 * Expands a polyline into a triangle strip of vertex pairs, with optional rounded corners and
 * caps. BuildLineGeometry moves the points into alignment space, derives edge lengths, one normal
 * per point and a mitre per inner point, then walks the points and emits pairs through Writer,
 * which maps them to world space. LineVertexCount predicts the number of vertices written, so a
 * change to the pairs emitted in one function must be matched in the other.
 */
#include "Runtime/Renderers/LineGeometry.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/Renderers/LineParameters.h"

// Each point gives one pair and each corner adds cornerVertices more; the two caps of an open line
// add 2 * capVertices + 4 vertices each. Four open points with 2 corner and 1 cap vertices give 8
// + 8 + 12 = 28. The sum is made in 64 bits and capped, so a huge request cannot wrap to a small
// count.
uint32_t LineVertexCount(uint32_t positions, bool loop, int cornerVertices, int capVertices)
{
    if (positions < 2)
        return 0;
    const uint64_t n = positions, l = loop ? 1 : 0;
    uint64_t count = 2 * (n + l) + 2 * uint64_t(std::max(cornerVertices, 0)) * (n - 2 + 2 * l);
    if (!loop && capVertices >= 1)
        count += 4 * uint64_t(capVertices) + 8;
    return uint32_t(std::min<uint64_t>(count, UINT32_MAX));
}

namespace
{
    constexpr float kPi = 3.14159265358979f;

    struct Vec2
    {
        float x, y;
    };
    Vec2 operator+(Vec2 a, Vec2 b) { return { a.x + b.x, a.y + b.y }; }
    Vec2 operator-(Vec2 a, Vec2 b) { return { a.x - b.x, a.y - b.y }; }
    Vec2 operator*(Vec2 a, float s) { return { a.x * s, a.y * s }; }
    float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
    Vec2 Rotate(Vec2 v, float angle)
    {
        const float c = std::cos(angle), s = std::sin(angle);
        return { v.x * c - v.y * s, v.x * s + v.y * c };
    }
    // A direction along the view ray has no screen normal: any unit vector serves.
    Vec2 Normalize(Vec2 v)
    {
        const float len = std::sqrt(Dot(v, v));
        if (!(len > 1e-30f))
            return { 0.0f, 1.0f };
        return { v.x / len, v.y / len };
    }
    float SignedAtLeast(float c) { return c < 0.0f ? -std::max(-c, 0.01f) : std::max(c, 0.01f); }

    // The offset at a corner between two edges with outward unit normals A
    // and B, shortened as the turn nears straight or a full reversal.
    Vec2 Miter(Vec2 a, Vec2 b)
    {
        // Slopes of the two edges, found from their normals; the clamp stands in for the infinite
        // slope of a vertical edge. The mitre is where the two edges, each moved out by its unit
        // normal, cross: normals (0, 1) and (1, 0) meet at about (1, 1).
        const float ha = std::clamp(a.x / -a.y, -100000.0f, 100000.0f);
        const float hb = std::clamp(-b.x / b.y, -100000.0f, 100000.0f);
        Vec2 r = a;
        if (!(std::fabs(ha - hb) < 1e-5f))
        {
            Vec2 x;
            x.x = ((b.y - hb * b.x) - (a.y - ha * a.x)) / (ha - hb);
            x.y = ha * x.x + (a.y - ha * a.x);
            const Vec2 d = a - b, s = a + b;
            // The weight falls to 0 as the normals become equal or opposite, where the crossing
            // point is unstable, and the result slides back to a.
            const float f = std::min(std::clamp(50.0f * Dot(d, d), 0.0f, 1.0f), std::clamp(50.0f * Dot(s, s), 0.0f, 1.0f));
            r = a + (x - a) * f;
        }
        const float len = std::sqrt(Dot(r, r));
        if (len > 4.0f)
            r = r * (4.0f / len);
        return r;
    }

    // Advances through the caller's buffer without a bounds check; z, u and color are set once per
    // point and shared by its vertices.
    struct Writer
    {
        LineVertex* out;
        const Matrix4x4f& toWorld;
        float z, u;
        ColorRGBA32 color;
        void Put(Vec2 p, float v)
        {
            out->position = toWorld.MultiplyPoint3(Vector3f(p.x, p.y, z));
            out->color = color;
            out->u = u;
            out->v = v;
            ++out;
        }
    };
}

void BuildLineGeometry(LineVertex* out, const LineParameters& parameters, const Matrix4x4f& toAlignment, const Matrix4x4f& toWorld,
    const Vector3f* positions, uint32_t positionCount, bool loop)
{
    const uint32_t n = positionCount;
    if (n < 2)
        return;
    // With a loop the working points are the closing point, the positions,
    // and the first two again, so every emitted point has both neighbours.
    const uint32_t m = n + (loop ? 1 : 0);
    const uint32_t N = loop ? m + 2 : m;
    std::vector<Vector3f> q(N);
    std::vector<float> len(N, 0.0f);
    std::vector<Vec2> nrm(N);
    std::vector<Vec2> mit(N > 2 ? N - 2 : 0);
    if (!loop)
    {
        for (uint32_t k = 0; k < n; ++k)
            q[k] = toAlignment.MultiplyPoint3(positions[k]);
    }
    else
    {
        for (uint32_t k = 0; k < n; ++k)
            q[k + 1] = toAlignment.MultiplyPoint3(positions[k]);
        q[0] = q[n];
        q[n + 1] = q[1];
        q[n + 2] = q[2];
    }

    float total = 0.0f;
    // A loop starts at 2 because the edge into its first emitted point is the closing edge, which
    // is counted at the end. That leaves len[1] at 0, so running starts at 0 there.
    for (uint32_t k = loop ? 2 : 1; k < (loop ? N - 1 : N); ++k)
    {
        len[k] = Magnitude(q[k - 1] - q[k]);
        total += len[k];
    }
    total = std::max(total, 1e-6f);

    Vector3f lastValid(1, 0, 0);
    for (uint32_t k = 0; k < N; ++k)
    {
        // nrm[k] belongs to the edge that ends at point k, and point 0 borrows the first edge. An
        // edge shorter than about 0.001 takes the direction of the next edge, or failing that the
        // last usable one, so repeated points still get a normal.
        const uint32_t j = std::max(k, 1u);
        Vector3f d = q[j - 1] - q[j];
        if (SqrMagnitude(d) < 1e-6f && j < N - 1)
            d = q[j] - q[j + 1];
        if (SqrMagnitude(d) < 1e-6f)
            d = lastValid;
        else
            lastValid = d;
        if (parameters.alignment == 1)
            nrm[k] = Normalize({ d.y, -d.x });
        else
        {
            // The point itself serves as the view ray from the origin. Keeping each component at
            // least 0.01 from zero stops the cross product vanishing for a point at the origin.
            const Vector3f s(SignedAtLeast(q[k].x), SignedAtLeast(q[k].y), SignedAtLeast(q[k].z));
            const Vector3f c = Cross(s, d);
            nrm[k] = Normalize({ c.x, c.y });
        }
    }
    // mit[k] belongs to point k + 1, hence the mit[i - 1] below. The negated normals put it on the
    // side that carries v = 1.
    for (uint32_t k = 0; k + 2 < N; ++k)
        mit[k] = Miter(nrm[k + 1] * -1.0f, nrm[k + 2] * -1.0f);

    const int corners = std::max(parameters.numCornerVertices, 0);
    const int caps = std::max(parameters.numCapVertices, 0);
    float running = 0.0f;
    Writer w{ out, toWorld, 0.0f, 0.0f, ColorRGBA32() };
    const uint32_t first = loop ? 1 : 0, last = loop ? N - 2 : n - 1;
    for (uint32_t i = 0; i <= last; ++i)
    {
        running += len[i];
        if (i < first)
            continue;
        float t;
        if (parameters.textureMode == 2 || parameters.textureMode == 3)
            t = float(i) / float(N - 1);
        else
            t = running / total;
        switch (parameters.textureMode)
        {
            case 0: case 2: w.u = t; break;
            case 1: w.u = t * total; break;
            case 3: w.u = t * float(N - 1); break;
            default: w.u = 0.0f; break;
        }
        const float s = std::clamp(t, 0.0f, 1.0f);
        const float width = parameters.widthCurve.Evaluate(s) * parameters.widthMultiplier;
        const float h = width * 0.5f;
        w.color = parameters.colorGradient.EvaluateColor32(s);
        w.z = q[i].z;
        const Vec2 p{ q[i].x, q[i].y };
        const bool zPositive = q[i].z > 0.0f;

        // A rounded cap: half a circle of pairs between the rim and the centre.
        auto cap = [&](bool atEnd) {
            // The flag picks the turning direction and the order within a pair, so that the cap
            // joins the end pair with the strip's winding kept. One cap vertex gives steps of 90
            // degrees and three pairs, at 0, 90 and 180.
            const bool f = atEnd != zPositive;
            const float step = (f ? -kPi : kPi) / float(caps + 1);
            for (int k = 0; k <= caps + 1; ++k)
            {
                const Vec2 rim = p + Rotate(nrm[i], float(k) * step) * h;
                const float vr = float(k) / float(caps + 1);
                if (f)
                {
                    w.Put(p, 0.5f);
                    w.Put(rim, vr);
                }
                else
                {
                    w.Put(rim, vr);
                    w.Put(p, 0.5f);
                }
            }
        };

        if (!loop && (i == 0 || i == N - 1))
        {
            if (i == 0 && caps >= 1)
                cap(false);
            const Vec2 e = nrm[std::min(i + 1, N - 1)];
            w.Put(p - e * h, 1.0f);
            w.Put(p + e * h, 0.0f);
            if (i == N - 1 && caps >= 1)
                cap(true);
        }
        else if (corners >= 1)
        {
            float a0 = std::atan2(nrm[i].y, nrm[i].x), a1 = std::atan2(nrm[i + 1].y, nrm[i + 1].x);
            float delta = a1 - a0;
            if (delta < -kPi)
                delta += 2.0f * kPi;
            if (delta > kPi)
                delta -= 2.0f * kPi;
            // The sign selects the inside of the turn. The inner vertex stays at the mitre while
            // the outer one sweeps around it at full width; the swap below keeps v = 1 on the same
            // side for left and right turns.
            float sigma = delta < 0.0f ? 1.0f : -1.0f;
            if (zPositive)
                sigma = -sigma;
            const float step = delta / float(corners);
            const Vec2 inner = p + mit[i - 1] * (sigma * h);
            // A loop's closing point repeats the first point's opening pair
            // only: its arc was drawn there already.
            const int arcSteps = loop && i == last ? 0 : corners;
            for (int k = 0; k <= arcSteps; ++k)
            {
                const Vec2 outer = inner + Rotate(nrm[i], float(k) * step) * (sigma * width);
                if (sigma * width < 0.0f)
                {
                    w.Put(outer, 1.0f);
                    w.Put(inner, 0.0f);
                }
                else
                {
                    w.Put(inner, 1.0f);
                    w.Put(outer, 0.0f);
                }
            }
        }
        else
        {
            Vec2 o = mit[i - 1];
            // When a neighbouring edge is shorter than half the width, averaging with that
            // neighbour's mitre softens the change in offset between the two points. The index
            // tests keep mit[i] and mit[i - 2] inside the array.
            if (len[i + 1] < h && i < N - 2)
                o = (o + mit[i]) * 0.5f;
            else if (i >= 2 && len[i] < h)
                o = (mit[i - 2] + o) * 0.5f;
            w.Put(p + o * h, 1.0f);
            w.Put(p - o * h, 0.0f);
        }
    }
}
