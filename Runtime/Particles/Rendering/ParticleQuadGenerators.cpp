// Quads for the four quad render modes. Every mode shares the per-particle
// steps (world position, size limit, texture sheet, flips, normals, custom
// streams, the write); only the placing of the four corners differs, and it
// is chosen once per job through a template argument, not per particle.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "Runtime/Particles/Rendering/ParticleVertexGenerators.h"
#include "Runtime/Particles/Rendering/ParticleVertexStreams.h"

namespace
{
    // Compared with squared lengths, so vectors shorter than about 0.0032 (the root of 1e-5) count
    // as zero.
    constexpr float kTiny = 1e-5f;
    // The U and V draws use the same particle seed, so these two must stay different for the flips
    // to be drawn separately.
    constexpr uint32_t kFlipUStream = 0x294FB5C7u;
    constexpr uint32_t kFlipVStream = 0x00D4CB82u;

    // A 3×3 matrix by columns.
    struct Basis
    {
        Vector3f x, y, z;
        // Sums the columns weighted by v and adds no translation, so it suits offsets and
        // directions, not points.
        Vector3f operator*(const Vector3f& v) const { return x * v.x + y * v.y + z * v.z; }
    };

    // Drops the translation but keeps any scale the matrix axes carry.
    Basis RotationOf(const Matrix4x4f& m) { return Basis{ m.GetAxis(0), m.GetAxis(1), m.GetAxis(2) }; }

    // diag(s.x, s.z, s.y) × m: the world x, y and z of every offset scaled by world scale x, z and y.
    Basis ScaledFrame(const Basis& m, const Vector3f& s)
    {
        const Vector3f d(s.x, s.z, s.y);
        return Basis{ Scale(m.x, d), Scale(m.y, d), Scale(m.z, d) };
    }

    // Avoids dividing by a near-zero length. Callers that pass a zero fallback get no contribution
    // from a collapsed quad, the others a usable axis.
    Vector3f SafeNormalize(const Vector3f& v, const Vector3f& fallback)
    {
        const float l2 = SqrMagnitude(v);
        return l2 > kTiny ? v * (1.0f / std::sqrt(l2)) : fallback;
    }

    // Rotation by −angle about z, as the quads turn (clockwise seen along −z).
    Vector3f RotateZ(const Vector3f& v, float s, float c) { return Vector3f(v.x * c + v.y * s, -v.x * s + v.y * c, v.z); }
    // Turns by −angle about x, matching RotateZ: at 90 degrees (0, 1, 0) becomes (0, 0, −1).
    // RotateY turns the same way about y.
    Vector3f RotateX(const Vector3f& v, float s, float c) { return Vector3f(v.x, v.y * c + v.z * s, -v.y * s + v.z * c); }
    Vector3f RotateY(const Vector3f& v, float s, float c) { return Vector3f(v.x * c - v.z * s, v.y, v.x * s + v.z * c); }

    struct Sheet
    {
        float uL, uR, vB, vT;
    };

    // Frames run left to right, then down from the top row, while V grows upwards. On a 4×2 sheet
    // f = 5.7 gives tile 5, row 1, column 1: U 0.25 to 0.5, V 0 to 0.5. V is not wrapped here: f =
    // 8 gives vB = −0.5, the first tile moved down by one whole texture. tilesX must not be zero.
    Sheet SheetFrame(float f, float tilesX, float invTilesX, float invTilesY)
    {
        const float i = std::floor(f);
        const float row = std::floor(f / tilesX);
        Sheet s;
        s.uL = (i - tilesX * row) * invTilesX;
        s.vB = 1.0f - invTilesY - row * invTilesY;
        s.uR = s.uL + invTilesX;
        s.vT = s.vB + invTilesY;
        return s;
    }

    void SheetCorners(const Sheet& s, float uv[4][2])
    {
        // Top left, top right, bottom right, bottom left: the order of kPlainUV and of the corners
        // in PlaceRotatedEdges. Change one and the others must follow.
        const float c[4][2] = { { s.uL, s.vT }, { s.uR, s.vT }, { s.uR, s.vB }, { s.uL, s.vB } };
        std::memcpy(uv, c, sizeof(c));
    }

    const float kPlainUV[4][2] = { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } };

    // One particle's values the corner placers read.
    struct QuadParticle
    {
        Vector3f position; // simulation space
        Vector3f world;    // P
        Vector3f velocity; // velocity + animated velocity, simulation space
        // Sizes before the screen limits. Pivot shifts and stretch length use these, so clamping
        // the quad does not move its pivot.
        float sizeX, sizeY;
        // Half extents after the limits, both zero once the particle's age reaches 100 percent.
        float hx, hy;
        Vector3f rotation; // x and y only with 3D rotation
    };

    // The job's constants the placers read.
    struct QuadFrame
    {
        const ParticleGeometryJobRecord* r;
        Basis inverseViewRotation;
        Basis scaledFrame;   // aligned quads: F
        Basis scaledView;    // diag(world scale) × inverse view rotation
        Basis particleToCameraRotation;
        // Read by FacingCameraPlacer, which builds a separate basis for each particle.
        Vector3f cameraPosition, cameraUp;
        Vector3f pivot;
        bool rotation3D;
    };

    // Corner offsets around P; `stretchSide` set by the stretched placer.
    struct Corners
    {
        // World positions with P already added, in order around the rim, so that 2 lies diagonally
        // opposite 0. The shared triangles (0, 1, 2) and (0, 2, 3) rely on this.
        Vector3f c[4];
        // Set by StretchedPlacer alone and read only in that mode; the other placers leave it
        // untouched.
        Vector3f side; // world-space side of a stretched quad
    };

    // Turns about z, then x, then y; the order matters, as rotations do not commute. Particles
    // have no z size here, so the pivot depth is measured in units of sizeX.
    Vector3f EdgeOffset(const QuadFrame& f, const QuadParticle& p, float ex, float ey)
    {
        Vector3f e(ex, ey, f.pivot.z * p.sizeX);
        if (f.rotation3D)
        {
            e = RotateZ(e, std::sin(p.rotation.z), std::cos(p.rotation.z));
            e = RotateX(e, std::sin(p.rotation.x), std::cos(p.rotation.x));
            return RotateY(e, std::sin(p.rotation.y), std::cos(p.rotation.y));
        }
        return e;
    }

    // Corners from the edges through frame F and rotation Q.
    void PlaceRotatedEdges(const QuadFrame& f, const Basis& frame, const QuadParticle& p, Corners& out)
    {
        // The pivot is a fraction of the size and is added before the rotation, so the quad turns
        // about P and not about its own centre. With pivot.x = 0.5, sizeX = 2 and hx = 1 the edges
        // lie at 0 and 2, which puts P on the left edge.
        const float px = f.pivot.x * p.sizeX, py = f.pivot.y * p.sizeY;
        const float left = px - p.hx, right = px + p.hx, top = py + p.hy, bottom = py - p.hy;
        const float ex[4] = { left, right, right, left }, ey[4] = { top, top, bottom, bottom };
        if (f.rotation3D)
        {
            for (int k = 0; k < 4; ++k)
                out.c[k] = p.world + frame * EdgeOffset(f, p, ex[k], ey[k]);
            return;
        }
        // With z rotation alone, one sine and cosine serve all four corners.
        const float s = std::sin(p.rotation.z), c = std::cos(p.rotation.z);
        const float depth = f.pivot.z * p.sizeX;
        for (int k = 0; k < 4; ++k)
            out.c[k] = p.world + frame * RotateZ(Vector3f(ex[k], ey[k], depth), s, c);
    }

    struct AlignedPlacer
    {
        void operator()(const QuadFrame& f, const QuadParticle& p, Corners& out) const { PlaceRotatedEdges(f, f.scaledFrame, p, out); }
    };

    struct FacingCameraPlacer
    {
        void operator()(const QuadFrame& f, const QuadParticle& p, Corners& out) const
        {
            // The view direction differs per particle, so quads off to the side turn towards the
            // camera point. The fallback covers a particle sitting on the camera.
            const Vector3f dir = SafeNormalize(p.world - f.cameraPosition, Vector3f(0, 0, 1));
            // The cross product vanishes when the particle lies straight along the camera's up
            // axis; a fixed right vector then stands in.
            const Vector3f right = SafeNormalize(Cross(f.cameraUp, dir), Vector3f(1, 0, 0));
            const Vector3f up = Cross(dir, right);
            PlaceRotatedEdges(f, Basis{ right, up, dir }, p, out);
        }
    };

    struct StretchedPlacer
    {
        void operator()(const QuadFrame& f, const QuadParticle& p, Corners& out) const
        {
            const ParticleGeometryJobRecord& r = *f.r;
            const ParticleRendererSettings& s = r.settings;
            // The work is done in camera space, where the eye is the origin and head and tail are
            // also rays from the eye.
            Vector3f head = r.viewMatrix.MultiplyPoint3(p.world);
            const Vector3f v = f.particleToCameraRotation * p.velocity - r.cameraVelocity * (s.cameraVelocityScale * r.worldScale.x);
            const float l2 = SqrMagnitude(v);
            // Zero marks a particle that hardly moves relative to the camera. It switches off both
            // the pivot shift and the size-based length, which need a direction.
            const float inv = l2 > kTiny ? 1.0f / std::sqrt(l2) : 0.0f;
            const bool moved = f.pivot.y != 0.0f && inv != 0.0f;
            if (moved)
                head = head + v * (f.pivot.y * p.sizeY * inv);
            // Multiplying v by k adds a length that grows with speed and one that depends on size
            // only. With |v| = 4, velocityScale 0.5, lengthScale 2, worldScale.x 1 and sizeY 1, k
            // is 0.5 + 2 × 0.25 = 1: the tail trails by 4, 2 from speed and 2 from size.
            const float k = s.velocityScale + s.lengthScale * r.worldScale.x * p.sizeY * inv;
            const Vector3f tail = head - v * k;
            // Normal of the plane through the eye, head and tail. Its x and y part, scaled to
            // length hx, gives the sideways direction that shows the streak's width to the camera.
            const Vector3f c = Cross(head, tail);
            const float c2 = c.x * c.x + c.y * c.y;
            Vector3f side(0, 0, 0);
            // Head and tail coincide or line up with the eye, so no sideways direction exists. The
            // side stays zero and the quad collapses to no width.
            if (c2 > kTiny)
            {
                const float n = p.hx / std::sqrt(c2);
                side = Vector3f(-c.x * n, -c.y * n, 0.0f);
            }
            // An unmoved head is still P, so the trip back through the inverse view matrix is
            // skipped.
            const Vector3f headWorld = moved ? r.inverseViewMatrix.MultiplyPoint3(head) : p.world;
            const Vector3f tailWorld = r.inverseViewMatrix.MultiplyPoint3(tail);
            const Vector3f w = f.scaledView * side;
            out.c[0] = headWorld + w;
            out.c[1] = tailWorld + w;
            out.c[2] = tailWorld - w;
            out.c[3] = headWorld - w;
            out.side = w;
        }
    };

    template<bool Upright>
    struct AxisPlacer
    {
        void operator()(const QuadFrame& f, const QuadParticle& p, Corners& out) const
        {
            const ParticleGeometryJobRecord& r = *f.r;
            // The extra eighth of a turn points o0 at a corner instead of along an axis. At
            // rotation 0 both factors are 0.7071, so o0 = 0.7071 × (hx·A + hy·B) and o1 = 0.7071 ×
            // (hy·B − hx·A). That factor stays in, so the final extents also depend on the lengths
            // of axisA and axisB. Corners 2 and 3 are the negatives of 0 and 1.
            const float phi = p.rotation.z + 0.78539816f;
            const float cp = std::cos(phi), sp = std::sin(phi);
            const Vector3f o0 = r.axisA * (p.hx * cp) + r.axisB * (p.hy * sp);
            const Vector3f o1 = r.axisB * (p.hy * cp) - r.axisA * (p.hx * sp);
            const float px = f.pivot.x * p.sizeX, py = f.pivot.y * p.sizeY, pz = f.pivot.z * p.sizeX;
            const float st = std::sin(p.rotation.z), ct = std::cos(p.rotation.z);
            // The upright pivot turns in its x, y plane as RotateZ does. The flat one keeps x and
            // turns y and z: at rotation 0 it is (px, pz, py).
            const Vector3f q = Upright ? Vector3f(px * ct + py * st, py * ct - px * st, pz) : Vector3f(px, pz * ct - py * st, py * ct + pz * st);
            out.c[0] = p.world + f.scaledView * (o0 + q);
            out.c[1] = p.world + f.scaledView * (o1 + q);
            out.c[2] = p.world + f.scaledView * (q - o0);
            out.c[3] = p.world + f.scaledView * (q - o1);
        }
    };

    // The fixed vertex of the quad modes without custom streams.
    struct FixedQuadVertex
    {
        Vector3f position;
        Vector3f normal;
        uint32_t color;
        float uv[2];
    };
    // Vertices are written through this struct straight into the buffer, so padding or a new field
    // would shift everything after it: 12 + 12 + 4 + 8 bytes.
    static_assert(sizeof(FixedQuadVertex) == 36, "fixed particle vertex");

    // Writes four vertices per particle in draw order, up to the padded count, so `out` needs room
    // for that many: 5 particles at 36 bytes take 8 × 4 × 36 = 1152 bytes. Placer sets only the
    // corner positions, and the side when stretched.
    template<class Placer>
    void Generate(uint8_t* out, const ParticleGeometryJobRecord& r, const ParticleStorage& st, const ParticleRenderValues& values, bool rotation3D)
    {
        const ParticleRendererSettings& s = r.settings;
        // The early return also protects `count - 1` in the loop, which would wrap round at zero.
        const size_t count = st.GetParticleCount();
        if (count == 0)
            return;
        const size_t padded = RoundUpToFour(count);
        QuadFrame f;
        f.r = &r;
        f.inverseViewRotation = RotationOf(r.inverseViewMatrix);
        f.scaledView = ScaledFrame(f.inverseViewRotation, r.worldScale);
        // Faces the camera plane unless the alignment asks for world or local axes.
        Basis frame = f.inverseViewRotation;
        if (s.renderAlignment == kParticleAlignToWorld)
            frame = Basis{ Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1) };
        else if (s.renderAlignment == kParticleAlignToLocal)
            frame = RotationOf(r.systemRotation);
        f.scaledFrame = ScaledFrame(frame, r.worldScale);
        f.particleToCameraRotation = RotationOf(r.particleToCamera);
        f.cameraPosition = r.inverseViewMatrix.GetPosition();
        f.cameraUp = r.inverseViewMatrix.GetAxis(1);
        f.pivot = s.pivot;
        f.rotation3D = rotation3D;
        const Basis toWorld = RotationOf(r.particleToWorld);
        const bool stretched = s.renderMode == kParticleRenderStretchedQuad;

        const bool frames = (r.flags & kParticleJobHasFrames) != 0 && values.frames != nullptr;
        // Bit 24 of the flags puts the sheet on UV set 0, bit 25 on set 1.
        const bool sheetSet0 = frames && (r.flags & (1u << kParticleJobUVChannelShift)) != 0;
        const bool sheetSet1 = frames && (r.flags & (2u << kParticleJobUVChannelShift)) != 0;
        const bool flip = (r.flags & kParticleJobRandomFlip) != 0;
        const float tilesX = float(r.tilesX());

        // Custom streams: one block per particle, completed per vertex.
        const bool custom = s.useCustomVertexStreams;
        const size_t blockSize = s.customBlockSize;
        std::vector<uint8_t> blocks;
        ParticleStreamSlots slots;
        if (custom)
        {
            // Blocks are indexed by particle, not by draw position, so sorting does not affect
            // where a particle's block lies.
            blocks.assign(blockSize * padded + 16, 0);
            ParticleStreamContext context;
            context.frameCount = r.frameCount;
            context.rotation3D = rotation3D;
            FillParticleStreamBlock(s.activeStreams, blocks.data(), blockSize, context, st, values, slots);
        }
        const size_t stride = s.vertexStride;

        for (size_t n = 0; n < padded; ++n)
        {
            // From here n is the draw position and i the particle; the storage and value arrays
            // are indexed by i. Padding quads repeat the last particle drawn.
            const size_t i = n < count ? values.ParticleAt(n) : values.ParticleAt(count - 1);
            QuadParticle p;
            p.position = Vector3f(st.position[0][i], st.position[1][i], st.position[2][i]);
            p.velocity = Vector3f(st.velocity[0][i] + st.animatedVelocity[0][i], st.velocity[1][i] + st.animatedVelocity[1][i],
                st.velocity[2][i] + st.animatedVelocity[2][i]);
            p.sizeX = values.sizeX[i];
            p.sizeY = values.sizeY[i];
            p.rotation = Vector3f(rotation3D ? st.rotation[0][i] : 0.0f, rotation3D ? st.rotation[1][i] : 0.0f, st.rotation[2][i]);
            p.world = r.particleToWorld.MultiplyPoint3(p.position);
            // One row of a matrix is enough for the depth, which the size limits below scale with.
            const float d = r.depthRow[0] * p.position.x + r.depthRow[1] * p.position.y + r.depthRow[2] * p.position.z + r.depthRow[3];

            // The larger side clamped between the limits; the quad keeps its proportions.
            const float m = std::max(std::max(p.sizeX, p.sizeY), 1e-6f);
            // The limits are full sizes and h is half of one. For a 2 × 1 particle with lo = 0.1
            // and hi = 1, h goes from 1 to 0.5, the scale is 0.25, and the quad becomes 1 × 0.5. A
            // negative lo gives h = 0 and hides the quad; a negative hi sets no upper limit.
            const float lo = r.orthographicMin + r.perspectiveMinFactor * d;
            float h = lo >= 0.0f ? std::max(m, lo) * 0.5f : 0.0f;
            const float hi = r.orthographicMax + r.perspectiveMaxFactor * d;
            h = hi >= 0.0f ? std::min(h, hi * 0.5f) : h;
            // An expired particle still writes its four vertices, with no extent, so later quads
            // keep their place.
            const float scale = st.agePercent[i] >= 100.0f ? 0.0f : h / m;
            p.hx = p.sizeX * scale;
            p.hy = p.sizeY * scale;

            float uv0[4][2], uv1[4][2];
            std::memcpy(uv0, kPlainUV, sizeof(uv0));
            std::memcpy(uv1, kPlainUV, sizeof(uv1));
            if (frames)
            {
                // The stored frame is a fraction of the sheet: 0.5 of 8 frames is frame 4.
                const float fr = values.frames[i] * r.frameCount;
                if (sheetSet0)
                    SheetCorners(SheetFrame(fr, tilesX, r.invTilesX, r.invTilesY), uv0);
                // The second set holds the frame after the current one. The fixed vertex has a
                // single UV set, so this applies to custom streams only.
                if (custom && sheetSet1)
                    SheetCorners(SheetFrame(std::floor(fr) + 1.0f, tilesX, r.invTilesX, r.invTilesY), uv1);
            }
            if (flip && !custom)
            {
                const bool fu = r.flipU > ParticleRandom(st.randomSeed[i], kFlipUStream);
                const bool fv = r.flipV > ParticleRandom(st.randomSeed[i], kFlipVStream);
                // Exchanges whole UV pairs between corners, so a flip stays inside the sheet tile
                // the particle shows. U swaps left with right, V top with bottom, and both
                // together turn the picture half round.
                auto swapCorners = [&](int a, int b) {
                    std::swap(uv0[a][0], uv0[b][0]);
                    std::swap(uv0[a][1], uv0[b][1]);
                };
                if (fu)
                    swapCorners(0, 1), swapCorners(2, 3);
                if (fv)
                    swapCorners(0, 3), swapCorners(1, 2);
            }

            Corners corners;
            Placer()(f, p, corners);

            Vector3f normals[4];
            if (stretched)
            {
                // Corners 0 and 1 lie on the positive side of the streak and 2 and 3 on the
                // negative, so normals bend across its width and not along it.
                const Vector3f side = SafeNormalize(corners.side, Vector3f(0, 0, 0));
                normals[0] = normals[1] = r.normalOffset + side * r.normalRadialFactor;
                normals[2] = normals[3] = r.normalOffset - side * r.normalRadialFactor;
            }
            else
            {
                // Normals lean outwards from P, and opposite corners get opposite leans. A corner
                // lying on P adds nothing, which leaves normalOffset alone.
                const Vector3f a = SafeNormalize(corners.c[0] - p.world, Vector3f(0, 0, 0)) * r.normalRadialFactor;
                const Vector3f b = SafeNormalize(corners.c[1] - p.world, Vector3f(0, 0, 0)) * r.normalRadialFactor;
                normals[0] = r.normalOffset + a;
                normals[1] = r.normalOffset + b;
                normals[2] = r.normalOffset - a;
                normals[3] = r.normalOffset - b;
            }
            const uint32_t color = values.colors[i];

            if (!custom)
            {
                FixedQuadVertex* v = reinterpret_cast<FixedQuadVertex*>(out);
                for (int k = 0; k < 4; ++k)
                {
                    v[k].position = corners.c[k];
                    v[k].normal = normals[k];
                    v[k].color = color;
                    v[k].uv[0] = uv0[k][0];
                    v[k].uv[1] = uv0[k][1];
                }
                out += 4 * sizeof(FixedQuadVertex);
                continue;
            }

            // The values that depend on this particle's placement go into its block first; the
            // corner loop then copies the block into each vertex.
            uint8_t* block = blocks.data() + i * blockSize;
            if (slots.Has(kParticleStreamVelocity) || slots.Has(kParticleStreamSpeed))
            {
                // Rotation and scale only, as a velocity must not pick up the system's position.
                // Speed is therefore measured in world space too.
                const Vector3f wv = toWorld * p.velocity;
                if (slots.Has(kParticleStreamVelocity))
                    std::memcpy(block + slots.offset[kParticleStreamVelocity], &wv, 12);
                if (slots.Has(kParticleStreamSpeed))
                {
                    const float speed = Magnitude(wv);
                    std::memcpy(block + slots.offset[kParticleStreamSpeed], &speed, 4);
                }
            }
            if (slots.Has(kParticleStreamCenter))
                std::memcpy(block + slots.offset[kParticleStreamCenter], &p.world, 12);
            // Points from corner 0 to corner 1: along the top edge, or from head to tail when
            // stretched. It stays zero if those corners coincide.
            float tangent[4] = { 0, 0, 0, -1 };
            if (slots.Has(kParticleStreamTangent))
            {
                const Vector3f t = SafeNormalize(corners.c[1] - corners.c[0], Vector3f(0, 0, 0));
                tangent[0] = t.x, tangent[1] = t.y, tangent[2] = t.z;
            }
            for (int k = 0; k < 4; ++k)
            {
                // The order is position, normal, colour, block, tangent, with absent streams
                // taking no space. vertexStride must equal the sum: with all of them and an 8-byte
                // block, 12 + 12 + 4 + 8 + 16 = 52.
                uint8_t* v = out;
                std::memcpy(v, &corners.c[k], 12);
                v += 12;
                if (slots.Has(kParticleStreamNormal))
                {
                    std::memcpy(v, &normals[k], 12);
                    v += 12;
                }
                if (slots.Has(kParticleStreamColor))
                {
                    std::memcpy(v, &color, 4);
                    v += 4;
                }
                // Per-corner values overwrite those of the previous corner in the shared block, so
                // they must be written before the block is copied out.
                if (slots.Has(kParticleStreamUVSet0))
                    std::memcpy(block + slots.offset[kParticleStreamUVSet0], uv0[k], 8);
                if (slots.Has(kParticleStreamUVSet1))
                    std::memcpy(block + slots.offset[kParticleStreamUVSet1], uv1[k], 8);
                if (slots.Has(kParticleStreamCornerIndex))
                {
                    const float corner = float(k);
                    std::memcpy(block + slots.offset[kParticleStreamCornerIndex], &corner, 4);
                }
                std::memcpy(v, block, blockSize);
                v += blockSize;
                if (slots.Has(kParticleStreamTangent))
                    std::memcpy(v, tangent, 16);
                out += stride;
            }
        }
    }
}

// Chooses the placer once for the whole job, so the particle loop has no branch on corner
// placement.
void GenerateParticleQuads(uint8_t* out, const ParticleGeometryJobRecord& r, const ParticleStorage& st, const ParticleRenderValues& values)
{
    const bool rotation3D = st.Has3DRotation();
    switch (r.settings.renderMode)
    {
    case kParticleRenderFacingQuad:
        if (r.settings.renderAlignment == kParticleFaceCameraPosition)
            Generate<FacingCameraPlacer>(out, r, st, values, rotation3D);
        else
            Generate<AlignedPlacer>(out, r, st, values, rotation3D);
        return;
    case kParticleRenderStretchedQuad:
        // Stretched quads take their direction from velocity and use no rotation angles; the two
        // axis modes below use z alone. Passing false also tells the stream block that there is no
        // 3D rotation.
        Generate<StretchedPlacer>(out, r, st, values, false);
        return;
    case kParticleRenderFlatQuad:
        Generate<AxisPlacer<false>>(out, r, st, values, false);
        return;
    case kParticleRenderUprightQuad:
        Generate<AxisPlacer<true>>(out, r, st, values, false);
        return;
    // Other render modes leave `out` untouched.
    default:
        return;
    }
}
