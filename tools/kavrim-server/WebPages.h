#pragma once

// The app's web pages as the reference service serves them: the news page
// the title screen opens (and an older one its link leads to, for the page's
// history), the help, promotion, contact and pages pages, and the page list
// naming where the app finds them, and the start-up notice. Addresses in the list start at `base`,
// the service's own address.

#include <string>
#include <vector>

namespace KavrimServer
{
struct WebPage
{
    std::string path; // under the service, e.g. "/pages/news.html"
    std::string type; // the answer's content type
    std::string body;
};

// The start-up notice's page holds `notice`, the text the service tells the
// app as it starts (empty: none).
std::vector<WebPage> WebPages(const std::string& base, const std::string& notice = "");
} // namespace KavrimServer
