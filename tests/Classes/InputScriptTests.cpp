// The input script: what a malformed script is told, and which window-system
// events each line puts on the event queue at which frame.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/InputScript.h"
#include "tests/support/Files.h"
#include "tests/support/HostileFiles.h"

namespace
{
TEST(InputScript, AMalformedLineIsRefusedWithItsNumberAndReason)
{
    struct Case
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"1 key Return\n0 key Return\n", "script:2: \"0\" is not a frame"},
        {"x key Return\n", "script:1: \"x\" is not a frame"},
        {"5\n", "script:1: an action is missing"},
        {"5 key Returnn\n", "script:1: unknown key \"Returnn\""},
        {"5 key\n", "script:1: key takes one key name"},
        {"5 click 10\n", "script:1: click takes a window point"},
        {"5 click 10 20 thumb\n", "script:1: unknown mouse button \"thumb\""},
        {"5 button z\n", "script:1: unknown controller button \"z\""},
        {"5 axis leftx 2\n", "script:1: an axis value lies between -1 and 1"},
        {"5 axis sideways 0.5\n", "script:1: unknown controller axis \"sideways\""},
        {"5 jump\n", "script:1: unknown action \"jump\""},
        {"5 wait-scene\n", "script:1: wait-scene takes a scene name"},
        {"5 connect now\n", "script:1: connect takes nothing"},
        {"5 text abc\n", "script:1: text takes one quoted text"},
        {"5 text \"abc\n", "script:1: text takes one quoted text"},
        {"5 touch 0 10\n", "script:1: touch takes a finger (0 to 99) and a window point X Y"},
        {"5 touchdown -1 10 20\n", "script:1: touchdown takes a finger"},
        {"5 touchmove 100 10 20\n", "script:1: touchmove takes a finger"},
        {"5 touchup 0 10 20 30\n", "script:1: touchup takes a finger"},
        {"5 text \"a\" b\n", "script:1: text takes one quoted text"},
        {"5 text \"\x01\"\n", "script:1: text takes printable UTF-8"},
        {"5 text \"\xc3\"\n", "script:1: text takes printable UTF-8"},
        {"# fine\n\n5 key Return # a tap\n+99999999999999 key Return\n", "script:4: \"+99999999999999\" is not a frame"},
        {"5 on Prompt\n", "script:1: on takes an object name, an optional +N and an action"},
        {"5 on Prompt +3\n", "script:1: on takes an object name, an optional +N and an action"},
        {"5 on Prompt wait-scene Title\n", "script:1: on answers with an input action, not wait-scene"},
        {"5 on Prompt quit\n", "script:1: on answers with an input action, not quit"},
        {"5 on Prompt jump\n", "script:1: unknown action \"jump\""},
        {"5 on Prompt key Returnn\n", "script:1: unknown key \"Returnn\""},
    };
    for (const Case& c : cases)
    {
        InputScript script;
        std::string error;
        EXPECT_FALSE(script.Parse(c.text, "script", error)) << c.text;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        EXPECT_TRUE(script.Lines().empty()) << c.text;
    }
    InputScript script;
    std::string error;
    EXPECT_TRUE(script.Parse("# a session\n1 wait-scene Title\n+30 key Return\n+2 click 10.5 20\n40 png out.png\n", "script", error)) << error;
    EXPECT_EQ(script.Lines().size(), 4u);
}

class InputScriptEvents : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

    // The events queued before each frame from 1 to `frames`, as "FRAME what".
    std::vector<std::string> Play(InputScript& script, int frames, InputScript::Hooks hooks = {})
    {
        std::vector<std::string> seen;
        bool quit = false;
        for (int f = 1; f <= frames; ++f)
        {
            script.Step(f, hooks, quit);
            SDL_Event e;
            while (SDL_PollEvent(&e))
            {
                const std::string at = std::to_string(f) + " ";
                switch (e.type)
                {
                case SDL_KEYDOWN: seen.push_back(at + "down " + SDL_GetKeyName(e.key.keysym.sym)); break;
                case SDL_KEYUP: seen.push_back(at + "up " + SDL_GetKeyName(e.key.keysym.sym)); break;
                case SDL_MOUSEMOTION: seen.push_back(at + "move " + std::to_string(e.motion.x) + "," + std::to_string(e.motion.y)); break;
                case SDL_MOUSEBUTTONDOWN: seen.push_back(at + "press " + std::to_string(e.button.button)); break;
                case SDL_MOUSEBUTTONUP: seen.push_back(at + "release " + std::to_string(e.button.button)); break;
                case SDL_MOUSEWHEEL: seen.push_back(at + "wheel " + std::to_string(e.wheel.y)); break;
                case SDL_TEXTINPUT: seen.push_back(at + "text " + e.text.text); break;
                case SDL_FINGERDOWN:
                case SDL_FINGERMOTION:
                case SDL_FINGERUP:
                {
                    const char* what = e.type == SDL_FINGERDOWN ? "finger-down " : e.type == SDL_FINGERUP ? "finger-up " : "finger-move ";
                    char point[96];
                    std::snprintf(point, sizeof point, "%lld %g,%g %+g,%+g", (long long)e.tfinger.fingerId, e.tfinger.x, e.tfinger.y,
                                  e.tfinger.dx, e.tfinger.dy);
                    seen.push_back(at + what + point);
                    break;
                }
                case SDL_QUIT: seen.push_back(at + "quit"); break;
                default: break;
                }
            }
        }
        return seen;
    }
};

// Taps let go two frames later; "+N" counts from the line before; a wait
// holds the lines after it until its scene is active and counts from there.
TEST_F(InputScriptEvents, EachLineQueuesItsEventsAtItsFrame)
{
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("2 key Return\n+1 click 30 40\n+3 keydown Escape\n1 wait-scene Game\n+2 keyup Escape\n+1 wheel 0 2\n+1 quit\n", "s", error))
        << error;
    int calls = 0;
    InputScript::Hooks hooks;
    hooks.activeScene = [&calls] { return ++calls >= 3 ? std::string("Game") : std::string("Title"); };
    const std::vector<std::string> want = {"2 down Return", "3 move 30,40", "3 press 1", "4 up Return", "5 release 1", "6 down Escape",
                                           "8 wait", "10 up Escape", "11 wheel 2", "12 quit"};
    std::vector<std::string> got = Play(script, 14, hooks);
    // The wait ends at the frame the scene is first seen active.
    ASSERT_GE(calls, 3);
    std::vector<std::string> expected;
    for (const std::string& w : want)
        if (w != "8 wait") expected.push_back(w);
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(script.Finished());
}

// A standing answer plays its action each time its object comes up (or +N
// frames later), from its own line's frame on; an object that stays up is
// answered once.
TEST_F(InputScriptEvents, AnAnswerIsPlayedEachTimeItsObjectComesUp)
{
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("3 on Prompt(Clone) key Escape\n+0 on Prompt(Clone) +2 key B\n+5 key A\n", "s", error)) << error;
    // The prompt is up in frames 2, 4 to 5 and 9: the one in frame 2 comes before the answer's line.
    const std::vector<int> up = {2, 4, 5, 9};
    int frame = 0;
    InputScript::Hooks hooks;
    hooks.objectShown = [&](const std::string& name) {
        return name == "Prompt(Clone)" && std::find(up.begin(), up.end(), frame) != up.end();
    };
    std::vector<std::string> seen;
    bool quit = false;
    for (frame = 1; frame <= 12; ++frame)
    {
        script.Step(frame, hooks, quit);
        for (SDL_Event e; SDL_PollEvent(&e);)
            if (e.type == SDL_KEYDOWN) seen.push_back(std::to_string(frame) + " " + SDL_GetKeyName(e.key.keysym.sym));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"4 Escape", "6 B", "8 A", "9 Escape", "11 B"}));
}

// Fingers go down, move and lift at window points given as fractions of the
// view, each with its own motion; a touch lifts two frames later; a finger
// that is not down neither moves nor lifts, and one down does not go down again.
TEST_F(InputScriptEvents, FingersArriveAsTouchScreenEventsAtFractionsOfTheView)
{
    InputScript script;
    script.SetViewSize(640, 480);
    std::string error;
    ASSERT_TRUE(script.Parse("1 touchdown 0 160 240\n+1 touchdown 1 480 120\n+0 touchdown 0 1 1\n+1 touchmove 0 320 240\n"
                             "+1 touchup 0 320 240\n+0 touchmove 0 10 10\n+0 touchup 3 10 10\n+1 touch 2 64 48\n+1 touchup 1 480 120\n",
                             "s", error))
        << error;
    EXPECT_EQ(Play(script, 8), (std::vector<std::string>{"1 finger-down 0 0.25,0.5 +0,+0", "2 finger-down 1 0.75,0.25 +0,+0",
                                                         "3 finger-move 0 0.5,0.5 +0.25,+0", "4 finger-up 0 0.5,0.5 +0,+0",
                                                         "5 finger-down 2 0.1,0.1 +0,+0", "6 finger-up 1 0.75,0.25 +0,+0",
                                                         "7 finger-up 2 0.1,0.1 +0,+0"}));
}

// Typed text arrives one character an event, '#', spaces, escaped quotes
// and characters of more than one byte included; a comment may follow.
TEST_F(InputScriptEvents, TextArrivesAsOneTextEventACharacter)
{
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("3 text \"a #\\\"\xc3\xa9\" # typed\n+1 text \"Z\"\n", "s", error)) << error;
    EXPECT_EQ(Play(script, 5), (std::vector<std::string>{"3 text a", "3 text  ", "3 text #", "3 text \"", "3 text \xc3\xa9", "4 text Z"}));
}

// Lines appended to the file while the player runs are read as frames pass;
// a line still being written waits until it is whole.
// A script's last line without a line feed is played like the others.
TEST_F(InputScriptEvents, ALastLineWithoutItsLineFeedIsPlayed)
{
    testsupport::TempFolder folder("input-script-last-line");
    const std::string path = folder.path("input.txt");
    std::ofstream(path) << "1 key A\n+0 key B";
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.Load(path, error)) << error;
    EXPECT_EQ(Play(script, 4), (std::vector<std::string>{"1 down A", "1 down B", "3 up A", "3 up B"}));
}

TEST_F(InputScriptEvents, LinesAppendedLaterAreReadOnceWhole)
{
    testsupport::TempFolder folder("input-script");
    const std::string path = folder.path("input.txt");
    std::ofstream(path) << "1 key A\n+0 key";
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.Load(path, error)) << error;
    EXPECT_EQ(Play(script, 4), (std::vector<std::string>{"1 down A", "3 up A"}));
    std::ofstream(path, std::ios::app) << " B\n";
    bool quit = false;
    script.Step(5, {}, quit);
    SDL_Event e;
    ASSERT_TRUE(SDL_PollEvent(&e));
    EXPECT_EQ(e.type, Uint32(SDL_KEYDOWN));
    EXPECT_STREQ(SDL_GetKeyName(e.key.keysym.sym), "B");
}
} // namespace

namespace
{
// Damaged scripts are refused with a line's number and reason, or read as
// what lines they hold; files that are no regular file within 4 MiB are
// refused with the reason.
TEST(InputScript, HostileFilesAreRefusedOrReadWithoutFault)
{
    testsupport::TempFolder folder("input-script-hostile");
    for (const testsupport::HostileFile& file : testsupport::HostileFiles(folder, std::string("1 key Return\n+2 click 10 20\n"), (4 << 20) + 1))
    {
        InputScript script;
        std::string error;
        const bool loaded = script.Load(file.path, error);
        if (file.reason.empty())
        {
            EXPECT_TRUE(loaded || error.rfind(file.path + ":", 0) == 0) << file.what << ": " << error;
            continue;
        }
        EXPECT_FALSE(loaded) << file.what;
        EXPECT_EQ(error, file.path + ": " + file.reason + (std::string(file.what) == "huge" ? " 4 MiB" : "")) << file.what;
    }
}
} // namespace
