#include "tools/kavrim-server/GameServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "online.pb.h"
#include "scripts/app/online/wire/Framing.h"
#include "scripts/app/online/wire/GzipInflate.h"
#include "tools/kavrim-server/Sockets.h"

namespace KavrimServer
{
namespace pb = kavrim::online;

namespace
{
// Status codes the server sends: 2 waiting for the other player, 3 both in,
// 4 playing (continue), 5 paused.
constexpr int kStatusWaiting = 2;
constexpr int kStatusBothIn = 3;
constexpr int kStatusPlaying = 4;
constexpr int kStatusPaused = 5;
// A lost player's status when it left on purpose (its leave (1,9)): it will not come back.
constexpr int kStatusLeft = 6;

void Log(const std::string& line)
{
    std::fprintf(stderr, "kavrim-server: %s\n", KavrimServer::LogSafe(line).c_str());
    std::fflush(stderr);
}

std::vector<uint8_t> Packet(int category, int type, const std::string& body)
{
    std::vector<uint8_t> out;
    OnlineWire::AppendPacket(out, category, type, reinterpret_cast<const uint8_t*>(body.data()), body.size());
    return out;
}

std::vector<uint8_t> BarePacket(int category, int type)
{
    uint8_t bytes[2];
    const size_t n = OnlineWire::WriteBarePacket(bytes, category, type);
    return {bytes, bytes + n};
}

pb::NetStatus Status(int code)
{
    pb::NetStatus s;
    s.set_field1(pb::NetStatusCode(code));
    return s;
}

std::vector<uint8_t> StatusReply(int code)
{
    pb::NetReply2 r;
    *r.mutable_field1() = Status(code);
    return Packet(1, 2, r.SerializeAsString());
}

template <class M> bool Parse(M& m, const std::vector<uint8_t>& payload)
{
    return m.ParseFromArray(payload.data(), int(payload.size()));
}

} // namespace

// ---- connections -------------------------------------------------------------------------------

Connection::Connection(int fd, int number, std::string address)
    : lastHeard(Clock::now()), m_Fd(fd), m_Number(number), m_Address(std::move(address)), m_Opened(lastHeard)
{
}

Connection::~Connection()
{
    if (m_Fd >= 0) close(m_Fd);
}

bool Connection::Queue(const uint8_t* data, size_t size)
{
    if (m_Out.size() - m_Sent + size > kMaxQueuedBytes) return false;
    if (m_Sent == m_Out.size())
    {
        m_Out.clear();
        m_Sent = 0;
    }
    m_Out.insert(m_Out.end(), data, data + size);
    return true;
}

bool Connection::Flush()
{
    while (m_Sent < m_Out.size())
    {
        const ssize_t n = send(m_Fd, m_Out.data() + m_Sent, m_Out.size() - m_Sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) return false;
        m_Sent += size_t(n);
    }
    // What went out is dropped from the front, so that a peer that keeps up
    // only just never lets the buffer grow past its bound.
    if (m_Sent == m_Out.size() || m_Sent >= (size_t(64) << 10))
    {
        m_Out.erase(m_Out.begin(), m_Out.begin() + ptrdiff_t(m_Sent));
        m_Sent = 0;
    }
    return true;
}

void EncodeStep(PadState& first, PadState& second, std::vector<uint8_t>& out)
{
    out.clear();
    if (!first.changed && !second.changed)
    {
        out.push_back(0x00);
        return;
    }
    // NetData: field 2 and field 3, 12 bytes each, in field order.
    uint8_t body[2 * (2 + kPadRecordSize)];
    size_t n = 0;
    for (int field = 2; field <= 3; ++field)
    {
        PadState& pad = field == 2 ? first : second;
        if (!pad.changed) continue;
        body[n++] = uint8_t(field << 3 | 2);
        body[n++] = uint8_t(kPadRecordSize);
        std::memcpy(body + n, pad.record.data(), kPadRecordSize);
        n += kPadRecordSize;
        pad.changed = false;
    }
    OnlineWire::AppendPacket(out, 0, 0, body, n);
}

// ---- the server ----------------------------------------------------------------------------

Server::Server(Options options) : m_Options(std::move(options)), m_Log(m_Options.log ? m_Options.log : std::make_shared<AddressLog>(Log))
{
    if (pipe2(m_Wake, O_CLOEXEC | O_NONBLOCK) != 0) m_Wake[0] = m_Wake[1] = -1;
    if (pipe2(m_Answered, O_CLOEXEC | O_NONBLOCK) != 0) m_Answered[0] = m_Answered[1] = -1;
}

Server::~Server()
{
    m_Connections.clear();
    if (m_Listener >= 0) close(m_Listener);
    for (int fd : m_Wake)
        if (fd >= 0) close(fd);
    for (int fd : m_Answered)
        if (fd >= 0) close(fd);
}

bool Server::Listen(std::string& error)
{
    if (m_Wake[0] < 0 || m_Answered[0] < 0)
    {
        error = "no wake pipe";
        return false;
    }
    if (m_Options.period < 1)
    {
        error = "the period must be at least 1";
        return false;
    }
    m_Listener = ListenOn(m_Options.host, m_Options.port, m_Port, error);
    return m_Listener >= 0;
}

void Server::EndRoom(const std::string& pair, const std::string& reason)
{
    {
        std::lock_guard<std::mutex> lock(m_QuestionMutex);
        Answer ended{Question::Kind::kEnded, 0, pair, false, {}};
        ended.ticket.refusal = reason;
        m_Answers.push_back(std::move(ended));
    }
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(m_Answered[1], &byte, 1);
}

void Server::ExpectPlayer(const std::string& token)
{
    std::lock_guard<std::mutex> lock(m_ExpectedMutex);
    if (!m_Expected.insert(token).second) return;
    m_ExpectedOrder.push_back(token);
    if (m_ExpectedOrder.size() <= kExpectedPlayers) return;
    m_Expected.erase(m_ExpectedOrder.front());
    m_ExpectedOrder.pop_front();
}

void Server::Stop()
{
    const char byte = 1;
    if (m_Wake[1] >= 0) [[maybe_unused]] ssize_t n = write(m_Wake[1], &byte, 1);
}

Clock::duration Server::StepInterval() const
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_Options.period / 60.0));
}

void Server::Run()
{
    const bool asks = m_Options.admit || m_Options.keep || m_Options.end;
    if (asks)
        m_Worker = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_QuestionMutex);
            for (;;)
            {
                m_QuestionReady.wait(lock, [&] { return m_WorkerStopping || !m_Questions.empty(); });
                if (m_WorkerStopping) return;
                const Question q = TakeQuestion();
                lock.unlock();
                Answer answer{q.kind, q.connection, q.text, false, {}};
                switch (q.kind)
                {
                case Question::Kind::kAdmit:
                    answer.known = m_Options.admit(q.text, answer.ticket);
                    // A known token's room is kept before its player hears it is in: from then on it lives.
                    if (answer.known && m_Options.keep) m_Options.keep(answer.ticket.pair);
                    break;
                case Question::Kind::kHolderStillAdmitted:
                {
                    SessionTicket held;
                    answer.known = m_Options.admit(q.text, held);
                    break;
                }
                case Question::Kind::kKeep:
                    // Ended elsewhere: told as if this server's own web front had ended it.
                    if (m_Options.keep && !m_Options.keep(q.text))
                    {
                        answer.kind = Question::Kind::kEnded;
                        answer.ticket.refusal = kAnotherGameReason;
                    }
                    break;
                case Question::Kind::kEnd:
                    if (m_Options.end) m_Options.end(q.text);
                    break;
                case Question::Kind::kEnded: break;
                }
                lock.lock();
                if (answer.kind != Question::Kind::kAdmit && answer.kind != Question::Kind::kHolderStillAdmitted && answer.kind != Question::Kind::kEnded) continue;
                m_Answers.push_back(std::move(answer));
                const char byte = 1;
                [[maybe_unused]] ssize_t n = write(m_Answered[1], &byte, 1);
            }
        });
    Loop();
    if (!asks) return;
    {
        std::lock_guard<std::mutex> lock(m_QuestionMutex);
        m_WorkerStopping = true;
    }
    m_QuestionReady.notify_all();
    m_Worker.join();
}

Server::Question Server::TakeQuestion()
{
    std::map<std::string, size_t> waiting;
    for (const Question& q : m_Questions) ++waiting[q.address];
    auto next = m_Questions.begin();
    std::pair<size_t, uint64_t> least{SIZE_MAX, UINT64_MAX};
    for (auto it = m_Questions.begin(); it != m_Questions.end(); ++it)
    {
        if (it->address.empty())
        {
            next = it;
            break;
        }
        const auto served = m_Served.find(it->address);
        const std::pair<size_t, uint64_t> key{waiting[it->address], served == m_Served.end() ? 0 : served->second};
        if (key < least) next = it, least = key;
    }
    Question q = std::move(*next);
    m_Questions.erase(next);
    if (!q.address.empty())
    {
        // Bounded: past this many addresses the least recent are forgotten (and count as never served).
        if (m_Served.size() > 4 * kMaxWaitingConnections)
        {
            const uint64_t old = m_ServedSerial - 2 * kMaxWaitingConnections;
            std::erase_if(m_Served, [&](const auto& entry) { return entry.second < old; });
        }
        m_Served[q.address] = ++m_ServedSerial;
    }
    return q;
}

void Server::Ask(Question question)
{
    {
        std::lock_guard<std::mutex> lock(m_QuestionMutex);
        m_Questions.push_back(std::move(question));
    }
    m_QuestionReady.notify_one();
}

void Server::AnswerQuestions()
{
    char drain[64];
    while (read(m_Answered[0], drain, sizeof drain) > 0) {}
    std::vector<Answer> answers;
    {
        std::lock_guard<std::mutex> lock(m_QuestionMutex);
        answers.swap(m_Answers);
    }
    for (Answer& a : answers)
    {
        if (a.kind == Question::Kind::kEnded)
        {
            for (auto& [index, pair] : m_Pairs)
            {
                if (pair.token != a.token) continue;
                for (Connection* player : pair.players)
                    if (player)
                    {
                        RefuseSession(*player, a.ticket.refusal);
                        Drop(*player, "its game ended");
                    }
                pair = Pair{};
            }
            continue;
        }
        // A connection that went meanwhile took its question back when it went.
        const auto it = m_Connections.find(a.connection);
        if (it == m_Connections.end() || Dropped(*it->second) || !it->second->asking) continue;
        Connection& c = *it->second;
        StopAsking(c);
        if (a.kind == Question::Kind::kHolderStillAdmitted)
        {
            const std::string token = std::move(c.pendingToken);
            const SessionTicket ticket = std::move(c.pendingTicket);
            c.pendingToken.clear();
            c.pendingTicket = SessionTicket{};
            if (a.known) RefuseSession(c, kOtherMachineReason);
            else Seat(c, token, ticket, true);
        }
        else if (!a.known) RefuseSession(c, a.ticket.refusal.empty() ? "The session token is not known." : a.ticket.refusal);
        else Seat(c, a.token, a.ticket);
    }
}

void Server::Loop()
{
    m_NextPing = Clock::now() + kPingInterval;
    std::vector<pollfd> fds;
    std::vector<int> numbers;
    for (;;)
    {
        fds.clear();
        numbers.clear();
        fds.push_back({m_Wake[0], POLLIN, 0});
        fds.push_back({m_Listener, POLLIN, 0});
        fds.push_back({m_Answered[0], POLLIN, 0});
        bool backlog = false;
        for (auto& [number, c] : m_Connections)
        {
            fds.push_back({c->Fd(), short(POLLIN | (c->HasUnsent() ? POLLOUT : 0)), 0});
            numbers.push_back(number);
            backlog = backlog || c->backlog;
        }
        // Sleep until the next step or ping is due (not at all while packets wait their turn).
        Clock::time_point due = m_NextPing;
        for (auto& [index, pair] : m_Pairs)
            if (pair.phase == Phase::kRunning && !pair.paused) due = std::min(due, pair.nextStep);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
        const int timeout = backlog ? 0 : int(std::clamp<long long>(wait, 0, 1000));
        if (poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno != EINTR)
        {
            Log(std::string("poll failed: ") + std::strerror(errno));
            return;
        }
        if (fds[0].revents) return;
        ++m_Pass;
        if (fds[2].revents) AnswerQuestions();
        for (size_t i = 3; i < fds.size(); ++i)
        {
            const auto it = m_Connections.find(numbers[i - 3]);
            if (it == m_Connections.end()) continue;
            Connection& c = *it->second;
            if (fds[i].revents & POLLOUT && !c.Flush()) Drop(c, "write failed");
            else if (fds[i].revents & (POLLIN | POLLHUP | POLLERR) || c.backlog) Read(c);
        }
        // After the reads: connections that ended meanwhile hold no place.
        if (fds[1].revents & POLLIN) Accept();
        const Clock::time_point now = Clock::now();
        StepPairs(now);
        PingAll(now);
        DropLate(now);
        KeepRooms(now);
        EndUnmetPairs(now);
        for (int number : m_Dropped) m_Connections.erase(number);
        m_Dropped.clear();
        std::erase_if(m_Pairs, [](const auto& entry) { return entry.second.token.empty(); });
    }
}

bool Server::Dropped(const Connection& c) const { return std::find(m_Dropped.begin(), m_Dropped.end(), c.Number()) != m_Dropped.end(); }

bool Server::HoldsPlace(const Connection& c)
{
    if (c.playerId.empty() || Dropped(c)) return false;
    if (!c.accountless) return true;
    const Pair* pair = PairOf(c);
    return pair && pair->players[0] && pair->players[1];
}

bool Server::MakeWaitingPlace()
{
    auto waiting = [&] {
        return size_t(std::count_if(m_Connections.begin(), m_Connections.end(),
                                    [&](const auto& entry) { return !Dropped(*entry.second) && !HoldsPlace(*entry.second); }));
    };
    // The sessions of rooms made without an account that wait for their
    // partner go first, then the others; oldest first (numbers grow) within
    // each. Each is read first, so that one whose session request has come
    // makes it rather than losing its place; one that asked is told.
    for (const bool roomsFirst : {true, false})
        for (auto& [number, c] : m_Connections)
        {
            if (waiting() < kMaxWaitingConnections) return true;
            if (HoldsPlace(*c) || Dropped(*c) || (roomsFirst && !c->accountless)) continue;
            Read(*c);
            if (HoldsPlace(*c) || c->asking || Dropped(*c)) continue;
            if (c->requested) RefuseSession(*c, kBusyReason);
            Drop(*c, "its place went to a newer connection");
        }
    return waiting() < kMaxWaitingConnections;
}

void Server::Accept()
{
    // A share per pass: peers that come back as fast as they are dropped
    // cannot keep the loop here, and one accepted now is read before it can
    // be the oldest waiting.
    for (size_t accepted = 0; accepted < kAcceptsPerPass; ++accepted)
    {
        const int fd = accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        const std::string address = PeerAddress(fd);
        auto same = [&] {
            return size_t(std::count_if(m_Connections.begin(), m_Connections.end(),
                                        [&](const auto& entry) { return entry.second->Address() == address && !Dropped(*entry.second); }));
        };
        // At the bound: that address's connections read first (just accepted
        // ones too), so that those which ended already hold no place.
        if (same() >= kMaxConnectionsPerAddress)
            for (auto& [other, c] : m_Connections)
                if (c->Address() == address && !Dropped(*c)) Read(*c);
        if (same() >= kMaxConnectionsPerAddress)
        {
            ++m_WaitingDropped;
            close(fd);
            continue;
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int number = ++m_NextConnection;
        const bool placed = MakeWaitingPlace();
        Connection& c = *m_Connections.emplace(number, std::make_unique<Connection>(fd, number, address)).first->second;
        if (placed) continue;
        // No place it may take (every waiting one's question is at the store):
        // told so, then dropped, what it sent read first so that closing
        // resets nothing of the answer.
        char scratch[4096];
        for (size_t read = 0; read < kReadPerPass;)
        {
            const ssize_t n = recv(fd, scratch, sizeof scratch, 0);
            if (n <= 0) break;
            read += size_t(n);
        }
        RefuseSession(c, kBusyReason);
        Drop(c, "no waiting place");
    }
}

std::string Server::Who(const Connection& c) const
{
    return c.playerId.empty() ? "connection " + std::to_string(c.Number()) : "player " + c.playerId;
}

Server::Pair* Server::PairOf(const Connection& c)
{
    const auto it = m_Pairs.find(c.pairIndex);
    return it == m_Pairs.end() ? nullptr : &it->second;
}

Server::AddressState& Server::AddressOf(const Connection& c) { return m_Addresses[c.Address()]; }

bool Server::WithinShare(Connection& c)
{
    AddressState& a = AddressOf(c);
    const Clock::time_point now = Clock::now();
    const double rate = double(kWaitingBytesPerSecond);
    a.bytes = std::min(2 * rate, a.bytes + std::chrono::duration<double>(now - a.refilled).count() * rate);
    a.refilled = now;
    return a.bytes > 0;
}

void Server::Charge(Connection& c, size_t cost)
{
    // What inflating cost is known only after: the share may go below nothing, and its address waits the longer.
    AddressOf(c).bytes -= double(std::max(cost, kLeastPacketCost));
}

bool Server::StartAsking(Connection& c)
{
    AddressState& a = AddressOf(c);
    if (a.asking >= kMaxQuestionsPerAddress)
    {
        RefuseSession(c, kBusyReason);
        return false;
    }
    if (m_Asking >= kMaxQuestions)
    {
        // The place of a waiting question: a signed-in player's takes any
        // stranger's, and never gives its own to one. Else, of an address that
        // holds more than this one's: of the one that holds the most, and
        // among those the one served most recently (strangers asking again
        // and again have had their turns, a player's address none), the
        // oldest. Never the newest among equals: a player whose token this
        // server did not hand out reads as a fresh stranger, and each such
        // player would take the place of the one before.
        int from = -1;
        std::tuple<bool, size_t, uint64_t> most{false, 0, 0};
        {
            std::lock_guard<std::mutex> lock(m_QuestionMutex);
            for (auto it = m_Questions.begin(); it != m_Questions.end(); ++it)
            {
                if (it->address.empty() || it->address == c.Address() || (it->player && !c.player)) continue;
                const bool stranger = c.player && !it->player;
                const size_t held = m_Addresses[it->address].asking;
                const auto served = m_Served.find(it->address);
                const std::tuple<bool, size_t, uint64_t> key{stranger, held, served == m_Served.end() ? 0 : served->second};
                if ((stranger || held > a.asking) && (from < 0 || key > most)) most = key, from = it->connection;
            }
        }
        const auto other = m_Connections.find(from);
        if (other == m_Connections.end())
        {
            RefuseSession(c, kBusyReason);
            return false;
        }
        Connection& out = *other->second;
        {
            std::lock_guard<std::mutex> lock(m_QuestionMutex);
            std::erase_if(m_Questions, [&](const Question& q) { return q.connection == out.Number(); });
        }
        StopAsking(out);
        out.pendingToken.clear();
        out.pendingTicket = SessionTicket{};
        RefuseSession(out, kBusyReason);
    }
    ++m_Asking;
    ++a.asking;
    c.asking = true;
    return true;
}

void Server::StopAsking(Connection& c)
{
    if (!c.asking) return;
    c.asking = false;
    --m_Asking;
    --AddressOf(c).asking;
}

bool Server::StateAsked(const Connection& c)
{
    const auto it = m_Pairs.find(c.pairIndex);
    return it != m_Pairs.end() && (it->second.phase == Phase::kResuming || it->second.phase == Phase::kStarting) && !it->second.haveState &&
           it->second.asked == c.slot;
}

void Server::Read(Connection& c)
{
    // One dropped this pass (its place given to a newer one, say) acts no more.
    if (Dropped(c)) return;
    if (c.pass != m_Pass)
    {
        c.pass = m_Pass;
        c.readLeft = kReadPerPass;
        c.inflateLeft = kInflatePerPass;
    }
    // Connections without a session share their address's bytes: more of them read no more.
    size_t* left = &c.readLeft;
    if (c.playerId.empty())
    {
        AddressState& a = AddressOf(c);
        if (a.pass != m_Pass)
        {
            a.pass = m_Pass;
            a.readLeft = kReadPerPass;
        }
        left = &a.readLeft;
    }
    OnlineWire::PacketReader& reader = c.Reader();
    for (;;)
    {
        if (!CutPackets(c) || *left == 0) return;
        if (reader.FreeSize() == 0) return Drop(c, "packet longer than the receive buffer");
        const ssize_t n = recv(c.Fd(), reader.FreeData(), std::min(reader.FreeSize(), *left), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) return Drop(c, n == 0 ? "closed by the peer" : std::strerror(errno));
        *left -= size_t(n);
        c.lastHeard = Clock::now();
        c.heard = true;
        reader.Add(size_t(n));
    }
}

bool Server::CutPackets(Connection& c)
{
    c.backlog = false;
    // A state on its way goes first; the packets after it wait for it.
    if (c.stateUpload && !InflateState(c))
    {
        c.backlog = !Dropped(c);
        return false;
    }
    bool spent = false;
    const OnlineWire::FrameError e = c.Reader().Cut([&](const OnlineWire::Packet& p) {
        Take(c, p);
        if (Dropped(c)) return false;
        spent = c.inflateLeft == 0 || c.stateUpload;
        return !spent;
    });
    if (Dropped(c)) return false;
    if (e != OnlineWire::FrameError::kNone)
    {
        Drop(c, std::string("broken stream: ") + OnlineWire::DescribeFrameError(e));
        return false;
    }
    // The rest waits for the next pass, which comes at once.
    c.backlog = spent;
    return !spent;
}

namespace
{
// Input given to zlib at a time: a step looks at its budget this often.
constexpr size_t kInflateStepInput = 1024;
} // namespace

struct PayloadInflater::Impl
{
    z_stream z{};
    bool open = false;
    std::vector<uint8_t> copy;
    const uint8_t* start = nullptr;
    size_t size = 0;
    const uint8_t* in = nullptr;
    size_t inLeft = 0;
    bool empty = true;
    size_t limit = 0;
    size_t produced = 0;
    std::vector<uint8_t> out;
};

PayloadInflater::PayloadInflater() : m(std::make_unique<Impl>()) {}

PayloadInflater::~PayloadInflater()
{
    if (m->open) inflateEnd(&m->z);
}

void PayloadInflater::Begin(const uint8_t* data, size_t size, size_t largest, bool keep)
{
    if (!m->open) m->open = inflateInit2(&m->z, 16 + MAX_WBITS) == Z_OK; // 16 +: a gzip wrapper, not zlib's own
    else inflateReset(&m->z);
    if (keep)
    {
        m->copy.assign(data, data + size);
        data = m->copy.data();
    }
    else m->copy.clear();
    m->start = data;
    m->size = size;
    m->in = data;
    m->inLeft = size;
    m->empty = size == 0;
    m->limit = largest;
    m->produced = 0;
    m->z.avail_in = 0;
    // Room for a small message at once; more as it comes, never past the limit.
    m->out.resize(std::min(largest, size_t(4096)));
}

std::vector<uint8_t>& PayloadInflater::Output() { return m->out; }

PayloadInflater::Step PayloadInflater::Run(size_t budget, size_t& work)
{
    size_t made = 0, read = 0, blocks = 0, coded = 0;
    const auto charged = [&] { work = made + kInflateInputWeight * read + kInflateBlockCost * blocks + kInflateCodesCost * coded; };
    const auto ends = [&](Step step) {
        charged();
        if (step == Step::kDone) m->out.resize(m->produced);
        m->copy.clear();
        return step;
    };
    // Before each block: its type, read from its header's first bits (the
    // ones zlib holds unused are the last it took), tells whether it brings
    // codes of its own to build.
    const auto blockAhead = [&] {
        const size_t at = size_t(m->z.next_in - m->start) * 8 - size_t(m->z.data_type & 63) + 1;
        if ((at + 1) / 8 >= m->size) return;
        const unsigned type = (m->start[at / 8] >> (at % 8) & 1) | (m->start[(at + 1) / 8] >> ((at + 1) % 8) & 1) << 1;
        ++blocks;
        coded += type == 2;
    };
    if (!m->open || m->empty) return ends(Step::kCorrupt);
    for (;;)
    {
        // At the limit, one byte of scratch tells whether any content follows.
        uint8_t probe;
        bool probing = false;
        if (m->produced == m->out.size())
        {
            if (m->out.size() < m->limit) m->out.resize(std::min(m->limit, std::max(m->out.size() * 2, size_t(4096))));
            else probing = true;
        }
        if (!m->z.avail_in && m->inLeft)
        {
            m->z.next_in = const_cast<Bytef*>(m->in);
            m->z.avail_in = uInt(std::min(m->inLeft, kInflateStepInput));
            m->in += m->z.avail_in;
            m->inLeft -= m->z.avail_in;
        }
        const uInt availIn = m->z.avail_in;
        m->z.next_out = probing ? &probe : m->out.data() + m->produced;
        m->z.avail_out = probing ? 1 : uInt(std::min<size_t>(m->out.size() - m->produced, UINT_MAX));
        // A block at a time, so that each is priced before the next.
        const int r = inflate(&m->z, Z_BLOCK);
        read += availIn - m->z.avail_in;
        if (probing && !m->z.avail_out) return ends(Step::kTooLarge);
        if (!probing)
        {
            const size_t now = size_t(m->z.next_out - m->out.data());
            made += now - m->produced;
            m->produced = now;
        }
        if (r == Z_STREAM_END)
        {
            if (!m->z.avail_in && !m->inLeft) return ends(Step::kDone);
            // Another member follows (or trailing bytes, which the next header refuses).
            if (inflateReset(&m->z) != Z_OK) return ends(Step::kCorrupt);
        }
        // No progress possible with room left: the input ended inside the stream.
        else if (r != Z_OK && !(r == Z_BUF_ERROR && !probing && m->produced == m->out.size())) return ends(Step::kCorrupt);
        // At a block's start (after the gzip header or a block's end), not past the last block.
        else if (r == Z_OK && (m->z.data_type & 128) && !(m->z.data_type & 64)) blockAhead();
        charged();
        if (work >= budget) return Step::kMore;
    }
}

OnlineWire::InflateStatus InflateCharged(const uint8_t* payload, size_t size, std::vector<uint8_t>& out, size_t largest, size_t& work)
{
    thread_local PayloadInflater inflater;
    inflater.Begin(payload, size, largest, false);
    const PayloadInflater::Step step = inflater.Run(SIZE_MAX, work);
    out.swap(inflater.Output());
    return step == PayloadInflater::Step::kDone ? OnlineWire::InflateStatus::kOk
           : step == PayloadInflater::Step::kTooLarge ? OnlineWire::InflateStatus::kTooLarge
                                                       : OnlineWire::InflateStatus::kCorrupt;
}

void Server::Take(Connection& c, const OnlineWire::Packet& p)
{
    const OnlineWire::PacketKind kind = OnlineWire::SplitTypeByte(p.typeByte);
    const int key = kind.category * 32 + kind.type;
    // A client's own kinds before its session (pads of a game that runs on
    // while it reconnects) are ignored: only kinds nobody handles are bad.
    const bool known = key == 0 + 1 || key == 0 + 3 || (key >= 32 + 0 && key <= 32 + 4) || key == 32 + 7 || key == 32 + 8 || key == 32 + 9;
    if (!known) return BadPacket(c, "no handler for packet (" + std::to_string(kind.category) + "," + std::to_string(kind.type) + ")");
    // The answer to our ping: hearing it is enough, whatever it carries.
    if (key == 32 + 8) return;
    // Before its session nothing is inflated but what is looked at, and only
    // within its address's share (of bytes, so that a large packet costs as
    // much as the small ones it could have been).
    const bool waiting = c.playerId.empty();
    if (waiting && key != 32 + 0 && key != 32 + 1) return;
    const bool compressed = p.hasPayload && kind.compressed;
    // A connection's first session request as a client sends it costs nothing.
    const bool charged = waiting && (key == 32 + 1 || c.requested || compressed);
    if (charged && !WithinShare(c))
    {
        if (key == 32 + 1) return;
        return Drop(c, "session requests past its address's share");
    }
    size_t cost = 1 + p.payloadSize;
    std::vector<uint8_t> payload;
    // A state upload asked for is as large as the largest state; every other message is small.
    const bool state = key == 32 + 7 && StateAsked(c);
    if (compressed && p.payloadSize > (state ? kLargestCompressedState : kLargestCompressedMessage))
        return Drop(c, "a compressed payload longer than its kind's largest message compresses to");
    if (state && !compressed && p.payloadSize > kLargestStateBytes) return Drop(c, "a state upload past the largest state");
    if (compressed && state)
    {
        // Inflated over the passes within the connection's share of each, its next packets waiting for it.
        c.stateUpload = std::make_unique<PayloadInflater>();
        c.stateUpload->Begin(p.payload, p.payloadSize, kLargestStateBytes, true);
        InflateState(c);
        return;
    }
    if (compressed)
    {
        const size_t largest = kLargestMessage;
        size_t work = 0;
        const OnlineWire::InflateStatus status = InflateCharged(p.payload, p.payloadSize, payload, largest, work);
        cost += work;
        c.inflateLeft -= std::min(c.inflateLeft, work);
        if (charged) Charge(c, cost);
        if (status == OnlineWire::InflateStatus::kTooLarge) return Drop(c, "a payload inflates past the largest packet of its kind");
        if (status != OnlineWire::InflateStatus::kOk) return Drop(c, std::string("broken stream: ") + OnlineWire::DescribeInflateStatus(status));
    }
    else
    {
        if (charged) Charge(c, cost);
        if (p.hasPayload) payload.assign(p.payload, p.payload + p.payloadSize);
    }
    Handle(c, key, payload);
}

bool Server::InflateState(Connection& c)
{
    if (c.inflateLeft == 0) return false;
    size_t work = 0;
    const PayloadInflater::Step step = c.stateUpload->Run(c.inflateLeft, work);
    c.inflateLeft -= std::min(c.inflateLeft, work);
    if (step == PayloadInflater::Step::kMore) return false;
    const std::unique_ptr<PayloadInflater> upload = std::move(c.stateUpload);
    if (step == PayloadInflater::Step::kTooLarge) return Drop(c, "a payload inflates past the largest packet of its kind"), false;
    if (step != PayloadInflater::Step::kDone) return Drop(c, std::string("broken stream: ") + OnlineWire::DescribeInflateStatus(OnlineWire::InflateStatus::kCorrupt)), false;
    HandleStateUpload(c, upload->Output());
    return !Dropped(c);
}

void Server::Handle(Connection& c, int key, const std::vector<uint8_t>& payload)
{
    switch (key)
    {
    case 0 + 1: return HandleReady(c);
    case 0 + 3: return HandleInput(c, payload);
    case 32 + 0: return HandleSessionRequest(c, payload);
    case 32 + 1: return HandlePing(c, payload);
    case 32 + 3: return HandlePause(c, payload);
    case 32 + 4: return HandleContinue(c);
    case 32 + 7: return HandleStateUpload(c, payload);
    case 32 + 9:
        c.left = true;
        return Drop(c, "left");
    default: return; // (1,2) is the server's alone: a known kind with nothing to do
    }
}

void Server::PeerLog(const Connection& c, const std::string& line)
{
    // The address's share, not the connection's: one that comes back whenever dropped gets no fresh one.
    m_Log->Line(c.Address(), Who(c) + ": " + line);
}

void Server::BadPacket(Connection& c, const std::string& what)
{
    PeerLog(c, what + "; dropped");
    if (++c.badPackets > kMaxBadPackets) Drop(c, "too many packets of no use");
}

void Server::SendTo(Connection* c, const std::vector<uint8_t>& bytes)
{
    if (!c) return;
    if (!c->Queue(bytes.data(), bytes.size())) return Drop(*c, "send queue full");
    if (!c->Flush()) Drop(*c, "write failed");
}

void Server::SendBoth(Pair& pair, const std::vector<uint8_t>& bytes)
{
    // Copies: a drop may change the pair.
    const std::array<Connection*, 2> players = pair.players;
    for (Connection* c : players) SendTo(c, bytes);
}

void Server::SendMessage(Connection* c, int category, int type, const std::string& body)
{
    SendTo(c, Packet(category, type, body));
}

void Server::RefuseSession(Connection& c, const std::string& reason)
{
    pb::NetReply0 reply;
    reply.set_field1(false);
    reply.set_field2(reason);
    PeerLog(c, "session refused: " + reason);
    SendMessage(&c, 1, 0, reply.SerializeAsString());
}

void Server::HandleSessionRequest(Connection& c, const std::vector<uint8_t>& payload)
{
    pb::NetReq10 request;
    if (!Parse(request, payload)) return Drop(c, "damaged session request");
    if (!c.playerId.empty() || c.asking) return BadPacket(c, "second session request");
    // A refused connection may ask again, within its address's share (taken in Take).
    c.requested = true;
    const std::string& token = request.field1();
    if (token.empty()) return RefuseSession(c, "A session token is needed.");
    if (!m_Options.admit) return Seat(c, token, SessionTicket{token, {}, -1, {}, {}});
    {
        // A player's token counts as one for one question at a time: a
        // stranger who holds one player's token gains nothing by sending it
        // from many addresses.
        std::lock_guard<std::mutex> expected(m_ExpectedMutex);
        std::lock_guard<std::mutex> questions(m_QuestionMutex);
        c.player = m_Expected.count(token) &&
                   std::none_of(m_Questions.begin(), m_Questions.end(), [&](const Question& q) { return q.player && q.text == token; });
    }
    // The store answers on its own thread; the loop goes on meanwhile.
    if (StartAsking(c)) Ask({Question::Kind::kAdmit, c.Number(), token, c.Address(), c.player});
}

void Server::Seat(Connection& c, const std::string& token, const SessionTicket& ticket, bool holderGone)
{
    const bool accountless = m_Options.admit && ticket.account.empty();
    size_t sessions = 0, ofAccount = 0, ofAddress = 0;
    for (const auto& [number, other] : m_Connections)
        if (HoldsPlace(*other))
        {
            ++sessions;
            ofAccount += !accountless && other->account == ticket.account;
            ofAddress += other->Address() == c.Address();
        }
    Pair* pair = nullptr;
    int index = -1;
    const auto findPair = [&] {
        pair = nullptr;
        for (auto& [i, p] : m_Pairs)
            if (p.token == ticket.pair) pair = &p, index = i;
    };
    findPair();
    // A lobby token names its own place: a player's second machine never
    // takes the other one, nor its own while the first is on the wire with a
    // token still admitted. One whose token is no longer admitted (the player
    // took the place over from here) gives the place up.
    const int seat = ticket.seat;
    const bool ownPlace = m_Options.admit && seat >= 0 && seat < 2;
    if (Connection* holder = pair && ownPlace ? pair->players[size_t(seat)] : nullptr)
    {
        if (pair->seatTokens[size_t(seat)] == token) return RefuseSession(c, "The session is open already.");
        if (!holderGone)
        {
            // The store says whether the holder's token is still good; the loop goes on meanwhile.
            if (!StartAsking(c)) return;
            c.pendingToken = token;
            c.pendingTicket = ticket;
            return Ask({Question::Kind::kHolderStillAdmitted, c.Number(), pair->seatTokens[size_t(seat)], c.Address(), c.player});
        }
        // Told why before it goes, so that it does not offer to come back.
        pb::NetReply0 gone;
        gone.set_field1(false);
        gone.set_field2(kPlaceTakenReason);
        SendMessage(holder, 1, 0, gone.SerializeAsString());
        Drop(*holder, "its place was taken over on another machine");
        findPair();
    }
    // One of a room made without an account takes a place only beside its partner.
    const bool partnerIn = pair && (pair->players[0] || pair->players[1]);
    if ((!accountless || partnerIn) && (sessions >= kMaxConnections || ofAddress >= kMaxPlacesPerAddress)) return RefuseSession(c, "The server is full.");
    if (!accountless && m_Options.admit && ofAccount >= kMaxSessionsPerAccount) return RefuseSession(c, "Too many sessions of one player.");
    if (pair && pair->players[0] && pair->players[1]) return RefuseSession(c, "The session is full.");
    // Admitted tokens are each one player's: one already playing cannot take the other place.
    if (pair && m_Options.admit && !ownPlace)
        for (int s = 0; s < 2; ++s)
            if (pair->players[size_t(s)] && pair->seatTokens[size_t(s)] == token) return RefuseSession(c, "The session is open already.");
    if (!pair)
    {
        index = ++m_NextPair;
        pair = &m_Pairs[index];
        pair->token = ticket.pair;
        // A room's wait runs from its making, whichever wire its first session met.
        pair->made = Clock::now() - std::max(ticket.waited, Clock::duration::zero());
        pair->met = ticket.waited < Clock::duration::zero();
        for (std::string& id : pair->ids) id = std::to_string(++m_NextPlayer);
    }
    const std::string& text = ticket.text;
    c.account = ticket.account;
    c.accountless = accountless;
    pb::NetReply0 reply;
    // A token keeps its place in the room, also in a pair this wire has not
    // seen before (after a restart): each player keeps its pad.
    const int slot = seat >= 0 && seat < 2 ? seat : pair->players[0] ? 1 : 0;
    pair->players[slot] = &c;
    pair->seatTokens[size_t(slot)] = token;
    pair->ready[slot] = false;
    pair->pads[slot] = PadState{};
    c.pairIndex = index;
    c.slot = slot;
    c.playerId = pair->ids[slot];
    const bool bothIn = pair->players[0] && pair->players[1];
    pair->met = pair->met || bothIn;
    reply.set_field1(true);
    reply.set_field3(c.playerId);
    if (!text.empty()) reply.set_field4(text);
    reply.set_field8(token);
    reply.set_field9(m_Options.period);
    if (m_Options.returnSeconds > 0) reply.set_field5(m_Options.returnSeconds);
    *reply.mutable_field7() = Status(bothIn ? kStatusBothIn : kStatusWaiting);
    // The store's thread kept an admitted token's room before it answered.
    if (m_Options.keep)
    {
        if (!m_Options.admit) Ask({Question::Kind::kKeep, 0, pair->token, {}});
        pair->kept = Clock::now();
    }
    PeerLog(c, "session accepted");
    SendMessage(&c, 1, 0, reply.SerializeAsString());
    if (!bothIn) return;
    SendBoth(*pair, StatusReply(kStatusBothIn));
    if (pair->phase == Phase::kResuming && pair->haveState && pair->players[0] && pair->players[1])
        StartPair(*pair, Clock::now());
}

void Server::HandleReady(Connection& c)
{
    Pair* pair = PairOf(c);
    if (!pair || pair->phase != Phase::kWaiting) return;
    pair->ready[size_t(c.slot)] = true;
    if (!pair->ready[0] || !pair->ready[1] || !pair->players[0] || !pair->players[1]) return;
    // Both start from the first player's console: a pair this server has not
    // seen start (its players back after a restart of the server) goes on
    // from where they were, in step. A request naming no lost player.
    pair->phase = Phase::kStarting;
    pair->haveState = false;
    pair->asked = 0;
    pb::NetReply5 request;
    *request.mutable_field2() = Status(kStatusBothIn);
    SendMessage(pair->players[0], 1, 5, request.SerializeAsString());
}

void Server::StartPair(Pair& pair, Clock::time_point now)
{
    if (pair.phase == Phase::kResuming || pair.phase == Phase::kStarting)
    {
        pb::NetData2 start;
        start.set_field1(pair.stateFrame);
        start.set_field2(pair.state);
        m_Log->Line(pair.players[0]->Address(), "players " + pair.ids[0] + " and " + pair.ids[1] +
                                                    (pair.phase == Phase::kStarting ? " start at frame " : " resume at frame ") + std::to_string(pair.stateFrame));
        pair.state.clear();
        pair.haveState = false;
        SendBoth(pair, Packet(0, 2, start.SerializeAsString()));
    }
    else
    {
        m_Log->Line(pair.players[0]->Address(), "players " + pair.ids[0] + " and " + pair.ids[1] + " start");
        SendBoth(pair, BarePacket(0, 2));
    }
    // A pause either player sent while the pair waited holds from the first
    // step: both were told of it, and only a continue lifts it.
    pair.phase = Phase::kRunning;
    pair.ready = {};
    for (PadState& pad : pair.pads) pad.changed = false;
    pair.held.clear();
    pair.heldSteps = 0;
    pair.nextStep = now + StepInterval();
}

void Server::HandleInput(Connection& c, const std::vector<uint8_t>& payload)
{
    pb::NetReq03 input;
    if (!Parse(input, payload) || input.field1().size() != kPadRecordSize) return Drop(c, "damaged pad record");
    Pair* pair = PairOf(c);
    if (!pair) return;
    PadState& pad = pair->pads[size_t(c.slot)];
    std::memcpy(pad.record.data(), input.field1().data(), kPadRecordSize);
    pad.changed = true;
}

void Server::HandlePing(Connection& c, const std::vector<uint8_t>& payload)
{
    pb::NetReq11 ping;
    if (!Parse(ping, payload)) return Drop(c, "damaged ping");
    pb::NetReply1 echo;
    echo.set_field2(ping.field2());
    SendMessage(&c, 1, 1, echo.SerializeAsString());
}

void Server::HandlePause(Connection& c, const std::vector<uint8_t>& payload)
{
    pb::NetReq13 request;
    if (!Parse(request, payload) || !request.has_field1()) return Drop(c, "damaged pause request");
    Pair* pair = PairOf(c);
    if (!pair) return;
    pair->paused = true;
    pb::NetReply3 reply;
    reply.set_field1(request.field1());
    reply.mutable_field2()->set_field1(c.playerId);
    *reply.mutable_field3() = Status(kStatusPaused);
    PeerLog(c, "pause");
    SendBoth(*pair, Packet(1, 3, reply.SerializeAsString()));
}

void Server::HandleContinue(Connection& c)
{
    Pair* pair = PairOf(c);
    if (!pair) return;
    if (pair->paused && pair->phase == Phase::kRunning) pair->nextStep = Clock::now() + StepInterval();
    pair->paused = false;
    pb::NetReply4 reply;
    reply.mutable_field1()->set_field1(c.playerId);
    *reply.mutable_field2() = Status(kStatusPlaying);
    PeerLog(c, "continue");
    SendBoth(*pair, Packet(1, 4, reply.SerializeAsString()));
}

void Server::HandleStateUpload(Connection& c, const std::vector<uint8_t>& payload)
{
    pb::NetReq17 upload;
    if (!Parse(upload, payload) || upload.field1() < 0) return Drop(c, "damaged state upload");
    Pair* pair = PairOf(c);
    // Only the player asked gives the state both go on from: the other's
    // (a returner's of a frame it made up, say) is not taken.
    if (!pair || (pair->phase != Phase::kResuming && pair->phase != Phase::kStarting) || pair->asked != c.slot)
        return PeerLog(c, "state upload nobody asked for; dropped");
    pair->stateFrame = upload.field1();
    pair->state = upload.field2();
    pair->haveState = true;
    PeerLog(c, "state of frame " + std::to_string(pair->stateFrame) + " in");
    if (pair->players[0] && pair->players[1]) StartPair(*pair, Clock::now());
}

void Server::Drop(Connection& c, const std::string& why)
{
    if (Dropped(c)) return;
    m_Dropped.push_back(c.Number());
    // Its question at the store is taken back: one gone holds no share of them.
    if (c.asking)
    {
        StopAsking(c);
        std::lock_guard<std::mutex> lock(m_QuestionMutex);
        std::erase_if(m_Questions, [&](const Question& q) { return q.connection == c.Number(); });
    }
    // Connections without a session are told of together: a stranger's
    // reconnecting ones cannot fill the log.
    if (c.playerId.empty()) ++m_WaitingDropped;
    else m_Log->Line(c.Address(), Who(c) + " lost: " + why);
    shutdown(c.Fd(), SHUT_RDWR);
    Pair* pair = PairOf(c);
    if (!pair) return;
    pair->players[size_t(c.slot)] = nullptr;
    pair->ready[size_t(c.slot)] = false;
    c.pairIndex = -1;
    // A departure lifts a pause, in every phase: the one still here is told
    // it waits, and the pair starts again with a continue nobody owes.
    pair->paused = false;
    if (c.left && m_Options.end) Ask({Question::Kind::kEnd, 0, pair->token, {}});
    Connection* other = pair->players[size_t(1 - c.slot)];
    if (!other)
    {
        // Both gone with the state they go on from in: kept for their return
        // (both then start from it, whoever comes first); no other state is
        // taken meanwhile.
        if (pair->phase == Phase::kResuming && pair->haveState && !c.left)
        {
            pair->bothGone = Clock::now();
            pair->asked = -1;
            return;
        }
        // Nothing left to resume. Removed after this pass.
        *pair = Pair{};
        return;
    }
    if (pair->phase == Phase::kRunning)
    {
        // Ask the one still here for its state; both start from it on the return.
        pair->phase = Phase::kResuming;
        pair->haveState = false;
        pair->asked = 1 - c.slot;
        pb::NetReply5 request;
        request.mutable_field1()->set_field1(c.playerId);
        *request.mutable_field2() = Status(c.left ? kStatusLeft : kStatusWaiting);
        SendMessage(other, 1, 5, request.SerializeAsString());
    }
    else if (pair->phase == Phase::kWaiting || pair->phase == Phase::kStarting)
    {
        // The start begins again when both are in and ready once more; one
        // that left on purpose will not be back, and the one waiting is told
        // (a status an app of before ignores, waiting on as it did).
        pair->phase = Phase::kWaiting;
        pair->haveState = false;
        SendTo(other, StatusReply(c.left ? kStatusLeft : kStatusWaiting));
    }
}

void Server::StepPairs(Clock::time_point now)
{
    std::vector<uint8_t> step;
    for (auto& [index, pair] : m_Pairs)
    {
        // At most a second's steps at once after a stall, then the schedule restarts.
        for (int n = 0; pair.phase == Phase::kRunning && !pair.paused && now >= pair.nextStep; ++n)
        {
            if (n == 60)
            {
                pair.nextStep = now;
                break;
            }
            pair.nextStep += StepInterval();
            EncodeStep(pair.pads[0], pair.pads[1], step);
            if (m_Options.burst <= 0)
            {
                SendBoth(pair, step);
                continue;
            }
            pair.held.insert(pair.held.end(), step.begin(), step.end());
            if (++pair.heldSteps < m_Options.burst) continue;
            const std::vector<uint8_t> burst = std::move(pair.held);
            pair.held.clear();
            pair.heldSteps = 0;
            SendBoth(pair, burst);
        }
    }
}

void Server::DropLate(Clock::time_point now)
{
    for (auto& [number, c] : m_Connections)
        if (c->playerId.empty() && !c->asking && now - c->Opened() > (c->heard ? kSessionDeadline : kSilentDeadline)) Drop(*c, "no session request in time");
    if (now - m_WaitingDroppedTold < std::chrono::seconds(1)) return;
    m_Log->Sweep();
    if (m_WaitingDropped > 0)
        Log(std::to_string(m_WaitingDropped) + " connections without a session dropped or refused (silent, late, over a bound or of no use)");
    m_WaitingDropped = 0;
    m_WaitingDroppedTold = now;
    // Addresses with no connection left and nothing of their shares to remember are forgotten.
    std::erase_if(m_Addresses, [&](const auto& entry) {
        const AddressState& a = entry.second;
        const double rate = double(kWaitingBytesPerSecond);
        return a.asking == 0 && a.bytes + std::chrono::duration<double>(now - a.refilled).count() * rate >= 2 * rate &&
               std::none_of(m_Connections.begin(), m_Connections.end(), [&](const auto& c) { return c.second->Address() == entry.first; });
    });
}

void Server::KeepRooms(Clock::time_point now)
{
    if (!m_Options.keep) return;
    for (auto& [index, pair] : m_Pairs)
        if ((pair.players[0] || pair.players[1]) && now - pair.kept >= m_Options.keepInterval)
        {
            Ask({Question::Kind::kKeep, 0, pair.token, {}});
            pair.kept = now;
        }
}

Clock::duration Server::ReturnWait() const
{
    if (m_Options.returnSeconds > 0) return std::chrono::seconds(m_Options.returnSeconds);
    return kAppReturnWait;
}

void Server::EndUnmetPairs(Clock::time_point now)
{
    for (auto& [index, pair] : m_Pairs)
    {
        if (pair.phase == Phase::kResuming && pair.asked < 0 && !pair.players[0] && !pair.players[1] && now - pair.bothGone >= ReturnWait())
        {
            pair = Pair{};
            continue;
        }
        if (pair.met || pair.token.empty() || now - pair.made < m_Options.partnerWait) continue;
        Connection* waiting = pair.players[0] ? pair.players[0] : pair.players[1];
        if (!waiting) continue;
        if (m_Options.end) Ask({Question::Kind::kEnd, 0, pair.token, {}});
        RefuseSession(*waiting, kNobodyCameReason);
        Drop(*waiting, "nobody came to play");
    }
}

void Server::PingAll(Clock::time_point now)
{
    if (now < m_NextPing) return;
    m_NextPing = now + kPingInterval;
    const std::vector<uint8_t> ping = BarePacket(1, 8);
    for (auto& [number, c] : m_Connections)
    {
        if (now - c->lastHeard > kSilenceLimit) Drop(*c, "silent");
        else if (!c->playerId.empty()) SendTo(c.get(), ping);
    }
}
} // namespace KavrimServer
