#pragma once
// Running the app with a person's own cartridge the way scripts/run does:
// kavrim-play on the app's data (the tests' copy, web services on loopback),
// each game's data in one games folder the tests share, and the person's
// folders (HOME and the XDG folders) in a folder of the case's own.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"
#include "tests/support/ScopedEnvironment.h"

namespace gameruns
{
// Our own cartridges: raw and packed, base console and add-on.
std::string DemoRom();
std::string DemoBlob();
std::string AddOnRom();
std::string AddOnBlob();

// The picture's place in the window (640 x 480) in the pixel-perfect mode:
// the emulator's frame, each pixel 2 x 2, from row 16 down; its last rows
// fall below the window.
inline constexpr int kWindowWidth = 640, kWindowHeight = 480, kFrameWidth = 320, kFrameTop = 16;
inline constexpr int kShownRows = (kWindowHeight - kFrameTop) / 2;

// Quick play from the title, as a person starts it, then what `after` holds
// (lines of an input script, from the frame the game scene is active).
std::string QuickPlay(const std::string& after);

// A person of the case's own: their folders, and runs of the app.
class Person
{
public:
    explicit Person(const std::string& name);

    // kavrim-play GAME with `options` (voror-player's) and, when given, an
    // input script; its output goes to "<name>.txt" in the person's folder.
    testsupport::RunResult Play(const std::string& game, const std::vector<std::string>& options, const std::string& input = "",
                                const std::string& wrapper = "");
    // The game's data folder (kavrim-play --prepare) and the identity its
    // player settings name: the game's name and the hash in its folder's name.
    std::string Prepare(const std::string& game, std::string* product = nullptr);
    // The game's folders of this person: "<config>/voror3d/Kavrim/PRODUCT",
    // where its preferences and its persistent data (the save slots) live.
    std::string ConfigFolder(const std::string& product) const;
    std::string SavesFolder(const std::string& product) const;
    // Preferences a person chose before this run: the picture shown pixel
    // for pixel, and the one-time hints already seen.
    void ChooseBefore(const std::string& product, bool pixelPerfect);
    std::string path(const std::string& name) const { return folder_.path(name); }

private:
    testsupport::TempFolder folder_;
    testsupport::ScopedEnvironment environment_;
    int runs_ = 0;
};

// The app's window picture scaled back to the emulator's frame (every second
// pixel of every second row from row 16): its first kShownRows rows; false
// with the reason.
bool FrameOfWindow(const std::string& png, std::vector<uint8_t>& rgb, std::string& error);
// The headless emulator's pictures of frames 1..frames of the game (from its
// start or from a state file), in order, each its first kShownRows rows;
// fewer when the game or the state is refused.
std::vector<std::vector<uint8_t>> EmulatorFrames(const std::string& game, int frames, const std::string& state = {});
} // namespace gameruns
