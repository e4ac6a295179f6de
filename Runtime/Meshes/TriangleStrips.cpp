/*
 * Turns a strip into a triangle list by sliding a three-index window; counting and writing share
 * one test, so the count sizes the output.
 */
#include "Runtime/Meshes/TriangleStrips.h"

namespace
{
    bool IsTriangle(uint16_t a, uint16_t b, uint16_t c) { return a != b && b != c && a != c; }
}

uint32_t CountTrianglesInStrip(const uint16_t* indices, uint32_t count)
{
    uint32_t triangles = 0;
    for (uint32_t k = 0; k + 2 < count; ++k)
        triangles += IsTriangle(indices[k], indices[k + 1], indices[k + 2]) ? 1 : 0;
    return triangles;
}

uint32_t DestripifyIndices(const uint16_t* v, uint32_t count, uint16_t* out)
{
    uint32_t written = 0;
    for (uint32_t k = 0; k + 2 < count; ++k)
    {
        if (!IsTriangle(v[k], v[k + 1], v[k + 2]))
            continue;
        // Parity follows the window's position, dropped windows included: 0 1 2 3 gives 0 1 2,
        // then 2 1 3.
        bool odd = (k & 1) != 0;
        out[written++] = odd ? v[k + 1] : v[k];
        out[written++] = odd ? v[k] : v[k + 1];
        out[written++] = v[k + 2];
    }
    return written;
}
