/*
 * Pins down the limits and the order of a matrix stack, then saves and restores a device's
 * matrices through the shared stacks. Matrices are translations along x, so one number tells them
 * apart, and they are compared element by element for exact equality. Console text is captured to
 * tell a refused push or pop from an accepted one.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/MatrixStack.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
Matrix4x4f Translation(float x)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, 0, 0));
    return m;
}

bool Same(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (a.Get(r, c) != b.Get(r, c))
                return false;
    return true;
}

TEST(MatrixStack, FifteenPushesFitAndTheSixteenthIsRefused)
{
    MatrixStack stack;
    ConsoleCapture log;
    // A fresh stack already has depth 1, so fifteen pushes bring it to 16, the last depth allowed.
    for (int i = 0; i < 15; ++i)
        stack.Push(Translation(float(i)));
    EXPECT_EQ(0u, log.Count("Matrix stack"));
    EXPECT_EQ(16, stack.GetDepth());
    stack.Push(Translation(99));
    EXPECT_EQ(1u, log.Count("Matrix stack full depth reached"));
    EXPECT_EQ(16, stack.GetDepth());
    stack.Pop();
    EXPECT_TRUE(Same(Translation(14), stack.GetTop())) << "the refused push wrote nothing";
}

TEST(MatrixStack, PopOnAFreshStackIsRefused)
{
    MatrixStack stack;
    ConsoleCapture log;
    stack.Pop();
    EXPECT_EQ(1u, log.Count("Matrix stack empty"));
    EXPECT_EQ(1, stack.GetDepth());
    EXPECT_TRUE(Same(Matrix4x4f().SetIdentity(), stack.GetTop()));
}

TEST(MatrixStack, PopsReturnThePushedMatricesInTurn)
{
    MatrixStack stack;
    stack.Push(Translation(1));
    stack.Push(Translation(2));
    stack.Pop();
    // A push fills the current slot and then raises the depth: 1 goes to slot 0 and 2 to slot 1,
    // so the first pop uncovers 2 and the second uncovers 1.
    EXPECT_TRUE(Same(Translation(2), stack.GetTop()));
    stack.Pop();
    EXPECT_TRUE(Same(Translation(1), stack.GetTop())) << "the first push overwrote the reset's identity";
}

TEST(MatrixStack, DeviceMatricesComeBackAfterChanges)
{
    RecordingGfxDevice device;
    // A view change resets the device's world matrix: the restore sets the world last.
    device.SetViewMatrix(Translation(2));
    device.SetWorldMatrix(Translation(1));
    device.SetProjectionMatrix(Translation(3));
    PushDeviceMatrices(device);
    device.SetWorldMatrix(Translation(7));
    device.SetViewMatrix(Translation(8));
    device.SetProjectionMatrix(Translation(9));
    PopDeviceMatrices(device);
    EXPECT_TRUE(Same(Translation(1), device.GetWorldMatrix()));
    EXPECT_TRUE(Same(Translation(2), device.GetViewMatrix()));
    EXPECT_TRUE(Same(Translation(3), device.GetProjectionMatrix()));
    // This stack is reached through a global function, so a push left on it would carry over into
    // later tests.
    EXPECT_EQ(1, GetWorldMatrixStack().GetDepth());
}
} // namespace
