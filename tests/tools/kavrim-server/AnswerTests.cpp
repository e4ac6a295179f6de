// The web services' answers carry what the store holds: every sign-in's
// token is one the store admits and its expiry lies ahead, every room answer
// names the room the store paired its token with and that room's code, and
// an owner answer names the record the store keeps; the sign-in's second
// token is a refresh token of its own, good once. (Each of these answers
// once read its object before the call that fills it had run: C++ leaves the
// order of a call's arguments open, and g++ at -O3 handed out empty tokens
// and codes.)
#include <gtest/gtest.h>

#include <httplib.h>

#include <ctime>
#include <optional>
#include <string>

#include "shims/GameServices/IdentityProof.h"
#include "tests/tools/kavrim-server/LocalServices.h"

namespace
{
namespace answer_tests
{
const std::string kForm = "application/x-www-form-urlencoded";

// A text member of the answer's data object.
std::string Member(const std::string& body, const std::string& name)
{
    const std::string key = "\"" + name + "\":\"";
    const size_t at = body.find(key, body.find("\"data\":"));
    if (at == std::string::npos) return {};
    const size_t start = at + key.size();
    return body.substr(start, body.find('"', start) - start);
}

// "YYYY-MM-DDTHH:MM:SSZ" as ms since 1970; -1 when it is not that form.
int64_t TimeOf(const std::string& text)
{
    std::tm utc{};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc);
    if (!end || *end) return -1;
    return int64_t(timegm(&utc)) * 1000;
}

class Answers : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(services.Running()) << services.Error(); }

    // A sign-in answer: 200, a token the store admits for an account, its expiry ahead.
    std::string ExpectSignedIn(const httplib::Result& r, const char* what)
    {
        EXPECT_TRUE(r) << what;
        if (!r) return {};
        EXPECT_EQ(r->status, 200) << what << ": " << r->body;
        const std::string token = Member(r->body, "token");
        EXPECT_EQ(token.size(), 64u) << what << ": " << r->body;
        EXPECT_TRUE(services.Data().AccountOfToken(token).has_value()) << what << ": the store admits the token";
        const int64_t expires = TimeOf(Member(r->body, "expires"));
        EXPECT_GT(expires, services.Now()) << what << ": " << r->body;
        EXPECT_LE(expires, services.Now() + 24 * 3600 * 1000LL + 1000) << what << ": the token's lifetime";
        const std::string refresh = Member(r->body, "refresh");
        EXPECT_EQ(refresh.size(), 64u) << what << ": a refresh token, " << r->body;
        EXPECT_NE(refresh, token) << what;
        const std::optional<std::string> account = services.Data().AccountOfToken(token);
        EXPECT_TRUE(!account || refresh.find(*account) == std::string::npos) << what << ": the refresh token is no account id";
        lastRefresh = refresh;
        return token;
    }
    // A room answer: the store pairs its token with a room whose code the answer names.
    std::string ExpectRoom(const httplib::Result& r, const char* what)
    {
        EXPECT_TRUE(r) << what;
        if (!r) return {};
        EXPECT_EQ(r->status, 200) << what << ": " << r->body;
        const std::string token = Member(r->body, "room"), code = Member(r->body, "code");
        EXPECT_EQ(token.size(), 64u) << what << ": " << r->body;
        EXPECT_EQ(code.size(), 6u) << what << ": " << r->body;
        std::string room, stored;
        EXPECT_TRUE(services.Data().SessionOfToken(token, room, stored)) << what << ": the store admits the room's token";
        EXPECT_EQ(stored, code) << what << ": the room's own code";
        return code;
    }
    httplib::Headers Bearer(const std::string& token) const { return {{"Authorization", "Bearer " + token}}; }

    std::string lastRefresh;
    servertest::LocalServices services;
    httplib::Client client{"127.0.0.1", services.Running() ? services.Port() : 1};
};

TEST_F(Answers, EverySignInAnswersATokenTheStoreAdmitsAndItsExpiryAhead)
{
    ExpectSignedIn(client.Post("/account/signin", "first=ada&second=pw-ada&third=Ada", kForm), "a new name");
    const std::string token = ExpectSignedIn(client.Post("/account/signin", "first=ada&second=pw-ada", kForm), "the same name again");
    ExpectSignedIn(client.Post("/account/signin/key", "appId=kavrim&key=device-key-0001", kForm), "a device key");
    ExpectSignedIn(client.Post("/account/signin/details", services.IdentityForm("player-7", "Seven"), kForm), "a game-services identity");
    // The token of the answer is the account's: it reads the account back.
    auto me = client.Get("/account/me", Bearer(token));
    ASSERT_TRUE(me);
    EXPECT_EQ(me->status, 200) << me->body;
    EXPECT_EQ(Member(me->body, "value"), "Ada");
}

TEST_F(Answers, ARefreshTokenSignsItsAccountInOnceMore)
{
    const std::string token = ExpectSignedIn(client.Post("/account/signin", "first=lin&second=pw-lin&third=Lin", kForm), "the first sign-in");
    const std::string refresh = lastRefresh;
    const std::string again = ExpectSignedIn(client.Post("/account/signin/refresh", "refresh=" + refresh, kForm), "its refresh");
    EXPECT_NE(again, token);
    EXPECT_EQ(services.Data().AccountOfToken(again), services.Data().AccountOfToken(token)) << "the same account";
    EXPECT_NE(lastRefresh, refresh) << "a new refresh token with it";
    auto spent = client.Post("/account/signin/refresh", "refresh=" + refresh, kForm);
    ASSERT_TRUE(spent);
    EXPECT_EQ(spent->status, 401) << "a refresh token is good once: " << spent->body;
    ExpectSignedIn(client.Post("/account/signin/refresh", "refresh=" + lastRefresh, kForm), "the new refresh");
    auto unknown = client.Post("/account/signin/refresh", "refresh=" + std::string(64, 'a'), kForm);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 401);
    // Past its lifetime (30 days) it signs nobody in.
    const std::string late = lastRefresh;
    services.Advance(30 * 24 * 3600 * 1000LL + 1);
    auto expired = client.Post("/account/signin/refresh", "refresh=" + late, kForm);
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->status, 401) << expired->body;
}

TEST_F(Answers, ASignOutEndsItsTokenAndItsRefreshButNoOtherSession)
{
    const std::string token = ExpectSignedIn(client.Post("/account/signin", "first=sol&second=pw-sol", kForm), "here");
    const std::string refresh = lastRefresh;
    const std::string elsewhere = ExpectSignedIn(client.Post("/account/signin", "first=sol&second=pw-sol", kForm), "on another machine");
    auto out = client.Post("/account/signout", {{"Authorization", "Bearer " + token}}, "refresh=" + refresh, kForm);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->status, 200) << out->body;
    EXPECT_FALSE(services.Data().AccountOfToken(token)) << "the token is refused afterwards";
    auto me = client.Get("/account/me", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(me);
    EXPECT_EQ(me->status, 401);
    auto refreshed = client.Post("/account/signin/refresh", "refresh=" + refresh, kForm);
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->status, 401) << "its refresh token went with it";
    EXPECT_TRUE(services.Data().AccountOfToken(elsewhere)) << "the other machine stays signed in";
    auto again = client.Post("/account/signout", {{"Authorization", "Bearer " + token}}, "", kForm);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 401) << "a token signed out signs nothing out";
}

// A home signs in again (the app started again) naming the session it held:
// that session ends, so the home's sign-out leaves none of its sessions
// good. A sign-in that fails ends nothing, and one naming another account's
// session ends none of that account's.
TEST_F(Answers, ASignInNamingTheHomesEarlierSessionEndsItSoItsSignOutEndsAll)
{
    const std::string before = ExpectSignedIn(client.Post("/account/signin", "first=ivo&second=pw-ivo", kForm), "the run before");
    const std::string beforeRefresh = lastRefresh;
    const std::string elsewhere = ExpectSignedIn(client.Post("/account/signin", "first=ivo&second=pw-ivo", kForm), "another machine");
    const std::string earlier = "previous=" + before + "&previousRefresh=" + beforeRefresh;
    // Another player names ivo's session (by any means it learnt the tokens): it signs in, ivo stays.
    const std::string other = ExpectSignedIn(client.Post("/account/signin", "first=eve&second=pw-eve&" + earlier, kForm), "another account");
    EXPECT_TRUE(services.Data().AccountOfToken(other));
    EXPECT_TRUE(services.Data().AccountOfToken(before)) << "another account's sign-in ends none of ivo's tokens";
    EXPECT_TRUE(services.Data().AccountOfToken(elsewhere));
    auto wrong = client.Post("/account/signin", "first=ivo&second=wrong&" + earlier, kForm);
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 401);
    EXPECT_TRUE(services.Data().AccountOfToken(before)) << "a refused sign-in ends nothing";
    const std::string now = ExpectSignedIn(client.Post("/account/signin", "first=ivo&second=pw-ivo&" + earlier, kForm), "this run");
    EXPECT_FALSE(services.Data().AccountOfToken(before)) << "the run before's token ended";
    auto refreshed = client.Post("/account/signin/refresh", "refresh=" + beforeRefresh, kForm);
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->status, 401) << "and its refresh token";
    auto out = client.Post("/account/signout", {{"Authorization", "Bearer " + now}}, "refresh=" + lastRefresh, kForm);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->status, 200) << out->body;
    EXPECT_FALSE(services.Data().AccountOfToken(now));
    EXPECT_TRUE(services.Data().AccountOfToken(elsewhere)) << "another machine's session is its own";
}

TEST_F(Answers, EveryRoomAnswerNamesTheRoomTheStoreMadeAndItsCode)
{
    const std::string host = ExpectSignedIn(client.Post("/account/signin", "first=host&second=pw-host", kForm), "the host");
    const std::string guest = ExpectSignedIn(client.Post("/account/signin", "first=guest&second=pw-guest", kForm), "the guest");
    const std::string code = ExpectRoom(client.Post("/lobby/create", Bearer(host), "first=kavrim&second=7", kForm), "a new room");
    const std::string joined = ExpectRoom(client.Post("/lobby/join", Bearer(guest), "first=kavrim&second=7&third=" + code, kForm), "the joined room");
    EXPECT_EQ(joined, code);
    const std::string waiting = ExpectRoom(client.Post("/lobby/match", Bearer(host), "first=kavrim&second=7", kForm), "a match made");
    EXPECT_EQ(ExpectRoom(client.Post("/lobby/match", Bearer(guest), "first=kavrim&second=7", kForm), "a match found"), waiting);
    ExpectRoom(client.Post("/account/code", "key=kavrim&platform=7", kForm), "a match code");
}

TEST_F(Answers, AnOwnerAnswerNamesTheRecordTheStoreKeeps)
{
    const std::string token = ExpectSignedIn(client.Post("/account/signin", "first=owner&second=pw-owner", kForm), "the owner");
    for (const char* path : {"/data/owners", "/data/keyed"})
    {
        const std::string field = std::string(path) == "/data/owners" ? "owner" : "key";
        auto made = client.Post(path, Bearer(token), field + "=kavrim-owner", kForm);
        ASSERT_TRUE(made);
        ASSERT_EQ(made->status, 200) << made->body;
        const std::string id = Member(made->body, "id");
        EXPECT_EQ(id.size(), 32u) << path << ": " << made->body;
        EXPECT_EQ(Member(made->body, "owner"), "kavrim-owner") << path << ": " << made->body;
        std::vector<KavrimServer::OwnerRecord> found;
        ASSERT_TRUE(services.Data().FindOwners(*services.Data().AccountOfToken(token), "kavrim-owner", found).Ok());
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].id, id) << path;
    }
}
} // namespace answer_tests
} // namespace
