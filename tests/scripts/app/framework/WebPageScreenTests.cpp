// The web page screen on the web-view layer: the bar's layout from the screen
// height, blanks escaped, local addresses that are rooted or climb refused,
// a shipped page copied out and opened, the language column (Dutch stays in
// column 7 whatever the country), the page list's first match and its https
// rule, the bar's buttons through the GUI calls, and the title screen's back
// closing an open page.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EngineCallWrappers.h"
#include "Runtime/ScriptMessages/NativeToScriptMessage.h"
#include "Runtime/Web/WebRequestModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PageWebView.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/framework/TitleScreen.h"
#include "scripts/app/framework/WebPageScreen.h"
#include "scripts/engine/EngineGUI.h"
#include "shims/PageEngine/PageEngine.h"
#include "shims/ServiceLayer/WebView.h"
#include "tests/scripts/app/framework/LocaleEnvironment.h"
#include "tests/scripts/app/support/AppKit.h"
#include "tests/support/DamagedBytes.h"

namespace
{
namespace web_page_tests
{
using Kavrim::WebPageScreen;
namespace fs = std::filesystem;

// SetUp puts this back to 10 for each test. In the column test's table 10 gives column 0 before
// any country is looked at.
int32_t g_SystemLanguage = 10;
int32_t g_RuntimePlatform = 0;
// Holds the folder the shipped pages are read from. SetUp makes one for each test and TearDown
// removes it.
std::string g_StreamingAssets;
// One label or button drawn by the screen, in drawing order. The last two fields have defaults, so
// a button can be recorded with just three values.
struct GuiCall
{
    std::string what;
    float x;
    bool enabled;
    float y = 0;
    std::string text = "";
};
std::vector<GuiCall> g_Gui;
// The screen sets this through the GUI's enabled call and both drawing doubles read it, so each
// record keeps the state in force at the moment that item was drawn.
bool g_GuiEnabled = true;
// The comparison is an exact one between floats, so a test must work out the same x as the screen
// does, such as 800 - 112 = 688 for close. At -1 none of the bar's buttons matches.
float g_PressAtX = -1; // the button whose rectangle starts there is pressed

// Stands in for the engine's add-component call: the class comes from the type object, and Awake
// is sent before returning, so the caller gets a component that is already awake. A class with no
// parameterless Awake is added without the call.
ScriptRuntime::Object* AddComponentWithType(ScriptRuntime::Object* self, ScriptRuntime::Object* type)
{
    ScriptRuntime::Class* klass = ScriptRuntime::ClassFromSystemType(type);
    ScriptRuntime::Object* c = EngineDouble::TheWorld().AddComponent(EngineDouble::OwnerOf(self), klass);
    if (ScriptRuntime::FindMethod(klass, "Awake", 0)) EngineDouble::Send(c, "Awake");
    return c;
}
// Writes the flag straight into the object's record, which is where the title test reads whether
// the panel was put away.
void SetActive(ScriptRuntime::Object* self, bool on) { EngineDouble::OwnerOf(self)->active = on; }
int32_t SystemLanguage() { return g_SystemLanguage; }
int32_t RuntimePlatform() { return g_RuntimePlatform; }
ScriptRuntime::String* StreamingAssets() { return ScriptRuntime::NewString(g_StreamingAssets.c_str()); }
int32_t Reachable() { return 1; }
// The default addresses carry this name in lower case with its blank dropped, so "Kavrim Demo"
// becomes "kavrimdemo". SetUp does not reset it, so a test that changes it puts it back itself.
const char* g_ProductName = "Kavrim Demo";
ScriptRuntime::String* ProductName() { return ScriptRuntime::NewString(g_ProductName); }
int32_t GuiDepth() { return 1; }
void SetGuiEnabled(bool on) { g_GuiEnabled = on; }
// A label without content or caption is recorded with an empty text, which lets a test tell the
// labels that say something from those that don't.
void DoLabel(VororEngine::Rect* r, ScriptRuntime::Object* content, void*)
{
    ScriptRuntime::String* caption = content ? static_cast<VororEngine::GUIContent*>(content)->m_Caption : nullptr;
    g_Gui.push_back({"label", r->x, g_GuiEnabled, r->y, caption ? ScriptRuntime::StringToUtf8(caption) : ""});
}
// Reports a press only while the GUI is enabled, as a disabled button can't be clicked. The width
// limit keeps a rectangle of 200 or more that starts at the same x from counting as pressed; the
// bar's buttons are 112 wide on a screen 1000 high.
bool DoButton(VororEngine::Rect* r, ScriptRuntime::Object*, void*)
{
    g_Gui.push_back({"button", r->x, g_GuiEnabled});
    return g_GuiEnabled && r->x == g_PressAtX && r->width < 200;
}

// Drives the screen through script calls and reads the result in three places: the screen's own
// fields, the web-view layer's record of the view, and the list of GUI calls. The engine calls
// registered in SetUp are answered by the functions above from the globals, so a test changes a
// global to change what the screen sees.
class WebPages : public AppKitTest
{
protected:
    void SetUp() override
    {
        // The base comes first because the paths below are built from the platform's data path.
        AppKitTest::SetUp();
        webview::Clear();
        // The screen on the layer's record alone: no page is drawn.
        pageengine::SetEngine(&pageengine::AbsentEngine());
        g_SystemLanguage = 10;
        g_RuntimePlatform = 0;
        g_Gui.clear();
        g_PressAtX = -1;
        // A sibling of the data folder, named after it: for a data folder "run1" it is
        // "run1-shipped" beside it. Being outside the data folder, a shipped page found there
        // later can only have been copied.
        g_StreamingAssets = (fs::path(platform.persistentDataPath).parent_path() / (fs::path(platform.persistentDataPath).filename().string() + "-shipped")).string();
        fs::create_directories(g_StreamingAssets);
        EngineDouble::Add<&AddComponentWithType>("VororEngine.GameObject::Internal_AddComponentWithType");
        EngineDouble::Add<&SetActive>("VororEngine.GameObject::SetActive");
        EngineDouble::Add<&SystemLanguage>("VororEngine.Application::get_systemLanguage");
        EngineDouble::Add<&RuntimePlatform>("VororEngine.Application::get_platform");
        EngineDouble::Add<&StreamingAssets>("VororEngine.Application::get_streamingAssetsPath");
        EngineDouble::Add<&Reachable>("VororEngine.Application::get_internetReachability");
        EngineDouble::Add<&ProductName>("VororEngine.Application::get_productName");
        EngineDouble::Add<&GuiDepth>("VororEngine.GUIUtility::Internal_GetGUIDepth");
        EngineDouble::Add<&SetGuiEnabled>("VororEngine.GUI::set_enabled");
        EngineDouble::Add<&DoLabel>("VororEngine.GUI::INTERNAL_CALL_DoLabel");
        EngineDouble::Add<&DoButton>("VororEngine.GUI::INTERNAL_CALL_DoButton");
        screenObject = world.NewGameObject("WebPages");
        screen = static_cast<WebPageScreen*>(world.AddComponent(screenObject, AppClass("WebPageScreen")));
        // This is the screen's own SetUp method. It runs after the doubles are registered, so the
        // engine calls it makes already have their answers.
        Call(AppClass("WebPageScreen"), "SetUp", screen);
    }
    void TearDown() override
    {
        // With an error code the removal reports failure instead of throwing, so the rest of the
        // clean-up still runs.
        std::error_code ec;
        fs::remove_all(g_StreamingAssets, ec);
        DeliverNativeToScriptMessages(); // what a test raised and did not deliver goes nowhere
        webview::Clear();
        // Takes back the absent engine that SetUp installed, so the choice does not outlast the
        // test.
        pageengine::SetEngine(nullptr);
        AppKitTest::TearDown();
    }
    // The flags are handed over by address and the objects as plain pointers, with null for the
    // rectangle and for a callback that is not wanted. One frame runs before returning, so the
    // checks see the screen after an update.
    void Open(const std::string& address, bool bar = true, ScriptRuntime::DelegateObject* closed = nullptr)
    {
        ScriptRuntime::String* a = ScriptRuntime::NewString(address.c_str());
        ScriptRuntime::Object* rect = nullptr;
        bool hide = false, unused = false;
        Call(AppClass("WebPageScreen"), "Open", screen, {a, rect, &bar, &hide, &unused, closed});
        RunFrames(1);
    }
    // The view's id is read afresh on each call because closing a page gives the screen a new
    // view. An id the layer doesn't know yields a default state, so a check fails on its values
    // and not on an empty optional.
    webview::ViewState View() { return webview::View(screen->webView->viewId).value_or(webview::ViewState{}); }
    // A null text reads as "(null)", which keeps it apart from an empty one; the page list test
    // relies on that when it expects "".
    std::string Str(ScriptRuntime::String* s) { return s ? ScriptRuntime::StringToUtf8(s) : "(null)"; }
    // The column is kept on the screen once found, so it is unset first. Otherwise the second case
    // in a table would get the first case's answer.
    int32_t Column()
    {
        screen->languageColumn = Kavrim::kWebColumnUnset;
        return screen->GetLanguageColumn();
    }

    EngineDouble::GameObjectRecord* screenObject = nullptr;
    WebPageScreen* screen = nullptr;
};

TEST_F(WebPages, TheBarFollowsTheScreenHeight)
{
    struct Case
    {
        int height;
        bool bar;
        int barHeight, button, font;
    };
    // The numbers agree with a bar of 9% of the height, a button of 1.25 times the bar and a font
    // of 13 plus a third of the bar, each cut to a whole number: 480 gives 43, then 53, then 13 +
    // 14 = 27. Without a bar the sizes are 0 and the font stays at 13.
    for (const Case& c : {Case{1000, true, 90, 112, 43}, Case{480, true, 43, 53, 27}, Case{1000, false, 0, 0, 13}})
    {
        world.screenWidth = 800;
        world.screenHeight = c.height;
        Open("https://pages.example/", c.bar);
        EXPECT_EQ(screen->barRect.height, float(c.barHeight)) << c.height;
        EXPECT_EQ(screen->closeRect.width, float(c.button)) << c.height;
        EXPECT_EQ(screen->closeRect.x, float(800 - c.button));
        // Three buttons sit against the right edge, back, forward and close from left to right, so
        // back starts three widths in: 800 - 336 = 464 at a height of 1000.
        EXPECT_EQ(screen->backRect.x, float(800 - 3 * c.button));
        EXPECT_EQ(screen->barStyle->get_fontSize(), c.font) << c.height;
        EXPECT_EQ(View().margins, (webview::Margins{0, c.barHeight, 0, 0})) << c.height;
        EXPECT_EQ(screen->screenRect.height, float(c.height)) << "the page always takes the whole screen";
        // Closed again so that the next case opens on a screen with no page and gets its layout
        // from the new height.
        Call(AppClass("WebPageScreen"), "Close", screen);
    }
}

// The panel's close button lies on the bar's close, not lower (the page
// would be drawn over its lower part), in the window's size at the opening
// and again once the window is resized with the page open.
TEST_F(WebPages, ThePanelsCloseButtonLiesOnTheBarsCloseAtAnyWindowSize)
{
    EngineDouble::GameObjectRecord* button = world.NewGameObject("WebCloseButton");
    screen->closeButton = static_cast<VororEngine::Component*>(button->transform);
    world.screenWidth = 640;
    world.screenHeight = 480;
    Open("https://pages.example/");
    struct Size
    {
        int width, height;
    };
    // The first size equals the one the page was opened in and checks the opening; the other two
    // change the window without opening again.
    for (const Size s : {Size{640, 480}, Size{1024, 600}, Size{480, 800}})
    {
        world.screenWidth = s.width;
        world.screenHeight = s.height;
        // The new size is picked up during a frame, so the rectangles and anchors are compared
        // only after one has run.
        RunFrames(1);
        const float w = float(s.width), h = float(s.height);
        // The close's rectangle in window pixels, from the button's anchors in
        // a panel over the screen; the button a little inside it (room for
        // the selection's frame), its anchors' middle the rectangle's.
        const float left = button->anchorMin.x * w, right = button->anchorMax.x * w;
        // Anchors count up from the bottom of the panel and the GUI's rectangles down from the
        // top, hence the 1 - y. At 1024 x 600 the bar is 54 high, so the lower anchor lies at 1 -
        // 54/600 = 0.91 and comes back as 54.
        const float top = (1.0f - button->anchorMax.y) * h, bottom = (1.0f - button->anchorMin.y) * h;
        EXPECT_FLOAT_EQ(left, screen->closeRect.x) << s.width << " x " << s.height;
        EXPECT_FLOAT_EQ(right, w) << s.width << " x " << s.height;
        EXPECT_FLOAT_EQ(top, 0.0f);
        EXPECT_NEAR(bottom, screen->barRect.height, 1e-3) << "down to the bar's last row, " << s.width << " x " << s.height;
        EXPECT_LT(button->sizeDelta.x, 0.0f);
        EXPECT_EQ(button->sizeDelta.x, button->sizeDelta.y);
        EXPECT_EQ(button->anchoredPosition.x, 0.0f);
        EXPECT_EQ(button->anchoredPosition.y, 0.0f);
        // The product is cut, not rounded: a height of 480 gives 43.2 and so 43.
        EXPECT_EQ(screen->barRect.height, float(int(h * 0.09f))) << "the bar follows the new height";
        EXPECT_EQ(View().margins.top, int32_t(screen->barRect.height)) << "the page starts below the bar";
    }
}

TEST_F(WebPages, ANetworkPageLoadsWithBlanksEscapedThenShows)
{
    Open("https://pages.example/a page/with two blanks");
    const webview::ViewState v = View();
    // Each of the three blanks becomes %20, while the scheme, the dots and the slashes stay as
    // they are. Comparing the whole list also shows that the page was loaded just once.
    EXPECT_EQ(v.loads, (std::vector<std::string>{"https://pages.example/a%20page/with%20two%20blanks"}));
    EXPECT_EQ(v.scripts, (std::vector<std::string>{Kavrim::kWebAfterLoadScript}));
    EXPECT_TRUE(v.visible);
    EXPECT_TRUE(screen->isOpen);
}

TEST_F(WebPages, ARootedOrClimbingLocalAddressOpensNothing)
{
    // The climbing ones are refused wherever the path leaves its start: "help/../../outside.html"
    // goes down one folder and up two. Backslashes count as separators too, and a drive letter, a
    // scheme other than the web's or an empty address is refused as well.
    const char* refused[] = {"/etc/passwd", "\\windows\\page.html", "../outside.html", "help/../../outside.html", "help\\..\\..\\x.html",
                             "..", "C:\\pages\\x.html", "file:///etc/passwd", "javascript:alert(1)", ""};
    for (const char* address : refused)
    {
        // The same screen takes every address without a close between them, so an address that did
        // open would also show in the checks after it.
        Open(address);
        EXPECT_FALSE(screen->isOpen) << address;
        EXPECT_TRUE(View().loads.empty()) << address;
    }
    // Only a path part that is exactly ".." climbs; two dots inside a longer name are part of the
    // name.
    EXPECT_TRUE(Kavrim::IsOpenableAddress("help/a..b/page..html"));
}

TEST_F(WebPages, AShippedPageIsCopiedOutAndOpenedAsALocalFile)
{
    fs::create_directories(fs::path(g_StreamingAssets) / "help");
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the screen copies it.
    std::ofstream(fs::path(g_StreamingAssets) / "help" / "first steps.html") << "<p>hello</p>";
    Open("help/first steps.html");
    const fs::path copy = fs::path(platform.persistentDataPath) / "help" / "first steps.html";
    std::ifstream in(copy);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "<p>hello</p>");
    // The copy on disk keeps the blank in its name; only the address is escaped, so it ends in
    // "first%20steps.html".
    EXPECT_EQ(View().loads, (std::vector<std::string>{"file://" + Kavrim::EscapeBlanks(copy.string())}));
    EXPECT_TRUE(View().visible);
}

TEST_F(WebPages, TheLanguageColumnAndItsCountryRefinement)
{
    struct Case
    {
        int32_t language;
        const char* locale;
        int32_t column;
    };
    g_RuntimePlatform = 8; // the phone player, where the country code is read
    // The country refines the column only for some languages. Language 10 moves from 0 to 1, 2 or
    // 8 with GB, AU or CA and stays at 0 for IE or a locale without a country; 22 starts at 1 and
    // moves to 2 with AU; 14 stays at 4 even with CA.
    const Case cases[] = {
        {9, "nl_NL.UTF-8", 7}, {9, "en_US.UTF-8", 7}, {9, "en_GB.UTF-8", 7}, {9, "en_AU.UTF-8", 7}, {9, "fr_CA.UTF-8", 7}, {9, "C", 7},
        {10, "en_US.UTF-8", 0}, {10, "en_GB.UTF-8", 1}, {10, "en_AU.UTF-8", 2}, {10, "en_CA.UTF-8", 8}, {10, "en_IE.UTF-8", 0}, {10, "C", 0},
        {22, "ja_JP.UTF-8", 1}, {22, "en_AU.UTF-8", 2}, {14, "fr_CA.UTF-8", 4}, {15, "de_DE.UTF-8", 5}, {21, "it_IT.UTF-8", 6},
        {34, "es_US.UTF-8", 3},
    };
    for (const Case& c : cases)
    {
        // Named so that it lasts to the end of the loop body; a nameless temporary would be gone
        // before the column is worked out.
        LocaleEnvironment env(c.locale);
        g_SystemLanguage = c.language;
        EXPECT_EQ(Column(), c.column) << c.language << " " << c.locale;
    }
}

TEST_F(WebPages, AddressesComeFromTheTableInTheColumnElseFromDefaults)
{
    EXPECT_EQ(Str(screen->GetFeedAddress()), std::string(Kavrim::kWebFeedPrefix) + "kavrimdemo") << "no table: the default";
    // A row is a name followed by one address for each column from 0, so "news" has columns 0 and
    // 1 and "help" has column 0 only.
    AddTextResource("WebPageAddresses.txt", "news,https://news.example/en,https://news.example/other\nhelp,https://help.example/en\n");
    // Drops the table the screen may already hold, so the next getter reads the resource just
    // added.
    screen->addressTable = nullptr;
    g_SystemLanguage = 22; // column 1
    EXPECT_EQ(Str(screen->BuildNewsEntry()), "https://news.example/other");
    // The screen does not fall back to column 0 of the same row, although the "help" row has an
    // address there.
    EXPECT_EQ(Str(screen->GetPageAddressC()), Kavrim::kWebHelpDefault) << "a row without the column gives the default";
    EXPECT_EQ(Str(screen->BuildPageEntries()), std::string(Kavrim::kWebPagesPrefix) + "kavrimdemo" + Kavrim::kWebPagesSuffix);
}

// Player settings that name no product (or only blanks) leave no empty part in a default address.
TEST_F(WebPages, AnUnnamedProductKeepsTheAppsSlugInTheDefaults)
{
    // The checks in the loop are EXPECTs, so a failed one still lets the test go on to the line
    // that restores the name.
    for (const char* name : {"", "   "})
    {
        g_ProductName = name;
        EXPECT_EQ(Str(screen->BuildNewsEntry()), std::string(Kavrim::kWebNewsPrefix) + "kavrim" + Kavrim::kWebNewsSuffix) << "[" << name << "]";
        EXPECT_EQ(Str(screen->GetFeedAddress()), std::string(Kavrim::kWebFeedPrefix) + "kavrim") << "[" << name << "]";
    }
    g_ProductName = "Kavrim Demo";
}

TEST_F(WebPages, APageListEntrySetsOnlyItsFirstMatchingAddress)
{
    // Names are searched for keywords in a fixed order and the first hit takes the address. "help
    // and promo" therefore fills D and leaves C free for "the help". An entry with no keyword, or
    // with no name at all, sets nothing.
    screen->ApplyPageList(ScriptRuntime::NewString(
        R"([{"name":"help and promo","url":"https://a.example/1"},{"name":"extra contact","url":"https://a.example/2"},)"
        R"({"name":"the help","url":"https://a.example/3"},{"name":"nothing","url":"https://a.example/4"},{"url":"https://a.example/5"}])"));
    EXPECT_EQ(Str(screen->pageAddressD), "https://a.example/1") << "promo goes before help";
    EXPECT_EQ(Str(screen->pageAddressE), "https://a.example/2") << "contact goes before extra";
    EXPECT_EQ(Str(screen->pageAddressC), "https://a.example/3");
    // "extra contact" went to E alone, so F is still empty.
    EXPECT_EQ(Str(screen->pageAddressF), "");
    screen->ApplyPageList(ScriptRuntime::NewString(R"({"name":"promo","url":"https://b.example/"})"));
    EXPECT_EQ(Str(screen->pageAddressD), "https://a.example/1") << "a list that is no array changes nothing";
}

// Damaged page lists and address tables: every address still comes back as
// a text (from the list, the table or the defaults), and nothing raises.
TEST_F(WebPages, DamagedPageListsAndAddressTablesGiveAddressesAndNoFault)
{
    // Two of the addresses are an array and a number even before any damage, so wrong types are
    // met as well as broken syntax.
    const std::string list = R"([{"name":"promo","url":"https://a.example/1"},{"name":"contact","url":"https://a.example/2"},)"
                             R"({"name":"help","url":["x",{"y":2}]},{"name":"extra","url":3.5}])";
    const std::string table = "news,\"https://n.example/en\",https://n.example/1\npages,https://p.example/en\npage_list,https://l.example/\n";
    // Each getter is called through the variant that hands back a raised exception, so one failure
    // names its getter and its text and the others still run.
    auto expectAddresses = [&](const std::string& what) {
        for (const char* getter : {"GetFeedAddress", "BuildNewsEntry", "Refresh", "GetPageAddressC", "GetPageAddressD", "GetPageAddressE", "GetPageAddressF"})
        {
            ScriptRuntime::ExceptionObject* e = CallRaising(AppClass("WebPageScreen"), getter, screen);
            EXPECT_EQ(e, nullptr) << getter << " after " << what;
        }
    };
    // The same screen takes all the texts in turn, so each list is applied over whatever the
    // earlier ones left in the page addresses.
    testsupport::ForEachDamagedText(list, "[]{}\",:0 \\", "VR_WEB_PAGES_FUZZ_RUNS", 300, 70u, [&](const std::string& damaged) {
        EXPECT_EQ(CallRaising(AppClass("WebPageScreen"), "ApplyPageList", screen, {ScriptRuntime::NewString(damaged.c_str())}), nullptr) << damaged;
        expectAddresses(damaged);
    });
    testsupport::ForEachDamagedText(table, ",\"\n\\ ", "VR_WEB_PAGES_FUZZ_RUNS", 300, 71u, [&](const std::string& damaged) {
        AddTextResource("WebPageAddresses.txt", damaged);
        // Without this the getters could go on using the table read for an earlier text, and the
        // damaged one would never be parsed.
        screen->addressTable = nullptr;
        expectAddresses(damaged);
    });
}

// The page list names the pages the app opens: it is fetched over https, or
// over plain http from this machine only.
TEST_F(WebPages, ThePageListIsFetchedOverHttpsOrFromLoopbackOnly)
{
    struct Case
    {
        const char* address;
        bool fetched;
    };
    // As the player starts it: the list comes through the engine's web requests.
    WebRequestModule::Initialize();
    auto* monitor = static_cast<Kavrim::ReachabilityMonitor*>(world.AddComponent(world.NewGameObject("Reachability"), AppClass("ReachabilityMonitor")));
    monitor->isReachable = true;
    // The instance is shared state and this monitor belongs to the test's own world, so it is
    // cleared again at the end of the test.
    Kavrim::ReachabilityMonitor::set_Instance(monitor);
    for (const Case& c : {Case{"http://pages.example/list.json", false}, Case{"ftp://pages.example/list.json", false},
                          Case{"http://127.0.0.1:9/list.json", true}})
    {
        AddTextResource("WebPageAddresses.txt", std::string("page_list,") + c.address + "\n");
        screen->addressTable = nullptr;
        // The call only creates the routine; nothing in it runs until MoveNext.
        ScriptRuntime::Object* routine = Call(AppClass("WebPageScreen"), "FetchPageList", screen);
        const ScriptRuntime::Method* next = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(routine), "MoveNext", 0);
        // Only the first step is taken. True means the routine paused to wait for its request,
        // false that it ended without one, so nothing has to answer on the loopback address.
        EXPECT_EQ(ScriptRuntime::CallDirect<bool>(next, routine), c.fetched) << c.address;
    }
    Kavrim::ReachabilityMonitor::set_Instance(nullptr);
}

TEST_F(WebPages, TheBarsButtonsFollowTheHistoryAndCloseEndsThePage)
{
    world.screenHeight = 1000;
    Open("https://pages.example/one");
    // Kept because closing replaces the screen's view, and the old one is looked up at the end.
    const int32_t id = screen->webView->viewId;
    // Loaded straight on the layer to give the view a second history entry; with one page back
    // would have nowhere to go.
    webview::LoadURL(id, "https://pages.example/two");
    // One draw is one GUI pass. The list is emptied first, and a button set as pressed takes
    // effect within that pass.
    auto draw = [&] {
        g_Gui.clear();
        Call(AppClass("WebPageScreen"), "OnGUI", screen);
    };
    const float back = 800 - 3 * 112, forward = 800 - 2 * 112, close = 800 - 112;
    // This host's web views show no page: while it loads, the page's place
    // says so, and the bar shows no loading label that would never end.
    auto labels = [&] {
        std::vector<GuiCall> found;
        for (const GuiCall& c : g_Gui)
            if (c.what == "label" && !c.text.empty()) found.push_back(c);
        return found;
    };
    draw();
    // An ASSERT, since the next checks index the first label and would read past the end of an
    // empty list.
    ASSERT_EQ(labels().size(), 1u);
    EXPECT_EQ(labels()[0].text, Str(Kavrim::Localization::Get(ScriptRuntime::InternString(Kavrim::kWebUnavailableKey))));
    EXPECT_EQ(labels()[0].y, screen->barRect.height) << "under the bar";
    // A button that was not drawn at this x counts as disabled.
    auto enabledAt = [&](float x) {
        for (const GuiCall& c : g_Gui)
            if (c.what == "button" && c.x == x) return c.enabled;
        return false;
    };
    EXPECT_TRUE(enabledAt(back));
    EXPECT_FALSE(enabledAt(forward));
    g_PressAtX = back;
    draw();
    // The one press used up the only step back, and the page it left is now the step forward.
    EXPECT_FALSE(webview::CanGoBack(id));
    EXPECT_TRUE(webview::CanGoForward(id));

    webview::RaisePageLoaded(id, "https://pages.example/one");
    draw();
    EXPECT_TRUE(labels().empty()) << "a page the layer shows needs no notice";
    g_PressAtX = close;
    draw();
    EXPECT_FALSE(screen->isOpen);
    // Holds whether the layer has dropped the old view or only hidden it.
    EXPECT_FALSE(webview::View(id).value_or(webview::ViewState{}).visible);
    EXPECT_NE(screen->webView->viewId, id) << "a fresh web view is ready at once";
    g_Gui.clear();
    Call(AppClass("WebPageScreen"), "OnGUI", screen);
    EXPECT_TRUE(g_Gui.empty()) << "no bar without a page";
}

TEST_F(WebPages, ThePagesCallbacksReachThePageEventAndShowTheView)
{
    Open("https://pages.example/");
    // Delivers what the opening itself raised before the hook is in place, so the list holds only
    // the message sent below.
    DeliverNativeToScriptMessages();
    std::vector<std::string> delivered;
    // The lambda captures nothing, as the hook takes a plain function; the list reaches it through
    // the second argument. Each message is written as object.method:argument.
    SetNativeToScriptDeliveryHook(
        [](const NativeToScriptMessage& m, void* self) {
            static_cast<std::vector<std::string>*>(self)->push_back(std::string(m.objectName.c_str()) + "." + m.methodName.c_str() + ":" +
                                                                     m.argument.text.c_str());
            return kSendMessageDelivered;
        },
        &delivered);
    // Hidden on purpose, so that the last check can only pass if the callback showed the view
    // again.
    webview::SetVisibility(screen->webView->viewId, false);
    ASSERT_TRUE(webview::RaisePageMessage(screen->webView->viewId, "hello"));
    DeliverNativeToScriptMessages();
    // The hook holds a pointer to a local list and TearDown delivers messages once more, so it has
    // to go before the test ends.
    SetNativeToScriptDeliveryHook(nullptr, nullptr);
    EXPECT_EQ(delivered, (std::vector<std::string>{View().hostObject + ".OnPageMessage:hello"}));
    EXPECT_EQ(View().hostObject, ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(screenObject->script))) << "the screen's own object hosts the view";
    ScriptRuntime::String* text = ScriptRuntime::NewString("hello");
    // The hook only recorded the message, so the callback is called here by hand.
    Call(AppClass("PageWebView"), "OnPageMessage", screen->webView, {text});
    EXPECT_TRUE(View().visible) << "a callback while the page is open shows the view";
}

// The title screen's back key with the web panel open closes the page (and
// so the panel), not the app; opening the news hides the title's banner.
TEST_F(WebPages, BackOnTheTitleWithTheWebPanelOpenClosesThePage)
{
    EngineDouble::GameObjectRecord* titleObject = world.NewGameObject("Title");
    auto* title = static_cast<Kavrim::TitleScreen*>(world.AddComponent(titleObject, AppClass("TitleScreen")));
    EngineDouble::GameObjectRecord* panel = world.NewGameObject("WebPanel", titleObject);
    title->webPanel = static_cast<VororEngine::GameObject*>(panel->script);
    title->webPages = screen;
    title->bannerShowing = true;

    ScriptRuntime::String* a = ScriptRuntime::NewString("https://news.example/");
    ScriptRuntime::Object* rect = nullptr;
    // The fixture's Open passes false for hide, so this test makes the call itself with it set to
    // true.
    bool bar = true, hide = true, unused = true;
    ScriptRuntime::Class* titleClass = AppClass("TitleScreen");
    // Bound to the title's own closing method, which is how the end of the page reaches the panel.
    ScriptRuntime::DelegateObject* closed = ScriptRuntime::NewDelegate(ScriptRuntime::FindClassByTypeName(titleClass, "System.Action"), title,
                                                                       ScriptRuntime::FindMethod(titleClass, "OnWebClosed", 0));
    Call(AppClass("WebPageScreen"), "Open", screen, {a, rect, &bar, &hide, &unused, closed});
    RunFrames(1);
    EXPECT_FALSE(title->bannerShowing) << "opening with the banner flag hides the title's banner";
    ASSERT_TRUE(screen->isOpen);
    // Read while the page is open; after the close the screen's view has another id.
    const int32_t id = screen->webView->viewId;

    Call(titleClass, "OnBack", title);
    EXPECT_FALSE(screen->isOpen);
    EXPECT_FALSE(panel->active) << "the page's closing callback put the panel away";
    EXPECT_FALSE(webview::View(id).value_or(webview::ViewState{}).visible);
}
} // namespace web_page_tests
} // namespace
