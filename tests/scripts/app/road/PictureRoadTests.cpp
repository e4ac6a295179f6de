// The game's picture as a person meets it: a game of our own whose every line
// tells its number (cartridges/video/lines.inc), in the console's 224- and
// 240-line modes, played through the app at every filter and scaling setting
// of its settings, against the headless emulator's picture of the same game;
// and the paused game under the pause menu and its popups.
#include "tests/scripts/app/road/RoadFixture.h"
#include "tests/scripts/app/support/AppRawFiles.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>

namespace
{
namespace picture_road
{
using namespace road_tests;

// The settings' filter steps through three values.
constexpr int kFilters = 3;
// A lit band is white, an unlit one green; the undrawn rows are black.
constexpr int kBands = 8;
// The hub's dim background: its colour's 10 of 255 at alpha 0.6 over the picture.
inline int Dimmed(int c) { return int(c * 0.4 + 10 * 0.6 + 0.5); }

struct Cartridge
{
    const char* name;
    int drawn; // the rows the console draws from the frame's top
};

const Cartridge kLines224{"lines224", 224};

std::string Blob(const Cartridge& c) { return std::string(VR_BINARY_DIR) + "/cartridges/video/video_" + c.name + ".blob"; }
std::string Rom(const Cartridge& c) { return std::string(VR_BINARY_DIR) + "/cartridges/video/video_" + c.name + ".bin"; }

bool Lit(const uint8_t* px) { return px[0] > 160 && px[1] > 160 && px[2] > 160; }
bool Unlit(const uint8_t* px) { return px[0] < 64 && px[1] > 160 && px[2] < 64; }
const uint8_t* At(const testsupport::Picture& p, int x, int y) { return &p.rgb[(size_t(y) * p.width + x) * 3]; }

// The eight bands of one picture row, sampled at their middles between
// `left` and `right`: a bit a band, set where lit; -1 where a sample is neither.
int Code(const testsupport::Picture& p, int y, int left, int right)
{
    int code = 0;
    for (int b = 0; b < kBands; ++b)
    {
        const uint8_t* px = At(p, left + int((b + 0.5) * (right - left) / kBands), y);
        if (!Lit(px) && !Unlit(px)) return -1;
        code = code << 1 | (Lit(px) ? 1 : 0);
    }
    return code;
}

// Where the game's picture lies in the window: its first and last columns and rows.
struct Extent
{
    int left = -1, right = -1, top = -1, bottom = -1;
};

Extent PictureExtent(const testsupport::Picture& p)
{
    Extent e;
    for (int y = 0; y < int(p.height); ++y)
        for (int x = 0; x < int(p.width); ++x)
            if (Lit(At(p, x, y)) || Unlit(At(p, x, y)))
            {
                if (e.top < 0) e.top = y;
                e.bottom = y;
                e.left = e.left < 0 ? x : std::min(e.left, x);
                e.right = std::max(e.right, x);
            }
    return e;
}

class PictureRoad : public Road, public ::testing::WithParamInterface<Cartridge>
{
protected:
    void SetUp() override
    {
        Road::SetUp();
        // The console's picture scaled into the window: twice, as a person's usual window shows it.
        AtFullSize();
        // Keys: the touch pad a mouse player sees would lie over the picture's lower rows.
        device = Device::Keys;
    }

    // The app's data with the game as its cartridge, the way a person's own
    // game is played (tools/kavrim-play writes it as the cartridge resource).
    // Unlike the fixture's data, the probe leaves the pixel-perfect choice to
    // the person: the default is what a new player meets.
    std::string WriteGameData(const Cartridge& c) { return WriteGameData(Blob(c)); }
    std::string WriteGameData(const std::string& cartridge)
    {
        std::string text = ReadText(VR_APP_PLAYER_DESCRIPTION), missing, error;
        const std::string demo = "/cartridges/demo/demo.blob";
        const size_t at = text.find(demo);
        EXPECT_NE(at, std::string::npos) << "the app's cartridge moved";
        const size_t start = text.rfind(' ', at) + 1;
        text.replace(start, at + demo.size() - start, cartridge);
        EXPECT_TRUE(AddProbe(text, "  commandPath " + commands + "\n", missing)) << "the app's player data changed: no " << missing;
        const std::string chosen = "  pixelPerfect true\n";
        text.erase(text.find(chosen), chosen.size());
        PlayerDataDescription description;
        EXPECT_TRUE(ParsePlayerDataDescription(text, description, error)) << error;
        EXPECT_TRUE(WritePlayerData(description, folder.path("Data"), error)) << error;
        CopyAppRawFiles(folder.path("Data"));
        return folder.path("Data");
    }

    // The emulator's picture of the game once it has drawn (some frames in): the band
    // codes of its rows, -1 for an undrawn row.
    std::vector<int> EmulatorRows(const Cartridge& c)
    {
        const std::string png = folder.path(std::string(c.name) + "-emulator.png");
        const testsupport::RunResult run = testsupport::runPlayer({Rom(c), "--frames", "60", "--png", png});
        EXPECT_EQ(run.exitCode, 0) << run.describe();
        std::string error;
        EXPECT_TRUE(testsupport::readPng(png, frame, error)) << error;
        std::vector<int> rows;
        for (int y = 0; y < int(frame.height); ++y) rows.push_back(Code(frame, y, 0, int(frame.width)));
        return rows;
    }
    testsupport::Picture frame; // the emulator's picture EmulatorRows read

    // From the running game: the pause menu, its settings, the control, back to play.
    void ChangeSetting(testsupport::Process& player, const std::string& control)
    {
        ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(player));
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuSettings"));
        const int closed = Count(player.output(), "RoadProbe popup closed Settings");
        ASSERT_NO_FATAL_FAILURE(Press(player, control));
        ASSERT_NO_FATAL_FAILURE(Press(player, "SettingsClose"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup closed Settings", closed + 1)) << player.output();
        const int running = Count(player.output(), "RoadProbe driver state 2");
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuResume"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe driver state 2", running + 1)) << player.output();
        // The closed menus leave with a tween, then go.
        ASSERT_NO_FATAL_FAILURE(Sync(player, 40));
    }
};

// The settings' filters in the order they step through.
enum Filter
{
    kSharp,
    kSmooth,
    kCrisp,
};
const char* const kFilterNames[] = {"sharp", "smooth", "crisp"};

// The share of the picture's rows whose every pixel has a colour of the emulator's frame:
// no texel blended with its neighbour.
double UnblendedShare(const testsupport::Picture& shown, const testsupport::Picture& frame, const Extent& e)
{
    std::set<uint32_t> colours;
    auto colour = [](const uint8_t* px) { return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2]; };
    for (size_t i = 0; i + 2 < frame.rgb.size(); i += 3) colours.insert(colour(&frame.rgb[i]));
    int unblended = 0;
    for (int y = e.top; y <= e.bottom; ++y)
    {
        bool all = true;
        for (int x = e.left; x <= e.right && all; ++x) all = colours.count(colour(At(shown, x, y))) > 0;
        unblended += all;
    }
    return double(unblended) / (e.bottom + 1 - e.top);
}

// Every row the console draws shows, once or more and in order, none of the
// undrawn ones; the picture is centred, at the console's 4:3 filling the window
// in the wide mode and in whole steps pixel for pixel. Sharp reads each pixel
// from one texel; Crisp blends a texel with its neighbour only at its edge,
// where the scale is no whole number; Smooth blends throughout, so that a row
// shows where its colours win.
void ExpectEveryLine(const std::string& png, const std::vector<int>& emulator, const testsupport::Picture& frame, int drawn, bool pixelPerfect,
                     Filter filter)
{
    SCOPED_TRACE(png);
    SCOPED_TRACE(kFilterNames[filter]);
    testsupport::Picture shown;
    std::string error;
    ASSERT_TRUE(testsupport::readPng(png, shown, error)) << error;
    for (int y = 0; y < int(emulator.size()); ++y) ASSERT_EQ(emulator[y] >= 0, y < drawn) << "the emulator's row " << y;
    const Extent e = PictureExtent(shown);
    ASSERT_GE(e.top, 0) << "a black window";
    const int width = e.right + 1 - e.left, height = e.bottom + 1 - e.top;
    // A smooth picture's last row fades into the undrawn one below it.
    const int edge = filter == kSmooth ? 2 : 1;
    EXPECT_LE(std::abs(e.left - (int(shown.width) - 1 - e.right)), edge) << "columns left " << e.left << ", right " << e.right;
    EXPECT_LE(std::abs(e.top - (int(shown.height) - 1 - e.bottom)), edge) << "rows above " << e.top << ", bottom row " << e.bottom;
    if (pixelPerfect)
    {
        EXPECT_EQ(width % kPictureWidth, 0) << width;
        EXPECT_EQ(height * kPictureWidth, drawn * width) << width << " x " << height;
    }
    else
    {
        EXPECT_NEAR(double(width) / height, 4.0 / 3.0, 0.01) << width << " x " << height;
        EXPECT_GE(height, int(shown.height) - edge) << "the 4:3 picture fills the window's height";
    }
    // Smooth's edges read their own texels: the picture's first and last rows
    // show the console's first and last drawn rows as they are, not darkened
    // by what lies past them.
    if (filter == kSmooth)
        for (const auto& [y, row] : {std::pair{e.top, 0}, std::pair{e.bottom, drawn - 1}})
            for (int b = 0; b < kBands; ++b)
            {
                const uint8_t* px = At(shown, e.left + int((b + 0.5) * width / kBands), y);
                const uint8_t* want = At(frame, int((b + 0.5) * frame.width / kBands), row);
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], want[k], 3) << "window row " << y << ", band " << b;
            }
    const double unblended = UnblendedShare(shown, frame, e);
    const bool wholeScale = width % kPictureWidth == 0 && height % drawn == 0;
    if (filter == kSharp || (filter == kCrisp && wholeScale))
        EXPECT_EQ(unblended, 1.0) << "rows of the emulator's colours alone";
    else if (filter == kCrisp)
    {
        EXPECT_GT(unblended, 0.25) << "rows inside their texels";
        EXPECT_LT(unblended, 0.9) << "rows blended at a texel's edge";
    }
    else
        EXPECT_LT(unblended, 0.15) << "rows of the emulator's colours alone";
    std::vector<int> lines; // the emulator's row each window row shows, in order
    for (int y = e.top; y <= e.bottom; ++y)
    {
        const int code = Code(shown, y, e.left, e.right + 1);
        const auto row = std::find(emulator.begin(), emulator.end(), code);
        // A row between two texels' colours is theirs blended.
        if (filter != kSharp && code < 0) continue;
        ASSERT_TRUE(code >= 0 && row != emulator.end()) << "window row " << y << " is none of the emulator's drawn rows";
        lines.push_back(int(row - emulator.begin()));
    }
    int next = 0;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (filter == kSmooth)
        {
            ASSERT_GE(lines[i], next - 1) << "rows shown in order";
            next = std::max(next, lines[i] + 1);
            continue;
        }
        ASSERT_TRUE(lines[i] == next || (next > 0 && lines[i] == next - 1)) << "window row " << e.top + i << " shows row " << lines[i] << ", not row " << next;
        if (lines[i] == next) ++next;
    }
    if (filter == kSmooth)
        EXPECT_GE(next, drawn - 1) << "rows shown";
    else
        EXPECT_EQ(next, drawn) << "rows shown";
}

TEST_P(PictureRoad, EveryLineTheConsoleDrawsShowsAtEveryFilterAndScaling)
{
    const Cartridge c = GetParam();
    const std::vector<int> emulator = EmulatorRows(c);
    ASSERT_EQ(emulator.size(), size_t(kPictureHeight));
    auto player = Start(WriteGameData(c));
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
    // From the default (wide, the first filter) through every filter, then pixel perfect through every filter.
    bool pixelPerfect = false;
    for (int step = 0; step < 2 * kFilters; ++step)
    {
        if (step > 0)
        {
            ASSERT_NO_FATAL_FAILURE(ChangeSetting(*player, step == kFilters ? "SettingsPixel" : "SettingsFilter"));
        }
        pixelPerfect = step >= kFilters;
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 5));
        // The pixel-perfect step keeps the last filter, then the filter steps on from it.
        const Filter filter = Filter((step - step / kFilters) % kFilters);
        ExpectEveryLine(Picture(*player, "shown-" + std::to_string(step) + ".png"), emulator, frame, c.drawn, pixelPerfect, filter);
    }
    Quit(*player);
    ExpectNoFault(player->output());
}

// A person's own game whose memory at the score's address holds no decimal
// digits (no address is configured: its first long word, the stack's start,
// which most games set below the top of work RAM): pausing reads no score,
// and no script error is printed.
TEST_F(PictureRoad, APersonsGameWhoseMemoryHoldsNoScorePausesWithoutAScriptError)
{
    std::string rom = ReadText(Rom(kLines224));
    ASSERT_GT(rom.size(), 512u);
    const char stack[] = {0x00, char(0xFF), char(0xFE), 0x00};
    rom.replace(0, 4, stack, 4);
    const std::string own = folder.path("own-game.bin");
    std::ofstream(own, std::ios::binary) << rom;
    auto player = Start(WriteGameData(own));
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
    for (int pause = 0; pause < 2; ++pause)
    {
        ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*player));
        const int running = Count(player->output(), "RoadProbe driver state 2");
        ASSERT_NO_FATAL_FAILURE(Press(*player, "MenuResume"));
        ASSERT_TRUE(WaitForCount(*player, "RoadProbe driver state 2", running + 1)) << player->output();
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 40));
    }
    Quit(*player);
    ExpectNoFault(player->output());
}

// Pixel perfect follows the window as a person resizes it: at each size the
// picture is placed again in whole steps of the rows the game draws that fit,
// never the last size's stretched: 672 rows of a 224-row game take three
// steps, 448 two; a 240-row game needs 720 and 480 for them.
TEST_P(PictureRoad, PixelPerfectIsPlacedAgainAtEveryWindowSize)
{
    const Cartridge c = GetParam();
    session = std::make_unique<testsupport::XvfbSession>("1024x768x24", folder.path("xvfb.txt"));
    VR_REQUIRE_XVFB_SESSION(*session);
    const std::vector<int> emulator = EmulatorRows(c);
    auto player = Start(WriteGameData(c));
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
    ASSERT_NO_FATAL_FAILURE(ChangeSetting(*player, "SettingsPixel"));
    struct Size
    {
        int width, height, step;
    };
    const std::vector<Size> sizes =
        c.drawn == 224 ? std::vector<Size>{{800, 560, 2}, {1000, 720, 3}, {960, 672, 3}, {960, 719, 3}, {960, 671, 2}, {640, 448, 2}, {640, 447, 1}, {640, 480, 2}}
                       : std::vector<Size>{{960, 720, 3}, {960, 719, 2}, {640, 480, 2}, {640, 479, 1}};
    int shot = 0;
    for (const Size& size : sizes)
    {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        ASSERT_TRUE(session->resize(size.width, size.height));
        // The window's picture once it has the new size.
        std::string png;
        testsupport::Picture shown;
        std::string error;
        for (int i = 0; i < 100 && (shown.width != unsigned(size.width) || shown.height != unsigned(size.height)); ++i)
        {
            ASSERT_NO_FATAL_FAILURE(Sync(*player, 5));
            png = Picture(*player, "resized-" + std::to_string(++shot) + ".png");
            ASSERT_TRUE(testsupport::readPng(png, shown, error)) << error;
        }
        ASSERT_EQ(shown.width, unsigned(size.width));
        ASSERT_EQ(shown.height, unsigned(size.height));
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 5));
        png = Picture(*player, "resized-" + std::to_string(++shot) + ".png");
        ExpectEveryLine(png, emulator, frame, c.drawn, true, kSharp);
        ASSERT_TRUE(testsupport::readPng(png, shown, error)) << error;
        const Extent e = PictureExtent(shown);
        EXPECT_EQ(e.right + 1 - e.left, kPictureWidth * size.step);
        EXPECT_EQ(e.bottom + 1 - e.top, c.drawn * size.step);
    }
    Quit(*player);
    ExpectNoFault(player->output());
}

// The mean red of a region's dark pixels (the panel, not its buttons and
// texts) where the running game was lit, less where it was unlit: 0 when the
// region hides the game.
double ShowThrough(const testsupport::Picture& game, const testsupport::Picture& shown, int left, int top, int right, int bottom)
{
    double red[2] = {}, count[2] = {};
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
        {
            const uint8_t *was = At(game, x, y), *now = At(shown, x, y);
            if (now[0] >= 120 || now[1] >= 120 || now[2] >= 120 || !(Lit(was) || Unlit(was))) continue;
            red[Lit(was)] += now[0];
            ++count[Lit(was)];
        }
    return count[0] && count[1] ? red[1] / count[1] - red[0] / count[0] : 0;
}

// Paused, the game's picture stays under the menu and under a popup of it:
// around them each pixel is the running game's, dimmed; their panels hide it,
// so that their texts read alike over any picture (the numbered lines draw the
// same picture at every frame).
TEST_F(PictureRoad, ThePausedGameShowsDimmedUnderTheMenuAndItsPopups)
{
    // In a window, as a person meets it.
    session = std::make_unique<testsupport::XvfbSession>("640x480x24", folder.path("xvfb.txt"));
    VR_REQUIRE_XVFB_SESSION(*session);
    auto player = Start(WriteGameData(kLines224));
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
    // The game's picture once its lit and unlit lines show: on a busy machine
    // the window may show the first of them some frames after the game runs.
    testsupport::Picture game;
    std::string error, running;
    int shots = 0;
    ASSERT_TRUE(SyncUntil(*player, [&] {
        running = Picture(*player, "running-" + std::to_string(++shots) + ".png");
        if (!testsupport::readPng(running, game, error)) return false;
        bool lit = false, unlit = false;
        for (int y = 0; y < int(game.height); ++y)
            for (int x = 0; x < int(game.width); ++x) lit = lit || Lit(At(game, x, y)), unlit = unlit || Unlit(At(game, x, y));
        return lit && unlit;
    })) << "the game's lines never showed\n" << player->output();
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*player));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 40)); // the menu's tween in
    const std::string menu = Picture(*player, "menu.png");
    ASSERT_NO_FATAL_FAILURE(Press(*player, "MenuSettings"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup opened Settings", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 40));
    const std::string settings = Picture(*player, "settings.png");
    Quit(*player);
    ExpectNoFault(player->output());

    // Inside the menu's panel (360 x 420) and the settings' (380 x 280), both centred in the window.
    struct Shown
    {
        std::string png;
        int left, top, right, bottom;
    };
    for (const Shown& s : {Shown{menu, 150, 40, 490, 440}, Shown{settings, 140, 110, 500, 370}})
    {
        SCOPED_TRACE(s.png);
        testsupport::Picture shown;
        ASSERT_TRUE(testsupport::readPng(s.png, shown, error)) << error;
        ASSERT_EQ(shown.rgb.size(), game.rgb.size());
        int lit = 0, unlit = 0, litShown = 0, unlitShown = 0;
        for (int y = 0; y < int(game.height); ++y)
            for (int x = 0; x < int(game.width); ++x)
            {
                const uint8_t *was = At(game, x, y), *now = At(shown, x, y);
                bool dimmed = true;
                for (int k = 0; k < 3; ++k) dimmed = dimmed && std::abs(now[k] - Dimmed(was[k])) <= 3;
                lit += Lit(was);
                unlit += Unlit(was);
                litShown += Lit(was) && dimmed;
                unlitShown += Unlit(was) && dimmed;
            }
        // The panels cover the middle; the picture shows around them as it was, dimmed.
        EXPECT_GT(litShown, lit / 8) << "lit pixels of the game, dimmed";
        EXPECT_GT(unlitShown, unlit / 8) << "unlit pixels of the game, dimmed";
        EXPECT_LT(std::abs(ShowThrough(game, shown, s.left, s.top, s.right, s.bottom)), 1) << "the game through the panel";
    }
}
// The mean of each channel over columns [left, right) of a picture, all rows.
std::array<double, 3> MeanOf(const testsupport::Picture& p, int left, int right)
{
    std::array<double, 3> sum{};
    for (int y = 0; y < int(p.height); ++y)
        for (int x = left; x < right; ++x)
            for (int k = 0; k < 3; ++k) sum[size_t(k)] += At(p, x, y)[k];
    for (double& v : sum) v /= double(p.height) * (right - left);
    return sum;
}

bool Near(const std::array<double, 3>& a, const std::array<double, 3>& b, double within)
{
    for (int k = 0; k < 3; ++k)
        if (std::abs(a[size_t(k)] - b[size_t(k)]) > within) return false;
    return true;
}

std::string Text(const std::array<double, 3>& a)
{
    return std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2]);
}

// The title's Play sheet opened in a window a person then widens: the dim
// over the title covers the whole new window, as at a fresh start at that
// size, on both sides of the sheet (the new strip on the right among them).
TEST_F(PictureRoad, ThePlaySheetDimsTheWholeWindowAfterItIsWidened)
{
    session = std::make_unique<testsupport::XvfbSession>("1024x768x24", folder.path("xvfb.txt"));
    VR_REQUIRE_XVFB_SESSION(*session);
    device = Device::Mouse;
    const std::string data = WriteData();
    constexpr int kWide = 960;
    // The strips beside the sheet (centred, at most 400 wide at this height).
    constexpr int kLeftEnd = 240, kRightStart = 720;
    int shots = 0;
    auto shown = [&](testsupport::Process& player, testsupport::Picture& picture) {
        std::string error;
        return testsupport::readPng(Picture(player, "sheet-" + std::to_string(++shots) + ".png"), picture, error);
    };
    auto toTheSheet = [&](testsupport::Process& player) {
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
        ASSERT_TRUE(player.waitForText("RoadProbe popup opened PlayMenu(Clone)", kGuardSeconds)) << player.output();
    };

    // What the window shows at the wide size once it has settled (the dim faded in): two pictures alike.
    testsupport::Picture settled;
    auto settle = [&](testsupport::Process& player) {
        testsupport::Picture before;
        return SyncUntil(player, [&] {
            before = settled;
            return shown(player, settled) && settled.width == unsigned(kWide) && before.rgb == settled.rgb;
        });
    };

    // A fresh start at the wide size.
    width = kWide;
    auto fresh = Start(data);
    ASSERT_NO_FATAL_FAILURE(toTheSheet(*fresh));
    ASSERT_TRUE(settle(*fresh)) << fresh->output();
    const std::array<double, 3> left = MeanOf(settled, 0, kLeftEnd), right = MeanOf(settled, kRightStart, kWide);
    Quit(*fresh);

    // From the usual window, widened with the sheet open.
    width = kWidth;
    environment.SetHome(folder.path("home-widened"));
    auto player = Start(data);
    ASSERT_NO_FATAL_FAILURE(toTheSheet(*player));
    ASSERT_TRUE(session->resize(kWide, kHeight));
    settled = testsupport::Picture();
    ASSERT_TRUE(settle(*player)) << player->output();
    EXPECT_TRUE(Near(MeanOf(settled, 0, kLeftEnd), left, 2))
        << "the left strip " << Text(MeanOf(settled, 0, kLeftEnd)) << ", at a fresh start " << Text(left);
    EXPECT_TRUE(Near(MeanOf(settled, kRightStart, kWide), right, 2))
        << "the right strip " << Text(MeanOf(settled, kRightStart, kWide)) << ", at a fresh start " << Text(right);
    Quit(*player);
    ExpectNoFault(player->output());
}

INSTANTIATE_TEST_SUITE_P(Lines, PictureRoad, ::testing::Values(kLines224, Cartridge{"lines240", 240}),
                         [](const ::testing::TestParamInfo<Cartridge>& info) { return std::string(info.param.name); });

} // namespace picture_road
} // namespace
