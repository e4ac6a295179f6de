// A skinned quad drawn by a camera on the software rasteriser: its top row
// follows bone 1 to the right, so the quad leans over. Skinned on the device
// with each way of carrying the pose (uniforms, a uniform block, a texture)
// and, on a device that does not skin, by the processor; all four pictures
// alike.
#include <gtest/gtest.h>

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Camera/EngineGLESTest.h"
#include "tests/Runtime/Renderers/Skinned/SkinnedMeshTestSupport.h"
#include "tests/Runtime/Shaders/PackedShaders.h"

extern ModuleClassRegistrar gMeshClass;

namespace
{
[[gnu::used]] ModuleClassRegistrar* const kSkinnedGLESRegistrars[] = { &gCameraClasses, &gSkinnedMeshRendererClass, &gShaderObjectClasses,
    &gMeshClass };
void RegisterSkinnedGLESClasses() {}

class SkinnedMeshGLESTest : public EngineGLESTest
{
protected:
    void SetUp() override
    {
        // Nodes are built on workers, as in the player; the skinned ones come back to this thread.
        material = StartRendererScene(&RegisterSkinnedGLESClasses);
        ASSERT_NE(material, nullptr);
    }
    bool Covered(const std::vector<uint8_t>& pixels, float x, float y) const
    {
        // The camera sees -3..3 on both axes.
        const int px = int((x + 3.0f) / 6.0f * kSize), py = int((y + 3.0f) / 6.0f * kSize);
        const uint8_t* p = &pixels[(size_t(py) * kSize + size_t(px)) * 4];
        return p[0] > 200 && p[1] < 50 && p[2] < 50;
    }

    Material* material = nullptr;
};
} // namespace

TEST_F(SkinnedMeshGLESTest, TheQuadLeansWithItsTopBoneOnEveryPath)
{
    ComponentOnObject<Camera> camera;
    MakeOrthographicView(camera, 3, ColorRGBAf(0, 0, 1, 1));
    Mesh& mesh = *Keep(&skinnedtest::MakeBentQuadMesh());

    GraphicsCapsGLES& caps = device->Api().MutableCaps();
    const GraphicsCapsGLES kept = caps;
    const struct
    {
        bool gpu;
        int vertexUniformComponents;
        bool uniformBuffers;
        int kind;
    } paths[] = { { true, kept.maxVertexUniformComponents, kept.hasUniformBuffers, 0 }, { true, 16, true, 1 }, { true, 16, false, 2 },
                  { false, kept.maxVertexUniformComponents, kept.hasUniformBuffers, -1 } };
    for (const auto& path : paths)
    {
        SCOPED_TRACE(path.kind);
        caps.hasGPUSkinning = path.gpu;
        caps.maxVertexUniformComponents = path.vertexUniformComponents;
        caps.hasUniformBuffers = path.uniformBuffers;
        skinnedtest::SkinnedQuad quad(mesh);
        quad.renderer->SetMaterialCount(1);
        quad.renderer->SetSharedMaterial(material->GetInstanceID(), 0);
        quad.renderer->RefreshSceneState();
        ASSERT_TRUE(quad.renderer->IsInScene());
        quad.bones[1]->GetTransformPtr()->SetPosition(Vector3f(1.5f, 0, 0));
        GetCameraRegistry().RenderCamerasForDisplay(0);
        const std::vector<uint8_t> pixels = ReadMain();
        if (path.gpu)
        {
            ASSERT_NE(quad.renderer->GetSkinPoseBuffer(), nullptr);
            const auto* pose = static_cast<const TransformFeedbackSkinPoseBuffer*>(quad.renderer->GetSkinPoseBuffer());
            ASSERT_TRUE(pose->method);
            EXPECT_EQ(pose->method->kind, path.kind);
        }
        else
            EXPECT_EQ(quad.renderer->GetSkinPoseBuffer(), nullptr);
        EXPECT_TRUE(Covered(pixels, 0.0f, -0.5f)) << "the bottom half stays";
        EXPECT_TRUE(Covered(pixels, -0.8f, -0.2f));
        EXPECT_FALSE(Covered(pixels, -0.8f, 0.8f)) << "the top has left the left edge";
        EXPECT_TRUE(Covered(pixels, 1.8f, 0.9f)) << "and reaches past the right one";
        EXPECT_FALSE(Covered(pixels, 2.8f, 0.9f));
    }
    caps = kept;
}
