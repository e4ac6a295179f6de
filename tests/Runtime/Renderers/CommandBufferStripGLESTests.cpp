// A line and a trail drawn by a camera's command buffer (DrawRenderer) on the
// software rasteriser, whether or not the camera saw them this frame: the
// buffer builds their strips for its own view.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/CommandBuffer.h"
#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Camera/EngineGLESTest.h"
#include "tests/Runtime/Renderers/RendererTestSupport.h"
#include "tests/Runtime/Shaders/PackedShaders.h"

namespace
{
void RegisterStripClasses()
{
    (void)&gCameraClasses;
    (void)&gRendererClasses;
    (void)&gShaderObjectClasses;
}

#pragma pack(push, 1)
struct ViewProjectionArgs
{
    float projection[16], view[16];
    uint8_t hasProjection, hasView;
};
struct DrawRendererArgs
{
    int32_t renderer, material;
    int16_t subMesh, pass;
};
#pragma pack(pop)

enum class Seen
{
    ThisFrame,
    Never,
    LastFrameOnly
};

class CommandBufferStripGLESTest : public EngineGLESTest
{
protected:
    void SetUp() override
    {
        material = StartRendererScene(&RegisterStripClasses);
        ASSERT_NE(material, nullptr);
        InstallCameraEventHooks();
    }
    // World units to pixels of the orthographic camera: 10 units across.
    static int ToPixel(float v) { return int((v + 5.0f) * kSize / 10.0f); }
    static const uint8_t* Pixel(const std::vector<uint8_t>& pixels, float x, float y)
    {
        return &pixels[(size_t(ToPixel(y)) * kSize + size_t(ToPixel(x))) * 4];
    }

    // The camera's frames, the renderer growing to its full length before the
    // last one, which runs a buffer at its last forward event that draws the
    // renderer in a view of its own: the camera's moved, so that what the
    // camera shows at y the buffer draws at y + kBufferShift.
    std::vector<uint8_t> DrawnByABuffer(Camera& camera, Renderer& renderer, Seen seen, const std::function<void()>& grow)
    {
        camera.SetCullingMask(seen == Seen::Never ? 0u : ~0u);
        if (seen == Seen::LastFrameOnly)
        {
            GetCameraRegistry().RenderCamerasForDisplay(0);
            AdvanceGfxDeviceFrame();
            camera.SetCullingMask(0);
        }
        grow();
        RenderingCommandBuffer buffer("Strips");
        ViewProjectionArgs view{};
        std::memcpy(view.projection, camera.GetProjectionMatrix().m_Data, sizeof(view.projection));
        std::memcpy(view.view, camera.GetWorldToCameraMatrix().m_Data, sizeof(view.view));
        view.view[13] += kBufferShift;
        view.hasProjection = view.hasView = 1;
        buffer.AppendRecord(kCommandSetViewProjectionMatrices, &view, sizeof(view));
        const DrawRendererArgs draw{ renderer.GetInstanceID(), material->GetInstanceID(), 0, -1 };
        buffer.AppendRecord(kCommandDrawRenderer, &draw, sizeof(draw));
        GetCameraCommandBuffers(camera.GetInstanceID()).AddCopy(kCameraEventAfterForwardAlpha, buffer);
        GetCameraRegistry().RenderCamerasForDisplay(0);
        RemoveCameraCommandBuffers(camera.GetInstanceID());
        return ReadMain();
    }

    template<class R>
    void MakeRed(R& renderer)
    {
        renderer.SetMaterialCount(1);
        renderer.SetSharedMaterial(material->GetInstanceID(), 0);
        const GradientColorKey red[2] = { { ColorRGBAf(1, 0, 0, 1), 0.0f }, { ColorRGBAf(1, 0, 0, 1), 1.0f } };
        renderer.GetParametersForWrite().colorGradient.SetColorKeys(red, 2);
        renderer.RefreshSceneState();
        ASSERT_TRUE(renderer.IsInScene());
    }

    static constexpr float kBufferShift = -2.5f;

    // The buffer's red ribbon, one unit wide from x = -3 to 3 on the
    // camera's green, where the buffer's view puts the line y = 0.
    static void ExpectRibbon(const std::vector<uint8_t>& pixels)
    {
        std::string column;
        for (int row = 0; row < kSize; ++row)
            column += pixels[(size_t(row) * kSize + kSize / 2) * 4] > 128 ? 'R' : (pixels[(size_t(row) * kSize + kSize / 2) * 4 + 1] > 128 ? 'g' : '.');
        printf("column %s\n", column.c_str());
        struct Probe
        {
            float x, y;
            bool red;
        };
        const Probe probes[] = {
            { -2.5f, 0, true }, { 0, 0, true }, { 2.5f, 0, true }, { 0, 0.25f, true },
            { 0, 0.75f, false }, { 0, -0.75f, false }, { -3.75f, 0, false }, { 3.75f, 0, false },
        };
        for (const Probe& p : probes)
        {
            const uint8_t* q = Pixel(pixels, p.x, p.y + kBufferShift);
            EXPECT_NEAR(q[0], p.red ? 255 : 0, 12) << p.x << "," << p.y;
            EXPECT_NEAR(q[1], p.red ? 0 : 255, 12) << p.x << "," << p.y;
            EXPECT_NEAR(q[2], 0, 12) << p.x << "," << p.y;
        }
    }

    Material* material = nullptr;
};

const struct
{
    Seen seen;
    const char* what;
} kSeenCases[] = {
    { Seen::ThisFrame, "seen by the camera this frame" },
    { Seen::Never, "seen by no camera" },
    { Seen::LastFrameOnly, "seen by the camera last frame only" },
};
} // namespace

TEST_F(CommandBufferStripGLESTest, ALineAndATrailAreDrawnWithTheirVerticesWhetherACameraSawThemOrNot)
{
    for (const bool isTrail : { false, true })
        for (const auto& c : kSeenCases)
        {
            SCOPED_TRACE(std::string(isTrail ? "a trail " : "a line ") + c.what);
            ComponentOnObject<Camera> camera;
            MakeOrthographicView(camera, 5, ColorRGBAf(0, 1, 0, 1));
            RendererOnObject<LineRenderer> line;
            RendererOnObject<TrailRenderer> trail;
            Renderer& renderer = isTrail ? static_cast<Renderer&>(*trail.renderer) : *line.renderer;
            if (isTrail)
                ASSERT_NO_FATAL_FAILURE(MakeRed(*trail.renderer));
            else
                ASSERT_NO_FATAL_FAILURE(MakeRed(*line.renderer));
            // Half its length before the first frame, the rest before the last:
            // a line's end moves from x = 0 to 3; a trail's object moves from
            // x = -3 to 3, one scene update a step, as frames would.
            const auto grow = [&](bool whole) {
                if (isTrail)
                    for (int step = whole ? 7 : 0; step <= (whole ? 12 : 6); ++step)
                    {
                        trail.transform->SetLocalPosition(Vector3f(-3.0f + 0.5f * float(step), 0, 0));
                        GetRendererUpdateManager().UpdateAll(GetRendererSceneTable());
                    }
                else
                {
                    const Vector3f positions[2] = { Vector3f(-3, 0, 0), Vector3f(whole ? 3.0f : 0.0f, 0, 0) };
                    ASSERT_TRUE(line.renderer->SetPositions(positions, 2));
                    GetRendererUpdateManager().UpdateAll(GetRendererSceneTable());
                }
            };
            grow(false);
            ExpectRibbon(DrawnByABuffer(*camera.component, renderer, c.seen, [&] { grow(true); }));
        }
}
