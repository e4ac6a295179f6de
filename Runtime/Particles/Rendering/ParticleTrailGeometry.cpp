/*
 * Builds the ribbon vertices of a system's trails in two passes. CountParticleTrailVertices gives
 * the size to reserve; WriteParticleTrailVertices then gathers each particle's points, has
 * LineBuilder prepare them in camera space, works out a width and colour per point and emits the
 * strip. Both must agree on the vertices per trail, and because histories can shrink or grow in
 * between, the writer checks its room before each trail and fills what is left.
 */
#include "Runtime/Particles/Rendering/ParticleTrailGeometry.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Particles/ParticleModuleHelpers.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Particles/Rendering/LineBuilder.h"

namespace
{
    constexpr uint32_t kColorOverLifetimeStream = 0x591BC05Cu;
    constexpr uint32_t kWidthStream = 0xFEDC345Bu;
    constexpr uint32_t kColorOverTrailStream = 0x6CF2AC20u;

    // Channel-wise (a × (b + 1)) >> 8.
    ColorRGBA32 Modulate(ColorRGBA32 a, ColorRGBA32 b)
    {
        // Adding 1 makes 255 leave a channel unchanged, while 0 still clears it; 200 by 127 gives
        // (200 × 128) >> 8 = 100.
        return ColorRGBA32(uint8_t((a.r * (b.r + 1)) >> 8), uint8_t((a.g * (b.g + 1)) >> 8), uint8_t((a.b * (b.b + 1)) >> 8),
            uint8_t((a.a * (b.a + 1)) >> 8));
    }

    ColorRGBA32 EvaluateOne(const MinMaxGradient& gradient, float t, float r)
    {
        const float times[4] = { t, t, t, t }, randoms[4] = { r, r, r, r };
        ColorRGBA32 out[4];
        gradient.Evaluate4(times, randoms, out);
        return out[0];
    }
}

uint64_t CountParticleTrailVertices(const ParticleStorage& storage)
{
    if (!storage.HasTrailHistory())
        return 0;
    uint64_t total = 0;
    const size_t n = std::min(storage.GetParticleCount(), storage.trailHistory.particleCount);
    // Three stored points and the current position make 4 points, so 8 vertices, plus one repeat
    // at each end: 10. The writer's 2 * (n + 1) + 2 has to stay equal to this.
    for (size_t i = 0; i < n; ++i)
        if (const uint32_t points = storage.trailHistory.count[i])
            total += 2 * uint64_t(points) + 4;
    return total;
}

void WriteParticleTrailVertices(LineBuilderVertex* out, uint32_t vertexCount, const ParticleStorage& storage, const ParticleSystemModuleSet& modules,
    const ParticleTrailJobRecord& record)
{
    LineBuilderVertex* const begin = out;
    LineBuilderVertex* const end = out + vertexCount;
    const TrailModule& trail = modules.trail;
    const ParticleTrailHistory& history = storage.trailHistory;
    const Vector3f& ws = record.worldScale;
    // The cube root of the volume scale gives one width factor for uneven scales: (1, 1, 8) gives
    // 2. The absolute value keeps mirrored scales positive.
    const float scale = std::cbrt(std::fabs(ws.x * ws.y * ws.z));
    const uint32_t capacity = history.entriesPerParticle;
    dynamic_array<Vector3f> points(kMemTempAlloc);
    dynamic_array<float> along(kMemTempAlloc), halfWidths(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    LineBuilder builder;
    const size_t count = storage.HasTrailHistory() ? std::min(storage.GetParticleCount(), history.particleCount) : 0;
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t n = history.count[i];
        if (n == 0)
            continue;
        const uint32_t vertices = 2 * (n + 1) + 2;
        // A trail is written whole or not at all, and the first one that does not fit also ends
        // the loop for those after it.
        if (uint32_t(end - out) < vertices)
            break;
        points.resize_uninitialized(n + 1);
        for (uint32_t k = 0; k < n; ++k)
        {
            // Reads the ring backwards from the head: with capacity 4 and head 1, k = 2 gives (1 +
            // 4 - 2) % 4 = 3. Adding the capacity first keeps the unsigned subtraction from
            // wrapping.
            const Vector4f& p = history.points[i * capacity + (history.head[i] + capacity - k) % capacity];
            points[k + 1] = Vector3f(p.x, p.y, p.z);
        }
        const Vector3f position(storage.position[0][i], storage.position[1][i], storage.position[2][i]);
        // The recorded points are in world space here while the position is local, so it must be
        // transformed before joining them. A dead particle repeats its first recorded point
        // instead, adding no length.
        if (record.worldPointsForLocalSystem)
            points[0] = ParticleStorage::IsDead(storage.agePercent[i]) ? points[1] : record.localToWorld.MultiplyPoint3(position);
        else
            points[0] = position;

        ParticleRecord particle;
        storage.CopyToParticleRecords(&particle, 1, i);
        const float w = record.sizeAffectsWidth ? ParticleSizeFactor(storage, modules, particle, record.meshRenderer) : 1.0f;
        ColorRGBA32 c(255, 255, 255, 255);
        if (record.inheritParticleColor)
            c = ParticleCurrentColor(modules, particle);
        // A start lifetime of 5 with 2 remaining gives 0.6; a zero lifetime gives 0 instead of a
        // division by zero.
        const float life = particle.startLifetime > 0.0f ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime : 0.0f;
        c = Modulate(c, EvaluateOne(trail.colorOverLifetime, life, ParticleRandom(particle.randomSeed, kColorOverLifetimeStream)));

        // Fills the segment lengths, camera points, joints and sides read below, so it has to run
        // before both loops. Since n is at least 1, it gets two points or more.
        const float total = builder.Prepare(record.pointToCamera, points.data(), n + 1);
        along.resize_uninitialized(n + 1);
        halfWidths.resize_uninitialized(n + 1);
        colors.resize_uninitialized(n + 1);
        float distance = 0.0f;
        // Drawn once per particle, so all points of a trail share the same random values.
        const float widthRandom = ParticleRandom(particle.randomSeed, kWidthStream);
        const float colorRandom = ParticleRandom(particle.randomSeed, kColorOverTrailStream);
        for (uint32_t k = 0; k <= n; ++k)
        {
            distance += builder.segmentLengths[k];
            float u, p;
            // Here u is the texture coordinate and p the position on the width and colour curves.
            // At k = 1 of n = 4, 2 units along a trail of 10, mode 1 gives u = 2 and p = 0.2, mode
            // 2 gives 0.25 for both, mode 3 gives u = 1 and p = 0.25, and the default gives 0.2
            // for both.
            switch (trail.textureMode)
            {
                case 1: u = distance, p = distance / total; break;
                case 2: u = p = float(k) / float(n); break;
                case 3: u = float(k), p = float(k) / float(n); break;
                default: u = p = distance / total; break;
            }
            p = std::clamp(p, 0.0f, 1.0f);
            along[k] = u;
            halfWidths[k] = 0.5f * scale * w * trail.widthOverTrail.Evaluate(p, widthRandom);
            const ColorRGBA32 e = EvaluateOne(trail.colorOverTrail, p, colorRandom);
            colors[k] = ColorRGBA32(uint8_t(((c.r + 1) * e.r) >> 8), uint8_t(((c.g + 1) * e.g) >> 8), uint8_t(((c.b + 1) * e.b) >> 8),
                uint8_t(((c.a + 1) * e.a) >> 8));
        }
        for (uint32_t k = 0; k <= n; ++k)
        {
            const Vector3f& point = builder.cameraPoints[k];
            const bool inner = k > 0 && k < n;
            // Joints exist for inner points only, so point 1 uses joint 0; the two ends use their
            // sides.
            const Vector2f dir = inner ? builder.joints[k - 1] : builder.sides[k];
            const Vector3f s(dir.x * halfWidths[k], dir.y * halfWidths[k], 0.0f);
            const Matrix4x4f& toWorld = record.inverseView;
            if (k == 0)
            {
                // The doubled first and last vertices make the triangles between two trails
                // degenerate. Each trail adds an even count, 3 + 2(n - 1) + 3, so the next one
                // starts with the same winding.
                out = LineBuilder::EmitVertex(out, toWorld, point + s, colors[k], along[k], 1.0f);
                out = LineBuilder::EmitVertex(out, toWorld, point + s, colors[k], along[k], 1.0f);
                out = LineBuilder::EmitVertex(out, toWorld, point - s, colors[k], along[k], 0.0f);
            }
            else if (inner)
            {
                out = LineBuilder::EmitVertex(out, toWorld, point - s, colors[k], along[k], 1.0f);
                out = LineBuilder::EmitVertex(out, toWorld, point + s, colors[k], along[k], 0.0f);
            }
            else
            {
                out = LineBuilder::EmitVertex(out, toWorld, point + s, colors[k], along[k], 1.0f);
                out = LineBuilder::EmitVertex(out, toWorld, point - s, colors[k], along[k], 0.0f);
                out = LineBuilder::EmitVertex(out, toWorld, point - s, colors[k], along[k], 0.0f);
            }
        }
    }
    // Trails that shrank since the count leave vertices over: they repeat the last one.
    const LineBuilderVertex fill = out > begin ? out[-1] : LineBuilderVertex{ Vector3f(0, 0, 0), ColorRGBA32(0, 0, 0, 0), 0.0f, 0.0f };
    // If no trail was written, the whole range becomes one repeated zero vertex, which covers no
    // area.
    std::fill(out, end, fill);
}
