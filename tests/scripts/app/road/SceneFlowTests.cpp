// The road's pieces on the test kit: the intro's start event, the loader's
// activation at 90 %, the title's language step and the play menu's flags.
#include <cstdio>
#include <string>
#include <vector>

#include "scripts/app/framework/PlayMenuScreen.h"
#include "scripts/app/framework/SceneFlow.h"
#include "scripts/app/framework/TitleScreen.h"
#include "scripts/app/frontend/TextEventRelay.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/ui/widgets/Selectable.h"
#include "tests/scripts/app/support/AppKit.h"

namespace
{
namespace flow_tests
{
using ScriptRuntime::String;

// The engine doubles are plain functions with no object behind them, so what they see is kept in
// these globals. SetUp empties the records before each test, so nothing recorded by one test
// counts in the next.
std::vector<std::string> g_Raised;
// SetUp does not fill or clear this list: a test that lets the loader read progress sets it first,
// with at least one value.
std::vector<float> g_Progress; // what the loading operation reports, one read each
size_t g_Reads = 0;
std::vector<std::string> g_Activation;
std::vector<std::string> g_Loads;

// Stands at the receiving end of the relay's event and keeps each text as UTF-8, so a test can
// check both how often the event was raised and with what.
struct SceneListener : VororEngine::ScriptBehaviour
{
    void OnText(String* text) { g_Raised.push_back(ScriptRuntime::StringToUtf8(text)); }
};

ScriptRuntime::Object* LoadAsync(String* name, int32_t, bool, bool)
{
    // No scene is loaded: the name is noted and a fresh operation object handed back, whose
    // progress and activation are answered by the doubles below.
    g_Loads.push_back(ScriptRuntime::StringToUtf8(name));
    return ScriptRuntime::NewObject(EngineDouble::EngineClassNamed("AsyncOperation"));
}
// The read count goes up on every call, but the index stops at the last entry, so a list that has
// run out repeats its final value. With an empty list, size() - 1 would wrap around and the index
// would run past the end.
float Progress(ScriptRuntime::Object*) { return g_Progress[std::min(g_Reads++, g_Progress.size() - 1)]; }
// Each entry pairs the number of progress reads so far with the new setting, which puts both kinds
// of call in one order: "0:off" means activation was held back before progress was first read.
void SetActivation(ScriptRuntime::Object*, bool allow) { g_Activation.push_back(std::to_string(g_Reads) + (allow ? ":on" : ":off")); }
ScriptRuntime::Object* UnloadUnused() { return nullptr; }
std::vector<std::string> g_Movies; // "path r g b a control scaling"
bool PlayMovie(String* path, float* color, int32_t control, int32_t scaling)
{
    char line[160];
    // %g writes whole floats without decimals, so opaque black reads "0 0 0 1" in the expected
    // line.
    std::snprintf(line, sizeof line, "%s %g %g %g %g %d %d", ScriptRuntime::StringToUtf8(path).c_str(), color[0], color[1],
                  color[2], color[3], control, scaling);
    g_Movies.push_back(line);
    return true;
}

class SceneFlow : public AppKitTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        // The persistent call names its method by text, so OnText has to be registered with the
        // runtime under that name.
        m.DefineClass<SceneListener>("FlowTests", "SceneListener").Parent<VororEngine::ScriptBehaviour>().Method<&SceneListener::OnText>("OnText", {"text"});
    }

protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        g_Raised.clear();
        g_Reads = 0;
        g_Activation.clear();
        g_Loads.clear();
        g_Movies.clear();
        EngineDouble::Add<&PlayMovie>("VororEngine.Handheld::INTERNAL_CALL_PlayFullScreenMovie");
        EngineDouble::Add<&LoadAsync>("VororEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal");
        EngineDouble::Add<&Progress>("VororEngine.AsyncOperation::get_progress");
        EngineDouble::Add<&SetActivation>("VororEngine.AsyncOperation::set_allowSceneActivation");
        EngineDouble::Add<&UnloadUnused>("VororEngine.Resources::UnloadUnusedAssets");
    }
    // Builds a runtime string array in the order given; an empty list gives an array of length
    // zero, not null.
    ScriptRuntime::Array* Codes(std::initializer_list<const char*> codes)
    {
        ScriptRuntime::Array* a = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "String"), intptr_t(codes.size()));
        int i = 0;
        for (const char* c : codes) ScriptRuntime::ArraySetRef(a, i++, ScriptRuntime::NewString(c));
        return a;
    }
};

TEST_F(SceneFlow, TheIntroRaisesTheTitleOnceOnTheThirdUpdateAfterTheMovie)
{
    EngineDouble::GameObjectRecord* go = world.NewGameObject("Boot");
    auto* relay = static_cast<Kavrim::TextEventRelay*>(world.AddComponent(go, AppClass("TextEventRelay")));
    ScriptRuntime::Object* listener = world.AddComponent(go, AppClass("SceneListener", "FlowTests"));
    VororEngine::PersistentCall* call = VororEngine::PersistentCall::New();
    call->m_Target = listener;
    call->m_MethodName = ScriptRuntime::NewString("OnText");
    // In this mode the listener gets the argument the event is raised with; no fixed argument is
    // stored in the call, and the check on the received text relies on that.
    call->m_Mode = VororEngine::kListenerEventDefined;
    relay->onText->m_PersistentCalls->Add(call);
    auto* intro = static_cast<Kavrim::IntroMovie*>(world.AddComponent(go, AppClass("IntroMovie")));

    Call(AppClass("IntroMovie"), "Play", intro);
    std::vector<size_t> raisedAfter;
    for (int update = 1; update <= 6; ++update)
    {
        Call(AppClass("IntroMovie"), "Update", intro);
        // The count is cumulative: a late event would move the first 1 to the right, and a second
        // one would show as a 2.
        raisedAfter.push_back(g_Raised.size());
    }
    EXPECT_EQ(raisedAfter, (std::vector<size_t>{0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(g_Raised, (std::vector<std::string>{Kavrim::kTitleSceneName}));
    // The intro asks once for the full-screen movie: black, hidden controls, fitted.
    EXPECT_EQ(g_Movies, (std::vector<std::string>{"intro.webm 0 0 0 1 3 1"}));
}

TEST_F(SceneFlow, TheLoaderWaitsBelowNinetyPercentAndLetsTheGameInAtIt)
{
    struct Case
    {
        std::vector<float> progress;
        size_t steps; // MoveNext calls that ask for another frame
    };
    // In the first case 0.1, 0.5 and 0.89 each cost a frame and the fourth read, 0.9, ends the
    // wait: 3 steps, 4 reads. A value already at the limit costs no frame, and one that jumps past
    // it, 0.2 to 1.0, ends the wait as well.
    for (const Case& c : {Case{{0.1f, 0.5f, 0.89f, 0.9f}, 3}, Case{{0.9f}, 0}, Case{{0.2f, 1.0f}, 1}})
    {
        g_Progress = c.progress;
        g_Reads = 0;
        g_Activation.clear();
        g_Loads.clear();
        auto* loader = static_cast<Kavrim::SceneLoader*>(world.AddComponent(world.NewGameObject("Loader"), AppClass("SceneLoader")));
        ScriptRuntime::Object* routine = Call(AppClass("SceneLoader"), "LoadRoutine", loader);
        // The routine is stepped by hand here. The limit of ten keeps one that never finishes from
        // hanging the test; the frame count then differs from every case's and fails.
        size_t frames = 0;
        const ScriptRuntime::Method* next = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(routine), "MoveNext", 0);
        ASSERT_NE(next, nullptr);
        while (ScriptRuntime::CallDirect<bool>(next, routine) && frames < 10) ++frames;
        EXPECT_EQ(frames, c.steps);
        EXPECT_EQ(g_Reads, c.steps + 1) << "one progress read a frame";
        EXPECT_EQ(g_Loads, (std::vector<std::string>{Kavrim::kGameSceneName}));
        // Exactly two settings are allowed: off before the first read, and on only after the read
        // that reached the limit, "4:on" in the first case.
        EXPECT_EQ(g_Activation, (std::vector<std::string>{"0:off", std::to_string(c.steps + 1) + ":on"}));
    }
}

TEST_F(SceneFlow, TabTakesTheNextLanguageAndTheFirstAfterTheLastOrAnUnknownCode)
{
    ScriptRuntime::Array* codes = Codes({"EN", "FR", "DE"});
    const std::pair<const char*, const char*> cases[] = {{"EN", "FR"}, {"FR", "DE"}, {"DE", "EN"}, {"XX", "EN"}, {"", "EN"}};
    for (const auto& [stored, next] : cases)
        EXPECT_EQ(ScriptRuntime::StringToUtf8(Kavrim::TitleScreen::NextLanguageCode(codes, ScriptRuntime::NewString(stored))), next) << stored;
    // A null code counts as unknown and gives the first language, while an empty list has no first
    // one to give, so the result is null.
    EXPECT_EQ(ScriptRuntime::StringToUtf8(Kavrim::TitleScreen::NextLanguageCode(codes, nullptr)), "EN");
    EXPECT_EQ(Kavrim::TitleScreen::NextLanguageCode(Codes({}), ScriptRuntime::NewString("EN")), nullptr);
}

TEST_F(SceneFlow, ThePlayMenuShowsTheStoredLanguagesFlagAndLeavesOthersAlone)
{
    // The match is case-sensitive: "en" gets 0 just as the unlisted "PT" does. The numbers do not
    // follow the order of this list, as DE is 3 and FR is 4.
    const std::pair<const char*, int32_t> cases[] = {{"EN", 1}, {"JA", 2}, {"FR", 4}, {"DE", 3}, {"ES", 5}, {"IT", 6}, {"KO", 7}, {"en", 0}, {"PT", 0}};
    for (const auto& [code, flag] : cases) EXPECT_EQ(Kavrim::PlayMenuScreen::FlagForCode(ScriptRuntime::NewString(code)), flag) << code;
    EXPECT_EQ(Kavrim::PlayMenuScreen::FlagForCode(nullptr), 0);
}
// The play menu's row: left and right (and up and down with them) wrap
// around at both ends; a row of one button leads to the button itself.
TEST_F(SceneFlow, TheRowLinksEachButtonToItsNeighboursWrappingAround)
{
    using VororEngine::UI::Selectable;
    ScriptRuntime::Class* button = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "Button");
    // Row length -> for each button its (left, right) neighbour.
    const std::vector<std::vector<std::pair<int, int>>> cases = {
        {{0, 0}},
        {{1, 1}, {0, 0}},
        {{2, 1}, {0, 2}, {1, 0}},
        {{3, 1}, {0, 2}, {1, 3}, {2, 0}},
    };
    // In the row of three, button 0 has button 2 on its left and button 1 on its right. In a row
    // of two both sides lead to the same other button.
    for (const auto& want : cases)
    {
        EngineDouble::GameObjectRecord* row = world.NewGameObject("Row");
        ScriptRuntime::Array* buttons = ScriptRuntime::NewArray(button, intptr_t(want.size()));
        // The indexes in the table are places in this array, so the buttons are stored in the
        // order they are created.
        for (size_t i = 0; i < want.size(); ++i)
            ScriptRuntime::ArraySetRef(buttons, intptr_t(i), world.AddComponent(world.NewGameObject(("B" + std::to_string(i)).c_str(), row), button));
        Kavrim::LinkRowNavigation(buttons);
        for (size_t i = 0; i < want.size(); ++i)
        {
            auto* b = ScriptRuntime::ArrayAt<Selectable*>(buttons, intptr_t(i));
            EXPECT_EQ(b->m_Navigation.m_Mode, VororEngine::UI::NavigationFixed);
            EXPECT_EQ(b->m_Navigation.m_SelectOnLeft, ScriptRuntime::ArrayAt<Selectable*>(buttons, want[i].first)) << want.size() << " buttons, button " << i;
            EXPECT_EQ(b->m_Navigation.m_SelectOnRight, ScriptRuntime::ArrayAt<Selectable*>(buttons, want[i].second)) << want.size() << " buttons, button " << i;
            // Up has to match left and down match right; both were checked against the table just
            // above.
            EXPECT_EQ(b->m_Navigation.m_SelectOnUp, b->m_Navigation.m_SelectOnLeft);
            EXPECT_EQ(b->m_Navigation.m_SelectOnDown, b->m_Navigation.m_SelectOnRight);
        }
    }
    // An empty row has no last button to wrap to; the check is simply that the call returns.
    Kavrim::LinkRowNavigation(ScriptRuntime::NewArray(button, 0)); // nothing to link
}
} // namespace flow_tests
} // namespace
