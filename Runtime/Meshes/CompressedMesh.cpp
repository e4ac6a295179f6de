/*
 * Converts mesh geometry and rotation curves to packed bit vectors and back. Compress reads each
 * mesh channel as floats and quantises it; Decompress first has IsValid check that all counts
 * agree, then sizes the mesh and unpacks into its vertex streams. Several values are left out and
 * rebuilt: the z of a direction, the fourth skin weight, and out slopes that equal the in slopes.
 * The skin stream has no per-vertex counts, so Compress, SkinFits and Decompress must agree
 * exactly on where a vertex ends. Rotation curves follow the same pattern with their own pair of
 * functions.
 */
#include "Runtime/Meshes/CompressedMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
    // Triangles of a stored compressed mesh beyond this are refused, not allocated.
    constexpr uint32_t kMaxStoredIndices = 1u << 26;

    // Rebuilds a unit vector from x, y and the side of z. Quantising can push x and y outside the
    // unit circle: (0.8, 0.61) gives s = -0.0121, so the pair is divided by its length 1.006 and
    // becomes about (0.795, 0.606, 0).
    Vector3f UnpackDirection(float x, float y, bool positiveZ)
    {
        float s = 1.0f - x * x - y * y;
        Vector3f v;
        if (s >= 0)
            v = Vector3f(x, y, std::sqrt(s));
        else
        {
            float m = std::sqrt(x * x + y * y);
            // A NaN input fails both comparisons and comes out as the zero vector.
            v = m > 0 ? Vector3f(x / m, y / m, 0) : Vector3f(0, 0, 0);
        }
        if (!positiveZ)
            v.z = -v.z;
        return v;
    }
}

bool GetMeshCompressionBits(int level, MeshCompressionBits& bits)
{
    // Each row is in the field order of MeshCompressionBits: positions, normals, uvs, colors.
    static const MeshCompressionBits kLevels[3] = { { 20, 8, 16, 8 }, { 16, 8, 10, 6 }, { 10, 6, 8, 4 } };
    if (level < 1 || level > 3)
        return false;
    bits = kLevels[level - 1];
    return true;
}

// Each channel has four bits in m_UVInfo: bit 2 marks it present and the low two bits hold its
// dimension less one. 0x65 means two floats in channel 0 and three in channel 1. Entries of
// dimensions for absent channels are not written, so callers pass a zeroed array.
uint32_t CompressedMesh::UVChannelMask(uint32_t v, int* dimensions) const
{
    uint32_t mask = 0;
    if (m_UVInfo != 0)
    {
        for (int k = 0; k < 4; ++k)
        {
            uint32_t group = (m_UVInfo >> (4 * k)) & 0xF;
            if (group & 4)
            {
                mask |= 1u << (kChannelTexCoord0 + k);
                dimensions[k] = int(group % 4) + 1;
            }
        }
    }
    else if (m_UV.m_NumItems != 0)
    {
        mask |= 1u << kChannelTexCoord0;
        dimensions[0] = 2;
        // Without m_UVInfo the item count decides: for 100 vertices, 400 values mean two channels
        // of two floats, and other non-zero counts mean one. The product is taken in 64 bits so it
        // cannot wrap.
        if (uint64_t(m_UV.m_NumItems) == uint64_t(v) * 4)
        {
            mask |= 1u << kChannelTexCoord1;
            dimensions[1] = 2;
        }
    }
    return mask;
}

// Weights are counted in 31sts. A vertex ends when its sum reaches 31 or after its third weight;
// in the latter case the fourth weight is implied but still uses a bone index. Weights 20, 11, 10,
// 10, 5 thus describe two vertices and need six bone indices.
bool CompressedMesh::SkinFits(uint32_t vertexCount) const
{
    if (m_Weights.m_NumItems == 0)
        return true;
    std::vector<uint32_t> weights(m_Weights.m_NumItems);
    m_Weights.UnpackInts(weights.data());
    uint64_t vertex = 0, bones = 0;
    uint32_t slot = 0, sum = 0;
    for (uint32_t w : weights)
    {
        if (vertex >= vertexCount)
            return false;
        ++bones;
        sum += w;
        if (sum >= 31)
            vertex++, slot = 0, sum = 0;
        else if (slot == 2)
            ++bones, vertex++, slot = 0, sum = 0;
        else
            ++slot;
    }
    return bones <= m_BoneIndices.m_NumItems;
}

bool CompressedMesh::IsValid() const
{
    // Consistency comes first because the later tests, and the unpacking in SkinFits, rely on the
    // item counts.
    for (const PackedBitVector* p : { &m_Vertices, &m_UV, &m_Normals, &m_NormalSigns, &m_Tangents, &m_TangentSigns, &m_FloatColors,
             &m_Weights, &m_BoneIndices, &m_Triangles })
        if (!p->IsConsistent())
            return false;
    if (m_Vertices.m_NumItems % 3 != 0)
        return false;
    uint64_t v = m_Vertices.m_NumItems / 3;
    if (v > kMaxMeshVertices || m_Triangles.m_NumItems > kMaxStoredIndices)
        return false;
    // A normal stores x, y and one sign for z; a tangent stores x, y and two signs, for z and w.
    if (m_Normals.m_NumItems && (m_Normals.m_NumItems != 2 * v || m_NormalSigns.m_NumItems != v))
        return false;
    if (m_Tangents.m_NumItems && (m_Tangents.m_NumItems != 2 * v || m_TangentSigns.m_NumItems != 2 * v))
        return false;
    if (m_FloatColors.m_NumItems && m_FloatColors.m_NumItems != 4 * v)
        return false;
    int dimensions[4] = {};
    uint32_t uvMask = UVChannelMask(uint32_t(v), dimensions);
    uint64_t uvValues = 0;
    for (int k = 0; k < 4; ++k)
        if (uvMask & (1u << (kChannelTexCoord0 + k)))
            uvValues += uint64_t(dimensions[k]) * v;
    // Surplus UV values are accepted and stay unread; only a shortage is refused, as Decompress
    // would read past the end.
    if (uvValues > m_UV.m_NumItems)
        return false;
    return SkinFits(uint32_t(v));
}

// A channel the mesh lacks leaves its bit vector as it was, so this expects a newly constructed
// object.
void CompressedMesh::Compress(const Mesh& mesh, const MeshCompressionBits& bits)
{
    uint32_t v = mesh.GetVertexCount();
    const VertexData& data = mesh.GetVertexData();
    std::vector<float> floats;
    // Every call refills the one floats buffer, so a channel must be packed or copied before the
    // next is fetched.
    auto channelFloats = [&](int channel, int dimension) {
        floats.assign(size_t(v) * dimension, 0.0f);
        mesh.GetChannelAsFloats(channel, dimension, floats.data());
    };
    if (data.HasChannel(kChannelVertex))
    {
        channelFloats(kChannelVertex, 3);
        m_Vertices.PackFloats(floats.data(), 3, 12, v, bits.positions, false);
    }
    const SharedMeshData& shared = mesh.GetSharedMeshData();
    m_Triangles.PackInts(shared.GetIndices(), shared.GetIndexCount());

    std::vector<float> uvs;
    m_UVInfo = 0;
    for (int k = 0; k < 4; ++k)
    {
        int c = kChannelTexCoord0 + k;
        if (!data.HasChannel(c))
            continue;
        int d = std::min<int>(data.GetChannel(c).dimension, 4);
        // Two floats in channel 0 give 5, and three in channel 1 give 6 shifted to 0x60. Bit 2
        // keeps a one-float channel distinct from an absent one.
        m_UVInfo |= uint32_t((d - 1) | 4) << (4 * k);
        channelFloats(c, d);
        // Channels are laid end to end, not interleaved by vertex; Decompress finds each one by a
        // running offset.
        uvs.insert(uvs.end(), floats.begin(), floats.end());
    }
    if (!uvs.empty())
        m_UV.PackFloats(uvs.data(), int(uvs.size()), 0, 1, bits.uvs, true);

    // Keeps x, y and the sign of z, so the source vectors must have unit length for z to be
    // recovered. For four-float tangents the sign of w follows that of z, and w returns as 1 or
    // -1.
    auto packDirections = [&](int channel, int dimension, PackedBitVector& xy, PackedBitVector& signs) {
        channelFloats(channel, dimension);
        std::vector<float> pairs(size_t(v) * 2);
        std::vector<uint32_t> signBits;
        for (uint32_t i = 0; i < v; ++i)
        {
            const float* f = &floats[size_t(i) * dimension];
            pairs[2 * i] = f[0];
            pairs[2 * i + 1] = f[1];
            signBits.push_back(f[2] > 0 ? 1 : 0);
            if (dimension == 4)
                signBits.push_back(f[3] > 0 ? 1 : 0);
        }
        xy.PackFloats(pairs.data(), 2, 8, v, bits.normals, false);
        signs.PackInts(signBits.data(), uint32_t(signBits.size()));
    };
    if (data.HasChannel(kChannelNormal))
        packDirections(kChannelNormal, 3, m_Normals, m_NormalSigns);
    if (data.HasChannel(kChannelTangent))
        packDirections(kChannelTangent, 4, m_Tangents, m_TangentSigns);
    if (data.HasChannel(kChannelColor))
    {
        channelFloats(kChannelColor, 4);
        m_FloatColors.PackFloats(floats.data(), 4, 16, v, bits.colors, false);
    }
    if (!shared.m_Skin.empty())
    {
        std::vector<uint32_t> weights, bones;
        for (const BoneInfluence& b : shared.m_Skin)
        {
            // The highest slot with a non-zero weight, so zeros between used slots are still
            // written and keep their bone index.
            int last = b.weight[3] != 0 ? 3 : b.weight[2] != 0 ? 2 : b.weight[1] != 0 ? 1 : 0;
            uint32_t sum = 0;
            // At most three weights are written, and none after the sum reaches 31, because the
            // reader starts a new vertex there.
            for (int l = 0; l <= 2 && l <= last && sum <= 30; ++l)
            {
                uint32_t q = uint32_t(std::clamp(b.weight[l], 0.0f, 1.0f) * 31.0f);
                weights.push_back(q);
                bones.push_back(uint32_t(b.boneIndex[l]));
                sum += q;
            }
            // The fourth weight is not stored, being 31 less the sum: 0.4, 0.3, 0.2, 0.1 pack as
            // 12, 9, 6 and leave 4. Its bone index is still needed.
            if (last == 3 && sum <= 30)
                bones.push_back(uint32_t(b.boneIndex[3]));
            // Truncation can leave the sum short, and the reader would then carry on into the next
            // vertex's weights. The last weight takes the remainder: 0.5, 0.3, 0.2 give 15, 9, 6
            // and become 15, 9, 7. A vertex with no weights ends up fully bound to its first bone.
            if (last <= 2 && sum <= 30)
                weights.back() += 31 - sum;
        }
        m_Weights.PackInts(weights.data(), uint32_t(weights.size()));
        m_BoneIndices.PackInts(bones.data(), uint32_t(bones.size()));
    }
}

bool CompressedMesh::Decompress(Mesh& mesh) const
{
    if (!IsValid())
    {
        DebugLogMessage("Corrupt compressed mesh", 0, "", 0, kLogModeError, mesh.GetInstanceID());
        return false;
    }
    uint32_t v = m_Vertices.m_NumItems / 3;
    SharedMeshData& shared = mesh.GetWritableSharedMeshData();
    // Indices take two bytes each, and the buffer must have its full size before UnpackInts writes
    // to it.
    shared.m_IndexBuffer.resize_initialized(size_t(m_Triangles.m_NumItems) * 2);
    m_Triangles.UnpackInts(shared.GetIndices());

    VertexChannelFormats formats = kDefaultChannelFormats;
    uint32_t channels = 0;
    if (m_Vertices.m_NumItems)
        channels |= 1u << kChannelVertex;
    if (m_Normals.m_NumItems)
        channels |= 1u << kChannelNormal;
    int dimensions[4] = {};
    uint32_t uvMask = UVChannelMask(v, dimensions);
    channels |= uvMask;
    for (int k = 0; k < 4; ++k)
        if (uvMask & (1u << (kChannelTexCoord0 + k)))
            formats.entry[kChannelTexCoord0 + k] = MakeChannelFormat(kChannelFormatFloat, dimensions[k]);
    if (m_Tangents.m_NumItems)
        channels |= 1u << kChannelTangent;
    // Colours whose packed range lies within 0 to 1 fit the default format and are written as
    // bytes; a wider range needs four floats per vertex. A NaN start or range fails the test and
    // selects floats.
    bool byteColors = m_FloatColors.m_Start >= 0 && m_FloatColors.m_Start + m_FloatColors.m_Range <= 1;
    if (m_FloatColors.m_NumItems)
    {
        channels |= 1u << kChannelColor;
        if (!byteColors)
            formats.entry[kChannelColor] = MakeChannelFormat(kChannelFormatFloat, 4);
    }
    if (!mesh.ResizeVertices(v, channels, channels, mesh.GetStreamsLayout(), formats))
    {
        DebugLogMessage("Corrupt compressed mesh", 0, "", 0, kLogModeError, mesh.GetInstanceID());
        return false;
    }
    // Colours are about to be written in their packed component order, so a device-order flag from
    // the mesh's former contents must not remain.
    mesh.SetDirtyFlags(mesh.GetDirtyFlags() & ~kMeshColorsInDeviceOrder);
    VertexData& data = shared.m_VertexData;
    // Iterators point into the vertex storage, so they are made only after ResizeVertices has laid
    // it out.
    auto iterator = [&](int c) { return data.MakeStrideIterator(c); };

    if (m_Vertices.m_NumItems)
    {
        StrideIterator it = iterator(kChannelVertex);
        m_Vertices.UnpackFloats(reinterpret_cast<float*>(it.pointer), 3, it.stride, 0, v);
    }
    // With 100 vertices and channels of two and three floats, the second channel starts at value
    // 200 and ends at 500. An absent channel takes no space.
    uint32_t uvOffset = 0;
    for (int k = 0; k < 4; ++k)
    {
        if (!(uvMask & (1u << (kChannelTexCoord0 + k))))
            continue;
        StrideIterator it = iterator(kChannelTexCoord0 + k);
        m_UV.UnpackFloats(reinterpret_cast<float*>(it.pointer), dimensions[k], it.stride, uvOffset, v);
        uvOffset += uint32_t(dimensions[k]) * v;
    }
    auto unpackDirections = [&](const PackedBitVector& xy, const PackedBitVector& signs, int channel, bool withW) {
        std::vector<float> pairs(size_t(v) * 2);
        std::vector<uint32_t> signBits(signs.m_NumItems);
        xy.UnpackFloats(pairs.data(), 2, 8, 0, v);
        signs.UnpackInts(signBits.data());
        StrideIterator it = iterator(channel);
        // Tangent signs alternate z, w for each vertex, while normals have one entry per vertex.
        int perVertex = withW ? 2 : 1;
        for (uint32_t i = 0; i < v; ++i, it.pointer += it.stride)
        {
            Vector3f d = UnpackDirection(pairs[2 * i], pairs[2 * i + 1], signBits[size_t(i) * perVertex] != 0);
            std::memcpy(it.pointer, &d, 12);
            if (withW)
            {
                float w = signBits[size_t(i) * 2 + 1] ? 1.0f : -1.0f;
                std::memcpy(it.pointer + 12, &w, 4);
            }
        }
    };
    if (m_Normals.m_NumItems)
        unpackDirections(m_Normals, m_NormalSigns, kChannelNormal, false);
    if (m_Tangents.m_NumItems)
        unpackDirections(m_Tangents, m_TangentSigns, kChannelTangent, true);
    if (m_FloatColors.m_NumItems)
    {
        std::vector<float> colors(size_t(v) * 4);
        m_FloatColors.UnpackFloats(colors.data(), 4, 16, 0, v);
        StrideIterator it = iterator(kChannelColor);
        for (uint32_t i = 0; i < v; ++i, it.pointer += it.stride)
        {
            if (byteColors)
                for (int k = 0; k < 4; ++k)
                {
                    // Adding 0.5 before the cast rounds to the nearest byte: 0.5 becomes 128 and 1
                    // becomes 255.
                    const float c = colors[4 * i + k];
                    // A damaged record can unpack to NaN, which no byte holds: it reads as 0.
                    it.pointer[k] = uint8_t((c > 0.0f ? std::min(c, 1.0f) : 0.0f) * 255.0f + 0.5f);
                }
            else
                std::memcpy(it.pointer, &colors[4 * i], 16);
        }
        if (byteColors)
            mesh.SyncColorOrder(true);
    }
    if (m_Weights.m_NumItems)
    {
        std::vector<uint32_t> weights(m_Weights.m_NumItems), bones(m_BoneIndices.m_NumItems);
        m_Weights.UnpackInts(weights.data());
        m_BoneIndices.UnpackInts(bones.data());
        // Vertices that the weight stream does not reach keep a default BoneInfluence.
        shared.m_Skin.assign(v, BoneInfluence{});
        uint32_t vertex = 0, slot = 0, sum = 0;
        size_t bone = 0;
        // Neither vertex nor bone is bounds-checked here, because SkinFits has walked the same
        // weights by the same rules. A change to one walk must be made in the other.
        for (uint32_t w : weights)
        {
            BoneInfluence& b = shared.m_Skin[vertex];
            b.weight[slot] = float(double(w) / 31.0);
            b.boneIndex[slot] = int32_t(bones[bone++]);
            sum += w;
            if (sum >= 31)
            {
                for (uint32_t s = slot + 1; s < 4; ++s)
                    b.weight[s] = 0, b.boneIndex[s] = 0;
                ++vertex, slot = 0, sum = 0;
            }
            else if (slot == 2)
            {
                // The weight left out by Compress: after 10, 10, 5 the fourth is 6/31, with the
                // next bone index in the stream.
                b.weight[3] = float(double(31 - sum) / 31.0);
                b.boneIndex[3] = int32_t(bones[bone++]);
                ++vertex, slot = 0, sum = 0;
            }
            else
                ++slot;
        }
    }
    return true;
}

// ---------------------------------------------------------------- Rotation curves

void CompressedAnimationCurve::CompressQuatCurve(const core::string& path, const QuaternionCurve& curve)
{
    size_t count = curve.GetKeyCount();
    float t0 = 0;
    for (size_t i = 0; i < count; ++i)
        t0 = std::min(t0, curve.GetKey(i).time);
    std::vector<uint32_t> times(count);
    int64_t previous = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Each time is truncated from its absolute value before differencing, so rounding does not
        // add up along the curve. Keys at 0, 0.5 and 1.25 give ticks 0, 50, 125, stored as 0, 50,
        // 75. Keys must ascend, since differences are stored unsigned.
        int64_t u = int64_t((double(curve.GetKey(i).time) - t0) * 100.0);
        times[i] = uint32_t(u - previous);
        previous = u;
    }
    m_Times.PackInts(times.data(), uint32_t(count));

    std::vector<float> values(count * 4), slopes;
    bool sameSlopes = true;
    for (size_t i = 0; i < count; ++i)
    {
        const auto& k = curve.GetKey(i);
        const float q[4] = { k.value.x, k.value.y, k.value.z, k.value.w };
        std::copy(q, q + 4, &values[4 * i]);
        sameSlopes = sameSlopes && k.inSlope.x == k.outSlope.x && k.inSlope.y == k.outSlope.y && k.inSlope.z == k.outSlope.z &&
            k.inSlope.w == k.outSlope.w;
    }
    m_Values.PackQuats(reinterpret_cast<const float(*)[4]>(values.data()), uint32_t(count));
    // All in slopes come first, then all out slopes, and the second block is dropped when every
    // pair matches exactly. Three keys give 12 or 24 values, and that count is all the reader has
    // to tell the two forms apart.
    for (int pass = 0; pass < (sameSlopes ? 1 : 2); ++pass)
        for (size_t i = 0; i < count; ++i)
        {
            const Quaternionf& s = pass == 0 ? curve.GetKey(i).inSlope : curve.GetKey(i).outSlope;
            slopes.insert(slopes.end(), { s.x, s.y, s.z, s.w });
        }
    m_Slopes.PackFloats(slopes.data(), 1, 4, uint32_t(slopes.size()), 6, false);
    m_PreInfinity = curve.GetPreInfinity();
    m_PostInfinity = curve.GetPostInfinity();
    m_Path = path;
}

bool CompressedAnimationCurve::DecompressQuatCurve(core::string& path, QuaternionCurve& curve) const
{
    uint32_t count = m_Times.m_NumItems;
    // Four slope values per key mean shared slopes, eight mean separate ones. A curve with no keys
    // passes and unpacks to an empty curve.
    bool slopesFit = uint64_t(m_Slopes.m_NumItems) == uint64_t(count) * 4 || uint64_t(m_Slopes.m_NumItems) == uint64_t(count) * 8;
    if (m_Values.m_NumItems != count || !slopesFit || !m_Times.IsConsistent() || !m_Values.IsConsistent() || !m_Slopes.IsConsistent())
        return false;
    std::vector<uint32_t> times(count);
    m_Times.UnpackInts(times.data());
    std::vector<float> values(size_t(count) * 4), slopes(m_Slopes.m_NumItems);
    m_Values.UnpackQuats(reinterpret_cast<float(*)[4]>(values.data()));
    m_Slopes.UnpackFloats(slopes.data(), 1, 4, 0, -1);
    bool separateOut = m_Slopes.m_NumItems == uint64_t(count) * 8;

    curve.RemoveKeys(0, curve.GetKeyCount());
    // Differences are summed as integers and converted once per key, so float error does not build
    // up: a sum of 125 becomes 1.25.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        sum += times[i];
        QuaternionCurve::Keyframe k;
        k.time = float(double(sum) * 0.01);
        k.value = Quaternionf(values[4 * i], values[4 * i + 1], values[4 * i + 2], values[4 * i + 3]);
        const float* in = &slopes[4 * size_t(i)];
        // Out slopes start after those of all the in slopes: with three keys, key 1 reads them
        // from index 16.
        const float* out = separateOut ? &slopes[4 * (size_t(count) + i)] : in;
        k.inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        k.outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
        // Keys that share a time keep the first one.
        curve.AddKey(k);
    }
    curve.SetPreInfinity(m_PreInfinity);
    curve.SetPostInfinity(m_PostInfinity);
    curve.InvalidateCache();
    path = m_Path;
    return true;
}
