// The web-view layer: back and forward through a view's history, a load
// dropping the pages ahead, every query false for a view that is gone, and
// the page's callbacks delivered to the hosting object by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/ScriptMessages/NativeToScriptMessage.h"
#include "shims/ServiceLayer/WebView.h"

namespace
{
class WebViewLayer : public ::testing::Test
{
protected:
    void SetUp() override { webview::Clear(); }
    void TearDown() override
    {
        SetNativeToScriptDeliveryHook(nullptr, nullptr);
        DeliverNativeToScriptMessages();
        webview::Clear();
    }
};

TEST_F(WebViewLayer, BackAndForwardWalkTheHistoryAndALoadDropsThePagesAhead)
{
    const int32_t v = webview::Create("Pages", false, true);
    EXPECT_FALSE(webview::CanGoBack(v));
    for (const char* page : {"https://a.example/1", "https://a.example/2", "https://a.example/3"}) webview::LoadURL(v, page);
    EXPECT_TRUE(webview::CanGoBack(v));
    EXPECT_FALSE(webview::CanGoForward(v));
    webview::GoBack(v);
    webview::GoBack(v);
    webview::GoBack(v); // at the first page already
    EXPECT_FALSE(webview::CanGoBack(v));
    EXPECT_TRUE(webview::CanGoForward(v));
    webview::GoForward(v);
    webview::LoadURL(v, "https://a.example/4");
    const webview::ViewState s = webview::View(v).value();
    EXPECT_EQ(s.history, (std::vector<std::string>{"https://a.example/1", "https://a.example/2", "https://a.example/4"}));
    EXPECT_FALSE(webview::CanGoForward(v));
    EXPECT_EQ(s.loads.size(), 4u);
}

TEST_F(WebViewLayer, AViewThatIsGoneAnswersFalseAndRecordsNothing)
{
    const int32_t v = webview::Create("Pages", false, true);
    webview::LoadURL(v, "https://a.example/1");
    webview::LoadURL(v, "https://a.example/2");
    webview::Destroy(v);
    const size_t recorded = webview::Recorded().size();
    webview::SetVisibility(v, true);
    webview::GoBack(v);
    EXPECT_FALSE(webview::IsLoading(v));
    EXPECT_FALSE(webview::CanGoBack(v));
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
    webview::LoadURL(v, "https://a.example/broken");
    ASSERT_TRUE(webview::RaisePageError(v, "404"));
    EXPECT_FALSE(webview::IsLoading(v));
    DeliverNativeToScriptMessages();
    EXPECT_EQ(delivered, (std::vector<std::string>{"WebPages.OnPageMessage(ready)", "WebPages.OnPageLoaded(https://a.example/)",
                                                   "WebPages.OnPageError(404)"}));
}
} // namespace
