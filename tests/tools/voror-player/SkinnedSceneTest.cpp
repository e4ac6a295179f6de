// The hierarchy-less humanoids of skinned.txt, written by mkplayerdata and
// played by the probe player at a fixed frame time, judged by the last
// picture: each skinned mesh has no bone transforms, so its cube is drawn
// where the animator's pose puts the bone it follows (the lifted left foot,
// the planted right one), not where the rig's rest pose or the mesh's own
// origin would put it.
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

// Where the scene's camera (at (0, 0.2, -3), looking along z, 60 degrees
// high, 320 x 240) draws a world point.
Pixel Project(float x, float y, float z)
{
    const float tanHalf = std::tan(30.0f * 3.14159265f / 180.0f);
    const float depth = z + 3.0f;
    const float ndcX = x / depth / (tanHalf * 320.0f / 240.0f);
    const float ndcY = (y - 0.2f) / depth / tanHalf;
    return { int(std::lround(160.0f + ndcX * 160.0f)), int(std::lround(120.0f - ndcY * 120.0f)) };
}

bool IsRed(const testsupport::Picture& picture, Pixel at, std::string& got)
{
    const uint8_t* p = &picture.rgb[(size_t(at.y) * picture.width + size_t(at.x)) * 3];
    got = std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    return p[0] > 2 * int(p[1]) + 20 && p[0] > 2 * int(p[2]) + 20;
}
} // namespace skinned_scene
} // namespace

TEST(PlayerSkinnedMesh, HierarchyLessAnimatorsPoseTheirSkinnedMeshes)
{
    testsupport::TempFolder folder("voror-player-skinned");
    ASSERT_TRUE(WriteDescribedData("skinned.txt", folder.root().string()));
    const PlayedFrame frame = PlayFrames(folder, 10);
    EXPECT_EQ(frame.output.find("rror"), std::string::npos) << frame.output;
    struct Case
    {
        const char* what;
        float x, y, z;
        bool red;
    };
    const Case cases[] = {
        { "the lifted left foot's cube, at the foot's goal", -0.1f, 0.35f, 0.25f, true },
        { "nothing where the rig's rest pose has the left foot", -0.1f, 0.08f, 0.0f, false },
        { "the planted right foot's cube, where the rig stands the foot", 0.1f, 0.08f, 0.0f, true },
        { "nothing at the roots' origin, where an unposed mesh stands", 0.0f, -0.3f, 0.0f, false },
        { "nothing where the planted foot would be if it were lifted", 0.1f, 0.35f, 0.25f, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const skinned_scene::Pixel at = skinned_scene::Project(c.x, c.y, c.z);
        ASSERT_TRUE(at.x >= 0 && at.y >= 0 && uint32_t(at.x) < frame.picture.width && uint32_t(at.y) < frame.picture.height)
            << at.x << "," << at.y << " in " << frame.picture.width << "x" << frame.picture.height;
        std::string got;
        EXPECT_EQ(c.red, skinned_scene::IsRed(frame.picture, at, got)) << "pixel " << at.x << "," << at.y << ": " << got;
    }
}
