/*
 * Exercises single camera operations without rendering a frame: building projection matrices,
 * telling whether a matrix has off-diagonal terms, copying one camera onto another, and running
 * callbacks for a render event. Each test makes its cameras through ComponentOnObject, which gives
 * access to the object, its transform and the component together. A test sets values on one
 * camera, calls the operation, then compares the result with numbers worked out by hand or with
 * another camera. The only state that outlives a test is the static call list of the callback
 * test, which is emptied before use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "Runtime/Camera/CameraRenderSetup.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"

TEST(CameraOperations, ProjectionForOtherPlanesMatchesTheCameraOwn)
{
    ComponentOnObject<Camera> o;
    Camera& c = *o.component;
    // The camera's aspect has to equal the 1.5 passed below, or the element-by-element comparison
    // with its own matrix would fail in the first column.
    c.SetAspect(1.5f);
    Matrix4x4f m;
    c.CalculateProjectionMatrix(m, 0.3f, 1000.0f, 60.0f, 1.5f);
    // With a 60 degree field of view this is 1 / tan(30°) = 1.7320508. The depth terms are -(1000
    // + 0.3) / (1000 - 0.3) = -1.0006002 and -2 * 1000 * 0.3 / 999.7 = -0.6001801.
    EXPECT_NEAR(m.Get(1, 1), 1.7320508f, 1e-6f);
    EXPECT_NEAR(m.Get(2, 2), -1.0006002f, 1e-6f);
    EXPECT_NEAR(m.Get(2, 3), -0.6001801f, 1e-6f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m_Data[i], c.GetProjectionMatrix().m_Data[i], 1e-6f) << i;

    // The skybox projection moves the near plane and keeps the sides and far plane.
    for (bool custom : { false, true })
    {
        // The second pass sets the camera's own matrix as a custom one. The numbers stay the same
        // but the projection is no longer implicit, so both ways of getting the skybox matrix must
        // agree.
        SCOPED_TRACE(custom);
        if (custom)
            c.SetProjectionMatrix(c.GetProjectionMatrix());
        const Matrix4x4f sky = c.GetSkyboxProjectionMatrix(0.01f);
        EXPECT_FLOAT_EQ(sky.Get(0, 0), c.GetProjectionMatrix().Get(0, 0));
        EXPECT_FLOAT_EQ(sky.Get(1, 1), c.GetProjectionMatrix().Get(1, 1));
        // A near plane of 0.01 gives -1000.01 / 999.99, about -1.00002, and an offset of about
        // -0.02 in place of -0.6.
        EXPECT_NEAR(sky.Get(2, 2), -(1000.0f + 0.01f) / (1000.0f - 0.01f), 1e-4f);
        EXPECT_NEAR(sky.Get(2, 3), -2.0f * 1000.0f * 0.01f / (1000.0f - 0.01f), 1e-4f);
    }

    // An orthographic camera keeps its own size and aspect.
    c.ResetProjectionMatrix();
    c.SetOrthographic(true);
    c.SetOrthographicSize(2);
    // Only the planes 1 and 11 count here. The height term is 1 / 2 from the size, the width term
    // 1 / (2 * 1.5) from the camera's aspect, and the depth term -2 / (11 - 1) = -0.2. Using the
    // passed aspect of 9 would give 1 / 18 for the width.
    c.CalculateProjectionMatrix(m, 1, 11, 10, 9);
    EXPECT_FLOAT_EQ(m.Get(0, 0), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(m.Get(1, 1), 0.5f);
    EXPECT_FLOAT_EQ(m.Get(2, 2), -0.2f);
}

TEST(CameraOperations, NonDiagonalMatrices)
{
    Matrix4x4f m;
    m.SetIdentity();
    EXPECT_FALSE(IsMatrixNonDiagonal3x3(m));
    m.Get(0, 3) = 5; // translation is outside the 3x3
    EXPECT_FALSE(IsMatrixNonDiagonal3x3(m));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            if (row == column)
                continue;
            Matrix4x4f n;
            n.SetIdentity();
            // One cell at a time is set, so each of the six off-diagonal cells must be enough
            // alone. The value is negative so that a test for "greater than zero" would not pass.
            n.Get(row, column) = -0.5f;
            EXPECT_TRUE(IsMatrixNonDiagonal3x3(n)) << row << "," << column;
        }
}

TEST(CameraOperations, CopyFromTakesPlaceSettingsAndMatrices)
{
    ComponentOnObject<Camera> source, copy;
    source.transform->SetPosition(Vector3f(4, 5, 6));
    source.go->SetLayer(9);
    Camera& s = *source.component;
    s.SetFov(35);
    s.SetNear(2);
    s.SetFar(90);
    s.SetDepth(3);
    s.SetClearFlags(kCameraClearDepth);
    s.SetCullingMask(0x0F);
    s.SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 1));
    s.SetNormalizedViewportRect(Rectf(0.25f, 0, 0.5f, 1));
    Matrix4x4f custom;
    // The planes differ from the camera's own 2 and 90 on purpose. This matrix has -50.5 / 49.5,
    // about -1.02, at (2, 3), while a matrix rebuilt from the copied settings would have about
    // -4.09.
    custom.SetOrtho(-1, 1, -1, 1, 0.5f, 50);
    s.SetProjectionMatrix(custom);
    // Set before the copy, so that a CopyFrom that took this mark along would be caught below.
    s.SetRenderingNow(true);

    Camera& c = *copy.component;
    c.CopyFrom(s);
    EXPECT_EQ(copy.transform->GetPosition(), Vector3f(4, 5, 6));
    EXPECT_EQ(copy.go->GetLayer(), 9u);
    EXPECT_EQ(c.GetFov(), 35.0f);
    EXPECT_EQ(c.GetNear(), 2.0f);
    EXPECT_EQ(c.GetFar(), 90.0f);
    EXPECT_EQ(c.GetDepth(), 3.0f);
    EXPECT_EQ(c.GetClearFlags(), kCameraClearDepth);
    EXPECT_EQ(c.GetCullingMask(), 0x0Fu);
    EXPECT_EQ(c.GetBackgroundColor().b, 0.3f);
    EXPECT_EQ(c.GetNormalizedViewportRect().x, 0.25f);
    EXPECT_FALSE(c.IsProjectionImplicit());
    EXPECT_EQ(c.GetProjectionMatrix().Get(2, 3), custom.Get(2, 3));
    // The rendering mark is the camera's own.
    EXPECT_FALSE(c.IsRendering());
    s.SetRenderingNow(false);
}

// A parented source: the copy (at the root) takes its world place, not its local one.
TEST(CameraOperations, CopyFromTakesTheWorldPlaceOfAParentedSource)
{
    ComponentOnObject<Camera> parent, source, copy;
    parent.transform->SetPosition(Vector3f(10, 0, 0));
    parent.transform->SetRotation(Quaternionf(0, 0.70710678f, 0, 0.70710678f)); // 90 degrees about y
    source.transform->SetParent(parent.transform);
    // Set after the parenting, so the numbers are relative to the parent. The parent's turn takes
    // +z to +x, which puts the source at (10 + 2, 0, 0) = (12, 0, 0) in the world.
    source.transform->SetLocalPosition(Vector3f(0, 0, 2));
    source.transform->SetLocalScale(Vector3f(2, 2, 2));
    const Vector3f worldPosition = source.transform->GetPosition();
    const Quaternionf worldRotation = source.transform->GetRotation();
    // Guards the test itself: if local and world place were alike, copying the wrong one would go
    // unnoticed. Here they are about 12.2 apart.
    ASSERT_GT(Magnitude(worldPosition - source.transform->GetLocalPosition()), 1.0f);

    copy.component->CopyFrom(*source.component);
    const Vector3f p = copy.transform->GetPosition();
    EXPECT_NEAR(p.x, worldPosition.x, 1e-5f);
    EXPECT_NEAR(p.y, worldPosition.y, 1e-5f);
    EXPECT_NEAR(p.z, worldPosition.z, 1e-5f);
    const Quaternionf q = copy.transform->GetRotation();
    // q and -q are the same rotation, so the absolute value of the dot product is compared with 1
    // instead of the four components.
    EXPECT_NEAR(std::fabs(q.x * worldRotation.x + q.y * worldRotation.y + q.z * worldRotation.z + q.w * worldRotation.w),
                1.0f, 1e-5f);
    EXPECT_EQ(copy.transform->GetLocalScale(), Vector3f(2, 2, 2));
    // Both cameras now see the world through the same view matrix.
    const Matrix4x4f& a = source.component->GetWorldToCameraMatrix();
    const Matrix4x4f& b = copy.component->GetWorldToCameraMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m_Data[i], b.m_Data[i], 1e-5f) << i;
    source.transform->SetParent(nullptr);
}

TEST(CameraOperations, RenderEventCallbacksRunForTheirEventInOrder)
{
    ComponentOnObject<Camera> o;
    // Static, because the callback captures nothing and can still reach a static local. It keeps
    // its contents between runs in one process, hence the clear.
    static std::vector<int> calls;
    calls.clear();
    auto first = [](Camera&, void* data) { calls.push_back(*static_cast<int*>(data)); };
    int one = 1, two = 2, three = 3;
    // The integers are passed by address and read when the callback runs, so they must outlive the
    // invocations below.
    o.component->AddRenderCallback(first, &one, 5);
    o.component->AddRenderCallback(first, &two, 6);
    o.component->AddRenderCallback(first, &three, 5);
    o.component->InvokeRenderEventCallbacks(5);
    EXPECT_EQ(calls, (std::vector<int>{ 1, 3 }));
    // No callback was added for event 7, so the list keeps its two entries.
    o.component->InvokeRenderEventCallbacks(7);
    EXPECT_EQ(calls.size(), 2u);
}
