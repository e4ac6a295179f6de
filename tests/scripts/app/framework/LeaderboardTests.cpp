// Both leaderboard screens on a game-services manager that records its
// requests (the retries, the paging, the shown tab, the busy controls, the
// own row by id), and the small pieces they use: the tab toggle, the list
// row and the pixel buffer.
#include "scripts/app/framework/LeaderboardScreen.h"
#include "scripts/app/frontend/LeaderboardPages.h"
#include "scripts/app/menus/MenuComponents.h"
#include "scripts/app/platform/ListRowView.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineGameCenter.h"
#include "scripts/engine/EngineSmallTypes.h"
#include "scripts/ui/widgets/Toggles.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/app/framework/GameMenuScene.h"

namespace
{
using FrontScreen = Kavrim::FrontEnd::LeaderboardScreen;
using FrameScreen = Kavrim::Framework::LeaderboardScreen;

// The manager's page requests, recorded instead of asked of the bridge.
struct RecordingServices : Kavrim::GameServicesManager
{
    // Writes one request as a line of text, so Record("first", 0, 1) adds "first:0,1" to the calls
    // that the tests compare.
    void Record(const char* what, int32_t scope, int32_t time)
    {
        GameMenuScene::Calls().push_back(std::string(what) + ":" + std::to_string(scope) + "," + std::to_string(time));
    }
    // The callback is dropped here and in the four methods below. A request is therefore never
    // answered by itself, and a test decides when and with what text the screen hears back.
    void First(int32_t s, int32_t t, ScriptRuntime::DelegateObject*) { Record("first", s, t); }
    void Next(int32_t s, int32_t t, ScriptRuntime::DelegateObject*) { Record("next", s, t); }
    void Reload(int32_t s, int32_t t, ScriptRuntime::DelegateObject*) { Record("reload", s, t); }
    void User(int32_t s, int32_t t, ScriptRuntime::DelegateObject*) { Record("user", s, t); }
    void Scores(int32_t s, int32_t t, ScriptRuntime::DelegateObject*) { Record("scores", s, t); }
};

// Builds a reply with ranks from 1 and scores from 1000 downwards. The name is the same in each
// row, so only the id tells players apart. Zero rows give "[]".
std::string Page(int rows, const char* ownId = "")
{
    std::string json = "[";
    for (int i = 0; i < rows; ++i)
    {
        // Only row 1 takes ownId, so a page needs at least two rows to hold it: Page(3, "L:me")
        // has the ids P:0, L:me and P:2.
        const std::string id = i == 1 && *ownId ? ownId : "P:" + std::to_string(i);
        json += std::string(i ? "," : "") + R"({"playerID":")" + id + R"(","playerName":"Same","rank":")" + std::to_string(i + 1) +
                R"(","score":")" + std::to_string(1000 - i) + R"("})";
    }
    return json + "]";
}

class LeaderboardTest : public GameMenuSceneTest
{
public:
    // Registers the recorder as a child of the manager class under the manager's own method names,
    // which is how the screens' requests end up in the call list. ParamType names the closed
    // delegate type of the callback, since the C++ parameter is a plain DelegateObject.
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        GameMenuSceneTest::DefineTestClasses(m);
        const char* action = "System.Action`1[System.String]";
        const std::initializer_list<const char*> args = {"playerScope", "timeScope", "callback"};
        m.DefineClass<RecordingServices>("", "RecordingServices")
            .Parent("GameServicesManager")
            .Method<&RecordingServices::First>("LoadLeaderboardFirstPage", args)
            .ParamType(2, action)
            .Method<&RecordingServices::Next>("LoadLeaderboardNextPage", args)
            .ParamType(2, action)
            .Method<&RecordingServices::Reload>("ReloadLeaderboardPage", args)
            .ParamType(2, action)
            .Method<&RecordingServices::User>("LoadUserLeaderboard", args)
            .ParamType(2, action)
            .Method<&RecordingServices::Scores>("LoadScores", args)
            .ParamType(2, action);
    }

protected:
    void SetUp() override
    {
        GameMenuSceneTest::SetUp();
        services = static_cast<RecordingServices*>(world.AddComponent(world.NewGameObject("GameServices"), AppClass("RecordingServices")));
        // The page size is the constant from which the paging test takes its row counts, so a
        // reply of that many rows is a full page.
        services->pageSize = Kavrim::kLeaderboardPageSize;
        // The instance is static and would outlast the test. TearDown sets it back to null before
        // the base class takes down the world that owns the component.
        Kavrim::GameServicesManager::set_Instance(services);
        auto* user = static_cast<VororEngine::SocialPlatforms::LocalUser*>(VororEngine::Social::get_localUser());
        // The same id is given to the front screen in NewFront and to one row in the own-row test,
        // and these have to agree for that row to be found.
        user->SetUserID(Text("L:me"));
        user->SetAuthenticated(true);
    }
    void TearDown() override
    {
        Kavrim::GameServicesManager::set_Instance(nullptr);
        GameMenuSceneTest::TearDown();
    }
    // A row prefab: the list row and its three labels on one object.
    EngineDouble::GameObjectRecord* RowPrefab()
    {
        EngineDouble::GameObjectRecord* go = world.NewGameObject("Row");
        auto* row = static_cast<Kavrim::ListRowView*>(world.AddComponent(go, AppClass("ListRowView")));
        row->numberLabel = NewText(go);
        row->nameLabel = NewText(go);
        row->detailLabel = NewText(go);
        return go;
    }
    // Builds a paged screen by hand with the fields the tests need. It also points content at the
    // new screen's list, so Rows() reads the screen made last.
    FrontScreen* NewFront()
    {
        EngineDouble::GameObjectRecord* go = world.NewGameObject("Leaderboard");
        auto* s = static_cast<FrontScreen*>(world.AddComponent(go, ScriptRuntime::FindClass(m_App, Kavrim::kFrontEndNamespace, "LeaderboardScreen")));
        content = world.NewGameObject("Content", go);
        s->listContent = reinterpret_cast<VororEngine::Transform*>(content->transform);
        s->rowPrefab = static_cast<VororEngine::GameObject*>(RowPrefab()->script);
        for (VororEngine::UI::Button** b : {&s->rangeOneButton, &s->rangeZeroButton, &s->tabButton0, &s->tabButton1, &s->tabButton2})
            *b = static_cast<VororEngine::UI::Button*>(world.AddComponent(world.NewGameObject("Button", go), UiClass("Button")));
        s->localUserId = Text("L:me");
        s->range = false;
        // -1 is none of the tabs 0 to 2, so no tab counts as the shown one before a test calls
        // Load.
        s->tab = -1;
        return s;
    }
    // The rows under the list content that are not on their way out.
    std::vector<Kavrim::ListRowView*> Rows()
    {
        std::vector<Kavrim::ListRowView*> rows;
        for (EngineDouble::GameObjectRecord* child : content->children)
        {
            // A row that was told to go is still among the children, with an entry in
            // destroyDelays. Without this check the old rows would be counted with the new ones.
            if (popups.destroyDelays.count(child)) continue;
            for (ScriptRuntime::Object* c : child->components)
                if (ScriptRuntime::GetObjectClass(c) == AppClass("ListRowView")) rows.push_back(static_cast<Kavrim::ListRowView*>(c));
        }
        return rows;
    }
    int Count(const std::string& call) { return int(std::count(calls.begin(), calls.end(), call)); }
    // Plays the part of the services' answer by calling the screen's callback method directly,
    // found by name on the object's own class.
    void Reply(FrontScreen* s, const char* method, const std::string& text)
    {
        Call(ScriptRuntime::GetObjectClass(s), method, s, {Text(text.c_str())});
    }

    RecordingServices* services = nullptr;
    EngineDouble::GameObjectRecord* content = nullptr;
};

TEST_F(LeaderboardTest, AFourthConsecutiveErrorIsNotRetried)
{
    FrontScreen* s = NewFront();
    s->Load(true, 0);
    // One Load makes two requests, the user's own entry and then the first page, both with the
    // same scope and time.
    EXPECT_EQ(calls, (std::vector<std::string>{"user:0,0", "first:0,0"}));
    for (int i = 0; i < 4; ++i) Reply(s, "OnScores", std::string(Kavrim::kLeaderboardErrorPrefix) + "timeout");
    // Four errors arrive in a row. The first three each bring one reload of the same page and the
    // fourth brings none, so the count stays at 3.
    EXPECT_EQ(Count("reload:0,0"), 3);
}

TEST_F(LeaderboardTest, OnlyAFullPageEnablesFurtherPaging)
{
    struct Case
    {
        int rows;
        bool more;
    };
    // One row short of a full page is the edge case: it must already count as the end of the list.
    // Each case gets a new screen, so no state carries over.
    for (const Case& k : {Case{Kavrim::kLeaderboardPageSize, true}, Case{Kavrim::kLeaderboardPageSize - 1, false}, Case{1, false}})
    {
        FrontScreen* s = NewFront();
        s->Load(true, 0);
        Reply(s, "OnScores", Page(k.rows));
        EXPECT_EQ(int(Rows().size()), k.rows);
        // The two waits stand on either side of the delay of 1.5 seconds: 1.4 is too early, and
        // 1.4 + 0.2 = 1.6 is past it.
        Seconds(1.4);
        EXPECT_FALSE(s->moreAvailable) << k.rows << ": not before a second and a half";
        Seconds(0.2);
        EXPECT_EQ(s->moreAvailable, k.more) << k.rows;
    }
}

TEST_F(LeaderboardTest, TheShownTabNeitherClearsNorReloads)
{
    FrontScreen* s = NewFront();
    s->Load(true, 0);
    Reply(s, "OnScores", Page(3));
    // Forgets the requests of the first Load, so that what is checked next comes from SelectTab
    // alone.
    calls.clear();
    // The call takes its arguments by address, so the tab number needs a variable that lives until
    // the call returns.
    int32_t shown = 0;
    Call(ScriptRuntime::GetObjectClass(s), "SelectTab", s, {&shown});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Rows().size(), 3u);
    int32_t week = 1;
    Call(ScriptRuntime::GetObjectClass(s), "SelectTab", s, {&week});
    EXPECT_EQ(calls, (std::vector<std::string>{"user:0,1", "first:0,1"}));
    // No answer has come for the new tab yet, so the three rows were removed by the switch itself
    // and not by a new page.
    EXPECT_TRUE(Rows().empty()) << "the old rows go first";
}

TEST_F(LeaderboardTest, TheControlsWorkAgainTenSecondsAfterARequestEvenWithoutAnswers)
{
    FrontScreen* s = NewFront();
    s->SwitchView(true, 0);
    s->Load(true, 0);
    // No reply is sent in this test, so only time can free the controls: at 9.5 seconds they are
    // still locked, at 9.5 + 0.75 = 10.25 they work.
    Seconds(9.5, 0.25);
    EXPECT_FALSE(s->tabButton1->get_interactable()) << "busy";
    Seconds(0.75, 0.25);
    EXPECT_TRUE(s->tabButton1->get_interactable());
}

TEST_F(LeaderboardTest, TheOwnRowIsFoundByIdNotByName)
{
    FrontScreen* s = NewFront();
    s->Load(true, 0);
    Reply(s, "OnScores", Page(3, "L:me"));
    std::vector<Kavrim::ListRowView*> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    const VororEngine::Color yellow = VororEngine::Color::get_yellow();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const VororEngine::Color c = rows[i]->nameLabel->get_tint();
        // Both sides are true or false together, so the check fails when row 1 is not yellow and
        // also when another row is.
        EXPECT_EQ(c.r == yellow.r && c.g == yellow.g && c.b == yellow.b, i == 1) << "row " << i << " of three with one name";
        EXPECT_EQ(TextOf(rows[i]->numberLabel), std::to_string(i + 1));
    }
}

TEST_F(LeaderboardTest, TheTwoTabScreenLoadsFriendsFirstAndSwitchesScope)
{
    EngineDouble::GameObjectRecord* go = world.NewGameObject("Board");
    auto* s = static_cast<FrameScreen*>(world.AddComponent(go, ScriptRuntime::FindClass(m_App, Kavrim::kFrameworkNamespace, "LeaderboardScreen")));
    content = world.NewGameObject("Content", go);
    s->listContent = reinterpret_cast<VororEngine::Transform*>(content->transform);
    for (Kavrim::TabToggle** t : {&s->firstTab, &s->secondTab})
    {
        EngineDouble::GameObjectRecord* tab = world.NewGameObject("Tab", go);
        *t = static_cast<Kavrim::TabToggle*>(world.AddComponent(tab, AppClass("TabToggle")));
        (*t)->selectedObject = static_cast<VororEngine::GameObject*>(world.NewGameObject("On", tab)->script);
        (*t)->unselectedObject = static_cast<VororEngine::GameObject*>(world.NewGameObject("Off", tab)->script);
    }
    // The services must be set before SetupTabs, because that call selects a tab and asks for its
    // scores at once.
    s->gameServices = services;
    s->SetupTabs();
    // Friends with the services' friends scope (0), as the paged screen asks them; then everyone (1).
    EXPECT_EQ(calls, std::vector<std::string>{"scores:0,2"});
    s->secondTab->OnClick();
    EXPECT_EQ(calls, (std::vector<std::string>{"scores:0,2", "scores:1,2"}));
    EXPECT_FALSE(s->firstTab->selected);
    s->secondTab->OnClick();
    EXPECT_EQ(calls.size(), 2u) << "clicking the selected tab calls nothing again";
    // Neither an empty list nor valid JSON that is no list may add a row or throw.
    Call(ScriptRuntime::GetObjectClass(s), "OnScoresLoaded", s, {Text("[]")});
    Call(ScriptRuntime::GetObjectClass(s), "OnScoresLoaded", s, {Text("{\"not\":\"a list\"}")});
    EXPECT_TRUE(content->children.empty());
}

// A player may be called anything: only the game services' own error text
// is an error reply, not a page with "error" in a name.
TEST_F(LeaderboardTest, TheTwoTabScreenTakesAPageWhoseNamesSayErrorAndDropsTheServicesError)
{
    EngineDouble::GameObjectRecord* go = world.NewGameObject("Board");
    auto* s = static_cast<FrameScreen*>(world.AddComponent(go, ScriptRuntime::FindClass(m_App, Kavrim::kFrameworkNamespace, "LeaderboardScreen")));
    content = world.NewGameObject("Content", go);
    s->listContent = reinterpret_cast<VororEngine::Transform*>(content->transform);
    // A bare object is enough as the prefab, because this test counts the copies under the content
    // and doesn't read their labels.
    s->rowPrefab = static_cast<VororEngine::GameObject*>(world.NewGameObject("Row")->script);
    std::string page = Page(2);
    // Puts "terror", which contains "error", in place of each name. The search can go on from the
    // same position, since the new text holds no "Same" and the loop must end.
    for (size_t at = page.find("Same"); at != std::string::npos; at = page.find("Same", at)) page.replace(at, 4, "terror");
    Call(ScriptRuntime::GetObjectClass(s), "OnScoresLoaded", s, {Text(page.c_str())});
    EXPECT_EQ(content->children.size(), 2u);
    Call(ScriptRuntime::GetObjectClass(s), "OnScoresLoaded", s, {Text((std::string(Kavrim::kLeaderboardErrorPrefix) + "No Leader Board score").c_str())});
    // The error reply neither adds rows nor clears the two that the page before it made.
    EXPECT_EQ(content->children.size(), 2u);
}

// ---- small pieces -----------------------------------------------------------------------

TEST_F(LeaderboardTest, ARowShowsThePlaceholderForZeroAndStaysYellowOnceHighlighted)
{
    EngineDouble::GameObjectRecord* go = RowPrefab();
    Kavrim::ListRowView* row = nullptr;
    for (ScriptRuntime::Object* c : go->components)
        if (ScriptRuntime::GetObjectClass(c) == AppClass("ListRowView")) row = static_cast<Kavrim::ListRowView*>(c);
    ASSERT_NE(row, nullptr);
    // Zero as the number and the marker as the detail are the two inputs that are not shown as
    // given. The last argument asks for the highlight.
    row->Set(0, Text("A"), Text(Kavrim::kRowDetailMarker), true);
    EXPECT_EQ(TextOf(row->numberLabel), Kavrim::kRowNumberPlaceholder);
    EXPECT_EQ(TextOf(row->detailLabel), Kavrim::kRowDetailSubstitute);
    row->Set(12, Text("B"), Text("900"), false);
    EXPECT_EQ(TextOf(row->numberLabel), "12");
    EXPECT_EQ(TextOf(row->detailLabel), "900");
    // The second Set passed false for the highlight, yet the tint stays. The blue channel is
    // enough to tell yellow from white.
    EXPECT_FLOAT_EQ(row->nameLabel->get_tint().b, VororEngine::Color::get_yellow().b) << "still yellow";
}

TEST_F(LeaderboardTest, APixelBufferFillsTheTopLeftCornerOfItsPowerOfTwoTexture)
{
    // The image size w by h and the texture size tw by th expected for it. Each side is rounded up
    // to a power of two by itself, so 65 by 3 needs 128 by 4, while 64 and 1 stay as they are.
    struct Case
    {
        int32_t w, h, tw, th;
    };
    for (const Case& k : {Case{100, 60, 128, 64}, Case{64, 64, 64, 64}, Case{1, 1, 1, 1}, Case{65, 3, 128, 4}})
    {
        auto* b = static_cast<Kavrim::PixelBuffer*>(ScriptRuntime::NewObject(AppClass("PixelBuffer")));
        b->Construct(k.w, k.h);
        // A pixel takes four bytes, so 100 by 60 needs 128 * 64 * 4 = 32768.
        ASSERT_EQ(ScriptRuntime::GetArrayLength(b->textureBytes), intptr_t(k.tw) * k.th * 4) << k.w << "x" << k.h;
        // Numbers the pixels from 1, so that a 0 in the texture means a place that no pixel was
        // copied to.
        for (int32_t i = 0; i < k.w * k.h; ++i) ScriptRuntime::ArrayAt<int32_t>(b->pixels, i) = i + 1;
        b->CopyRows(k.tw, k.th);
        const auto* bytes = static_cast<const int32_t*>(ScriptRuntime::ArrayData(b->textureBytes));
        // The image fills the upper rows of the texture. With 60 rows in 64 the first is 64 - 60 =
        // 4, so pixel 1 is at 4 * 128 = 512 and the last one, 6000, at 63 * 128 + 99 = 8163.
        const int32_t firstRow = k.th - k.h;
        EXPECT_EQ(bytes[firstRow * k.tw], 1) << k.w << "x" << k.h << ": image row 0 on texture row " << firstRow;
        EXPECT_EQ(bytes[(k.th - 1) * k.tw + k.w - 1], k.w * k.h) << "the last pixel";
        // An image as high as its texture has no row below it, and the index would be negative.
        if (firstRow > 0)
        {
            EXPECT_EQ(bytes[(firstRow - 1) * k.tw], 0) << "below the image stays empty";
        }
        // With equal widths this index would be the start of the next row, or lie past the end for
        // the 1 by 1 image.
        if (k.tw > k.w)
        {
            EXPECT_EQ(bytes[firstRow * k.tw + k.w], 0) << "right of the image stays empty";
        }
    }
    auto* b = static_cast<Kavrim::PixelBuffer*>(ScriptRuntime::NewObject(AppClass("PixelBuffer")));
    b->Construct(100, 60);
    // 100 columns don't fit in 64, and the copy must throw a script exception instead of writing a
    // part of the image.
    EXPECT_THROW(b->CopyRows(64, 64), ScriptRuntime::ScriptThrow) << "a texture too small is refused";
}
} // namespace
