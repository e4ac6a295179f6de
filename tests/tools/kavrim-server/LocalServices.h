// The reference server's web services in the test's own process, on
// 127.0.0.1 (a port the system picks), over an SQLite database in a
// temporary folder, with a clock that starts at the system's and that the test moves and a trusted identity key
// of its own. Every log line is kept for the test to read.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shims/GameServices/IdentityProof.h"
#include "tests/support/Files.h"
#include "tools/kavrim-server/ServiceData.h"
#include "tools/kavrim-server/Store.h"
#include "tools/kavrim-server/WebService.h"

namespace servertest
{
// A request written as given on a raw connection to 127.0.0.1 (no client
// tidies it): the answer's first block, or with `whole` all of it until the
// server closes.
std::string RawHttp(int port, const std::string& bytes, bool whole = false);
// A text as a value of a form (every byte but letters and digits as %XX).
std::string FormText(const std::string& text);
// A blocking connection to 127.0.0.1:port from the numeric source address
// `from` (127.x.y.z), its reads bounded by `guardSeconds`; `receiveBuffer` > 0
// makes its socket's own buffer that small. -1 when it cannot be made.
int ConnectFrom(int port, const std::string& from, int receiveBuffer = 0, double guardSeconds = 30);
// The whole text on a blocking connection; false when it did not all go.
bool SendText(int fd, const std::string& text);
// Everything until the server closes (or the connection's read guard).
std::string ReadToEnd(int fd);

class LocalServices
{
public:
    explicit LocalServices(KavrimServer::WebOptions options = {});
    ~LocalServices();

    bool Running() const { return m_Service != nullptr; }
    const std::string& Error() const { return m_Error; }
    std::string Base() const { return m_Service->Base(); }
    int Port() const { return m_Service->Port(); }
    KavrimServer::ServiceData& Data() { return *m_Data; }
    const KavrimServer::WebService& Service() const { return *m_Service; }
    // The services' clock, in ms since 1970.
    void Advance(int64_t ms) { m_Now += ms; }
    int64_t Now() const { return m_Now; }
    std::vector<std::string> LogLines() const;
    // The next `reads` reads of the services' clock wait until ReleaseClock:
    // requests held where they read it, in flight for as long as the test
    // needs. How many wait now.
    void HoldClock(int reads);
    int HeldOnClock() const;
    void ReleaseClock();
    // The form of an identity sign-in of `player` (of the app "app.kavrim"),
    // signed with the trusted key at the services' time.
    std::string IdentityForm(const std::string& player, const std::string& name) const;
    // The file the account of a signed-in token holds in cloud slot `slot`; "" for none.
    std::string CloudSlotBytes(const std::string& token, int64_t slot);
    const gameservices::IdentityKey& Key() const { return m_Key; }
    // The identity key's file, for a player's setting.
    std::string KeyFile() const { return m_Folder.path("identity"); }

private:
    testsupport::TempFolder m_Folder{"services"};
    std::atomic<int64_t> m_Now; // from the system's clock at the start
    gameservices::IdentityKey m_Key;
    std::unique_ptr<KavrimServer::Store> m_Store;
    std::unique_ptr<KavrimServer::ServiceData> m_Data;
    std::unique_ptr<KavrimServer::WebService> m_Service;
    std::string m_Error;
    mutable std::mutex m_LogMutex;
    std::vector<std::string> m_Log;
    mutable std::mutex m_ClockMutex;
    std::condition_variable m_ClockReleased;
    int m_ClockHolds = 0, m_HeldOnClock = 0;
    bool m_ClockHeld = false;
};
} // namespace servertest
