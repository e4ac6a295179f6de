#pragma once

#include <cstdint>

// Triangles of a 16-bit strip: windows of three distinct indices; degenerate
// windows (which join strip pieces) are dropped.
uint32_t CountTrianglesInStrip(const uint16_t* indices, uint32_t count);
// Writes 3 × CountTrianglesInStrip indices; odd windows swap their first two
// indices so every triangle keeps the strip's winding. Returns the indices written.
uint32_t DestripifyIndices(const uint16_t* indices, uint32_t count, uint16_t* out);
