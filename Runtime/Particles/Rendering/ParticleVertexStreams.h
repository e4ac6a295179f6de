#pragma once

// The vertex layout a particle renderer's stream list makes, and the
// per-particle stream block the generators copy into every vertex of a
// particle. A vertex is position, normal, colour, the custom block (the
// non-fixed streams packed into texture-coordinate channels in list order),
// then the tangent. Texture-coordinate data are limited to four channels of
// four floats: a stream that would pass them is dropped by both the layout
// and the block, so the two always agree.

#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Particles/Rendering/ParticleRenderTypes.h"

class ParticleStorage;
class VertexData;

// Bytes of a stream kind in a vertex; 0 past the last kind.
int ParticleStreamSize(int kind);

// Where each kind goes: -1 absent; for the four fixed kinds 0 marks presence,
// for the others the byte offset inside the stream block.
struct ParticleStreamSlots
{
    int16_t offset[kParticleStreamMaxEntries];
    bool Has(int kind) const { return offset[kind] >= 0; }
};

// The active list for the settings: custom lists limited to 39 entries and
// given a leading Position when they lack one; the fixed list otherwise
// (`meshData` is the first mesh in mesh mode, or null).
void MakeActiveParticleStreamList(const ParticleRendererSettings& settings, const VertexData* meshData, uint8_t out[kParticleStreamListSize]);

// Whether the layout must be rebuilt for the settings.
bool ParticleVertexLayoutIsStale(const ParticleRendererSettings& settings, const VertexData* meshData);

// Rebuilds the active list, stride, block size, texture-coordinate stream
// count and hash in `settings` and describes the vertex in `channels`;
// logs "Unexpected Particle System vertex stream (%d)" for every unknown entry.
void BuildParticleVertexLayout(ParticleRendererSettings& settings, const VertexData* meshData, ChannelInfo channels[kVertexChannelCount]);

// What the block writer needs of a job.
struct ParticleStreamContext
{
    float frameCount = 1.0f;
    bool rotation3D = false;
};

// Writes one block per particle in storage order (block i at base + i × size)
// and fills the slots; per-vertex kinds get a slot and no values. Unknown
// entries are logged and skipped.
void FillParticleStreamBlock(const uint8_t* activeList, uint8_t* base, size_t blockSize, const ParticleStreamContext& context,
    const ParticleStorage& storage, const ParticleRenderValues& values, ParticleStreamSlots& slots);
