/*
 * Turns a renderer's stream list into a vertex description, and later into per-particle float
 * data. MakeActiveParticleStreamList settles the list, BuildParticleVertexLayout stores it in the
 * settings with the stride and block size, and FillParticleStreamBlock walks a list in the same
 * way to place the values. Both walks rely on ParticleStreamSize and the 16-float limit, so a
 * change to how one counts or drops a stream must be made in the other too. The stale test
 * compares with fields that the last build stored in the settings.
 */
#include "Runtime/Particles/Rendering/ParticleVertexStreams.h"

#include <cmath>
#include <cstring>
#include "Runtime/Hashing/XXHash32.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleStorage.h"

namespace
{
    // Indexed by stream kind, so the entries must keep the order of the kinds. Sizes after the
    // colour are whole floats and at most 16 bytes, because the packing counts in floats and
    // closes at most one channel per stream.
    constexpr uint8_t kStreamSizes[kParticleStreamMaxEntries] = {
        12, 12, 16, 4,          // position, normal, tangent, colour
        8, 8, 8, 8,             // texture-coordinate sets
        4, 4, 12, 4,            // frame blend, frame index, centre, corner index
        4, 8, 12, 4, 12, 4, 12, // sizes, rotations, angular velocities
        12, 4, 4, 4,            // velocity, speed, normalised age, inverse start lifetime
        4, 8, 12, 16, 4, 8, 12, 16, 4, 8, 12, 16, 4, 8, 12, 16,
    };
    constexpr uint32_t kRandomStream = 0x3FB09A55u;
    constexpr int kMaxCustomFloats = 16;


    bool IsFixedStream(int kind) { return kind <= kParticleStreamColor; }

    void LogUnexpectedStream(int kind) { LogFormat(kLogModeError, 0, "Unexpected Particle System vertex stream (%d)", kind); }

    // Walks a list up to its end marker or 39 entries.
    template<class Visit>
    void ForEachListed(const uint8_t* list, Visit&& visit)
    {
        // The index is tested before the entry is read, so a full list without an end marker stops
        // in bounds. A return inside the visitor skips one entry and does not end the walk.
        for (int i = 0; i < kParticleStreamMaxEntries && list[i] != kParticleStreamEnd; ++i)
            visit(int(list[i]));
    }

    const uint8_t kDefaultList[] = { kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor, kParticleStreamUVSet0, kParticleStreamEnd };
}

int ParticleStreamSize(int kind)
{
    // Callers take 0 to mean an unknown kind, so no real kind may have size 0.
    return kind >= 0 && kind < kParticleStreamMaxEntries ? kStreamSizes[kind] : 0;
}

void MakeActiveParticleStreamList(const ParticleRendererSettings& s, const VertexData* mesh, uint8_t out[kParticleStreamListSize])
{
    // Filling the whole list ends any shorter list and gives the unused tail a fixed value, which
    // the memcmp of the stale test and the stream hash both read.
    std::memset(out, kParticleStreamEnd, kParticleStreamListSize);
    // A mesh renderer without a mesh takes the settings' own list even with the custom flag off.
    // The code further down can therefore dereference mesh.
    if (s.useCustomVertexStreams || (s.renderMode == kParticleRenderMeshInstance && mesh == nullptr))
    {
        int n = 0;
        bool hasPosition = false;
        ForEachListed(s.vertexStreams, [&](int kind) { hasPosition |= kind == kParticleStreamPosition; });
        // Generators always write a position first; a list without one gets it.
        if (!hasPosition)
            out[n++] = kParticleStreamPosition;
        // If a position was put in front of 39 listed entries, the last of them no longer fits and
        // is left out.
        ForEachListed(s.vertexStreams, [&](int kind) {
            if (n < kParticleStreamMaxEntries)
                out[n++] = uint8_t(kind);
        });
        return;
    }
    if (s.renderMode != kParticleRenderMeshInstance)
    {
        std::memcpy(out, kDefaultList, sizeof(kDefaultList));
        return;
    }
    // Texture coordinates are not listed here: BuildParticleVertexLayout adds them from the mesh's
    // channels.
    int n = 0;
    out[n++] = kParticleStreamPosition;
    if (mesh->HasChannel(kChannelNormal))
        out[n++] = kParticleStreamNormal;
    out[n++] = kParticleStreamColor;
    if (mesh->HasChannel(kChannelTangent))
        out[n++] = kParticleStreamTangent;
}

bool ParticleVertexLayoutIsStale(const ParticleRendererSettings& s, const VertexData* mesh)
{
    if (s.lastCustomFlag != s.useCustomVertexStreams)
        return true;
    if (s.useCustomVertexStreams)
    {
        // The finished list is compared, not the raw one, so a change behind the end marker causes
        // no rebuild.
        uint8_t wanted[kParticleStreamListSize];
        MakeActiveParticleStreamList(s, mesh, wanted);
        return std::memcmp(wanted, s.activeStreams, kParticleStreamListSize) != 0;
    }
    // The mesh's channels may change from frame to frame.
    return s.renderMode == kParticleRenderMeshInstance;
}

void BuildParticleVertexLayout(ParticleRendererSettings& s, const VertexData* mesh, ChannelInfo channels[kVertexChannelCount])
{
    // Stored before anything else, because the walk below reads s.activeStreams and the next stale
    // test compares with both fields.
    MakeActiveParticleStreamList(s, mesh, s.activeStreams);
    s.lastCustomFlag = s.useCustomVertexStreams;
    int fixedSize = 0, customFloats = 0, uvStreams = 0;
    uint32_t mask = 0;
    VertexChannelFormats formats{};
    // closed counts the full texture-coordinate channels, open the floats in the one being filled
    // (0 to 3). With UVSet0 then Size3, open is 2, then 2 + 3 = 5 closes channel 0 at four floats
    // and carries 1, so channel 1 ends with one float. A stream may thus straddle two channels.
    int open = 0, closed = 0;
    auto setTexCoord = [&](int dimension) {
        const int c = kChannelTexCoord0 + (closed < 3 ? closed : 3);
        mask |= 1u << c;
        formats.entry[c] = MakeChannelFormat(kChannelFormatFloat, dimension);
    };
    ForEachListed(s.activeStreams, [&](int kind) {
        switch (kind)
        {
        case kParticleStreamPosition:
            fixedSize += 12, mask |= 1u << kChannelVertex;
            formats.entry[kChannelVertex] = MakeChannelFormat(kChannelFormatFloat, 3);
            return;
        case kParticleStreamNormal:
            fixedSize += 12, mask |= 1u << kChannelNormal;
            formats.entry[kChannelNormal] = MakeChannelFormat(kChannelFormatFloat, 3);
            return;
        case kParticleStreamTangent:
            fixedSize += 16, mask |= 1u << kChannelTangent;
            formats.entry[kChannelTangent] = MakeChannelFormat(kChannelFormatFloat, 4);
            return;
        case kParticleStreamColor:
            fixedSize += 4, mask |= 1u << kChannelColor;
            formats.entry[kChannelColor] = MakeChannelFormat(kChannelFormatColor, 4);
            return;
        default:
            break;
        }
        const int f = ParticleStreamSize(kind) / 4;
        if (f == 0)
        {
            LogUnexpectedStream(kind);
            return;
        }
        // Only this stream is dropped, and a smaller one after it can still fit: at 14 floats a
        // Size3 is refused and a following Size2 accepted. FillParticleStreamBlock makes the same
        // test in bytes.
        if (customFloats + f > kMaxCustomFloats)
            return; // past the four texture-coordinate channels
        customFloats += f;
        if (kind >= kParticleStreamUVSet0 && kind <= kParticleStreamUVSet3)
            ++uvStreams;
        if (open + f < 4)
            open += f;
        else
        {
            setTexCoord(4);
            ++closed;
            open = open + f - 4;
        }
    });
    // The last channel is described with just the floats it holds. When all 16 floats are used,
    // open is 0 here and no fifth channel is attempted.
    if (open > 0)
        setTexCoord(open);

    // The default quad list gives 12 + 12 + 4 fixed bytes and two floats, a stride of 36.
    int stride = fixedSize + customFloats * 4;
    // Without custom streams a mesh vertex has room for sets 0 up to the highest one the mesh has,
    // gaps included. Sets 0 and 2 give t = 3 and 8 × 3 + 8 = 32 bytes, since set 1 is four floats
    // wide. The list holds only fixed kinds in this case, so these channels cannot collide with
    // packed ones.
    if (s.renderMode == kParticleRenderMeshInstance && !s.useCustomVertexStreams && mesh != nullptr)
    {
        int t = 0;
        for (int k = 3; k >= 0; --k)
            if (mesh->HasChannel(kChannelTexCoord0 + k))
            {
                t = k + 1;
                break;
            }
        uvStreams = uvStreams > t ? uvStreams : t;
        stride += 8 * t + (t >= 2 ? 8 : 0);
        for (int k = 0; k < t; ++k)
        {
            mask |= 1u << (kChannelTexCoord0 + k);
            formats.entry[kChannelTexCoord0 + k] = MakeChannelFormat(kChannelFormatFloat, k == 1 ? 4 : 2);
        }
    }
    s.customBlockSize = uint16_t(customFloats * 4);
    s.vertexStride = uint16_t(stride);
    s.uvStreamCount = uint16_t(uvStreams);
    std::memset(channels, 0, sizeof(ChannelInfo) * kVertexChannelCount);
    BuildDefaultChannelLayout(int32_t(mask), formats, channels);
    s.streamHash = s.useCustomVertexStreams ? uint32_t(ComputeXXHash32(s.activeStreams, kParticleStreamListSize)) : 0u;
}

namespace
{
    // The block writer's view of one particle's values.
    struct StreamSource
    {
        const ParticleStorage& p;
        const ParticleRenderValues& v;
        const ParticleStreamContext& c;

        // A frame value of 0.4 over 16 frames gives 6.4: the blend stream writes the 0.4 after the
        // point, the index stream the whole 6.4. Without frame values both are 0.
        float Frame(size_t i) const { return v.frames != nullptr ? v.frames[i] * c.frameCount : 0.0f; }
    };

    // An index past the end reads as 0, so an empty component array counts as all zeros.
    float Component(const dynamic_array<float>& a, size_t i) { return i < a.size() ? a[i] : 0.0f; }

    // The values of one non-per-vertex kind for particle i.
    int WriteStream(int kind, const StreamSource& s, size_t i, float* out)
    {
        const ParticleStorage& p = s.p;
        switch (kind)
        {
        case kParticleStreamFrameBlend:
        {
            const float f = s.Frame(i);
            out[0] = f - std::floor(f);
            return 1;
        }
        case kParticleStreamFrameIndex:
            out[0] = s.Frame(i);
            return 1;
        case kParticleStreamSize1:
            out[0] = s.v.sizeX[i];
            return 1;
        case kParticleStreamSize2:
            out[0] = s.v.sizeX[i], out[1] = s.v.sizeY[i];
            return 2;
        case kParticleStreamSize3:
            out[0] = s.v.sizeX[i], out[1] = s.v.sizeY[i], out[2] = s.v.sizeZ[i];
            return 3;
        case kParticleStreamRotationZ:
            out[0] = Component(p.rotation[2], i);
            return 1;
        case kParticleStreamRotation3:
            out[0] = s.c.rotation3D ? Component(p.rotation[0], i) : 0.0f;
            out[1] = s.c.rotation3D ? Component(p.rotation[1], i) : 0.0f;
            out[2] = Component(p.rotation[2], i);
            return 3;
        case kParticleStreamAngularVelocityZ:
            out[0] = p.HasAngularVelocity() ? Component(p.angularVelocity[2], i) : 0.0f;
            return 1;
        case kParticleStreamAngularVelocity3:
        {
            const bool has = p.HasAngularVelocity();
            out[0] = has && s.c.rotation3D ? Component(p.angularVelocity[0], i) : 0.0f;
            out[1] = has && s.c.rotation3D ? Component(p.angularVelocity[1], i) : 0.0f;
            out[2] = has ? Component(p.angularVelocity[2], i) : 0.0f;
            return 3;
        }
        case kParticleStreamVelocity:
        case kParticleStreamSpeed:
        {
            // Both streams use the sum of the two velocities: (3, 0, 0) plus (0, 4, 0) gives a
            // speed of 5.
            const float x = p.velocity[0][i] + p.animatedVelocity[0][i];
            const float y = p.velocity[1][i] + p.animatedVelocity[1][i];
            const float z = p.velocity[2][i] + p.animatedVelocity[2][i];
            if (kind == kParticleStreamSpeed)
            {
                out[0] = std::sqrt(x * x + y * y + z * z);
                return 1;
            }
            out[0] = x, out[1] = y, out[2] = z;
            return 3;
        }
        case kParticleStreamNormalizedAge:
            out[0] = p.agePercent[i] * 0.01f;
            return 1;
        case kParticleStreamInvStartLifetime:
            out[0] = p.invStartLifetime[i];
            return 1;
        default:
            break;
        }
        if (kind >= kParticleStreamFixedRandom1 && kind <= kParticleStreamAgeRandom4)
        {
            const bool age = kind >= kParticleStreamAgeRandom1;
            const int n = kind - (age ? kParticleStreamAgeRandom1 : kParticleStreamFixedRandom1) + 1;
            // Component k draws from its own random stream, so the first component is the same
            // whichever width is listed. The fixed kinds depend on the seed alone; the age kinds
            // shift it as the particle ages, by 5,000,000 at an age of 50 percent.
            uint32_t seed = p.randomSeed[i];
            if (age)
                seed += uint32_t(int32_t(p.agePercent[i] * 100000.0f));
            for (int k = 0; k < n; ++k)
                out[k] = ParticleRandom(seed, kRandomStream + uint32_t(k));
            return n;
        }
        // Only custom data are left here. The distance from the stream's first kind gives the
        // width: kParticleStreamCustom2x1 + 2 means three components of stream 1. Absent data are
        // written as zeros, so the block holds no unset floats.
        const int stream = kind >= kParticleStreamCustom2x1 ? 1 : 0;
        const int n = kind - (stream ? kParticleStreamCustom2x1 : kParticleStreamCustom1x1) + 1;
        const bool has = p.HasCustomData(ParticleStorage::CustomDataStream(stream));
        for (int k = 0; k < n; ++k)
            out[k] = has ? Component(p.customData[stream][k], i) : 0.0f;
        return n;
    }
}

void FillParticleStreamBlock(const uint8_t* list, uint8_t* base, size_t blockSize, const ParticleStreamContext& context,
    const ParticleStorage& storage, const ParticleRenderValues& values, ParticleStreamSlots& slots)
{
    // Kinds the walk does not meet stay at -1, whatever the slots held before.
    for (int16_t& o : slots.offset)
        o = -1;
    const size_t count = storage.GetParticleCount();
    const StreamSource source{ storage, values, context };
    size_t d = 0;
    ForEachListed(list, [&](int kind) {
        const int size = ParticleStreamSize(kind);
        if (size == 0)
        {
            LogUnexpectedStream(kind);
            return;
        }
        if (IsFixedStream(kind))
        {
            slots.offset[kind] = 0;
            return;
        }
        // The blockSize test keeps the writes below inside one particle's block even if the list
        // needs more than the caller reserved.
        if (d + size_t(size) > kMaxCustomFloats * 4 || d + size_t(size) > blockSize)
            return; // dropped by the layout too
        slots.offset[kind] = int16_t(d);
        const bool perVertex = (kind >= kParticleStreamUVSet0 && kind <= kParticleStreamUVSet3) || kind == kParticleStreamCenter
            || kind == kParticleStreamCornerIndex;
        if (!perVertex)
            for (size_t i = 0; i < count; ++i)
            {
                float v[4];
                const int n = WriteStream(kind, source, i, v);
                std::memcpy(base + i * blockSize + d, v, size_t(n) * 4);
            }
        // Per-vertex kinds advance the offset too, which reserves their bytes in the block.
        // UVSet0, Size1 and Velocity land at 0, 8 and 12.
        d += size_t(size);
    });
}
