// The title's questions and sheets as each device meets them: the sign-in
// sheet, however it was opened, takes a name where the person clicks; every
// two-choice question puts the staying answer first, with the selection on
// it, so that one Return keeps what is there; Escape at a fresh title asks.
#include "tests/scripts/app/road/RoadFixture.h"

namespace
{
namespace road_tests
{
class QuestionRoad : public Road
{
public:
    using Road::Await;
    using Road::Key;
    using Road::Press;
    using Road::Sync;
    using Road::WaitForCount;
    using Road::ToTheGame;
    using Road::PauseToTheMenu;
    using Road::PressOnly;
    using Road::FromTheSavedMessageBackToTheMenu;
    // A click in the control, whatever device opened what is in front.
    void Click(testsupport::Process& player, const std::string& control)
    {
        int x = 0, y = 0;
        ASSERT_NO_FATAL_FAILURE(Where(player, control, x, y));
        Type("click " + std::to_string(x) + " " + std::to_string(y));
    }
};

// The sign-in sheet opened by Return, by a click and by the controller's
// south button; then a click in the name's field and typing: the name lands
// there, the passphrase stays empty, and the sheet signs in as that name.
TEST_F(QuestionRoad, HeadlessTheSignInSheetTakesTheNameWhereItWasClickedHoweverItOpened)
{
    const std::string data = WriteData("", WithoutWebServices);
    for (Device d : {Device::Keys, Device::Mouse, Device::Controller})
    {
        SCOPED_TRACE(DeviceName(d));
        auto player = StartAtHome(d, data);
        ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
        ASSERT_NO_FATAL_FAILURE(Press(*player, "SignInButton"));
        ASSERT_TRUE(WaitForCount(*player, kSheetOpened, 1)) << player->output();
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
        ASSERT_NO_FATAL_FAILURE(Click(*player, "SheetNameField"));
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
        ASSERT_NO_FATAL_FAILURE(TypeText("Mira"));
        EXPECT_TRUE(FieldShows(*player, "SheetNameField", "Mira")) << "the name went elsewhere\n" << player->output();
        EXPECT_EQ(ShownText(*player, "SheetPassphraseField").find('*'), std::string::npos) << player->output();
        Quit(*player);
        ExpectNoFault(player->output());
    }
}
// A back press as the play menu opens, 1, 3, 6 and 12 frames after it came
// up (the title is busy with the Play press for a fifth of a second): each
// is taken, once the title is free, and closes the menu; none asks to quit.
TEST_F(QuestionRoad, HeadlessABackPressAsThePlayMenuOpensIsTaken)
{
    const std::string data = WriteData();
    for (int after : {1, 3, 6, 12})
    {
        SCOPED_TRACE(std::to_string(after) + " frames after the menu came up");
        auto player = StartAtHome(Device::Keys, data, "home-back-" + std::to_string(after) + "-");
        ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 30));
        // Anchored on the menu's coming up, the press keeps its frame whatever the load.
        std::ofstream(input, std::ios::app) << "+0 on PlayMenu(Clone) +" << after << " key Escape\n";
        ASSERT_NO_FATAL_FAILURE(Press(*player, "PlayButton"));
        ASSERT_TRUE(WaitForCount(*player, "RoadProbe popup closed PlayMenu(Clone)", 1)) << "the back was not taken\n" << player->output();
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 30));
        EXPECT_EQ(Count(player->output(), "RoadProbe popup opened Dialog(Clone)"), 0) << "one back asked to quit\n" << player->output();
        Quit(*player);
        ExpectNoFault(player->output());
    }
}

// Every two-choice question and offer puts the answer that keeps things as
// they are first (left of, or above, the other), with the selection on it:
// one Return at once keeps the app, the language, the editor's changes, the
// mapping, the game and a slot's save, and says Later to an offer; Escape
// keeps them too. Each row reaches its question as a person does (after
// `earlier` starts of its home, each a moment on the title) and reads the
// question's texts.
struct Question
{
    const char* name;
    Device device;
    void (*ask)(QuestionRoad&, testsupport::Process&);
    // A text the question shows (its texts in hierarchy order, joined by blanks).
    const char* asked;
    // What the answer kept: the screen still in front ("Title": the title
    // scene; "Saved": the save went on, to its message).
    const char* kept;
    const char* popup = "Dialog(Clone)";
    const char* staying = "DialogFirst";
    const char* other = "DialogSecond";
    int earlier = 0;
    bool network = false;
    // The press that asks, when `ask` has opened a popup of the same name on the way.
    const char* last = nullptr;
    // Where the focus goes back to once the staying answer is given: the control that asked.
    const char* backTo = nullptr;
};

enum class Answer
{
    ReturnAtOnce,
    Escape,
};

// Into the game and its pause menu, as the keys reach them.
void ToThePauseMenu(QuestionRoad& r, testsupport::Process& player)
{
    ASSERT_NO_FATAL_FAILURE(r.ToTheGame(player));
    ASSERT_NO_FATAL_FAILURE(r.PauseToTheMenu(player));
}

const Question kQuestions[] = {
    {"QuitAtAFreshTitle", Device::Keys, [](QuestionRoad& r, testsupport::Process&) { ASSERT_NO_FATAL_FAILURE(r.Key("Escape")); },
     "Do you want to quit? Stay Quit", "Title"},
    {"QuitAfterAScreenClosed", Device::Keys,
     [](QuestionRoad& r, testsupport::Process& player) {
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "PlayButton"));
         ASSERT_NO_FATAL_FAILURE(r.Await(player, "QuickPlay"));
         // Past the menu's opening: a back press in its first tenth of a second is not taken.
         ASSERT_NO_FATAL_FAILURE(r.Sync(player, 30));
         ASSERT_NO_FATAL_FAILURE(r.Key("Escape"));
         ASSERT_TRUE(r.WaitForCount(player, "RoadProbe popup closed PlayMenu(Clone)", 1)) << player.output();
         ASSERT_NO_FATAL_FAILURE(r.Sync(player, 20));
         ASSERT_NO_FATAL_FAILURE(r.Key("Escape"));
     },
     "Do you want to quit? Stay Quit", "Title"},
    {"AnotherLanguage", Device::Keys,
     [](QuestionRoad& r, testsupport::Process& player) {
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "PlayButton"));
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "LanguageButton"));
         ASSERT_TRUE(player.waitForText("RoadProbe language screen items ", kGuardSeconds)) << player.output();
         ASSERT_NO_FATAL_FAILURE(r.Sync(player, 10));
         ASSERT_NO_FATAL_FAILURE(r.Key("Down"));
         ASSERT_NO_FATAL_FAILURE(r.Sync(player, 3));
         ASSERT_NO_FATAL_FAILURE(r.Key("Return"));
         ASSERT_NO_FATAL_FAILURE(r.Sync(player, 3));
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "Confirm"));
     },
     "Switch to this language? Cancel Switch", "Language(Clone)"},
    {"TheTouchEditorsChanges", Device::Keys,
     [](QuestionRoad& r, testsupport::Process& player) {
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "OptionsButton"));
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "Controls"));
         ASSERT_NO_FATAL_FAILURE(r.Await(player, "ThreeMark"));
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "ControlsSix"));
         ASSERT_NO_FATAL_FAILURE(r.Await(player, "SixMark"));
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "ControlsLeave"));
     },
     "Your changes will be lost. Go on? No Yes", "ControlsSettings(Clone)", "Dialog(Clone)", "DialogFirst", "DialogSecond", 0, false, nullptr,
     "ControlsLeave"},
    {"TheMappingsReset", Device::Controller,
     [](QuestionRoad& r, testsupport::Process& player) {
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "OptionsButton"));
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "Controls"));
         ASSERT_TRUE(player.waitForText("RoadProbe popup opened ControlMapping", kGuardSeconds)) << player.output();
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "MappingReset"));
     },
     " No Yes", "ControlMapping(Clone)"},
    {"LeavingTheGame", Device::Keys,
     [](QuestionRoad& r, testsupport::Process& player) {
         ASSERT_NO_FATAL_FAILURE(ToThePauseMenu(r, player));
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "MenuTitle"));
     },
     "Leave the game and go back to the title?", "GameMenu(Clone)", "ConfirmPopup(Clone)", "ConfirmStay", "ConfirmLeave"},
    {"TheSavesSignInOffer", Device::Keys,
     [](QuestionRoad& r, testsupport::Process& player) {
         ASSERT_NO_FATAL_FAILURE(ToThePauseMenu(r, player));
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "MenuSave"));
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "Slot1"));
     },
     "Sign in to keep your scores and achievements. Later Sign in", "Saved", "Dialog(Clone)", "DialogFirst", "DialogSecond", 0, true},
    {"ReplacingASave", Device::Keys,
     [](QuestionRoad& r, testsupport::Process& player) {
         ASSERT_NO_FATAL_FAILURE(ToThePauseMenu(r, player));
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "MenuSave"));
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "Slot1"));
         // The run's one sign-in offer: Later saves here.
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "DialogFirst"));
         ASSERT_NO_FATAL_FAILURE(r.FromTheSavedMessageBackToTheMenu(player));
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "MenuSave"));
     },
     "Slot 1 already holds a save. Replace it? Cancel Replace", "GameSlots(Clone)", "Dialog(Clone)", "DialogFirst", "DialogSecond", 0, true, "Slot1"},
    {"TheRating", Device::Keys, [](QuestionRoad& r, testsupport::Process& player) { ASSERT_NO_FATAL_FAILURE(r.PressOnly(player, "PlayButton", 0)); },
     "A rating helps us a lot.", "Title", "RatePrompt(Clone)", "RateLater", "RateNow", 1},
    {"ThePromotion", Device::Keys, [](QuestionRoad&, testsupport::Process&) {}, "See what else awaits you", "Title", "Promotion(Clone)",
     "PromoLater", "PromoOpen", 2, true},
};

class QuestionOrderRoad : public QuestionRoad, public ::testing::WithParamInterface<std::tuple<Question, Answer>>
{
};

TEST_P(QuestionOrderRoad, HeadlessTheStayingAnswerIsFirstAndSelected)
{
    const auto& [q, answer] = GetParam();
    // A question the app asks by itself is met here as it comes, not answered for the person.
    answerPrompts = false;
    const std::string data = q.network ? WriteData("  networkUp true\n", WithoutWebServices) : WriteData();
    environment.SetHome(folder.path(std::string("home-") + q.name));
    for (int start = 0; start < q.earlier; ++start)
    {
        auto before = StartBy(q.device, data);
        ASSERT_TRUE(before->waitForText("RoadProbe scene Title", kGuardSeconds)) << before->output();
        ASSERT_NO_FATAL_FAILURE(Sync(*before, 90));
        Quit(*before);
    }
    auto player = StartBy(q.device, data);
    ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
    const std::string opened = std::string("RoadProbe popup opened ") + q.popup, closed = std::string("RoadProbe popup closed ") + q.popup;
    // Counted from the start: an offer may come by itself as the title shows.
    int asked = 0;
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 30));
    ASSERT_NO_FATAL_FAILURE(q.ask(*this, *player));
    if (q.last)
    {
        asked = Count(player->output(), opened);
        ASSERT_NO_FATAL_FAILURE(Press(*player, q.last));
    }
    ASSERT_TRUE(WaitForCount(*player, opened, asked + 1)) << "no question\n" << player->output();
    // The selection is on the staying answer as the question comes.
    const auto selected = [&](const std::string& output) {
        size_t at = 0;
        for (int n = 0; n <= asked; ++n) at = output.find(opened, at) + 1;
        return output.find(std::string("RoadProbe focus ") + q.staying + "\n", at) != std::string::npos;
    };
    ASSERT_TRUE(player->waitForOutput(selected, kGuardSeconds)) << q.staying << " was never selected\n" << player->output();
    const std::string saves = DataFolder(player->output()) + "/Saves/";
    const std::string slot = ReadText(saves + "0.sav");
    const int closes = Count(player->output(), closed);
    if (answer == Answer::ReturnAtOnce)
    {
        // At once, yet after the press that asked has let go (the script lets
        // a key go two frames after it): a key still down is not pressed again.
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 3));
        ASSERT_NO_FATAL_FAILURE(Key("Return"));
        ASSERT_TRUE(WaitForCount(*player, closed, closes + 1)) << player->output();
        if (q.backTo)
        {
            ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
            const std::string output = player->output();
            const size_t answered = output.rfind(closed);
            const size_t back = output.find(std::string("RoadProbe focus ") + q.backTo + "\n", answered);
            EXPECT_NE(back, std::string::npos) << "the focus did not go back to " << q.backTo << "\n" << output;
            // And nothing took it after.
            EXPECT_EQ(output.find("RoadProbe focus ", back == std::string::npos ? answered : back + 1), std::string::npos) << output;
        }
    }
    else
    {
        // Read first: its texts, and the staying answer before the other.
        const std::string shown = ShownText(*player, q.popup);
        EXPECT_NE(shown.find(q.asked), std::string::npos) << shown;
        int sx = 0, sy = 0, ox = 0, oy = 0;
        ASSERT_NO_FATAL_FAILURE(Where(*player, q.staying, sx, sy));
        ASSERT_NO_FATAL_FAILURE(Where(*player, q.other, ox, oy));
        EXPECT_TRUE(sx < ox || (sx == ox && sy < oy)) << q.staying << " at " << sx << "," << sy << ", " << q.other << " at " << ox << "," << oy;
        // A question that takes no back stays up.
        ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    }
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 30));
    // The screen behind the question is still there, and still the person's.
    const std::string kept = q.kept;
    if (kept == "Title")
        EXPECT_EQ(Count(player->output(), "RoadProbe scene Title"), 1) << player->output();
    else if (kept == "Saved")
        EXPECT_TRUE(answer == Answer::Escape || WaitForCount(*player, "RoadProbe popup opened Message(Clone)", 1)) << "Later saves here\n" << player->output();
    else
        EXPECT_EQ(Up(player->output(), kept), 1) << kept << " went\n" << player->output();
    if (kept == "Language(Clone)")
    {
        // The language screen marks the language kept, not the one refused.
        const std::string marks = Ask(*player, "language");
        int marked = -2, stored = -3;
        ASSERT_EQ(std::sscanf(marks.c_str(), "marked %d stored %d", &marked, &stored), 2) << marks << "\n" << player->output();
        EXPECT_EQ(marked, stored) << marks;
    }
    // Later goes on to save into the empty slot; everything else keeps what the slot holds.
    if (kept != "Saved")
    {
        EXPECT_TRUE(ReadText(saves + "0.sav") == slot) << "the slot's save changed";
    }
    EXPECT_EQ(Pref(*player, "GameLanguage"), "-1") << "another language was stored\n" << player->output();
    EXPECT_EQ(Pref(*player, "TouchButtonCount"), "-1") << "the editor's change was stored\n" << player->output();
    Quit(*player);
    ExpectNoFault(player->output());
}

INSTANTIATE_TEST_SUITE_P(Questions, QuestionOrderRoad, ::testing::Combine(::testing::ValuesIn(kQuestions), ::testing::Values(Answer::ReturnAtOnce, Answer::Escape)),
                         [](const ::testing::TestParamInfo<std::tuple<Question, Answer>>& info) {
                             return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == Answer::ReturnAtOnce ? "ByReturn" : "ByEscape");
                         });
} // namespace road_tests
} // namespace
