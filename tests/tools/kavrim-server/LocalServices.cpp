/*
 * Starts the web services over a new database inside the test's process and talks to them through
 * plain sockets. The constructor builds key, store, data and service in that order and stops at
 * the first failure, which leaves m_Service null and the reason in m_Error. The service calls back
 * into the object for the time and for log lines, so the clock and the log have a mutex each. The
 * socket helpers and FormText use none of this state.
 */
#include "tests/tools/kavrim-server/LocalServices.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>

namespace servertest
{
int ConnectFrom(int port, const std::string& from, int receiveBuffer, double guardSeconds)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in source{}, to{};
    source.sin_family = to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(port));
    timeval limit{time_t(guardSeconds), 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // Set before connect, because the handshake already fixes the TCP window scale from this size.
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // The source port stays 0, so the system picks one. inet_pton takes numeric addresses only, so
    // a host name ends here with -1.
    if (inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 || bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

// One send must take the whole text; a partial send counts as failure. MSG_NOSIGNAL turns a
// connection the peer has closed into an error instead of a SIGPIPE that would end the test's
// process.
bool SendText(int fd, const std::string& text) { return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size()); }

std::string ReadToEnd(int fd)
{
    std::string answer;
    char buffer[4096];
    // A close by the server (0) and a read guard that ran out (-1) end the loop alike, so the
    // caller can't tell them apart.
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, size_t(n));
    return answer;
}

std::string RawHttp(int port, const std::string& bytes, bool whole)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{30, 0}; // a failure guard
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()))
    {
        char buffer[4096];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
        {
            answer.append(buffer, size_t(n));
            // Without `whole` a single recv ends it: at most 4096 bytes, perhaps only part of a
            // longer answer.
            if (!whole) break;
        }
    }
    close(fd);
    return answer;
}

LocalServices::LocalServices(KavrimServer::WebOptions options)
    : m_Now(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count())
{
    if (!gameservices::WriteNewIdentityKey(KeyFile(), m_Key, m_Error)) return;
    m_Store = KavrimServer::OpenSqliteStore(m_Folder.path("kavrim.db"), m_Error);
    if (!m_Store) return;
    KavrimServer::ServiceSettings settings;
    settings.passwordRounds = 1000;
    settings.trustedKeys = {m_Key.publicKey};
    settings.clock = [this] {
        std::unique_lock<std::mutex> lock(m_ClockMutex);
        // HoldClock(2) makes two reads wait here, while a third gets the time at once. The wait
        // gives up the mutex, so HeldOnClock and ReleaseClock can run meanwhile.
        if (m_ClockHolds > 0)
        {
            --m_ClockHolds;
            ++m_HeldOnClock;
            m_ClockReleased.wait(lock, [&] { return !m_ClockHeld; });
            --m_HeldOnClock;
        }
        // Read after the wait, so a held request sees any Advance made while it stood.
        return m_Now.load();
    };
    m_Data = std::make_unique<KavrimServer::ServiceData>(*m_Store, settings);
    if (!m_Data->Migrate(m_Error)) return;
    options.log = [this](const std::string& line) {
        std::lock_guard<std::mutex> lock(m_LogMutex);
        m_Log.push_back(line);
    };
    auto service = std::make_unique<KavrimServer::WebService>(*m_Data, options);
    if (service->Start(m_Error)) m_Service = std::move(service);
}

LocalServices::~LocalServices()
{
    // A request waiting in the clock can't go on by itself, so it is released before the stop. The
    // stop is made here because the log and clock members are declared after m_Service and so are
    // destroyed before it.
    ReleaseClock();
    if (m_Service) m_Service->Stop();
}

void LocalServices::HoldClock(int reads)
{
    std::lock_guard<std::mutex> lock(m_ClockMutex);
    m_ClockHolds = reads;
    m_ClockHeld = true;
}

int LocalServices::HeldOnClock() const
{
    std::lock_guard<std::mutex> lock(m_ClockMutex);
    return m_HeldOnClock;
}

void LocalServices::ReleaseClock()
{
    {
        std::lock_guard<std::mutex> lock(m_ClockMutex);
        // Drops the unused holds too: after HoldClock(5) with two reads waiting, those two go on
        // and the other three never wait.
        m_ClockHolds = 0;
        m_ClockHeld = false;
    }
    m_ClockReleased.notify_all();
}

std::string FormText(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        // The cast keeps a negative char out of isalnum and out of the sign extension that would
        // print more than two digits. A space becomes "%20" and a "+" becomes "%2B".
        if (std::isalnum(uint8_t(c))) out += c;
        else
        {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", unsigned(uint8_t(c)));
            out += hex;
        }
    }
    return out;
}

std::string LocalServices::IdentityForm(const std::string& player, const std::string& name) const
{
    gameservices::SignedIdentity proof;
    // Taken once, so the signed stamp and the sent one are the same text. Now() reads m_Now
    // directly and uses up no hold of the clock.
    const std::string stamp = std::to_string(Now());
    if (!gameservices::SignIdentity(m_Key, player, "app.kavrim", stamp, proof)) return {};
    return "url=" + FormText(proof.keyName) + "&timestamp=" + stamp + "&signature=" + FormText(proof.signature) + "&salt=" + FormText(proof.salt) +
           "&player=" + FormText(player) + "&bundle=app.kavrim&name=" + FormText(name) + "&appId=kavrim";
}

std::string LocalServices::CloudSlotBytes(const std::string& token, int64_t slot)
{
    const std::optional<std::string> account = m_Data->AccountOfToken(token);
    std::vector<KavrimServer::Save> saves;
    if (!account || !m_Data->ListSaves(*account, saves).Ok()) return "";
    for (const KavrimServer::Save& s : saves)
        if (s.position == slot && !s.file.empty()) return m_Data->FileBytes(s.file).value_or("");
    return "";
}

std::vector<std::string> LocalServices::LogLines() const
{
    std::lock_guard<std::mutex> lock(m_LogMutex);
    return m_Log;
}
} // namespace servertest
