/*
 * Runs the player program as a child process under a test person's own folders, and brings the two
 * sources of pictures, a window PNG and the emulator run inside this process, to one byte layout
 * so that a plain vector comparison can match them. A case first prepares a game, which yields its
 * data folder and its product string. That string selects the settings folder, so preferences have
 * to be written between preparing and playing. The environment set for the person stays in force
 * for every run the case starts.
 */
#include "tests/tools/kavrim-play/GameRuns.h"

#include <cstdlib>
#include <filesystem>

#include "Classes/Voror/PlayerPrefs.h"
#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "sarnix/sarnix.h"
#include "utils/CartridgeHeader.h"
#include "utils/GameCartridge.h"

namespace gameruns
{
namespace
{
constexpr int kGuardSeconds = 300;
constexpr const char* kHintSeenPrefix = "HintSeen";
constexpr int kHintCount = 4;

std::string Cartridge(const char* relative) { return std::string(VR_BINARY_DIR) + "/cartridges/" + relative; }

// The test programs run at once, and a game's data made by one must not be
// made again under another's running player: each program's cases share a
// folder of their own.
std::string GamesFolder()
{
    // A list such as "x/PlayTests.cpp,x/OtherTests.cpp" gives the folder "PlayTests"; an unset or
    // empty variable gives "all". With no comma, find returns npos and the whole text is kept.
    const char* sources = std::getenv("VR_TEST_SOURCES");
    std::string first = sources ? sources : "";
    first = first.substr(0, first.find(','));
    return std::string(VR_KAVRIM_TEST_GAMES) + "/" + (first.empty() ? "all" : std::filesystem::path(first).stem().string());
}
} // namespace

std::string DemoRom() { return Cartridge("demo/demo.bin"); }
std::string DemoBlob() { return Cartridge("demo/demo.blob"); }
std::string AddOnRom() { return Cartridge("mox/mox_packed.bin"); }
std::string AddOnBlob() { return Cartridge("mox/mox_packed.blob"); }

std::string QuickPlay(const std::string& after)
{
    return "1 wait-scene Title\n+30 key Return\n+30 key Return\n+1 wait-scene Game\n" + after;
}

Person::Person(const std::string& name) : folder_(name)
{
    const std::string home = folder_.path("home");
    std::filesystem::create_directories(home);
    environment_.Set("HOME", home);
    // Each folder is named after its variable, and ConfigFolder and SavesFolder spell out
    // "XDG_CONFIG_HOME" by hand, so the two have to change together.
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment_.Set(variable, home + "/" + variable);
    environment_.Unset("DISPLAY");
    environment_.Unset("WAYLAND_DISPLAY");
}

testsupport::RunResult Person::Play(const std::string& game, const std::vector<std::string>& options, const std::string& input, const std::string& wrapper)
{
    std::vector<std::string> args = {game, "--app", VR_KAVRIM_TEST_APP, "--games", GamesFolder()};
    if (!input.empty())
    {
        // The counter gives each scripted run a file of its own, so a later run leaves the earlier
        // scripts in place.
        const std::string script = folder_.path("run" + std::to_string(++runs_) + ".input");
        testsupport::writeText(script, input);
        args.insert(args.end(), {"--input", script});
    }
    args.insert(args.end(), options.begin(), options.end());
    if (wrapper.empty()) return testsupport::runProgram(VR_KAVRIM_PLAY, args, kGuardSeconds);
    // The wrapper gets unshare's flags and then the player as its command, so only a program that
    // takes -rn in this way fits here.
    std::vector<std::string> wrapped = {"-rn", VR_KAVRIM_PLAY};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    return testsupport::runProgram(wrapper, wrapped, kGuardSeconds);
}

std::string Person::Prepare(const std::string& game, std::string* product)
{
    const testsupport::RunResult run = Play(game, {"--prepare"});
    if (run.exitCode != 0) return {};
    // The data path is the last line printed, after any notices: "notice\n/g/A-1f/Data\n" loses
    // its final newline and then everything up to the last one left, giving "/g/A-1f/Data". With a
    // single line, rfind's npos plus 1 wraps to 0 and keeps it all.
    std::string data = run.output.substr(0, run.output.size() - 1);
    data = data.substr(data.rfind('\n') + 1);
    if (product)
    {
        // "<games>/<Name>-<hash>/Data"; the name as the app reads it from the game.
        const std::string folder = std::filesystem::path(data).parent_path().filename().string();
        // Cut at the last dash, because the name may hold dashes too: "A-B-1f" gives "1f". If the
        // cartridge can't be read, the product is left empty although the data path is still
        // returned, so callers check both.
        const std::string hash = folder.substr(folder.rfind('-') + 1);
        GameCartridge cartridge;
        std::string error;
        *product = ReadGameCartridge(game, cartridge, error) ? cartridge.name + " " + hash : std::string();
    }
    return data;
}

std::string Person::ConfigFolder(const std::string& product) const { return folder_.path("home/XDG_CONFIG_HOME/voror3d/Kavrim/" + product); }
std::string Person::SavesFolder(const std::string& product) const { return folder_.path("home/XDG_CONFIG_HOME/voror3d/Kavrim/" + product + "/Saves"); }

void Person::ChooseBefore(const std::string& product, bool pixelPerfect)
{
    // Starts from no entries and overwrites the file, so preferences saved by an earlier run are
    // lost.
    PlayerPrefsEntries entries;
    PlayerPrefsEntry one;
    one.integer = 1;
    for (int i = 0; i < kHintCount; ++i) entries[kHintSeenPrefix + std::to_string(i)] = one;
    if (pixelPerfect) entries["PixelPerfect"] = one;
    std::filesystem::create_directories(ConfigFolder(product));
    testsupport::writeText(ConfigFolder(product) + "/playerprefs", SerializePlayerPrefs(entries));
}

bool FrameOfWindow(const std::string& png, std::vector<uint8_t>& rgb, std::string& error)
{
    testsupport::Picture window;
    if (!testsupport::readPng(png, window, error)) return false;
    if (window.width != unsigned(kWindowWidth) || window.height != unsigned(kWindowHeight))
    {
        error = png + ": " + std::to_string(window.width) + " x " + std::to_string(window.height) + ", not the window's 640 x 480";
        return false;
    }
    // 320 x 232 pixels of three bytes. The top left pixel of each 2 x 2 block is taken: frame
    // pixel (319, 231) comes from window column 638, row 16 + 462 = 478, still inside the picture.
    rgb.resize(size_t(kFrameWidth) * kShownRows * 3);
    for (int y = 0; y < kShownRows; ++y)
        for (int x = 0; x < kFrameWidth; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(size_t(y) * kFrameWidth + x) * 3 + c] = window.rgb[(size_t(kFrameTop + 2 * y) * kWindowWidth + 2 * x) * 3 + c];
    return true;
}

std::vector<std::vector<uint8_t>> EmulatorFrames(const std::string& game, int frames, const std::string& state)
{
    // The headless emulator's run (sarnix-run's) in this program: the same
    // core, loading and pictures, without a PNG file a frame to write and read
    // back, which was a quarter of the continue test's time.
    std::vector<std::vector<uint8_t>> pictures;
    GameCartridge cartridge;
    std::string error;
    // Returns before the emulator is configured, so there is nothing to shut down yet.
    if (!ReadGameCartridge(game, cartridge, error)) return pictures;
    EmuConfigure();
    EmuHost().DisableAudioDevice();
    const int loaded = cartridge.packed ? EmuLoadGame(cartridge.blob.data(), int32_t(cartridge.blob.size()))
                                        : EmuLoadRawGame(cartridge.rom.data(), int32_t(cartridge.rom.size()),
                                                         HeaderRegion(cartridge.rom.data(), cartridge.rom.size()),
                                                         RawGameName(cartridge.rom.data(), cartridge.rom.size(), game).c_str());
    EmuSetSoundEnabled(0);
    // The app's console has the pad its touch-pad settings choose: three buttons unless six are chosen.
    EmuSetSixButton(0);
    // A state can only be loaded over a loaded game. If either load fails the list stays empty,
    // but control still reaches the shutdown below.
    if (loaded && (state.empty() || EmuLoadStateFile(state.c_str(), 0)))
    {
        std::vector<uint8_t> rgb(size_t(::kFramePixels) * 3);
        // The refusal is tested before each frame, so a frame during which one arises is still
        // added as the last.
        for (int frame = 1; frame <= frames && EmuHost().Refusal().empty(); ++frame)
        {
            EmuRunFrameUnpaced();
            // Cleared each time so that pixels the copy leaves unwritten are black and not left
            // over from the previous frame.
            std::fill(rgb.begin(), rgb.end(), 0);
            EmuCopyFrameRGB24(rgb.data(), kFrameWidth);
            // Cut to the rows FrameOfWindow returns; vectors of different lengths would never
            // compare equal.
            pictures.emplace_back(rgb.begin(), rgb.begin() + long(size_t(kFrameWidth) * kShownRows * 3));
        }
    }
    EmuShutdown();
    return pictures;
}
} // namespace gameruns
