#pragma once
// The app's road in the real player on its own data (AppData/): boot, title,
// the play menu's quick play, loading and the game, headless and in a window
// under Xvfb, driven only by a person's input: keys, the mouse and a game
// controller through the player's input script (lines the test appends while
// the player runs), or typed and clicked into the window with xdotool. The
// road probe only watches: it reports the scenes, the driver's state, the pad
// word, the selected control, the popups and where a named control is on the
// window. Waits are bounded waits on printed lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/Voror/PlayerPrefs.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "tests/scripts/app/road/RoadProbe.h"
#include "tests/support/FileChanges.h"
#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Sound.h"
#include "tests/support/TextInsertions.h"
#include "tests/support/XvfbSession.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"
#include "tests/scripts/app/support/AppRawFiles.h"

namespace
{
namespace road_tests
{
struct Rgb
{
    int r, g, b;
};
// Failure guards only: a busy machine may be slow.
constexpr double kGuardSeconds = 240;
constexpr unsigned kLeftBit = 1u << 2, kRightBit = 1u << 3;
constexpr int kWidth = 640, kHeight = 480, kPictureWidth = 320, kPictureHeight = 240, kPictureTop = 16;
// The smallest window a person can give the app and still see every pixel of
// the console's picture: that picture at its own size. The menus scale with
// the window (their canvases are laid out for 640 x 480), so their layout is
// the same, at half the size.
constexpr int kSmallWidth = 320, kSmallHeight = 240;
// The rows the app's own game draws: its slot and shared pictures are these, whole.
constexpr int kGameRows = 224;
// Frames the road may take to reach a running game (the fades, the menu's
// key presses every 20 frames, the loading scene): about 250 here.
constexpr int kFrameBudget = 600;

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The app's description with the road probe on an object of the boot scene.
// Extra field lines go to the probe's component.
inline bool AddProbe(std::string& text, const std::string& extra, std::string& missing)
{
    const std::string probe = std::string("object 190 GameObject\n  m_Name RoadProbe\n  m_IsActive true\n  m_Component @191\n  m_Component @192\n"
                                          "object 191 Transform\nobject 192 ScriptBehaviour\n  m_Enabled true\n"
                                          "  m_Script @globalgamemanagers.assets:90\n  pixelPerfect true\n") + extra;
    const std::pair<const char*, std::string> edits[] = {
        {"  m_AssemblyNames KavrimApp.dll\n", "  m_AssemblyNames RoadProbe.dll\n"},
        {"  m_Scripts @globalgamemanagers.assets:6\n", "  m_Scripts @globalgamemanagers.assets:90\n"},
        {"file globalgamemanagers.assets\n", "object 90 ScriptAsset\n  m_Name RoadProbe\n  m_ClassName RoadProbe\n  m_AssemblyName RoadProbe.dll\n"},
        {"file level0\n", probe},
    };
    return testsupport::insertAfterAnchors(text, edits, missing);
}

// The number a probe line "RoadProbe <what> at frame N" ends with, -1 when
// absent or not yet written whole.
inline int FrameOf(const std::string& output, const std::string& what)
{
    const std::string key = "RoadProbe " + what + " at frame ";
    const size_t at = output.find(key);
    if (at == std::string::npos || output.find('\n', at) == std::string::npos) return -1;
    return std::atoi(output.c_str() + at + key.size());
}

// Calls `each` with every line of a program's output that is written whole:
// the program may be in the middle of its last one as the test reads.
template <class Each>
inline void ForEachWholeLine(const std::string& output, Each each)
{
    for (size_t from = 0, end = output.find('\n'); end != std::string::npos; from = end + 1, end = output.find('\n', from))
        each(output.substr(from, end - from));
}

// Until the pad's word the probe printed last, masked, is `want`; `said` is
// the probe's line for the pad ("RoadProbe word %x": the first pad's,
// "RoadProbe pad2 word %x": the second's).
inline bool WaitForWord(const testsupport::Process& player, unsigned mask, unsigned want, const char* said = "RoadProbe word %x")
{
    return player.waitForOutput(
        [&](const std::string& output) {
            unsigned last = 0;
            bool any = false;
            ForEachWholeLine(output, [&](const std::string& line) {
                if (unsigned w = 0; std::sscanf(line.c_str(), said, &w) == 1) last = w, any = true;
            });
            return any && (last & mask) == want;
        },
        kGuardSeconds);
}

// Until the console the probe watches shows the first pad's arrows held as
// `pad1` and the second's as `pad2`: keys of linked consoles reach both
// through the other player (and a server), which a busy machine may hold
// back longer than any count of frames.
inline bool WaitForPads(const testsupport::Process& player, unsigned pad1, unsigned pad2)
{
    constexpr unsigned kArrows = 0xF;
    return WaitForWord(player, kArrows, pad1) && WaitForWord(player, kArrows, pad2, "RoadProbe pad2 word %x");
}

// How a test's person works the menus: the keyboard (arrows to the control,
// Return), the mouse (a click on it) or a game controller (the d-pad, the
// south button).
enum class Device
{
    Keys,
    Mouse,
    Controller,
};

inline const char* DeviceName(Device d) { return d == Device::Keys ? "keys" : d == Device::Mouse ? "mouse" : "controller"; }
// A device-parameterised test's name: ".../keys", ".../mouse", ".../controller".
inline std::string DeviceParamName(const ::testing::TestParamInfo<Device>& info) { return DeviceName(info.param); }

// The GL driver's cache of compiled shaders, one for all the players this
// program starts: in a home new to it each player compiled the same shaders
// again as it started, a tenth of a road's processor time. A player's home is
// still new to the app; only the driver's cache, outside it, is not.
inline void ShareTheDriversShaderCache()
{
    static const testsupport::TempFolder cache{"shader-cache"};
    // Set once, at the first road's set-up: a later setenv could race with a
    // thread of the test's reading the environment.
    static const bool set = setenv("MESA_SHADER_CACHE_DIR", cache.path("mesa").c_str(), 1) == 0;
    (void)set;
}

// The files a road's probe reads and writes (its commands, the paused
// picture), named in the player data: each live fixture of the program has a
// folder of its own, the lowest free, new at its start. A test's data so names
// the same paths as the test before it, and the written data can be reused.
class ProbeFiles
{
public:
    ProbeFiles() : slot_(Claim())
    {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~ProbeFiles() { Slots()[size_t(slot_)] = false; }
    ProbeFiles(const ProbeFiles&) = delete;
    ProbeFiles& operator=(const ProbeFiles&) = delete;
    std::string path(const std::string& name) const { return (root_ / name).string(); }
    // Lives as long as the program: its player data and the probes' files.
    static const testsupport::TempFolder& ProgramFolder()
    {
        static const testsupport::TempFolder folder{"app-roads"};
        return folder;
    }

private:
    static std::vector<bool>& Slots()
    {
        static std::vector<bool> used;
        return used;
    }
    static int Claim()
    {
        std::vector<bool>& used = Slots();
        size_t slot = 0;
        while (slot < used.size() && used[slot]) ++slot;
        if (slot == used.size()) used.push_back(false);
        used[slot] = true;
        return int(slot);
    }
    int slot_;
    std::filesystem::path root_ = ProgramFolder().root() / ("probe-" + std::to_string(slot_));

};

class Road : public ::testing::Test
{
protected:
    // The writer reads the scripts' fields from the modules the player runs.
    static void SetUpTestSuite()
    {
        RegisterEngineApiModule();
        RegisterUIModule();
        RegisterAppModule();
        RegisterRoadProbeModule();
        ShareTheDriversShaderCache();
    }

    void SetUp() override
    {
        // The player keeps its preferences and saves below the home folder.
        environment.SetHome(folder.path("home"));
        std::ofstream(input) << "# the test types here while the player runs\n";
    }

    // `edit` changes the app's description first (a test's own variant of the
    // data). The player only reads its data folder, so a program writes each
    // distinct data once (writing it was most of a short road's own time) and
    // its tests share it; a test that damages its data takes WriteOwnData.
    std::string WriteData(const std::string& extra = "", const std::function<void(std::string&)>& edit = {})
    {
        static std::map<std::string, std::string> written;
        const std::string text = DataText(extra, edit);
        const auto [at, fresh] = written.emplace(text, ProbeFiles::ProgramFolder().path("Data-" + std::to_string(written.size())));
        if (fresh && !WriteDataTo(text, at->second)) written.erase(at);
        return at->second;
    }
    // A copy of the test's own, in its folder.
    std::string WriteOwnData(const std::string& extra = "", const std::function<void(std::string&)>& edit = {})
    {
        WriteDataTo(DataText(extra, edit), folder.path("Data"));
        return folder.path("Data");
    }
    std::string DataText(const std::string& extra, const std::function<void(std::string&)>& edit)
    {
        static const std::string shipped = ReadText(VR_APP_PLAYER_DESCRIPTION);
        std::string text = shipped, missing;
        if (edit) edit(text);
        EXPECT_TRUE(AddProbe(text, "  commandPath " + commands + "\n  pausedBufferPath " + paused + "\n" + extra, missing))
            << "the app's player data changed: no " << missing;
        return text;
    }
    static bool WriteDataTo(const std::string& text, const std::string& data)
    {
        std::string error;
        PlayerDataDescription description;
        const bool written = ParsePlayerDataDescription(text, description, error) && WritePlayerData(description, data, error);
        EXPECT_TRUE(written) << error;
        CopyAppRawFiles(data);
        return written;
    }

    // The shipped data names no web services; the roads' copy names a
    // loopback port where nothing listens. This is the shipped one.
    static void WithoutWebServices(std::string& text)
    {
        const std::string named = "baseAddress http://127.0.0.1:9";
        const size_t at = text.find(named);
        ASSERT_NE(at, std::string::npos) << "the roads' player data changed";
        text.replace(at, named.size(), "baseAddress \"\"");
    }

    // Our service on the loopback (its pages, notice and the rest), `more`
    // its options: its base address, empty when it did not come up.
    std::string StartService(std::unique_ptr<testsupport::Process>& server, const std::vector<std::string>& more = {})
    {
        std::vector<std::string> args{"--host", "127.0.0.1", "--data", folder.path("server")};
        args.insert(args.end(), more.begin(), more.end());
        server = std::make_unique<testsupport::Process>(VR_KAVRIM_SERVER, args, folder.path("server.txt"));
        EXPECT_TRUE(server->started()) << server->startError();
        return WaitForLine(*server, "web services on ");
    }

    // The window's size, as the player's --size takes it.
    std::string WindowSize() const { return std::to_string(width) + "x" + std::to_string(height); }
    // A length given in the 640 x 480 window's pixels, in this window's.
    int Px(int length) const { return length * width / kWidth; }
    // A count of pixels in the 640 x 480 window, in this window's.
    int Pixels(int count) const { return int(int64_t(count) * width * height / (kWidth * kHeight)); }
    // The demo cartridge writes each pad's word in hex on a row of its own
    // (cells 18 to 21 of rows 14 and 16): those rows of a picture of the
    // window, the console's 8-pixel cells scaled to it.
    std::pair<std::string, std::string> PadRowsIn(const testsupport::Picture& shown) const
    {
        const auto cells = [&](int row) {
            std::string bytes;
            const int cell = Px(16), top = Px(kPictureTop) + row * cell;
            for (int y = top; y < top + cell && y < int(shown.height); ++y)
                for (int x = 18 * cell; x < 22 * cell && x < int(shown.width); ++x)
                    bytes.append(reinterpret_cast<const char*>(&shown.rgb[(size_t(y) * shown.width + size_t(x)) * 3]), 3);
            return bytes;
        };
        return {cells(14), cells(16)};
    }
    // For a road that judges a picture or a layout at the size the checks name.
    void AtFullSize() { width = kWidth, height = kHeight; }

    // Options every start of the road's player takes besides its own.
    std::vector<std::string> playerOptions;
    // The headless player on the data, reading the person's input as the test types it.
    std::unique_ptr<testsupport::Process> Start(const std::string& data, const std::vector<std::string>& more = {})
    {
        std::vector<std::string> args = {"--data", data, "--size", WindowSize(), "--frames", "100000", "--input", input};
        if (!session) args.insert(args.end(), {"--headless", "--frame-time", "0.0166666"});
        if (!session && !launch && backToBack && startArguments.empty()) args.push_back("--no-pace");
        args.insert(args.end(), playerOptions.begin(), playerOptions.end());
        args.insert(args.end(), more.begin(), more.end());
        auto player = launch ? launch(VR_ROAD_PROBE_PLAYER, args) : std::make_unique<testsupport::Process>(VR_ROAD_PROBE_PLAYER, args, folder.path("player.txt"));
        EXPECT_TRUE(player->started()) << player->startError();
        if (session)
        {
            std::string error;
            EXPECT_TRUE(session->focusWindowOf(*player, error)) << error;
        }
        return player;
    }

    // A new player for a person on that device (a controller plugged in from
    // the first frame), with the previous player's commands and counts gone.
    std::unique_ptr<testsupport::Process> StartBy(Device d, const std::string& data)
    {
        device = d;
        return Restart(data, d == Device::Controller ? "1 connect\n" : "# typed as the test runs\n");
    }
    // A first start by the device on a home of its own, named by the road.
    std::unique_ptr<testsupport::Process> StartAtHome(Device d, const std::string& data, const std::string& home = "home-")
    {
        environment.SetHome(folder.path(home + DeviceName(d)));
        return StartBy(d, data);
    }

    // A line of the person's input, due at once.
    void Type(const std::string& action) { std::ofstream(input, std::ios::app) << "+0 " << action << "\n"; }

    static int Count(const std::string& output, const std::string& text)
    {
        int n = 0;
        for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size())) ++n;
        return n;
    }

    static bool WaitForCount(const testsupport::Process& player, const std::string& text, int count)
    {
        return player.waitForOutput([&](const std::string& output) { return Count(output, text) >= count; }, kGuardSeconds);
    }

    // Until one of `texts` shows more often than `before` counted it: its
    // index, -1 when none did in the guard's time.
    static int WaitForFirstOf(const testsupport::Process& player, const std::vector<std::string>& texts, const std::vector<int>& before)
    {
        int first = -1;
        player.waitForOutput(
            [&](const std::string& output) {
                for (size_t t = 0; t < texts.size() && first < 0; ++t)
                    if (Count(output, texts[t]) > before[t]) first = int(t);
                return first >= 0;
            },
            kGuardSeconds);
        return first;
    }

    // A program's output is read only through a wait for the line read: a
    // line about what a frame showed may come after another line of that
    // frame, or frames later, and a busy machine shows the test the first
    // line alone. The probe's answers (Ask) are waited for one by one; a state
    // the probe prints as it changes (the driver's, the selection) is waited
    // for (WaitForLatest), or read as of a frame that began after the read was
    // asked for (Latest).

    // The probe's answer to a question (its command line: "where NAME",
    // "text NAME", "find NAME", "pref KEY", "rows NAME COUNT", "lobby NAME",
    // "lines NAME", "sync", ...), once it came: what its line says after the
    // question's words ("X Y" of a "where", the bracketed texts of a "text",
    // which may run over several lines). Empty, with a failure, when the
    // guard's time passed first.
    std::string Ask(testsupport::Process& player, const std::string& question)
    {
        std::string answer;
        EXPECT_TRUE(Answered(player, question, answer)) << "\"" << question << "\" was never answered\n" << player.output();
        return answer;
    }

    // Until the named object is active (the probe's "await", whose answer
    // says no more than that it came).
    void Await(testsupport::Process& player, const std::string& name)
    {
        std::string answer;
        ASSERT_TRUE(Answered(player, "await " + name, answer)) << name << " never came\n" << player.output();
    }

    // The window point of the named control, once it shows and its popup has
    // settled, as a person would aim at it.
    void Where(testsupport::Process& player, const std::string& control, int& x, int& y)
    {
        const std::string at = Ask(player, "where " + control);
        ASSERT_EQ(std::sscanf(at.c_str(), "%d %d", &x, &y), 2) << control << ": " << at << "\n" << player.output();
    }

    // What the probe last printed beginning with `prefix` (a state it prints
    // as it changes: "RoadProbe focus ", "RoadProbe driver state "), without
    // it, as of a frame that began after this call: every line of a frame
    // comes before the frame's answer to a sync. For a state that must have
    // stayed; one that is to come is waited for with WaitForLatest.
    std::string Latest(testsupport::Process& player, const std::string& prefix)
    {
        Sync(player, 1);
        return LastLine(player.output(), prefix);
    }

    // Until what the probe last printed beginning with `prefix` goes on with
    // `want` (the driver's state "3 ", the selection "QuickPlay").
    static bool WaitForLatest(const testsupport::Process& player, const std::string& prefix, const std::string& want)
    {
        return player.waitForOutput([&](const std::string& output) { return LastLine(output, prefix).rfind(want, 0) == 0; }, kGuardSeconds);
    }
    // The same for a `want` that is the whole rest of the line.
    static bool WaitForLatestIs(const testsupport::Process& player, const std::string& prefix, const std::string& want)
    {
        return player.waitForOutput([&](const std::string& output) { return LastLine(output, prefix) == want; }, kGuardSeconds);
    }

    // The rest of the `n`th line (counted from 1) of a program's output that
    // begins with `prefix`, once that line is written whole; empty, with a
    // failure, when the guard's time passed first. `n` is counted before the
    // event that prints it, so that an earlier line of the kind is not read
    // for it.
    static std::string WaitForLine(const testsupport::Process& process, const std::string& prefix, int n = 1)
    {
        std::string rest;
        EXPECT_TRUE(process.waitForOutput([&](const std::string& output) { return NthLine(output, prefix, n, false, rest, false); }, kGuardSeconds))
            << "no line " << n << " beginning \"" << prefix << "\"\n" << process.output();
        return rest;
    }

    // Frames pass: the probe answers one sync a frame.
    void Sync(testsupport::Process& player, int frames)
    {
        for (int i = 0; i < frames; ++i) ASSERT_FALSE(Ask(player, "sync").empty());
    }

    // The person's input from the frame a wait of the input script ends at
    // ("wait-object NAME": the first frame the object is seen shown, at once
    // when it shows already; "wait-scene NAME"), each of `lines` ("+N
    // ACTION") N frames after the line before: gaps between presses that hold
    // on a busy machine, where frames counted from a sync, or from lines typed
    // earlier, may have passed before the player reads the lines.
    void TypeAfter(const std::string& wait, const std::vector<std::string>& lines)
    {
        std::ofstream script(input, std::ios::app);
        script << "+0 " << wait << "\n";
        for (const std::string& line : lines) script << line << "\n";
    }

    // Until `done` holds, `frames` frames between looks; false once the
    // guard's time has passed. Bounded by time, not by a count of looks:
    // what `done` waits for may come from another process or a thread,
    // which a busy machine may hold back longer than the player's frames.
    bool SyncUntil(testsupport::Process& player, const std::function<bool()>& done, int frames = 5)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(int(kGuardSeconds));
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            Sync(player, frames);
            if (::testing::Test::HasFatalFailure()) return false;
        }
        return true;
    }

    // A key (the keyboard's name) as the device in use gives it: typed into
    // the window, or played in through the input script; a controller gives
    // its own for the arrows, Return and Escape.
    void Key(const std::string& name)
    {
        if (session)
        {
            ASSERT_TRUE(session->key(name));
            return;
        }
        static const std::map<std::string, std::string> pad = {
            {"Up", "dpup"}, {"Down", "dpdown"}, {"Left", "dpleft"}, {"Right", "dpright"}, {"Return", "a"}, {"Escape", "b"}};
        if (device == Device::Controller && pad.count(name))
            Type("button " + pad.at(name));
        else
            Type("key " + name);
    }

    // Play pauses: Escape, or a controller's back button (its east button is the game's).
    void Pause()
    {
        if (device == Device::Controller && !session)
            Type("button back");
        else
            ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    }

    // The room code the named lobby shows (`local` 1: a link's room, 0: an
    // online one), once it shows one; false when the guard's time passed first.
    bool WaitForTheCode(testsupport::Process& player, const std::string& lobby, int local, std::string& code)
    {
        const std::string hosting = "phase 1 local " + std::to_string(local) + " code [";
        return SyncUntil(player, [&] {
            const std::string shown = Ask(player, "lobby " + lobby);
            code = shown.rfind(hosting, 0) == 0 ? shown.substr(hosting.size(), shown.find(']', hosting.size()) - hosting.size()) : "";
            return !code.empty();
        });
    }

    // The play modes' Host of a local link, pressed: true once its lobby
    // opened, false once the link said it cannot listen on its port (another
    // program holds it) and the person was told so instead.
    bool HostsALink(testsupport::Process& player)
    {
        const std::string lobby = "RoadProbe popup opened ModesLinkLobby(Clone)", cannot = "link: cannot listen on port",
                          told = "RoadProbe popup opened Message(Clone)";
        const std::string output = player.output();
        const int messages = Count(output, told);
        const std::vector<int> before = {Count(output, lobby), Count(output, cannot)};
        Press(player, "ModesHost");
        const int first = WaitForFirstOf(player, {lobby, cannot}, before);
        EXPECT_NE(first, -1) << "Host: neither a lobby nor a failure\n" << player.output();
        if (first != 1) return first == 0;
        EXPECT_TRUE(WaitForCount(player, told, messages + 1)) << "the failure is told\n" << player.output();
        return false;
    }

    // Back out of the popup in front: the mouse clicks its back control, the
    // keyboard gives Escape, a controller its east button.
    void Back(testsupport::Process& player, const std::string& control)
    {
        if (device == Device::Mouse)
            ASSERT_NO_FATAL_FAILURE(Press(player, control));
        else
            ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    }

    // The named control pressed as the device in use presses it, once it
    // shows and its popup has settled: clicked at the point the probe
    // reports, or reached with the arrows (the selection the probe reports)
    // and pressed with Return.
    void Press(testsupport::Process& player, const std::string& control, int attempt = 0)
    {
        // Toasts over the screen (each takes the selection as it shows) are
        // answered first: Return answers the one in front.
        ASSERT_NO_FATAL_FAILURE(Sync(player, 2));
        // So is the promotion a later start may show over the title: not now.
        if (PromotionInTheWay(player, control)) { ASSERT_NO_FATAL_FAILURE(AnswerThePromotion(player)); }
        // The title's Play and the game's leave may offer the rating first:
        // later. Play opens the play menu, the resume question or the offer;
        // the leave the offer or the title.
        std::vector<std::string> outcomes;
        if (answerPrompts && control == "PlayButton")
            outcomes = {"RoadProbe popup opened PlayMenu(Clone)", "RoadProbe popup opened Dialog(Clone)", "RoadProbe popup opened RatePrompt(Clone)"};
        else if (answerPrompts && control == "OptionsButton")
            outcomes = {"RoadProbe popup opened Options"};
        else if (answerPrompts && control == "ConfirmLeave")
            outcomes = {"RoadProbe scene Title", "RoadProbe popup opened RatePrompt(Clone)"};
        auto reached = [&] {
            int n = 0;
            for (const std::string& outcome : outcomes) n += Count(player.output(), outcome);
            return n;
        };
        auto promotions = [&] { return Count(player.output(), "RoadProbe popup opened Promotion(Clone)"); };
        const int before = reached();
        const int promotionsBefore = promotions();
        ASSERT_NO_FATAL_FAILURE(PressOnly(player, control, attempt));
        if (!outcomes.empty())
        {
            player.waitForOutput([&](const std::string&) { return reached() != before || promotions() != promotionsBefore; }, kGuardSeconds);
            // The title's promotion may open as the press lands and take it:
            // answered, the press is made again unless it got through below.
            if (reached() == before && promotions() > promotionsBefore && attempt < 3)
            {
                ASSERT_NO_FATAL_FAILURE(AnswerThePromotion(player));
                ASSERT_NO_FATAL_FAILURE(Sync(player, 5));
                if (reached() == before)
                {
                    ASSERT_NO_FATAL_FAILURE(Press(player, control, attempt + 1));
                    return;
                }
            }
            ASSERT_GT(reached(), before) << control << " led nowhere\n" << player.output();
            if (RatePromptsUp(player.output()) > 0)
            {
                ASSERT_NO_FATAL_FAILURE(Press(player, "RateLater"));
                ASSERT_TRUE(WaitForCount(player, "RoadProbe popup closed RatePrompt(Clone)", Count(player.output(), "RoadProbe popup opened RatePrompt(Clone)")))
                    << player.output();
            }
        }
    }

    bool PromotionInTheWay(const testsupport::Process& player, const std::string& control) const
    {
        return answerPrompts && control.rfind("Promo", 0) != 0 && PromotionsUp(player.output()) > 0;
    }

    void AnswerThePromotion(testsupport::Process& player)
    {
        ASSERT_NO_FATAL_FAILURE(Press(player, "PromoLater"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup closed Promotion(Clone)", Count(player.output(), "RoadProbe popup opened Promotion(Clone)")))
            << player.output();
    }

    void PressOnly(testsupport::Process& player, const std::string& control, int attempt)
    {
        // The mouse clicks their buttons, one toast at a time, until none is up.
        for (int i = 0; device == Device::Mouse && i < 10 && control != "ToastButton" && ToastsUp(player.output()) > 0; ++i)
        {
            ASSERT_NO_FATAL_FAILURE(Press(player, "ToastButton"));
            ASSERT_NO_FATAL_FAILURE(Sync(player, 10));
        }
        const std::string at = Ask(player, "where " + control);
        if (device == Device::Mouse)
        {
            // A toast that came up while the control was found is in front of
            // it now; so is the promotion, under a toast until it went.
            if (control != "ToastButton" && ToastsUp(player.output()) > 0 && attempt < 3)
            {
                ASSERT_NO_FATAL_FAILURE(PressOnly(player, control, attempt + 1));
                return;
            }
            if (PromotionInTheWay(player, control) && attempt < 3)
            {
                ASSERT_NO_FATAL_FAILURE(AnswerThePromotion(player));
                ASSERT_NO_FATAL_FAILURE(PressOnly(player, control, attempt + 1));
                return;
            }
            int x = 0, y = 0;
            ASSERT_EQ(std::sscanf(at.c_str(), "%d %d", &x, &y), 2) << control << ": " << at << "\n" << player.output();
            if (session)
                ASSERT_TRUE(session->click(x, y));
            else
                Type("click " + std::to_string(x) + " " + std::to_string(y));
            return;
        }
        ASSERT_NO_FATAL_FAILURE(FocusByKeys(player, control));
        ASSERT_NO_FATAL_FAILURE(Key("Return"));
    }

    // Tab (the panel in front, control by control) until the control is
    // selected, then the arrows: down, right, up and left in turn, as a
    // person searching a menu does. A toast or hint that takes the selection
    // on the way is answered first.
    void FocusByKeys(testsupport::Process& player, const std::string& control)
    {
        static const char* const kDirections[] = {"Down", "Right", "Up", "Left"};
        for (int i = 0; i < 60; ++i)
        {
            const std::string focus = Latest(player, "RoadProbe focus ");
            if (focus == control) return;
            // A hint takes one press (kept through its short wait): it is
            // waited out, so that no second Return lands on what comes next.
            if (focus == "HintClose" && control != focus)
            {
                ASSERT_NO_FATAL_FAILURE(CloseTheHint(player));
                continue;
            }
            if (focus == "ToastButton" && control != focus)
            {
                ASSERT_NO_FATAL_FAILURE(Key("Return"));
                ASSERT_NO_FATAL_FAILURE(Sync(player, 10));
                continue;
            }
            if (PromotionInTheWay(player, control))
            {
                ASSERT_NO_FATAL_FAILURE(AnswerThePromotion(player));
                continue;
            }
            // A controller has no Tab: its d-pad searches from the first press.
            const int tabs = device == Device::Controller ? 0 : 20;
            ASSERT_NO_FATAL_FAILURE(Key(i < tabs ? "Tab" : kDirections[((i - tabs) / 10) % 4]));
            ASSERT_NO_FATAL_FAILURE(Sync(player, 2));
        }
        FAIL() << control << " was never selected\n" << player.output();
    }

    // A text field taken in hand to type into, as the device does it: the
    // keys (or the d-pad) select it, which begins its edit (a Return then
    // would end it, and what is typed after it would go nowhere); the mouse
    // clicks it. Once it edits, what is typed goes in.
    void EditField(testsupport::Process& player, const std::string& field)
    {
        if (device == Device::Mouse)
            ASSERT_NO_FATAL_FAILURE(Press(player, field));
        else
        {
            ASSERT_NO_FATAL_FAILURE(Sync(player, 2));
            ASSERT_FALSE(Ask(player, "where " + field).empty());
            ASSERT_NO_FATAL_FAILURE(FocusByKeys(player, field));
        }
        std::string answer;
        ASSERT_TRUE(Answered(player, "edits " + field, answer)) << field << " never edited\n" << player.output();
    }

    // A picture of what the window shows now.
    std::string Picture(testsupport::Process& player, const std::string& name)
    {
        const std::string path = folder.path(name);
        Type("png " + path);
        EXPECT_NO_FATAL_FAILURE(WaitWritten(player, path));
        return path;
    }

    static bool WaitForFile(const std::string& path)
    {
        return testsupport::waitForFiles({path}, [&] { return access(path.c_str(), R_OK) == 0; }, kGuardSeconds);
    }
    // Until the picture the script asked for at `path` is there, written whole.
    void WaitWritten(testsupport::Process& player, const std::string& path)
    {
        ASSERT_TRUE(WaitForFile(path)) << path << " was never written\n" << player.output();
        ASSERT_NO_FATAL_FAILURE(Sync(player, 2));
    }

    // A page is drawn by its engine as fast as it can: pictures until one
    // shows that colour there, for the guard's time at most; the last one
    // that did not in lastShown.
    bool Shows(testsupport::Process& player, int x, int y, Rgb want)
    {
        for (int i = 0; i < kGuardSeconds * 4; ++i)
        {
            const std::string path = Picture(player, "shown-" + std::to_string(++pagePictures) + ".png");
            testsupport::Picture shown;
            std::string error;
            if (testsupport::readPng(path, shown, error) && int(shown.width) > x && int(shown.height) > y)
            {
                const uint8_t* p = &shown.rgb[(size_t(y) * shown.width + size_t(x)) * 3];
                if (std::abs(p[0] - want.r) < 12 && std::abs(p[1] - want.g) < 12 && std::abs(p[2] - want.b) < 12) return true;
                lastShown = path;
            }
            Sync(player, 10);
        }
        return false;
    }
    std::string lastShown;

    // A web page panel as a person sees it, in a picture taken now: its close
    // button (the probe gives its middle) shows whole in its own colour from
    // its top row to its bottom row, with the page below it and over none of
    // it; beside it the bar's back and forward marks are drawn.
    void ExpectTheCloseWholeAboveThePage(testsupport::Process& player, const std::string& close)
    {
        constexpr int kCloseRed[3] = {204, 51, 51};
        int cx = 0, cy = 0;
        ASSERT_NO_FATAL_FAILURE(Where(player, close, cx, cy));
        const std::string path = Picture(player, "page-" + std::to_string(++pagePictures) + ".png");
        testsupport::Picture shown;
        std::string error;
        ASSERT_TRUE(testsupport::readPng(path, shown, error)) << error;
        auto at = [&](int x, int y) { return &shown.rgb[(size_t(y) * shown.width + size_t(x)) * 3]; };
        auto red = [&](int x, int y) {
            const uint8_t* p = at(x, y);
            return std::abs(p[0] - kCloseRed[0]) < 6 && std::abs(p[1] - kCloseRed[1]) < 6 && std::abs(p[2] - kCloseRed[2]) < 6;
        };
        // Its top row, and its width from there (the mark in its middle may be in the way: beside it).
        int top = 0;
        while (top < cy && !red(cx - 2, top)) ++top;
        ASSERT_LT(top, cy) << close << " does not show above its middle, in " << path;
        int left = cx;
        while (left > 0 && red(left - 1, top)) --left;
        const int closeWidth = 2 * (cx - left), column = cx - closeWidth / 4;
        int bottom = top; // the row below its last one shown
        while (bottom < int(shown.height) && red(column, bottom)) ++bottom;
        // Its middle (a whole pixel) says how far down it reaches: the page
        // begins below that, not over its lower part.
        EXPECT_GE(bottom, 2 * cy - top - 1) << close << " shows from row " << top << " to " << bottom - 1 << ", its middle at row " << cy
                                            << ": the rest is under the page, in " << path;
        // The back and forward marks, in the bar's two buttons left of the
        // close (each as wide as the close's place, at the window's right),
        // brighter than the bar (dimmed: there is no page to go to).
        auto brightness = [&](int x, int y) { return at(x, y)[0] + at(x, y)[1] + at(x, y)[2]; };
        const int cell = 2 * (int(shown.width) - cx), bar = brightness(int(shown.width) - 3 * cell - 2, 2);
        for (int button = 2; button <= 3; ++button)
        {
            int lit = 0;
            for (int y = 0; y < 2 * cy; ++y)
                for (int x = std::max(0, int(shown.width) - button * cell); x < int(shown.width) - (button - 1) * cell; ++x)
                    lit += brightness(x, y) > bar + 90;
            EXPECT_GT(lit, 5) << "the bar's " << (button == 2 ? "forward" : "back") << " mark is drawn, in " << path;
        }
    }

    // The texts the named object shows now, as the probe reads them.
    std::string ShownText(testsupport::Process& player, const std::string& name)
    {
        return Ask(player, "text " + name);
    }

    // The app's data folder, as the probe prints it.
    static std::string DataFolder(const std::string& output)
    {
        const size_t at = output.find("RoadProbe data ");
        if (at == std::string::npos) return "";
        const size_t end = output.find('\n', at);
        return output.substr(at + 15, end - at - 15);
    }

    static int ToastsUp(const std::string& output) { return Up(output, "Toast(Clone)"); }
    static int RatePromptsUp(const std::string& output) { return Up(output, "RatePrompt(Clone)"); }
    static int PromotionsUp(const std::string& output) { return Up(output, "Promotion(Clone)"); }
    static int Up(const std::string& output, const std::string& popup)
    {
        return Count(output, "RoadProbe popup opened " + popup) - Count(output, "RoadProbe popup closed " + popup);
    }

    // A new run on the same home folder: the commands and the input start over.
    std::unique_ptr<testsupport::Process> Restart(const std::string& data, const std::string& firstInput = "# typed as the test runs\n")
    {
        std::remove(commands.c_str());
        std::ofstream(input) << firstInput;
        return Start(data, startArguments);
    }

    void Quit(testsupport::Process& player)
    {
        if (session)
            player.signal(SIGINT);
        else
            Type("quit");
        EXPECT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    }

    static void ExpectNoFault(const std::string& output)
    {
        // A keep-for-the-run refused means an object meant to outlive its scene is lost with it.
        for (const char* fault : {"is corrupted", "is missing", "refused", "Script error", "Exception", "only work for root GameObjects"})
            EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
    }

    // The road in order, the running driver within the budget.
    void ExpectTheRoad(const std::string& output)
    {
        const int title = FrameOf(output, "scene Title"), loading = FrameOf(output, "scene Loading"), game = FrameOf(output, "scene Game"),
                  running = FrameOf(output, "driver state 2");
        EXPECT_EQ(FrameOf(output, "scene Boot"), 1) << output;
        EXPECT_GT(title, 1) << output;
        EXPECT_GT(loading, title) << output;
        EXPECT_GT(game, loading) << output;
        EXPECT_GT(running, game) << output;
        ExpectNoFault(output);
    }

    // Past a one-time hint when one is up (the menu bar's as a game starts,
    // the pause menu's): its OK answers after a short wait, and is pressed
    // until the hint has gone.
    // The hint's one press (one made during its short wait closes it once the wait is over).
    void CloseTheHint(testsupport::Process& player)
    {
        if (Ask(player, "find HintPanel") != "shown") return;
        ASSERT_NO_FATAL_FAILURE(Press(player, "HintClose"));
        ASSERT_TRUE(SyncUntil(player, [&] {
            return Ask(player, "find HintPanel") != "shown";
        })) << "the hint stayed\n" << player.output();
    }

    // Play paused, its menu up, past the menu's one-time hint.
    void PauseToTheMenu(testsupport::Process& player)
    {
        const int menus = Count(player.output(), "RoadProbe popup opened GameMenu(Clone)");
        ASSERT_NO_FATAL_FAILURE(Pause());
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened GameMenu(Clone)", menus + 1)) << player.output();
        ASSERT_NO_FATAL_FAILURE(CloseTheHint(player));
    }

    // A save's message: its OK takes the menus down with it and play goes
    // on; pausing brings the menu again.
    void FromTheSavedMessageBackToTheMenu(testsupport::Process& player)
    {
        const int running = Count(player.output(), "RoadProbe driver state 2");
        const int menus = Count(player.output(), "RoadProbe popup opened GameMenu(Clone)");
        ASSERT_NO_FATAL_FAILURE(Press(player, "MessageOk"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe driver state 2", running + 1)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Pause());
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened GameMenu(Clone)", menus + 1)) << player.output();
    }

    // The title's sign-in button, as a person presses it: it says Sign out
    // once signed in. A home with no player yet asks who signs in first.
    void SignInAtTheTitle(testsupport::Process& player)
    {
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        const int sheets = Count(player.output(), kSheetOpened);
        ASSERT_NO_FATAL_FAILURE(Press(player, "SignInButton"));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(int(kGuardSeconds));
        while (Count(player.output(), kSheetOpened) == sheets && ShownText(player, "SignInLabel") != "[Sign out]")
            if (std::chrono::steady_clock::now() > end) FAIL() << "neither the sign-in sheet nor a sign-in came\n" << player.output();
        if (Count(player.output(), kSheetOpened) > sheets)
        {
            ASSERT_NO_FATAL_FAILURE(FillTheSignInSheet(player, playerName, passphrase));
        }
        ASSERT_NO_FATAL_FAILURE(ExpectTheSignInButton(player, "[Sign out]"));
        // Without web services the sign-in is this machine's alone, and says
        // the services could not be reached; its OK goes back to the title.
        ASSERT_NO_FATAL_FAILURE(Sync(player, 2));
        if (Up(player.output(), "Message(Clone)") > 0 && ShownText(player, "MessageTitle") == "[No game services]")
        {
            const int closed = Count(player.output(), "RoadProbe popup closed Message(Clone)");
            ASSERT_NO_FATAL_FAILURE(Press(player, "MessageOk"));
            ASSERT_TRUE(WaitForCount(player, "RoadProbe popup closed Message(Clone)", closed + 1)) << player.output();
        }
    }

    // After a press that signs in: the sign-in sheet, when it comes before
    // `outcome` does (a home with no player yet), is filled as `playerName`.
    void FillTheSheetIfAsked(testsupport::Process& player, int sheetsBefore, const std::string& outcome, int outcomesBefore)
    {
        player.waitForOutput(
            [&](const std::string& output) { return Count(output, kSheetOpened) != sheetsBefore || Count(output, outcome) != outcomesBefore; },
            kGuardSeconds);
        if (Count(player.output(), kSheetOpened) > sheetsBefore)
        {
            ASSERT_NO_FATAL_FAILURE(FillTheSignInSheet(player, playerName, passphrase));
        }
    }

    // Whether the text field shows `shown` (what was typed) before the guard's
    // time runs out.
    bool FieldShows(testsupport::Process& player, const std::string& field, const std::string& shown)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(int(kGuardSeconds));
        for (;;)
        {
            // The field's texts in hierarchy order: the typed one before or after its placeholder.
            const std::string texts = Ask(player, "text " + field);
            if (texts.empty()) return false;
            if (texts.rfind("[" + shown + " ", 0) == 0 ||
                (texts.size() > shown.size() + 1 && texts.compare(texts.size() - shown.size() - 2, std::string::npos, " " + shown + "]") == 0))
                return true;
            if (std::chrono::steady_clock::now() > end) return false;
        }
    }

    // Each text typed into the field being edited, emptied first (as many
    // backspaces as its limit), shows in its label as `shown`.
    void ExpectTheFieldShows(testsupport::Process& player, const std::string& label, int limit,
                             const std::vector<std::pair<std::string, std::string>>& typedAndShown)
    {
        for (const auto& [typed, shown] : typedAndShown)
        {
            SCOPED_TRACE(typed);
            for (int i = 0; i < limit; ++i) ASSERT_NO_FATAL_FAILURE(Key("Backspace"));
            for (int i = 0; i < 100 && ShownText(player, label) != "[]"; ++i) ASSERT_NO_FATAL_FAILURE(Sync(player, 2));
            ASSERT_EQ(ShownText(player, label), "[]") << player.output();
            ASSERT_NO_FATAL_FAILURE(TypeText(typed));
            for (int i = 0; i < 100 && ShownText(player, label) != shown; ++i) ASSERT_NO_FATAL_FAILURE(Sync(player, 2));
            EXPECT_EQ(ShownText(player, label), shown) << player.output();
        }
    }

    // Text typed as a person types it: into the window, or through the input script.
    void TypeText(const std::string& text)
    {
        if (session)
        {
            ASSERT_TRUE(session->type(text));
            return;
        }
        std::string quoted;
        for (char c : text) quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        Type("text \"" + quoted + "\"");
    }

    // Return from the keyboard, whatever device works the menus: it ends a field's edit.
    void KeyboardReturn()
    {
        if (session)
            ASSERT_TRUE(session->key("Return"));
        else
            Type("key Return");
    }

    // The game services' sign-in sheet, as a person fills it: it opens with
    // the name's field in hand; the name, Return (on to the passphrase), the
    // passphrase, Return (Sign in). The fields show what was typed, the
    // passphrase as stars.
    void FillTheSignInSheet(testsupport::Process& player, const std::string& name, const std::string& phrase)
    {
        const auto typed = [&](const std::string& field, const std::string& shown) { return FieldShows(player, field, shown); };
        ASSERT_NO_FATAL_FAILURE(Sync(player, 10));
        ASSERT_NO_FATAL_FAILURE(TypeText(name));
        ASSERT_TRUE(typed("SheetNameField", name)) << "the name's field never showed " << name << "\n" << player.output();
        ASSERT_NO_FATAL_FAILURE(KeyboardReturn());
        ASSERT_NO_FATAL_FAILURE(Sync(player, 10));
        ASSERT_NO_FATAL_FAILURE(TypeText(phrase));
        ASSERT_TRUE(typed("SheetPassphraseField", std::string(phrase.size(), '*'))) << "the passphrase's field never showed its stars\n" << player.output();
        ASSERT_NO_FATAL_FAILURE(KeyboardReturn());
    }

    void ExpectTheSignInButton(testsupport::Process& player, const std::string& label)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(int(kGuardSeconds));
        while (ShownText(player, "SignInLabel") != label)
            if (std::chrono::steady_clock::now() > end) FAIL() << "the sign-in button never read " << label << "\n" << player.output();
    }

    // From the start to the lobby that asks for a code: online from the
    // paused game's Online, or the link lobby from the title's play menu.
    void ToTheOnlineJoin(testsupport::Process& player)
    {
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
        ASSERT_NO_FATAL_FAILURE(Key("Escape"));
        ASSERT_NO_FATAL_FAILURE(CloseTheHint(player));
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuOnline"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "OnlineJoin"));
        ASSERT_TRUE(player.waitForText("RoadProbe popup opened OnlineLinkLobby(Clone)", kGuardSeconds)) << player.output();
    }
    void ToTheLinkJoin(testsupport::Process& player)
    {
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "LinkButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "ModesJoin"));
        ASSERT_TRUE(player.waitForText("RoadProbe popup opened ModesLinkLobby(Clone)", kGuardSeconds)) << player.output();
    }

    // From the pause menu back to the title: its Title asks first, Leave goes.
    void LeaveForTheTitle(testsupport::Process& player)
    {
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuTitle"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "ConfirmLeave"));
    }

    // A home's first start is booked (its stored first-launch flag cleared)
    // once the title has been up a second; a person who leaves it sooner
    // starts the next run as a first one again. A road that means the next
    // start to be a later one waits for the booking.
    void WaitUntilTheFirstLaunchIsBooked(testsupport::Process& player)
    {
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        for (int i = 0; i < 200; ++i)
        {
            if (Pref(player, "FirstLaunch") == "0") return;
            ASSERT_NO_FATAL_FAILURE(Sync(player, 10));
        }
        FAIL() << "the first launch was never booked\n" << player.output();
    }
    // Offline, every later start tells the person so on the title, once its
    // check of the network gives up (150 frames in): a fixed frame, but the
    // road's own pace decides whether a press meets it, so a road on such a
    // home waits for the notice and closes it first.
    void CloseTheOfflineNotice(testsupport::Process& player)
    {
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Message(Clone)", 1)) << "no offline notice\n" << player.output();
        EXPECT_EQ(ShownText(player, "MessageTitle"), "[Offline]") << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "MessageOk"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup closed Message(Clone)", 1)) << player.output();
    }

    // The title, then quick play from the play menu, the game running. The
    // mouse (a finger) meets the menu bar's one-time hint as its first game
    // starts, up before the game runs: it answers it, as a person does.
    void ToTheGame(testsupport::Process& player)
    {
        ASSERT_NO_FATAL_FAILURE(ToTheGameUnanswered(player));
        ASSERT_NO_FATAL_FAILURE(AnswerTheMenuHint(player));
    }
    // The game running: the mouse's first game has the menu bar's hint up.
    void AnswerTheMenuHint(testsupport::Process& player)
    {
        if (device == Device::Mouse) { ASSERT_NO_FATAL_FAILURE(CloseTheHint(player)); }
    }
    // From the play menu: Quick play, the game running, the hint answered.
    void QuickPlay(testsupport::Process& player)
    {
        ASSERT_NO_FATAL_FAILURE(Press(player, "QuickPlay"));
        ASSERT_TRUE(player.waitForText("RoadProbe driver state 2", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(AnswerTheMenuHint(player));
    }
    void ToTheGameUnanswered(testsupport::Process& player)
    {
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "QuickPlay"));
        ASSERT_TRUE(player.waitForText("RoadProbe driver state 2", kGuardSeconds)) << player.output();
    }

    // A stored preference as the probe reads it (its integer, -1 when none is stored).
    std::string Pref(testsupport::Process& player, const std::string& key)
    {
        const std::string value = Ask(player, "pref " + key);
        return value.substr(0, value.find(' '));
    }

    static constexpr const char* kSheetOpened = "RoadProbe popup opened PlayerSignInSheet(Clone)";
    // Who a test's person signs in as on the game services' sheet.
    std::string playerName = "Road Tester", passphrase = "a road passphrase";
    testsupport::TempFolder folder{"app-road"};
    testsupport::ScopedEnvironment environment;
    std::unique_ptr<testsupport::XvfbSession> session;
    // The window: the smallest (a quarter of the pixels to shade, which is
    // most of a road's processor time) unless a road takes the full size.
    int width = kSmallWidth, height = kSmallHeight;
    Device device = Device::Mouse;
    // The rating prompt and the promotion are answered "later" as they come,
    // the way a person who only wants to play answers them.
    bool answerPrompts = true;
    int pagePictures = 0;
    ProbeFiles probeFiles;
    std::string commands = probeFiles.path("commands.txt"), input = folder.path("input.txt"), paused = probeFiles.path("paused.rgb");
    // More arguments of every restart (a road's own web services).
    std::vector<std::string> startArguments;
    // A headless player that meets no other program (no server of the
    // road's own, no second player, no sound it records) runs its frames back
    // to back: the app's clock follows its frames (--frame-time), so the road
    // sees the same frames in about a third of the time. A road whose player
    // waits on another program keeps the display's pace, so that what the app
    // counts in its own time waits as long for an answer as a person's does;
    // so does a start with arguments of the road's own (its web services).
    bool backToBack = true;
    // When set, how the player starts (program, arguments): on a host of a
    // test network, say, with a home of its own.
    std::function<std::unique_ptr<testsupport::Process>(const std::string&, const std::vector<std::string>&)> launch;

private:
    // Whole lines end with '.': the probe acts only on lines written in full.
    // Only Ask and its kin put a question: each waits for its own answer.
    void Command(const std::string& line) { std::ofstream(commands, std::ios::app) << line << ".\n"; }

    // Whether the probe answered the question before the guard's time
    // passed; `answer` is what its answer line says after the question's words.
    bool Answered(testsupport::Process& player, const std::string& question, std::string& answer)
    {
        const std::string key = AnswerKey(question);
        const bool bracketed = question.rfind("text ", 0) == 0 || question.rfind("lines ", 0) == 0;
        const int asked = WholeLines(player.output(), key, bracketed) + 1;
        Command(question);
        return player.waitForOutput([&](const std::string& output) { return NthLine(output, key, asked, bracketed, answer); }, kGuardSeconds);
    }

    // The probe's answer line to a question begins so.
    static std::string AnswerKey(const std::string& question)
    {
        const size_t space = question.find(' ');
        const std::string verb = question.substr(0, space), rest = space == std::string::npos ? "" : question.substr(space);
        if (verb == "where") return "RoadProbe at" + rest;
        if (verb == "await") return "RoadProbe awaited" + rest;
        if (verb == "rows") return "RoadProbe rows" + rest.substr(0, rest.rfind(' '));
        return "RoadProbe " + question;
    }

    // Calls `each` with the rest of every whole line that begins with `key`
    // (`spaced`: is `key`, or `key` and a space), in order, while it returns
    // true. A bracketed rest ends at "]\n" (a text may run over lines).
    template <class Each>
    static void ForEachLine(const std::string& output, const std::string& key, bool bracketed, bool spaced, Each each)
    {
        for (size_t at = output.find(key); at != std::string::npos; at = output.find(key, at + 1))
        {
            if (at > 0 && output[at - 1] != '\n') continue;
            size_t from = at + key.size();
            if (spaced && from < output.size() && output[from] == ' ')
                ++from;
            else if (spaced && (from >= output.size() || output[from] != '\n'))
                continue;
            const size_t end = bracketed ? output.find("]\n", from) : output.find('\n', from);
            if (end == std::string::npos) return; // still being written
            const size_t stop = bracketed ? end + 1 : end;
            if (!each(output.substr(from, stop - from))) return;
            at = stop;
        }
    }
    static int WholeLines(const std::string& output, const std::string& key, bool bracketed, bool spaced = true)
    {
        int n = 0;
        ForEachLine(output, key, bracketed, spaced, [&](const std::string&) { return ++n, true; });
        return n;
    }
    static bool NthLine(const std::string& output, const std::string& key, int n, bool bracketed, std::string& rest, bool spaced = true)
    {
        int seen = 0;
        ForEachLine(output, key, bracketed, spaced, [&](const std::string& line) { return ++seen == n ? (rest = line, false) : true; });
        return seen == n;
    }
    static std::string LastLine(const std::string& output, const std::string& prefix)
    {
        std::string last;
        ForEachLine(output, prefix, false, false, [&](const std::string& line) { return last = line, true; });
        return last;
    }
};

// The game's picture: the emulator's frame scaled 2x point filtered, from row
// 16 down to the touch pad's top (the mouse is a touch, so a mouse player
// sees the pad over the picture's lower part), beside the menu bar's button
// at the top left: every pixel pair of a row and every row pair are alike.
inline void ExpectTwiceScaled(const std::string& png)
{
    constexpr int kPadTop = 320, kMenuBarRight = 96, kMenuBarBottom = 48;
    testsupport::Picture shown;
    std::string error;
    ASSERT_TRUE(testsupport::readPng(png, shown, error)) << error;
    ASSERT_EQ(shown.width, unsigned(kWidth));
    ASSERT_EQ(shown.height, unsigned(kHeight));
    int unlike = 0, lit = 0;
    auto at = [&](int x, int y) { return &shown.rgb[size_t(y * kWidth + x) * 3]; };
    for (int y = kPictureTop; y + 1 < kPadTop; y += 2)
        for (int x = 0; x < kWidth; x += 2)
        {
            if (x < kMenuBarRight && y < kMenuBarBottom) continue;
            const uint8_t* p = at(x, y);
            lit += p[0] + p[1] + p[2] > 0;
            for (const uint8_t* q : {at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)}) unlike += q[0] != p[0] || q[1] != p[1] || q[2] != p[2];
        }
    EXPECT_EQ(unlike, 0) << "pixels unlike their 2 x 2 block's first";
    EXPECT_GT(lit, kWidth * (kPadTop - kPictureTop) / 8) << "the game's picture shows";
}

// The save road: the game menu saves into the first slot, the title's
// continue loads it. The player is online and signed in to nothing. The probe prints the console state's hash at every frame the
// runner reaches and writes the picture each time the game pauses: the
// picture under the menu is the one the save keeps.
class SaveRoad : public Road
{
protected:
    // Signed in, the title's cloud checks put up toasts that take the
    // selection as they show; the keyboard answers them where they are.
    void SetUp() override
    {
        Road::SetUp();
        device = Device::Keys;
    }

    // Online (the machine may have no network of its own), no web services,
    // signed in to nothing: a road that needs a sign-in signs in at the title.
    std::string WriteSaveData() { return WriteData("  networkUp true\n", WithoutWebServices); }

    // The results the popups of that name closed with, in order (the probe
    // prints "popup closed <object name> <result>").
    static std::vector<std::string> Results(const std::string& output, const std::string& name)
    {
        std::vector<std::string> results;
        const std::string prefix = "RoadProbe popup closed " + name;
        ForEachWholeLine(output, [&](const std::string& line) {
            if (line.rfind(prefix, 0) != 0) return;
            const size_t space = line.find(' ', prefix.size());
            results.push_back(space == std::string::npos ? "" : line.substr(space + 1));
        });
        return results;
    }

    static bool WaitForResults(const testsupport::Process& player, const std::string& name, size_t count)
    {
        return player.waitForOutput([&](const std::string& output) { return Results(output, name).size() >= count; }, kGuardSeconds);
    }

    // The state hashes the probe printed for one game, in order.
    static std::vector<std::string> Hashes(const std::string& output, int game)
    {
        std::vector<std::string> hashes;
        const std::string prefix = "RoadProbe state game " + std::to_string(game) + " frame ";
        ForEachWholeLine(output, [&](const std::string& line) {
            if (line.rfind(prefix, 0) == 0) hashes.push_back(line.substr(line.find(" frame ") + 1));
        });
        return hashes;
    }

    void SaveAndContinue(testsupport::Process& player)
    {
        ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
        // Some frames in, so that the saved game is not the cartridge's first picture.
        ASSERT_TRUE(player.waitForText("RoadProbe state game 1 frame 120 ", kGuardSeconds)) << player.output();

        ASSERT_NO_FATAL_FAILURE(Pause());
        ASSERT_TRUE(player.waitForText("RoadProbe paused buffer written", kGuardSeconds)) << player.output();
        ASSERT_TRUE(std::filesystem::copy_file(paused, savedPicture));
        ASSERT_NO_FATAL_FAILURE(CloseTheHint(player));
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuSave"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "Slot1"));
        // Signed in to nothing: the sign-in is offered, "Later" (first) saves here.
        ASSERT_NO_FATAL_FAILURE(Press(player, "DialogFirst"));
        const std::string saves = DataFolder(player.output()) + "/Saves/";
        ASSERT_TRUE(WaitForFile(saves + "0.png")) << player.output();
        ASSERT_TRUE(WaitForFile(saves + "0.sav")) << player.output();
        // Paused since, the game's last state is the one the save kept; play goes on after the message.
        ASSERT_FALSE(Hashes(player.output(), 1).empty()) << player.output();
        savedState = Hashes(player.output(), 1).back();
        ASSERT_NO_FATAL_FAILURE(FromTheSavedMessageBackToTheMenu(player));
        ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(player));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe scene Title", 2)) << player.output();

        ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "Continue"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "Slot1"));
        // The continued game runs on from the saved state's frame.
        unsigned saved = 0;
        ASSERT_EQ(std::sscanf(savedState.c_str(), "frame %u", &saved), 1) << savedState;
        ASSERT_TRUE(player.waitForText("RoadProbe state game 2 frame " + std::to_string(saved + 1) + " ", kGuardSeconds)) << player.output();
        thumbnail = saves + "0.png";
    }

    void ExpectTheSavedGame(const std::string& output)
    {
        // The continued game's first frame is the one after the saved state's
        // (its first line is the console as the last game left it, played on since).
        const std::vector<std::string> loaded = Hashes(output, 2);
        ASSERT_GE(loaded.size(), 2u) << output;
        unsigned saved = 0, first = 0;
        ASSERT_EQ(std::sscanf(savedState.c_str(), "frame %u", &saved), 1) << savedState;
        ASSERT_EQ(std::sscanf(loaded[1].c_str(), "frame %u", &first), 1) << loaded[1];
        EXPECT_EQ(first, saved + 1) << output;
        ExpectNoFault(output);

        testsupport::Picture picture;
        std::string error;
        ASSERT_TRUE(testsupport::readPng(thumbnail, picture, error)) << error;
        ASSERT_EQ(picture.width, unsigned(kPictureWidth));
        ASSERT_EQ(picture.height, unsigned(kGameRows)) << "the game's drawn rows, without the undrawn ones below";
        const std::string frame = ReadText(savedPicture);
        ASSERT_EQ(frame.size(), size_t(kPictureWidth * kPictureHeight * 3));
        int wrong = 0;
        for (size_t i = 0; i < picture.rgb.size(); ++i) wrong += picture.rgb[i] != uint8_t(frame[i]);
        EXPECT_EQ(wrong, 0) << "bytes of the thumbnail that differ from the saved frame";
    }

    std::string savedPicture = folder.path("saved.rgb"), thumbnail, savedState;
};

} // namespace road_tests
} // namespace
