#pragma once

#include "Runtime/Math/Matrix.h"

class GfxDevice;

// Saved 4x4 matrices for the immediate draw calls. A push stores into the
// current top and moves up, so after the matching pop the top is the pushed
// matrix again.
class MatrixStack
{
public:
    enum { kMaxDepth = 16 };

    MatrixStack() { Reset(); }
    void Reset();
    // Logs and changes nothing when full or empty; callers carry on.
    void Push(const Matrix4x4f& matrix);
    void Pop();
    const Matrix4x4f& GetTop() const { return m_Matrices[m_Depth - 1]; }
    int GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Matrices[kMaxDepth];
    int m_Depth;
};

MatrixStack& GetWorldMatrixStack();
MatrixStack& GetViewMatrixStack();
MatrixStack& GetProjectionMatrixStack();

// The device's world, view and projection matrices saved on the three stacks,
// and put back on the device (projection, view, then world).
void PushDeviceMatrices(GfxDevice& device);
void PopDeviceMatrices(GfxDevice& device);
