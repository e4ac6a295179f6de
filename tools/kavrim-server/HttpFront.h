// The web services' connections. One thread accepts, reads every request
// whole and writes every answer over non-blocking sockets (TLS through
// libssl); a few worker threads only turn whole requests into answers. So a
// peer that sends slowly or never reads its answer holds no thread, only its
// connection's place, and only until its deadline: a request has its time to
// come in whole (408 past it), an answer goes out while the peer keeps taking
// it and is dropped once it stops. The front also refuses what no worker
// should see: a malformed request line, two Content-Length headers, a
// chunked body, a head or body past its bound — one answer, then close.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace KavrimServer
{
class ConnectionGuard;

struct FrontBounds
{
    // A request has `requestSeconds` from its first byte, one second more for
    // each `minimumRate` bytes that came; an answer is dropped once its peer
    // has taken nothing of it for `requestSeconds`.
    double requestSeconds = 5;
    double minimumRate = 32 * 1024;
    double keepAliveSeconds = 2;
    int keepAliveRequests = 100;
    size_t maxBodyBytes = size_t(4) << 20;
    int workers = 8;
};

// Open connections at once, of all addresses; one more is closed at once.
inline constexpr int kMaxWebConnections = 1024;
// A request's line and headers; each line of them, its end included (the
// router reads no longer one).
inline constexpr size_t kMaxHeadBytes = size_t(64) << 10;
inline constexpr size_t kMaxLineBytes = size_t(8) << 10;
// Answer bytes made and not yet with the kernel, of all connections: past it
// the answers whose peers took least of them are dropped. (Large answers go
// in pieces, so that it takes more connections than the table holds to pass it.)
inline constexpr size_t kMaxHeldAnswerBytes = size_t(256) << 20;
// Request bytes held by all connections together (in memory and in their
// bodies' temporary files), and by those of one client address (or twice the
// largest request, if more); past either the connections are not read until
// workers have taken some (the peers wait in TCP's own flow control), but for
// those holding less than kNewcomerBytes: a newcomer (a sign-in) is always read.
inline constexpr size_t kMaxHeldRequestBytes = size_t(256) << 20;
inline constexpr size_t kMaxHeldRequestBytesPerAddress = size_t(16) << 20;
inline constexpr size_t kNewcomerBytes = size_t(64) << 10;
// A body past this goes to a temporary file as it comes, never held whole in memory.
inline constexpr size_t kBodyWindowBytes = size_t(64) << 10;

// A large answer's body after its head goes out in pieces of this size, each
// read by a worker when the peer has taken the one before.
inline constexpr size_t kAnswerPieceBytes = size_t(64) << 10;

// A worker's answer to one whole request, and whether the connection ends after it.
struct FrontAnswer
{
    std::string bytes;
    bool close = false;
    // The rest of the answer, `restSize` bytes after `bytes`, read in pieces
    // as the peer takes them: `rest` puts `size` bytes from `offset` of it
    // into `out`, false when it cannot (the connection is then reset).
    std::function<bool(uint64_t offset, size_t size, std::string& out)> rest = nullptr;
    uint64_t restSize = 0;
};
// A whole request as a worker gets it: its line and headers (and a small
// body) in memory, a larger body in a temporary file of its own (`body`,
// `bodySize` bytes from its start; -1 for none), which the front closes after.
struct FrontRequest
{
    std::string bytes;
    int body = -1;
    uint64_t bodySize = 0;
};
using FrontHandler = std::function<FrontAnswer(const FrontRequest& request, const std::string& peer, bool last)>;
// A whole answer that refuses the request with that status (the front closes after it).
// (`peer`: the client address, whose share of the log tells of it.)
using FrontRefusal = std::function<std::string(int status, const std::string& peer)>;

class HttpFront
{
public:
    HttpFront(const FrontBounds& bounds, ConnectionGuard& guard, FrontHandler handler, FrontRefusal refusal, std::function<void(const std::string&)> log);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    bool Listen(const std::string& host, int port, std::string& error);
    int Port() const;
    // Serves on threads of its own; `tls` (kept by the caller) null for plain http.
    void Start(SSL_CTX* tls);
    void Stop();
    // Whole requests waiting for a worker.
    size_t QueuedJobs() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
} // namespace KavrimServer
