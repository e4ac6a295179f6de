// The app's web services over HTTP (https with a certificate, plain http for
// loopback): the account, data, content and lobby services under one base,
// answering every request of the app's web client in its envelope
// (status, code, message, data), and the promotions' manifest and pictures
// from a folder. Bounds: body size, form field sizes, a rate and a number of
// open connections per client address, a deadline for every request to come
// in and every answer to go out (so that a few slow clients cannot hold the
// threads that answer everyone). Refusals are logged with a
// fixed reason and the route, never with a token, a password or an id from
// the path.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tools/kavrim-server/AddressLog.h"
#include "tools/kavrim-server/ServiceData.h"

namespace httplib
{
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace KavrimServer
{
class HttpFront;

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
    // Every request (its line, headers and body) has `requestSeconds` from
    // its first byte, and one second more for each `minimumRate` bytes that
    // came; an answer is dropped once its peer has taken nothing of it for
    // `requestSeconds`, or past its size's time at `minimumRate`; a kept-alive
    // connection waits `keepAliveSeconds` for its next request, for at most
    // `keepAliveRequests`.
    double requestSeconds = 5;
    double minimumRate = 32 * 1024;
    double keepAliveSeconds = 2;
    int keepAliveRequests = 100;
    // Open connections per client address; one more is refused with 503.
    int connectionsPerAddress = 8;
    // The threads that turn whole requests into answers (reading requests
    // and writing answers takes none).
    int threads = 8;
    // The update check: builds below this version are told of the link.
    int64_t latestVersion = 0;
    std::string updateLink;
    // The promotions' folder: its manifest.json (every "{base}" in it reads as
    // Base()) and its pictures under /promo/; empty: no promotions.
    std::string promoFolder;
    // The start-up notice the app fetches (/pages/notice.txt); empty: none.
    std::string notice;
    std::function<void(const std::string&)> log;
    // The per-address bound of the lines a peer can cause, shared with the
    // game wire; unset: one of the services' own, on `log`.
    std::shared_ptr<AddressLog> peerLog;
    // New accounts made by sign-ins of one client address in an hour; past
    // it a sign-in that would make one is refused (429).
    int accountsPerAddressPerHour = 20;
    // Told of each room a new room of its account ended (nobody had joined
    // it), once that is stored: its waiting session is told at once.
    std::function<void(const std::string& room)> roomEnded;
    // Told of each session token the lobby hands a signed-in player (a room
    // made, joined or matched): the game wire knows it for a player's.
    std::function<void(const std::string& token)> playerToken;
};

// The open connections of the web services, per client address, under a
// bound: an address past it is refused.
class ConnectionGuard
{
public:
    explicit ConnectionGuard(int limit) : m_Limit(limit) {}
    // One connection's place, held while it lives.
    class Admission
    {
    public:
        Admission(ConnectionGuard& guard, std::string address);
        ~Admission();
        Admission(const Admission&) = delete;
        Admission& operator=(const Admission&) = delete;
        bool Admitted() const { return m_Admitted; }

    private:
        ConnectionGuard& m_Guard;
        std::string m_Address;
        bool m_Admitted = false;
    };
    int Open() const;
    // Whether one more connection of that address would be admitted.
    bool Free(const std::string& address) const;
    // Waits until `holds` is true of the number of open connections (false after `seconds`).
    bool WaitFor(const std::function<bool(int)>& holds, double seconds) const;

private:
    const int m_Limit;
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    std::map<std::string, int> m_PerAddress;
    int m_Open = 0;
};

// Rooms made without an account (the code popup's) per client address: a
// burst of 8, then one every 10 s; past it 429.
inline constexpr double kRoomsWithoutAccountBurst = 8;
inline constexpr double kRoomsWithoutAccountPerSecond = 0.1;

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
    // The open connections (their count, a wait on it).
    const ConnectionGuard& Connections() const { return m_Guard; }

    // A rate's bucket of one address.
    struct Bucket
    {
        double tokens = 0;
        double last = 0;
    };

private:
    void AddRoutes();
    bool Admit(const std::string& address);
    // A room made without an account, within its address's share.
    bool AdmitRoom(const std::string& address);
    void Log(const std::string& line) const;
    // A line a peer of that address caused, within its address's share of the log.
    void PeerLog(const std::string& address, const std::string& line) const;
    // One of the address's new accounts of this hour, taken by a sign-in
    // about to make one (false: none left), and given back when it made none.
    bool TakeNewAccount(const std::string& address);
    void GiveBackNewAccount(const std::string& address);

    ServiceData& m_Data;
    WebOptions m_Options;
    ConnectionGuard m_Guard;
    std::unique_ptr<httplib::Server> m_Server;
    // After the guard and the server: it ends first, its connections holding places in the guard.
    std::unique_ptr<HttpFront> m_Front;
    int m_Port = 0;
    std::mutex m_RateMutex;
    std::map<std::string, Bucket> m_Buckets;
    std::map<std::string, Bucket> m_RoomBuckets;
    std::shared_ptr<AddressLog> m_PeerLog;
    // The times of each address's new accounts in the last hour.
    std::map<std::string, std::deque<double>> m_NewAccounts;
};

// Whether https's certificate and key (both named, or neither) can serve: the
// first certificate of a PEM file and an unencrypted PEM private key of the
// same pair; else why not, naming the option (a bad value of it).
bool CheckCertificatePair(const std::string& certificateFile, const std::string& keyFile, std::string& error);
} // namespace KavrimServer
