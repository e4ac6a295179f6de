/*
 * Makes a key and certificate in a temporary folder with the openssl program, starts a server
 * process on them and learns its port from the text it prints. The constructor takes these steps
 * in order and returns at the first that fails, with error_ set and port_ still empty, which is
 * what running() tests.
 */
#include "tests/support/SelfSignedTlsServer.h"

namespace testsupport
{

SelfSignedTlsServer::SelfSignedTlsServer(double seconds)
    : folder_("tls-server")
{
    const std::string openssl = "/usr/bin/openssl";
    const RunResult made = runProgram(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                                "-keyout", folder_.path("key.pem"), "-out", folder_.path("cert.pem"), "-days", "1",
                                                "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (made.exitCode != 0)
    {
        error_ = made.describe();
        return;
    }
    server_ = std::make_unique<Process>(openssl,
                                        std::vector<std::string>{"s_server", "-accept", "127.0.0.1:0", "-cert", folder_.path("cert.pem"),
                                                                 "-key", folder_.path("key.pem"), "-www"},
                                        folder_.path("s_server.txt"));
    if (!server_->started())
    {
        error_ = server_->startError();
        return;
    }
    if (!server_->waitForText("ACCEPT 127.0.0.1:", seconds))
    {
        error_ = "no ACCEPT line: " + server_->output();
        return;
    }
    const std::string out = server_->output();
    const size_t at = out.find("ACCEPT 127.0.0.1:") + 17;
    port_ = out.substr(at, out.find('\n', at) - at);
}

SelfSignedTlsServer::~SelfSignedTlsServer() = default;

} // namespace testsupport
