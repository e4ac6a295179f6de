#pragma once

#include <cstdint>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Matrix.h"


// Corners in the order near (−x, −y), (+x, −y), (+x, +y), (−x, +y), then the
// same four on the far plane. A corner whose w is (nearly) zero is the origin.
void GetFrustumCorners(const Matrix4x4f& invViewProj, Vector3f out[8]);
// The slice between the depth fractions a and b.
void InterpolateFrustumCorners(const Vector3f corners[8], Vector3f out[8], float a, float b);
void CalculateFrustumSliceSphere(const Vector3f corners[8], Vector3f& center, float& radius);
// Coplanar points give non-finite results.
void CircumsphereOf4Points(const Vector3f points[4], Vector3f& center, float& radius);
// Apex, then the four far corners.
void GetSpotLightPyramid(const Matrix4x4f& lightMatrix, Vector3f out[5], float range, float cotangent);

// Clips a polygon against the plane (keeps the non-negative side). out must
// hold 2·count vertices and capPoints count points; capPoints receives the
// crossings in discovery order.
bool ClipPolygonByPlane(int count, const Vector3f* in, const Plane& plane, uint8_t& outCount, Vector3f* out, int& capCount, Vector3f* capPoints);
// Grows bounds (normalised device x, y and z) by the clipped polygons as seen
// through viewProj; x and y end inside [−1, 1].
void ClipPolygonsScreenBounds(const Vector3f* points, const uint8_t* counts, int polygonCount, const Plane& plane,
    const Matrix4x4f& viewProj, MinMaxAABB& bounds);
// Appends the visible part of the frustum inside the scene box and, for each
// such point, where a ray against the light leaves the box.
void CalculateShadowFocusPoints(const Vector3f corners[8], const Vector3f& lightDir, const MinMaxAABB& sceneBounds, dynamic_array<Vector3f>& out);
