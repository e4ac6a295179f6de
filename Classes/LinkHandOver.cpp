/*
 * A later start sends one link as a line over an abstract Unix socket, and the running player
 * collects it and answers with a short line. LinkHandOverName hashes the home's configuration
 * folder into the socket's name, so both sides arrive at the same one. HandOver may wait, with one
 * deadline for all its steps; Take only accepts peers, reads what has come and closes those that
 * are finished. IsHandableLink is applied on both sides, before sending and after receiving. A
 * refused peer gets no answer, just a closed connection. Until Listen has succeeded, Take returns
 * nothing.
 */
#include "Classes/LinkHandOver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Runtime/Logging/LogAssert.h"

namespace
{
using Clock = std::chrono::steady_clock;
// HandOver compares the whole answer with this text, newline included, and ReadAnswer stops at the
// newline, so both ends depend on these exact bytes.
constexpr const char* kTaken = "taken\n";
constexpr const char* kRefused = "   a link handed over was refused (not a link, or not this user's)\n";
constexpr const char* kTooSlow = "   a link handed over was refused (its line did not come whole in time)\n";

// Resolves links and dots in the part of the path that exists, so that two spellings of one folder
// hash alike. On an error the path is used as given.
std::string Canonical(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

// The hash is spelled out here because every build must get the same value for the same path;
// another constant would give another socket name. The product wraps at 64 bits, as unsigned
// arithmetic does.
uint64_t Fnv1a(std::string_view text)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// An abstract socket's address: no file to leave behind, no length limit of a home's path.
socklen_t AddressOf(const std::string& name, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const size_t n = std::min(name.size(), sizeof address.sun_path - 2);
    // The zero byte left at the front of sun_path marks the name as abstract. The returned size
    // ends right after the name, since the kernel would count trailing zeros as part of it.
    std::memcpy(address.sun_path + 1, name.data(), n);
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
}

// The kernel supplies the credentials, so the peer cannot choose them. A failed query counts as
// another user.
bool SameUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

// Milliseconds left until `deadline`, at least 0.
int Left(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(std::min<long long>(left, 60000)) : 0;
}

// Waits for `events` on a non-blocking socket until `deadline`.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;)
    {
        pollfd p{fd, events, 0};
        // The time left is worked out anew after each interrupted poll, so signals do not stretch
        // the wait. Past the deadline poll gets 0 and still looks once. An error or hang-up also
        // returns true, and the next recv or send reports it.
        const int ready = poll(&p, 1, Left(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// The running player's answer, a short line, read until `deadline`.
bool ReadAnswer(int fd, std::string& line, Clock::time_point deadline)
{
    line.clear();
    char buffer[16];
    while (line.size() < sizeof buffer)
    {
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        {
            if (!WaitFor(fd, POLLIN, deadline)) return false;
            continue;
        }
        // A closed connection without a newline is how a refusal looks from this side.
        if (n <= 0) return false;
        line.append(buffer, size_t(n));
        if (line.find('\n') != std::string::npos) return true;
    }
    return false;
}

bool WriteAll(int fd, std::string_view bytes, Clock::time_point deadline)
{
    while (!bytes.empty())
    {
        // A send may take only a part, which is then cut from the front of the view. MSG_NOSIGNAL
        // turns a peer that has gone into an error instead of a SIGPIPE that would end the
        // process.
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        {
            if (!WaitFor(fd, POLLOUT, deadline)) return false;
            continue;
        }
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

// The length of the UTF-8 character at the start of `text` when it is one a
// link may hold (well formed, shortest form, printable and no blank); 0 otherwise.
size_t LinkCharacterLength(std::string_view text)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return lead > 0x20 && lead < 0x7f ? 1 : 0;
    const size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || text.size() < length) return 0;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for length 2, 3 or 4. For E2 82
    // AC it leaves 2, then the loop makes 0x82 and 0x20AC, and 3 is returned.
    char32_t c = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i)
    {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    // Indexed by length: a smaller value was written longer than needed. E0 80 AF, for example,
    // decodes to 0x2F, which is below 0x800, and is refused.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool blank = c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
                       c == 0x3000 || c == 0xFEFF;
    const bool control = c < 0xA0;
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || blank || control) return 0;
    return length;
}
} // namespace

bool IsHandableLink(std::string_view link)
{
    // The limit counts bytes, not characters, and leaves out the newline that HandOver adds. A
    // newline inside the link fails the character check below, so it cannot split the line.
    if (link.empty() || link.size() > kMaxHandedLinkLength) return false;
    for (size_t at = 0; at < link.size();)
    {
        const size_t length = LinkCharacterLength(link.substr(at));
        if (length == 0) return false;
        at += length;
    }
    // A scheme: a letter, then letters, digits, '+', '-' or '.', up to its
    // colon. What follows is the app's to judge, so that a link of its
    // scheme written another way is told to the person, not dropped here.
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(link[0])) return false;
    for (size_t at = 1; at < link.size(); ++at)
    {
        const char c = link[at];
        // The colon may be the last character: "a:" passes, while ":a" fails at the letter check
        // and "abc" runs out of characters and fails.
        if (c == ':') return true;
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

std::string LinkHandOverName()
{
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        config = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        config = std::string(home) + "/.config";
    // Sixteen digits, padded with zeros, and the terminator. The name is thus 28 characters long,
    // well within what AddressOf copies.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(Canonical(config))));
    return std::string("voror-links-") + hex;
}

LinkHandOver::~LinkHandOver()
{
    for (const Peer& peer : m_Peers) close(peer.fd);
    if (m_Socket >= 0) close(m_Socket);
}

bool LinkHandOver::Listen(const std::string& name, std::string* error)
{
    sockaddr_un address;
    const socklen_t size = AddressOf(name, address);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The bind is itself the test for another player: the kernel gives a name to one socket at a
    // time, so two simultaneous starts cannot both succeed.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, int(kMaxHeldLinkPeers)) != 0)
    {
        // errno is read before close, which could overwrite it.
        if (error) *error = errno == EADDRINUSE ? kAnotherPlayerRuns : std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    m_Socket = fd;
    return true;
}

bool LinkHandOver::HandOver(const std::string& name, const std::string& link, std::string* error, bool* listening,
                            std::chrono::milliseconds wait)
{
    if (listening) *listening = false;
    if (!IsHandableLink(link))
    {
        if (error) *error = "not a link";
        return false;
    }
    // Connecting, sending and waiting for the answer all draw on this one deadline.
    const Clock::time_point deadline = Clock::now() + wait;
    sockaddr_un address;
    const socklen_t size = AddressOf(name, address);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int connected = fd < 0 ? -1 : connect(fd, reinterpret_cast<sockaddr*>(&address), size);
    // A full queue of waiting peers: the player listens but has not come to them yet.
    while (connected != 0 && fd >= 0 && (errno == EAGAIN || errno == EINTR) && Left(deadline) > 0)
    {
        // With no descriptors, poll is just a sleep of 10 ms between two attempts.
        poll(nullptr, 0, 10);
        connected = connect(fd, reinterpret_cast<sockaddr*>(&address), size);
    }
    const bool queueFull = connected != 0 && errno == EAGAIN;
    bool taken = false;
    if (connected == 0)
    {
        if (listening) *listening = true;
        // The listener must be ours too: a name another user took gets no link.
        std::string answer;
        // The order matters: the owner is checked before a byte of the link leaves. The temporary
        // line lives until the end of this statement, so WriteAll's view of it stays valid.
        taken = SameUser(fd) && WriteAll(fd, link + '\n', deadline) && ReadAnswer(fd, answer, deadline) && answer == kTaken;
        if (!taken && error) *error = "the running player did not take it";
    }
    else if (queueFull)
    {
        if (listening) *listening = true;
        if (error) *error = "the running player takes no links now";
    }
    else if (error)
        *error = "no player of this home runs";
    if (fd >= 0) close(fd);
    return taken;
}

bool LinkHandOver::Listens(const std::string& name)
{
    sockaddr_un address;
    const socklen_t size = AddressOf(name, address);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A full queue of waiting peers is a player that listens too.
    const bool listens = connect(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 || errno == EAGAIN;
    close(fd);
    return listens;
}

// False means that nothing more has come yet and the peer stays held; its partial text waits in
// peer.line for the next Take.
bool LinkHandOver::Read(Peer& peer, std::vector<std::string>& links)
{
    char buffer[128];
    for (;;)
    {
        const ssize_t n = recv(peer.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        if (n < 0 && errno == EINTR) continue;
        // A later start without a link that only looked whether a player runs.
        if (n == 0 && peer.line.empty()) return true;
        if (n > 0) peer.line.append(buffer, size_t(n));
        const size_t end = peer.line.find('\n');
        // The size check allows for a newline still to come: a link of 512 bytes is read in four
        // full buffers, the loop goes on, and the newline arrives as byte 513. With 513 bytes and
        // no newline the peer is refused. An end or error in the middle of a line also falls
        // through to the refusal.
        if (n > 0 && end == std::string::npos && peer.line.size() <= kMaxHandedLinkLength) continue;
        // One line only, and a link.
        if (end != std::string::npos && end + 1 == peer.line.size() && IsHandableLink(std::string_view(peer.line).substr(0, end)))
        {
            // The result is not looked at: the link counts as taken even if the peer has gone
            // meanwhile.
            send(peer.fd, kTaken, std::strlen(kTaken), MSG_NOSIGNAL | MSG_DONTWAIT);
            links.push_back(peer.line.substr(0, end));
        }
        else
            ConsolePrintf("%s", kRefused);
        return true;
    }
}

std::vector<std::string> LinkHandOver::Take(std::chrono::steady_clock::time_point now)
{
    std::vector<std::string> links;
    if (m_Socket < 0) return links;
    // A bounded number a frame, each read as far as it has come: no peer holds the frame.
    for (size_t n = 0; n < kMaxHeldLinkPeers; ++n)
    {
        // On Linux an accepted socket does not inherit the listener's flags, so they are asked for
        // again.
        const int fd = accept4(m_Socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        if (!SameUser(fd))
        {
            ConsolePrintf("%s", kRefused);
            close(fd);
            continue;
        }
        // Peers are appended and erased in order, so the front one is the oldest.
        if (m_Peers.size() == kMaxHeldLinkPeers)
        {
            ConsolePrintf("%s", kTooSlow);
            close(m_Peers.front().fd);
            m_Peers.erase(m_Peers.begin());
        }
        m_Peers.push_back({fd, std::string(), now + kHandedLineDeadline});
    }
    for (auto peer = m_Peers.begin(); peer != m_Peers.end();)
    {
        // Reading comes before the deadline check, so a line that is whole by now is still taken
        // from a peer whose time has run out.
        const bool done = Read(*peer, links);
        if (!done && now < peer->deadline)
        {
            ++peer;
            continue;
        }
        if (!done) ConsolePrintf("%s", kTooSlow);
        close(peer->fd);
        peer = m_Peers.erase(peer);
    }
    return links;
}
