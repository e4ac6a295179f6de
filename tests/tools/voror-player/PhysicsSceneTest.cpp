// The physics scene of physics3d.txt, written by mkplayerdata and run
// headless by the probe player: the scripts' collision messages carry the
// script Collision and Collision2D of what they met, normals towards them,
// and the controller's hits carry the wall it walked into and the floor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tests/support/Files.h"
#include "tests/tools/voror-player/DescribedData.h"
#include "tests/support/Player.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
size_t CountOf(const std::string& text, const std::string& line)
{
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
        ++count;
    return count;
}
} // namespace

TEST(PlayerPhysicsScene, CollisionAndControllerMessagesCarryTheirRecordsToScripts)
{
    testsupport::TempFolder folder("voror-player-physics");
    ASSERT_TRUE(WriteDescribedData("physics3d.txt", folder.root().string()));
    testsupport::Process player(VR_VOROR_PLAYER_PROBES,
        { "--data", folder.root().string(), "--headless", "--frames", "100", "--frame-time", "0.02" }, folder.path("output.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_EQ(player.wait(120), 0) << player.output();
    const std::string output = player.output();
    // The capsule meets the slope once, the slope's normal towards it, and rolls on.
    EXPECT_EQ(CountOf(output, "ContactProbe Pill enter other=Slope collider=Slope contacts="), 1u) << output;
    EXPECT_NE(output.find("normal=0.34,0.94,0.00", output.find("ContactProbe Pill enter")), std::string::npos) << output;
    float x = 0, y = 0;
    const size_t at = output.rfind("ContactProbe Pill frame=100");
    ASSERT_NE(at, std::string::npos) << output;
    ASSERT_EQ(std::sscanf(output.c_str() + at, "ContactProbe Pill frame=100 x=%f y=%f", &x, &y), 2) << output;
    EXPECT_GT(x, -4.35f + 1.0f) << "rolled down";
    // The sphere lands on the mesh collider.
    EXPECT_EQ(CountOf(output, "ContactProbe Ball enter other=Floor collider=Floor contacts="), 1u) << output;
    EXPECT_NE(output.find("normal=0.00,1.00,0.00", output.find("ContactProbe Ball enter")), std::string::npos) << output;
    EXPECT_NE(output.find("ContactProbe Ball frame=100 x=40.000 y=0.5"), std::string::npos) << output;
    // The box on the ramp holds where it was put; the lopsided body lands flat
    // about its box's centre, its origin where it fell.
    for (const char* name : {"Sitter", "Lopsided"})
    {
        const size_t line = output.rfind(std::string("ContactProbe ") + name + " frame=100");
        ASSERT_NE(line, std::string::npos) << name << "\n" << output;
        ASSERT_EQ(std::sscanf(output.c_str() + line + std::strlen("ContactProbe ") + std::strlen(name), " frame=100 x=%f y=%f", &x, &y), 2) << output;
        const bool sitter = std::strcmp(name, "Sitter") == 0;
        EXPECT_NEAR(x, sitter ? 0.342f : 160.0f, 0.02f) << name;
        EXPECT_NEAR(y, sitter ? 0.94f : 0.5f, 0.02f) << name;
    }
    // The controller stands on its floor and walks into the wall.
    EXPECT_NE(output.find("ContactProbe Walker hit other=WalkFloor normal=0.00,1.00,0.00"), std::string::npos) << output;
    // Its hit carries the move that met the wall: (0.1, -0.05, 0) a frame.
    EXPECT_NE(output.find("ContactProbe Walker hit other=Wall normal=-1.00,0.00,0.00 motion=0.89,-0.45,0.00 length=0.112"), std::string::npos)
        << output;
    // The 2D box lands flat: two contacts, the ground's normal towards it.
    EXPECT_EQ(CountOf(output, "ContactProbe Box2D enter2d other=Ground2D contacts=2 normal=0.00,1.00"), 1u) << output;
    EXPECT_EQ(output.find("xception"), std::string::npos) << output;
    EXPECT_EQ(output.find("Script error"), std::string::npos) << output;
}
