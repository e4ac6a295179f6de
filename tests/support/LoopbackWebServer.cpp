/*
 * Runs a real HTTP server on a free loopback port, whose paths choose how it behaves: a given
 * status, redirects, patterned bytes, stalled or cut-off bodies, authentication, or answers set by
 * the test. The constructor registers the routes, binds and starts the accepting thread; handlers
 * then run on pool threads and record the requests for the test to inspect. One mutex guards the
 * records, answers, credentials and flags, and one condition variable wakes both the stalled
 * handlers and the test. The destructor releases those handlers before it stops the server, as it
 * could not finish otherwise.
 */
#include "tests/support/LoopbackWebServer.h"

#include <httplib.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace testsupport
{

std::string LoopbackRequest::header(const std::string& name) const
{
    // Header names compare without regard to case, as HTTP has it. An absent header and an empty
    // one both give "".
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return "";
}

namespace
{
// Enough for every web worker of the host to hold a /slow body at once, and
// for a hundred parallel clients that keep their connections open.
const size_t kServerThreads = std::max<size_t>(128, 6 * std::thread::hardware_concurrency());

bool HasNoBody(int status)
{
    // The statuses for which HTTP allows no body: 1xx, 204 and 304. A client must not wait for
    // one, whatever length is announced.
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

// Registers `handler` for every method; HEAD is answered from GET.
void Route(httplib::Server& server, const std::string& pattern, const httplib::Server::Handler& handler)
{
    server.Get(pattern, handler);
    server.Post(pattern, handler);
    server.Put(pattern, handler);
    server.Delete(pattern, handler);
    server.Patch(pattern, handler);
    server.Options(pattern, handler);
}
} // namespace

LoopbackWebServer::LoopbackWebServer()
    : server_(std::make_unique<httplib::Server>())
{
    // The library owns the pool it gets here and deletes it. A handler that waits occupies its
    // thread all the while, hence the large pool.
    server_->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    int listening = -1;
    // This callback is how the constructor gets hold of the listening socket, which it needs for
    // its own listen() call below.
    server_->set_socket_options([&listening](socket_t socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        listening = socket;
    });
    // Routes are in place before the accepting thread starts, so no request can meet a half-filled
    // table.
    AddRoutes();
    port_ = server_->bind_to_any_port("127.0.0.1");
    // The first callback refers to a local variable of this constructor, so it is replaced before
    // that variable goes away.
    server_->set_socket_options([](socket_t) {});
    // On failure the port is 0, error_ says why and no thread is started; the destructor allows
    // for that.
    if (port_ <= 0)
    {
        port_ = 0;
        error_ = "cannot bind a port on 127.0.0.1";
        return;
    }
    // The library listens with a backlog of 5: a burst of parallel clients
    // would wait a second for their connections to be retried.
    listen(listening, SOMAXCONN);
    // The socket listens already; connections wait in its backlog until the
    // accepting loop runs.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only takes effect once the loop runs: wait for it (a guard, not a pace).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

LoopbackWebServer::~LoopbackWebServer()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set before stop(): a handler waiting in /slow or /silent would otherwise never return,
        // and the join would wait for it forever. Taking the lock keeps a handler from missing the
        // change between its check and its sleep.
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
    {
        server_->stop();
        thread_.join();
    }
}

std::string LoopbackWebServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackWebServer::SetCredentials(const std::string& user, const std::string& password)
{
    // Handlers may be reading these on other threads; requests to /auth/ are checked against the
    // new pair from here on.
    std::lock_guard<std::mutex> lock(mutex_);
    user_ = user;
    password_ = password;
}

std::vector<LoopbackRequest> LoopbackWebServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy made under the lock, so the caller can go through it while more requests arrive.
    return requests_;
}

void LoopbackWebServer::ReleaseSlowBodies()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Nothing sets this back: later requests to /slow and /silent no longer wait either.
        slowReleased_ = true;
    }
    changed_.notify_all();
}

bool LoopbackWebServer::WaitForSlowBodies(int count, double seconds) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts the /slow bodies begun since the server was made, finished ones included. Returns
    // false when the time runs out first.
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return slowStarted_ >= count; });
}

// Takes the mutex itself, so a handler must call it before locking; the mutex is not recursive.
void LoopbackWebServer::Record(const httplib::Request& request)
{
    LoopbackRequest r;
    r.method = request.method;
    r.target = request.target;
    for (const auto& [name, value] : request.headers)
        r.headers.emplace(name, value);
    // The size alone is kept here; the /answer/ route adds the text of the body.
    r.bodySize = request.body.size();
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(std::move(r));
}

void LoopbackWebServer::SetAnswer(const std::string& path, int status, const std::string& body)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The key is a path such as "/answer/x", or a method and a path such as "POST /answer/x",
    // which applies to that method only.
    answers_[path] = {status, body};
    // Long and short answers are looked up first, so one left under this key would hide the new
    // answer.
    longAnswers_.erase(path);
    shortAnswers_.erase(path);
}

void LoopbackWebServer::SetShortAnswer(const std::string& path, int status, const std::string& body, uint64_t announced)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // `announced` is the length promised to the client. It has to exceed the size of `body` for
    // the answer to break off early.
    shortAnswers_[path] = {status, body, announced};
    longAnswers_.erase(path);
}

void LoopbackWebServer::SetLongAnswer(const std::string& path, uint64_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    longAnswers_[path] = length;
    // The count starts again with each call, so SentBytes() covers only what went out since then.
    sent_[path] = 0;
    shortAnswers_.erase(path);
}

uint64_t LoopbackWebServer::SentBytes(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = sent_.find(path);
    // Bytes handed over for the path, summed over its requests; 0 for a path that never had a long
    // answer.
    return found == sent_.end() ? 0 : found->second;
}

void LoopbackWebServer::AddRoutes()
{
    httplib::Server& s = *server_;

    Route(s, R"(/answer/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.back().body = req.body;
        // The library takes a multipart body apart: its parts as "name=content" lines.
        for (const auto& [name, part] : req.files)
            requests_.back().body += name + "=" + part.content + "\n";
        // The path as sent, escapes kept, without the query; an answer for the method first.
        const std::string path = req.target.substr(0, req.target.find('?'));
        // Long answers come first, then short ones, both by path alone whatever the method; the
        // ordinary answers follow.
        if (auto length = longAnswers_.find(path); length != longAnswers_.end())
        {
            // The provider runs after this handler has returned and given up its lock, so it can
            // lock the mutex itself. It holds its own copy of the path for the same reason.
            res.set_content_provider(length->second, "text/plain; charset=utf-8", [this, path](size_t, size_t left, httplib::DataSink& sink) {
                static const std::string kLetters(64 * 1024, 'a');
                // Sends at most 64 KiB a call: a length of 100000 goes out as 65536 and then 34464
                // bytes.
                const size_t n = std::min(left, kLetters.size());
                if (!sink.write(kLetters.data(), n)) return false;
                std::lock_guard<std::mutex> held(mutex_);
                sent_[path] += n;
                return true;
            });
            return;
        }
        if (auto cut = shortAnswers_.find(path); cut != shortAnswers_.end())
        {
            res.status = cut->second.status;
            // The provider ends the answer where the body does: the library then closes the connection.
            res.set_content_provider(size_t(cut->second.announced), "text/plain; charset=utf-8",
                                     [body = cut->second.body](size_t offset, size_t, httplib::DataSink& sink) {
                                         // With body "abc" and 10 announced, the first call sends
                                         // 3 bytes; the next starts at offset 3, returns false and
                                         // ends the answer 7 bytes short.
                                         return offset < body.size() && sink.write(body.data() + offset, body.size() - offset);
                                     });
            return;
        }
        auto found = answers_.find(req.method + " " + path);
        if (found == answers_.end()) found = answers_.find(path);
        if (found == answers_.end())
        {
            // The text differs from the "not found" of an unknown path, so a test can tell a
            // forgotten SetAnswer from a wrong address.
            res.status = 404;
            res.set_content("no answer", "application/octet-stream");
            return;
        }
        res.status = found->second.first;
        res.set_content(found->second.second, "application/json");
    });

    Route(s, R"(/status/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        res.status = std::stoi(req.matches[1].str());
        // Each `header` parameter holds "Name:value" and may be repeated, as in
        // /status/200?header=X-A:1&header=X-B:2. One without a colon is ignored, and a space after
        // the colon stays in the value.
        for (size_t i = 0; i < req.get_param_value_count("header"); ++i)
        {
            const std::string h = req.get_param_value("header", i);
            const size_t colon = h.find(':');
            if (colon != std::string::npos)
                res.headers.emplace(h.substr(0, colon), h.substr(colon + 1));
        }
        const std::string body = "status " + req.matches[1].str();
        // Announces a length with no body behind it: /status/204 says 10, the size of "status
        // 204". A client that trusts the length over the status would wait for bytes that never
        // come.
        if (HasNoBody(res.status))
            res.set_header("Content-Length", std::to_string(body.size()));
        else
            res.set_content(body, "application/octet-stream");
    });

    Route(s, R"(/redirect/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        res.status = std::stoi(req.matches[1].str());
        // The target is passed on as given in `to`, so it may be relative or lead to another host.
        res.set_header("Location", req.get_param_value("to"));
        res.set_content("redirect body", "application/octet-stream");
    });

    Route(s, R"(/loop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        res.status = std::stoi(req.matches[1].str());
        // Points back at itself, so a client that follows goes round until its own limit stops it.
        // Each round is recorded, so requests() shows how many it made.
        res.set_header("Location", req.path);
        res.set_content("loop body", "application/octet-stream");
    });

    Route(s, R"(/bytes/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        const size_t total = std::stoull(req.matches[1].str());
        // A provider of no bytes sends no length at all, and the client of a
        // kept-alive connection would wait for a body forever.
        if (total == 0)
            return res.set_content("", "application/octet-stream");
        res.set_content_provider(total, "application/octet-stream", [](size_t offset, size_t length, httplib::DataSink& sink) {
            static const auto kPattern = [] {
                std::vector<char> p(64 * 1024);
                for (size_t i = 0; i < p.size(); ++i)
                    p[i] = char(i & 255);
                return p;
            }();
            // The pattern repeats every 256 bytes, so any offset starts it right.
            const size_t start = offset & 255;
            // Stops at the end of the pattern, and the library asks again for the rest. Offset 300
            // starts at 44, so each byte equals the low 8 bits of its position in the whole body.
            const size_t n = std::min(length, kPattern.size() - start);
            return sink.write(kPattern.data() + start, n);
        });
    });

    Route(s, R"(/echo/([^/?]+))", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        // The path names a request header whose value comes back as the body; an absent header
        // gives an empty one.
        res.set_content(req.get_header_value(req.matches[1].str()), "text/plain");
    });

    Route(s, R"(/bundle/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        std::string body(std::stoull(req.matches[1].str()), '\0');
        static const char kSignature[] = "VororFS";
        // The signature counts its closing zero, 8 bytes in all. Limiting both lengths to the body
        // keeps the size as asked: /bundle/3 is just "Vor".
        body.replace(0, std::min(body.size(), sizeof kSignature), kSignature, std::min(body.size(), sizeof kSignature));
        res.set_content(body, "application/octet-stream");
    });

    Route(s, R"(/text/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        res.set_content(std::string(std::stoull(req.matches[1].str()), 'a'), "text/plain");
    });

    Route(s, "/slow", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        // The 9 bytes are "slow " and "done". The first call sends 5 and returns, so the client
        // has the headers and part of the body; the second call, at offset 5, does the waiting.
        res.set_content_provider(9, "application/octet-stream", [this](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset == 0)
            {
                sink.write("slow ", 5);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    // Counted after the first part has been written, so WaitForSlowBodies() does
                    // not return before that.
                    ++slowStarted_;
                }
                changed_.notify_all();
                return true;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return slowReleased_ || stopping_; });
            // Returning false breaks the answer off, so the server can shut down without a
            // release.
            if (stopping_)
                return false;
            // Writing can block on the client, and the other handlers need the mutex meanwhile.
            lock.unlock();
            sink.write("done", 4);
            return true;
        });
    });

    Route(s, "/silent", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits before anything is answered, so unlike /slow the client does not even get a status
        // line until the release.
        changed_.wait(lock, [this] { return slowReleased_ || stopping_; });
        res.set_content("late", "application/octet-stream");
    });

    Route(s, "/auth/.*", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        std::string expected;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Copied out under the lock, so the comparison and the answer need not hold it.
            expected = httplib::make_basic_authentication_header(user_, password_).second;
        }
        if (req.get_header_value("Authorization") == expected)
        {
            res.set_content("welcome", "application/octet-stream");
            return;
        }
        res.status = 401;
        // The challenge tells a client which scheme to use, so one that holds its credentials back
        // until asked can try again.
        res.set_header("WWW-Authenticate", "Basic realm=\"loopback\"");
        res.set_content("unauthorized", "application/octet-stream");
    });

    Route(s, "/refuse-body", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        res.status = 413;
        res.set_content("too large", "application/octet-stream");
    });
    // A client that sends "Expect: 100-continue" waits for this verdict before its body. 100 lets
    // it go on; for /refuse-body it gets 413 with the body unsent. Clients that send the body at
    // once reach the route above.
    s.set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (req.path != "/refuse-body")
            return 100;
        Record(req);
        res.status = 413;
        return 413;
    });

    s.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Only requests no route took (a route's own 4xx keeps its body).
        if (req.matches.empty())
        {
            // No handler ran for such a request, so without this it would be absent from
            // requests().
            Record(req);
            res.set_content("not found", "application/octet-stream");
        }
    });
}

} // namespace testsupport
