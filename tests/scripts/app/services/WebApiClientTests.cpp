// The web API client against a loopback server: the two acceptance rules
// with the envelope's code and message, sign-in answers (and one out of
// date), sign-out, array answers cut at the last closing text, the save-slot
// upload that first creates its record, answers that do not read, and the
// address checks (https only, escaped ids).
#include <chrono>
#include <memory>
#include <filesystem>
#include <fstream>
#include <thread>

#include "scripts/app/services/AppServices.h"
#include "scripts/app/services/WebApiRecords.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineWeb.h"
#include "tests/scripts/app/services/ServicesFixture.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
namespace web_api_tests
{
using Kavrim::WebApiClient;

// What the callbacks heard.
struct Heard
{
    std::vector<ScriptRuntime::Object*> results;
    std::vector<int32_t> numbers;
    std::vector<std::pair<int32_t, std::string>> failures;
};
Heard g_Heard;

struct Listener : ScriptRuntime::Object
{
    void Got(ScriptRuntime::Object* result) { g_Heard.results.push_back(result); }
    void GotNumber(int32_t n) { g_Heard.numbers.push_back(n); }
    void Failed(int32_t code, ScriptRuntime::String* message) { g_Heard.failures.emplace_back(code, ScriptRuntime::StringToUtf8(message)); }
};

std::string Envelope(int status, const std::string& data, int code = 0, const std::string& message = "")
{
    return "{\"status\": " + std::to_string(status) + ", \"code\": " + std::to_string(code) + ", \"message\": \"" + message + "\", \"data\": " + data + "}";
}

class WebApi : public ServicesTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<Listener>("WebApiTests", "Listener")
            .Method<&Listener::Got>("Got", {"result"})
            .ParamType(0, "System.Object")
            .Method<&Listener::GotNumber>("GotNumber", {"n"})
            .Method<&Listener::Failed>("Failed", {"code", "message"});
    }

protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        g_Heard = Heard();
        ASSERT_TRUE(server.running()) << server.error();
        NewManager(server.url("/answer"));
        listener = ScriptRuntime::NewObject(AppClass("Listener", "WebApiTests"));
    }
    ScriptRuntime::DelegateObject* Success()
    {
        return ScriptRuntime::NewDelegate(ScriptRuntime::FindClassByTypeName(AppClass("WebApiClient"), "System.Action`1[System.Object]"), listener,
                                          ScriptRuntime::FindMethod(AppClass("Listener", "WebApiTests"), "Got", 1));
    }
    ScriptRuntime::DelegateObject* NumberSuccess()
    {
        return ScriptRuntime::NewDelegate(ScriptRuntime::FindClassByTypeName(AppClass("WebApiClient"), "System.Action`1[System.Int32]"), listener,
                                          ScriptRuntime::FindMethod(AppClass("Listener", "WebApiTests"), "GotNumber", 1));
    }
    ScriptRuntime::DelegateObject* Failure()
    {
        return ScriptRuntime::NewDelegate(AppClass("ApiErrorCallback"), listener, ScriptRuntime::FindMethod(AppClass("Listener", "WebApiTests"), "Failed", 2));
    }
    // Hands answers over until none is left (bounded: a server that never answers fails the test).
    void Settle()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (client->PendingCount() > 0 && std::chrono::steady_clock::now() < deadline)
        {
            client->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(client->PendingCount(), 0) << "the loopback server never answered";
    }
    void SignIn(const std::string& expires)
    {
        server.SetAnswer("/answer/account/signin", 200,
                         Envelope(200, R"({"token": "tok-123", "refresh": "second-9", "expires": ")" + expires + "\"}"));
        client->SignInWithCredentials(ScriptRuntime::NewString("user"), ScriptRuntime::NewString("pw"), Success(), Failure(), nullptr);
        Settle();
    }
    // Signed in, with the answers an upload into record s1 meets.
    void AnswerUploadsIntoARecord()
    {
        client->signedIn = true;
        client->accessToken = ScriptRuntime::NewString("tok");
        server.SetAnswer("GET /answer/data/saves/s1", 200, Envelope(200, R"({"id": "s1", "uploadUrl": ")" + server.url("/answer/storage") + "\"}"));
        server.SetAnswer("/answer/storage", 200, "stored");
        server.SetAnswer("POST /answer/data/saves/s1", 200, Envelope(200, R"({"id": "s1", "digest": "d", "status": "stored"})"));
    }
    // The requests an upload of the file at `path` (its value `value`) into record s1 makes.
    std::vector<testsupport::LoopbackRequest> UploadIntoTheRecord(const std::string& path, int32_t value = 0)
    {
        const size_t before = server.requests().size();
        g_Heard = Heard();
        client->UploadSaveSlot(ScriptRuntime::NewString(path.c_str()), ScriptRuntime::NewString("s1"), ScriptRuntime::NewString("d"), value, 1, nullptr,
                               false, 1, Success(), Failure());
        Settle();
        const auto requests = server.requests();
        return std::vector<testsupport::LoopbackRequest>(requests.begin() + std::ptrdiff_t(std::min(before, requests.size())), requests.end());
    }
    testsupport::LoopbackWebServer server;
    ScriptRuntime::Object* listener = nullptr;
};

TEST_F(WebApi, RuleAAcceptsTwoHundredsRuleBOnlyTwoHundred)
{
    client->signedIn = true;
    for (int status : {200, 201, 202, 204})
    {
        g_Heard = Heard();
        server.SetAnswer("/answer/data/age", 200, Envelope(status, "41", 17, "nope"));
        server.SetAnswer("/answer/data/keyed", 200, Envelope(status, R"({"id": "r1"})", 17, "nope"));
        client->FetchNumber(NumberSuccess(), Failure());      // rule A
        client->PostKeyedText(ScriptRuntime::NewString("k"), Success(), Failure()); // rule B
        Settle();
        const bool a = status != 204, b = status == 200;
        EXPECT_EQ(g_Heard.numbers.size(), a ? 1u : 0u) << status;
        EXPECT_EQ(g_Heard.results.size(), b ? 1u : 0u) << status;
        const size_t failures = (a ? 0 : 1) + (b ? 0 : 1);
        ASSERT_EQ(g_Heard.failures.size(), failures) << status;
        // The person reads the text table's sentence, not the service's text
        // (no table is loaded here: the sentence's key).
        for (const auto& [code, message] : g_Heard.failures)
        {
            EXPECT_EQ(code, 17);
            EXPECT_EQ(message, "web_error_refused");
        }
    }
}

TEST_F(WebApi, ASignInStoresTheTokenAndSendsItLater)
{
    SignIn("2999-01-01T00:00:00Z");
    ASSERT_EQ(g_Heard.results.size(), 1u) << (g_Heard.failures.empty() ? "" : g_Heard.failures[0].second);
    EXPECT_TRUE(client->IsSignedIn());
    EXPECT_EQ(PrefText("WebApiToken"), "tok-123");
    EXPECT_EQ(PrefText("WebApiToken2"), "second-9");
    EXPECT_EQ(PrefText("WebApiTokenExpiry"), "2999-01-01T00:00:00Z");
    EXPECT_TRUE(client->HasValidToken());
    const auto signIn = server.requests().back();
    EXPECT_EQ(signIn.header("Authorization"), "") << "sign-ins carry no token";

    server.SetAnswer("/answer/data/age", 200, Envelope(200, "3"));
    client->FetchNumber(NumberSuccess(), Failure());
    Settle();
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer tok-123");
    for (const auto& line : world.logs) EXPECT_EQ(line.text.find("tok-123"), std::string::npos) << line.text;

    // Sign-out asks the service to end the session with the token and its
    // refresh, and forgets both here at once.
    server.SetAnswer("/answer/account/signout", 200, Envelope(200, "null"));
    const size_t before = server.requests().size();
    client->SignOut();
    EXPECT_FALSE(client->IsSignedIn());
    EXPECT_FALSE(HasPref("WebApiToken"));
    EXPECT_FALSE(HasPref("WebApiToken2"));
    EXPECT_FALSE(HasPref("WebApiTokenExpiry"));
    EXPECT_EQ(PrefInt("WebApiAccountLevel", -1), 0);
    EXPECT_FALSE(client->HasValidToken());
    Settle();
    ASSERT_EQ(server.requests().size(), before + 1);
    const auto out = server.requests().back();
    EXPECT_EQ(out.method, "POST");
    EXPECT_EQ(out.target, "/answer/account/signout");
    EXPECT_EQ(out.header("Authorization"), "Bearer tok-123");
    EXPECT_NE(out.body.find("refresh=second-9"), std::string::npos) << out.body;
    client->SignOut();
    Settle();
    EXPECT_EQ(server.requests().size(), before + 1) << "signed out already: nothing to end";
}

TEST_F(WebApi, ASignInAlreadyOutOfDateChangesNothingAndCallsNobody)
{
    platform.prefs["WebApiToken"] = std::string("old");
    SignIn("2001-01-01T00:00:00Z");
    EXPECT_TRUE(g_Heard.results.empty());
    EXPECT_TRUE(g_Heard.failures.empty());
    EXPECT_FALSE(client->IsSignedIn());
    EXPECT_EQ(PrefText("WebApiToken"), "old");
    EXPECT_FALSE(HasPref("WebApiTokenExpiry"));
}

TEST_F(WebApi, AnUnreadableStoredExpiryCountsAsExpired)
{
    client->accessToken = ScriptRuntime::NewString("tok");
    for (const char* stored : {"", "tomorrow", "2999-13-01T00:00:00Z", "2999-01-01T00:00:00Zjunk"})
    {
        platform.prefs["WebApiTokenExpiry"] = std::string(stored);
        EXPECT_TRUE(client->IsTokenExpired()) << stored;
        EXPECT_FALSE(client->HasValidToken()) << stored;
    }
}

TEST_F(WebApi, AnswersThatDoNotReadReachTheFailureCallback)
{
    client->signedIn = true;
    const char* answers[] = {"not json", "[1, 2]", R"({"status": 200, "code": 0, "message": ""})", R"({"status": 200, "data": {"other": 1}})"};
    for (const char* answer : answers)
    {
        g_Heard = Heard();
        server.SetAnswer("/answer/data/keyed", 200, answer);
        client->PostKeyedText(ScriptRuntime::NewString("k"), Success(), Failure());
        Settle();
        EXPECT_TRUE(g_Heard.results.empty()) << answer;
        ASSERT_EQ(g_Heard.failures.size(), 1u) << answer;
        EXPECT_EQ(g_Heard.failures[0].first, 102) << answer;
    }
    g_Heard = Heard();
    client->FetchProfile(Success(), Failure()); // no answer set: 404 from the server
    Settle();
    ASSERT_EQ(g_Heard.failures.size(), 1u);
    EXPECT_EQ(g_Heard.failures[0].first, 102);
    EXPECT_EQ(g_Heard.failures[0].second, "web_error_refused");
}

// Whatever a screen shows of a failed request is a sentence of the text
// table for its kind: a sign-in the service no longer takes, a refusal, a
// service that does not answer; never the service's own answer.
TEST_F(WebApi, AFailureReadsAsTheTextTablesSentenceForItsKind)
{
    client->signedIn = true;
    struct Case
    {
        int http;
        std::string body;
        const char* sentence;
    };
    const Case cases[] = {
        {401, Envelope(401, "null", 401, "Unauthorized token"), "web_error_signed_out"},
        {200, Envelope(401, "null", 401, "The token ran out"), "web_error_signed_out"},
        {200, Envelope(409, "null", 409, "All three cloud slots are taken"), "web_error_refused"},
        {500, "<html>oops</html>", "web_error_refused"},
    };
    for (const Case& k : cases)
    {
        g_Heard = Heard();
        server.SetAnswer("/answer/data/age", k.http, k.body);
        client->FetchNumber(NumberSuccess(), Failure());
        Settle();
        ASSERT_EQ(g_Heard.failures.size(), 1u) << k.body;
        EXPECT_EQ(g_Heard.failures[0].second, k.sentence) << k.body;
    }
    // A home that never signed in is asked to, not told it is signed in no
    // more; the service's own code reaches the caller.
    client->signedIn = false;
    client->accessToken = nullptr;
    g_Heard = Heard();
    server.SetAnswer("/answer/data/age", 401, Envelope(401, "null", 148, "Nobody signed in"));
    client->FetchNumber(NumberSuccess(), Failure());
    Settle();
    ASSERT_EQ(g_Heard.failures.size(), 1u);
    EXPECT_EQ(g_Heard.failures[0].first, 148);
    EXPECT_EQ(g_Heard.failures[0].second, "web_error_sign_in_first");
    // Nothing listens at the discard port of the loopback.
    NewManager("http://127.0.0.1:9/answer");
    client->signedIn = true;
    g_Heard = Heard();
    client->FetchNumber(NumberSuccess(), Failure());
    Settle();
    ASSERT_EQ(g_Heard.failures.size(), 1u);
    EXPECT_EQ(g_Heard.failures[0].second, "web_error_unreachable");
}

TEST_F(WebApi, AnArrayAnswerIsCutAtTheLastClosingText)
{
    std::string wrapped;
    ASSERT_TRUE(Kavrim::ExtractArrayObject(R"({"status":200,"data":[{"id":"a"}],"note":"x]"})", "data", wrapped));
    EXPECT_EQ(wrapped, R"({"data":[{"id":"a"}],"note":"x]})");
    EXPECT_FALSE(Kavrim::ExtractArrayObject(R"({"status":200})", "data", wrapped));

    client->signedIn = true;
    server.SetAnswer("/answer/data/saves", 200, R"({"status": 200, "code": 0, "message": "", "data": [{"id": "s1", "slot": 2}, {"id": "s2", "slot": 0}]})");
    client->FetchList(Success(), Failure());
    Settle();
    ASSERT_EQ(g_Heard.results.size(), 1u);
    auto* slots = static_cast<ScriptRuntime::Array*>(g_Heard.results[0]);
    ASSERT_EQ(ScriptRuntime::GetArrayLength(slots), 2);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(ScriptRuntime::ArrayAt<Kavrim::CloudSlotRecord*>(slots, 1)->id), "s2");
    EXPECT_EQ(ScriptRuntime::ArrayAt<Kavrim::CloudSlotRecord*>(slots, 0)->slot, 2);

    // A later member holding the closing text makes the cut text no object: a failure, not a silent drop.
    g_Heard = Heard();
    server.SetAnswer("/answer/data/saves", 200, R"({"status": 200, "code": 0, "message": "", "data": [{"id": "s1"}], "note": "x]"})");
    client->FetchList(Success(), Failure());
    Settle();
    EXPECT_TRUE(g_Heard.results.empty());
    EXPECT_EQ(g_Heard.failures.size(), 1u);
}

TEST_F(WebApi, UploadingASaveSlotWithoutAnIdCreatesTheRecordFirst)
{
    client->signedIn = true;
    client->accessToken = ScriptRuntime::NewString("tok");
    const std::string file = platform.persistentDataPath + "/state.sav";
    std::ofstream(file, std::ios::binary) << "STATE-BYTES";
    server.SetAnswer("/answer/data/saves", 200, Envelope(201, R"({"id": "new/1", "digest": ""})"));
    server.SetAnswer("/answer/data/saves/new%2F1", 200,
                     Envelope(200, R"({"id": "new/1", "policy": "p-1", "uploadUrl": ")" + server.url("/answer/storage") + "\"}"));
    server.SetAnswer("/answer/storage", 204, "");
    // The update goes to the same address as the lookup, marked as a replacement.
    client->UploadSaveSlot(ScriptRuntime::NewString(file.c_str()), ScriptRuntime::NewString(""), ScriptRuntime::NewString("abc"), 1, 1700000000,
                           nullptr, false, 2, Success(), Failure());
    Settle();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u) << (g_Heard.failures.empty() ? "" : g_Heard.failures[0].second);
    EXPECT_EQ(requests[0].target, "/answer/data/saves");
    EXPECT_EQ(requests[1].target, "/answer/data/saves/new%2F1") << "the id is escaped as one path segment";
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[2].target, "/answer/storage");
    EXPECT_NE(requests[2].body.find("STATE-BYTES"), std::string::npos);
    EXPECT_NE(requests[2].body.find("p-1"), std::string::npos) << "the record's other members are the storage form's fields";
    EXPECT_EQ(requests[2].header("Authorization"), "") << "the storage address gets no token";
    EXPECT_EQ(requests[3].target, "/answer/data/saves/new%2F1");
    EXPECT_EQ(requests[3].header("X-Http-Method"), "PUT");
    EXPECT_NE(requests[3].body.find("1700000000"), std::string::npos);
    ASSERT_EQ(g_Heard.failures.size(), 0u) << g_Heard.failures[0].second;
    ASSERT_EQ(g_Heard.results.size(), 1u);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(static_cast<Kavrim::SaveRecord*>(g_Heard.results[0])->id), "new/1");
    EXPECT_TRUE(HasPref("WebApiSyncTime"));
}

// The slot's picture beside its state goes up as the storage form's second
// part; a slot without one, or with one the service would refuse (past its
// bound, or no PNG), sends its state alone.
TEST_F(WebApi, ASlotsPictureGoesUpBesideItsStateWithinTheServicesBound)
{
    client->signedIn = true;
    client->accessToken = ScriptRuntime::NewString("tok");
    const std::string state = platform.persistentDataPath + "/1.sav", picture = platform.persistentDataPath + "/1.png";
    std::ofstream(state, std::ios::binary) << "STATE-BYTES";
    server.SetAnswer("GET /answer/data/saves/s1", 200, Envelope(200, R"({"id": "s1", "uploadUrl": ")" + server.url("/answer/storage") + "\"}"));
    server.SetAnswer("/answer/storage", 200, "stored");
    server.SetAnswer("POST /answer/data/saves/s1", 200, Envelope(200, R"({"id": "s1", "digest": "d", "status": "stored"})"));
    const struct
    {
        const char* what;
        std::string signature;
        size_t pictureBytes; // 0: none
        bool sent;
    } cases[] = {
        {"a picture", "\x89PNG\r\n\x1a\n", 300, true},
        {"no picture", "", 0, false},
        {"a picture past 512 KiB", "\x89PNG\r\n\x1a\n", (512 << 10) - 8 + 1, false},
        {"a picture that is no PNG", "GIF89a", 300, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(picture);
        const std::string bytes = c.signature + std::string(c.pictureBytes, 'P');
        if (c.pictureBytes > 0) std::ofstream(picture, std::ios::binary) << bytes;
        const auto requests = UploadIntoTheRecord(state, 1);
        ASSERT_EQ(requests.size(), 3u);
        const std::string& form = requests[1].body;
        EXPECT_NE(form.find("file=STATE-BYTES\n"), std::string::npos) << form.substr(0, 300);
        EXPECT_EQ(form.find("picture=" + bytes + "\n") != std::string::npos, c.sent) << form.substr(0, 300);
        EXPECT_EQ(g_Heard.results.size(), 1u) << "the state went up either way";
    }
}

// A person's folders may be named anyhow: the slot's file is read by its
// path, whatever a web address would make of the signs in it.
TEST_F(WebApi, ASlotGoesUpFromAFolderOfAnyName)
{
    AnswerUploadsIntoARecord();
    for (const char* folder : {"plain", "home of Ana Lys", "saves #2", "100% mine", "what?", "caf\xc3\xa9"})
    {
        SCOPED_TRACE(folder);
        const std::string place = platform.persistentDataPath + "/" + folder;
        std::filesystem::create_directories(place);
        std::ofstream(place + "/0.sav", std::ios::binary) << "STATE OF " << folder;
        const auto requests = UploadIntoTheRecord(place + "/0.sav");
        ASSERT_EQ(requests.size(), 3u) << (g_Heard.failures.empty() ? "" : g_Heard.failures[0].second);
        EXPECT_NE(requests[1].body.find(std::string("file=STATE OF ") + folder + "\n"), std::string::npos) << requests[1].body.substr(0, 300);
        EXPECT_EQ(g_Heard.results.size(), 1u);
    }
}

// The slot's file is a person's file like any other: one the file rule
// refuses (a folder, a pipe, a device, past 16 MiB) fails the upload as a
// file that cannot be read, after the record's lookup and before anything
// goes to the storage; whatever bytes a file holds, damaged ones among
// them, go up exactly as they are.
TEST_F(WebApi, ASlotFileOfAnyKindGoesUpExactlyOrIsRefusedWithItsReason)
{
    AnswerUploadsIntoARecord();
    const auto wentUpWhole = [&](const std::vector<testsupport::LoopbackRequest>& sent, const std::string& bytes) {
        ASSERT_EQ(sent.size(), 3u) << (g_Heard.failures.empty() ? "" : g_Heard.failures[0].second);
        EXPECT_NE(sent[1].body.find("file=" + bytes + "\n"), std::string::npos) << "the file's bytes as they are";
        EXPECT_EQ(g_Heard.results.size(), 1u);
    };
    // A slot's state as the app stores it: binary, with zeros and line ends in it.
    std::string state = "KVST";
    for (int i = 0; i < 4096; ++i) state += char((i * 37) ^ (i >> 3));
    testsupport::TempFolder folder("upload-files");
    for (const testsupport::HostileFile& file : testsupport::HostileFiles(folder, state, (uint64_t{16} << 20) + 1))
    {
        SCOPED_TRACE(file.what);
        const auto sent = UploadIntoTheRecord(file.path);
        if (file.reason.empty())
        {
            wentUpWhole(sent, testsupport::readText(file.path));
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << "the record's lookup alone";
        EXPECT_EQ(sent[0].target, "/answer/data/saves/s1");
        ASSERT_EQ(g_Heard.failures.size(), 1u);
        EXPECT_EQ(g_Heard.failures[0].first, Kavrim::kApiFileError);
        EXPECT_TRUE(g_Heard.results.empty());
    }
    const std::string damaged = folder.path("damaged.sav");
    int run = 0;
    testsupport::ForEachDamagedCopy(state, "VR_UPLOAD_FUZZ_RUNS", 20, 227u, [&](const std::string& bytes) {
        SCOPED_TRACE(testing::Message() << "damaged file " << run++);
        testsupport::writeText(damaged, bytes);
        wentUpWhole(UploadIntoTheRecord(damaged), bytes);
    });
}

TEST_F(WebApi, UploadsNeedASignInAndAReadableFile)
{
    client->UploadSaveSlot(ScriptRuntime::NewString("/nope"), ScriptRuntime::NewString("id"), ScriptRuntime::NewString(""), 0, 0, nullptr, false, 1,
                           Success(), Failure());
    ASSERT_EQ(g_Heard.failures.size(), 1u);
    EXPECT_EQ(g_Heard.failures[0].first, 401);
    EXPECT_TRUE(server.requests().empty());

    g_Heard = Heard();
    client->UploadFile(ScriptRuntime::NewString((platform.persistentDataPath + "/missing.sav").c_str()), ScriptRuntime::NewString("k"), Success(),
                       Failure());
    Settle();
    ASSERT_EQ(g_Heard.failures.size(), 1u);
    EXPECT_EQ(g_Heard.failures[0].first, 404);
}

TEST_F(WebApi, OnlyHttpsOrLoopbackBasesAreUsed)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://api.example.org", true}, {"HTTPS://API.EXAMPLE.ORG/v1", true}, {"http://127.0.0.1:8080", true}, {"http://localhost/x", true},
        {"http://[::1]:99", true},        {"http://api.example.org", false},    {"http://127.0.0.1.evil.org", false}, {"ftp://127.0.0.1", false},
        {"http://user@127.0.0.1", false}, {"https://", false},                  {"", false},
        // The whole loopback network, written as the resolver takes it: four decimal parts.
        {"http://127.0.0.2:8080", true},  {"http://127.255.255.254/x", true},   {"http://127.1.2.3", true},
        {"http://128.0.0.1", false},      {"http://127.0.0.256", false},        {"http://127.0.0", false},
        {"http://127.0.0.1.5", false},    {"http://127..0.1", false},           {"http://127.0.0.x", false},
        {"http://0127.0.0.1", false},     {"http://127.0.0.1:80@evil.org", false},
    };
    for (const auto& [base, allowed] : cases) EXPECT_EQ(Kavrim::IsAllowedServiceBase(base), allowed) << base;

    EXPECT_EQ(Kavrim::EscapePathSegment("a b/../c?d"), "a%20b%2F..%2Fc%3Fd");
    EXPECT_EQ(Kavrim::EscapePathSegment(".."), "%2E%2E");
    EXPECT_EQ(Kavrim::EscapePathSegment("Az09-._~"), "Az09-._~");

    client->baseAddress = ScriptRuntime::NewString("http://api.example.org");
    Call(AppClass("WebApiClient"), "Awake", client);
    client->FetchNumber(NumberSuccess(), Failure());
    ASSERT_EQ(g_Heard.failures.size(), 1u) << "a plain-http base is never contacted";
    EXPECT_EQ(g_Heard.failures[0].first, 102);
}
// A download of the engine's, ended (bounded: a transfer that never ends fails the test).
std::string ErrorOf(VororEngine::WWW* www)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!www->get_isDone() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(www->get_isDone()) << "the transfer never ended";
    ScriptRuntime::String* error = www->get_isDone() ? www->get_error() : nullptr;
    return error ? ScriptRuntime::StringToUtf8(error) : std::string("(no error)");
}
VororEngine::WWW* Get(const std::string& url, int64_t maxBytes)
{
    auto* www = static_cast<VororEngine::WWW*>(ScriptRuntime::NewObject(VororEngine::EngineApiClass("VororEngine", "WWW")));
    www->Construct(ScriptRuntime::NewString(url));
    www->SetMaxBytes(maxBytes);
    return www;
}

// The service's answers are read whole: an endless one stops at the bound of
// what reads it (a compressed one counted as it expands) and says so once; an
// answer cut short of the length it announced says so.
TEST_F(WebApi, AnswersStopAtTheirReadersBoundAndAShortOneSaysSo)
{
    client->signedIn = true;
    server.SetLongAnswer("/answer/data/age", uint64_t{64} << 30);
    const size_t before = world.logs.size();
    client->FetchNumber(NumberSuccess(), Failure());
    Settle();
    ASSERT_EQ(g_Heard.failures.size(), 1u);
    EXPECT_EQ(g_Heard.failures[0].second, "web_error_refused");
    size_t told = 0;
    // The line names the request by its address.
    for (size_t i = before; i < world.logs.size(); ++i)
        told += world.logs[i].text.find(server.url("/answer/data/age") + ": the answer is larger than the 1048576 bytes its reader takes") != std::string::npos;
    EXPECT_EQ(told, 1u);

    // 32 MiB of letters that come as a few tens of kilobytes of gzip.
    VororEngine::WWW* bomb = Get(server.url("/text/33554432"), 1 << 20);
    EXPECT_EQ(ErrorOf(bomb), "the answer is larger than the 1048576 bytes its reader takes");
    bomb->Dispose();
    VororEngine::WWW* within = Get(server.url("/bytes/1000"), 1000);
    EXPECT_EQ(ErrorOf(within), "(no error)");
    EXPECT_EQ(ScriptRuntime::GetArrayLength(within->get_bytes()), 1000);
    within->Dispose();

    auto cut = std::make_unique<testsupport::LoopbackWebServer>();
    VororEngine::WWW* shortened = Get(cut->url("/slow"), 1 << 20);
    ASSERT_TRUE(cut->WaitForSlowBodies(1, 60));
    cut.reset();
    EXPECT_EQ(ErrorOf(shortened), "the answer says it has 9 bytes, not 5");
    shortened->Dispose();
}
} // namespace web_api_tests
} // namespace
