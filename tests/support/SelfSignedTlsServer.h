#pragma once
// A TLS server on 127.0.0.1 with a certificate of its own making (openssl
// s_server -www on a port the system picks), for tests of certificate
// checks: every client that verifies its peer must refuse it.
#include <memory>
#include <string>

#include "tests/support/Files.h"
#include "tests/support/Player.h"

namespace testsupport
{

class SelfSignedTlsServer
{
public:
    // Waits at most `seconds` for the server to listen.
    explicit SelfSignedTlsServer(double seconds);
    ~SelfSignedTlsServer();
    SelfSignedTlsServer(const SelfSignedTlsServer&) = delete;
    SelfSignedTlsServer& operator=(const SelfSignedTlsServer&) = delete;

    // False (with `error()` saying why) when it could not start.
    bool running() const { return !port_.empty(); }
    const std::string& error() const { return error_; }
    // "https://127.0.0.1:<port>/".
    std::string url() const { return "https://127.0.0.1:" + port_ + "/"; }

private:
    TempFolder folder_;
    std::unique_ptr<Process> server_;
    std::string port_;
    std::string error_;
};

} // namespace testsupport
