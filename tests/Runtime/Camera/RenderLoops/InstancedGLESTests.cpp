/*
 * Renders a 4 x 4 grid of coloured cubes through the render loop on the GLES device and checks
 * both the number of GL draw calls and the colour each cube shows. A scene is filled first, then a
 * GLDrawCounter puts counting wrappers over the device's draw entry points, Render runs the loop,
 * and the framebuffer is read back at each cube's projected centre. One draw is expected when
 * material and shader both allow instancing, sixteen when either does not.
 */
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "tests/Runtime/Camera/RenderLoops/LoopGLESTest.h"

using looptest::Scene;

namespace
{
// Counts the GL draw calls the device makes while it lives.
class GLDrawCounter
{
public:
    // Swaps two entries of the device's function table for counting wrappers and keeps the old
    // ones to forward to. The saved pointers are static, since a GL entry point carries no user
    // data, so two counters must not live at once: the second would save the wrappers as the
    // originals, and they would call themselves.
    explicit GLDrawCounter(GfxDeviceGLES& device) : m_Api(device.Api())
    {
        s_Draws = 0;
        s_Elements = m_Api.gl.glDrawElements;
        s_ElementsInstanced = m_Api.gl.glDrawElementsInstanced;
        m_Api.gl.glDrawElements = &Elements;
        m_Api.gl.glDrawElementsInstanced = &ElementsInstanced;
    }
    ~GLDrawCounter()
    {
        m_Api.gl.glDrawElements = s_Elements;
        m_Api.gl.glDrawElementsInstanced = s_ElementsInstanced;
    }
    int Draws() const { return s_Draws; }

private:
    static void GL_APIENTRY Elements(GLenum mode, GLsizei count, GLenum type, const void* indices)
    {
        ++s_Draws;
        s_Elements(mode, count, type, indices);
    }
    static void GL_APIENTRY ElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instances)
    {
        ++s_Draws;
        s_ElementsInstanced(mode, count, type, indices, instances);
    }
    GLWrapperGLES& m_Api;
    static inline int s_Draws = 0;
    static inline decltype(&::glDrawElements) s_Elements = nullptr;
    static inline decltype(&::glDrawElementsInstanced) s_ElementsInstanced = nullptr;
};
} // namespace

// Cubes drawn as mesh renderers draw them (the mesh node callbacks), each with
// its own colour in its property sheet.
class InstancedGLESTest : public looptest::LoopGLESTest
{
protected:
    static void SetUpTestSuite()
    {
        LoopGLESTest::SetUpTestSuite();
        s_Instanced = looptest::LoadShader("loop test shaders", 4);
        // The device is up: the support flag follows its capabilities.
        AfterGraphicsCapsCallbacks().Invoke();
    }
    static void TearDownTestSuite()
    {
        // Goes before the base teardown, which deletes the device.
        if (s_Instanced != nullptr)
            Object::DestroySingle(s_Instanced);
        s_Instanced = nullptr;
        LoopGLESTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        LoopGLESTest::SetUp();
        ASSERT_NE(s_Instanced, nullptr);
        ASSERT_TRUE(IsInstancingSupported());
    }

    static Material* Instancing(Scene& s, Shader* shader)
    {
        Material* m = s.MakeMaterial(shader);
        SharedMaterialData* shared = m->AcquireSharedMaterialData();
        shared->flags |= SharedMaterialData::kInstancing;
        shared->Release();
        return m;
    }
    // A half-size cube at `centre` drawn by the mesh node callbacks, its own
    // "_Color" in its property sheet.
    void AddCube(Scene& s, Material* material, const Vector3f& centre, const ColorRGBAf& color)
    {
        RenderNode& node = s.scene->queue.GetNode(s.AddNode({ material }, centre, 0, cube, 0.5f));
        // Replaces the recording callbacks that AddNode installed, so these draws add nothing to
        // Scene::Calls().
        node.drawCallback = &MeshNodeDraw;
        node.batchDrawCallback = &MeshNodeDrawBatch;
        node.batchFlags = kBatchNodeBatchable | kBatchNodeNotStaticBatched;
        ShaderPropertySheet* sheet = new ShaderPropertySheet();
        const float c[4] = { color.r, color.g, color.b, color.a };
        sheet->SetVector(FastPropertyName::IdOfName("_Color"), c);
        // Computed after the colour is set, because the node's two hashes below are read from the
        // sheet.
        sheet->ComputeHashes();
        node.customProperties = sheet;
        node.propertyContentHash = uint32_t(sheet->GetContentHash());
        node.propertyLayoutHash = uint32_t(sheet->GetLayoutHash());
    }
    // A 4 x 4 grid of cubes, each its own colour; where each shows on screen.
    struct Grid
    {
        std::vector<ColorRGBAf> colors;
        std::vector<Vector3f> centres;
    };
    Grid AddGrid(Scene& s, Material* material)
    {
        Grid g;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                // Red follows the column and green the row, so no two cubes share a colour and a
                // mix-up between instances shows: cell (0, 0) is (0.25, 0.25, 0), cell (3, 2) is
                // (1, 0.75, 1).
                const ColorRGBAf c(float(x + 1) / 4.0f, float(y + 1) / 4.0f, float((x + y) % 2), 1);
                // Column 0 lands at x = -1.8 and column 3 at 1.8; the step of 1.2 leaves gaps of
                // 0.7 between cubes 0.5 wide.
                const Vector3f centre = Vector3f(float(x) - 1.5f, float(y) - 1.5f, 0) * 1.2f;
                AddCube(s, material, centre, c);
                g.colors.push_back(c);
                g.centres.push_back(centre);
            }
        return g;
    }
    void ExpectGridColors(const Grid& g)
    {
        const std::vector<uint8_t> pixels = ReadMain();
        for (size_t i = 0; i < g.centres.size(); ++i)
        {
            const Vector3f v = camera->component->WorldToViewportPoint(g.centres[i]);
            // Viewport coordinates run from 0 to 1 starting at the bottom left, as ReadMain's rows
            // do, so 0.5 gives pixel 32 of 64.
            const int px = int(v.x * kSize), py = int(v.y * kSize);
            SCOPED_TRACE(i);
            // A channel of 0.75 becomes int(191.75) = 191; ExpectPixel allows 2 either way.
            ExpectPixel(pixels, px, py, int(g.colors[i].r * 255 + 0.5f), int(g.colors[i].g * 255 + 0.5f), int(g.colors[i].b * 255 + 0.5f));
        }
    }

    static inline Shader* s_Instanced = nullptr;
};

TEST_F(InstancedGLESTest, AGridOfCubesGoesOutAsOneInstancedDrawWithEachCubesColour)
{
    Scene s;
    const Grid grid = AddGrid(s, Instancing(s, s_Instanced));
    GLDrawCounter counter(*device);
    Render(s);
    EXPECT_EQ(counter.Draws(), 1);
    ExpectGridColors(grid);
}

TEST_F(InstancedGLESTest, WithoutInstancingTheSameCubesDrawOneByOne)
{
    struct Case
    {
        const char* what;
        bool materialInstancing;
        bool instancedShader;
    };
    // Each case takes away one of the two conditions, so neither the material's flag nor the
    // shader alone may merge the cubes.
    const Case cases[] = {
        { "instancing material, shader without an instanced pass", true, false },
        { "plain material, instancing shader", false, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Scene s;
        Shader* shader = c.instancedShader ? s_Instanced : color;
        const Grid grid = AddGrid(s, c.materialInstancing ? Instancing(s, shader) : s.MakeMaterial(shader));
        GLDrawCounter counter(*device);
        Render(s);
        EXPECT_EQ(counter.Draws(), 16);
        ExpectGridColors(grid);
    }
}
