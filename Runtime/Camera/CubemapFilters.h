#pragma once

// GPU operations on reflection cube maps kept in render textures: blending
// two into a third, and building the blurred mip chain of a fresh one.

#include <cstdint>

class RenderTexture;
class Texture;

// Blends sourceA to sourceB by `blend` (clamped to 0..1) into every mip of
// `target`; false while the blend shader is missing.
bool CubemapBlend(Texture* sourceA, Texture* sourceB, RenderTexture* target, float blend);

enum CubemapConvolveFlags : uint32_t
{
    kConvolveNoSeedCopy = 1,
};

// Blurs mips firstMip..lastMip (compared unsigned, so -1 reaches the end) of
// the faces in faceMask, ping-ponging between `texture` and `scratch`. Returns
// -1 for a null texture or a missing shader, else 1 when the chain is complete
// for the last face, else 0.
int CubemapConvolve(RenderTexture* texture, RenderTexture* scratch, uint32_t flags, uint32_t faceMask, uint32_t firstMip, uint32_t lastMip,
    bool finalize);

// The mip level the completion step samples for mip `mip` of a cube map of
// `size` pixels.
float CubemapCompletionLevel(int size, int mip);

// Depth of the first face a filter draws; each further face of a convolution
// lies one step nearer.
constexpr float kCubeFaceFirstDepth = 0.9999847412109375f;
constexpr float kCubeFaceDepthStep = 1.52587890625e-05f;

// Forgets the cached filter materials (shutdown and tests).
void ForgetCubemapFilterMaterials();
