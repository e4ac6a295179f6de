// The 3D scene of raycast3d.txt, written by mkplayerdata and run headless by
// the probe player: the probe script's Physics.Raycast along Camera.main's
// ScreenPointToRay through the screen's centre names the box collider in
// front of the camera, and the ray through a corner misses it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tests/support/Files.h"
#include "tests/tools/voror-player/DescribedData.h"
#include "tests/support/Player.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

TEST(PlayerRaycast3D, TheRayThroughTheScreenCentreNamesTheBoxInFrontOfTheCamera)
{
    testsupport::TempFolder folder("voror-player-raycast");
    ASSERT_TRUE(WriteDescribedData("raycast3d.txt", folder.root().string()));
    testsupport::Process player(VR_VOROR_PLAYER_PROBES,
        { "--data", folder.root().string(), "--headless", "--frames", "3", "--frame-time", "0.02" }, folder.path("output.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_EQ(player.wait(60), 0) << player.output();
    const std::string output = player.output();
    // The ray starts on the near plane (z -9.7); the box's near face is at z -0.5.
    EXPECT_NE(output.find("RayProbe centre hit=Target Box distance=9.2000"), std::string::npos) << output;
    EXPECT_NE(output.find("RayProbe corner miss"), std::string::npos) << output;
    // Cast once.
    EXPECT_EQ(output.find("RayProbe centre"), output.rfind("RayProbe centre")) << output;
    EXPECT_EQ(output.find("xception"), std::string::npos) << output;
}
