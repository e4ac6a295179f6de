/*
 * Draws a texture into a pixel rectangle, as one quad or as a 4 by 4 vertex grid when a border is
 * given. The two short DrawGUITexture overloads take the whole texture as source and forward to
 * the long one. That one computes the UV range, has BuildGUITextureGeometry fill local arrays,
 * copies them into a dynamic buffer chunk, sets the texture on the material and draws the chunk
 * once per chosen pass.
 */
#include "Runtime/Camera/Overlays/GUITexture.h"

#include <cmath>
#include "Runtime/Camera/Overlays/OverlayDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Textures/Texture.h"

namespace
{
float RoundEdge(float v)
{
    return std::floor(v + 0.5f);
}

// The cached pointer is used only while its instance ID still leads to the same object, so a
// destroyed material is noticed and a new one made. After a missing shader or a failed creation,
// the next call tries again.
Material* BuiltinGUITextureMaterial()
{
    static Material* s_Material = nullptr;
    static int32_t s_MaterialID = 0;
    if (s_Material != nullptr && Object::IDToPointer(s_MaterialID) == s_Material)
        return s_Material;
    Shader* shader = FindShaderByName("Hidden/Internal-GUITexture");
    if (shader == nullptr)
        return nullptr;
    s_Material = Material::CreateMaterial(shader, 61);
    s_MaterialID = s_Material != nullptr ? s_Material->GetInstanceID() : 0;
    return s_Material;
}

bool IsPowerOfTwo(int v)
{
    // v & (v - 1) clears the lowest set bit: 64 & 63 is 0, but 100 & 99 is 96.
    return v > 0 && (v & (v - 1)) == 0;
}
} // namespace

GUITextureEdges GetGUITextureEdges(const Rectf& r)
{
    return GUITextureEdges{ RoundEdge(r.x), RoundEdge(r.x + r.width), RoundEdge(r.y), RoundEdge(r.y + r.height) };
}

// Bottom is the larger y and takes vStart, top takes vEnd. The caller's arrays must have room for
// the nine-slice case.
int BuildGUITextureGeometry(const GUITextureEdges& e, float uStart, float uEnd, float vStart, float vEnd, int left, int right, int top,
    int bottom, float tw, float th, float borderScale, uint32_t color, GUITextureVertex* v, uint16_t* indices, int& indexCount)
{
    if (left == 0 && right == 0 && top == 0 && bottom == 0)
    {
        v[0] = { e.left, e.bottom, 0, color, uStart, vStart };
        v[1] = { e.right, e.bottom, 0, color, uEnd, vStart };
        v[2] = { e.left, e.top, 0, color, uStart, vEnd };
        v[3] = { e.right, e.top, 0, color, uEnd, vEnd };
        const uint16_t quad[6] = { 0, 2, 1, 1, 2, 3 };
        std::copy(quad, quad + 6, indices);
        indexCount = 6;
        return 4;
    }
    // Borders keep their pixel size on screen while the middle stretches. In the texture they
    // cover border * texel size * borderScale: with left 10, tw 0.01 and scale 1, u grows by 0.1
    // over the first 10 pixels.
    const float xs[4] = { e.left, e.left + float(left), e.right - float(right), e.right };
    const float us[4] = { uStart, uStart + float(left) * tw * borderScale, uEnd - float(right) * tw * borderScale, uEnd };
    const float ys[4] = { e.bottom, e.bottom - float(bottom), e.top + float(top), e.top };
    const float vs[4] = { vStart, vStart + float(bottom) * th * borderScale, vEnd - float(top) * th * borderScale, vEnd };
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            v[row * 4 + column] = { xs[column], ys[row], 0, color, us[column], vs[row] };
    int n = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            // k is the cell's first corner in the 4 wide grid; for r 1, c 1 it is 5, giving
            // triangles 5, 9, 6 and 6, 9, 10.
            const uint16_t k = uint16_t(4 * r + c);
            const uint16_t cell[6] = { k, uint16_t(k + 4), uint16_t(k + 1), uint16_t(k + 1), uint16_t(k + 4), uint16_t(k + 5) };
            std::copy(cell, cell + 6, indices + n);
            n += 6;
        }
    indexCount = n;
    return 16;
}

int DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& source, int left, int right, int top, int bottom, uint32_t color,
    float borderScale, Material* material, int pass)
{
    Material* builtin = BuiltinGUITextureMaterial();
    if (texture == nullptr)
    {
        LogError("DrawGUITexture: texture is null", __LINE__);
        return 0;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return 0;
    float tw = 0, th = 0;
    texture->GetTexelSize(tw, th);
    const float su = tw * float(texture->GetDataWidth()), sv = th * float(texture->GetDataHeight());
    const float uStart = su * source.x, uEnd = su * (source.x + source.width);
    const float vStart = sv * source.y, vEnd = sv * (source.y + source.height);
    const GUITextureEdges edges = GetGUITextureEdges(screenRect);

    GUITextureVertex vertices[16];
    uint16_t indices[54];
    int indexCount = 0;
    const int vertexCount =
        BuildGUITextureGeometry(edges, uStart, uEnd, vStart, vEnd, left, right, top, bottom, tw, th, borderScale, color, vertices, indices, indexCount);
    DynamicVBO& vbo = device->GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.MapChunk(sizeof(GUITextureVertex), uint32_t(vertexCount), uint32_t(indexCount), kPrimitiveTriangles, chunk) || chunk.vertexPtr == nullptr
        || chunk.indexPtr == nullptr)
    {
        // A chunk that was mapped without usable pointers still has to be unmapped, with nothing
        // written.
        if (chunk.IsValid())
            vbo.UnmapChunk(chunk, 0, 0);
        return 0;
    }
    std::copy(vertices, vertices + vertexCount, static_cast<GUITextureVertex*>(chunk.vertexPtr));
    std::copy(indices, indices + indexCount, chunk.indexPtr);
    vbo.UnmapChunk(chunk, uint32_t(vertexCount), uint32_t(indexCount));

    Material* m = material != nullptr ? material : builtin;
    if (m == nullptr)
        return 0;
    float scale[2] = { 1, 1 }, offset[2] = { 0, 0 };
    const int w = texture->GetDataWidth(), h = texture->GetDataHeight();
    const int gw = texture->GetGPUWidth(), gh = texture->GetGPUHeight();
    // When the GPU texture is larger than the data, the scale limits sampling to the filled part:
    // width 100 in 128 gives 0.78125. Both sizes are shifted by the same mip, and a GPU size
    // shifted down to 0 keeps scale 1 instead of being divided by.
    if (texture->GetDimension() == kTexDim2D && (!IsPowerOfTwo(w) || !IsPowerOfTwo(h)) && (gw != w || gh != h))
    {
        const int mip = texture->HasMipMap() ? GetMasterTextureLimit() : 0;
        scale[0] = (gw >> mip) < 1 ? 1.0f : float(w >> mip) / float(gw >> mip);
        scale[1] = (gh >> mip) < 1 ? 1.0f : float(h >> mip) / float(gh >> mip);
    }
    const int32_t mainTex = FastPropertyName::IdOfName("_MainTex");
    // This changes the material itself, a caller's own included, and nothing here puts the earlier
    // texture back.
    m->SetTexture(mainTex, texture);
    m->SetTextureScaleAndOffset(mainTex, scale, offset);
    const int passCount = m->GetPassCount();
    if (pass >= passCount)
    {
        LogFormat(kLogModeError, __LINE__, "Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", pass, m->GetName(), passCount);
        return 0;
    }
    int drawn = 0;
    for (int i = 0; i < passCount; ++i)
    {
        if (pass >= 0 && i != pass)
            continue;
        const int channels = ApplyMaterialPass(*m, i);
        // A pass that could not be applied is left out of the count; the others still draw from
        // the same chunk.
        if (channels == -1)
            continue;
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangles;
        range.indexCount = indexCount;
        range.vertexCount = vertexCount;
        range.instanceCount = 1;
        vbo.DrawChunk(chunk, uint32_t(channels), kPositionColorUVChannels, GetPositionColorUVDeclaration(*device), &range, 1);
        ++drawn;
    }
    return drawn;
}

int DrawGUITexture(const Rectf& screenRect, Texture* texture, uint32_t color, Material* material, int pass)
{
    return DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, color, 1.0f, material, pass);
}

int DrawGUITexture(const Rectf& screenRect, Texture* texture, int left, int right, int top, int bottom, uint32_t color, Material* material,
    int pass)
{
    return DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), left, right, top, bottom, color, 1.0f, material, pass);
}
