// The objects of objects.txt, written by mkplayerdata and played by the probe
// player, judged by their pixels: a cube mirrored on any axes, by its own
// scale or its parent's, is the plain cube, outer faces shown, drawn alone or
// in a dynamic batch; a renderer's
// materials past its mesh's sub-meshes draw the last sub-mesh again, the way
// a glow is laid over an object; a glowing cube behind a white one is hidden
// by it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/voror-player/DescribedData.h"
#include "tests/tools/voror-player/PlayedFrames.h"

namespace
{
namespace object_scene
{
const char* PathName(int path)
{
    return path == 0 ? "vertex-lit path" : path == 1 ? "forward path" : "deferred path";
}

// A unit cube at the origin, of `scale`, under a parent of `parentScale`; the
// renderer `renderer` with the materials of `materials` (local IDs).
std::string Cube(const std::string& scale, const std::string& parentScale = "1 1 1", const std::string& renderer = "MeshRenderer",
    const std::vector<int>& materials = { 1 })
{
    std::ostringstream out;
    out << "object 10 GameObject\n  m_Name Parent\n  m_IsActive true\n  m_Component @11\n"
        << "object 11 Transform\n  m_LocalScale " << parentScale << "\n"
        << "object 20 GameObject\n  m_Name Cube\n  m_IsActive true\n  m_Component @21\n  m_Component @22\n";
    if (renderer == "MeshRenderer")
        out << "  m_Component @23\n";
    out << "object 21 Transform\n  m_Father @11\n  m_LocalScale " << scale << "\n";
    if (renderer == "MeshRenderer")
        out << "object 22 MeshFilter\n  m_Mesh builtin:Cube.fbx\nobject 23 MeshRenderer\n  m_Enabled true\n";
    else
        out << "object 22 SkinnedMeshRenderer\n  m_Enabled true\n  m_Mesh builtin:Cube.fbx\n";
    for (int m : materials)
        out << "  m_Materials @sharedassets0.assets:" << m << "\n";
    return out.str();
}

// A unit cube skinned to one bone (its child, of `boneScale`) by a renderer
// of `rendererScale`: material 1, and the mesh of kBoneCube.
std::string BoneCube(const std::string& rendererScale, const std::string& boneScale)
{
    return "object 20 GameObject\n  m_Name Cube\n  m_IsActive true\n  m_Component @21\n  m_Component @22\n"
           "object 21 Transform\n  m_LocalScale " + rendererScale + "\n"
           "object 22 SkinnedMeshRenderer\n  m_Enabled true\n  m_Mesh @sharedassets0.assets:12\n  m_Materials @sharedassets0.assets:1\n"
           "  m_Bones @24\n"
           "object 23 GameObject\n  m_Name Bone\n  m_IsActive true\n  m_Component @24\n"
           "object 24 Transform\n  m_Father @21\n  m_LocalScale " + boneScale + "\n";
}
const std::string kBoneCube = "object 12 Mesh\n  m_Name BoneCube\n  builtin-mesh cube\n  skin 0\n"
                              "  m_BindPose[0] 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n";

// The glow of shaders/Glow.shader.txt, half red: material 11.
const std::string kGlow = "object 10 Shader\n  description @SOURCE@/tests/tools/voror-player/shaders/Glow.shader.txt\n"
                          "object 11 Material\n  m_Name Glow\n  m_Shader @10\n"
                          "  m_SavedProperties.m_Colors[0].first _Color\n  m_SavedProperties.m_Colors[0].second 0.5 0 0 1\n";

testsupport::Picture PlayObjects(const std::string& objects, int path, const std::string& assets = "", bool batching = false)
{
    testsupport::TempFolder folder("voror-player-objects");
    EXPECT_TRUE(WriteDescribedData("objects.txt", folder.root().string(),
        { { "@PATH@", std::to_string(path) }, { "@OBJECTS@", objects }, { "@ASSETS@", assets }, { "@BATCHING@", batching ? "1" : "0" } }));
    const PlayedFrame frame = PlayFrames(folder, 3);
    EXPECT_EQ(frame.output.find("rror"), std::string::npos) << frame.output;
    EXPECT_EQ(frame.picture.width, 320u);
    return frame.picture;
}

const uint8_t* At(const testsupport::Picture& picture, size_t i)
{
    return &picture.rgb[i * 3];
}

// Pixels of the object: any channel off the black background.
bool OnObject(const uint8_t* p)
{
    return p[0] > 10 || p[1] > 10 || p[2] > 10;
}

size_t ObjectPixels(const testsupport::Picture& picture)
{
    size_t object = 0;
    for (size_t i = 0; i < size_t(picture.width) * picture.height; ++i)
        object += OnObject(At(picture, i));
    return object;
}

// Pixels where a channel of the two pictures differs by more than 8.
size_t Differing(const testsupport::Picture& a, const testsupport::Picture& b)
{
    size_t differ = 0;
    for (size_t i = 0; i < size_t(a.width) * a.height; ++i)
        for (int k = 0; k < 3; ++k)
            if (std::abs(int(At(a, i)[k]) - int(At(b, i)[k])) > 8)
            {
                ++differ;
                break;
            }
    return differ;
}

// Eight small cubes in two rows of four about the origin (local IDs from
// 30), those whose bit is set in `mirrored` of scale -0.4 0.4 0.4, the others
// of 0.4.
std::string SmallCubes(unsigned mirrored)
{
    std::ostringstream out;
    for (int i = 0; i < 8; ++i)
    {
        const int id = 30 + i * 4;
        out << "object " << id << " GameObject\n  m_Name Small" << i << "\n  m_IsActive true\n  m_Component @" << id + 1 << "\n  m_Component @"
            << id + 2 << "\n  m_Component @" << id + 3 << "\n"
            << "object " << id + 1 << " Transform\n  m_LocalPosition " << -1.05 + 0.7 * (i % 4) << " 0 " << (i < 4 ? -0.4 : 0.4)
            << "\n  m_LocalScale " << ((mirrored >> i) & 1 ? "-0.4" : "0.4") << " 0.4 0.4\n"
            << "object " << id + 2 << " MeshFilter\n  m_Mesh builtin:Cube.fbx\n"
            << "object " << id + 3 << " MeshRenderer\n  m_Enabled true\n  m_Materials @sharedassets0.assets:1\n";
    }
    return out.str();
}

// Each described object (what it is, its objects and assets) drawn as the
// plain cube on every path, pixel for pixel but for a few along the faces'
// edges.
struct PlainCubeRow
{
    std::string what, objects, assets;
};

void ExpectEachIsThePlainCube(const std::vector<PlainCubeRow>& rows)
{
    for (int path : { 1, 0, 3 })
    {
        SCOPED_TRACE(PathName(path));
        const testsupport::Picture plain = PlayObjects(Cube("1 1 1"), path);
        if (::testing::Test::HasFailure())
            return;
        EXPECT_GT(ObjectPixels(plain), 3000u) << "the plain cube";
        for (const PlainCubeRow& row : rows)
        {
            SCOPED_TRACE(row.what);
            const testsupport::Picture picture = PlayObjects(row.objects, path, row.assets);
            if (::testing::Test::HasFailure())
                return;
            EXPECT_LT(Differing(plain, picture), 40u) << "pixels unlike the plain cube's";
        }
    }
}
} // namespace object_scene
} // namespace

using namespace object_scene;

// Mirrored on one or three axes a transform turns the winding of what it
// draws: the renderer's transform type carries it to the draw, whose culling
// then keeps the outer faces.
TEST(PlayerObjectScene, AMirroredCubeIsThePlainCube)
{
    std::vector<PlainCubeRow> rows;
    for (const auto& [scale, parentScale] : std::vector<std::pair<std::string, std::string>>{
             { "-1 1 1", "1 1 1" }, { "1 1 -1", "1 1 1" }, { "-1 -1 1", "1 1 1" }, { "-1 -1 -1", "1 1 1" }, { "1 1 1", "-1 1 1" } })
        rows.push_back({ "scale " + scale + " under a parent of scale " + parentScale, Cube(scale, parentScale), "" });
    ExpectEachIsThePlainCube(rows);
}

// A cube skinned to one bone, the bone mirrored on its own or with its
// renderer: the skinned vertices turn their winding with the bone, and the
// draw's culling keeps their outer faces.
TEST(PlayerObjectScene, ACubeMirroredByItsBoneIsThePlainCube)
{
    std::vector<PlainCubeRow> rows;
    for (const auto& [rendererScale, boneScale] : std::vector<std::pair<std::string, std::string>>{
             { "1 1 1", "1 1 1" }, { "1 1 1", "-1 1 1" }, { "1 1 1", "-1 -1 -1" }, { "1 1 1", "1 -1 -1" }, { "-1 1 1", "-1 1 1" } })
        rows.push_back({ "renderer of scale " + rendererScale + ", bone of scale " + boneScale, BoneCube(rendererScale, boneScale), kBoneCube });
    ExpectEachIsThePlainCube(rows);
}

// Eight small cubes, all plain, all mirrored or five of them mirrored, drawn
// with dynamic batching off and on: each picture is the plain cubes' drawn
// alone (a mirrored cube is the plain one), so a batch of mirrored cubes
// keeps their outer faces too.
TEST(PlayerObjectScene, MirroredCubesInADynamicBatchAreThePlainCubes)
{
    for (int path : { 1, 0, 3 })
    {
        SCOPED_TRACE(PathName(path));
        const testsupport::Picture plain = PlayObjects(SmallCubes(0), path);
        if (HasFailure())
            return;
        EXPECT_GT(ObjectPixels(plain), 4000u) << "the plain cubes";
        for (unsigned mirrored : { 0x00u, 0xFFu, 0xB5u })
            for (bool batching : { false, true })
            {
                SCOPED_TRACE((mirrored == 0 ? std::string("all plain") : mirrored == 0xFF ? std::string("all mirrored") : std::string("five mirrored")) +
                    (batching ? ", batching on" : ", batching off"));
                const testsupport::Picture picture = PlayObjects(SmallCubes(mirrored), path, "", batching);
                if (HasFailure())
                    return;
                EXPECT_LT(Differing(plain, picture), 60u) << "pixels unlike the plain cubes'";
            }
    }
}

// A white cube whose renderer has a second material, the half-red glow, on a
// mesh of one sub-mesh: the glow draws that sub-mesh again, so every pixel of
// the cube is its lit white with half red added. Either order of the two
// materials, a mesh renderer and a skinned one, on every path.
TEST(PlayerObjectScene, MaterialsPastTheSubMeshesDrawTheLastSubMesh)
{
    struct Case
    {
        const char* renderer;
        std::vector<int> materials;
    };
    const Case cases[] = { { "MeshRenderer", { 1, 11 } }, { "MeshRenderer", { 11, 1 } }, { "SkinnedMeshRenderer", { 1, 11 } },
        { "SkinnedMeshRenderer", { 11, 1 } } };
    for (int path : { 1, 0, 3 })
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(PathName(path)) + ", " + c.renderer + (c.materials[0] == 1 ? ", white then glow" : ", glow then white"));
            const testsupport::Picture picture = PlayObjects(Cube("1 1 1", "1 1 1", c.renderer, c.materials), path, kGlow);
            if (HasFailure())
                return;
            size_t cube = 0, unlike = 0;
            std::string first;
            for (size_t i = 0; i < size_t(picture.width) * picture.height; ++i)
            {
                const uint8_t* p = At(picture, i);
                if (!OnObject(p) || InCornerMark(picture, uint32_t(i % picture.width), uint32_t(i / picture.width)))
                    continue;
                ++cube;
                // The white's own level is in green and blue (the face away
                // from the light takes only the ambient grey); red is that and
                // the glow's half.
                const bool white = p[1] > 15 && std::abs(int(p[1]) - int(p[2])) <= 3;
                const bool glow = std::abs(int(p[0]) - std::min(255, int(p[1]) + 128)) <= 4;
                if (!(white && glow) && unlike++ == 0)
                    first = std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
            }
            EXPECT_GT(cube, 3000u) << "the cube";
            EXPECT_LT(unlike, 20u) << "pixels not white and glow, the first " << first;
        }
}

// A large white cube in front of a glowing one, which it hides whole from the
// camera (the glow is drawn after the opaque objects, tested against their
// depth): no pixel takes the glow's red, on every path.
TEST(PlayerObjectScene, AGlowBehindAnOpaqueObjectIsHidden)
{
    const std::string objects = Cube("1.5 1.5 1.5") +
                                "object 30 GameObject\n  m_Name Behind\n  m_IsActive true\n  m_Component @31\n  m_Component @32\n"
                                "  m_Component @33\nobject 31 Transform\n  m_LocalPosition -1 -1.2 1.5\n"
                                "object 32 MeshFilter\n  m_Mesh builtin:Cube.fbx\nobject 33 MeshRenderer\n  m_Enabled true\n"
                                "  m_Materials @sharedassets0.assets:11\n";
    for (int path : { 1, 0, 3 })
    {
        SCOPED_TRACE(PathName(path));
        const testsupport::Picture picture = PlayObjects(objects, path, kGlow);
        if (HasFailure())
            return;
        size_t cube = 0, red = 0;
        for (size_t i = 0; i < size_t(picture.width) * picture.height; ++i)
        {
            const uint8_t* p = At(picture, i);
            cube += OnObject(p);
            red += int(p[0]) > int(p[1]) + 20;
        }
        EXPECT_GT(cube, 6000u) << "the white cube";
        EXPECT_EQ(red, 0u) << "pixels of the glow";
    }
}
