// The app's web services over HTTP (https with a certificate, plain http for
// loopback): the account, data, content and lobby services under one base,
// answering every request of the app's web client in its envelope
// (status, code, message, data), and the promotions' manifest and pictures
// from a folder. Bounds: body size, form field sizes, a rate
// per client address, read and write time-outs. Refusals are logged with a
// fixed reason and the route, never with a token, a password or an id from
// the path.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/kavrim-server/ServiceData.h"

namespace httplib
{
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace KavrimServer
{
struct WebOptions
{
    std::string host = "127.0.0.1";
    int port = 0; // 0: the system picks one
    // Both given: https.
    std::string certificateFile, keyFile;
    // The base that the answers' download and storage addresses start with;
    // empty: "http(s)://HOST:PORT" of the listening socket.
    std::string publicBase;
    // The game server the lobby hands out.
    std::string gameHost = "127.0.0.1";
    int gamePort = 0;
    size_t maxBodyBytes = size_t(4) << 20;
    size_t maxFieldBytes = 4096;
    // Requests per second per client address, and the burst allowed above it.
    double ratePerSecond = 50;
    double rateBurst = 200;
    int timeoutSeconds = 10;
    int threads = 8;
    // The update check: builds below this version are told of the link.
    int64_t latestVersion = 0;
    std::string updateLink;
    // The promotions' folder: its manifest.json (every "{base}" in it reads as
    // Base()) and its pictures under /promo/; empty: no promotions.
    std::string promoFolder;
    std::function<void(const std::string&)> log;
};

class WebService
{
public:
    WebService(ServiceData& data, WebOptions options);
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    // Binds and starts serving on threads of its own; false with the reason.
    bool Start(std::string& error);
    void Stop();
    int Port() const { return m_Port; }
    // The base of the services as the app is to name it.
    std::string Base() const;

private:
    struct Bucket
    {
        double tokens = 0;
        double last = 0;
    };
    void AddRoutes();
    bool Admit(const std::string& address);
    void Log(const std::string& line) const;

    ServiceData& m_Data;
    WebOptions m_Options;
    std::unique_ptr<httplib::Server> m_Server;
    std::thread m_Thread;
    int m_Port = 0;
    std::mutex m_RateMutex;
    std::map<std::string, Bucket> m_Buckets;
};
} // namespace KavrimServer
