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
// A peer that says nothing in this long is dropped: the frame goes on.
constexpr int kPeerWaitMs = 1000;
constexpr const char* kTaken = "taken\n";

std::string Canonical(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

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
    std::memcpy(address.sun_path + 1, name.data(), n);
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
}

bool SameUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

// Reads up to a newline within the bound and the wait; false for anything else.
bool ReadLine(int fd, std::string& line)
{
    line.clear();
    char buffer[128];
    while (line.size() <= kMaxHandedLinkLength)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kPeerWaitMs) <= 0) return false;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        line.append(buffer, size_t(n));
        if (const size_t end = line.find('\n'); end != std::string::npos)
        {
            if (end + 1 != line.size()) return false; // one line only
            line.resize(end);
            return true;
        }
    }
    return false;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty())
    {
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}
} // namespace

bool IsHandableLink(std::string_view link)
{
    if (link.empty() || link.size() > kMaxHandedLinkLength) return false;
    for (char c : link)
        if (c < 0x21 || c > 0x7e) return false;
    const size_t marker = link.find("://");
    return marker != std::string_view::npos && marker > 0;
}

std::string LinkHandOverName(const std::string& dataFolder)
{
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        config = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        config = std::string(home) + "/.config";
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(Canonical(config) + '\n' + Canonical(dataFolder))));
    return std::string("voror-links-") + hex;
}

LinkHandOver::~LinkHandOver()
{
    if (m_Socket >= 0) close(m_Socket);
}

bool LinkHandOver::Listen(const std::string& name, std::string* error)
{
    sockaddr_un address;
    const socklen_t size = AddressOf(name, address);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, 8) != 0)
    {
        if (error) *error = errno == EADDRINUSE ? "another player of this home runs" : std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    m_Socket = fd;
    return true;
}

bool LinkHandOver::HandOver(const std::string& name, const std::string& link, std::string* error)
{
    if (!IsHandableLink(link))
    {
        if (error) *error = "not a link";
        return false;
    }
    sockaddr_un address;
    const socklen_t size = AddressOf(name, address);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool taken = false;
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), size) == 0)
    {
        // The listener must be ours too: a name another user took gets no link.
        std::string answer;
        taken = SameUser(fd) && WriteAll(fd, link + '\n') && ReadLine(fd, answer) && answer + '\n' == kTaken;
        if (!taken && error) *error = "the running player did not take it";
    }
    else if (error)
        *error = "no player of this home runs";
    if (fd >= 0) close(fd);
    return taken;
}

std::vector<std::string> LinkHandOver::Take()
{
    std::vector<std::string> links;
    if (m_Socket < 0) return links;
    for (int peer; (peer = accept4(m_Socket, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
    {
        std::string line;
        if (SameUser(peer) && ReadLine(peer, line) && IsHandableLink(line))
        {
            WriteAll(peer, kTaken);
            links.push_back(line);
        }
        else
            ConsolePrintf("   a link handed over was refused (not a link, or not this user's)\n");
        close(peer);
    }
    return links;
}
