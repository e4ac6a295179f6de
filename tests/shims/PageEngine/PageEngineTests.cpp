// The product's page engine on pages written for each test: the page's own
// colours in its picture (rows from the bottom), a click on a link loading
// the next page and back returning, keys typed into a field reaching the
// page's script, and a server that is down answered with the error page.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "shims/PageEngine/PageEngine.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoopbackPort.h"

namespace
{
namespace page_engine_tests
{
namespace fs = std::filesystem;
using pageengine::PageEvent;
// The height is twice the 120 pixel bands that Coloured draws, so its two colours fill the
// picture.
constexpr int32_t kWidth = 320, kHeight = 240;

struct Rgb
{
    int r, g, b;
};

// What the listener heard, from the engine's thread.
struct Heard
{
    std::mutex mutex;
    std::vector<std::pair<PageEvent, std::string>> events;
    bool Has(PageEvent event, const std::string& part)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& [e, text] : events)
            if (e == event && text.find(part) != std::string::npos) return true;
        return false;
    }
};

class PageEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's folder.
        folder = fs::temp_directory_path() / ("page-engine-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        // The listener holds a pointer to this fixture, so the page must not outlive it.
        page = pageengine::GetEngine().CreatePage(kWidth, kHeight, [this](PageEvent e, const std::string& text) {
            std::lock_guard<std::mutex> lock(heard.mutex);
            heard.events.emplace_back(e, text);
        });
        ASSERT_NE(page, nullptr) << "the page engine does not start here";
    }
    void TearDown() override
    {
        // The page goes first: its listener writes into heard, and its files are in the folder
        // removed next.
        page.reset();
        // With an error code, a failed removal is ignored instead of throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::string Write(const std::string& name, const std::string& html)
    {
        // The unnamed stream is destroyed at the end of this statement, so the file is written and
        // closed before its address can be loaded.
        std::ofstream(folder / name) << html;
        return "file://" + (folder / name).string();
    }
    // The page's pixel at (x, y) from its top left, in the newest picture.
    Rgb At(int32_t x, int32_t y)
    {
        page->TakeFrame(frame);
        // Until a picture of the right size has come, -1 is returned for each channel. The colours
        // asked for in these tests all have a channel at 255, which -1 cannot match, so polling
        // goes on.
        if (frame.width != kWidth || frame.height != kHeight) return {-1, -1, -1};
        // Rows are stored bottom first, four bytes to a pixel. For (160, 20) the row is 240 - 1 -
        // 20 = 219 and the offset (219 * 320 + 160) * 4 = 280960.
        const uint8_t* p = frame.rgba.data() + (size_t(frame.height - 1 - y) * size_t(frame.width) + size_t(x)) * 4;
        return {p[0], p[1], p[2]};
    }
    bool Shows(int32_t x, int32_t y, Rgb want)
    {
        // Drawing happens in the engine's own time, so the pixel is read again until it matches.
        // Each channel may be off by up to 7.
        return testsupport::Eventually([&] {
            const Rgb got = At(x, y);
            return std::abs(got.r - want.r) < 8 && std::abs(got.g - want.g) < 8 && std::abs(got.b - want.b) < 8;
        });
    }
    // Any pixel of the picture near that colour.
    bool ShowsSomewhere(Rgb want)
    {
        return testsupport::Eventually([&] {
            // Called only to bring frame up to date; the pixel it returns is not used.
            At(0, 0);
            // Written as i + 3 < size so that an empty picture ends the loop at once. For a wanted
            // red of 255 a pixel passes from 216 up, with green and blue under 60, which leaves
            // room for the smoothed edges of letters.
            for (size_t i = 0; i + 3 < frame.rgba.size(); i += 4)
                if (std::abs(frame.rgba[i] - want.r) < 40 && frame.rgba[i + 1] < 60 && frame.rgba[i + 2] < 60) return true;
            return false;
        });
    }

    fs::path folder;
    Heard heard;
    std::unique_ptr<pageengine::Page> page;
    pageengine::Frame frame;
};

std::string Coloured(const std::string& top, const std::string& bottom, const std::string& extra = "")
{
    // The zero margin puts the first band at the very top left; a browser's default margin would
    // shift both bands.
    return "<html><body style='margin:0'><div style='height:120px;background:" + top + "'></div><div style='height:120px;background:" +
           bottom + "'></div>" + extra + "</body></html>";
}

TEST_F(PageEngine, APageDrawsItsOwnColoursTopFirst)
{
    const std::string address = Write("a.html", Coloured("#ff0000", "#0000ff"));
    page->Load(address);
    // Rows 20 and 220 lie well inside the upper and lower band. A picture read upside down would
    // swap the two colours.
    EXPECT_TRUE(Shows(160, 20, {255, 0, 0}));
    EXPECT_TRUE(Shows(160, 220, {0, 0, 255}));
    EXPECT_TRUE(testsupport::Eventually([&] { return heard.Has(PageEvent::Loaded, "a.html"); }));
    EXPECT_TRUE(testsupport::Eventually([&] { return !page->IsLoading(); }));
    EXPECT_FALSE(page->CanGoBack());
}

TEST_F(PageEngine, AClickFollowsALinkAndBackReturns)
{
    // Written before the first page is loaded, and into the same folder, because the link names
    // b.html relative to its own page.
    const std::string second = Write("b.html", Coloured("#00ff00", "#00ff00"));
    const std::string first = Write("a.html", "<html><body style='margin:0'><a href='b.html' style='display:block;height:240px;"
                                              "background:#ff0000'></a></body></html>");
    page->Load(first);
    // The link fills the whole page, so once red shows at this point a click there is sure to hit
    // it. Clicking before the page is drawn could miss.
    ASSERT_TRUE(Shows(100, 100, {255, 0, 0}));
    page->PointerMotion(100, 100);
    page->PointerButton(100, 100, 1, true);
    page->PointerButton(100, 100, 1, false);
    EXPECT_TRUE(Shows(100, 100, {0, 255, 0}));
    // Going back needs a finished load and an entry in the history, so both are awaited first.
    EXPECT_TRUE(testsupport::Eventually([&] { return heard.Has(PageEvent::Loaded, "b.html") && page->CanGoBack(); }));
    page->GoBack();
    EXPECT_TRUE(Shows(100, 100, {255, 0, 0}));
    EXPECT_TRUE(testsupport::Eventually([&] { return page->CanGoForward(); }));
}

TEST_F(PageEngine, KeysReachAFieldAndThePagesScriptAnswers)
{
    // The field posts its text to the app on every key.
    const std::string address =
        Write("k.html", "<html><body><input id='f' autofocus oninput='window.webkit.messageHandlers.app.postMessage(this.value)'></body></html>");
    page->Load(address);
    // The field has to exist before the script below can focus it, and keys sent without focus
    // would not reach it.
    ASSERT_TRUE(testsupport::Eventually([&] { return heard.Has(PageEvent::Loaded, "k.html"); }));
    page->Evaluate("document.getElementById('f').focus();");
    for (uint32_t key : {uint32_t('h'), uint32_t('I')})
    {
        // The capital is sent as its own key code together with the shift modifier, on press and
        // release alike.
        const uint32_t modifiers = key == 'I' ? uint32_t(pageengine::kModShift) : 0u;
        page->Key(key, true, modifiers);
        page->Key(key, false, modifiers);
    }
    // The field posts its whole text each time, so h arrives first and hI only after both keys
    // have worked.
    EXPECT_TRUE(testsupport::Eventually([&] { return heard.Has(PageEvent::Message, "hI"); }));
}

TEST_F(PageEngine, AServerThatIsDownShowsTheErrorPage)
{
    const testsupport::RefusingLoopbackPort port;
    ASSERT_NE(port.Port(), 0);
    page->Load("http://127.0.0.1:" + std::to_string(port.Port()) + "/news.html");
    EXPECT_TRUE(testsupport::Eventually([&] { return heard.Has(PageEvent::Failed, ""); }));
    // The error page's red text.
    EXPECT_TRUE(ShowsSomewhere({255, 0, 0}));
    EXPECT_TRUE(testsupport::Eventually([&] { return !page->IsLoading(); }));
}
} // namespace page_engine_tests
} // namespace
