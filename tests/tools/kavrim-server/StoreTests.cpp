// The web services' data over both stores: one table of requests, each with
// the status it must answer, runs against SQLite and against PostgreSQL (one
// server of the test's own for all cases, a schema per case); then the store
// opened again still holds what was committed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nettle/pbkdf2.h>

#include "shims/GameServices/IdentityProof.h"
#include "shims/GameServices/PlayerSignIn.h"
#include "tests/support/Files.h"
#include "tests/tools/kavrim-server/TestPostgres.h"
#include "tools/kavrim-server/ServiceData.h"

namespace
{
namespace store_tests
{
using namespace KavrimServer;

servertest::TestPostgres* g_Postgres = nullptr;

// What the steps of one run share.
struct Walk
{
    ServiceData* data = nullptr;
    int64_t now = 1'800'000'000'000;
    gameservices::IdentityKey key, stranger;
    std::string alice, bob, aliceToken, tokenAgain, record, file, saves[3], storageKey, code, hostToken, firstRoom, matchRoom, picture;
};

// A slot's picture as the store keeps it: bytes, NULs among them (the web services check that it is a PNG).
const std::string kPicture("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR picture", 28);

// Slot `slot`'s state goes up through a storage key, with the picture when given.
Outcome StoreSlot(Walk& r, int slot, const std::string& state, const std::string* picture)
{
    std::string key;
    const Outcome o = r.data->NewStorageKey(r.alice, r.saves[slot], key);
    return o.Ok() ? r.data->StoreSaveBytes(r.saves[slot], key, state, picture) : o;
}

struct Step
{
    const char* request;
    int status; // what the outcome's status must be
    std::function<Outcome(Walk&)> run;
};

IdentityForm Signed(const gameservices::IdentityKey& key, const std::string& player, int64_t when)
{
    gameservices::SignedIdentity s;
    EXPECT_TRUE(gameservices::SignIdentity(key, player, "app.kavrim", std::to_string(when), s));
    return {s.keyName, std::to_string(when), s.signature, s.salt, player, "app.kavrim", "Player " + player};
}

Outcome Check(bool holds, const char* what) { return holds ? Outcome{} : Outcome{599, 599, what}; }

// Alice's machines join her room's place one after another, each a moment later.
Outcome PlainJoins(Walk& r, std::vector<RoomTicket>& joins)
{
    Outcome o;
    for (RoomTicket& t : joins)
        if (o.Ok()) o = r.data->JoinRoom(r.alice, "kavrim:7", r.code, t), r.now += 1;
    return o;
}

const std::vector<Step>& Table()
{
    static const std::vector<Step> steps = {
        {"a new name signs up", 200, [](Walk& r) {
             SignedIn s;
             const Outcome o = r.data->SignInWithPassword("alice", "pw-1", "Alice", s);
             r.alice = s.account, r.aliceToken = s.token;
             return o;
         }},
        {"the wrong password", 401, [](Walk& r) { SignedIn s; return r.data->SignInWithPassword("alice", "pw-2", "", s); }},
        {"an empty password", 401, [](Walk& r) { SignedIn s; return r.data->SignInWithPassword("alice", "", "", s); }},
        {"the right one again: a new token of the same account", 200, [](Walk& r) {
             SignedIn s;
             Outcome o = r.data->SignInWithPassword("alice", "pw-1", "", s);
             r.tokenAgain = s.token;
             if (o.Ok()) o = Check(s.account == r.alice && s.token != r.aliceToken, "same account, new token");
             return o;
         }},
        {"a token names its account; others none", 200, [](Walk& r) {
             return Check(r.data->AccountOfToken(r.aliceToken) == r.alice && !r.data->AccountOfToken(std::string(64, '0')) && !r.data->AccountOfToken("short"),
                          "token lookups");
         }},
        {"a device key signs in, twice to one account", 200, [](Walk& r) {
             SignedIn a, b;
             Outcome o = r.data->SignInWithKey("kavrim", "device-key-1", a);
             if (o.Ok()) o = r.data->SignInWithKey("kavrim", "device-key-1", b);
             r.bob = a.account;
             return o.Ok() ? Check(a.account == b.account && a.account != r.alice, "one account per key") : o;
         }},
        {"a short device key", 401, [](Walk& r) { SignedIn s; return r.data->SignInWithKey("kavrim", "short", s); }},
        {"the age is kept", 200, [](Walk& r) {
             Outcome o = r.data->SetAge(r.alice, 30);
             Account a;
             if (o.Ok()) o = r.data->GetAccount(r.alice, a);
             return o.Ok() ? Check(a.age == 30 && a.name == "Alice" && a.level == 0, "age 30") : o;
         }},
        {"an age out of range", 400, [](Walk& r) { return r.data->SetAge(r.alice, 151); }},
        {"an owner record is made once", 200, [](Walk& r) {
             OwnerRecord a, b;
             Outcome o = r.data->OwnerFor(r.alice, "kavrim", a);
             if (o.Ok()) o = r.data->OwnerFor(r.alice, "kavrim", b);
             std::vector<OwnerRecord> found;
             if (o.Ok()) o = r.data->FindOwners(r.alice, "kavrim", found);
             r.record = a.id;
             return o.Ok() ? Check(a.id == b.id && found.size() == 1 && found[0].id == a.id, "one record") : o;
         }},
        {"another account's record is not found", 404, [](Walk& r) {
             std::vector<Item> items;
             return r.data->ItemsOfOwner(r.bob, r.record, items);
         }},
        {"an item is stored and replaced", 200, [](Walk& r) {
             Item first{"kavrim-save", "", 0, "Profile", ""};
             Outcome o = r.data->PutItem(r.alice, first, "profile one");
             Item second{"kavrim-save", "", 0, "Profile", ""};
             if (o.Ok()) o = r.data->PutItem(r.alice, second, "profile two");
             Item got;
             if (o.Ok()) o = r.data->GetItem(r.alice, "kavrim-save", got);
             std::vector<Item> items;
             if (o.Ok()) o = r.data->ItemsOfOwner(r.alice, r.record, items);
             r.file = got.file;
             return o.Ok() ? Check(got.file == second.file && got.owner == r.record && r.data->FileBytes(got.file) == "profile two" &&
                                       !r.data->FileBytes(first.file) && items.size() == 1,
                                   "the second file, the first gone")
                           : o;
         }},
        {"an item of no such key", 404, [](Walk& r) { Item got; return r.data->GetItem(r.alice, "nothing", got); }},
        {"three cloud slots are made", 200, [](Walk& r) {
             for (int i = 0; i < 3; ++i)
             {
                 Save s;
                 const Outcome o = r.data->CreateSave(r.alice, 1, "en", "False", s);
                 if (!o.Ok()) return o;
                 if (s.position != i) return Check(false, "positions 0, 1, 2");
                 r.saves[i] = s.id;
             }
             return Outcome{};
         }},
        {"a fourth cloud slot", 409, [](Walk& r) { Save s; return r.data->CreateSave(r.alice, 1, "en", "False", s); }},
        // The app saved into its third slot first: the cloud slot is the third too, not the first free one.
        {"a cloud slot at the position asked", 200, [](Walk& r) {
             Save s;
             const Outcome o = r.data->CreateSave(r.bob, 1, "en", "False", s, 2);
             return o.Ok() ? Check(s.position == 2, "position 2") : o;
         }},
        // A record is made before its file comes: one whose upload stopped there holds no save.
        {"a position whose record never got its file, asked again", 200, [](Walk& r) {
             Save s;
             Outcome o = r.data->CreateSave(r.bob, 1, "en", "False", s, 2);
             std::vector<Save> list;
             if (o.Ok()) o = r.data->ListSaves(r.bob, list);
             return o.Ok() ? Check(s.position == 2 && list.empty(), "position 2 again, no save listed") : o;
         }},
        {"an update before its file came", 409, [](Walk& r) { Save s; return r.data->UpdateSave(r.alice, r.saves[0], {"digest-0", 0, "1234", 1, "de", "True"}, s); }},
        {"a slot's bytes go up with its storage key", 200, [](Walk& r) {
             Outcome o = r.data->NewStorageKey(r.alice, r.saves[0], r.storageKey);
             if (o.Ok()) o = r.data->StoreSaveBytes(r.saves[0], r.storageKey, std::string("state\0bytes", 11));
             return o;
         }},
        {"a taken position asked", 409, [](Walk& r) { Save s; return r.data->CreateSave(r.alice, 1, "en", "False", s, 0); }},
        {"a storage key once used", 401, [](Walk& r) { return r.data->StoreSaveBytes(r.saves[0], r.storageKey, "again"); }},
        {"a storage key for another slot", 401, [](Walk& r) {
             std::string key;
             const Outcome o = r.data->NewStorageKey(r.alice, r.saves[1], key);
             return o.Ok() ? r.data->StoreSaveBytes(r.saves[0], key, "misplaced") : o;
         }},
        {"another account's slot has no key", 404, [](Walk& r) { std::string key; return r.data->NewStorageKey(r.bob, r.saves[0], key); }},
        {"an update records the digest; the list shows it", 200, [](Walk& r) {
             Save updated;
             Outcome o = r.data->UpdateSave(r.alice, r.saves[0], {"digest-0", 0, "1234", 1, "de", "True"}, updated);
             std::vector<Save> list;
             if (o.Ok()) o = r.data->ListSaves(r.alice, list);
             return o.Ok() ? Check(list.size() == 1 && list[0].digest == "digest-0" && list[0].language == "de" && !list[0].file.empty() &&
                                       r.data->FileBytes(list[0].file) == std::string("state\0bytes", 11),
                                   "slot 0 stored, the two without a file not listed")
                           : o;
         }},
        {"a slot's state goes up with its picture; the list names both", 200, [](Walk& r) {
             Outcome o = StoreSlot(r, 1, "state one", &kPicture);
             std::vector<Save> list;
             if (o.Ok()) o = r.data->ListSaves(r.alice, list);
             if (!o.Ok()) return o;
             r.picture = list.at(1).picture;
             return Check(!r.picture.empty() && r.data->FileBytes(r.picture) == kPicture && r.data->FileBytes(list[1].file) == "state one" &&
                              list[0].picture.empty(),
                          "slot 1 with its picture, slot 0 without");
         }},
        // An older app's upload carries no picture: the earlier one is another state's.
        {"a state without a picture leaves its slot none", 200, [](Walk& r) {
             Outcome o = StoreSlot(r, 1, "state two", nullptr);
             std::vector<Save> list;
             if (o.Ok()) o = r.data->ListSaves(r.alice, list);
             return o.Ok() ? Check(list.at(1).picture.empty() && !r.data->FileBytes(r.picture) && r.data->FileBytes(list[1].file) == "state two",
                                   "no picture, the earlier one gone")
                           : o;
         }},
        {"slot 2 with its picture, for the store opened again", 200, [](Walk& r) { return StoreSlot(r, 2, "state of slot 2", &kPicture); }},
        {"a record whose file never came goes once no key could bring it", 200, [](Walk& r) {
             Save s, gone;
             Outcome o = r.data->CreateSave(r.bob, 1, "en", "False", s, 1);
             r.now += 10 * 60 * 1000LL + 1;
             std::vector<Save> list;
             if (o.Ok()) o = r.data->ListSaves(r.bob, list);
             return o.Ok() ? Check(r.data->GetSave(r.bob, s.id, gone).status == 404, "the record went") : o;
         }},
        {"an update of another account's slot", 404, [](Walk& r) { Save s; return r.data->UpdateSave(r.bob, r.saves[0], {}, s); }},
        {"a room is made and joined by its code, in any case", 200, [](Walk& r) {
             RoomTicket host, guest;
             Outcome o = r.data->CreateRoom(r.alice, "kavrim:7", host);
             std::string lower = host.code;
             for (char& c : lower) c = char(std::tolower(uint8_t(c)));
             if (o.Ok()) o = r.data->JoinRoom(r.bob, "kavrim:7", lower, guest);
             std::string roomA, roomB, codeA, codeB;
             r.code = host.code;
             r.hostToken = host.token;
             if (!o.Ok()) return o;
             return Check(host.token != guest.token && r.data->SessionOfToken(host.token, roomA, codeA) && r.data->SessionOfToken(guest.token, roomB, codeB) &&
                              roomA == roomB && codeA == host.code && codeB == host.code,
                          "two tokens, one room");
         }},
        {"a third player", 409, [](Walk& r) {
             SignedIn carol;
             const Outcome o = r.data->SignInWithPassword("carol", "pw-3", "Carol", carol);
             RoomTicket t;
             return o.Ok() ? r.data->JoinRoom(carol.account, "kavrim:7", r.code, t) : o;
         }},
        {"a player of the room joins again: a token of its place, the old one kept", 200, [](Walk& r) {
             RoomTicket again;
             const Outcome o = r.data->JoinRoom(r.alice, "kavrim:7", r.code, again);
             std::string room, code;
             int seatAgain = -1, seatBefore = -1;
             return o.Ok() ? Check(again.code == r.code && r.data->SessionOfToken(again.token, room, code, seatAgain) &&
                                       r.data->SessionOfToken(r.hostToken, room, code, seatBefore) && seatAgain == 0 && seatBefore == 0,
                                   "alice's place, both her tokens good")
                           : o;
         }},
        // The place changes machine only when asked: a plain join of another
        // machine after the player came back leaves the token it came back with good.
        {"a player who came back, then a plain join of another machine: every token of its place good", 200, [](Walk& r) {
             std::vector<RoomTicket> joins(3);
             const Outcome o = PlainJoins(r, joins);
             std::string room, code;
             bool good = r.data->SessionOfToken(r.hostToken, room, code);
             for (const RoomTicket& t : joins) good = good && r.data->SessionOfToken(t.token, room, code);
             return o.Ok() ? Check(good, "the first token and each that came back") : o;
         }},
        {"a place keeps its newest second tokens, not without end", 200, [](Walk& r) {
             std::vector<RoomTicket> joins(40);
             const Outcome o = PlainJoins(r, joins);
             std::string room, code;
             return o.Ok() ? Check(!r.data->SessionOfToken(joins.front().token, room, code) && r.data->SessionOfToken(joins.back().token, room, code) &&
                                       r.data->SessionOfToken(r.hostToken, room, code),
                                   "the oldest second token gone, the newest and the place's own good")
                           : o;
         }},
        {"a player who takes its place over: the one token of its place", 200, [](Walk& r) {
             RoomTicket first, over;
             Outcome o = r.data->JoinRoom(r.alice, "kavrim:7", r.code, first);
             if (o.Ok()) o = r.data->JoinRoom(r.alice, "kavrim:7", r.code, over, true);
             std::string room, code;
             int seat = -1;
             return o.Ok() ? Check(r.data->SessionOfToken(over.token, room, code, seat) && seat == 0 && !r.data->SessionOfToken(first.token, room, code) &&
                                       !r.data->SessionOfToken(r.hostToken, room, code),
                                   "only the token that took over")
                           : o;
         }},
        {"a code typed with look-alikes finds its room", 200, [](Walk& r) {
             // The codes hold none of S, Z, B, G, V: each is read as the sign it looks like.
             std::string typed = r.code;
             for (char& c : typed) c = c == '5' ? 's' : c == '2' ? 'Z' : c == '8' ? 'b' : c == '6' ? 'G' : c == 'U' ? 'v' : char(std::tolower(uint8_t(c)));
             RoomTicket t;
             const Outcome o = r.data->JoinRoom(r.bob, "kavrim:7", typed, t);
             return o.Ok() ? Check(t.code == r.code && r.code.find_first_of("SZBGVOQIL01") == std::string::npos, "its room; a code without look-alikes") : o;
         }},
        {"a code of another version", 404, [](Walk& r) { RoomTicket t; return r.data->JoinRoom(r.bob, "kavrim:8", r.code, t); }},
        {"a quick match pairs two accounts, never one with itself", 200, [](Walk& r) {
             RoomTicket a1, a2, b;
             Outcome o = r.data->MatchRoom(r.alice, "kavrim:7", a1);
             r.now += 1000;
             // One waiting room an account: alice's second ends her first.
             if (o.Ok()) o = r.data->MatchRoom(r.alice, "kavrim:7", a2);
             if (o.Ok()) o = r.data->MatchRoom(r.bob, "kavrim:7", b);
             std::string ra1, ra2, rb, code;
             if (!o.Ok()) return o;
             return Check(!r.data->SessionOfToken(a1.token, ra1, code) && r.data->SessionOfToken(a2.token, ra2, code) && r.data->SessionOfToken(b.token, rb, code) &&
                              rb == ra2,
                          "bob joins alice's second, her first is over");
         }},
        {"scores keep each player's best, ranked", 200, [](Walk& r) {
             Outcome o = r.data->ReportScore("best", "p1", "One", 10);
             for (const auto& [player, value] : std::vector<std::pair<std::string, int64_t>>{{"p2", 30}, {"p3", 20}, {"p1", 5}, {"p1", 25}})
                 if (o.Ok()) o = r.data->ReportScore("best", player, "Name " + player, value);
             std::vector<ScoreRow> rows;
             int64_t total = 0;
             if (o.Ok()) o = r.data->LoadScores("best", 2, 2, rows, total);
             return o.Ok() ? Check(total == 3 && rows.size() == 2 && rows[0].player == "p1" && rows[0].value == 25 && rows[0].rank == 2 && rows[1].player == "p3",
                                   "p2 30, p1 25, p3 20")
                           : o;
         }},
        {"a range of no scores", 400, [](Walk& r) {
             std::vector<ScoreRow> rows;
             int64_t total = 0;
             return r.data->LoadScores("best", 0, 5, rows, total);
         }},
        {"a signed identity signs in", 200, [](Walk& r) { SignedIn s; return r.data->SignInWithIdentity(Signed(r.key, "G:1", r.now), s); }},
        {"the same proof again", 401, [](Walk& r) {
             const IdentityForm form = Signed(r.key, "G:2", r.now);
             SignedIn s;
             const Outcome o = r.data->SignInWithIdentity(form, s);
             return o.Ok() ? r.data->SignInWithIdentity(form, s) : o;
         }},
        {"a later sign-in with a new name renames the account and its rows", 200, [](Walk& r) {
             SignedIn first, again;
             Outcome o = r.data->SignInWithIdentity(Signed(r.key, "G:8", r.now), first);
             if (o.Ok()) o = r.data->ReportScore("named", first.account, "Player G:8", 40);
             IdentityForm renamed = Signed(r.key, "G:8", r.now + 1);
             renamed.name = "Ana Lys";
             if (o.Ok()) o = r.data->SignInWithIdentity(renamed, again);
             Account account;
             if (o.Ok()) o = r.data->GetAccount(again.account, account);
             std::vector<ScoreRow> rows;
             int64_t total = 0;
             if (o.Ok()) o = r.data->LoadScores("named", 1, 1, rows, total);
             return o.Ok() ? Check(again.account == first.account && account.name == "Ana Lys" && rows.size() == 1 && rows[0].name == "Ana Lys",
                                   "one account, named anew, its row too")
                           : o;
         }},
        // A name is one player: another passphrase (another id) for it is told so and makes no account.
        {"a named player's name with another passphrase is refused; a new name is a new account", 200, [](Walk& r) {
             const auto named = [&](const std::string& id, const std::string& name, SignedIn& s) {
                 IdentityForm form = Signed(r.key, id, r.now++);
                 form.name = name;
                 return r.data->SignInWithIdentity(form, s);
             };
             SignedIn first, wrong, other, again, unnamed;
             Outcome o = named("N:01", "Ana Lys", first);
             const Outcome refused = o.Ok() ? named("N:02", " ana  LYS ", wrong) : o;
             if (o.Ok()) o = named("N:03", "Bo", other);
             if (o.Ok()) o = named("N:01", "ANA lys", again);
             // Players of other kinds may share a shown name.
             if (o.Ok()) o = named("G:01", "Ana Lys", unnamed);
             if (!o.Ok()) return o;
             return Check(refused.status == 401 && refused.code == kCodeNameTaken && wrong.account.empty() && other.account != first.account &&
                              again.account == first.account && unnamed.account != first.account,
                          "one account for the name, none for the wrong passphrase");
         }},
        {"a key the server does not trust", 401, [](Walk& r) { SignedIn s; return r.data->SignInWithIdentity(Signed(r.stranger, "G:3", r.now), s); }},
        {"a proof for another player", 401, [](Walk& r) {
             IdentityForm form = Signed(r.key, "G:4", r.now);
             form.player = "G:5";
             SignedIn s;
             return r.data->SignInWithIdentity(form, s);
         }},
        {"no signature", 401, [](Walk& r) {
             IdentityForm form = Signed(r.key, "G:6", r.now);
             form.signature.clear();
             SignedIn s;
             return r.data->SignInWithIdentity(form, s);
         }},
        {"a proof out of date", 401, [](Walk& r) { SignedIn s; return r.data->SignInWithIdentity(Signed(r.key, "G:7", r.now - 11 * 60 * 1000), s); }},
        {"a token past its lifetime", 200, [](Walk& r) {
             r.now += 24 * 3600 * 1000LL + 1;
             return Check(!r.data->AccountOfToken(r.aliceToken) && !r.data->AccountOfToken(r.tokenAgain), "expired");
         }},
    };
    return steps;
}

class Stores : public ::testing::TestWithParam<const char*>
{
public:
    static void TearDownTestSuite()
    {
        delete g_Postgres;
        g_Postgres = nullptr;
    }

protected:
    bool Postgres() const { return std::string(GetParam()) == "postgres"; }

    void SetUp() override
    {
        if (!Postgres()) return;
        if (!g_Postgres) g_Postgres = new servertest::TestPostgres();
        if (!g_Postgres->Running())
        {
            // CI installs the programs (scripts/setup); elsewhere their absence only skips.
            if (g_Postgres->Missing() && !std::getenv("CI")) GTEST_SKIP() << g_Postgres->Why();
            FAIL() << g_Postgres->Why();
        }
        static int cases = 0;
        schema = "case" + std::to_string(++cases);
        std::unique_ptr<Store> store = Open();
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->Transaction([&] { return store->Run("CREATE SCHEMA " + schema).empty(); }, error)) << error;
    }
    std::unique_ptr<Store> Open()
    {
        return Postgres() ? OpenPostgresStore(g_Postgres->Connection(schema), error) : OpenSqliteStore(folder.path("kavrim.db"), error);
    }
    // A store of this case and its data, the schema brought up to `upTo`,
    // and the identity key the walk signs with; false (with the error) when any fails.
    bool OpenData(Walk& run, std::unique_ptr<Store>& store, std::unique_ptr<ServiceData>& data, size_t upTo = SIZE_MAX)
    {
        if (!gameservices::WriteNewIdentityKey(folder.path("key"), run.key, error) || !(store = Open())) return false;
        data = std::make_unique<ServiceData>(*store, Settings(run));
        return data->Migrate(error, upTo);
    }
    ServiceSettings Settings(Walk& run)
    {
        ServiceSettings settings;
        settings.passwordRounds = 1000;
        settings.trustedKeys = {run.key.publicKey};
        settings.clock = [&run] { return run.now; };
        return settings;
    }

    testsupport::TempFolder folder{"store"};
    std::string schema, error;
};

TEST_P(Stores, AnswerTheTableOfRequestsAndKeepWhatWasCommitted)
{
    Walk run;
    ASSERT_TRUE(gameservices::WriteNewIdentityKey(folder.path("key"), run.key, error)) << error;
    ASSERT_TRUE(gameservices::WriteNewIdentityKey(folder.path("stranger"), run.stranger, error)) << error;
    {
        std::unique_ptr<Store> store = Open();
        ASSERT_TRUE(store) << error;
        ServiceData data(*store, Settings(run));
        ASSERT_TRUE(data.Migrate(error)) << error;
        ASSERT_TRUE(data.Migrate(error)) << "a second start migrates nothing: " << error;
        run.data = &data;
        for (const Step& step : Table())
        {
            const Outcome o = step.run(run);
            EXPECT_EQ(o.status, step.status) << step.request << ": " << o.message;
        }
    }
    // Opened again: the committed slots, accounts and rooms are all there.
    std::unique_ptr<Store> store = Open();
    ASSERT_TRUE(store) << error;
    ServiceData data(*store, Settings(run));
    ASSERT_TRUE(data.Migrate(error)) << error;
    std::vector<Save> list;
    ASSERT_TRUE(data.ListSaves(run.alice, list).Ok());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].digest, "digest-0");
    EXPECT_EQ(data.FileBytes(list[0].file), std::string("state\0bytes", 11));
    EXPECT_EQ(data.FileBytes(list[2].file), "state of slot 2");
    EXPECT_EQ(data.FileBytes(list[2].picture), kPicture);
    EXPECT_EQ(data.FileBytes(run.file), "profile two");
    SignedIn s;
    EXPECT_TRUE(data.SignInWithPassword("alice", "pw-1", "", s).Ok());
    EXPECT_EQ(s.account, run.alice);
}

// A sign-in asks whether it may make its account only once it finds none to
// sign in to: one refused makes nothing, and signing in to an account that
// is there never asks, whatever the answer would be.
TEST_P(Stores, ASignInAsksToMakeItsAccountOnlyWhenItFindsNone)
{
    Walk run;
    ASSERT_TRUE(gameservices::WriteNewIdentityKey(folder.path("key"), run.key, error)) << error;
    std::unique_ptr<Store> store = Open();
    ASSERT_TRUE(store) << error;
    ServiceData data(*store, Settings(run));
    ASSERT_TRUE(data.Migrate(error)) << error;
    const struct Kind
    {
        const char* what;
        std::function<Outcome(SignedIn&, const MayMake&)> signIn;
    } kinds[] = {
        {"a name and password", [&](SignedIn& s, const MayMake& may) { return data.SignInWithPassword("dana", "pw-dana", "", s, may); }},
        {"a device key", [&](SignedIn& s, const MayMake& may) { return data.SignInWithKey("kavrim", "device-key-dana", s, may); }},
        {"an identity", [&](SignedIn& s, const MayMake& may) { return data.SignInWithIdentity(Signed(run.key, "G:dana", run.now++), s, may); }},
    };
    for (const Kind& k : kinds)
    {
        int asked = 0;
        const auto answer = [&](bool may) { return MayMake([&, may] { return ++asked, may; }); };
        const struct Turn
        {
            const char* what;
            bool may;
            int status, asked;
            bool made;
        } steps[] = {
            {"new, refused", false, kCodeTooManyAccounts, 1, false},
            {"still new, refused", false, kCodeTooManyAccounts, 1, false},
            {"new, let make it", true, 200, 1, true},
            {"there, would be refused", false, 200, 0, false},
            {"there", true, 200, 0, false},
        };
        std::string account;
        for (const Turn& step : steps)
        {
            asked = 0;
            SignedIn s;
            const Outcome o = k.signIn(s, answer(step.may));
            EXPECT_EQ(o.status, step.status) << k.what << ", " << step.what << ": " << o.message;
            EXPECT_EQ(asked, step.asked) << k.what << ", " << step.what;
            EXPECT_EQ(s.made, step.made) << k.what << ", " << step.what;
            if (step.made) account = s.account;
            if (o.Ok())
            {
                EXPECT_EQ(s.account, account) << k.what << ", " << step.what << ": the account it made";
            }
        }
    }
}

// A store as the server before slot pictures left it (its schema's version
// then, and a slot it stored): brought up to date at the next start, the slot
// lists without a picture and its state still downloads; its next upload
// brings a picture.
TEST_P(Stores, ASlotStoredBeforePicturesStillListsAndDownloads)
{
    constexpr size_t kVersionBeforePictures = 6;
    const std::string state("older\0state", 11);
    Walk run;
    std::unique_ptr<Store> store = Open();
    ASSERT_TRUE(store) << error;
    ServiceData data(*store, Settings(run));
    ASSERT_TRUE(data.Migrate(error, kVersionBeforePictures)) << error;
    ASSERT_TRUE(store->Transaction(
        [&] {
            store->Run("INSERT INTO accounts (id, kind, subject, secret, name, level, age, created) VALUES ('older', 'key', 'device', '', '', 0, -1, 0)");
            store->Run("INSERT INTO files (id, account, bytes, created) VALUES ('f0', 'older', $1, 0)", {Value::Bytes(state)});
            store->Run("INSERT INTO saves (id, account, position, digest, modified, language, platform, marked, client_time, value, file)"
                       " VALUES ('s0', 'older', 0, 'digest', 0, 'en', 1, 'False', '', 0, 'f0')");
            return true;
        },
        error))
        << error;
    ASSERT_TRUE(data.Migrate(error)) << error;
    std::vector<Save> list;
    ASSERT_TRUE(data.ListSaves("older", list).Ok());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].picture.empty());
    EXPECT_EQ(list[0].digest, "digest");
    EXPECT_EQ(data.FileBytes(list[0].file), state);

    run.data = &data;
    run.alice = "older";
    run.saves[0] = "s0";
    ASSERT_TRUE(StoreSlot(run, 0, "newer state", &kPicture).Ok());
    ASSERT_TRUE(data.ListSaves("older", list).Ok());
    EXPECT_EQ(data.FileBytes(list.at(0).picture), kPicture);
    EXPECT_FALSE(data.FileBytes("f0")) << "the older state is gone with its upload";
}

// A file read in pieces, as a large download goes: each piece is the file's
// bytes there, the last one shorter, none past the end, and no file none.
TEST_P(Stores, AFileReadsInPiecesAsItIsStored)
{
    Walk run;
    std::unique_ptr<Store> store;
    std::unique_ptr<ServiceData> data;
    ASSERT_TRUE(OpenData(run, store, data)) << error;
    SignedIn s;
    ASSERT_TRUE(data->SignInWithKey("kavrim", "device-key-pieces", s).Ok());
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7919 % 251);
    Item item;
    item.key = "pieces";
    ASSERT_TRUE(data->PutItem(s.account, item, bytes).Ok());
    int64_t size = 0;
    ASSERT_TRUE(data->FileSize(item.file, size).Ok());
    EXPECT_EQ(size, int64_t(bytes.size()));
    const struct
    {
        int64_t offset, size;
    } pieces[] = {{0, 65536}, {65536, 65536}, {131072, 65536}, {196608, 65536}, {199999, 10}, {200000, 10}, {250000, 10}};
    for (const auto& piece : pieces)
    {
        std::string got;
        ASSERT_TRUE(data->FilePiece(item.file, piece.offset, piece.size, got).Ok()) << piece.offset;
        const size_t at = size_t(std::min<int64_t>(piece.offset, size));
        EXPECT_TRUE(got == bytes.substr(at, size_t(piece.size))) << piece.offset << ": " << got.size() << " bytes";
    }
    std::string none;
    EXPECT_EQ(data->FilePiece("no-such-file", 0, 10, none).status, 404);
    EXPECT_EQ(data->FileSize("no-such-file", size).status, 404);
}

// A name another account's reads as makes no account of its own, by a name
// and password and as a named player: a table of look-alikes of a name, each
// refused, and names that only resemble it, each an account. The shown name
// stays as typed.
TEST_P(Stores, ANameThatReadsAsAnothersMakesNoAccount)
{
    Walk run;
    std::unique_ptr<Store> store;
    std::unique_ptr<ServiceData> data;
    ASSERT_TRUE(OpenData(run, store, data)) << error;
    std::map<std::string, std::string> players; // a named player's id, its name's
    const struct Kind
    {
        const char* what;
        std::function<Outcome(const std::string&, SignedIn&)> signIn;
    } kinds[] = {
        {"a name and password", [&](const std::string& name, SignedIn& s) { return data->SignInWithPassword(name, "pw-" + name, "", s); }},
        {"a named player", [&](const std::string& name, SignedIn& s) {
             const auto [at, fresh] = players.try_emplace(name, "N:" + std::to_string(players.size()));
             IdentityForm form = Signed(run.key, at->second, run.now++);
             form.name = name;
             return data->SignInWithIdentity(form, s);
         }},
    };
    const struct Name
    {
        const char* what;
        const char* name;
        bool own; // an account of its own
    } names[] = {
        {"with a Cyrillic capital A", "\xd0\x90lice", false},
        {"of fullwidth letters", "\xef\xbc\xa1\xef\xbd\x8c\xef\xbd\x89\xef\xbd\x83\xef\xbd\x85", false},
        {"with a Cyrillic small a, e and c", "Ali\xd1\x81\xd0\xb5", false},
        {"in other case", "ALICE", false},
        {"with a Cyrillic small i", "Al\xd1\x96" "ce", false},
        {"with a zero-width space", "Alice\xe2\x80\x8b", false},
        {"with a Cyrillic small palochka for the l", "\xd0\x90\xd3\x8f\xd1\x96\xd1\x81\xd0\xb5", false},
        {"another name", "Alicia", true},
        {"with an accent", "Al\xc3\xaf" "ce", true},
    };
    for (const Kind& k : kinds)
    {
        SCOPED_TRACE(k.what);
        SignedIn alice;
        ASSERT_TRUE(k.signIn("Alice", alice).Ok());
        for (const Name& n : names)
        {
            SignedIn s;
            const Outcome o = k.signIn(n.name, s);
            if (n.own)
            {
                EXPECT_TRUE(o.Ok()) << n.what << ": " << o.message;
                EXPECT_TRUE(s.made) << n.what;
                Account a;
                ASSERT_TRUE(data->GetAccount(s.account, a).Ok());
                EXPECT_EQ(a.name, n.name) << "shown as typed";
                continue;
            }
            EXPECT_EQ(o.status, 401) << n.what;
            EXPECT_EQ(o.code, kCodeNameTaken) << n.what;
            EXPECT_TRUE(s.account.empty()) << n.what;
        }
        SignedIn again;
        ASSERT_TRUE(k.signIn("Alice", again).Ok());
        EXPECT_FALSE(again.made);
        EXPECT_EQ(again.account, alice.account) << "the name signs in to its account";
    }
}

// One rule for a name at every way in: white space at both ends trimmed (a
// name and password sign in to the account of the name trimmed), none other
// inside but single spaces, no control or invisible sign, and the look-alikes
// mapped before the folding too (a capital I for an l); the name a password
// account is shown by passes the same rule against every other's.
TEST_P(Stores, NamesThatReadAlikeOnceTrimmedOrMappedMakeNoAccount)
{
    Walk run;
    std::unique_ptr<Store> store;
    std::unique_ptr<ServiceData> data;
    ASSERT_TRUE(OpenData(run, store, data)) << error;
    SignedIn alice, named;
    ASSERT_TRUE(data->SignInWithPassword("Alice", "pw-Alice", "", alice).Ok());
    IdentityForm form = Signed(run.key, "N:alice", run.now++);
    form.name = "Alice";
    ASSERT_TRUE(data->SignInWithIdentity(form, named).Ok());
    const struct Name
    {
        const char* what;
        std::string user, shown;
        const char* outcome; // "alice": Alice's account; "taken": refused; "own": an account of its own, shown as `kept`
        std::string kept;
    } names[] = {
        {"a blank after", "Alice ", "", "alice", ""},
        {"a blank before", " Alice", "", "alice", ""},
        {"a tab after", "Alice\t", "", "alice", ""},
        {"a line break after", "Alice\n", "", "alice", ""},
        {"a capital I for the l", "AIice", "", "taken", ""},
        {"two spaces inside", "Al  ice", "", "taken", ""},
        {"a tab inside", "Al\tice", "", "taken", ""},
        {"a no-break space inside", "Al\xc2\xa0ice", "", "taken", ""},
        {"a right-to-left override", "ecilA\xe2\x80\xae", "", "taken", ""},
        {"nothing but blanks", " \t ", "", "taken", ""},
        {"a Hangul filler alone", "\xe3\x85\xa4", "", "taken", ""},
        {"blank braille patterns", "\xe2\xa0\x80\xe2\xa0\x80", "", "taken", ""},
        {"a combining mark alone", "\xcc\x81", "", "taken", ""},
        {"shown as a Hangul filler", "mallory", "\xe3\x85\xa4", "taken", ""},
        {"a mark on a letter, typed decomposed", "Zoe\xcc\x88", "", "own", "Zo\xc3\xab"},
        {"shown as Alice", "mallory", "Alice", "taken", ""},
        {"shown as Alice with a line break", "mallory", "Alice\n", "taken", ""},
        {"shown with a capital I", "mallory", "AIice", "taken", ""},
        {"shown with a tab inside", "mallory", "Mal\tlory", "taken", ""},
        {"one space between words", "Big Al", "", "own", "Big Al"},
        {"shown by another name, blanks trimmed", "trudy", " Trudy T ", "own", "Trudy T"},
    };
    for (const Name& n : names)
    {
        SCOPED_TRACE(n.what);
        SignedIn s;
        const Outcome o = data->SignInWithPassword(n.user, "pw-Alice", n.shown, s);
        const std::string outcome = o.Ok() ? (s.account == alice.account ? "alice" : "own") : o.code == kCodeNameTaken ? "taken" : o.message;
        EXPECT_EQ(outcome, n.outcome);
        if (outcome != "own") continue;
        Account a;
        ASSERT_TRUE(data->GetAccount(s.account, a).Ok());
        EXPECT_EQ(a.name, n.kept);
    }
    // A named player's name by the same rule: a new player whose name reads as Alice's makes none.
    int number = 0;
    for (const char* name : {"Alice\n", "AIice", "Al\xc2\xa0ice", "Alice\xe2\x80\x8f", "\xd0\x90\xd3\x8f\xd1\x96\xd1\x81\xd0\xb5", "\xe3\x85\xa4", "\xcc\x81"})
    {
        SCOPED_TRACE(name);
        IdentityForm other = Signed(run.key, "N:other-" + std::to_string(number++), run.now++);
        other.name = name;
        SignedIn s;
        const Outcome o = data->SignInWithIdentity(other, s);
        EXPECT_EQ(o.code, kCodeNameTaken) << o.message;
        EXPECT_TRUE(s.account.empty());
    }
    // Names that read as no other's still make their accounts, shown as the rule keeps them.
    IdentityForm bob = Signed(run.key, "N:bob", run.now++);
    bob.name = "  Bob   Smith ";
    SignedIn s;
    ASSERT_TRUE(data->SignInWithIdentity(bob, s).Ok());
    Account a;
    ASSERT_TRUE(data->GetAccount(s.account, a).Ok());
    EXPECT_EQ(a.name, "Bob Smith");

    // A name stored composed signs in typed decomposed, and in other case it is no second account.
    SignedIn eve;
    ASSERT_TRUE(data->SignInWithPassword("\xc3\x89ve", "pw-Eve", "", eve).Ok());
    const struct Typed
    {
        const char* what;
        std::string user;
        const char* outcome; // "eve": Eve's account; "taken": refused
    } typed[] = {
        {"decomposed", "E\xcc\x81ve", "eve"},
        {"decomposed, in capitals", "E\xcc\x81VE", "taken"},
        {"in capitals", "\xc3\x89VE", "taken"},
        {"in small letters", "\xc3\xa9ve", "taken"},
    };
    for (const Typed& t : typed)
    {
        SCOPED_TRACE(t.what);
        SignedIn signedIn;
        const Outcome o = data->SignInWithPassword(t.user, "pw-Eve", "", signedIn);
        EXPECT_EQ(o.Ok() && signedIn.account == eve.account ? "eve" : o.code == kCodeNameTaken ? "taken" : o.message, std::string(t.outcome));
    }
}

// A name is measured as it is kept (trimmed, composed), holds no sign that
// draws nothing, and neither of a new account's names (its sign-in name and
// the name it is shown by) reads as either of another account's (before, "é"
// ×32 made composed could not sign in typed decomposed, 64 letters and a
// blank were refused, both as "A name and a password are needed."; "Bob" and
// a grapheme joiner, "Dan" and a variation selector, "Fay" and a Hangul
// filler each made an account; ALICE under another shown name made a second
// Alice; a shown name of 500 letters was taken).
TEST_P(Stores, ANameIsMeasuredAsKeptHidesNoSignAndNeitherOfItsNamesReadsAsAnothers)
{
    Walk run;
    std::unique_ptr<Store> store;
    std::unique_ptr<ServiceData> data;
    ASSERT_TRUE(OpenData(run, store, data)) << error;
    const auto times = [](const std::string& piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    const std::string composedE = times("\xc3\xa9", 32), decomposedE = times("e\xcc\x81", 32), q64(64, 'q');
    std::map<std::string, std::string> made; // a label for each account made before the table
    for (const auto& [label, user, shown] : {std::tuple{"alice", "Alice", ""}, std::tuple{"e", composedE.c_str(), ""}, std::tuple{"q", q64.c_str(), ""},
                                             std::tuple{"bob", "BOB", "Robert"}})
    {
        SignedIn s;
        ASSERT_TRUE(data->SignInWithPassword(user, "pw", shown, s).Ok()) << label;
        made[s.account] = label;
    }
    const std::string tooLong = "A name may be at most 64 bytes long; choose a shorter one.";
    const std::string hidden = "A name may hold no line break, tab or invisible sign, and single spaces only between its words; choose another.";
    const std::string alike = "That name reads as another player's; choose another.";
    struct Name
    {
        std::string what, user, shown;
        std::string outcome; // a label of an account made before, "own" (shown as `kept`), or the refusal
        std::string kept;
    };
    std::vector<Name> names = {
        {"64 bytes composed, typed decomposed (96 bytes)", decomposedE, "", "e", ""},
        {"64 letters and a blank after", q64 + " ", "", "q", ""},
        {"64 letters and blanks before", "  " + q64, "", "q", ""},
        {"65 letters", std::string(65, 'z'), "", tooLong, ""},
        {"a new name of 64 letters with blanks around", " " + std::string(64, 'y') + " ", "", "own", std::string(64, 'y')},
        {"shown by 64 bytes typed decomposed", "ugo", times("o\xcc\x88", 32), "own", times("\xc3\xb6", 32)},
        {"shown by 64 letters and a blank", "wendy", std::string(64, 'w') + " ", "own", std::string(64, 'w')},
        {"shown by 65 letters", "xena", std::string(65, 'x'), tooLong, ""},
        {"shown by 500 letters", "yoko", std::string(500, 'k'), tooLong, ""},
        {"an emoji as a phone's keyboard writes it", "Dan\xe2\x9d\xa4\xef\xb8\x8f", "", "own", "Dan\xe2\x9d\xa4\xef\xb8\x8f"},
        {"signed in as ALICE, shown by another name", "ALICE", "Zed", alike, ""},
        {"signed in as AIice, shown by another name", "AIice", "Zed", alike, ""},
        {"shown as ALICE", "zed", "ALICE", alike, ""},
        {"signed in as another's sign-in name, in other case", "bob", "", alike, ""},
        {"shown as another's sign-in name", "zara", "Bob", alike, ""},
        {"signed in as another's shown name", "ROBERT", "Rob", alike, ""},
        {"its own two names alike", "carol", "Carol", "own", "Carol"},
    };
    // Signs that draw nothing, each inside a name as typed in either field.
    const struct Sign
    {
        const char* what;
        const char* utf8;
    } signs[] = {
        {"a grapheme joiner", "\xcd\x8f"},          {"a variation selector", "\xef\xb8\x8f"},    {"a Hangul choseong filler", "\xe1\x85\x9f"},
        {"a Hangul jungseong filler", "\xe1\x85\xa0"}, {"a Hangul filler", "\xe3\x85\xa4"},    {"a halfwidth Hangul filler", "\xef\xbe\xa0"},
        {"a Mongolian variation selector", "\xe1\xa0\x8b"}, {"a Khmer inherent vowel", "\xe1\x9e\xb4"}, {"a supplementary variation selector", "\xf3\xa0\x84\x80"},
        {"a tag letter", "\xf3\xa0\x81\x81"},        {"an unassigned default-ignorable", "\xe2\x81\xa5"}, {"a blank braille pattern", "\xe2\xa0\x80"},
        {"a null notehead", "\xf0\x9d\x85\x99"},     {"a zero-width space", "\xe2\x80\x8b"},
    };
    int n = 0;
    for (const Sign& sign : signs)
    {
        const std::string name = "Nina" + std::to_string(n++) + sign.utf8 + "x";
        names.push_back({std::string(sign.what) + " in the sign-in name", name, "", hidden, ""});
        names.push_back({std::string(sign.what) + " in the shown name", "nina" + std::to_string(n++), name, hidden, ""});
        names.push_back({std::string(sign.what) + " at the end", "Nina" + std::to_string(n++) + sign.utf8, "", hidden, ""});
    }
    for (const Name& name : names)
    {
        SCOPED_TRACE(name.what);
        SignedIn s;
        const Outcome o = data->SignInWithPassword(name.user, "pw", name.shown, s);
        const std::string outcome = !o.Ok() ? o.message : made.count(s.account) ? made[s.account] : "own";
        EXPECT_EQ(outcome, name.outcome);
        if (outcome != "own") continue;
        Account a;
        ASSERT_TRUE(data->GetAccount(s.account, a).Ok());
        EXPECT_EQ(a.name, name.kept);
    }
}

// An account holds one waiting room: a new one (made or matched) ends the
// one nobody joined yet, never one with its second player; and a room
// nobody joined ends after the wait (its tokens no longer admitted, its code
// answered "That game has ended.", no match pairs into it).
TEST_P(Stores, AnAccountHoldsOneWaitingRoomAndOneNobodyJoinedEndsAfterTheWait)
{
    Walk run;
    std::unique_ptr<Store> store;
    std::unique_ptr<ServiceData> data;
    ASSERT_TRUE(OpenData(run, store, data)) << error;
    SignedIn host, guest, other;
    ASSERT_TRUE(data->SignInWithPassword("host", "pw-host", "", host).Ok());
    ASSERT_TRUE(data->SignInWithPassword("guest", "pw-guest", "", guest).Ok());
    ASSERT_TRUE(data->SignInWithPassword("other", "pw-other", "", other).Ok());
    const auto admitted = [&](const RoomTicket& t) {
        std::string room, code;
        return data->SessionOfToken(t.token, room, code);
    };
    const struct Case
    {
        const char* what;
        bool match; // a quick match rather than a room of a code
    } cases[] = {{"rooms of a code", false}, {"quick matches", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto make = [&](const std::string& account, RoomTicket& t) {
            return c.match ? data->MatchRoom(account, "kavrim:7", t) : data->CreateRoom(account, "kavrim:7", t);
        };
        // A played room (its second player joined) stays beside a new one.
        RoomTicket played, playedGuest, first, second, joined;
        ASSERT_TRUE(make(host.account, played).Ok());
        ASSERT_TRUE((c.match ? data->MatchRoom(guest.account, "kavrim:7", playedGuest) : data->JoinRoom(guest.account, "kavrim:7", played.code, playedGuest)).Ok());
        ASSERT_TRUE(make(host.account, first).Ok());
        ASSERT_TRUE(make(host.account, second).Ok());
        EXPECT_TRUE(admitted(played)) << "a room with its second player stays";
        EXPECT_FALSE(admitted(first)) << "the waiting room before the new one is over";
        EXPECT_TRUE(admitted(second));
        EXPECT_EQ(data->JoinRoom(other.account, "kavrim:7", first.code, joined).status, 410);
        // Past the wait nobody joined the second: it is over too.
        run.now += kWaitingRoomMs;
        EXPECT_FALSE(admitted(second));
        EXPECT_TRUE(admitted(played));
        EXPECT_EQ(data->JoinRoom(other.account, "kavrim:7", second.code, joined).status, 410);
        RoomTicket matched;
        ASSERT_TRUE(data->MatchRoom(other.account, "kavrim:7", matched).Ok());
        EXPECT_NE(matched.code, second.code) << "no match pairs into a room whose wait is over";
        // (The other account's waiting match room ends with its next.)
        ASSERT_TRUE(data->CreateRoom(other.account, "kavrim:7", matched).Ok());
        run.now += 1000;
    }
}

// "pbkdf2-sha256$ROUNDS$SALT$HASH", as the server keeps a password.
std::string StoredPassword(const std::string& password)
{
    const std::string salt = "00112233445566778899aabbccddeeff";
    uint8_t hash[32];
    pbkdf2_hmac_sha256(password.size(), reinterpret_cast<const uint8_t*>(password.data()), 1000, salt.size(), reinterpret_cast<const uint8_t*>(salt.data()),
                       sizeof hash, hash);
    return "pbkdf2-sha256$1000$" + salt + "$" + gameservices::LowerHex(hash, sizeof hash);
}

// Accounts of names that read alike, as a server before skeletons made them
// (its schema's version then): brought up to date, each still signs in by
// its name as it was stored, and a new look-alike of them makes none.
TEST_P(Stores, AccountsWhoseNamesReadAlikeFromBeforeStillSignIn)
{
    constexpr size_t kVersionBeforeSkeletons = 9;
    Walk run;
    std::unique_ptr<Store> store;
    std::unique_ptr<ServiceData> data;
    ASSERT_TRUE(OpenData(run, store, data, kVersionBeforeSkeletons)) << error;
    // (A named player's name was one of its case already.)
    // (And names stored decomposed, as typed, and one with a sign that draws
    // nothing: each signs in as it was stored.)
    const std::vector<std::string> passwords = {"Alice", "\xd0\x90lice", "alice", "E\xcc\x81ve", "Bob\xcd\x8f"},
                                   named = {"Alice", "\xd0\x90lice", "\xef\xbc\xa1lice", "Zoe\xcc\x88", "Bo\xe1\x85\x9f"};
    ASSERT_TRUE(store->Transaction(
        [&] {
            for (size_t i = 0; i < passwords.size(); ++i)
            {
                const std::string n = std::to_string(i);
                store->Run("INSERT INTO accounts (id, kind, subject, secret, name, level, age, created) VALUES ($1, 'password', $2, $3, $2, 0, -1, $4)",
                           {Value::Text("p" + n), Value::Text(passwords[i]), Value::Text(StoredPassword("pw-" + n)), Value::Int(int64_t(i))});
                store->Run("INSERT INTO accounts (id, kind, subject, secret, name, level, age, created, name_key) VALUES ($1, 'identity', $2, '', $3, 0, -1, $4, $5)",
                           {Value::Text("i" + n), Value::Text("N:" + n), Value::Text(named[i]), Value::Int(int64_t(i)), Value::Text(gameservices::PlayerNameKey(named[i]))});
            }
            // Signed in as CARL, shown by another name.
            store->Run("INSERT INTO accounts (id, kind, subject, secret, name, level, age, created) VALUES ('carl', 'password', 'CARL', $1, 'Karl', 0, -1, 9)",
                       {Value::Text(StoredPassword("pw-carl"))});
            return true;
        },
        error))
        << error;
    ASSERT_TRUE(data->Migrate(error)) << error;
    ASSERT_TRUE(data->Migrate(error)) << "a second start changes nothing: " << error;
    for (size_t i = 0; i < passwords.size(); ++i)
    {
        const std::string n = std::to_string(i);
        SignedIn s;
        ASSERT_TRUE(data->SignInWithPassword(passwords[i], "pw-" + n, "", s).Ok()) << passwords[i];
        EXPECT_EQ(s.account, "p" + n) << passwords[i];
        EXPECT_FALSE(s.made);
        IdentityForm form = Signed(run.key, "N:" + n, run.now++);
        form.name = named[i];
        const Outcome o = data->SignInWithIdentity(form, s);
        ASSERT_TRUE(o.Ok()) << named[i] << ": " << o.message;
        EXPECT_EQ(s.account, "i" + n) << named[i];
        EXPECT_FALSE(s.made);
    }
    SignedIn s;
    EXPECT_EQ(data->SignInWithPassword("\xef\xbc\xa1lice", "pw-new", "", s).code, kCodeNameTaken);
    // The sign-in names from before are read too: a new carl is no second CARL.
    ASSERT_TRUE(data->SignInWithPassword("CARL", "pw-carl", "", s).Ok());
    EXPECT_EQ(s.account, "carl");
    EXPECT_EQ(data->SignInWithPassword("carl", "pw-new", "", s).message, "That name reads as another player's; choose another.");
    IdentityForm form = Signed(run.key, "N:new", run.now++);
    form.name = "Ali\xd1\x81" "e";
    EXPECT_EQ(data->SignInWithIdentity(form, s).code, kCodeNameTaken);
}

INSTANTIATE_TEST_SUITE_P(Both, Stores, ::testing::Values("sqlite", "postgres"), [](const auto& info) { return std::string(info.param); });
} // namespace store_tests
} // namespace
