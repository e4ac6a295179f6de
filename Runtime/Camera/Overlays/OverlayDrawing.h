#pragma once

#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix.h"

class GfxDevice;
class Material;
class VertexDeclaration;

// The material of a built-in shader of the graphics settings (halo, flare),
// made once per shader; null when the feature is off or its shader is missing
// or has fewer than `minPasses` passes.
Material* GetBuiltinShaderMaterial(int builtinType, int minPasses);

// Applies a pass of the active subshader with the global pass state; the channels, or -1.
int ApplyMaterialPass(Material& material, int pass);

// The r, g, b bytes taken from sRGB to linear; alpha kept.
ColorRGBA32 GammaToLinearBytes(ColorRGBA32 c);

// Position, packed colour and one texture coordinate: 24 bytes.
VertexDeclaration* GetPositionColorUVDeclaration(GfxDevice& device);
// The channels a chunk laid out that way carries (a draw passes them so the
// dynamic buffer adds no default stream over the chunk's own colours).
constexpr uint32_t kPositionColorUVChannels = 13;

// Saves the view and world matrices and loads identities (the view only when asked).
class OverlayMatrixScope
{
public:
    OverlayMatrixScope(GfxDevice& device, bool identityView);
    ~OverlayMatrixScope();

private:
    GfxDevice& m_Device;
    bool m_View;
    Matrix4x4f m_SavedView;
    Matrix4x4f m_SavedWorld;
};
