/*
 * Keeps one stack each for world, view and projection matrices, so that drawing code can change
 * the device's matrices and put them back with a matching PushDeviceMatrices and
 * PopDeviceMatrices.
 */
#include "Runtime/Graphics/MatrixStack.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"

void MatrixStack::Reset()
{
    m_Depth = 1;
    m_Matrices[0].SetIdentity();
}

void MatrixStack::Push(const Matrix4x4f& matrix)
{
    // Depth starts at 1, so 15 pushes fit. The new top is not written and holds whatever that slot
    // had before.
    if (m_Depth >= kMaxDepth)
    {
        LogError("Matrix stack full depth reached");
        return;
    }
    m_Matrices[m_Depth - 1] = matrix;
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth <= 1)
    {
        LogError("Matrix stack empty");
        return;
    }
    --m_Depth;
}

namespace
{
    MatrixStack g_Stacks[3];
}

MatrixStack& GetWorldMatrixStack() { return g_Stacks[0]; }
MatrixStack& GetViewMatrixStack() { return g_Stacks[1]; }
MatrixStack& GetProjectionMatrixStack() { return g_Stacks[2]; }

void PushDeviceMatrices(GfxDevice& device)
{
    GetViewMatrixStack().Push(device.GetViewMatrix());
    GetWorldMatrixStack().Push(device.GetWorldMatrix());
    GetProjectionMatrixStack().Push(device.GetProjectionMatrix());
}

void PopDeviceMatrices(GfxDevice& device)
{
    // All three pops come first, because GetTop gives the saved matrix only after its pop.
    GetProjectionMatrixStack().Pop();
    GetViewMatrixStack().Pop();
    GetWorldMatrixStack().Pop();
    device.SetProjectionMatrix(GetProjectionMatrixStack().GetTop());
    device.SetViewMatrix(GetViewMatrixStack().GetTop());
    device.SetWorldMatrix(GetWorldMatrixStack().GetTop());
}
