// The web services over https, with certificates and keys as openssl's own
// command makes them: a certificate with its key serves https, and a plain
// http request on that port is answered 400 in words naming https; a key of
// another pair, a key without its certificate or a file that holds no
// certificate is a bad value (status 2), told in one line that names it.
#include <gtest/gtest.h>

#include <signal.h>

#include <httplib.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tests/tools/kavrim-server/ServerProgram.h"

namespace
{
namespace https_tests
{
using servertest::RunningServer;
constexpr double kGuardSeconds = 60; // failure guards only

// A self-signed certificate for 127.0.0.1 and its key, in NAME.crt and NAME.key.
bool MakePair(const testsupport::TempFolder& folder, const std::string& name, const std::string& kind, std::string& why)
{
    std::vector<std::string> args = {"req", "-x509", "-newkey", kind, "-nodes", "-keyout", folder.path(name + ".key"), "-out", folder.path(name + ".crt"),
                                     "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"};
    if (kind == "ec") args.insert(args.begin() + 4, {"-pkeyopt", "ec_paramgen_curve:prime256v1"});
    const testsupport::RunResult made = testsupport::runProgram("/usr/bin/openssl", args);
    why = made.describe();
    return made.exitCode == 0;
}

TEST(Https, ACertificateWithItsKeyServesAndAnythingElseIsABadValueNamed)
{
    testsupport::TempFolder folder("https");
    std::string why;
    for (const auto& [name, kind] : std::map<std::string, std::string>{{"ec", "ec"}, {"ec2", "ec"}, {"rsa", "rsa:2048"}})
        ASSERT_TRUE(MakePair(folder, name, kind, why)) << why;
    const struct
    {
        std::vector<std::string> files; // --certificate, then --certificate-key
        const char* told;               // "": it serves
    } rows[] = {
        {{"ec.crt", "ec.key"}, ""},
        {{"rsa.crt", "rsa.key"}, ""},
        {{"ec.crt", "ec2.key"}, "is not the key of the certificate"},
        {{"ec.crt", "rsa.key"}, "is not the key of the certificate"},
        {{"ec.crt"}, "https needs both a certificate and its key"},
        {{"ec.key", "ec.key"}, "holds no PEM certificate"},
        {{"ec.crt", "ec.crt"}, "holds no PEM private key"},
    };
    int run = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE("--certificate " + row.files[0] + (row.files.size() > 1 ? " --certificate-key " + row.files[1] : ""));
        std::vector<std::string> args = {"--certificate", folder.path(row.files[0])};
        if (row.files.size() > 1) args.insert(args.end(), {"--certificate-key", folder.path(row.files[1])});
        const testsupport::TempFolder data("https-data");
        servertest::ChildGroup server(VR_KAVRIM_SERVER, RunningServer::Args(data, args), folder.path("server" + std::to_string(++run) + ".out"));
        if (*row.told)
        {
            EXPECT_EQ(server.Wait(kGuardSeconds), 2) << server.Output();
            EXPECT_NE(server.Output().find(row.told), std::string::npos) << server.Output();
            continue;
        }
        ASSERT_TRUE(server.WaitForText("web services on https://127.0.0.1:", kGuardSeconds)) << server.Output();
        const int port = std::atoi(servertest::LineAfter(server.Output(), "web services on https://127.0.0.1:").c_str());
        httplib::SSLClient secure("127.0.0.1", port);
        secure.set_ca_cert_path(folder.path(row.files[0]).c_str());
        auto in = secure.Post("/account/signin", "first=tess&second=pw-tess", "application/x-www-form-urlencoded");
        ASSERT_TRUE(in) << httplib::to_string(in.error());
        EXPECT_EQ(in->status, 200) << in->body;

        // Plain http on the https port: one answer in words, then the end.
        httplib::Client plain("127.0.0.1", port);
        auto told = plain.Get("/account/me");
        ASSERT_TRUE(told) << "answered, not reset: " << httplib::to_string(told.error());
        EXPECT_EQ(told->status, 400);
        EXPECT_NE(told->body.find("https://"), std::string::npos) << told->body;
        EXPECT_EQ(told->get_header_value("Connection"), "close");
        EXPECT_EQ(server.Stop(SIGTERM, kGuardSeconds), 0);
    }
}
} // namespace https_tests
} // namespace
