#pragma once

#include <cstdint>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Vector.h"

// Merges vertices with exactly equal positions, in place. Returns false and
// leaves positions and indices untouched when every position is unique;
// remap always receives each old vertex's new number. Indices are 16-bit, so
// meshes above 65,536 vertices are the caller's to refuse.
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
