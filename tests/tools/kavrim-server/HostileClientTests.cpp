// The web services against hostile clients: a table of bad requests
// (oversized, malformed, wrong or expired token, path tricks in names and
// addresses), each refused with its code and a logged reason; random
// requests leave the server answering; the rate bound; and no log line ever
// holds a token or a password.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/kavrim-server/LocalServices.h"

namespace
{
namespace hostile_tests
{
constexpr const char* kPassword = "hostile-secret-77";

// The envelope's status of an answer ("" body: -1).
int EnvelopeStatus(const std::string& body)
{
    const size_t at = body.find("\"status\":");
    return at == std::string::npos ? -1 : std::atoi(body.c_str() + at + 9);
}

// A whole request on a raw connection; the answer's status line code (0: none).
int RawRequest(int port, const std::string& bytes)
{
    const std::string answer = servertest::RawHttp(port, bytes);
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

std::string Escaped(const std::string& text)
{
    std::string out;
    char hex[4];
    for (char c : text)
    {
        std::snprintf(hex, sizeof hex, "%%%02X", unsigned(uint8_t(c)));
        out += hex;
    }
    return out;
}

std::string Multipart(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& fileName, const std::string& file)
{
    std::string body;
    for (const auto& [name, value] : fields) body += "--b0undary\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    if (!fileName.empty())
        body += "--b0undary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
                file + "\r\n";
    return body + "--b0undary--\r\n";
}

class HostileClients : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(services.Running()) << services.Error();
        auto signIn = client.Post("/account/signin", "first=mallory&second=" + std::string(kPassword), "application/x-www-form-urlencoded");
        ASSERT_TRUE(signIn) << httplib::to_string(signIn.error());
        ASSERT_EQ(signIn->status, 200) << signIn->body;
        const size_t at = signIn->body.find("\"token\":\"") + 9;
        token = signIn->body.substr(at, 64);
        auto made = client.Post("/data/saves", Auth(), "platform=1&language=en&marked=False", "application/x-www-form-urlencoded");
        ASSERT_TRUE(made && made->status == 200);
        saveId = made->body.substr(made->body.find("\"id\":\"") + 6, 32);
    }
    httplib::Headers Auth() const { return {{"Authorization", "Bearer " + token}}; }
    void ExpectNoSecretInTheLog()
    {
        for (const std::string& line : services.LogLines())
        {
            EXPECT_EQ(line.find(token), std::string::npos) << line;
            EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
            EXPECT_EQ(line.find(saveId), std::string::npos) << "an id from the path: " << line;
        }
    }

    servertest::LocalServices services{[] {
        KavrimServer::WebOptions o;
        o.maxBodyBytes = 1 << 20;
        o.ratePerSecond = 1e6;
        o.rateBurst = 1e6;
        // Every refusal's line is looked at here; the log's bound per address has tests of its own.
        o.peerLog = std::make_shared<KavrimServer::AddressLog>([](const std::string&) {}, 1 << 20);
        return o;
    }()};
    httplib::Client client{"127.0.0.1", services.Running() ? services.Port() : 1};
    std::string token, saveId;
};

TEST_F(HostileClients, BadRequestsAreEachRefusedWithTheirCode)
{
    const std::string form = "application/x-www-form-urlencoded";
    const std::string multipart = "multipart/form-data; boundary=b0undary";
    struct Case
    {
        const char* what;
        const char* method;
        std::string path;
        bool withToken;
        std::string type, body;
        int http;     // the answer's HTTP status
        int envelope; // its envelope status
    };
    const std::string wrongToken(64, 'f');
    const std::vector<Case> cases = {
        {"an unknown request", "GET", "/data/nothing", true, "", "", 404, 404},
        {"no token", "GET", "/data/saves", false, "", "", 401, 401},
        {"a JSON body where a form goes", "POST", "/data/saves", true, "application/json", R"({"platform": 1)", 400, 400},
        {"no body type", "POST", "/lobby/create", true, "text/plain", "first=a&second=1", 400, 400},
        {"a broken percent escape", "POST", "/account/signin", false, form, "first=a%zz&second=b", 400, 400},
        {"a cut percent escape", "POST", "/account/signin", false, form, "first=a&second=b%4", 400, 400},
        {"a field given twice", "POST", "/account/signin", false, form, "first=a&first=b&second=c", 400, 400},
        {"a field that is not UTF-8", "POST", "/account/signin", false, form, "first=%ff%fe&second=c", 400, 400},
        {"a NUL in a field", "POST", "/account/signin", false, form, "first=a%00b&second=c", 400, 400},
        {"a field too long", "POST", "/account/signin", false, form, "first=" + std::string(5000, 'a') + "&second=c", 400, 400},
        {"a form too long for its kind", "POST", "/account/signin", false, form, "first=" + std::string(9000, 'a'), 413, 413},
        {"a body over the bound", "POST", "/data/uploads", true, multipart, std::string(1100000, 'x'), 413, 413},
        {"a broken multipart body", "POST", "/data/uploads", true, multipart, "--b0undary\r\nno headers", 400, 400},
        {"an upload without its file", "POST", "/data/uploads", true, multipart, Multipart({{"key", "k1"}}, "", ""), 400, 400},
        {"a file name that walks up", "POST", "/data/uploads", true, multipart, Multipart({{"key", "k1"}}, "../../etc/passwd", "x"), 400, 400},
        {"a file name with a folder", "POST", "/data/uploads", true, multipart, Multipart({{"key", "k1"}}, "a/b.bin", "x"), 400, 400},
        {"an item key that walks up", "POST", "/data/uploads", true, multipart, Multipart({{"key", "../profile"}}, "save.bin", "x"), 400, 400},
        {"an item name that walks up", "GET", "/data/items/..%2F..%2Fkavrim.db", true, "", "", 404, 404},
        {"an item name of dots", "GET", "/data/items/..", true, "", "", 200, 404},
        {"a file address that walks up", "GET", "/data/files/..%2Fkavrim.db", false, "", "", 404, 404},
        {"a file of no such id", "GET", "/data/files/00000000000000000000000000000000", false, "", "", 404, 404},
        {"a slot id that walks up", "GET", "/data/saves/..%2F..%2Fetc", true, "", "", 404, 404},
        {"a slot id of another form", "GET", "/data/saves/%2E%2E", true, "", "", 200, 404},
        {"a storage upload without its key", "POST", "/data/storage", false, multipart, Multipart({{"id", saveId}}, saveId, "bytes"), 401, 401},
        {"a storage upload under another name", "POST", "/data/storage", false, multipart, Multipart({{"id", saveId}, {"key", "k"}}, "other.bin", "x"), 400, 400},
        {"a slot change without its method", "POST", "/data/saves/" + saveId, true, form, "id=" + saveId, 400, 400},
        {"a slot update without its digest", "POST", "/data/saves/" + saveId, true, form, "platform=1", 400, 400},
        {"an age that is no number", "POST", "/data/age", true, form, "number=old", 400, 400},
        {"a lobby request without its app", "POST", "/lobby/create", true, form, "second=1", 400, 400},
        {"a code of no game", "POST", "/lobby/join", true, form, "first=kavrim&second=1&third=NOPE12", 200, 404},
        {"a sign-in without a password", "POST", "/account/signin", false, form, "first=mallory", 401, 401},
        {"an identity without a signature", "POST", "/account/signin/details", false, form,
         "url=ed25519%3A00&timestamp=1&signature=&salt=&player=p&bundle=b&name=n", 401, 401},
    };
    for (const Case& c : cases)
    {
        httplib::Headers headers;
        if (c.withToken) headers = Auth();
        httplib::Result r = std::string(c.method) == "GET" ? client.Get(c.path.c_str(), headers) : client.Post(c.path.c_str(), headers, c.body, c.type.c_str());
        ASSERT_TRUE(r) << c.what << ": " << httplib::to_string(r.error());
        EXPECT_EQ(r->status, c.http) << c.what << ": " << r->body;
        EXPECT_EQ(EnvelopeStatus(r->body), c.envelope) << c.what << ": " << r->body;
    }
    // Each refusal left a reason in the log.
    size_t refusals = 0;
    for (const std::string& line : services.LogLines()) refusals += line.rfind("refused ", 0) == 0;
    EXPECT_GE(refusals, cases.size());
    // Requests that are no HTTP at all.
    EXPECT_EQ(RawRequest(services.Port(), "GARBAGE\r\n\r\n"), 400);
    EXPECT_EQ(RawRequest(services.Port(), "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n"), 414);
    ExpectNoSecretInTheLog();
}

TEST_F(HostileClients, ATokenPastItsLifetimeIsRefused)
{
    auto before = client.Get("/data/saves", Auth());
    ASSERT_TRUE(before);
    EXPECT_EQ(before->status, 200);
    services.Advance(24 * 3600 * 1000LL + 1);
    auto after = client.Get("/data/saves", Auth());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 401) << after->body;
    ExpectNoSecretInTheLog();
}

TEST_F(HostileClients, RandomRequestsLeaveTheServerAnswering)
{
    const char* env = std::getenv("VR_KAVRIM_SERVER_FUZZ_RUNS");
    const int runs = env ? std::max(1, std::atoi(env)) : 1000;
    std::mt19937 random(20260101u);
    const std::vector<std::string> paths = {"/account/signin", "/account/signin/key", "/account/signin/details", "/account/me", "/account/code",
                                            "/data/keyed", "/data/owners", "/data/owners/find", "/data/records/", "/data/items/", "/data/profiles/",
                                            "/data/uploads/key", "/data/profiles/key", "/data/uploads/slot", "/data/uploads", "/data/profile",
                                            "/data/age", "/data/saves", "/data/saves/", "/data/storage", "/data/files/", "/data/version/2/",
                                            "/data/scores", "/lobby/create", "/lobby/join", "/lobby/match", "/content/list", "/content/file"};
    const std::vector<std::string> types = {"application/x-www-form-urlencoded", "multipart/form-data; boundary=b0undary", "application/json", "",
                                            "multipart/form-data"};
    const std::string alphabet = "abc=&%+/.\\-_019AF\"{}[]:,\r\n\x00\xff\xc3 ";
    auto randomText = [&](size_t most) {
        std::string out(random() % (most + 1), ' ');
        for (char& ch : out) ch = alphabet[random() % alphabet.size()];
        return out;
    };
    int answered = 0;
    for (int i = 0; i < runs; ++i)
    {
        std::string path = paths[random() % paths.size()];
        if (path.back() == '/') path += random() % 2 ? saveId : Escaped(randomText(40));
        httplib::Headers headers;
        if (random() % 2) headers = Auth();
        if (random() % 4 == 0) headers.emplace("X-Http-Method", random() % 2 ? "PUT" : "PATCH");
        std::string body;
        switch (random() % 3)
        {
        case 0: body = randomText(300); break;
        case 1: body = "first=" + randomText(20) + "&second=" + randomText(20) + "&platform=" + std::to_string(random() % 3) + "&id=" + saveId; break;
        default: body = Multipart({{"key", randomText(12)}, {"id", saveId}, {"slot", randomText(3)}}, random() % 2 ? "save.bin" : randomText(10), randomText(200));
        }
        httplib::Result r = random() % 3 == 0 ? client.Get(path.c_str(), headers) : client.Post(path.c_str(), headers, body, types[random() % types.size()].c_str());
        if (r) ++answered;
        else ADD_FAILURE() << "no answer to " << path << ": " << httplib::to_string(r.error());
        if (r) { EXPECT_NE(r->status, 500) << path << ": " << r->body; }
    }
    EXPECT_EQ(answered, runs);
    auto still = client.Get("/data/saves", Auth());
    ASSERT_TRUE(still);
    EXPECT_EQ(still->status, 200) << still->body;
    ExpectNoSecretInTheLog();
}

TEST(HostileClientRate, RequestsOverTheRateAreRefusedUntilItRefills)
{
    KavrimServer::WebOptions options;
    options.ratePerSecond = 0.001; // nothing refills within the test
    options.rateBurst = 3;
    servertest::LocalServices services(options);
    ASSERT_TRUE(services.Running()) << services.Error();
    httplib::Client client("127.0.0.1", services.Port());
    std::vector<int> statuses;
    for (int i = 0; i < 5; ++i)
    {
        auto r = client.Get("/content/list");
        statuses.push_back(r ? r->status : 0);
    }
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 429, 429}));
}
} // namespace hostile_tests
} // namespace
