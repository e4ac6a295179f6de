#pragma once

// The process-wide record of what the graphics device can do: filled once by
// the back end when the device is made, read by everything that renders.
// Until then it holds the defaults below (what a capable device offers), so
// code that runs without a device keeps its full paths.

#include <string>

struct GraphicsCaps
{
    bool usesOpenGLClipSpace = false;
    bool usesReversedZBuffer = false;
    bool hasInstancing = true;
    int maxRenderBufferSize = 4096;
    int activeTier = 0;
    unsigned defaultVertexChannelMask = 0xFF;
    int supportedProgramTypeCount = 0;
    int supportedProgramTypes[10] = {};
    // Vertex formats.
    bool has16BitFloatVertex = true;
    bool has8BitVertex = true;
    bool vertexColorsInDeviceOrder = false;
    bool hasNativeQuad = false;
    // Textures.
    int npot = 2; // non-power-of-two support: 0 none, 1 restricted, 2 full
    bool npotCompressedNeedsPowerOfTwo = false;
    int maxTextureSize = 16384;
    int maxCubeMapSize = 16384;
    int max3DTextureSize = 2048;
    int maxTextureArraySlices = 2048;
    int maxTextureImageUnits = 16;
    int maxAnisotropy = 1;
    bool hasAnisoFilter = false, hasMipLevelBias = false, hasSamplerObjects = false;
    bool has3DTexture = true, has2DArrayTexture = true, hasCubeArrayTexture = true;
    bool hasHalfFilter = true, hasFloatFilter = true, hasDepthFilter = true;
    bool hasPartialMipChains = true;
    bool hasShadowSamplers = false, hasSRGBDecode = false;
    // Sparse textures: 0 none, else their tier.
    int hasSparseTextures = 0;
    // Texture copies the device does on the GPU: 0 none, 31 all kinds.
    int copyTextureSupport = 0;
    bool supportsTextureFormat[64] = { false, true, true, true, true, true, true, true, true, true, false, false, false, true,
        true, true, true, true, true, true, true, false, true, true };
    // Render textures.
    int maxRenderTextureSize = 16384;
    int maxMRTs = 8;
    int maxAASamples = 1;
    bool hasMultisampledRenderTextures = true;
    bool hasRenderTextureMips = true;
    bool hasSRGBReadWrite = false, hasSRGBWriteControl = false;
    bool hasDepthRenderTextures = true;
    bool hasRenderToCubemap = true;
    // The deferred paths' depth buffer can be read by shaders without a copy.
    bool hasReadableDeferredDepth = false;
    // A clear of the whole target is cheaper than one of depth and stencil.
    bool prefersFullClear = false;
    // Render targets need a colour clear before a cube face is drawn into them.
    bool clearsBeforeCubeFaceDraw = false;
    // Identity and what the shader layer's start-up checks and loading read.
    std::string deviceName; // the renderer string
    std::string vendorString, versionString, fullVersionString, driverVersionString;
    int shaderLevel = 20;
    int maxTexturesPerProgram = 8;
    int maxRandomWriteTargets = 0;
    int maxVertexAttributes = 16;
    bool hasLinearRendering = false;
    bool hasComputeShaders = false;
    bool hasGPUSkinning = false;
    bool hasLegacyDeferred = false;
    bool hasDeferredShading = false;
    bool hasLegacyDeferredHardware = false;
    // The GL context level (1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 with the
    // extension pack, 5 to 12 desktop), 0 without a GL device.
    int glLevel = 0;
    int glesLevel = 0; // glLevel on ES levels, else 0
    bool isOpenGLES = false, isDesktopGL = false, isES2 = false, isForceClamped = false;
    int apiMajorVersion = 0, apiMinorVersion = 0;
    // Draws whose arguments come from a buffer.
    bool hasIndirectArguments = true;
    // The device's clear keeps to the viewport; else part-target clears draw a quad.
    bool clearHonoursViewport = false;
    bool alwaysClearWithQuad = false;
    // By render texture format: can be rendered to, can be written by compute.
    bool supportsRenderTextureFormat[26] = {};
    bool supportsRandomWriteOnRenderTextureFormat[26] = {};
};

GraphicsCaps& GetGraphicsCaps();
