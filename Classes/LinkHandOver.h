#pragma once

// Links opened while the application already runs: one running player per
// home and application data listens on a local socket (an abstract Unix
// socket named after the home's configuration folder and the data folder,
// open to the same user only); a later start with a link hands the link to it
// and ends instead of starting a second player, and one without says so and ends. Links come from other
// programs: only a bounded, printable "scheme:..." text is taken, and it
// is handed on as text, never used as a path or a command. Main thread only.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// The most bytes a link may have.
inline constexpr size_t kMaxHandedLinkLength = 512;
// A peer's whole line must come within this long of its connection.
inline constexpr std::chrono::milliseconds kHandedLineDeadline{2000};
// The most peers held at once, and taken in by one frame; past it the oldest goes.
inline constexpr size_t kMaxHeldLinkPeers = 8;
// Listen's reason when the name is taken.
inline constexpr const char* kAnotherPlayerRuns = "another player of this home runs";
// How long a later start waits for the running player to take its link.
inline constexpr std::chrono::milliseconds kHandOverWait{5000};

// 1 to kMaxHandedLinkLength bytes of printable characters without blanks
// (UTF-8: a link typed or pasted raw may hold signs past ASCII) that starts
// with a scheme and its colon ("kavrim:", a letter first).
bool IsHandableLink(std::string_view link);

// The socket's name for the home (XDG_CONFIG_HOME, else HOME/.config), where
// the preferences and saves are: every build of the player started in that
// home, from any folder, finds the same name.
std::string LinkHandOverName();

class LinkHandOver
{
public:
    ~LinkHandOver();
    // Becomes the running player that links are handed to; false with the
    // reason when another one listens already (or the socket cannot be made).
    bool Listen(const std::string& name, std::string* error);
    // Hands `link` to the player listening under `name`; true once it took it
    // within `wait`. `listening` tells whether any player listens there.
    static bool HandOver(const std::string& name, const std::string& link, std::string* error, bool* listening = nullptr,
                         std::chrono::milliseconds wait = kHandOverWait);
    // Whether a player listens under `name` (it hears a peer that says nothing and goes).
    static bool Listens(const std::string& name);
    // The links whose lines are complete, without waiting for any: each peer
    // is read as far as it has written; one whose line is not whole by its
    // deadline, of another user, or whose text is no link is refused.
    std::vector<std::string> Take() { return Take(std::chrono::steady_clock::now()); }
    std::vector<std::string> Take(std::chrono::steady_clock::time_point now);
    // The peers whose lines are still on their way.
    size_t HeldPeers() const { return m_Peers.size(); }

private:
    struct Peer
    {
        int fd;
        std::string line;
        std::chrono::steady_clock::time_point deadline;
    };
    // True once the peer is done with: answered, refused or gone.
    bool Read(Peer& peer, std::vector<std::string>& links);

    int m_Socket = -1;
    std::vector<Peer> m_Peers;
};
