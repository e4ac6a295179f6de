/*
 * Transforms a run of sprite vertices into tightly packed output records. TransformSpriteVertices
 * tests whether the source matches the 20-byte sprite layout and sends everything else to
 * TransformSpriteVerticesGeneral; both first fold the matrix and flags into one Frame, so the
 * vertex loops only multiply and copy. Both paths write the same field order: position, normal,
 * colour, extra words, zero texture coordinate, tangent, with absent fields taking no space.
 * SpriteVertexOutputSize adds up the same fields, so a field added to one has to be added to the
 * others. The destination needs room for that size times the vertex count.
 */
#include "Runtime/Sprites/SpriteVertices.h"

#include <cstring>

namespace
{
    // Constants for one call, the same for every vertex. Only `pos` carries the flips; `n`, `m`
    // and the generated vectors come from the unflipped matrix.
    struct Frame
    {
        float pos[16];   // flipped copy: positions only
        float n[9];      // normal matrix, column-major 3 x 3
        float m[9];      // unflipped upper-left 3 x 3
        float genNormal[3];
        float genTangent[4];
        uint32_t color;
        uint32_t flags;
    };

    Frame MakeFrame(const Matrix4x4f& matrix, uint64_t flagsAndColor)
    {
        Frame f;
        f.flags = uint32_t(flagsAndColor);
        f.color = uint32_t(flagsAndColor >> 32);
        const float* d = matrix.m_Data;
        std::memcpy(f.pos, d, sizeof(f.pos));
        // Negating a matrix column equals negating that input coordinate before the transform. The
        // translation column stays as it is, so the mirror is about the sprite's own origin: with
        // scale 2 and translation 5, x = 3 gives 11 unflipped and -1 flipped.
        const float sx = (f.flags & kSpriteVertexFlipX) ? -1.0f : 1.0f, sy = (f.flags & kSpriteVertexFlipY) ? -1.0f : 1.0f;
        for (int r = 0; r < 4; ++r)
        {
            f.pos[r] *= sx;
            f.pos[4 + r] *= sy;
        }
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                f.m[c * 3 + r] = d[c * 4 + r];
        // Without the inverse-transpose flag, normals use the plain upper-left 3 x 3. Nothing here
        // normalizes, so any scale in the matrix shows in their length.
        std::memcpy(f.n, f.m, sizeof(f.n));
        if (f.flags & kSpriteVertexInverseTransposeNormals)
        {
            // Inverse transpose = cofactor matrix / determinant.
            const float* a = f.m;
            auto A = [&](int r, int c) { return a[c * 3 + r]; };
            float cof[9];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                {
                    // Taking the next two indices cyclically builds the cofactor's sign in. For r
                    // = 0, c = 1 the product is A(1,2) * A(2,0) - A(1,0) * A(2,2), already the
                    // negated minor.
                    const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
                    cof[c * 3 + r] = A(r1, c1) * A(r2, c2) - A(r1, c2) * A(r2, c1);
                }
            // Expansion along row 0, reusing its three cofactors. A scale of (2, 1, 1) gives
            // cofactors (1, 2, 2) on the diagonal and determinant 2, so normals are scaled by
            // (0.5, 1, 1).
            const float det = A(0, 0) * cof[0] + A(0, 1) * cof[3] + A(0, 2) * cof[6];
            // A determinant of zero yields zero normals instead of a division by zero.
            const float inv = det != 0.0f ? 1.0f / det : 0.0f;
            for (int i = 0; i < 9; ++i)
                f.n[i] = cof[i] * inv;
        }
        // The generated normal is (0, 0, z) through the normal matrix, which is just its third
        // column times z. The tangent is the x axis through `m`, and its fourth component repeats
        // the sign of z.
        const float z = (f.flags & kSpriteVertexNegativeZ) ? -1.0f : 1.0f;
        f.genNormal[0] = f.n[6] * z;
        f.genNormal[1] = f.n[7] * z;
        f.genNormal[2] = f.n[8] * z;
        f.genTangent[0] = f.m[0];
        f.genTangent[1] = f.m[1];
        f.genTangent[2] = f.m[2];
        f.genTangent[3] = z;
        return f;
    }

    // Treats the point's w as 1 and ignores the matrix's fourth row. `out` must not overlap `p`,
    // whose components are read again after out[0] is written.
    inline void Point(const float* m, const float* p, float* out)
    {
        out[0] = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
        out[1] = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
        out[2] = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
    }

    inline void Vector3(const float* m, const float* v, float* out)
    {
        out[0] = m[0] * v[0] + m[3] * v[1] + m[6] * v[2];
        out[1] = m[1] * v[0] + m[4] * v[1] + m[7] * v[2];
        out[2] = m[2] * v[0] + m[5] * v[1] + m[8] * v[2];
    }

    // Copies bytewise, so `dst` needs no alignment, and returns the position for the next field.
    template<class T>
    inline uint8_t* Put(uint8_t* dst, const T* data, size_t bytes)
    {
        std::memcpy(dst, data, bytes);
        return dst + bytes;
    }

    // One of the eight variants: which steps exist is fixed per instance.
    template<bool kNormal, bool kTangent, bool kOptions>
    void TransformVariant(uint8_t* dst, const Frame& f, uint32_t count, const SpriteVertexSource& s)
    {
        const uint8_t* src = s.vertices;
        const uint8_t* extra = s.extra;
        const size_t extraBytes = size_t(s.extraWords) * 4;
        for (uint32_t i = 0; i < count; ++i, src += s.stride)
        {
            float p[3], out[3];
            std::memcpy(p, src, sizeof(p));
            Point(f.pos, p, out);
            dst = Put(dst, out, 12);
            // A normal in the source wins over the generate flag, so a vertex never gets two. The
            // tangent below follows the same rule.
            if constexpr (kNormal)
            {
                float nrm[3], n[3];
                std::memcpy(nrm, src + s.normalOffset, sizeof(nrm));
                Vector3(f.n, nrm, n);
                dst = Put(dst, n, 12);
            }
            else if constexpr (kOptions)
            {
                if (f.flags & kSpriteVertexGenerateNormal)
                    dst = Put(dst, f.genNormal, 12);
            }
            if constexpr (kOptions)
            {
                if (f.flags & kSpriteVertexColor)
                    dst = Put(dst, &f.color, 4);
            }
            // Tested at run time because extra data is not one of the variant's parameters. It
            // advances by its own stride, so it may be interleaved with the positions or be a
            // separate array.
            if (extra != nullptr && extraBytes != 0)
            {
                dst = Put(dst, extra, extraBytes);
                extra += s.extraStride;
            }
            if constexpr (kOptions)
            {
                if (f.flags & kSpriteVertexZeroTexCoord)
                {
                    std::memset(dst, 0, 8);
                    dst += 8;
                }
            }
            if constexpr (kTangent)
            {
                float t[4], o[4];
                std::memcpy(t, src + s.tangentOffset, sizeof(t));
                Vector3(f.m, t, o);
                // Vector3 fills three components; the fourth passes through untransformed.
                o[3] = t[3];
                dst = Put(dst, o, 16);
            }
            else if constexpr (kOptions)
            {
                if (f.flags & kSpriteVertexGenerateTangent)
                    dst = Put(dst, f.genTangent, 16);
            }
        }
    }

    // The sprite layout: position and one texture coordinate (20 bytes), colour
    // always, optional generated normal and tangent; fixed-size records so every
    // vertex is a handful of plain stores.
    template<bool kNormal, bool kTangent, bool kUV>
    void TransformSprite20(uint8_t* dst, const Frame& f, uint32_t count, const SpriteVertexSource& s)
    {
        // Offsets within one output record. With everything on they are normal 12, colour 24,
        // texture coordinate 28, tangent 36, size 52; with everything off, colour is at 12 and the
        // size is 16.
        constexpr size_t kNormalAt = 12, kColorAt = kNormalAt + (kNormal ? 12 : 0), kUVAt = kColorAt + 4;
        constexpr size_t kTangentAt = kUVAt + (kUV ? 8 : 0), kSize = kTangentAt + (kTangent ? 16 : 0);
        // Local copies, since a store through the byte pointer `dst` could alias the Frame and
        // force reloads for every vertex.
        const float m0 = f.pos[0], m1 = f.pos[1], m2 = f.pos[2], m4 = f.pos[4], m5 = f.pos[5], m6 = f.pos[6];
        const float m8 = f.pos[8], m9 = f.pos[9], m10 = f.pos[10], m12 = f.pos[12], m13 = f.pos[13], m14 = f.pos[14];
        // The generated normal and the colour are the same for every vertex: one block.
        uint8_t constant[16];
        // The order matters: without a normal, the colour overwrites the first four bytes, which
        // are then the only ones used.
        std::memcpy(constant, f.genNormal, 12);
        std::memcpy(constant + (kNormal ? 12 : 0), &f.color, 4);
        const uint8_t* src = s.vertices;
        for (uint32_t i = 0; i < count; ++i, src += 20, dst += kSize)
        {
            float p[3];
            std::memcpy(p, src, 12);
            const float out[3] = { m0 * p[0] + m4 * p[1] + m8 * p[2] + m12, m1 * p[0] + m5 * p[1] + m9 * p[2] + m13,
                m2 * p[0] + m6 * p[1] + m10 * p[2] + m14 };
            std::memcpy(dst, out, 12);
            // Normal and colour are adjacent, so a single 16-byte copy writes both.
            if constexpr (kNormal)
                std::memcpy(dst + kNormalAt, constant, 16);
            else
                std::memcpy(dst + kColorAt, constant, 4);
            if constexpr (kUV)
                std::memcpy(dst + kUVAt, src + 12, 8);
            if constexpr (kTangent)
                std::memcpy(dst + kTangentAt, f.genTangent, 16);
        }
    }

    // Turns the run-time flags into template arguments. The tangent is tested first and brings the
    // normal with it, which relies on the caller having excluded a tangent without a normal.
    template<bool kUV>
    void TransformSprite20For(uint8_t* dst, const Frame& f, uint32_t count, const SpriteVertexSource& s)
    {
        if (f.flags & kSpriteVertexGenerateTangent)
            TransformSprite20<true, true, kUV>(dst, f, count, s);
        else if (f.flags & kSpriteVertexGenerateNormal)
            TransformSprite20<true, false, kUV>(dst, f, count, s);
        else
            TransformSprite20<false, false, kUV>(dst, f, count, s);
    }
}

// A field counts once whether it comes from the source or is generated, and extra words count only
// with a non-null pointer. Two extra words, colour, and generated normal and tangent give 12 + 8 +
// 12 + 4 + 16 = 52.
uint32_t SpriteVertexOutputSize(const SpriteVertexSource& s, uint32_t flags)
{
    uint32_t size = 12 + s.extraWords * 4 * (s.extra != nullptr ? 1 : 0);
    if (s.normalOffset >= 0 || (flags & kSpriteVertexGenerateNormal))
        size += 12;
    if (flags & kSpriteVertexColor)
        size += 4;
    if (flags & kSpriteVertexZeroTexCoord)
        size += 8;
    if (s.tangentOffset >= 0 || (flags & kSpriteVertexGenerateTangent))
        size += 16;
    return size;
}

void TransformSpriteVerticesGeneral(uint8_t* dst, const Matrix4x4f& matrix, uint32_t count, const SpriteVertexSource& s, uint64_t flagsAndColor)
{
    if (count == 0)
        return;
    const Frame f = MakeFrame(matrix, flagsAndColor);
    const bool normal = s.normalOffset >= 0, tangent = s.tangentOffset >= 0;
    // The low four flags are the ones that can add output fields. The higher ones only change
    // values inside the Frame, so they need no options variant.
    const bool options = (f.flags & 0x0F) != 0;
    // One bit per template argument: a source normal plus a colour gives 1 | 4 = 5.
    const int variant = (normal ? 1 : 0) | (tangent ? 2 : 0) | (options ? 4 : 0);
    switch (variant)
    {
        case 0: TransformVariant<false, false, false>(dst, f, count, s); break;
        case 1: TransformVariant<true, false, false>(dst, f, count, s); break;
        case 2: TransformVariant<false, true, false>(dst, f, count, s); break;
        case 3: TransformVariant<true, true, false>(dst, f, count, s); break;
        case 4: TransformVariant<false, false, true>(dst, f, count, s); break;
        case 5: TransformVariant<true, false, true>(dst, f, count, s); break;
        case 6: TransformVariant<false, true, true>(dst, f, count, s); break;
        default: TransformVariant<true, true, true>(dst, f, count, s); break;
    }
}

void TransformSpriteVertices(uint8_t* dst, const Matrix4x4f& matrix, uint32_t count, const SpriteVertexSource& s, uint64_t flagsAndColor)
{
    const uint32_t flags = uint32_t(flagsAndColor);
    // Accepts only what the fixed records can express: no source normal or tangent, and extra data
    // either absent or exactly the eight bytes after each position. Flips and inverse-transpose
    // normals need no test because MakeFrame has already absorbed them.
    const bool spriteLayout = (flags & (kSpriteVertexColor | kSpriteVertexNegativeZ)) == (kSpriteVertexColor | kSpriteVertexNegativeZ) &&
                              (flags & kSpriteVertexZeroTexCoord) == 0 && s.normalOffset < 0 && s.tangentOffset < 0 && s.stride == 20 &&
                              (s.extra == nullptr || (s.extra == s.vertices + 12 && s.extraWords == 2 && s.extraStride == 20)) &&
                              !((flags & kSpriteVertexGenerateTangent) && !(flags & kSpriteVertexGenerateNormal));
    if (!spriteLayout || count == 0)
    {
        TransformSpriteVerticesGeneral(dst, matrix, count, s, flagsAndColor);
        return;
    }
    const Frame f = MakeFrame(matrix, flagsAndColor);
    // A non-null `extra` has passed the layout test, so it is the interleaved texture coordinate
    // and can be read at source offset 12.
    if (s.extra != nullptr)
        TransformSprite20For<true>(dst, f, count, s);
    else
        TransformSprite20For<false>(dst, f, count, s);
}
