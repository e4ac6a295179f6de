#pragma once

#include <cstddef>
#include <cstdint>

// Renderer codes.
enum GfxDeviceRenderer
{
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
};

enum GfxPrimitiveType
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// Primitives drawn from `count` vertices or indices of a topology.
int PrimitiveCountForTopology(int topology, int count);

enum ShaderStage
{
    kShaderVertex = 1,
    kShaderFragment = 2,
    kShaderHull = 4,
    kShaderDomain = 5,
};

// ---- Render state descriptions ----

struct GfxBlendTarget
{
    uint8_t writeMask;
    uint8_t srcBlend, dstBlend, srcBlendAlpha, dstBlendAlpha;
    uint8_t blendOp, blendOpAlpha;
    uint8_t pad;
};

struct GfxBlendState
{
    GfxBlendTarget targets[8];
    uint32_t alphaToMask; // bit 0
};
static_assert(sizeof(GfxBlendState) == 68, "blend description layout");

struct GfxDepthState
{
    uint8_t depthWrite;
    uint8_t depthFunc;
};
static_assert(sizeof(GfxDepthState) == 2, "depth description layout");

struct GfxStencilFace
{
    uint8_t func, pass, fail, zFail;
};

struct GfxStencilState
{
    uint8_t enabled, readMask, writeMask, pad;
    GfxStencilFace front, back;
};
static_assert(sizeof(GfxStencilState) == 12, "stencil description layout");

struct GfxRasterState
{
    int32_t cullMode;
    int32_t depthBias;
    float slopeScaledDepthBias;
};
static_assert(sizeof(GfxRasterState) == 12, "raster description layout");

// Device state objects; each back end defines its own.
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

// ---- Render surfaces ----

enum
{
    // A surface without device objects: one that failed, or a stand-in asked for.
    kSurfaceCreateFailed = 0x40,
    kSurfacePlaceholder = 0x40,
    // A sampled depth surface read with depth comparison.
    kSurfaceShadowCompare = 0x08,
    kMaxColorTargets = 8,
};

struct RenderSurfaceBase
{
    int32_t textureID;
    int32_t width, height;
    int32_t depth;
    int32_t samples;
    uint32_t flags;
    int32_t dimension;
    uint8_t loadAction;
    uint8_t backEndByte;
    uint8_t isColor;
    uint8_t isBackBuffer;
};

struct RenderTargetSetup
{
    RenderSurfaceBase* color[kMaxColorTargets];
    RenderSurfaceBase* depth;
    uint32_t colorCount;
    uint32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
    uint8_t colorLoadAction[kMaxColorTargets];
    uint8_t colorStoreAction[kMaxColorTargets];
    uint8_t depthLoadAction;
    uint8_t depthStoreAction;
    uint32_t flags;
};

struct RectInt
{
    int32_t x, y, width, height;
};

// Converts between bottom-left and top-left origins, clipped to the target.
RectInt FlipRectVertically(const RectInt& rect, int targetHeight);

// ---- Vertex data ----

struct ChannelInfo
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension; // 0: absent
};

enum
{
    kVertexChannelCount = 8,
    kMaxVertexStreams = 4,
};

enum VertexChannelFormat
{
    kChannelFormatFloat = 0,
    kChannelFormatFloat16 = 1,
    kChannelFormatColor = 2,
    kChannelFormatByte = 3,
};

struct VertexChannelLayout
{
    ChannelInfo channels[kVertexChannelCount];
};
static_assert(sizeof(VertexChannelLayout) == 32, "channel layout is the 32-byte key");

// Bytes of one component of a channel format.
int GetVertexFormatSize(int format);

class VertexDeclaration
{
public:
    virtual ~VertexDeclaration() {}
};

// ---- Buffers ----

enum GfxBufferTarget
{
    kGfxBufferVertex = 0,
    kGfxBufferIndex = 1,
};

enum GfxBufferMode
{
    kGfxBufferModeImmutable = 0,
    kGfxBufferModeDynamic = 1,
};

struct GfxBufferDesc
{
    size_t size;
    int32_t target;
    int32_t mode;
    int32_t stride;
};

// Every buffer a device makes; linked into the device's list.
struct GfxBuffer
{
    GfxBuffer* prev = nullptr;
    GfxBuffer* next = nullptr;
    GfxBufferDesc desc{};
};

// One skinning request: the mesh's vertices and skin weights, blended by the
// bone matrices of a pose buffer (from GfxDevice::CreateGPUSkinPoseBuffer).
struct GPUSkinningInfo
{
    GfxBuffer* vertices;     // position (float3), then normal (float3) and tangent (float4) when flagged
    uint32_t vertexStride;
    GfxBuffer* skin;         // per vertex: weights (float x n, n > 1) then indices (int32 x n)
    GfxBuffer* pose;
    int vertexCount;
    int bonesPerVertex;      // 1, 2 or 4
    uint32_t channelFlags;   // bit 0 position, bit 1 normal, bit 7 tangent
};

struct VertexStreamSource
{
    GfxBuffer* buffer;
    uint32_t stride;
};

// One range of an indexed or plain draw (32 bytes).
struct DrawBuffersRange
{
    int32_t topology;
    int32_t firstIndexByte;
    int32_t indexCount;
    int32_t baseVertex;
    int32_t firstVertex;
    int32_t vertexCount;
    int32_t instanceCount;
    int32_t reserved;
};
static_assert(sizeof(DrawBuffersRange) == 32, "draw range layout");

// ---- GPU programs ----

class GpuProgramParamLayout;

// Sizes derived from caller input, checked: false when the product or sum does
// not fit.
bool CheckedMulSize(size_t a, size_t b, size_t& out);
bool CheckedAddSize(size_t a, size_t b, size_t& out);
