// The web-view layer: back and forward through a view's history, a load
// dropping the pages ahead, every query false for a view that is gone, the
// page's callbacks delivered to the hosting object by name, and a view's page
// of the engine (a double here): made only once a page is asked for, sized
// to the screen less the margins, given the pointer only inside it and only
// while the view shows, its events as the view's callbacks, gone with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/ScriptMessages/NativeToScriptMessage.h"
#include "shims/PageEngine/PageEngine.h"
#include "shims/ServiceLayer/WebView.h"

namespace
{
class WebViewLayer : public ::testing::Test
{
protected:
    // The record alone unless a test installs an engine.
    void SetUp() override
    {
        // Views left by an earlier test go first; then the absent engine leaves the history kept
        // by the layer itself to answer.
        webview::Clear();
        pageengine::SetEngine(&pageengine::AbsentEngine());
    }
    void TearDown() override
    {
        // The hook goes first because it points at a vector local to the test body, which is gone
        // by now. Delivering with no hook then empties the queue, so leftover messages cannot
        // reach the next test.
        SetNativeToScriptDeliveryHook(nullptr, nullptr);
        DeliverNativeToScriptMessages();
        webview::Clear();
        pageengine::SetEngine(nullptr);
    }
};

// An engine whose pages keep what they were told, as text.
struct PageDouble final : pageengine::Page
{
    // Borrowed from the EngineDouble, which must therefore outlive its pages, since the destructor
    // below still writes here.
    std::vector<std::string>* told;
    pageengine::Listener listener;
    void Say(const std::string& what) { told->push_back(what); }
    void Load(const std::string& address) override { Say("load " + address); }
    void Evaluate(const std::string& script) override { Say("script " + script); }
    void GoBack() override { Say("back"); }
    void GoForward() override { Say("forward"); }
    void Resize(int32_t w, int32_t h) override { Say("size " + std::to_string(w) + "x" + std::to_string(h)); }
    void PointerMotion(int32_t x, int32_t y) override { Say("move " + std::to_string(x) + "," + std::to_string(y)); }
    void PointerButton(int32_t x, int32_t y, uint32_t b, bool down) override
    {
        Say(std::string(down ? "press " : "release ") + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y));
    }
    void Scroll(int32_t x, int32_t y, int32_t steps) override { Say("wheel " + std::to_string(steps) + " " + std::to_string(x) + "," + std::to_string(y)); }
    void Key(uint32_t keysym, bool down, uint32_t) override { Say(std::string(down ? "key " : "keyup ") + std::to_string(keysym)); }
    bool IsLoading() const override { return false; }
    // A fixed answer that differs from what the view's own history would give after a single load,
    // so the test can tell which of the two replied.
    bool CanGoBack() const override { return true; }
    bool CanGoForward() const override { return false; }
    bool TakeFrame(pageengine::Frame&) const override { return false; }
    // Leaves a last entry, which lets a test check both that the page was destroyed and when.
    ~PageDouble() override { told->push_back("gone"); }
};

// Logs pages as they are made and shares its log with them, so creation, input and destruction
// appear in one sequence.
struct EngineDouble final : pageengine::Engine
{
    std::vector<std::string> told;
    pageengine::Listener listener;
    std::unique_ptr<pageengine::Page> CreatePage(int32_t w, int32_t h, pageengine::Listener l) override
    {
        told.push_back("page " + std::to_string(w) + "x" + std::to_string(h));
        // Kept in the engine rather than in the page, so a test can still raise events after the
        // page is destroyed.
        listener = l;
        auto page = std::make_unique<PageDouble>();
        page->told = &told;
        return page;
    }
};

TEST_F(WebViewLayer, AViewsPageIsMadeForALoadSizedLessTheMarginsAndTakesInputOnlyInsideWhileShown)
{
    EngineDouble engine;
    pageengine::SetEngine(&engine);
    std::vector<std::string> delivered;
    // The hook is a plain function with a context pointer, so the lambda captures nothing and
    // reaches the vector through self.
    SetNativeToScriptDeliveryHook(
        [](const NativeToScriptMessage& m, void* self) {
            static_cast<std::vector<std::string>*>(self)->push_back(std::string(m.methodName.c_str()) + "(" + m.argument.text.c_str() + ")");
            return kSendMessageDelivered;
        },
        &delivered);
    const int32_t v = webview::Create("WebPages", false, true);
    webview::SetScreenSize(v, 640, 480);
    // The second margin is the top one: 43 rows are taken from the height, leaving 480 - 43 = 437,
    // and the same 43 is taken from pointer rows.
    webview::SetMargins(v, {0, 43, 0, 0});
    EXPECT_TRUE(engine.told.empty()) << "no page before one is asked for";
    EXPECT_FALSE(webview::DrawsPages(v));
    // The first load makes the page, so the log starts with its size and then the address.
    webview::LoadURL(v, "http://127.0.0.1:1/news.html");
    EXPECT_TRUE(webview::DrawsPages(v));
    EXPECT_TRUE(webview::CanGoBack(v)) << "the page's own history answers";
    // Hidden, the page takes nothing.
    webview::PointerMotion(v, 100, 100);
    // A false result says that the page did not take the press. The expected log has no entry for
    // it, nor for the motion before it.
    EXPECT_FALSE(webview::PointerButton(v, 100, 100, 1, true));
    webview::SetVisibility(v, true);
    webview::PointerMotion(v, 100, 20); // on the bar
    // Row 20 lies above the page, which starts at row 43, so this press is refused although the
    // view now shows.
    EXPECT_FALSE(webview::PointerButton(v, 100, 20, 1, true));
    // Row 143 becomes 143 - 43 = 100 in the page's own coordinates.
    EXPECT_TRUE(webview::PointerButton(v, 100, 143, 1, true));
    // The release follows the press even outside the page, otherwise the page would think the
    // button still held. Its row is 20 - 43 = -23.
    EXPECT_TRUE(webview::PointerButton(v, 100, 20, 1, false)) << "a release on the bar ends the press the page saw";
    // Row 470 is passed on as 470 - 43 = 427.
    webview::Scroll(v, 10, 470, 1);
    webview::Key(v, 'a', true, 0);
    webview::EvaluateJS(v, "1;");
    webview::GoBack(v);
    // A new screen size resizes the living page with the margins still applied: 600 - 43 = 557.
    webview::SetScreenSize(v, 800, 600);
    // Events raised while the view exists are queued under its object's name and survive the
    // Destroy below; the one raised after it must leave no message.
    engine.listener(pageengine::PageEvent::Failed, "refused");
    engine.listener(pageengine::PageEvent::Message, "hi");
    webview::Destroy(v);
    engine.listener(pageengine::PageEvent::Loaded, "too late");
    DeliverNativeToScriptMessages();
    // Compared as a whole, so an extra entry fails as surely as a missing one, and "gone" must
    // come last.
    EXPECT_EQ(engine.told, (std::vector<std::string>{"page 640x437", "load http://127.0.0.1:1/news.html", "press 1 100,100",
                                                     "release 1 100,-23", "wheel 1 10,427", "key 97", "script 1;", "back",
                                                     "size 800x557", "gone"}));
    EXPECT_EQ(delivered, (std::vector<std::string>{"OnPageError(refused)", "OnPageMessage(hi)"}));
}

TEST_F(WebViewLayer, BackAndForwardWalkTheHistoryAndALoadDropsThePagesAhead)
{
    const int32_t v = webview::Create("Pages", false, true);
    EXPECT_FALSE(webview::CanGoBack(v));
    // Three loads leave the view on the last page, with two behind it and none ahead.
    for (const char* page : {"https://a.example/1", "https://a.example/2", "https://a.example/3"}) webview::LoadURL(v, page);
    EXPECT_TRUE(webview::CanGoBack(v));
    EXPECT_FALSE(webview::CanGoForward(v));
    webview::GoBack(v);
    webview::GoBack(v);
    // A step back past the start must change nothing. If it were remembered, the single forward
    // step below would not land on the second page.
    webview::GoBack(v); // at the first page already
    EXPECT_FALSE(webview::CanGoBack(v));
    EXPECT_TRUE(webview::CanGoForward(v));
    webview::GoForward(v);
    // Loaded from the second page, so the third is dropped and the fourth takes its place.
    webview::LoadURL(v, "https://a.example/4");
    const webview::ViewState s = webview::View(v).value();
    EXPECT_EQ(s.history, (std::vector<std::string>{"https://a.example/1", "https://a.example/2", "https://a.example/4"}));
    EXPECT_FALSE(webview::CanGoForward(v));
    // Three loads and one more: steps through the history do not count as loads, and the dropped
    // page's load stays on record.
    EXPECT_EQ(s.loads.size(), 4u);
}

TEST_F(WebViewLayer, AViewThatIsGoneAnswersFalseAndRecordsNothing)
{
    const int32_t v = webview::Create("Pages", false, true);
    webview::LoadURL(v, "https://a.example/1");
    webview::LoadURL(v, "https://a.example/2");
    webview::Destroy(v);
    // Taken after Destroy, so whatever Destroy itself records is not mistaken for a later call's
    // entry.
    const size_t recorded = webview::Recorded().size();
    webview::SetVisibility(v, true);
    webview::GoBack(v);
    EXPECT_FALSE(webview::IsLoading(v));
    EXPECT_FALSE(webview::CanGoBack(v));
    // Raising a callback is refused as well, so a late page event finds no object to call.
    EXPECT_FALSE(webview::RaisePageLoaded(v, "https://a.example/2"));
    EXPECT_FALSE(webview::View(v).has_value());
    EXPECT_EQ(webview::Recorded().size(), recorded);
    EXPECT_FALSE(webview::CanGoBack(0)) << "0 names no view";
}

TEST_F(WebViewLayer, ThePagesCallbacksReachTheHostingObjectAndEndTheLoading)
{
    std::vector<std::string> delivered;
    SetNativeToScriptDeliveryHook(
        [](const NativeToScriptMessage& m, void* self) {
            // Object name, method and argument are joined, so the comparison below checks the
            // addressee as well as the callback.
            static_cast<std::vector<std::string>*>(self)->push_back(std::string(m.objectName.c_str()) + "." + m.methodName.c_str() + "(" +
                                                                     m.argument.text.c_str() + ")");
            return kSendMessageDelivered;
        },
        &delivered);
    const int32_t v = webview::Create("WebPages", false, true);
    webview::LoadURL(v, "https://a.example/");
    EXPECT_TRUE(webview::IsLoading(v));
    ASSERT_TRUE(webview::RaisePageMessage(v, "ready"));
    EXPECT_TRUE(webview::IsLoading(v)) << "a page message does not end the load";
    ASSERT_TRUE(webview::RaisePageLoaded(v, "https://a.example/"));
    EXPECT_FALSE(webview::IsLoading(v));
    // Starts loading afresh, so the error is shown to end a load by itself and not to profit from
    // the success before it.
    webview::LoadURL(v, "https://a.example/broken");
    ASSERT_TRUE(webview::RaisePageError(v, "404"));
    EXPECT_FALSE(webview::IsLoading(v));
    // The raised callbacks wait in the queue until this call, and they come out in the order they
    // were raised.
    DeliverNativeToScriptMessages();
    EXPECT_EQ(delivered, (std::vector<std::string>{"WebPages.OnPageMessage(ready)", "WebPages.OnPageLoaded(https://a.example/)",
                                                   "WebPages.OnPageError(404)"}));
}
} // namespace
