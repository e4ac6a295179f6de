// The web services' front against strangers that hold what it keeps: unread
// downloads of megabytes from a hundred connections (each answer goes in
// pieces, and the memory goes back to the system), a table full of unread
// downloads beside a player's connection, a table full of silent
// connections beside normal sign-ins, clients that keep one connection at a
// time and close it, header lines past the router's length, and uploads
// stalled just short of their end. Each beside a normal player's requests,
// counted.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SmallDisk.h"
#include "tests/tools/kavrim-server/ChildGroup.h"
#include "tests/tools/kavrim-server/LocalServices.h"
#include "tests/tools/kavrim-server/ServerProgram.h"
#include "tools/kavrim-server/HttpFront.h"

namespace
{
namespace web_bound_tests
{
using servertest::Address;
using servertest::RunningServer;
constexpr double kGuardSeconds = 60; // failure guards only
const std::string kForm = "application/x-www-form-urlencoded";

int StatusOf(const std::string& answer) { return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0; }

// One request on a connection of its own from `from`, the client closing after the answer; its status (0: none).
int Request(int port, const std::string& from, const std::string& request)
{
    const int fd = servertest::ConnectFrom(port, from, 0, kGuardSeconds);
    if (fd < 0) return -1;
    servertest::SendText(fd, request);
    const std::string answer = servertest::ReadToEnd(fd);
    close(fd);
    return StatusOf(answer);
}

int SignIn(int port, const std::string& from, const std::string& name)
{
    const std::string body = "first=" + name + "&second=pw-" + name;
    return Request(port, from, "POST /account/signin HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: " + kForm + "\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n" + body);
}

// The program's resident memory (or its peak, "VmHWM:"), in bytes.
long long Resident(pid_t pid, const std::string& field = "VmRSS:")
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + field.size()) * 1024;
    return -1;
}

// Enough descriptors for a thousand connections.
void RaiseDescriptorLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// A cloud slot's file of these bytes, stored by a player of its own; its download address.
std::string StoredFile(int port, const std::string& bytes)
{
    httplib::Client client("127.0.0.1", port);
    auto signedIn = client.Post("/account/signin", "first=keeper&second=pw-keeper", kForm);
    EXPECT_TRUE(signedIn && signedIn->status == 200);
    if (!signedIn) return {};
    const httplib::Headers auth = {{"Authorization", "Bearer " + servertest::DataMember(signedIn->body, "token")}};
    auto made = client.Post("/data/saves", auth, "platform=1&language=en&marked=False", kForm);
    EXPECT_TRUE(made && made->status == 200);
    const std::string id = made ? servertest::DataMember(made->body, "id") : std::string();
    auto lookup = client.Get(("/data/saves/" + id).c_str(), auth);
    EXPECT_TRUE(lookup && lookup->status == 200);
    if (!lookup) return {};
    auto stored = client.Post("/data/storage", {{"id", id, "", ""}, {"key", servertest::DataMember(lookup->body, "key"), "", ""}, {"file", bytes, id, "application/octet-stream"}});
    EXPECT_TRUE(stored && stored->status == 200) << (stored ? stored->body : "");
    auto list = client.Get("/data/saves", auth);
    EXPECT_TRUE(list && list->status == 200);
    return list ? list->body.substr(list->body.find("/data/files/"), 12 + 32) : std::string();
}

// Unread downloads from `addresses` addresses, 8 each, of 127.0.b.*; once each
// has had the head of its answer (the server got to every one of them).
std::vector<int> UnreadDownloads(int port, const std::string& url, int addresses, int b)
{
    std::vector<int> fds;
    for (int a = 0; a < addresses; ++a)
        for (int i = 0; i < 8; ++i)
        {
            fds.push_back(servertest::ConnectFrom(port, Address(b + a / 200, 1 + a % 200), 4096, kGuardSeconds));
            EXPECT_GE(fds.back(), 0);
            EXPECT_TRUE(servertest::SendText(fds.back(), "GET " + url + " HTTP/1.1\r\nHost: x\r\n\r\n"));
        }
    for (int fd : fds)
    {
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, int(kGuardSeconds * 1000)), 1) << "an answer began";
    }
    return fds;
}

// Whether the server has reset or closed the connection (what it sent may still be unread).
bool Ended(int fd)
{
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

TEST(WebBounds, UnreadDownloadsGoInPiecesAndGiveTheMemoryBack)
{
    testsupport::TempFolder folder("web-downloads");
    RunningServer server(folder, {"--request-time", "30"});
    ASSERT_GT(server.webPort, 0) << server.process.Output();
    std::string bytes(size_t(3) << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7919 % 251);
    const std::string url = StoredFile(server.webPort, bytes);
    ASSERT_FALSE(url.empty());
    const long long before = Resident(server.process.Pid());

    // 192 downloads of 3 MiB that read nothing, 8 from each of 24 addresses:
    // 576 MiB of answers, each of which the server holds a piece of at most
    // (before, each was made whole, and the bound of 256 MiB held dropped them).
    const std::vector<int> nonReaders = UnreadDownloads(server.webPort, url, 24, 20);
    const long long held = Resident(server.process.Pid(), "VmHWM:") - before;
    EXPECT_LT(held, 64LL << 20) << "the most held: a piece of each answer, with the workers' own copies";
    // A download beside them comes whole, as stored; so do sign-ins.
    httplib::Client reader("127.0.0.1", server.webPort);
    auto got = reader.Get(url.c_str());
    ASSERT_TRUE(got && got->status == 200);
    EXPECT_EQ(got->body.size(), bytes.size());
    EXPECT_TRUE(got->body == bytes) << "the pieces make the file";
    for (int i = 0; i < 10; ++i) EXPECT_EQ(SignIn(server.webPort, Address(21, 1), "beside" + std::to_string(i)), 200);
    EXPECT_EQ(server.Count("answers past the bound"), 0u);
    EXPECT_FALSE(std::any_of(nonReaders.begin(), nonReaders.end(), Ended)) << "none was dropped";

    // They end: their memory goes back to the system.
    for (int fd : nonReaders) close(fd);
    EXPECT_TRUE(testsupport::Eventually([&] { return Resident(server.process.Pid()) - before < (64 << 20); }, int(kGuardSeconds)))
        << (Resident(server.process.Pid()) - before) / 1024 << " KiB kept";
}

TEST(WebBounds, APlayersConnectionBesideATableFullOfUnreadDownloadsKeepsItsPlace)
{
    RaiseDescriptorLimit();
    testsupport::TempFolder folder("web-full-downloads");
    RunningServer server(folder, {"--request-time", "30"});
    ASSERT_GT(server.webPort, 0) << server.process.Output();
    const std::string url = StoredFile(server.webPort, std::string(size_t(2) << 20, 'd'));
    ASSERT_FALSE(url.empty());
    // 8 unread downloads of 2 MiB from each of 128 addresses fill the table.
    std::vector<int> nonReaders = UnreadDownloads(server.webPort, url, 128, 30);
    // A player connects, and before its request comes, one more stranger
    // (one of them that came back): each takes a stranger's place, never the
    // player's (before, the player's was the one that waited for a request,
    // and went).
    const int player = servertest::ConnectFrom(server.webPort, Address(32, 1), 0, kGuardSeconds);
    ASSERT_GE(player, 0);
    ASSERT_TRUE(testsupport::Eventually([&] { return std::count_if(nonReaders.begin(), nonReaders.end(), Ended) >= 1; }, int(kGuardSeconds)));
    nonReaders.push_back(servertest::ConnectFrom(server.webPort, Address(30, 1), 4096, kGuardSeconds));
    ASSERT_TRUE(testsupport::Eventually([&] { return std::count_if(nonReaders.begin(), nonReaders.end(), Ended) >= 2; }, int(kGuardSeconds)));
    const std::string body = "first=player&second=pw-player";
    ASSERT_TRUE(servertest::SendText(player, "POST /account/signin HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: " + kForm +
                                                 "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
    EXPECT_EQ(StatusOf(servertest::ReadToEnd(player)), 200) << "the player's sign-in";
    close(player);
    EXPECT_EQ(Request(server.webPort, Address(32, 2), "GET /content/list HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"), 200);
    EXPECT_EQ(server.Count("answers past the bound"), 0u) << "2 GiB of answers, none held whole";
    for (int fd : nonReaders) close(fd);
}

// Uploads of many addresses, eight each, that stop 3,000 bytes short of
// their 4 MiB bodies and wait: each address's bytes held are bounded (the
// bodies go to temporary files), so that those of 9 addresses leave room for
// an upload of another address; and once those of 20 together hold the
// front's bound of all, a newcomer is still read: sign-ins of addresses of
// their own are answered (before, once all held 256 MiB none was read, each
// answered 408 or reset).
TEST(WebBounds, StalledUploadsHoldTheirAddressesBoundAndANewcomerIsAlwaysRead)
{
    constexpr size_t kBody = size_t(4) << 20;
    const std::string head = "POST /data/stalled HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n";
    const std::string filler(size_t(256) << 10, 'x');
    const struct Case
    {
        const char* what;
        int addresses;
        size_t heldAtLeast; // what the front reads of them, whatever else it holds
        bool uploadAnswered; // another address's whole upload of 1 MiB is read and answered
    } cases[] = {
        {"9 addresses: each holds its bound, another's upload goes on", 9, 9 * KavrimServer::kMaxHeldRequestBytesPerAddress, true},
        {"20 addresses: all hold the front's bound", 20, KavrimServer::kMaxHeldRequestBytes, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder folder("web-stalled");
        RunningServer server(folder);
        ASSERT_GT(server.webPort, 0) << server.process.Output();
        struct Stalled
        {
            int fd;
            size_t left;
        };
        std::vector<Stalled> stalled;
        for (int a = 0; a < c.addresses; ++a)
            for (int i = 0; i < 8; ++i)
            {
                const int fd = servertest::ConnectFrom(server.webPort, Address(90, 1 + a), 0, kGuardSeconds);
                ASSERT_GE(fd, 0);
                ASSERT_TRUE(servertest::SendText(fd, head));
                stalled.push_back({fd, kBody - 3000});
            }
        size_t sent = 0;
        // Sends what the connections take once one of them takes more; false when none did within `waitMs`.
        const auto pump = [&](int waitMs) {
            std::vector<pollfd> fds;
            for (const Stalled& st : stalled)
                if (st.left) fds.push_back({st.fd, POLLOUT, 0});
            if (fds.empty() || poll(fds.data(), nfds_t(fds.size()), waitMs) <= 0) return false;
            bool moved = false;
            for (Stalled& st : stalled)
            {
                if (!st.left) continue;
                const ssize_t n = send(st.fd, filler.data(), std::min(st.left, filler.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n <= 0) continue;
                st.left -= size_t(n);
                sent += size_t(n);
                moved = true;
            }
            return moved;
        };
        while (sent < c.heldAtLeast) ASSERT_TRUE(pump(int(kGuardSeconds * 1000))) << "the strangers' bytes are read up to their bound, " << sent;
        // Until the front reads no more of them (bounded: a failure guard).
        for (int round = 0; round < 60 && pump(500); ++round) {}
        for (int i = 0; i < 8; ++i) EXPECT_EQ(SignIn(server.webPort, Address(91, 1 + i), "newcomer-" + std::to_string(i)), 200) << i;
        if (c.uploadAnswered)
        {
            const std::string body(size_t(1) << 20, 'u');
            EXPECT_EQ(Request(server.webPort, Address(92, 1),
                              "POST /data/other HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body),
                      404)
                << "answered once its body was in";
        }
        for (const Stalled& st : stalled) close(st.fd);
    }
}

TEST(WebBounds, ANewConnectionBesideAFullTableTakesTheOldestIdlePlace)
{
    RaiseDescriptorLimit();
    testsupport::TempFolder folder("web-full-table");
    RunningServer server(folder, {"--request-time", "30"});
    ASSERT_GT(server.webPort, 0) << server.process.Output();
    // 8 silent connections from each of 128 addresses fill the table.
    std::vector<int> silent;
    for (int a = 0; a < 128; ++a)
        for (int i = 0; i < 8; ++i)
        {
            silent.push_back(servertest::ConnectFrom(server.webPort, Address(22 + a / 100, 1 + a % 100), 0, kGuardSeconds));
            ASSERT_GE(silent.back(), 0);
        }
    // One more, accepted after them all: the table is full and the oldest gives its place up.
    silent.push_back(servertest::ConnectFrom(server.webPort, Address(23, 200), 0, kGuardSeconds));
    ASSERT_TRUE(server.process.WaitForText("past the bound of 1024", kGuardSeconds)) << server.process.Output();
    // 20 normal sign-ins at once, each on a connection of its own.
    std::vector<int> normal;
    for (int i = 0; i < 20; ++i)
    {
        normal.push_back(servertest::ConnectFrom(server.webPort, Address(24, 1 + i), 0, kGuardSeconds));
        const std::string body = "first=normal" + std::to_string(i) + "&second=pw";
        servertest::SendText(normal.back(), "POST /account/signin HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: " + kForm +
                                                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    int answered = 0;
    for (int fd : normal)
    {
        answered += StatusOf(servertest::ReadToEnd(fd)) == 200;
        close(fd);
    }
    EXPECT_EQ(answered, 20) << "normal sign-ins beside a full table";
    int closedSilent = 0;
    for (int fd : silent)
    {
        pollfd p{fd, POLLRDHUP, 0};
        closedSilent += poll(&p, 1, 0) > 0;
        close(fd);
    }
    EXPECT_GE(closedSilent, 20) << "the oldest silent ones gave their places up";
}

TEST(WebBounds, ConnectionsTheirPeerClosedHoldNoPlaceOfTheirAddress)
{
    testsupport::TempFolder folder("web-one-at-a-time");
    RunningServer server(folder);
    ASSERT_GT(server.webPort, 0) << server.process.Output();
    // 7 addresses, 8 threads each, each with one connection at a time that it closes after its answer.
    std::atomic<int> ok{0}, refused{0}, other{0};
    std::vector<std::thread> threads;
    for (int a = 1; a <= 7; ++a)
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, a] {
                for (int i = 0; i < 30; ++i)
                {
                    const int status = Request(server.webPort, Address(25, a), "GET /content/list HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
                    (status == 200 ? ok : status == 503 ? refused : other)++;
                }
            });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(refused, 0) << ok << " answered";
    EXPECT_EQ(other, 0);
    EXPECT_EQ(ok, 7 * 8 * 30);
}

// A request body past 64 KiB goes to a temporary file as it comes: a TMPDIR
// that names no folder is said once and the bodies go to the system's
// folder; a folder that is full or read-only refuses the uploads (500), its
// failure named once with the folder, however many meet it (before, a full
// one was logged only as the request not being read, and a TMPDIR of no
// folder was passed over without a word).
TEST(WebBounds, ATemporaryFolderThatFailsIsNamedOnce)
{
    enum class Folder
    {
        kNone,
        kFull,
        kReadOnly
    };
    const struct Case
    {
        const char* what;
        Folder folder;
        const char* told; // the line the server writes once
        bool refused;
    } cases[] = {
        {"a TMPDIR that names no folder", Folder::kNone, "is no folder; request bodies go to /tmp", false},
        {"a full folder", Folder::kFull, "No space left on device", true},
        {"a read-only folder", Folder::kReadOnly, "Read-only file system", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder folder("web-temporary-folder");
        const std::string bodies = folder.path("bodies");
        std::unique_ptr<testsupport::SmallDisk> disk;
        if (c.folder != Folder::kNone)
        {
            disk = std::make_unique<testsupport::SmallDisk>(bodies, size_t(1) << 20);
            if (!disk->Mounted()) GTEST_SKIP() << "no small disk: " << disk->Refusal();
            ASSERT_TRUE(c.folder == Folder::kFull ? disk->Fill() : disk->MakeReadOnly(true));
        }
        testsupport::ScopedEnvironment environment("TMPDIR", bodies);
        RunningServer server(folder);
        ASSERT_GT(server.webPort, 0) << server.process.Output();
        const std::string body(size_t(200) << 10, 'b');
        for (int i = 0; i < 3; ++i)
        {
            const int status = Request(server.webPort, Address(40, 1), "POST /data/storage HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: " + kForm +
                                                                       "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
            if (c.refused)
            {
                EXPECT_EQ(status, 500);
            }
            else
            {
                EXPECT_NE(status, 500) << "read whole";
            }
            EXPECT_NE(status, 0) << "answered";
        }
        // The line may come after the answer reached the client.
        EXPECT_TRUE(server.process.WaitForText(c.told, kGuardSeconds)) << server.process.Output();
        EXPECT_EQ(server.Count(c.told), 1u) << server.process.Output();
        if (c.refused)
        {
            EXPECT_EQ(server.Count(" in " + bodies + ": "), 1u) << "the folder named: " << server.process.Output();
        }
    }
}

// With the store's disk full, a request that writes is refused in the
// server's words, and the store's own go to the log (before, the answer
// read "The store failed: sqlite: COMMIT: database or disk is full").
TEST(WebBounds, AStoreWhoseDiskIsFullIsToldInTheServersWords)
{
    testsupport::TempFolder folder("web-store-full");
    const std::string disk = folder.path("disk");
    testsupport::SmallDisk small(disk, size_t(4) << 20);
    if (!small.Mounted()) GTEST_SKIP() << "no small disk: " << small.Refusal();
    RunningServer server(folder, {"--database", disk + "/kavrim.db"});
    ASSERT_GT(server.webPort, 0) << server.process.Output();
    ASSERT_EQ(SignIn(server.webPort, Address(41, 1), "before"), 200) << "the store takes accounts while there is room";
    ASSERT_TRUE(small.Fill());
    // New accounts until one meets the full disk (a page or two of the store may still be free).
    std::string answer;
    for (int i = 0; i < 64 && StatusOf(answer) != 500; ++i)
    {
        const std::string body = "first=after" + std::to_string(i) + "&second=pw-after";
        answer = servertest::RawHttp(server.webPort, "POST /account/signin HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: " + kForm +
                                                         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                                     true);
    }
    ASSERT_EQ(StatusOf(answer), 500) << answer;
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), R"({"status":500,"code":500,"message":"The server's disk is full; try again later.","data":null})");
    EXPECT_EQ(answer.find("sqlite"), std::string::npos) << "the store's own words stay in the log";
    EXPECT_EQ(server.Count("database or disk is full"), 1u) << server.process.Output();
    small.Empty();
    EXPECT_EQ(SignIn(server.webPort, Address(41, 1), "again"), 200) << "room again";
}

// A refusal ignores a Range header and goes whole, at any way it is made
// (before, "bytes=0-0" cut each to its first byte, "{"); a file's range is
// still answered as one.
TEST(WebBounds, ARefusalGoesWholeWhateverRangeIsAskedFor)
{
    servertest::LocalServices services;
    ASSERT_TRUE(services.Running()) << services.Error();
    const std::string url = StoredFile(services.Port(), "0123456789");
    ASSERT_FALSE(url.empty());
    httplib::Client client("127.0.0.1", services.Port());
    auto signedIn = client.Post("/account/signin", "first=ranger&second=pw-ranger", kForm);
    ASSERT_TRUE(signedIn && signedIn->status == 200);
    const std::string token = servertest::DataMember(signedIn->body, "token");
    const std::string form = "first=ranger&second=wrong";
    const struct Case
    {
        const char* what;
        std::string head, body;
    } cases[] = {
        {"no token", "GET /data/saves HTTP/1.1\r\n", ""},
        {"a wrong password", "POST /account/signin HTTP/1.1\r\nContent-Type: " + kForm + "\r\nContent-Length: " + std::to_string(form.size()) + "\r\n", form},
        {"no profile yet", "GET /data/profiles/none HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n", ""},
        {"no such file", "GET /data/files/" + std::string(32, 'f') + " HTTP/1.1\r\n", ""},
        {"no such path", "GET /nowhere HTTP/1.1\r\n", ""},
        {"a body that is no form", "POST /data/saves HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n", "hi"},
    };
    const auto bodyOf = [](const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string whole = servertest::RawHttp(services.Port(), c.head + "Host: x\r\nConnection: close\r\n\r\n" + c.body, true);
        for (const char* range : {"bytes=0-0", "bytes=2-5", "bytes=-1", "bytes=0-1,3-4"})
        {
            SCOPED_TRACE(range);
            const std::string ranged = servertest::RawHttp(services.Port(), c.head + "Host: x\r\nRange: " + range + "\r\nConnection: close\r\n\r\n" + c.body, true);
            EXPECT_EQ(StatusOf(ranged), StatusOf(whole));
            EXPECT_EQ(bodyOf(ranged), bodyOf(whole));
        }
        EXPECT_EQ(bodyOf(whole).front(), '{');
        EXPECT_EQ(bodyOf(whole).back(), '}');
    }
    const std::string piece = servertest::RawHttp(services.Port(), "GET " + url + " HTTP/1.1\r\nHost: x\r\nRange: bytes=2-5\r\nConnection: close\r\n\r\n", true);
    EXPECT_EQ(StatusOf(piece), 206);
    EXPECT_EQ(bodyOf(piece), "2345");
}

TEST(WebBounds, LinesPastTheRoutersLengthAreRefusedByTheirBound)
{
    servertest::LocalServices services;
    ASSERT_TRUE(services.Running()) << services.Error();
    const size_t line = KavrimServer::kMaxLineBytes;
    const struct
    {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"a header line just within", "GET /content/list HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Long: " + std::string(line - 200, 'a') + "\r\n\r\n", 200},
        {"a header line past it", "GET /content/list HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(line + 200, 'a') + "\r\n\r\n", 431},
        {"a header line past it, still coming", "GET /content/list HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(line + 200, 'a'), 431},
        {"many lines within, all of them past the head's bound", "GET /content/list HTTP/1.1\r\n" + [] {
             std::string lines;
             for (int i = 0; i < 20; ++i) lines += "X-" + std::to_string(i) + ": " + std::string(4000, 'b') + "\r\n";
             return lines;
         }() + "\r\n", 431},
        {"a request line past it", "GET /content/list?" + std::string(line + 200, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
    };
    for (const auto& c : cases)
    {
        const std::string answer = servertest::RawHttp(services.Port(), c.request, true);
        EXPECT_EQ(StatusOf(answer), c.status) << c.what << ": " << answer.substr(0, 200);
    }
}
} // namespace web_bound_tests
} // namespace
