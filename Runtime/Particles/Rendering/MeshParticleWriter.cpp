// Mesh instances: every vertex of the particle's mesh, transformed and
// coloured for the particle, in the renderer's layout. The writer has one
// path per combination of normals, colours and tangents in the layout, so no
// vertex tests the layout.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "Runtime/Particles/Rendering/ParticleVertexGenerators.h"
#include "Runtime/Particles/Rendering/ParticleVertexStreams.h"

namespace
{
    // BuildMeshParticleBatches draws with this same value; both must agree, or the sizes reserved
    // there would belong to other meshes than the ones written here.
    constexpr uint32_t kMeshChoiceStream = 0xBC524E5Fu;

    // Four floats, because the tangent read copies 16 bytes from here when the mesh has no
    // tangents.
    const float kZeros[4] = { 0, 0, 0, 0 };
    const uint8_t kWhite[4] = { 255, 255, 255, 255 };

    // A channel's first element and its stride; a missing channel reads a constant.
    struct Reader
    {
        // With stride 0, At returns the same address for any vertex, which is how a constant
        // stands in for a channel.
        const uint8_t* p;
        uint32_t stride;
        const uint8_t* At(uint32_t j) const { return p + size_t(j) * stride; }
    };

    // Too few components, a format other than float or an absent pointer all lead to the zero
    // constant, so the vertex loop can read without testing.
    Reader FloatChannel(const VertexData& d, int channel, int minimumDimension)
    {
        const ChannelInfo& c = d.GetChannel(channel);
        if (c.dimension < minimumDimension || c.format != kChannelFormatFloat)
            return Reader{ reinterpret_cast<const uint8_t*>(kZeros), 0 };
        const StrideIterator it = d.MakeStrideIterator(channel);
        return it.pointer != nullptr ? Reader{ it.pointer, it.stride } : Reader{ reinterpret_cast<const uint8_t*>(kZeros), 0 };
    }

    Vector3f ReadVector3(const Reader& r, uint32_t j)
    {
        float v[3];
        // Copying the bytes avoids assuming that the channel is aligned for floats.
        std::memcpy(v, r.At(j), 12);
        return Vector3f(v[0], v[1], v[2]);
    }

    Vector3f Rotate(const Matrix4x4f& m, const Vector3f& v) { return m.MultiplyVector3(v); }

    // Writes the whole mesh once, in the order position, normal, colour, UV sets or custom block,
    // tangent. The return value is the address after the last vertex, where the next particle's
    // instance starts.
    template<bool Normals, bool Colors, bool Tangents>
    uint8_t* WriteVertices(uint8_t* out, const SharedMeshData& mesh, const MeshParticleInstance& in, const MeshParticleWriterContext& cx)
    {
        const VertexData& d = mesh.m_VertexData;
        const uint32_t n = d.GetVertexCount();
        const Reader position = FloatChannel(d, kChannelVertex, 3);
        const Reader normal = FloatChannel(d, kChannelNormal, 3);
        const Reader tangent = FloatChannel(d, kChannelTangent, 4);
        Reader color{ kWhite, 0 };
        if (d.GetChannel(kChannelColor).dimension == 4 && d.GetChannel(kChannelColor).format == kChannelFormatColor)
        {
            const StrideIterator it = d.MakeStrideIterator(kChannelColor);
            if (it.pointer != nullptr)
                color = Reader{ it.pointer, it.stride };
        }
        // A missing set reads the set before it; a missing first set reads zeros.
        Reader uv[4];
        for (int k = 0; k < 4; ++k)
        {
            const ChannelInfo& c = d.GetChannel(kChannelTexCoord0 + k);
            if (c.dimension >= 2 && c.format == kChannelFormatFloat && d.MakeStrideIterator(kChannelTexCoord0 + k).pointer != nullptr)
            {
                const StrideIterator it = d.MakeStrideIterator(kChannelTexCoord0 + k);
                uv[k] = Reader{ it.pointer, it.stride };
            }
            else
                uv[k] = k > 0 ? uv[k - 1] : Reader{ reinterpret_cast<const uint8_t*>(kZeros), 0 };
        }

        // The texture-sheet frame of each set.
        const float frameCount = float(cx.tilesX * cx.tilesY);
        // The frame comes as a fraction of the whole sheet. With 4 by 2 tiles and a frame of 0.4,
        // f is 3.2: tile 3, and 0.2 of the way to the next.
        const float f = frameCount * in.frame;
        const float fraction = f - std::floor(f);
        uint32_t frameOf[4];
        bool sheet[4];
        for (uint32_t k = 0; k < 4; ++k)
        {
            sheet[k] = cx.withFrames && (cx.sheetSets & (1u << k)) != 0;
            // Set 0 shows the current tile and the later sets the one after it, so an f of 3.2
            // gives tiles 3 and 4.
            frameOf[k] = uint32_t(f) + (k > 0 ? 1u : 0u);
        }
        const uint8_t pc[4] = { uint8_t(in.color), uint8_t(in.color >> 8), uint8_t(in.color >> 16), uint8_t(in.color >> 24) };
        const bool custom = cx.settings->useCustomVertexStreams;
        const size_t blockSize = cx.settings->customBlockSize;

        for (uint32_t j = 0; j < n; ++j)
        {
            // The pivot offset is added before the instance matrix is applied, so it turns with
            // the particle.
            const Vector3f p = in.instance.MultiplyPoint3(ReadVector3(position, j) + in.pivotOffset);
            std::memcpy(out, &p, 12);
            out += 12;
            if constexpr (Normals)
            {
                const Vector3f v = Rotate(in.normal, ReadVector3(normal, j));
                std::memcpy(out, &v, 12);
                out += 12;
            }
            if constexpr (Colors)
            {
                const uint8_t* mc = color.At(j);
                // Adding one to the mesh byte lets a shift replace the division by 255: 200 with a
                // white mesh gives 200 * 256 >> 8 = 200, and 128 with 127 gives 64.
                for (int c = 0; c < 4; ++c)
                    out[c] = uint8_t((uint32_t(pc[c]) * (uint32_t(mc[c]) + 1)) >> 8);
                out += 4;
            }
            for (uint32_t k = 0; k < cx.uvSets && k < 4; ++k)
            {
                float t[2];
                std::memcpy(t, uv[k].At(j), 8);
                if (sheet[k])
                {
                    const uint32_t i = frameOf[k];
                    // Tiles count along rows from the top. In a 4 by 2 sheet tile 5 is column 1 of
                    // the second row, so u = 0.5 becomes 0.375 and v = 0.5 becomes 0.25.
                    t[0] = (t[0] + float(i % cx.tilesX)) / float(cx.tilesX);
                    t[1] = 1.0f - float(1 + i / cx.tilesX) / float(cx.tilesY) + t[1] / float(cx.tilesY);
                }
                if (custom)
                {
                    // A custom layout collects the coordinates in the particle's block instead of
                    // writing them straight out; a negative slot means that the layout lacks the
                    // stream.
                    const int slot = cx.slots[kParticleStreamUVSet0 + k];
                    if (slot >= 0)
                        std::memcpy(cx.block + slot, t, 8);
                    continue;
                }
                std::memcpy(out, t, 8);
                out += 8;
                // In the standard layout two more floats follow set 1: the blend fraction and the
                // unrounded frame position, or zeros when that set has no sheet. They are part of
                // the vertex size even then.
                if (k == 1)
                {
                    const float extra[2] = { sheet[1] ? fraction : 0.0f, sheet[1] ? f : 0.0f };
                    std::memcpy(out, extra, 8);
                    out += 8;
                }
            }
            if (custom)
            {
                const int corner = cx.slots[kParticleStreamCornerIndex];
                if (corner >= 0)
                {
                    const float jf = float(j);
                    std::memcpy(cx.block + corner, &jf, 4);
                }
                // The block is shared by all vertices of the particle. Per-vertex values overwrite
                // their slots above, then the whole block is copied, so per-particle values repeat
                // unchanged.
                std::memcpy(out, cx.block, blockSize);
                out += blockSize;
            }
            if constexpr (Tangents)
            {
                float t[4];
                std::memcpy(t, tangent.At(j), 16);
                const Vector3f v = Rotate(in.normal, Vector3f(t[0], t[1], t[2]));
                // The fourth component is not part of the direction and passes through unrotated.
                const float w[4] = { v.x, v.y, v.z, t[3] };
                std::memcpy(out, w, 16);
                out += 16;
            }
        }
        return out;
    }

    using WriteFunc = uint8_t* (*)(uint8_t*, const SharedMeshData&, const MeshParticleInstance&, const MeshParticleWriterContext&);
    // The index is a bit mask: 1 for normals, 2 for colours, 4 for tangents. Entry 5 is therefore
    // normals and tangents without colours; the order must match the mask built in WriteInstance.
    constexpr WriteFunc kWriters[8] = {
        &WriteVertices<false, false, false>, &WriteVertices<true, false, false>, &WriteVertices<false, true, false>,
        &WriteVertices<true, true, false>, &WriteVertices<false, false, true>, &WriteVertices<true, false, true>,
        &WriteVertices<false, true, true>, &WriteVertices<true, true, true>,
    };
}

uint8_t* MeshParticleWriter::WriteInstance(uint8_t* out, const SharedMeshData& mesh, const MeshParticleInstance& in, const MeshParticleWriterContext& cx)
{
    // Without a block and its slots there is nowhere to put these streams. They are written once
    // per particle, ahead of the vertex loop that copies the block.
    if (cx.settings->useCustomVertexStreams && cx.block != nullptr && cx.slots != nullptr)
    {
        // The particle's own streams of the mesh vertex form.
        const ParticleStorage* st = cx.storage;
        const size_t i = in.particle;
        const Vector3f velocity(st->velocity[0][i] + st->animatedVelocity[0][i], st->velocity[1][i] + st->animatedVelocity[1][i],
            st->velocity[2][i] + st->animatedVelocity[2][i]);
        // The velocity is turned by the particle's own rotation, and the speed below is the length
        // of the turned vector.
        const Vector3f v = in.normal.MultiplyVector3(velocity);
        if (cx.slots[kParticleStreamVelocity] >= 0)
            std::memcpy(cx.block + cx.slots[kParticleStreamVelocity], &v, 12);
        if (cx.slots[kParticleStreamSpeed] >= 0)
        {
            const float speed = Magnitude(v);
            std::memcpy(cx.block + cx.slots[kParticleStreamSpeed], &speed, 4);
        }
        if (cx.slots[kParticleStreamCenter] >= 0)
        {
            // The centre is the translation of the finished instance matrix, so it includes
            // whatever scaling the caller applied to it.
            const Vector3f c = in.instance.GetPosition();
            std::memcpy(cx.block + cx.slots[kParticleStreamCenter], &c, 12);
        }
    }
    const int path = (cx.hasNormal ? 1 : 0) | (cx.hasColor ? 2 : 0) | (cx.hasTangent ? 4 : 0);
    return kWriters[path](out, mesh, in, cx);
}

void GenerateMeshInstances(uint8_t* vertices, uint16_t* indices, const ParticleGeometryJobRecord& r, const ParticleStorage& st,
    const ParticleRenderValues& values)
{
    const MeshParticleBatches& b = r.meshBatches;
    const ParticleRendererSettings& s = r.settings;
    const size_t count = st.GetParticleCount();
    if (b.meshCount == 0 || b.batchCount == 0 || count == 0 || vertices == nullptr)
        return;
    // The ends are running totals over all batches, so the last one gives the full size of the
    // reserved buffers.
    const uint32_t vertexLimit = b.vertexEnd[b.batchCount - 1];
    const uint32_t indexLimit = b.indexEnd[b.batchCount - 1];
    const bool rotation3D = st.Has3DRotation();

    MeshParticleWriterContext cx;
    cx.settings = &s;
    cx.storage = &st;
    // At least one tile per direction, since the writer divides by these and takes remainders.
    cx.tilesX = std::max<uint32_t>(r.tilesX(), 1);
    cx.tilesY = std::max<uint32_t>(r.tilesY(), 1);
    cx.withFrames = (r.flags & kParticleJobHasFrames) != 0 && values.frames != nullptr;
    cx.sheetSets = (r.flags >> kParticleJobUVChannelShift) & 0x1F;
    cx.uvSets = s.uvStreamCount;
    // The scan stops at the end marker or at the last entry, whichever comes first; the three
    // flags then choose the writer.
    for (int i = 0; i < kParticleStreamMaxEntries && s.activeStreams[i] != kParticleStreamEnd; ++i)
    {
        cx.hasNormal |= s.activeStreams[i] == kParticleStreamNormal;
        cx.hasColor |= s.activeStreams[i] == kParticleStreamColor;
        cx.hasTangent |= s.activeStreams[i] == kParticleStreamTangent;
    }
    std::vector<uint8_t> blocks;
    // Declared outside the branch because the context keeps a pointer into it for the whole
    // particle loop.
    ParticleStreamSlots slots;
    if (s.useCustomVertexStreams)
    {
        // Blocks start zeroed and their number is rounded up to four: five particles get eight
        // blocks, plus 16 spare bytes.
        blocks.assign(size_t(s.customBlockSize) * RoundUpToFour(count) + 16, 0);
        ParticleStreamContext context;
        context.frameCount = r.frameCount;
        context.rotation3D = rotation3D;
        FillParticleStreamBlock(s.activeStreams, blocks.data(), s.customBlockSize, context, st, values, slots);
        cx.slots = slots.offset;
    }

    const bool localSpace = (r.flags & kParticleJobLocalSpace) != 0;
    uint32_t written = 0, indicesWritten = 0, batchVertices = 0, batch = 1;
    uint8_t* out = vertices;
    for (size_t n = 0; n < count; ++n)
    {
        // From here on n is the place in the drawing order and i the particle's index in storage;
        // the arrays are read with i.
        const size_t i = values.ParticleAt(n);
        uint32_t l = 0;
        if (b.meshCount > 1)
        {
            const float choice = ParticleRandom(st.randomSeed[i], kMeshChoiceStream);
            // The minimum covers a draw of exactly 1: with three meshes, 1.0 * 3 would name a
            // fourth.
            l = std::min<uint32_t>(uint32_t(choice * float(b.meshCount)), b.meshCount - 1u);
        }
        const MeshParticleBatches::MeshEntry& mesh = b.meshes[l];
        const uint32_t meshVertices = mesh.shared->m_VertexData.GetVertexCount();
        // Indices are 16-bit and relative to the batch's first vertex, so a batch is closed before
        // its vertices reach the limit. This is the same condition as in BuildMeshParticleBatches.
        if (batchVertices + meshVertices > kMaxMeshBatchVertices - 1)
        {
            if (++batch > MeshParticleBatches::kMaxBatches)
                break;
            batchVertices = 0;
        }
        // Checked before anything is written, so an instance goes out whole or not at all, and the
        // reserved sizes are not exceeded.
        if (written + meshVertices > vertexLimit || indicesWritten + mesh.indexCount > indexLimit)
            break;

        // A particle past its lifetime still writes its vertices, at size zero. Its triangles
        // collapse to a point, and the vertex and index counts stay those that were reserved.
        const bool dead = st.agePercent[i] >= 100.0f;
        const float sx = dead ? 0.0f : values.sizeX[i], sy = dead ? 0.0f : values.sizeY[i], sz = dead ? 0.0f : values.sizeZ[i];
        const Vector3f position(st.position[0][i], st.position[1][i], st.position[2][i]);
        Matrix4x4f rotation;
        if (rotation3D)
            QuaternionToMatrix(EulerToQuaternion(Vector3f(st.rotation[0][i], st.rotation[1][i], st.rotation[2][i]), kOrderZXY), rotation);
        else
        {
            // The y axis serves when no axis is stored, or when the stored one is too short to
            // normalise.
            Vector3f axis(0, 1, 0);
            if (st.HasAxisOfRotation())
            {
                const Vector3f a(st.axisOfRotation[0][i], st.axisOfRotation[1][i], st.axisOfRotation[2][i]);
                if (Magnitude(a) > 1e-5f)
                    axis = Normalize(a);
            }
            Matrix3x3f m;
            m.SetAxisAngle(axis, st.rotation[2][i]);
            rotation = Matrix4x4f(m);
        }
        MeshParticleInstance in;
        in.normal = rotation;
        in.instance = rotation;
        in.instance.Get(0, 3) = position.x, in.instance.Get(1, 3) = position.y, in.instance.Get(2, 3) = position.z;
        // Scaling the columns applies the size along the mesh's own axes before the rotation. The
        // separate normal matrix stays a pure rotation, so normals keep their length.
        for (int row = 0; row < 3; ++row)
        {
            in.instance.Get(row, 0) *= sx;
            in.instance.Get(row, 1) *= sy;
            in.instance.Get(row, 2) *= sz;
        }
        // ScheduleGroup sets the flag for any simulation space but world, so here just world-space
        // particles take the system's scale.
        if (!localSpace)
            in.instance.Scale(r.worldScale);
        // Pivot y goes along mesh z and pivot z along negative mesh y: a pivot of (0, 0.5, 0) with
        // a z size of 2 gives the offset (0, 0, 1).
        in.pivotOffset = Vector3f(s.pivot.x * sx, -(s.pivot.z * sy), s.pivot.y * sz);
        in.color = values.colors[i];
        in.frame = values.frames != nullptr ? values.frames[i] : 0.0f;
        in.particle = i;
        if (s.useCustomVertexStreams)
            cx.block = blocks.data() + i * s.customBlockSize;
        out = MeshParticleWriter::WriteInstance(out, *mesh.shared, in, cx);

        if (indices != nullptr)
            for (uint32_t k = 0; k < mesh.indexCount; ++k)
                *indices++ = uint16_t(mesh.indices[k] + batchVertices);
        written += meshVertices;
        indicesWritten += mesh.indexCount;
        batchVertices += meshVertices;
    }
}
