#pragma once

// Links opened while the application already runs: one running player per
// home and application data listens on a local socket (an abstract Unix
// socket named after the home's configuration folder and the data folder,
// open to the same user only); a later start with a link hands the link to it
// and ends instead of starting a second player. Links come from other
// programs: only a bounded, printable "scheme://..." text is taken, and it
// is handed on as text, never used as a path or a command. Main thread only.

#include <string>
#include <string_view>
#include <vector>

// The most bytes a link may have.
inline constexpr size_t kMaxHandedLinkLength = 512;

// 1 to kMaxHandedLinkLength printable ASCII characters without blanks, with
// a scheme ("://" after at least one character).
bool IsHandableLink(std::string_view link);

// The socket's name for the home (XDG_CONFIG_HOME, else HOME/.config) and
// the application's data folder.
std::string LinkHandOverName(const std::string& dataFolder);

class LinkHandOver
{
public:
    ~LinkHandOver();
    // Becomes the running player that links are handed to; false with the
    // reason when another one listens already (or the socket cannot be made).
    bool Listen(const std::string& name, std::string* error);
    // Hands `link` to the player listening under `name`; true once it took it.
    static bool HandOver(const std::string& name, const std::string& link, std::string* error);
    // The links handed over since the last call, without waiting for any;
    // a peer of another user or a text that is no link is refused.
    std::vector<std::string> Take();

private:
    int m_Socket = -1;
};
