#pragma once

#include <cstdint>
#include "Runtime/Math/Matrix.h"

enum SpriteVertexFlags : uint32_t
{
    kSpriteVertexGenerateNormal = 0x01,
    kSpriteVertexColor = 0x02,
    kSpriteVertexZeroTexCoord = 0x04,
    kSpriteVertexGenerateTangent = 0x08,
    kSpriteVertexInverseTransposeNormals = 0x10,
    kSpriteVertexNegativeZ = 0x20,
    kSpriteVertexFlipX = 0x40,
    kSpriteVertexFlipY = 0x80,
};

struct SpriteVertexSource
{
    const uint8_t* vertices = nullptr; // position (3 floats) at the start of each
    int32_t normalOffset = -1;         // bytes; negative: none
    int32_t tangentOffset = -1;
    uint32_t stride = 12;
    const uint8_t* extra = nullptr;    // 32-bit words copied unchanged
    uint32_t extraWords = 0;
    uint32_t extraStride = 0;
};

// Options in the low 32 bits of `flagsAndColor`, the vertex colour in the high.
// Writes `count` vertices one after another; the common sprite layouts take
// dedicated routines with the same output as TransformSpriteVerticesGeneral.
void TransformSpriteVertices(uint8_t* destination, const Matrix4x4f& matrix, uint32_t count, const SpriteVertexSource& source, uint64_t flagsAndColor);
void TransformSpriteVerticesGeneral(uint8_t* destination, const Matrix4x4f& matrix, uint32_t count, const SpriteVertexSource& source, uint64_t flagsAndColor);
// Bytes per output vertex.
uint32_t SpriteVertexOutputSize(const SpriteVertexSource& source, uint32_t flags);
