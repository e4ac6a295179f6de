// The language screen (its items, the mark, confirming with and without a
// change, a confirm with nothing selected), the options screen (the rows
// the opener picks, the sound switch, sharing offline) and the scene
// fader's halves, on the popup scene double. The double's copies have no
// children, so an item's label is on the item's own object and its mark is
// that object too.
#include "scripts/app/framework/LanguageScreen.h"

#include <iterator>

#include "platform/Wrapper.h"
#include "scripts/app/framework/OptionsScreen.h"
#include "scripts/app/framework/TitleScreen.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/menus/SceneFader.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/app/framework/PopupSceneDouble.h"

namespace
{
namespace menu_screens_tests
{
using Kavrim::LanguageItemButton;
using Kavrim::LanguageScreen;

class LanguageScreenTest : public PopupSceneTest
{
protected:
    void SetUp() override
    {
        PopupSceneTest::SetUp();
        hub->Open(Text(""));
        UseStandardPrefabs();
    }
    // A pushed language screen with its item template (label and mark on the item's object).
    LanguageScreen* Open(const char* stored)
    {
        if (stored) platform.prefs[Kavrim::kGameLanguageKey] = std::string(stored);
        auto* shown = static_cast<LanguageScreen*>(spawner->CreateFrom(NewPrefab("Language", "LanguageScreen"), Text("")));
        EngineDouble::GameObjectRecord* item = world.NewGameObject("Item", EngineDouble::OwnerOf(shown));
        NewText(item);
        auto* button = static_cast<LanguageItemButton*>(world.AddComponent(item, AppClass("LanguageItemButton")));
        button->mark = static_cast<VororEngine::GameObject*>(item->script);
        shown->itemTemplate = static_cast<VororEngine::GameObject*>(item->script);
        shown->itemParent = static_cast<VororEngine::GameObject*>(world.NewGameObject("Items", EngineDouble::OwnerOf(shown))->script);
        Call(AppClass("LanguageScreen"), "Start", shown);
        return shown;
    }
    LanguageItemButton* Item(LanguageScreen* s, int32_t i) { return s->ItemAt(i); }
    std::vector<bool> Marks(LanguageScreen* s)
    {
        std::vector<bool> marks;
        for (int32_t i = 0; i < s->ItemCount(); ++i) marks.push_back(EngineDouble::OwnerOf(Item(s, i)->mark)->active);
        return marks;
    }
    std::string Stored() { return std::get<std::string>(platform.prefs[Kavrim::kGameLanguageKey]); }
    // The dialog on top of the hub's stack, null when the top is something else.
    Kavrim::DialogPopup* TopDialog()
    {
        if (StackCount() == 0) return nullptr;
        return static_cast<Kavrim::DialogPopup*>(ScriptRuntime::As(hub->StackTop(), AppClass("DialogPopup")));
    }
    VororEngine::UI::Text* LabelOf(LanguageItemButton* item)
    {
        for (ScriptRuntime::Object* c : EngineDouble::OwnerOf(item)->components)
            if (ScriptRuntime::Object* text = ScriptRuntime::As(c, UiClass("Text"))) return static_cast<VororEngine::UI::Text*>(text);
        return nullptr;
    }
};

// Every language of the text table, its name upper-cased where its script has capitals.
TEST_F(LanguageScreenTest, EachLanguageGetsAnItemUpperCasedAndTheStoredOneIsMarked)
{
    LanguageScreen* screen = Open("FR");
    ASSERT_EQ(screen->ItemCount(), Kavrim::kGameLanguageCount);
    const char* labels[] = {"ENGLISH", "日本語", "FRANÇAIS", "DEUTSCH", "ESPAÑOL", "ITALIANO", "한국어", "PORTUGUÊS", "РУССКИЙ"};
    static_assert(std::size(labels) == Kavrim::kGameLanguageCount);
    for (int32_t i = 0; i < screen->ItemCount(); ++i)
    {
        LanguageItemButton* item = Item(screen, i);
        EXPECT_EQ(item->itemIndex, i);
        EXPECT_EQ(ScriptRuntime::StringToUtf8(item->code), Kavrim::kGameLanguageCodes[i]);
        EXPECT_EQ(TextOf(LabelOf(item)), labels[i]) << i;
        EXPECT_EQ(item->languageScreen, screen);
    }
    EXPECT_EQ(ScriptRuntime::StringToUtf8(Item(screen, 6)->displayName), "한국어");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(Item(screen, 2)->displayName), "Français") << "the item keeps the name as the table has it";
    EXPECT_EQ(Marks(screen), (std::vector<bool>{false, false, true, false, false, false, false, false, false}));
    EXPECT_FALSE(EngineDouble::OwnerOf(screen->itemTemplate)->active) << "the template hides once the list is built";

    Call(AppClass("LanguageScreen"), "Start", screen);
    EXPECT_EQ(screen->ItemCount(), Kavrim::kGameLanguageCount) << "a second start shows the built list";
}

TEST_F(LanguageScreenTest, TappingAnItemMovesTheMark)
{
    LanguageScreen* screen = Open("EN");
    Call(AppClass("LanguageItemButton"), "Select", Item(screen, 4));
    EXPECT_EQ(screen->selected, 4);
    EXPECT_EQ(Marks(screen), (std::vector<bool>{false, false, false, false, true, false, false, false, false}));
}

TEST_F(LanguageScreenTest, ConfirmingTheStoredLanguageAppliesAtOnceAndAChangeAsksFirst)
{
    LanguageScreen* same = Open("DE");
    const int32_t before = StackCount();
    Call(AppClass("LanguageScreen"), "OnConfirmClicked", same);
    EXPECT_EQ(TopDialog(), nullptr);
    EXPECT_EQ(Stored(), "DE");
    EXPECT_EQ(StackCount(), before - 1) << "the screen cancels itself";

    LanguageScreen* changed = Open("DE");
    Call(AppClass("LanguageItemButton"), "Select", Item(changed, 1));
    Call(AppClass("LanguageScreen"), "OnConfirmClicked", changed);
    Kavrim::DialogPopup* dialog = TopDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Stored(), "DE") << "nothing changes before the answer";
    // Switch is the second answer: keeping the language comes first.
    Call(AppClass("DialogPopup"), "OnSecondButton", dialog);
    EXPECT_EQ(Stored(), "JA");
}

// A stored language that is none of the list (another build's, an edited
// file) reads as the default: the screen marks English.
TEST_F(LanguageScreenTest, AStoredLanguageTheAppDoesNotListReadsAsTheDefault)
{
    LanguageScreen* screen = Open("NL");
    std::vector<bool> english(Kavrim::kGameLanguageCount, false);
    english[0] = true;
    EXPECT_EQ(Marks(screen), english);
    EXPECT_EQ(screen->selected, 0);
}
class OptionsScreenTest : public PopupSceneTest
{
protected:
    void SetUp() override
    {
        PopupSceneTest::SetUp();
        hub->Open(Text(""));
        UseStandardPrefabs();
        screen = static_cast<Kavrim::OptionsScreen*>(spawner->CreateFrom(NewPrefab("Options", "OptionsScreen"), Text("")));
        EngineDouble::GameObjectRecord* rowsObject = world.NewGameObject("Rows", EngineDouble::OwnerOf(screen));
        for (int32_t i = 0; i < Kavrim::kOptionValueCount; ++i) rows.push_back(world.NewGameObject(("Row" + std::to_string(i)).c_str(), rowsObject));
        screen->rowsParent = static_cast<VororEngine::Transform*>(rowsObject->transform);
        screen->soundLabel = NewText(EngineDouble::OwnerOf(screen));
    }
    ScriptRuntime::ListObject* Values(std::initializer_list<int32_t> values)
    {
        ScriptRuntime::ListObject* list = ScriptRuntime::NewList(ScriptRuntime::FindCorlibClass("System", "Int32"));
        for (int32_t v : values) ScriptRuntime::ListAdd(list, &v);
        return list;
    }
    std::vector<bool> Shown()
    {
        std::vector<bool> shown;
        for (const EngineDouble::GameObjectRecord* r : rows) shown.push_back(r->active);
        return shown;
    }

    Kavrim::OptionsScreen* screen = nullptr;
    std::vector<EngineDouble::GameObjectRecord*> rows;
};

// The opener's rows are shown, the others hidden; row 3 never shows.
TEST_F(OptionsScreenTest, TheOpenersRowsShowAndRowThreeNever)
{
    struct Case
    {
        bool all; // no list: every row
        std::initializer_list<int32_t> values;
        std::vector<bool> shown;
    };
    const Case cases[] = {
        {true, {}, {true, true, true, false, true, true}},
        {false, {0, 1, 2, 3, 4, 5}, {true, true, true, false, true, true}},
        {false, {3}, {false, false, false, false, false, false}},
        {false, {1, 5}, {false, true, false, false, false, true}},
    };
    for (const Case& c : cases)
    {
        screen->Setup(hub, nullptr, c.all ? nullptr : Values(c.values));
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(screen->opener, hub);
    }
}

TEST_F(OptionsScreenTest, TheSoundSwitchFlipsTheHostsSwitchStoresItAndRelabels)
{
    host->soundOn = true;
    for (bool expected : {false, true})
    {
        Call(AppClass("OptionsScreen"), "OnSoundClicked", screen);
        EXPECT_EQ(host->soundOn, expected);
        EXPECT_EQ(std::get<int32_t>(platform.prefs[Kavrim::kSoundKey]), expected ? 1 : 0);
        // Without an audio device (a host without sound) the label says so instead.
        const char* shown = !EmuAudioOutputAvailable() ? Kavrim::kOptionsNoAudioKey : expected ? Kavrim::kOptionsOnKey : Kavrim::kOptionsOffKey;
        EXPECT_EQ(TextOf(screen->soundLabel), shown) << "a missing key shows itself";
    }
}

// Offline, sharing opens the connection dialog instead of the share sheet.
TEST_F(OptionsScreenTest, SharingOfflineOpensTheConnectionDialog)
{
    const int32_t before = StackCount();
    Call(AppClass("OptionsScreen"), "OnShareClicked", screen);
    ASSERT_EQ(StackCount(), before + 1);
    EXPECT_NE(ScriptRuntime::As(hub->StackTop(), AppClass("DialogPopup")), nullptr);
}
// What the fade listener heard: "out 0.25", "in 0.25", in order.
std::vector<std::string> g_Heard;
struct FadeEar : VororEngine::ScriptBehaviour
{
    void OnFadeIn(float half) { g_Heard.push_back("in " + std::to_string(half).substr(0, 4)); }
    void OnFadeOut(float half) { g_Heard.push_back("out " + std::to_string(half).substr(0, 4)); }
};

class FaderTest : public PopupSceneTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        PopupSceneTest::DefineTestClasses(m);
        m.DefineClass<FadeEar>("", "FadeEar")
            .Parent<VororEngine::ScriptBehaviour>()
            .Implements("IFadeListener")
            .Method<&FadeEar::OnFadeIn>("OnFadeIn", {"half"})
            .Method<&FadeEar::OnFadeOut>("OnFadeOut", {"half"});
    }

protected:
    void SetUp() override
    {
        PopupSceneTest::SetUp();
        EngineDouble::Add<&IgnoreNumber>("VororEngine.GameObject::set_layer");
        EngineDouble::Add<&IgnoreNumber>("VororEngine.Canvas::set_renderMode");
        EngineDouble::Add<&RecordLoad>("VororEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal");
    }
    static void IgnoreNumber(ScriptRuntime::Object*, int32_t) {}
    static ScriptRuntime::Object* RecordLoad(ScriptRuntime::String* name, int32_t, bool, bool)
    {
        g_Heard.push_back("load " + ScriptRuntime::StringToUtf8(name));
        return nullptr;
    }
    // A fade's routine on the canvas there is.
    ScriptRuntime::Object* FadeRoutine(ScriptRuntime::Object* ear, const char* scene)
    {
        auto* fader = static_cast<Kavrim::SceneFader*>(world.AddComponent(world.NewGameObject("Fader"), AppClass("SceneFader")));
        fader->listener = ear;
        VororEngine::Color black{0, 0, 0, 1};
        return fader->FadeRoutine(Text(scene), 0.5f, black);
    }
    // Up to that many steps of a routine: the steps it took before it ended.
    static int Steps(ScriptRuntime::Object* routine, int most = 20)
    {
        const ScriptRuntime::Method* next = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(routine), "MoveNext", 0);
        int steps = 0;
        while (steps < most && ScriptRuntime::CallDirect<bool>(next, routine)) ++steps;
        return steps;
    }
    // One fade to the end of its routine: the steps it took.
    int Fade(ScriptRuntime::Object* ear)
    {
        Kavrim::SceneFader::CreateCanvas();
        return Steps(FadeRoutine(ear, "Title"));
    }
};

// A 0.5 s fade tells its listener 0.25 s for each half; a second fade right
// after the first makes its canvas again and does the same.
TEST_F(FaderTest, AHalfSecondFadeGivesTheListenerAQuarterTwiceAndTwoFadesInARowWork)
{
    g_Heard.clear();
    ScriptRuntime::Object* ear = world.AddComponent(world.NewGameObject("Ear"), AppClass("FadeEar"));
    EXPECT_EQ(Fade(ear), 5);
    EXPECT_EQ(g_Heard, (std::vector<std::string>{"out 0.25", "load Title", "in 0.25"}));
    EXPECT_EQ(Kavrim::SceneFader::overlayCanvas, nullptr) << "the fade's end takes its canvas down";
    EXPECT_EQ(Fade(ear), 5);
    EXPECT_EQ(g_Heard, (std::vector<std::string>{"out 0.25", "load Title", "in 0.25", "out 0.25", "load Title", "in 0.25"}));
}
// A fade that ends while a second one runs on its canvas (the menu pressed
// while the scene still faded in) leaves the canvas to it: the second still
// loads its scene, and its end takes the canvas down.
TEST_F(FaderTest, AFadeEndingWhileAnotherRunsLeavesTheCanvasToIt)
{
    g_Heard.clear();
    ScriptRuntime::Object* ear = world.AddComponent(world.NewGameObject("Ear"), AppClass("FadeEar"));
    Kavrim::SceneFader::CreateCanvas();
    ScriptRuntime::Object* first = FadeRoutine(ear, "Title");
    ASSERT_EQ(Steps(first, 4), 4) << "into the first fade's fading in";
    ScriptRuntime::Object* second = FadeRoutine(ear, "Loading");
    EXPECT_EQ(Steps(first), 1);
    EXPECT_NE(Kavrim::SceneFader::overlayCanvas, nullptr) << "the second fade still shows on it";
    EXPECT_EQ(Steps(second), 5);
    EXPECT_EQ(g_Heard, (std::vector<std::string>{"out 0.25", "load Title", "in 0.25", "out 0.25", "load Loading", "in 0.25"}));
    EXPECT_EQ(Kavrim::SceneFader::overlayCanvas, nullptr);
}
} // namespace menu_screens_tests
} // namespace
