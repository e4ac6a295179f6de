// The player loading controllers that mkplayerdata wrote: a damaged one is
// refused with one error naming it, and the player runs on.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tools/mkplayerdata/ClipExtras.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

// Turns a text description into a player data folder, runs the player on it headless for two
// frames, and judges the run by its exit status and printed output. One of the two described
// controllers is whole and the other has its clip list emptied, so only the second may be named in
// the output. The `used` attribute keeps this otherwise unreferenced pointer, and with it the
// reference that makes the linker bring in gPlayerDataClipExtras.
[[gnu::used]] static ModuleClassRegistrar* const* const kPlayerControllerExtras = &gPlayerDataClipExtras;

namespace
{
namespace player_controllers
{
size_t Occurrences(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    // Resuming one character on, not past the match, counts overlapping matches too: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// Two controllers preloaded with the scene; the second names no clip its
// states play.
const std::string kControllerData = "file globalgamemanagers\nobject 1 PlayerSettings\nobject 2 InputManager\nobject 3 TagManager\n"
                          "object 7 GraphicsSettings\nobject 8 TimeManager\nobject 9 DelayedCallManager\nobject 12 QualitySettings\n"
                          "object 20 RuntimeInitializeOnLoadManager\n"
                          "object 11 BuildSettings\n  scenes Assets/Main.voror\n  m_Version 5.6.3p4\n"
                          "file globalgamemanagers.assets\nobject 1 PreloadData\n"
                          "  m_Assets @sharedassets0.assets:1\n  m_Assets @sharedassets0.assets:2\n"
                          "file level0\n"
                          "file sharedassets0.assets\n"
                          "object 1 AnimatorController\n  m_Name Mover\n  parameter Go trigger\n  layer Base\n"
                          "  state Slide @3\n  state Lift @4\n  default Slide\n  transition Slide Lift duration 0 if Go\n"
                          "object 2 AnimatorController\n  m_Name Wreck\n  layer Base\n  state Slide @3\n  m_AnimationClips.size 0\n"
                          "object 3 AnimationClip\n  m_Name Slide\nobject 4 AnimationClip\n  m_Name Lift\n";
} // namespace player_controllers
} // namespace

using namespace player_controllers;

// "Wreck" gives its state clip 3 and then sets m_AnimationClips to size 0. Both controllers are
// listed in PreloadData, as level0 holds no object that could refer to them.
TEST(PlayerControllers, ADamagedControllerIsRefusedOnceAndThePlayerRunsOn)
{
    testsupport::TempFolder folder("voror-player-controllers");
    StartPlayerDataClasses();
    PlayerDataDescription description;
    std::string error;
    ASSERT_TRUE(ParsePlayerDataDescription(kControllerData, description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.root().string(), error)) << error;
    testsupport::Process player(VR_VOROR_PLAYER, {"--data", folder.root().string(), "--headless", "--frames", "2"}, folder.path("output.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    const int status = player.wait(60);
    const std::string output = player.output();
    EXPECT_EQ(status, 0) << output;
    // Exactly one: a message repeated on both frames would count 2 and fail.
    EXPECT_EQ(Occurrences(output, "AnimatorController 'Wreck' is damaged and plays nothing: "), 1u) << output;
    EXPECT_EQ(Occurrences(output, "'Mover'"), 0u) << output;
}
