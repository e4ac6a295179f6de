#pragma once
// An HTTP server on 127.0.0.1 (a port the system picks) for tests of web
// transfers, running in this process over cpp-httplib. It records every
// request it sees and answers these routes, for any method (HEAD as GET
// without the body). Bodies are application/octet-stream, sent as they are,
// unless said otherwise:
//
//   /status/<code>    that status with the body "status <code>"; a status
//                     that has no body (1xx, 204, 304) still announces
//                     "Content-Length: 10". Each "header=Name:Value" query
//                     parameter adds a response header (names may repeat).
//   /redirect/<code>?to=<target>
//                     that status with "Location: <target>" (as given, so it
//                     may be relative) and the body "redirect body".
//   /loop/<code>      that status with "Location: /loop/<code>": a
//                     redirect to itself, for as long as it is followed.
//   /bytes/<n>        n bytes (byte i is i & 255),
//                     made as they are sent, with their Content-Length.
//   /echo/<name>      the value of the request's header <name> as text/plain
//                     (empty when absent).
//   /bundle/<n>       n bytes beginning with the bundle signature "VororFS"
//                     and its NUL, zeros after (fewer bytes: cut short).
//   /text/<n>         n letters 'a' as text/plain, compressed for a client
//                     that accepts gzip (so the announced length differs).
//   /slow             announces 9 bytes, sends "slow " and then holds the
//                     rest ("done") until ReleaseSlowBodies or the server
//                     stops; WaitForSlowBodies waits until bodies have begun.
//   /silent           sends nothing at all (not even the status line) until
//                     ReleaseSlowBodies or the server stops, then 200 "late".
//   /auth/<any>       "welcome" when the request carries Basic credentials
//                     matching SetCredentials (default "u", "p"); otherwise
//                     401 with `WWW-Authenticate: Basic realm="loopback"`.
//   /refuse-body      a request that announces its body with
//                     "Expect: 100-continue" gets 413 before sending it, so a
//                     huge announced body costs nothing; without the
//                     expectation, 413 after reading it.
//   /answer/<any>     the answer set with SetAnswer for that path (as sent,
//                     escapes kept, without the query), as application/json;
//                     404 "no answer" when none is set. The body is recorded.
//                     An answer set for "<METHOD> <path>" goes first.
//                     One set with SetLongAnswer is 200 and that many letters
//                     'a' as UTF-8 text, made as they are sent; one set with
//                     SetShortAnswer announces more than it sends, then the
//                     connection closes (a body cut short on its way).
//   anything else     404 "not found".
//
// The server stops, releasing held bodies, when it goes out of scope.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib
{
class Server;
struct Request;
} // namespace httplib

namespace testsupport
{

struct LoopbackRequest
{
    std::string method;
    std::string target; // path and query as sent
    // Header names as sent; a repeated name keeps its first value.
    std::map<std::string, std::string> headers;
    size_t bodySize = 0;
    // The body as received, for requests of /answer/ only; a multipart body as "name=content" lines.
    std::string body;

    // The header's value, matched without regard to case; "" when absent.
    std::string header(const std::string& name) const;
};

class LoopbackWebServer
{
public:
    LoopbackWebServer();
    ~LoopbackWebServer();
    LoopbackWebServer(const LoopbackWebServer&) = delete;
    LoopbackWebServer& operator=(const LoopbackWebServer&) = delete;

    // False (with `error()` saying why) when it could not start.
    bool running() const { return port_ > 0; }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    // "http://127.0.0.1:<port><path>".
    std::string url(const std::string& path) const;

    void SetCredentials(const std::string& user, const std::string& password);
    // What /answer/<path> sends: status and body. `path` includes "/answer/",
    // optionally after a method and a space ("POST /answer/x") for that method only.
    void SetAnswer(const std::string& path, int status, const std::string& body);
    // The same path answered with `length` letters; SentBytes tells how many
    // of them the client has taken so far (what the system accepted to send).
    void SetLongAnswer(const std::string& path, uint64_t length);
    uint64_t SentBytes(const std::string& path) const;
    // The same path answered with `status`, announcing `announced` bytes and
    // sending only `body` (fewer) before the connection closes.
    void SetShortAnswer(const std::string& path, int status, const std::string& body, uint64_t announced);
    // What it has seen so far, in arrival order.
    std::vector<LoopbackRequest> requests() const;
    // Lets every held /slow body and /silent response finish.
    void ReleaseSlowBodies();
    // Waits until `count` /slow bodies have begun; false after `seconds`.
    bool WaitForSlowBodies(int count, double seconds) const;

private:
    void Record(const httplib::Request& request);
    void AddRoutes();

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::string error_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<LoopbackRequest> requests_;
    std::map<std::string, std::pair<int, std::string>> answers_;
    std::map<std::string, uint64_t> longAnswers_, sent_;
    struct ShortAnswer
    {
        int status;
        std::string body;
        uint64_t announced;
    };
    std::map<std::string, ShortAnswer> shortAnswers_;
    std::string user_ = "u", password_ = "p";
    int slowStarted_ = 0;
    bool slowReleased_ = false;
    bool stopping_ = false;
};

} // namespace testsupport
