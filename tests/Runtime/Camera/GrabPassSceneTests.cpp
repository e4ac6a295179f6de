// A grab-pass shader in a scene, as a user writes one: mkplayerdata packs a
// shader whose grab pass copies what the camera drew so far and whose next
// pass draws that copy mirrored left to right over a square in front. Behind
// it stand a red wall on the left and a blue one on the right; the headless
// player's picture shows the square blue on its left and red on its right,
// the walls unchanged around it. The grab texture is the default one or a
// named one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/PlayerScene.h"

namespace
{
namespace grab_scene
{
struct Case
{
    const char* what;
    const char* grabLine;  // the shader's grab pass
    const char* texture;   // the name the drawing pass samples
};

std::string Shader(const Case& c)
{
    return std::string("shader \"Test/Mirror\"\nsubshader\n  tag Queue Transparent\n  ") + c.grabLine +
           "\n  pass\n    tag LightMode Always\n    cull off\n    ztest lequal\n    zwrite off\n    blend one zero\n"
           "    vertex mirror.vert\n    fragment mirror.frag\n";
}

const char kVertex[] = R"(#version 300 es
uniform highp mat4 voror_MatrixVP;
uniform highp mat4 voror_ObjectToWorld;
in highp vec4 in_POSITION0;
out highp vec4 vs_CLIP;
void main()
{
    gl_Position = voror_MatrixVP * (voror_ObjectToWorld * in_POSITION0);
    vs_CLIP = gl_Position;
}
)";

std::string Fragment(const Case& c)
{
    return std::string("#version 300 es\nprecision mediump float;\nuniform lowp sampler2D ") + c.texture +
           ";\nin highp vec4 vs_CLIP;\nlayout(location = 0) out mediump vec4 SV_Target0;\nvoid main()\n{\n"
           "    highp vec2 uv = vs_CLIP.xy / vs_CLIP.w * 0.5 + 0.5;\n    SV_Target0 = texture(" +
           c.texture + ", vec2(1.0 - uv.x, uv.y));\n}\n";
}

// An orthographic camera 10 units high (13.3 wide at 320 x 240) looking along
// +z; the walls at z 5 meet at x 0, the square (3 by 3) at z 0 in the middle.
std::string Scene()
{
    return testsupport::SceneManagers("Grab") + R"(
file sharedassets0.assets
object 1 Shader
  description mirror.shader.txt
object 2 Material
  m_Name Mirror
  m_Shader @1
object 3 Material
  m_Name Red
  m_Shader builtin:Unlit/Texture
  m_SavedProperties.m_Colors[0].first _Color
  m_SavedProperties.m_Colors[0].second 1 0 0 1
object 4 Material
  m_Name Blue
  m_Shader builtin:Unlit/Texture
  m_SavedProperties.m_Colors[0].first _Color
  m_SavedProperties.m_Colors[0].second 0 0 1 1

file level0
)" + testsupport::OrthographicCamera(5) + R"(
object 10 GameObject
  m_Name Red Wall
  m_IsActive true
  m_Component @11
  m_Component @12
  m_Component @13
object 11 Transform
  m_LocalPosition -4 0 5
  m_LocalScale 8 12 0.1
object 12 MeshFilter
  m_Mesh builtin:Cube.fbx
object 13 MeshRenderer
  m_Enabled true
  m_Materials @sharedassets0.assets:3

object 20 GameObject
  m_Name Blue Wall
  m_IsActive true
  m_Component @21
  m_Component @22
  m_Component @23
object 21 Transform
  m_LocalPosition 4 0 5
  m_LocalScale 8 12 0.1
object 22 MeshFilter
  m_Mesh builtin:Cube.fbx
object 23 MeshRenderer
  m_Enabled true
  m_Materials @sharedassets0.assets:4

object 30 GameObject
  m_Name Mirror
  m_IsActive true
  m_Component @31
  m_Component @32
  m_Component @33
object 31 Transform
  m_LocalScale 3 3 0.1
object 32 MeshFilter
  m_Mesh builtin:Cube.fbx
object 33 MeshRenderer
  m_Enabled true
  m_Materials @sharedassets0.assets:2
)";
}

// The channel `dominant` (0 red, 2 blue) is bright and the others dark.
void ExpectColour(const testsupport::Picture& picture, const char* what, uint32_t x, uint32_t y, int dominant, const std::string& context)
{
    ASSERT_LT(x, picture.width);
    ASSERT_LT(y, picture.height);
    const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
    for (int c = 0; c < 3; ++c)
        if (c == dominant)
            EXPECT_GT(p[c], 200) << what << " at (" << x << ", " << y << "): " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << context;
        else
            EXPECT_LT(p[c], 40) << what << " at (" << x << ", " << y << "): " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << context;
}
} // namespace grab_scene
} // namespace

TEST(GrabPassScene, AGrabPassShaderDrawsWhatIsBehindItMirrored)
{
    using namespace grab_scene;
    const Case cases[] = {
        { "the default grab texture", "grabpass", "_GrabTexture" },
        { "a named grab texture", "grabpass _Behind", "_Behind" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder folder("grab-pass-scene");
        testsupport::writeText(folder.path("mirror.shader.txt"), Shader(c));
        testsupport::writeText(folder.path("mirror.vert"), kVertex);
        testsupport::writeText(folder.path("mirror.frag"), Fragment(c));
        const testsupport::RunResult made = testsupport::MakeSceneData(VR_MKPLAYERDATA, folder, Scene());
        ASSERT_EQ(made.exitCode, 0) << made.describe();
        testsupport::Picture picture;
        std::string log;
        ASSERT_TRUE(testsupport::RenderSceneFrame(VR_VOROR_PLAYER, folder, 320, 240, 5, picture, log)) << log;
        const std::string context = "\n" + log;
        // The square spans x 124 … 196 and y 84 … 156.
        ExpectColour(picture, "the red wall", 60, 120, 0, context);
        ExpectColour(picture, "the blue wall", 260, 120, 2, context);
        ExpectColour(picture, "the square's left, the blue wall mirrored", 135, 120, 2, context);
        ExpectColour(picture, "the square's right, the red wall mirrored", 185, 120, 0, context);
        ExpectColour(picture, "the red wall above the square", 135, 40, 0, context);
    }
}
