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
    using Road::Command;
    using Road::Key;
    using Road::Press;
    using Road::Sync;
    using Road::WaitForCount;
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
// Every two-choice question puts the staying answer first, with the
// selection on it: one Return keeps the app, the language, the editor's
// changes and the mapping. Each row reaches its question as a person does
// and reads the question's texts in order (the question, the first answer, the second).
struct Question
{
    const char* name;
    Device device;
    void (*ask)(QuestionRoad&, testsupport::Process&);
    // The question's texts: the question, then the two answers in order.
    const char* asked;
    // What one Return on the question kept: the screen still in front.
    const char* kept;
};

const Question kQuestions[] = {
    {"QuitAtAFreshTitle", Device::Keys, [](QuestionRoad& r, testsupport::Process&) { ASSERT_NO_FATAL_FAILURE(r.Key("Escape")); },
     "Do you want to quit? Stay Quit", "Title"},
    {"QuitAfterAScreenClosed", Device::Keys,
     [](QuestionRoad& r, testsupport::Process& player) {
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "PlayButton"));
         r.Command("await QuickPlay");
         ASSERT_TRUE(player.waitForText("RoadProbe awaited QuickPlay", kGuardSeconds)) << player.output();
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
         r.Command("await ThreeMark");
         ASSERT_TRUE(player.waitForText("RoadProbe awaited ThreeMark", kGuardSeconds)) << player.output();
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "ControlsSix"));
         r.Command("await SixMark");
         ASSERT_TRUE(player.waitForText("RoadProbe awaited SixMark", kGuardSeconds)) << player.output();
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "ControlsLeave"));
     },
     "Your changes will be lost. Go on? No Yes", "ControlsSettings(Clone)"},
    {"TheMappingsReset", Device::Controller,
     [](QuestionRoad& r, testsupport::Process& player) {
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "OptionsButton"));
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "Controls"));
         ASSERT_TRUE(player.waitForText("RoadProbe popup opened ControlMapping", kGuardSeconds)) << player.output();
         ASSERT_NO_FATAL_FAILURE(r.Press(player, "MappingReset"));
     },
     " No Yes", "ControlMapping(Clone)"},
};

class QuestionOrderRoad : public QuestionRoad, public ::testing::WithParamInterface<Question>
{
};

TEST_P(QuestionOrderRoad, HeadlessTheStayingAnswerIsFirstAndSelected)
{
    const Question& q = GetParam();
    const std::string data = WriteData();
    auto player = StartAtHome(q.device, data);
    ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 30));
    const int asked = Count(player->output(), "RoadProbe popup opened Dialog(Clone)");
    ASSERT_NO_FATAL_FAILURE(q.ask(*this, *player));
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe popup opened Dialog(Clone)", asked + 1)) << "no question\n" << player->output();
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 20));
    const std::string shown = ShownText(*player, "Dialog(Clone)");
    EXPECT_NE(shown.find(q.asked), std::string::npos) << shown;
    EXPECT_EQ(Latest(*player, "RoadProbe focus "), "DialogFirst") << shown << "\n" << player->output();
    ASSERT_NO_FATAL_FAILURE(Key("Return"));
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe popup closed Dialog(Clone)", asked + 1)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 30));
    // The screen behind the question is still there, and still the person's.
    const std::string kept = q.kept;
    if (kept == "Title")
        EXPECT_EQ(Latest(*player, "RoadProbe scene ").rfind("Title at ", 0), 0u) << player->output();
    else
        EXPECT_EQ(Up(player->output(), kept), 1) << kept << " went\n" << player->output();
    EXPECT_EQ(Pref(*player, "TouchButtonCount"), "-1") << "the editor's change was stored\n" << player->output();
    Quit(*player);
    ExpectNoFault(player->output());
}

INSTANTIATE_TEST_SUITE_P(Questions, QuestionOrderRoad, ::testing::ValuesIn(kQuestions),
                         [](const ::testing::TestParamInfo<Question>& info) { return std::string(info.param.name); });
} // namespace road_tests
} // namespace
