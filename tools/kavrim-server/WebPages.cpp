/*
 * Builds the service's small web pages, the page list and the notice in memory, each with its
 * path, content type and body. Page gives the HTML ones a common frame, and WebPages makes the
 * whole table anew on every call. The web service calls it once with an empty base to register the
 * paths, then again for each request with the real address, so the paths must not depend on the
 * arguments.
 */
#include "tools/kavrim-server/WebPages.h"

namespace KavrimServer
{
namespace
{
// One plain page: a heading on a coloured band, some text, links.
std::string Page(const std::string& title, const std::string& band, const std::string& body)
{
    // The three texts go in unescaped: title and body must already be valid HTML, and band a CSS
    // colour.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title><style>body{margin:0;font-family:sans-serif;background:#ffffff;color:#202020}"
           "header{background:" +
           band +
           ";color:#ffffff;padding:24px 32px;font-size:32px;font-weight:bold}"
           "main{padding:16px 32px;font-size:20px;line-height:1.5}a{color:#1040c0}</style></head><body><header>" +
           title + "</header><main>" + body + "</main></body></html>";
}
} // namespace

std::vector<WebPage> WebPages(const std::string& base, const std::string& notice)
{
    constexpr const char* kHtml = "text/html; charset=utf-8";
    // The base is joined as it is and must not end in a slash: "x/" would give
    // "x//pages/help.html".
    const std::string list = "[{\"name\":\"help\",\"url\":\"" + base + "/pages/help.html\"}," + "{\"name\":\"promo\",\"url\":\"" + base +
                             "/pages/promo.html\"}," + "{\"name\":\"contact\",\"url\":\"" + base + "/pages/contact.html\"}]";
    // Links between pages are relative, so they work under any base.
    return {
        {"/pages/news.html", kHtml,
         Page("News", "#c02020",
              "<p>The reference service's news: nothing new today.</p>"
              "<p id=\"older\"><a href=\"news-older.html\" style=\"display:block;background:#20a040;color:#ffffff;padding:24px;"
              "font-size:28px;text-decoration:none\">Older news</a></p>"
              // Long enough to scroll.
              "<p style=\"margin-top:1200px\">The end of the news.</p>")},
        {"/pages/news-older.html", kHtml, Page("Older news", "#2040c0", "<p>Nothing happened before either.</p>")},
        {"/pages/help.html", kHtml, Page("Help", "#806000", "<p>Press Escape or the X to close a page.</p>")},
        {"/pages/index.html", kHtml,
         Page("Pages", "#600080", "<p><a href=\"news.html\">News</a></p><p><a href=\"help.html\">Help</a></p>")},
        {"/pages/promo.html", kHtml, Page("More games", "#008080", "<p>No other games yet.</p>")},
        {"/pages/contact.html", kHtml, Page("Contact", "#404040", "<p>Write to the service's keeper.</p>")},
        {"/pages/list", "application/json", list},
        {"/pages/notice.txt", "text/plain; charset=utf-8", notice},
    };
}
} // namespace KavrimServer
