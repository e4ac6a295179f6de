// The promotions' folder the server serves under /promo/: the manifest with
// the server's base in place of "{base}", a picture as its bytes, and a table
// of requests that must not reach a file (a path out of the folder, written
// plainly, escaped or through a link; a hidden or missing file; no folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/Files.h"
#include "tests/tools/kavrim-server/LocalServices.h"

namespace
{
namespace promo_folder_tests
{
// What RawGet could make out of an answer; status 0 means that no HTTP/1.1 status line came.
struct Answer
{
    int status = 0;
    std::string type, body;
};

// One GET written as given, read until the server closes.
Answer RawGet(int port, const std::string& path)
{
    Answer a;
    // "Connection: close" matters: RawHttp reads until the server closes, and would otherwise wait
    // for its read guard.
    const std::string answer = servertest::RawHttp(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", true);
    // "HTTP/1.1 " is nine characters long, so the number starts at offset 9: "HTTP/1.1 404 Not
    // Found" gives 404.
    if (answer.rfind("HTTP/1.1 ", 0) == 0) a.status = std::atoi(answer.c_str() + 9);
    const size_t head = answer.find("\r\n\r\n");
    if (head == std::string::npos) return a;
    a.body = answer.substr(head + 4);
    const std::string key = "Content-Type: ";
    // The value runs from behind the key to the end of its line. A match past the blank line
    // belongs to the body and is ignored, which leaves the type empty.
    if (const size_t at = answer.find(key); at != std::string::npos && at < head) a.type = answer.substr(at + key.size(), answer.find("\r\n", at) - at - key.size());
    return a;
}

// Binary mode keeps the bytes as given. The temporary stream is closed at the end of the
// statement, so the file is complete on return.
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Gives each test a new folder with files that may be served and files that may not.
class PromoFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder.path("promo"));
        // Holds "{base}" twice, so that replacing only the first would show, and other braces that
        // must stay as they are.
        Write(folder.path("promo/manifest.json"), R"({"app": {"1.0": "main"}, "picture": "{base}/promo/banner.png", "again": "{base}"})");
        Write(folder.path("promo/banner.png"), picture);
        Write(folder.path("promo/.hidden"), "hidden");
        // Lies beside promo, one level above what is served, so "../secret.txt" from there names a
        // file that really exists.
        Write(folder.path("secret.txt"), "outside");
        std::filesystem::create_symlink(folder.path("secret.txt"), folder.path("promo/link.png"));
    }
    KavrimServer::WebOptions Options() const
    {
        KavrimServer::WebOptions o;
        o.promoFolder = folder.path("promo");
        return o;
    }
    testsupport::TempFolder folder{"promo-folder"};
    // The length 8 is given for the PNG signature; with the filler the picture has 2008 bytes.
    const std::string picture = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(2000, '\x5a');
};

TEST_F(PromoFolder, TheManifestNamesTheServersBaseAndAPictureComesWhole)
{
    servertest::LocalServices services(Options());
    ASSERT_TRUE(services.Running()) << services.Error();
    const Answer manifest = RawGet(services.Port(), "/promo/manifest.json");
    EXPECT_EQ(manifest.status, 200);
    EXPECT_EQ(manifest.type, "application/json");
    EXPECT_EQ(manifest.body, R"({"app": {"1.0": "main"}, "picture": ")" + services.Base() + R"(/promo/banner.png", "again": ")" + services.Base() + "\"}");
    const Answer png = RawGet(services.Port(), "/promo/banner.png");
    EXPECT_EQ(png.status, 200);
    EXPECT_EQ(png.type, "image/png");
    EXPECT_EQ(png.body, picture);
    const std::vector<std::string> log = services.LogLines();
    // Exactly one line for each file served: the manifest's request must not log the picture it
    // names.
    EXPECT_EQ(std::count(log.begin(), log.end(), "promo: served manifest.json"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "promo: served banner.png"), 1);
}

TEST_F(PromoFolder, NothingOutsideTheFolderNorAHiddenOrMissingFileIsServed)
{
    servertest::LocalServices services(Options());
    ASSERT_TRUE(services.Running()) << services.Error();
    // "%2e" is a dot, "%2F" a slash and "%00" a NUL, so some paths become dangerous only once
    // decoded. The link has a harmless name inside the folder but leads to secret.txt.
    const char* const kPaths[] = {
        "/promo/../secret.txt",         "/promo/..%2Fsecret.txt",   "/promo/%2e%2e%2fsecret.txt", "/promo/%2e%2e",
        "/promo/link.png",              "/promo/.hidden",           "/promo/missing.png",         "/promo/",
        "/promo/banner.png%00.txt",     "/promo/banner.png/",       "/promo//etc/passwd",
    };
    for (const char* path : kPaths)
    {
        const Answer a = RawGet(services.Port(), path);
        EXPECT_TRUE(a.status == 404 || a.status == 400) << path << " answered " << a.status;
        EXPECT_EQ(a.body.find("outside"), std::string::npos) << path;
        EXPECT_EQ(a.body.find("hidden\""), std::string::npos) << path;
    }
    // The log is checked as well as the answers: a refused request must not be noted as served.
    for (const std::string& line : services.LogLines()) EXPECT_EQ(line.find("promo: served"), std::string::npos) << line;
}

TEST_F(PromoFolder, WithoutAFolderThereAreNoPromotions)
{
    // Default options name no promotions' folder, so even the manifest's usual path must answer
    // 404.
    servertest::LocalServices services;
    ASSERT_TRUE(services.Running()) << services.Error();
    EXPECT_EQ(RawGet(services.Port(), "/promo/manifest.json").status, 404);
}
} // namespace promo_folder_tests
} // namespace
