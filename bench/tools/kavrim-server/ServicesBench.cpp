// The reference server's throughput, each against a baseline of the same run:
// - the web services: a device-key sign-in plus the cloud slot list (SQLite
//   store in a temporary file), one client on loopback, against the server's
//   own no-op answer (the content file, which touches no store); a sign-in
//   on a connection of its own beside strangers that hold connections of
//   many addresses (64 downloads of 1 MiB nobody reads, 70 headers that never
//   end; or 1,024 downloads of 2 MiB nobody reads, the whole table) against
//   the same sign-in beside none, beside uploads stalled just short of
//   their end that hold all the request bytes the front keeps, and beside
//   800 clients of 200 addresses asking again and again on fresh
//   connections (each sign-in answered within a second, or the row fails);
// - the game wire: one step to every player for 32 pairs against one pair
//   (the step packet made from the two pads, queued and written on each
//   connection; the far ends are local socket pairs drained by threads),
//   counted per pair-step.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/kavrim-server/GameServer.h"
#include "tools/kavrim-server/HttpFront.h"
#include "tools/kavrim-server/ServiceData.h"
#include "tools/kavrim-server/Store.h"
#include "tools/kavrim-server/WebService.h"

namespace
{
// The services on a fresh database, listening on loopback.
struct Services
{
    Services()
    {
        folder = std::filesystem::temp_directory_path() / ("kavrim-services-bench-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::string error;
        store = KavrimServer::OpenSqliteStore((folder / "kavrim.db").string(), error);
        if (!store) return;
        data = std::make_unique<KavrimServer::ServiceData>(*store, KavrimServer::ServiceSettings{});
        if (!data->Migrate(error)) return;
        KavrimServer::WebOptions options;
        options.ratePerSecond = 1e9;
        options.rateBurst = 1e9;
        web = std::make_unique<KavrimServer::WebService>(*data, options);
        if (!web->Start(error)) web.reset();
    }
    ~Services()
    {
        web.reset();
        data.reset();
        store.reset();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    std::unique_ptr<KavrimServer::Store> store;
    std::unique_ptr<KavrimServer::ServiceData> data;
    std::unique_ptr<KavrimServer::WebService> web;
};

// One kept-alive connection, written at once.
std::unique_ptr<httplib::Client> ClientOf(const Services& services)
{
    auto client = std::make_unique<httplib::Client>("127.0.0.1", services.web->Port());
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    return client;
}

void BM_Services_NoOpAnswer(benchmark::State& state)
{
    Services services;
    if (!services.web) return state.SkipWithError("the services did not start");
    const std::unique_ptr<httplib::Client> owned = ClientOf(services);
    httplib::Client& client = *owned;
    for (auto _ : state)
    {
        auto r = client.Get("/content/file");
        if (!r || r->status != 200) state.SkipWithError("no answer");
    }
    state.counters["requests/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Services_NoOpAnswer)->UseRealTime();

void BM_Services_SignInAndSlotList(benchmark::State& state)
{
    Services services;
    if (!services.web) return state.SkipWithError("the services did not start");
    const std::unique_ptr<httplib::Client> owned = ClientOf(services);
    httplib::Client& client = *owned;
    for (auto _ : state)
    {
        auto signIn = client.Post("/account/signin/key", "appId=kavrim&key=bench-device-key", "application/x-www-form-urlencoded");
        if (!signIn || signIn->status != 200) return state.SkipWithError("no sign-in");
        const size_t at = signIn->body.find("\"token\":\"") + 9;
        auto list = client.Get("/data/saves", {{"Authorization", "Bearer " + signIn->body.substr(at, 64)}});
        if (!list || list->status != 200) return state.SkipWithError("no list");
    }
    state.counters["sign-ins/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Services_SignInAndSlotList)->UseRealTime();

// A connection from 127.0.B.C; `receiveBuffer` > 0 makes its socket's own buffer that small.
int ConnectFrom(int port, int b, int c, int receiveBuffer = 0)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7f000000u | uint32_t(b) << 8 | uint32_t(c));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(port));
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 || connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& text) { return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size()); }

// Clients of many addresses on threads of their own, each asking for the
// content file on a fresh connection, reading the answer to its end and
// asking again on a new one, until stopped (or a minute has gone).
class Churn
{
public:
    ~Churn() { Stop(); }
    void Start(int port, int addresses, int each)
    {
        constexpr int kThreads = 4;
        for (int t = 0; t < kThreads; ++t)
            m_Threads.emplace_back([this, port, addresses, each, t] {
                struct Client
                {
                    int b, c;
                    int fd = -1;
                };
                std::vector<Client> clients;
                for (int a = t; a < addresses; a += kThreads)
                    for (int i = 0; i < each; ++i) clients.push_back({40 + a / 100, 1 + a % 100});
                const std::string request = "GET /content/file HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
                const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                char buffer[4096];
                std::vector<pollfd> fds;
                while (!m_Stop && std::chrono::steady_clock::now() < end)
                {
                    fds.clear();
                    for (Client& client : clients)
                    {
                        if (client.fd < 0 && (client.fd = ConnectFrom(port, client.b, client.c)) >= 0 && !SendAll(client.fd, request))
                        {
                            close(client.fd);
                            client.fd = -1;
                        }
                        fds.push_back({client.fd, POLLIN, 0});
                    }
                    if (poll(fds.data(), nfds_t(fds.size()), 50) <= 0) continue;
                    for (size_t i = 0; i < clients.size(); ++i)
                    {
                        if (!fds[i].revents) continue;
                        const ssize_t n = recv(clients[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
                        if (n > 0 || (n < 0 && errno == EAGAIN)) continue;
                        close(clients[i].fd);
                        clients[i].fd = -1;
                        ++m_Answers;
                    }
                }
                for (Client& client : clients)
                    if (client.fd >= 0) close(client.fd);
            });
    }
    // Whether the clients have had this many answers (or closes) within the guard's time.
    bool WaitForAnswers(int count) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_Answers < count && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_Answers >= count;
    }
    void Stop()
    {
        m_Stop = true;
        for (std::thread& t : m_Threads) t.join();
        m_Threads.clear();
    }

private:
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_Answers{0};
    std::vector<std::thread> m_Threads;
};

// Arg 0: a sign-in on a fresh connection with nobody else about; 1: the same
// beside 64 downloads nobody reads (8 addresses of 8) and 70 headers that
// never end (70 addresses), all held while it is measured; 2: beside 1,024
// downloads of 2 MiB nobody reads, 8 of each of 128 addresses (the whole
// table; before their answers went in pieces a sign-in took 6 to 10 s beside
// them); 3: beside uploads of 20 addresses stalled just short of their end,
// holding all the request bytes the front keeps (before, no sign-in was
// read beside them). The ratio of each to the first is the figure: a sign-in
// is as fast beside them as beside none. 4: beside churning clients (Churn).
void BM_Services_SignInBesideStrangers(benchmark::State& state)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    Services services;
    if (!services.web) return state.SkipWithError("the services did not start");
    const int port = services.web->Port();
    std::vector<int> held;
    if (state.range(0) == 3)
    {
        // Uploads of 20 addresses, 8 each, 3,000 bytes short of their 4 MiB
        // bodies, sent until the front reads no more of them (past the bytes
        // it holds of all requests together).
        constexpr size_t kBody = size_t(4) << 20;
        const std::string head = "POST /data/stalled HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n";
        const std::string filler(size_t(256) << 10, 'u');
        std::vector<size_t> left;
        for (int a = 0; a < 20; ++a)
            for (int i = 0; i < 8; ++i)
                if (const int fd = ConnectFrom(port, 20, 1 + a); fd >= 0 && SendAll(fd, head)) held.push_back(fd), left.push_back(kBody - 3000);
        size_t sent = 0;
        for (bool moved = true; moved;)
        {
            std::vector<pollfd> fds;
            for (size_t i = 0; i < held.size(); ++i)
                if (left[i]) fds.push_back({held[i], POLLOUT, 0});
            moved = !fds.empty() && poll(fds.data(), nfds_t(fds.size()), sent < KavrimServer::kMaxHeldRequestBytes ? 10000 : 200) > 0;
            for (size_t i = 0; moved && i < held.size(); ++i)
                if (const ssize_t n = left[i] ? send(held[i], filler.data(), std::min(left[i], filler.size()), MSG_NOSIGNAL | MSG_DONTWAIT) : 0; n > 0)
                    left[i] -= size_t(n), sent += size_t(n);
        }
        if (sent < KavrimServer::kMaxHeldRequestBytes) return state.SkipWithError("the uploads were not read up to the bound");
    }
    else if (state.range(0))
    {
        const bool table = state.range(0) == 2;
        const std::unique_ptr<httplib::Client> owned = ClientOf(services);
        httplib::Client& client = *owned;
        auto signIn = client.Post("/account/signin/key", "appId=kavrim&key=bench-keeper-key", "application/x-www-form-urlencoded");
        if (!signIn || signIn->status != 200) return state.SkipWithError("no sign-in");
        const httplib::Headers auth = {{"Authorization", "Bearer " + signIn->body.substr(signIn->body.find("\"token\":\"") + 9, 64)}};
        auto made = client.Post("/data/saves", auth, "platform=1&language=en&marked=False", "application/x-www-form-urlencoded");
        if (!made || made->status != 200) return state.SkipWithError("no slot");
        const std::string id = made->body.substr(made->body.find("\"id\":\"") + 6, 32);
        auto lookup = client.Get(("/data/saves/" + id).c_str(), auth);
        if (!lookup || lookup->status != 200) return state.SkipWithError("no lookup");
        const std::string key = lookup->body.substr(lookup->body.find("\"key\":\"") + 7, 48);
        auto stored = client.Post("/data/storage", {{"id", id, "", ""}, {"key", key, "", ""}, {"file", std::string(size_t(table ? 2 : 1) << 20, 'b'), id, "application/octet-stream"}});
        if (!stored || stored->status != 200) return state.SkipWithError("no upload");
        auto list = client.Get("/data/saves", auth);
        if (!list || list->status != 200) return state.SkipWithError("no list");
        const std::string url = list->body.substr(list->body.find("/data/files/"), 12 + 32);
        for (int a = 0; a < (table ? 128 : 8); ++a)
            for (int i = 0; i < 8; ++i)
                if (const int fd = ConnectFrom(port, 10 + a / 100, 1 + a % 100, 4096); fd >= 0 && SendAll(fd, "GET " + url + " HTTP/1.1\r\nHost: x\r\n\r\n")) held.push_back(fd);
        for (int a = 1; a <= (table ? 0 : 70); ++a)
            if (const int fd = ConnectFrom(port, 2, a); fd >= 0 && SendAll(fd, "POST /account/signin HTTP/1.1\r\nHost: x\r\n")) held.push_back(fd);
        // Measured once the server has begun every answer.
        for (int fd : held)
        {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 100);
        }
    }
    // 4: 800 clients of 200 addresses, 4 each, asking for a small answer on a
    // fresh connection again and again, reading it and closing, past the
    // table's bound (before, once the front began to evict them, a
    // newcomer's request was never read).
    Churn churn;
    if (state.range(0) == 4)
    {
        churn.Start(port, 200, 4);
        if (!churn.WaitForAnswers(4 * 800)) return state.SkipWithError("the churning clients were not answered");
    }
    const std::string body = "appId=kavrim&key=bench-player-key";
    const std::string request = "POST /account/signin/key HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    char buffer[4096];
    for (auto _ : state)
    {
        const int fd = ConnectFrom(port, 3, 1);
        if (fd < 0 || !SendAll(fd, request)) return state.SkipWithError("no connection");
        // Answered within a second, however the strangers churn.
        std::string answer;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (;;)
        {
            pollfd p{fd, POLLIN, 0};
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0 || poll(&p, 1, int(left)) <= 0) break;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            answer.append(buffer, size_t(n));
        }
        close(fd);
        if (answer.rfind("HTTP/1.1 200", 0) != 0) return state.SkipWithError("a sign-in was not answered within a second");
    }
    for (int fd : held) close(fd);
    state.counters["sign-ins/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// A few seconds at most: the strangers are dropped at their deadline (5 s).
BENCHMARK(BM_Services_SignInBesideStrangers)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->UseRealTime()->MinTime(1);

// Pairs of connections whose far ends are read and thrown away.
struct Pairs
{
    explicit Pairs(int count)
    {
        for (int i = 0; i < 2 * count; ++i)
        {
            int ends[2];
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
            connections.push_back(std::make_unique<KavrimServer::Connection>(ends[0], i + 1));
            far.push_back(ends[1]);
        }
        pads.resize(size_t(2 * count));
        // Two drain threads whatever the count: the far ends' reading is not what is measured.
        for (int t = 0; t < 2; ++t)
            drains.emplace_back([this, t] {
                char buffer[65536];
                std::vector<pollfd> fds;
                for (size_t i = size_t(t); i < far.size(); i += 2) fds.push_back({far[i], POLLIN, 0});
                while (!stop)
                {
                    if (poll(fds.data(), nfds_t(fds.size()), 50) <= 0) continue;
                    for (pollfd& p : fds)
                        if (p.revents & POLLIN) [[maybe_unused]] ssize_t n = read(p.fd, buffer, sizeof buffer);
                }
            });
    }
    ~Pairs()
    {
        stop = true;
        for (std::thread& t : drains) t.join();
        for (int fd : far) close(fd);
    }
    std::vector<std::unique_ptr<KavrimServer::Connection>> connections;
    std::vector<KavrimServer::PadState> pads;
    std::vector<int> far;
    std::atomic<bool> stop{false};
    std::vector<std::thread> drains;
};

void BM_Wire_StepsForPairs(benchmark::State& state)
{
    const int count = int(state.range(0));
    Pairs pairs(count);
    std::vector<uint8_t> step;
    uint8_t n = 0;
    for (auto _ : state)
    {
        ++n;
        for (int p = 0; p < count; ++p)
        {
            KavrimServer::PadState& a = pairs.pads[size_t(2 * p)];
            KavrimServer::PadState& b = pairs.pads[size_t(2 * p + 1)];
            a.record[0] = n;
            a.changed = true;
            b.record[0] = uint8_t(n + 1);
            b.changed = true;
            KavrimServer::EncodeStep(a, b, step);
            for (int side = 0; side < 2; ++side)
            {
                KavrimServer::Connection& c = *pairs.connections[size_t(2 * p + side)];
                if (!c.Queue(step.data(), step.size()) || !c.Flush()) return state.SkipWithError("step");
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["pair-steps/s"] = benchmark::Counter(double(state.iterations() * count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Wire_StepsForPairs)->Arg(1)->Arg(32);
} // namespace
