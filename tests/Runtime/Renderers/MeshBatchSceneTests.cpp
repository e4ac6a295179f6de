// A row of small meshes that share one material, in a scene the headless
// player draws: four quads side by side under an orthographic camera. With
// the build settings' dynamic batching on, the run goes to the batch
// renderer, which moves the quads' vertices into world space itself and
// draws them all at once with an identity object matrix; with it off, or for
// a mesh too big to batch (the sphere), each is drawn alone with its own
// matrix. A plain material shows the same picture either way; a material
// whose colour tells whether its object matrix moves the object shows which
// way the run was drawn: black for one batched draw, red for one draw each.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/PlayerScene.h"

namespace
{
namespace mesh_batch_scene
{
const char kShader[] = "shader \"Test/ObjectOffset\"\nsubshader\n  pass\n    tag LightMode Always\n    cull off\n"
                       "    vertex offset.vert\n    fragment offset.frag\n";

// Red where the object matrix moves the object away from the origin.
const char kVertex[] = R"(#version 300 es
uniform highp mat4 voror_MatrixVP;
uniform highp mat4 voror_ObjectToWorld;
in highp vec4 in_POSITION0;
out mediump vec4 vs_COLOR;
void main()
{
    gl_Position = voror_MatrixVP * (voror_ObjectToWorld * in_POSITION0);
    vs_COLOR = vec4(step(0.5, length(voror_ObjectToWorld[3].xyz)), 0.0, 0.0, 1.0);
}
)";

const char kFragment[] = R"(#version 300 es
precision mediump float;
in mediump vec4 vs_COLOR;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vs_COLOR;
}
)";

// Quads (or spheres) 1.5 wide at x -3, -1, 1 and 3 before a camera 6 units
// high: 320 x 240 pixels, 40 pixels a unit, centres at x 40, 120, 200, 280.
std::string Scene(bool dynamicBatching, const char* mesh, const char* material)
{
    std::string managers = testsupport::SceneManagers("Row");
    const std::string settings = "object 11 BuildSettings\n";
    managers.insert(managers.find(settings) + settings.size(),
        std::string("  enableDynamicBatching ") + (dynamicBatching ? "true" : "false") + "\n");
    std::string scene = managers + R"(
file sharedassets0.assets
object 1 Shader
  description offset.shader.txt
object 2 Material
  m_Name Offset
  m_Shader @1
object 3 Material
  m_Name White
  m_Shader builtin:Unlit/Texture

file level0
)" + testsupport::OrthographicCamera(3);
    for (int i = 0; i < 4; ++i)
    {
        const int id = 10 + i * 10;
        const auto ref = [&](int k) { return std::to_string(id + k); };
        scene += "object " + ref(0) + " GameObject\n  m_Name Tile " + std::to_string(i) + "\n  m_IsActive true\n  m_Component @" + ref(1) +
                 "\n  m_Component @" + ref(2) + "\n  m_Component @" + ref(3) + "\nobject " + ref(1) +
                 " Transform\n  m_LocalPosition " + std::to_string(i * 2 - 3) + " 0 0\n  m_LocalScale 1.5 1.5 1.5\nobject " + ref(2) +
                 " MeshFilter\n  m_Mesh builtin:" + mesh + "\nobject " + ref(3) + " MeshRenderer\n  m_Enabled true\n  m_Materials @sharedassets0.assets:" +
                 material + "\n";
    }
    return scene;
}

bool Render(bool dynamicBatching, const char* mesh, const char* material, testsupport::Picture& picture, std::string& log)
{
    testsupport::TempFolder folder("mesh-batch-scene");
    testsupport::writeText(folder.path("offset.shader.txt"), kShader);
    testsupport::writeText(folder.path("offset.vert"), kVertex);
    testsupport::writeText(folder.path("offset.frag"), kFragment);
    const testsupport::RunResult made = testsupport::MakeSceneData(VR_MKPLAYERDATA, folder, Scene(dynamicBatching, mesh, material));
    log = made.describe();
    return made.exitCode == 0 && testsupport::RenderSceneFrame(VR_VOROR_PLAYER, folder, 320, 240, 3, picture, log);
}

const uint8_t* Pixel(const testsupport::Picture& picture, uint32_t x, uint32_t y)
{
    return &picture.rgb[(size_t(y) * picture.width + x) * 3];
}
} // namespace mesh_batch_scene
} // namespace

TEST(MeshBatchScene, ARunOfSmallMeshesDrawsOneBatchOnlyWhenDynamicBatchingIsOn)
{
    using namespace mesh_batch_scene;
    struct Case
    {
        const char* what;
        bool dynamicBatching;
        const char* mesh;
        int red; // the red of each tile's centre under the offset material
    };
    const Case cases[] = {
        { "quads, dynamic batching on: one draw in world space", true, "Quad.fbx", 0 },
        { "quads, dynamic batching off: one draw each", false, "Quad.fbx", 255 },
        { "spheres are too big to batch", true, "Sphere.fbx", 255 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::Picture plain, offset;
        std::string log;
        ASSERT_TRUE(Render(c.dynamicBatching, c.mesh, "3", plain, log)) << log;
        ASSERT_TRUE(Render(c.dynamicBatching, c.mesh, "2", offset, log)) << log;
        for (uint32_t x : { 40u, 120u, 200u, 280u })
        {
            const uint8_t* white = Pixel(plain, x, 120);
            EXPECT_TRUE(white[0] > 200 && white[1] > 200 && white[2] > 200)
                << "tile at " << x << ": " << int(white[0]) << " " << int(white[1]) << " " << int(white[2]);
            EXPECT_NEAR(Pixel(offset, x, 120)[0], c.red, 40) << "tile at " << x;
            EXPECT_LT(Pixel(offset, x, 120)[1], 40) << "tile at " << x;
        }
        const uint8_t* gap = Pixel(plain, 160, 120);
        EXPECT_LT(gap[0] + gap[1] + gap[2], 40) << "between the tiles";
    }
}

TEST(MeshBatchScene, ABatchedRunDrawsTheSamePictureAsOneByOne)
{
    using namespace mesh_batch_scene;
    for (const char* mesh : { "Quad.fbx", "Cube.fbx" })
    {
        SCOPED_TRACE(mesh);
        testsupport::Picture batched, alone;
        std::string log;
        ASSERT_TRUE(Render(true, mesh, "3", batched, log)) << log;
        ASSERT_TRUE(Render(false, mesh, "3", alone, log)) << log;
        EXPECT_TRUE(batched.rgb == alone.rgb) << "the pictures differ";
    }
}
