// Every screen and popup of the app fits its window: the real player on the
// app's data at three window sizes, one run each, with the layout probe
// opening each screen in turn and printing its controls' and texts' screen
// rectangles. Judged here: each control lies inside the window and its panel
// with room for the focus frame around it, no two controls come that close,
// each text shows (some font has its characters), its glyphs fit its own
// rectangle (the generator's preferred size), lie inside the control they
// label (else its panel) and the window, and cover no other control or text;
// a button's one label sits in its middle, and a menu's buttons show a label.
// Rows a list has scrolled out of its viewport are clipped away first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scripts/app/AppModule.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "tests/scripts/app/layout/LayoutProbe.h"
#include "tests/scripts/app/layout/LayoutProbeData.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tests/support/ScopedEnvironment.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"
#include "tests/scripts/app/support/AppRawFiles.h"

namespace
{
namespace layout_tests
{
// Failure guard only: a busy machine may be slow.
constexpr double kGuardSeconds = 240;
// Room the focus frame takes around a control, in canvas units: the focus
// manager's frame reaches half its margin of 12 beyond each side.
constexpr float kFrameRoom = 6;
// The rasteriser's and the generator's rounding, in pixels.
constexpr float kSlack = 0.75f;

struct Box
{
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 - x0 < kSlack || y1 - y0 < kSlack; }
    Box Clip(const Box& c) const { return {std::max(x0, c.x0), std::max(y0, c.y0), std::min(x1, c.x1), std::min(y1, c.y1)}; }
    Box Grown(float by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
    bool Inside(const Box& outer) const
    {
        return x0 >= outer.x0 - kSlack && y0 >= outer.y0 - kSlack && x1 <= outer.x1 + kSlack && y1 <= outer.y1 + kSlack;
    }
    bool Overlaps(const Box& o) const { return !Clip(o).Empty(); }
};

std::ostream& operator<<(std::ostream& out, const Box& b) { return out << "(" << b.x0 << ", " << b.y0 << ")-(" << b.x1 << ", " << b.y1 << ")"; }

struct Control
{
    std::string path;
    Box box; // clipped by its mask
    float scale = 1;
};

struct Label
{
    std::string path, control, text;
    Box glyphs; // where the generator's preferred size lies in the text's rectangle, clipped by its mask
    bool fits = true;
    std::string why;
    int align = 4;
};

struct Screen
{
    std::string name;
    Box window;
    Box panel; // a popup's own rectangle; the window for a scene's screen
    std::vector<Control> controls;
    std::vector<Label> labels;
    std::vector<std::pair<std::string, std::string>> blanks; // an empty text, the control it is in
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The probe's lines, screen by screen.
std::vector<Screen> ReadScreens(const std::string& output, std::vector<std::string>& faults)
{
    std::vector<Screen> screens;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("LayoutProbe ", 0) != 0) continue;
        std::istringstream in(line.substr(12));
        std::string kind, path, word;
        in >> kind;
        if (kind == "unopened" || kind == "closed")
        {
            faults.push_back(line);
            continue;
        }
        if (kind == "screen")
        {
            Screen s;
            int w = 0, h = 0;
            in >> s.name >> word >> w >> h;
            s.window = s.panel = {0, 0, float(w), float(h)};
            screens.push_back(s);
            continue;
        }
        if (kind == "panel" && !screens.empty())
        {
            Box& p = screens.back().panel;
            in >> p.x0 >> p.y0 >> p.x1 >> p.y1;
            continue;
        }
        if (kind == "blank" && !screens.empty())
        {
            std::string control;
            in >> path >> word >> control;
            screens.back().blanks.emplace_back(path, control);
            continue;
        }
        if (screens.empty() || (kind != "control" && kind != "text")) continue;
        Box box, clip;
        in >> path >> box.x0 >> box.y0 >> box.x1 >> box.y1;
        if (kind == "control")
        {
            Control c;
            float scale = 1;
            in >> word >> clip.x0 >> clip.y0 >> clip.x1 >> clip.y1 >> word >> scale;
            c = {path, box.Clip(clip), scale};
            screens.back().controls.push_back(c);
            continue;
        }
        // text PATH x0 y0 x1 y1 local W H want W H wrap N align A box CONTROL clip x0 y0 x1 y1 [text]
        float localW = 0, localH = 0, wantW = 0, wantH = 0;
        int wrap = 0, align = 4;
        Label l;
        l.path = path;
        in >> word >> localW >> localH >> word >> wantW >> wantH >> word >> wrap >> word >> align >> word >> l.control >> word >> clip.x0 >> clip.y0 >>
            clip.x1 >> clip.y1;
        std::getline(in, l.text);
        l.align = align;
        if (!wrap && wantW > localW + kSlack) l.fits = false, l.why = "wider than its rectangle";
        if (wantW <= 0) l.fits = false, l.why = "shows nothing: no font has its characters";
        if (wantH > localH + kSlack) l.fits = false, l.why = "taller than its rectangle";
        // The glyphs' extent, placed as the alignment places it (0 1 2: left, centre, right; top, middle, bottom).
        const float sx = localW > 0 ? (box.x1 - box.x0) / localW : 1, sy = localH > 0 ? (box.y1 - box.y0) / localH : 1;
        const float gw = std::min(wantW, wrap ? localW : wantW) * sx, gh = wantH * sy;
        const float fx = float(align % 3) * 0.5f, fy = 1.0f - float(align / 3) * 0.5f;
        const float x0 = box.x0 + (box.x1 - box.x0 - gw) * fx, y0 = box.y0 + (box.y1 - box.y0 - gh) * fy;
        l.glyphs = Box{x0, y0, x0 + gw, y0 + gh}.Clip(clip);
        screens.back().labels.push_back(l);
    }
    return screens;
}

// What is wrong with one screen, one line per fault.
std::vector<std::string> Judge(const Screen& s)
{
    std::vector<std::string> faults;
    auto fault = [&](std::ostringstream& text) { faults.push_back(s.name + ": " + text.str()); };
    std::map<std::string, Box> boxes;
    for (const Control& c : s.controls)
    {
        boxes[c.path] = c.box;
        if (c.box.Empty()) continue;
        const Box room = s.window.Grown(-kFrameRoom * c.scale), panel = s.panel.Grown(-kFrameRoom * c.scale);
        if (!c.box.Inside(room) || !c.box.Inside(panel))
        {
            std::ostringstream o;
            o << c.path << " " << c.box << " is not inside the window " << room << " and its panel " << panel << " with room for its frame";
            fault(o);
        }
    }
    for (size_t i = 0; i < s.controls.size(); ++i)
        for (size_t j = i + 1; j < s.controls.size(); ++j)
        {
            const Control &a = s.controls[i], &b = s.controls[j];
            if (a.box.Empty() || b.box.Empty() || !a.box.Grown(kFrameRoom * a.scale).Overlaps(b.box)) continue;
            std::ostringstream o;
            o << a.path << " " << a.box << " and " << b.path << " " << b.box << " overlap or leave no room for the frame";
            fault(o);
        }
    std::map<std::string, int> labelsOf;
    for (const Label& l : s.labels) ++labelsOf[l.control];
    // A menu's or a setting's button that shows no word until it is pressed
    // says nothing of what it does (the lobbies fill theirs as they open for
    // a way of play, the promotion's pages show pictures).
    static const std::set<std::string> menus = {"Title", "PlayMenu", "Options", "Settings", "ControlsSettings", "GameMenu", "Boosts"};
    for (const auto& [path, control] : s.blanks)
        if (menus.count(s.name) && labelsOf[control] == 0)
        {
            std::ostringstream o;
            o << control << " shows no label (" << path << " is empty)";
            fault(o);
        }
    for (size_t i = 0; i < s.labels.size(); ++i)
    {
        const Label& l = s.labels[i];
        if (!l.fits)
        {
            std::ostringstream o;
            o << l.path << " [" << l.text << " ] is cut: " << l.why;
            fault(o);
        }
        if (l.glyphs.Empty()) continue;
        const Box own = l.control == "-" ? s.panel : boxes[l.control];
        if (!l.glyphs.Inside(own) || !l.glyphs.Inside(s.window))
        {
            std::ostringstream o;
            o << l.path << " [" << l.text << " ] " << l.glyphs << " is not inside " << (l.control == "-" ? "its panel" : l.control) << " " << own
              << " and the window";
            fault(o);
        }
        // A button's one label, set in the middle, sits in its middle: its
        // rectangle is not moved off it (a row of several texts lays them out
        // its own way).
        if (l.control != "-" && l.align == 4 && labelsOf[l.control] == 1)
        {
            const Box& c = own;
            const float dx = (l.glyphs.x0 + l.glyphs.x1 - c.x0 - c.x1) / 2, dy = (l.glyphs.y0 + l.glyphs.y1 - c.y0 - c.y1) / 2;
            const float room = std::max(2.0f, 0.08f * (c.y1 - c.y0));
            if (std::abs(dx) > room || std::abs(dy) > room)
            {
                std::ostringstream o;
                o << l.path << " [" << l.text << " ] " << l.glyphs << " is off the middle of " << l.control << " " << c << " by " << dx << ", " << dy;
                fault(o);
            }
        }
        for (const Control& c : s.controls)
            if (c.path != l.control && !c.box.Empty() && l.glyphs.Overlaps(c.box))
            {
                std::ostringstream o;
                o << l.path << " [" << l.text << " ] " << l.glyphs << " covers " << c.path << " " << c.box;
                fault(o);
            }
        for (size_t j = i + 1; j < s.labels.size(); ++j)
            if (!s.labels[j].glyphs.Empty() && l.glyphs.Overlaps(s.labels[j].glyphs))
            {
                std::ostringstream o;
                o << l.path << " " << l.glyphs << " and " << s.labels[j].path << " " << s.labels[j].glyphs << " overlap";
                fault(o);
            }
    }
    return faults;
}

// Screens every run must show: the scenes' own and the popups a player meets first.
const char* const kExpectedScreens[] = {"Title", "PlayMenu", "Options", "Language", "Dialog", "Message", "ConnectionDialog", "Game", "GameMenu", "HintOverlay", "ActionMenu", "ConfirmPopup", "PromoCarousel", "GameWebPanel", "AdErrorToast"};

class Layout : public ::testing::TestWithParam<const char*>
{
protected:
    static void SetUpTestSuite()
    {
        RegisterEngineApiModule();
        RegisterUIModule();
        RegisterAppModule();
        RegisterLayoutProbeModule();
    }

    testsupport::TempFolder folder{"app-layout"};
};

TEST_P(Layout, EveryScreenFitsTheWindow)
{
    std::string text = ReadText(VR_APP_PLAYER_DESCRIPTION), missing, error;
    ASSERT_TRUE(AddLayoutProbe(text, missing)) << "the app's player data changed: no " << missing;
    PlayerDataDescription description;
    ASSERT_TRUE(ParsePlayerDataDescription(text, description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.path("Data"), error)) << error;
    CopyAppRawFiles(folder.path("Data"));
    // The player keeps its preferences below the home folder: a first start's.
    testsupport::ScopedEnvironment environment;
    environment.SetHome(folder.path("home"));
    // A play-time limit far beyond the run: the game screen shows its clock.
    environment.Set(Kavrim::kPlayTimeSetting, "3600");
    testsupport::Process player(VR_ROAD_PROBE_PLAYER,
                                {"--data", folder.path("Data"), "--headless", "--size", GetParam(), "--frames", "3000", "--frame-time", "0.05", "--no-pace"},
                                folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    const std::string output = player.output();
    ASSERT_NE(output.find("LayoutProbe done"), std::string::npos) << output;
    std::vector<std::string> faults;
    const std::vector<Screen> screens = ReadScreens(output, faults);
    std::set<std::string> names;
    for (const Screen& s : screens)
    {
        names.insert(s.name);
        for (const std::string& f : Judge(s)) faults.push_back(f);
    }
    for (const char* name : kExpectedScreens) EXPECT_TRUE(names.count(name)) << name << " was not shown\n" << output;
    for (const char* fault : {"Script error", "Exception"}) EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << GetParam() << ": " << faults.size() << " faults\n" << all;
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, Layout, ::testing::Values("640x480", "1280x720", "1920x1080"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), 'x', '_');
                             return "Size" + name;
                         });
} // namespace layout_tests
} // namespace
