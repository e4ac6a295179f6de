// Skinned scenes written by mkplayerdata and played by the probe player at a
// fixed frame time, judged by the last picture: the hierarchy-less humanoids
// of skinned.txt, whose meshes have no bone transforms, so each cube is drawn
// where the animator's pose puts the bone it follows (the lifted left foot,
// the planted right one), not where the rig's rest pose or the mesh's own
// origin would put it; and the rigs of skinnedplaced.txt, whose bones are
// transforms. Both are played at the world's origin and away from it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"
#include "tests/tools/voror-player/DescribedData.h"
#include "tests/tools/voror-player/PlayedFrames.h"
#include "tools/mkplayerdata/ClipExtras.h"

[[gnu::used]] static ModuleClassRegistrar* const* const kSkinnedSceneClipExtras = &gPlayerDataClipExtras;

namespace
{
namespace skinned_scene
{
struct Pixel
{
    int x, y;
};

// Where the scenes' camera (at (cameraX, 0.2, -3), looking along z, 60
// degrees high, 320 x 240) draws a world point.
Pixel Project(float x, float y, float z, float cameraX = 0.0f)
{
    const float tanHalf = std::tan(30.0f * 3.14159265f / 180.0f);
    const float depth = z + 3.0f;
    const float ndcX = (x - cameraX) / depth / (tanHalf * 320.0f / 240.0f);
    const float ndcY = (y - 0.2f) / depth / tanHalf;
    return { int(std::lround(160.0f + ndcX * 160.0f)), int(std::lround(120.0f - ndcY * 120.0f)) };
}

bool IsRed(const testsupport::Picture& picture, Pixel at, std::string& got)
{
    const uint8_t* p = &picture.rgb[(size_t(at.y) * picture.width + size_t(at.x)) * 3];
    got = std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    return p[0] > 2 * int(p[1]) + 20 && p[0] > 2 * int(p[2]) + 20;
}

// A red pixel or none where each case's point, from the stage's origin, is
// drawn: the scene is played with everything at x 0 and again at x 6, where
// a renderer whose bounds stayed at the world's origin is culled.
struct Case
{
    const char* what;
    float x, y, z;
    bool red;
};

template<size_t N>
void ExpectPlayedAtAndAwayFromOrigin(const char* description, const Case (&cases)[N])
{
    for (const float shift : { 0.0f, 6.0f })
    {
        SCOPED_TRACE("stage at x " + std::to_string(shift));
        testsupport::TempFolder folder("voror-player-skinned");
        ASSERT_TRUE(WriteDescribedData(description, folder.root().string(), { { "@SHIFT@", std::to_string(shift) } }));
        const PlayedFrame frame = PlayFrames(folder, 10);
        EXPECT_EQ(frame.output.find("rror"), std::string::npos) << frame.output;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            const Pixel at = Project(shift + c.x, c.y, c.z, shift);
            ASSERT_TRUE(at.x >= 0 && at.y >= 0 && uint32_t(at.x) < frame.picture.width && uint32_t(at.y) < frame.picture.height)
                << at.x << "," << at.y << " in " << frame.picture.width << "x" << frame.picture.height;
            std::string got;
            EXPECT_EQ(c.red, IsRed(frame.picture, at, got)) << "pixel " << at.x << "," << at.y << ": " << got;
        }
    }
}
} // namespace skinned_scene
} // namespace

TEST(PlayerSkinnedMesh, HierarchyLessAnimatorsPoseTheirSkinnedMeshes)
{
    const skinned_scene::Case cases[] = {
        { "the lifted left foot's cube, at the foot's goal", -0.1f, 0.35f, 0.25f, true },
        { "nothing where the rig's rest pose has the left foot", -0.1f, 0.08f, 0.0f, false },
        { "the planted right foot's cube, where the rig stands the foot", 0.1f, 0.08f, 0.0f, true },
        { "nothing at the roots' origin, where an unposed mesh stands", 0.0f, -0.3f, 0.0f, false },
        { "nothing where the planted foot would be if it were lifted", 0.1f, 0.35f, 0.25f, false },
    };
    skinned_scene::ExpectPlayedAtAndAwayFromOrigin("skinned.txt", cases);
}

// Each rig's cube stands where its bone does in the world, whatever its
// renderer's place, parent's turn and scale, or move during play, and
// wherever its bone moves without the renderer: the skinned vertices are in
// the renderer's space, so they are drawn with its world matrix and culled
// with bounds that follow its pose.
TEST(PlayerSkinnedMesh, BoneDrivenMeshesAreDrawnWhereTheirBonesStand)
{
    // The empty places are where each cube would be drawn if its renderer's
    // own place were left out.
    const skinned_scene::Case cases[] = {
        { "the cube of the rig at the stage's origin", 0.0f, 0.9f, 0.0f, true },
        { "the offset rig's cube", 1.2f, 0.5f, 0.0f, true },
        { "nothing at the offset rig's bone taken from the origin", 0.0f, 0.5f, 0.0f, false },
        { "the turned and scaled rig's cube", -1.2f, 0.5f, 0.0f, true },
        { "the turned rig's cube edge, 0.15 from its middle (twice as big)", -1.2f, 0.65f, 0.0f, true },
        { "nothing at the turned rig's bone taken unturned from the origin", 0.25f, 0.0f, 0.0f, false },
        { "the moved rig's cube where the move ends", 1.2f, -0.9f, 0.0f, true },
        { "nothing where the moved rig started", -1.2f, -0.9f, 0.0f, false },
        { "nothing at the moved rig's bone taken from the origin", 0.0f, -0.3f, 0.0f, false },
        { "the rooted rig's cube", 1.2f, 1.0f, 0.0f, true },
        { "nothing at the rooted rig's bone taken from the origin", -0.3f, -0.2f, 0.0f, false },
        { "the cube of the bone raised into sight, its renderer unmoved", -0.6f, -1.2f, 0.0f, true },
    };
    skinned_scene::ExpectPlayedAtAndAwayFromOrigin("skinnedplaced.txt", cases);
}
