#include "tools/kavrim-server/HttpFront.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "tools/kavrim-server/Sockets.h"
#include "tools/kavrim-server/WebService.h"

namespace KavrimServer
{
namespace
{
using Steady = std::chrono::steady_clock;
// Bytes read from one connection in one pass: one peer's flood cannot keep the others waiting.
constexpr size_t kReadPerPass = size_t(64) << 10;
constexpr std::chrono::seconds kLingerLimit{2};
constexpr size_t kSendBufferBytes = size_t(256) << 10;
// Connections accepted in one pass: peers that come back as fast as they are
// evicted cannot keep the front from reading the requests that came.
constexpr int kAcceptsPerPass = 64;
// How often a slow answer's progress is looked at.
constexpr std::chrono::seconds kTakenSample{1};
// The answer to a plain http request on the https port.
std::string PlainOnHttps()
{
    const std::string body = "This port speaks https only: ask for its https:// address.\n";
    return "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}
// The workers' time an address has had counts half as much after each of these.
constexpr double kWorkHalfLifeSeconds = 1;

Steady::duration Seconds(double s) { return std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(s)); }

// The folder request bodies go to: TMPDIR's, else the system's. One that
// names no folder is said, once, with the folder used instead.
std::string SpoolFolder(const std::function<void(const std::string&)>& log)
{
    std::error_code e;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(e);
    if (!e) return folder.string();
    const char* named = std::getenv("TMPDIR");
    log(std::string("the temporary folder ") + (named && *named ? "TMPDIR names, " + std::string(named) + "," : "/tmp") +
        " is no folder; request bodies go to /tmp");
    return "/tmp";
}

// A temporary file in `at` nobody else can open, gone once closed (or the server ends); -1 when none can be made.
int OpenSpool(const std::string& at)
{
    int fd = open(at.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = at + "/kavrim-body-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool SameWord(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(uint8_t(a[i])) != b[i]) return false;
    return true;
}

std::string Trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// METHOD SP TARGET SP HTTP/1.x, the line's end excluded.
bool GoodRequestLine(const std::string& line)
{
    const size_t methodEnd = line.find(' ');
    if (methodEnd == 0 || methodEnd == std::string::npos) return false;
    for (size_t i = 0; i < methodEnd; ++i)
        if (line[i] < 'A' || line[i] > 'Z') return false;
    const size_t targetEnd = line.find(' ', methodEnd + 1);
    if (targetEnd == std::string::npos || targetEnd == methodEnd + 1) return false;
    for (size_t i = methodEnd + 1; i < targetEnd; ++i)
        if (uint8_t(line[i]) <= 0x20 || line[i] == 0x7f) return false;
    const std::string version = line.substr(targetEnd + 1);
    return version == "HTTP/1.1" || version == "HTTP/1.0";
}
} // namespace

struct HttpFront::Impl
{
    enum class State
    {
        kHandshake, // TLS only
        kReading,
        kWorking,   // a worker has its request
        kWriting,
        kLingering, // answered and closing: what the peer still sends is read and dropped
    };
    struct Conn
    {
        uint64_t id = 0;
        int fd = -1;
        SSL* ssl = nullptr;
        std::string peer;
        std::unique_ptr<ConnectionGuard::Admission> admission;
        Steady::time_point accepted;
        State state = State::kReading;
        bool wantRead = false, wantWrite = false; // what the last TLS call waits for
        bool pending = false;                     // bytes left to read after this pass's share
        // The request coming in.
        std::string in;
        size_t scanned = 0;  // where the search for the head's end goes on
        size_t need = 0;     // the whole request's size, once its head is in (0 before)
        bool lineChecked = false;
        bool started = false; // a byte of this request came
        // A large body goes to a temporary file as it comes: `in` keeps the head.
        size_t headSize = 0;
        int spool = -1;
        uint64_t spooled = 0;
        Steady::time_point deadline;
        // The answer going out.
        std::string out;
        size_t sent = 0;
        uint64_t written = 0; // of the whole answer, its pieces together
        size_t held = 0;     // of the answer bytes all connections hold together
        long long taken = 0; // what the peer has taken of it, as last seen
        Steady::time_point lastTaken, answerEnd;
        bool closeAfter = false;
        int served = 0;
        // The rest of a large answer, read in pieces; a worker has the next while `pieceAsked`.
        std::function<bool(uint64_t, size_t, std::string&)> rest;
        uint64_t restSize = 0, restDone = 0;
        bool pieceAsked = false;
    };
    struct Job
    {
        uint64_t id;
        std::string request, peer;
        bool last;
        uint64_t order = 0; // when it came, of all jobs
        // A piece of an answer's rest instead of a request.
        std::function<bool(uint64_t, size_t, std::string&)> piece = nullptr;
        uint64_t offset = 0;
        size_t size = 0;
        int body = -1; // its body's temporary file (the worker closes it)
        uint64_t bodySize = 0;
    };
    struct Done
    {
        uint64_t id;
        FrontAnswer answer;
        bool piece = false, failed = false;
    };
    // One client address's jobs, and the workers' time it has had lately.
    struct AddressWork
    {
        std::deque<Job> waiting;
        int working = 0;
        double spent = 0; // seconds, as of `at`
        Steady::time_point at;
        double SpentNow(Steady::time_point now) const
        {
            return spent * std::exp2(-std::chrono::duration<double>(now - at).count() / kWorkHalfLifeSeconds);
        }
    };

    FrontBounds bounds;
    ConnectionGuard& guard;
    FrontHandler handler;
    FrontRefusal refusal;
    std::function<void(const std::string&)> log;
    int listener = -1;
    int port = 0;
    int wake[2] = {-1, -1};
    SSL_CTX* tls = nullptr;
    std::map<uint64_t, Conn> conns;
    uint64_t nextId = 0;
    // The open connections, of all and by client address (oldest first), and
    // the addresses by how many they hold: kept as connections come and go,
    // so that an accept costs the same however full the table is.
    size_t open = 0;
    std::map<std::string, std::set<uint64_t>> openOf;
    std::set<std::pair<size_t, std::string>> byHeld;
    std::thread poller;
    std::vector<std::thread> workers;
    std::mutex mutex; // work, queued, jobOrder, done, stopping
    std::condition_variable jobReady;
    // The jobs by client address. A worker takes the next job of the address
    // that has had least of the workers' time lately (the oldest job among
    // equals): an address with many jobs, or long ones, keeps no other's
    // waiting behind them, and one that has had none waits for no one's.
    std::map<std::string, AddressWork> work;
    size_t queued = 0;
    uint64_t jobOrder = 0;
    std::vector<Done> done;
    bool stopping = false;
    // Answer bytes made and not yet all with the kernel; past the bound the
    // slowest answers are dropped.
    size_t heldAnswers = 0;
    int shed = 0;
    Steady::time_point shedTold;
    std::string spoolFolder;
    int spoolTold = 0; // the failure of the temporary folder told last (an errno), told once
    // Refusals past the connection bound, told at most once a second.
    int overBound = 0;
    Steady::time_point overBoundTold;

    Impl(const FrontBounds& b, ConnectionGuard& g, FrontHandler h, FrontRefusal r, std::function<void(const std::string&)> l)
        : bounds(b), guard(g), handler(std::move(h)), refusal(std::move(r)), log(std::move(l))
    {
        if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
    }
    ~Impl()
    {
        conns.clear();
        if (listener >= 0) close(listener);
        for (int fd : wake)
            if (fd >= 0) close(fd);
    }

    void Wake() const
    {
        const char byte = 1;
        if (wake[1] >= 0) [[maybe_unused]] ssize_t n = write(wake[1], &byte, 1);
    }

    // ---- the workers ----------------------------------------------------------------------------

    void Work()
    {
        for (;;)
        {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                jobReady.wait(lock, [&] { return stopping || queued > 0; });
                if (stopping) return;
                const Steady::time_point now = Steady::now();
                AddressWork* next = nullptr;
                double least = 0;
                for (auto& [peer, w] : work)
                {
                    if (w.waiting.empty()) continue;
                    const double spent = w.SpentNow(now);
                    if (!next || spent < least || (spent == least && w.waiting.front().order < next->waiting.front().order)) next = &w, least = spent;
                }
                job = std::move(next->waiting.front());
                next->waiting.pop_front();
                --queued;
                ++next->working;
            }
            const Steady::time_point began = Steady::now();
            FrontAnswer answer;
            bool failed = false;
            if (job.piece) failed = !job.piece(job.offset, job.size, answer.bytes) || answer.bytes.size() != job.size;
            else answer = handler(FrontRequest{std::move(job.request), job.body, job.bodySize}, job.peer, job.last);
            if (job.body >= 0) close(job.body);
            {
                std::lock_guard<std::mutex> lock(mutex);
                const Steady::time_point now = Steady::now();
                const auto w = work.find(job.peer);
                w->second.spent = w->second.SpentNow(now) + std::chrono::duration<double>(now - began).count();
                w->second.at = now;
                --w->second.working;
                // One with nothing waiting or at work, whose time has all but gone, is forgotten.
                if (w->second.waiting.empty() && !w->second.working && w->second.spent < 1e-6) work.erase(w);
                heldAnswers += answer.bytes.size();
                done.push_back({job.id, std::move(answer), bool(job.piece), failed});
            }
            Wake();
        }
    }

    // ---- one connection ---------------------------------------------------------------------------

    // Answer bytes that went to the kernel or to nobody.
    void Release(size_t bytes)
    {
        if (!bytes) return;
        std::lock_guard<std::mutex> lock(mutex);
        heldAnswers -= bytes;
    }
    // Past the bound of answer bytes held, the answers whose peers took least
    // of them are dropped (the oldest first among equals) until it holds.
    void Shed(Steady::time_point now)
    {
        size_t held;
        {
            std::lock_guard<std::mutex> lock(mutex);
            held = heldAnswers;
        }
        if (held > kMaxHeldAnswerBytes)
        {
            std::vector<Conn*> writing;
            for (auto& [id, c] : conns)
                if (c.fd >= 0 && c.state == State::kWriting && c.held > 0) writing.push_back(&c);
            std::sort(writing.begin(), writing.end(), [](const Conn* a, const Conn* b) { return a->written != b->written ? a->written < b->written : a->id < b->id; });
            for (Conn* c : writing)
            {
                if (held <= kMaxHeldAnswerBytes) break;
                held -= c->held;
                Abort(*c);
                ++shed;
            }
        }
        if (shed && now - shedTold >= std::chrono::seconds(1))
        {
            log("dropped " + std::to_string(shed) + " answers past the bound of " + std::to_string(kMaxHeldAnswerBytes >> 20) + " MiB held");
            shed = 0;
            shedTold = now;
        }
    }
    void Opened(const Conn& c)
    {
        std::set<uint64_t>& ids = openOf[c.peer];
        byHeld.erase({ids.size(), c.peer});
        ids.insert(c.id);
        byHeld.insert({ids.size(), c.peer});
        ++open;
    }
    void Closed(const Conn& c)
    {
        const auto it = openOf.find(c.peer);
        if (it == openOf.end() || !it->second.count(c.id)) return;
        byHeld.erase({it->second.size(), c.peer});
        it->second.erase(c.id);
        if (it->second.empty()) openOf.erase(it);
        else byHeld.insert({it->second.size(), c.peer});
        --open;
    }
    void Close(Conn& c)
    {
        if (c.fd >= 0) Closed(c);
        if (c.ssl) SSL_free(c.ssl);
        c.ssl = nullptr;
        if (c.fd >= 0) close(c.fd);
        c.fd = -1;
        if (c.spool >= 0) close(c.spool);
        c.spool = -1;
        c.spooled = 0;
        // Its place at its address is free at once, not after the pass.
        c.admission.reset();
        std::string().swap(c.in);
        std::string().swap(c.out);
        Release(c.held);
        c.held = 0;
        c.rest = nullptr;
    }
    // Dropped at once: what the kernel still holds for the peer is thrown away.
    void Abort(Conn& c)
    {
        const linger now{1, 0};
        if (c.fd >= 0) setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        Close(c);
    }

    void Answer(Conn& c, std::string bytes, bool closeAfter, Steady::time_point now, size_t held = 0,
                std::function<bool(uint64_t, size_t, std::string&)> rest = {}, uint64_t restSize = 0)
    {
        c.out = std::move(bytes);
        c.held = held;
        c.rest = std::move(rest);
        c.restSize = c.rest ? restSize : 0;
        c.restDone = 0;
        c.pieceAsked = false;
        c.sent = 0;
        c.written = 0;
        c.taken = 0;
        c.closeAfter = closeAfter;
        c.state = State::kWriting;
        c.lastTaken = now;
        c.deadline = now + kTakenSample;
        c.answerEnd = now + Seconds(bounds.requestSeconds + double(c.out.size() + c.restSize) / bounds.minimumRate);
        Write(c, now);
    }

    // The next piece of the answer's rest goes to a worker, in its address's turn like any request.
    void AskPiece(Conn& c)
    {
        c.pieceAsked = true;
        {
            std::lock_guard<std::mutex> lock(mutex);
            Job job{c.id, {}, c.peer, false, ++jobOrder, c.rest, c.restDone, size_t(std::min<uint64_t>(kAnswerPieceBytes, c.restSize - c.restDone))};
            AddressWork& w = work[c.peer];
            if (w.waiting.empty() && !w.working) w.spent = w.SpentNow(Steady::now()), w.at = Steady::now();
            w.waiting.push_back(std::move(job));
            ++queued;
        }
        jobReady.notify_one();
    }
    void Refuse(Conn& c, int status, Steady::time_point now)
    {
        c.in.clear();
        if (c.spool >= 0) close(c.spool);
        c.spool = -1;
        c.spooled = 0;
        Answer(c, refusal(status, c.peer), true, now);
    }

    // Reads what this pass allows; false when the connection ended.
    bool ReadSome(Conn& c, std::string* into)
    {
        char buffer[16384];
        c.pending = c.wantRead = c.wantWrite = false;
        for (size_t total = 0;;)
        {
            if (total >= kReadPerPass)
            {
                c.pending = c.ssl && SSL_pending(c.ssl) > 0;
                return true;
            }
            ssize_t n;
            if (c.ssl)
            {
                const int r = SSL_read(c.ssl, buffer, int(sizeof buffer));
                if (r <= 0)
                {
                    const int e = SSL_get_error(c.ssl, r);
                    c.wantRead = e == SSL_ERROR_WANT_READ;
                    c.wantWrite = e == SSL_ERROR_WANT_WRITE;
                    return c.wantRead || c.wantWrite;
                }
                n = r;
            }
            else
            {
                n = recv(c.fd, buffer, sizeof buffer, 0);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
                if (n <= 0) return false;
            }
            if (into) into->append(buffer, size_t(n));
            total += size_t(n);
        }
    }

    void Read(Conn& c, Steady::time_point now)
    {
        const size_t before = c.in.size();
        const bool open = ReadSome(c, &c.in);
        if (c.in.size() > before)
        {
            if (!c.started) c.deadline = now + Seconds(bounds.requestSeconds);
            c.started = true;
            c.deadline += Seconds(double(c.in.size() - before) / bounds.minimumRate);
            Frame(c, now);
        }
        if (!open && c.state == State::kReading) Close(c);
    }

    // A body that cannot go to the temporary folder: refused, the folder's
    // failure told once (every large body meets the same folder).
    void SpoolFailed(Conn& c, const char* what, Steady::time_point now)
    {
        const int e = errno ? errno : EIO;
        if (e != spoolTold) log(std::string("cannot ") + what + " for a request body in " + spoolFolder + ": " + std::strerror(e));
        spoolTold = e;
        Refuse(c, 500, now);
    }

    // Hands a whole request to the workers, or refuses one the front can tell is bad.
    void Frame(Conn& c, Steady::time_point now)
    {
        if (c.state != State::kReading) return;
        if (!c.lineChecked)
        {
            const size_t lineEnd = c.in.find('\n');
            if (lineEnd == std::string::npos)
            {
                if (c.in.size() > kMaxLineBytes) Refuse(c, 414, now);
                return;
            }
            if (lineEnd + 1 > kMaxLineBytes) return Refuse(c, 414, now);
            if (lineEnd == 0 || c.in[lineEnd - 1] != '\r' || !GoodRequestLine(c.in.substr(0, lineEnd - 1))) return Refuse(c, 400, now);
            c.lineChecked = true;
        }
        std::string head;
        if (c.need == 0)
        {
            const size_t end = c.in.find("\r\n\r\n", c.scanned);
            if (end == std::string::npos)
            {
                const size_t lineStart = c.in.rfind("\r\n");
                if (c.in.size() > kMaxHeadBytes || c.in.size() - (lineStart == std::string::npos ? 0 : lineStart + 2) > kMaxLineBytes) return Refuse(c, 431, now);
                c.scanned = c.in.size() < 3 ? 0 : c.in.size() - 3;
                return;
            }
            if (end + 4 > kMaxHeadBytes) return Refuse(c, 431, now);
            int lengths = 0;
            bool chunked = false, expect = false;
            unsigned long long length = 0;
            for (size_t at = c.in.find("\r\n") + 2; at < end + 2;)
            {
                const size_t lineEnd = c.in.find("\r\n", at);
                const std::string line = c.in.substr(at, lineEnd - at);
                at = lineEnd + 2;
                if (line.size() + 2 > kMaxLineBytes) return Refuse(c, 431, now);
                const size_t colon = line.find(':');
                const std::string name = colon == std::string::npos ? line : line.substr(0, colon);
                const std::string value = colon == std::string::npos ? std::string() : Trimmed(line.substr(colon + 1));
                if (SameWord(name, "expect"))
                {
                    // Answered here: the worker sees the request whole, with nothing to continue.
                    expect = SameWord(value, "100-continue");
                    continue;
                }
                head += line + "\r\n";
                if (SameWord(name, "transfer-encoding")) chunked = true;
                if (!SameWord(name, "content-length")) continue;
                ++lengths;
                if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos) return Refuse(c, 400, now);
                length = std::stoull(value);
            }
            // Two lengths, or a length beside a chunked body, would let two readers
            // of this stream see different requests.
            if (lengths > 1 || (chunked && lengths)) return Refuse(c, 400, now);
            if (chunked) return Refuse(c, 411, now);
            if (length > bounds.maxBodyBytes) return Refuse(c, 413, now);
            head = c.in.substr(0, c.in.find("\r\n") + 2) + head + "\r\n";
            c.in.replace(0, end + 4, head);
            c.need = head.size() + size_t(length);
            c.headSize = head.size();
            if (length > kBodyWindowBytes && (c.spool = OpenSpool(spoolFolder)) < 0) return SpoolFailed(c, "make a temporary file", now);
            if (expect && c.in.size() < c.need)
            {
                // Best effort: a client that misses it sends its body after its own wait.
                static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
                if (c.ssl) SSL_write(c.ssl, kContinue, int(sizeof kContinue - 1));
                else [[maybe_unused]] ssize_t n = send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
            }
        }
        Job job{0, {}, c.peer, c.served + 1 >= bounds.keepAliveRequests};
        if (c.spool >= 0)
        {
            // The body past the head goes to its file as it comes; what follows it is the next request's.
            const uint64_t want = c.need - c.headSize - c.spooled;
            const size_t n = size_t(std::min<uint64_t>(want, c.in.size() - c.headSize));
            if (n && !WriteAll(c.spool, c.in.data() + c.headSize, n)) return SpoolFailed(c, "write a temporary file", now);
            c.in.erase(c.headSize, n);
            c.spooled += n;
            if (c.spooled < c.need - c.headSize) return;
            job.request = c.in.substr(0, c.headSize);
            job.body = c.spool;
            job.bodySize = c.spooled;
            c.in.erase(0, c.headSize);
            c.spool = -1;
            c.spooled = 0;
        }
        else
        {
            if (c.in.size() < c.need) return;
            job.request = c.in.substr(0, c.need);
            c.in.erase(0, c.need);
        }
        if (c.in.empty()) std::string().swap(c.in);
        c.need = c.scanned = c.headSize = 0;
        c.lineChecked = false;
        c.state = State::kWorking;
        job.id = c.id;
        {
            std::lock_guard<std::mutex> lock(mutex);
            const Steady::time_point now = Steady::now();
            // Those with nothing waiting or at work whose time has gone are forgotten.
            if (work.size() > size_t(kMaxWebConnections))
                std::erase_if(work, [&](const auto& entry) { return entry.second.waiting.empty() && !entry.second.working && entry.second.SpentNow(now) < 1e-3; });
            job.order = ++jobOrder;
            AddressWork& w = work[job.peer];
            if (w.waiting.empty() && !w.working) w.spent = w.SpentNow(now), w.at = now;
            w.waiting.push_back(std::move(job));
            ++queued;
        }
        jobReady.notify_one();
    }

    // What the peer has taken of what went out: the bytes written less those the kernel still holds.
    long long Taken(const Conn& c) const
    {
        int queued = 0;
        if (ioctl(c.fd, SIOCOUTQ, &queued) != 0) return -1;
        const long long written = c.ssl ? (long long)BIO_number_written(SSL_get_wbio(c.ssl)) : (long long)c.written;
        return written - queued;
    }

    void Write(Conn& c, Steady::time_point now)
    {
        c.wantRead = c.wantWrite = false;
        const uint64_t before = c.written;
        while (c.sent < c.out.size())
        {
            ssize_t n;
            if (c.ssl)
            {
                const int r = SSL_write(c.ssl, c.out.data() + c.sent, int(std::min<size_t>(c.out.size() - c.sent, INT32_MAX)));
                if (r <= 0)
                {
                    const int e = SSL_get_error(c.ssl, r);
                    c.wantRead = e == SSL_ERROR_WANT_READ;
                    c.wantWrite = e == SSL_ERROR_WANT_WRITE;
                    if (!c.wantRead && !c.wantWrite) Abort(c);
                    return;
                }
                n = r;
            }
            else
            {
                n = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
                if (n <= 0) return Abort(c);
            }
            c.sent += size_t(n);
            c.written += uint64_t(n);
        }
        // All of it is with the kernel: the peer takes the rest at its pace, holding nothing here.
        std::string().swap(c.out);
        c.sent = 0;
        Release(c.held);
        c.held = 0;
        if (c.restDone < c.restSize)
        {
            // The next piece once the kernel has sent nearly all it holds
            // (the poll tells, TCP_NOTSENT_LOWAT): one that stops reading
            // costs a worker a piece or two, not its whole answer.
            if (!c.pieceAsked && c.written == before) AskPiece(c);
            return;
        }
        c.rest = nullptr;
        if (c.closeAfter || c.served >= bounds.keepAliveRequests)
        {
            if (c.ssl) SSL_shutdown(c.ssl);
            shutdown(c.fd, SHUT_WR);
            c.state = State::kLingering;
            c.deadline = now + kLingerLimit;
            return;
        }
        c.state = State::kReading;
        c.started = !c.in.empty();
        c.deadline = c.started ? now + Seconds(bounds.requestSeconds + double(c.in.size()) / bounds.minimumRate) : now + Seconds(bounds.keepAliveSeconds);
        Frame(c, now);
    }

    // Reads and drops what the peer still sends, so that closing sends it no reset
    // that could cost it the answer; closed at its end.
    void Linger(Conn& c)
    {
        char buffer[16384];
        for (size_t total = 0; total < kReadPerPass;)
        {
            const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) return Close(c);
            total += size_t(n);
        }
    }

    void Handshake(Conn& c, Steady::time_point now)
    {
        // A plain http request on the https port is told so in words, once,
        // where TLS would end it without any: before TLS has read anything,
        // a first byte that is a method's letter (never a TLS record's type).
        char first = 0;
        if (BIO_number_read(SSL_get_rbio(c.ssl)) == 0 && recv(c.fd, &first, 1, MSG_PEEK) == 1 && first >= 'A' && first <= 'Z')
        {
            SSL_free(c.ssl);
            c.ssl = nullptr;
            return Answer(c, PlainOnHttps(), true, now);
        }
        const int r = SSL_accept(c.ssl);
        if (r == 1)
        {
            c.wantRead = c.wantWrite = false;
            return Admit(c, now);
        }
        const int e = SSL_get_error(c.ssl, r);
        c.wantRead = e == SSL_ERROR_WANT_READ;
        c.wantWrite = e == SSL_ERROR_WANT_WRITE;
        if (!c.wantRead && !c.wantWrite) Close(c);
    }

    void Admit(Conn& c, Steady::time_point now)
    {
        c.state = State::kReading;
        c.deadline = now + Seconds(bounds.requestSeconds);
        if (c.admission->Admitted()) return;
        Answer(c, refusal(503, c.peer), true, now);
    }

    void Service(Conn& c, short revents, Steady::time_point now)
    {
        switch (c.state)
        {
        case State::kHandshake: return Handshake(c, now);
        case State::kReading:
            if (revents || c.pending) Read(c, now);
            return;
        case State::kWriting: return Write(c, now);
        case State::kLingering: return Linger(c);
        case State::kWorking: return;
        }
    }

    void Expire(Conn& c, Steady::time_point now)
    {
        switch (c.state)
        {
        case State::kHandshake: return Close(c);
        case State::kReading:
            // Nothing of a next request came: the connection just ends.
            if (!c.started) return Close(c);
            return Refuse(c, 408, now);
        case State::kWriting:
        {
            // An answer lives while its peer keeps taking it, up to its size's time at the least rate.
            const long long taken = Taken(c);
            if (taken > c.taken)
            {
                c.taken = taken;
                c.lastTaken = now;
            }
            if (now >= c.answerEnd || now - c.lastTaken >= Seconds(bounds.requestSeconds)) return Abort(c);
            c.deadline = std::min({c.answerEnd, c.lastTaken + Seconds(bounds.requestSeconds), now + kTakenSample});
            return;
        }
        case State::kLingering: return Close(c);
        case State::kWorking: return;
        }
    }

    // Closes the connections of that address whose peer has closed (seen now,
    // before the loop would see it) while they wait for a request or linger.
    void ReapClosed(const std::string& peer)
    {
        const auto of = openOf.find(peer);
        if (of == openOf.end()) return;
        // (A copy: a close changes the set.)
        for (const uint64_t id : std::vector<uint64_t>(of->second.begin(), of->second.end()))
        {
            Conn& c = conns.at(id);
            if (c.state != State::kReading && c.state != State::kLingering) continue;
            pollfd p{c.fd, POLLRDHUP, 0};
            if (poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) Close(c);
        }
    }

    // A full table: a connection of the address that holds the most gives
    // its place up (so that one of an address with few, a player's, is not
    // the one to go however many strangers come back), the oldest waiting
    // for a request among them, or else the oldest whose request or answer
    // is still on its way (the slowest); never one a worker has.
    // The one evicted is taken out of the table at once.
    bool MakePlace()
    {
        for (auto address = byHeld.rbegin(); address != byHeld.rend(); ++address)
        {
            Conn* out = nullptr;
            for (const uint64_t id : openOf.at(address->second))
            {
                Conn& c = conns.at(id);
                if (c.state == State::kWorking) continue;
                if (c.state == State::kReading && c.in.empty())
                {
                    out = &c;
                    break;
                }
                if (!out) out = &c;
            }
            if (!out) continue;
            const uint64_t id = out->id;
            Abort(*out);
            conns.erase(id);
            ++overBound;
            return true;
        }
        return false;
    }

    void Accept(Steady::time_point now)
    {
        for (int accepted = 0; accepted < kAcceptsPerPass; ++accepted)
        {
            const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) return;
            const std::string peer = PeerAddress(fd);
            // Those of its address that its peer closed meanwhile hold no place.
            if (!guard.Free(peer)) ReapClosed(peer);
            if (open >= size_t(kMaxWebConnections) && !MakePlace())
            {
                close(fd);
                ++overBound;
                continue;
            }
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // The kernel holds little of an answer for the peer, so that one that
            // stops reading is seen to stop (and holds little of the kernel's memory).
            const int sendBuffer = int(kSendBufferBytes);
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
            // Writable once what the kernel has not sent yet is below a piece: the time for the next.
            const int lowWater = int(kAnswerPieceBytes);
            setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &lowWater, sizeof lowWater);
            Conn& c = conns[++nextId];
            c.id = nextId;
            c.fd = fd;
            c.peer = peer;
            c.accepted = now;
            Opened(c);
            c.admission = std::make_unique<ConnectionGuard::Admission>(guard, c.peer);
            c.deadline = now + Seconds(bounds.requestSeconds);
            if (!tls)
            {
                Admit(c, now);
                continue;
            }
            c.state = State::kHandshake;
            c.ssl = SSL_new(tls);
            if (!c.ssl) Close(c);
            else
            {
                SSL_set_fd(c.ssl, fd);
                SSL_set_mode(c.ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
            }
        }
    }

    static size_t Held(const Conn& c) { return c.in.size() + size_t(c.spooled); }

    // The bound of one address's held request bytes: two of the largest requests at the least.
    size_t HeldPerAddress() const { return std::max(kMaxHeldRequestBytesPerAddress, 2 * (bounds.maxBodyBytes + kMaxHeadBytes)); }

    short Events(const Conn& c, bool readable) const
    {
        if (c.ssl && (c.wantRead || c.wantWrite) && c.state != State::kWorking && c.state != State::kLingering) return short((c.wantRead ? POLLIN : 0) | (c.wantWrite ? POLLOUT : 0));
        switch (c.state)
        {
        case State::kHandshake: return POLLIN;
        case State::kReading: return readable || Held(c) < kNewcomerBytes ? POLLIN : 0;
        case State::kWriting: return c.out.empty() && c.pieceAsked ? 0 : POLLOUT; // (a worker reads its next piece meanwhile)
        case State::kLingering: return POLLIN;
        case State::kWorking: return 0;
        }
        return 0;
    }

    void Run()
    {
        std::vector<pollfd> fds;
        std::vector<uint64_t> ids;
        for (;;)
        {
            // Bytes of requests on their way, of all and of each address.
            size_t held = 0;
            std::map<std::string, size_t> heldOf;
            for (const auto& [id, c] : conns)
                if (const size_t h = Held(c))
                {
                    held += h;
                    heldOf[c.peer] += h;
                }
            const auto readable = [&](const Conn& c) {
                if (held >= kMaxHeldRequestBytes) return false;
                const auto it = heldOf.find(c.peer);
                return it == heldOf.end() || it->second < HeldPerAddress();
            };
            fds.clear();
            ids.clear();
            fds.push_back({wake[0], POLLIN, 0});
            fds.push_back({listener, POLLIN, 0});
            Steady::time_point due = Steady::now() + std::chrono::seconds(1);
            bool pending = false;
            for (const auto& [id, c] : conns)
            {
                const bool mayRead = readable(c);
                fds.push_back({c.fd, Events(c, mayRead), 0});
                ids.push_back(id);
                if (c.state != State::kWorking) due = std::min(due, c.deadline);
                pending = pending || (c.pending && (mayRead || Held(c) < kNewcomerBytes));
            }
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Steady::now()).count();
            if (poll(fds.data(), nfds_t(fds.size()), pending ? 0 : int(std::clamp<long long>(wait, 0, 1000))) < 0 && errno != EINTR) return;
            if (fds[0].revents)
            {
                char drain[64];
                while (read(wake[0], drain, sizeof drain) > 0) {}
            }
            std::vector<Done> finished;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping) return;
                finished.swap(done);
            }
            Steady::time_point now = Steady::now();
            for (Done& d : finished)
            {
                const auto it = conns.find(d.id);
                Conn* c = it == conns.end() || it->second.fd < 0 ? nullptr : &it->second;
                const size_t held = d.answer.bytes.size();
                if (d.piece)
                {
                    if (!c || c->state != State::kWriting || !c->pieceAsked || d.failed)
                    {
                        Release(held);
                        // The answer cannot go on: what came of it is no whole answer.
                        if (c && d.failed) Abort(*c);
                        continue;
                    }
                    c->pieceAsked = false;
                    c->restDone += held;
                    c->out = std::move(d.answer.bytes);
                    c->held = held;
                    Write(*c, now);
                    continue;
                }
                if (!c || c->state != State::kWorking)
                {
                    Release(held);
                    continue;
                }
                ++c->served;
                Answer(*c, std::move(d.answer.bytes), d.answer.close, now, held, std::move(d.answer.rest), d.answer.restSize);
            }
            for (size_t i = 2; i < fds.size(); ++i)
            {
                const auto it = conns.find(ids[i - 2]);
                if (it != conns.end() && it->second.fd >= 0 && (fds[i].revents || it->second.pending)) Service(it->second, fds[i].revents, now);
            }
            if (fds[1].revents & POLLIN) Accept(now);
            now = Steady::now();
            for (auto& [id, c] : conns)
                if (c.fd >= 0 && c.state != State::kWorking && now >= c.deadline) Expire(c, now);
            Shed(now);
            std::erase_if(conns, [](const auto& entry) { return entry.second.fd < 0; });
            if (overBound && now - overBoundTold >= std::chrono::seconds(1))
            {
                log("closed " + std::to_string(overBound) + " connections past the bound of " + std::to_string(kMaxWebConnections) + " (the oldest idle or slowest ones)");
                overBound = 0;
                overBoundTold = now;
            }
        }
    }
};

HttpFront::HttpFront(const FrontBounds& bounds, ConnectionGuard& guard, FrontHandler handler, FrontRefusal refusal, std::function<void(const std::string&)> log)
    : m(std::make_unique<Impl>(bounds, guard, std::move(handler), std::move(refusal), std::move(log)))
{
}

HttpFront::~HttpFront() { Stop(); }

bool HttpFront::Listen(const std::string& host, int port, std::string& error)
{
    if (m->wake[0] < 0)
    {
        error = "no wake pipe";
        return false;
    }
    m->listener = ListenOn(host, port, m->port, error);
    return m->listener >= 0;
}

int HttpFront::Port() const { return m->port; }

size_t HttpFront::QueuedJobs() const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->queued;
}

void HttpFront::Start(SSL_CTX* tls)
{
    m->tls = tls;
    m->spoolFolder = SpoolFolder(m->log);
    for (int i = 0; i < std::max(1, m->bounds.workers); ++i) m->workers.emplace_back([this] { m->Work(); });
    m->poller = std::thread([this] { m->Run(); });
}

void HttpFront::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        m->stopping = true;
    }
    m->jobReady.notify_all();
    m->Wake();
    if (m->poller.joinable()) m->poller.join();
    for (std::thread& t : m->workers) t.join();
    m->workers.clear();
    for (auto& [id, c] : m->conns) m->Close(c);
    m->conns.clear();
}
} // namespace KavrimServer
