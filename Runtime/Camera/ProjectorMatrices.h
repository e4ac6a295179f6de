#pragma once

#include "Runtime/Math/Matrix.h"

// What a projector's node reads of the projector.
struct ProjectorParameters
{
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    float nearClip = 0.1f, farClip = 100.0f;
    float fieldOfView = 60.0f, aspect = 1.0f;
    bool orthographic = false;
    float orthographicSize = 10.0f;
};

struct ProjectorMatrices
{
    Matrix4x4f projection;     // "voror_Projector"
    Matrix4x4f distance;       // "voror_ProjectorDistance": x = z / far
    Matrix4x4f clip;           // "voror_ProjectorClip": x = (z − near) / (far − near)
    Matrix4x4f viewProjection; // the frustum that selects renderers
};

void ComputeProjectorMatrices(const ProjectorParameters& projector, ProjectorMatrices& out);
