// What the web services keep and decide, over the store: accounts and their
// three sign-ins, access tokens, owner records and uploaded items, the
// profile's level and the age, cloud slots with their files and storage
// keys, lobby rooms, and leaderboard scores. Every operation is one
// transaction. Secrets (passwords, tokens, storage keys) are kept only as
// salted or plain SHA-256 digests; what leaves is drawn from the system's
// random source.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shims/GameServices/IdentityProof.h"
#include "tools/kavrim-server/Store.h"

namespace KavrimServer
{
// A room nobody joined lives this long from its making (as the game wire's
// pair whose partner never came, kPartnerWait).
inline constexpr int64_t kWaitingRoomMs = 5 * 60 * 1000LL;

struct ServiceSettings
{
    int64_t tokenLifetimeMs = 24 * 3600 * 1000LL;
    // A refresh token's: it signs its account in once more, within this time.
    int64_t refreshLifetimeMs = 30 * 24 * 3600 * 1000LL;
    int64_t storageKeyLifetimeMs = 10 * 60 * 1000LL;
    int64_t roomLifetimeMs = 30 * 60 * 1000LL;
    int64_t waitingRoomMs = kWaitingRoomMs;
    // How far an identity's time stamp may be from the server's clock.
    int64_t identityWindowMs = 10 * 60 * 1000LL;
    int passwordRounds = 10000;
    std::vector<gameservices::IdentityPublicKey> trustedKeys;
    // Milliseconds since 1970; null: the system clock.
    std::function<int64_t()> clock;
};

// An operation's outcome: 200, or the envelope's status, code and message of a refusal.
struct Outcome
{
    int status = 200;
    int code = 0;
    std::string message;
    // What the server's log adds to the message (the store's own words of a failure); never answered.
    std::string detail = {};
    bool Ok() const { return status == 200; }
};

// The codes of refusals; 147 is the one the app reads as "no profile yet".
inline constexpr int kCodeBadSignIn = 401;
inline constexpr int kCodeNoProfile = 147;
// A player of a name another passphrase made: the name is that one's.
inline constexpr int kCodeNameTaken = 148;
inline constexpr int kCodeNotFound = 404;
inline constexpr int kCodeConflict = 409;
// A room that was and is no more: a player left it on purpose, or it expired.
inline constexpr int kCodeGone = 410;
inline constexpr int kCodeStore = 500;
inline constexpr int kCodeStoreAway = 503;

struct SignedIn
{
    std::string token;
    std::string refresh; // good once for a new sign-in of the account
    std::string account;
    int64_t expires = 0; // ms since 1970
    bool made = false;   // the sign-in made the account
};

// A sign-in that would make an account its client address may make no more of.
inline constexpr int kCodeTooManyAccounts = 429;
inline constexpr const char* kTooManyAccountsReason = "Too many new accounts from one address; try again later.";
// Whether a sign-in may make the account it found missing.
using MayMake = std::function<bool()>;

struct Account
{
    std::string id;
    std::string name;
    int64_t level = 0;
    int64_t age = -1;
};

struct OwnerRecord
{
    std::string id;
    std::string owner;
};

struct Item
{
    std::string key;
    std::string owner;
    int64_t slot = 0;
    std::string kind;
    std::string file;
};

struct Save
{
    std::string id;
    int64_t position = 0;
    std::string digest;
    int64_t modified = 0; // ms since 1970
    std::string language;
    int64_t platform = 0;
    std::string marked;
    std::string file; // empty until its bytes are stored
    std::string picture; // the file of the slot's picture; empty when its upload carried none
};

struct SaveUpdate
{
    std::string digest;
    int64_t value = 0;
    std::string time;
    int64_t platform = 0;
    std::string language;
    std::string marked;
};

// The identity fields of the game-services sign-in, as sent.
struct IdentityForm
{
    std::string keyName, timestamp, signature, salt, player, bundle, name;
};

struct SessionTicket;

struct RoomTicket
{
    std::string token; // the player's session token for the game server
    std::string code;  // what a second player types to join
    // The room's own game wire: the one of the server that made it.
    std::string gameHost;
    int64_t gamePort = 0;
    // The rooms of the account that the new one ended (nobody had joined
    // them): their waiting sessions are told.
    std::vector<std::string> ended;
};

struct ScoreRow
{
    std::string player, name;
    int64_t value = 0;
    int64_t rank = 0;
};

class ServiceData
{
public:
    ServiceData(Store& store, ServiceSettings settings);

    // Brings the schema up to date (each step in its own transaction), or
    // only to the version `upTo`: a store as an earlier server left it.
    bool Migrate(std::string& error, size_t upTo = SIZE_MAX);
    int64_t Now() const;

    // `mayMake` is asked only once the sign-in finds no account to sign in
    // to (unset: it may make one); false refuses it (kCodeTooManyAccounts).
    // A sign-in to an account that exists never asks it. It may be asked
    // again when the store runs the work again.
    Outcome SignInWithPassword(const std::string& user, const std::string& password, const std::string& name, SignedIn& out, const MayMake& mayMake = {});
    Outcome SignInWithKey(const std::string& app, const std::string& key, SignedIn& out, const MayMake& mayMake = {});
    Outcome SignInWithIdentity(const IdentityForm& form, SignedIn& out, const MayMake& mayMake = {});
    // A refresh token of an earlier sign-in, spent by this one.
    // The account's token, and its refresh token when given, are forgotten.
    Outcome SignOut(const std::string& account, const std::string& token, const std::string& refresh);
    Outcome SignInWithRefresh(const std::string& refresh, SignedIn& out);
    // An earlier session of the account signing in: those tokens, when they
    // are the account's, no longer sign anything in (another's stay good).
    void EndSession(const std::string& account, const std::string& token, const std::string& refresh);
    // The account of an unexpired token.
    std::optional<std::string> AccountOfToken(const std::string& token);
    // The same as an outcome: 401 for an unknown or expired token, 503 while the store is away.
    Outcome AccountOfToken(const std::string& token, std::string& account);

    Outcome GetAccount(const std::string& account, Account& out);
    Outcome SetAge(const std::string& account, int64_t age);

    Outcome OwnerFor(const std::string& account, const std::string& owner, OwnerRecord& out); // found or made
    Outcome FindOwners(const std::string& account, const std::string& owner, std::vector<OwnerRecord>& out);
    Outcome ItemsOfOwner(const std::string& account, const std::string& owner, std::vector<Item>& out);
    Outcome GetItem(const std::string& account, const std::string& key, Item& out);
    // Stores the bytes as the account's item `key` (replacing an earlier one);
    // the item's owner record and file are filled in.
    Outcome PutItem(const std::string& account, Item& item, const std::string& bytes);

    Outcome ListSaves(const std::string& account, std::vector<Save>& out);
    // At `wanted` (0 to 2) when given, else at the first free position.
    Outcome CreateSave(const std::string& account, int64_t platform, const std::string& language, const std::string& marked, Save& out,
                       int64_t wanted = -1);
    Outcome GetSave(const std::string& account, const std::string& id, Save& out);
    // A fresh key for one storage upload of the save's bytes.
    Outcome NewStorageKey(const std::string& account, const std::string& id, std::string& key);
    // The storage upload: the key must be unexpired and unused and name this save.
    // The slot's picture comes with its state; an upload without one (an older
    // app's) leaves the slot without, the earlier picture being another state's.
    Outcome StoreSaveBytes(const std::string& id, const std::string& key, const std::string& bytes, const std::string* picture = nullptr);
    Outcome UpdateSave(const std::string& account, const std::string& id, const SaveUpdate& update, Save& out);
    // The bytes of a stored file by its id (the download addresses' capability).
    std::optional<std::string> FileBytes(const std::string& file);
    Outcome FileBytes(const std::string& file, std::string& bytes); // 404 none, 503 the store away
    // A file's size, and `size` of its bytes from `offset` (fewer at its end): a large one goes out in pieces.
    Outcome FileSize(const std::string& file, int64_t& size);
    Outcome FilePiece(const std::string& file, int64_t offset, int64_t size, std::string& bytes);

    // The game wire this server's new rooms are played on (several servers
    // on one store each name their own).
    void SetGameWire(const std::string& host, int64_t port);
    Outcome CreateRoom(const std::string& account, const std::string& app, RoomTicket& out);
    // A player who holds a place in the room gets a token of its own place,
    // which takes the place on the wire only while it is free; `takeOver`
    // makes it the place's one token (the earlier ones no longer admitted).
    Outcome JoinRoom(const std::string& account, const std::string& app, const std::string& code, RoomTicket& out, bool takeOver = false);
    Outcome MatchRoom(const std::string& account, const std::string& app, RoomTicket& out);
    // The game server's check of a session token: its room (which pairs the
    // two players) and the room's code; false for an unknown or expired token.
    // `seat`: the token's place in its room (0 the host's), kept through a restart of the game wire.
    bool SessionOfToken(const std::string& token, std::string& room, std::string& code, int& seat);
    // The same as an outcome (404 unknown, 410 its room is over, with why;
    // 503 the store is away), with the account the token was given to (""
    // for a room made without one) and, in `waitedMs`, how long its room has
    // waited for its second player (-1 for one that was joined).
    Outcome SessionOfToken(const std::string& token, std::string& room, std::string& code, int& seat, std::string& account, int64_t* waitedMs = nullptr);
    // The game wire's admission of a session token (its `admit`): the ticket
    // filled in, or why not when it is not that the token is unknown.
    bool AdmitSession(const std::string& token, SessionTicket& ticket);
    // The room is being played: its lifetime starts again (a room lives as
    // long as its game; only one nobody plays in expires). False when it is
    // over (its player started another game, at whichever server).
    bool KeepRoom(const std::string& room);
    // A player left the room on purpose: the game is over for both, and the
    // lobby tells a late player so (410).
    void EndRoom(const std::string& room);
    // Whether the room of that code lives (its code as stored); 404 no such
    // code, 410 one that ended or expired. Reads only.
    Outcome RoomStatus(const std::string& app, const std::string& code, std::string& shownCode);
    bool SessionOfToken(const std::string& token, std::string& room, std::string& code)
    {
        int seat = -1;
        return SessionOfToken(token, room, code, seat);
    }

    Outcome ReportScore(const std::string& leaderboard, const std::string& player, const std::string& name, int64_t value);
    // Scores set at `since` (ms since 1970) or later only, ranked among themselves.
    Outcome LoadScores(const std::string& leaderboard, int64_t from, int64_t count, std::vector<ScoreRow>& out, int64_t& total,
                       int64_t since = INT64_MIN);
    // One player's row with its rank among the same scores; false in `found` when the player has none there.
    Outcome ScoreOf(const std::string& leaderboard, const std::string& player, ScoreRow& out, bool& found, int64_t since = INT64_MIN);

private:
    Outcome Run(const std::function<Outcome()>& work);
    // Gives each account whose name is one player's and has no skeleton yet
    // its name's, the oldest first, unless an account has that skeleton
    // already; the same of its look, once the store keeps looks (`looks`);
    // and each password account without them its sign-in name's skeleton
    // and look, once the store keeps those (`signInNames`).
    bool GiveSkeletons(std::string& error, bool looks, bool signInNames);
    // A one-use secret's DELETE ... RETURNING (parameter: the secret, kept as
    // its digest) in a transaction of its own, which a refusal after it does
    // not roll back: spent by its first use, good or not.
    Outcome Spend(const char* statement, const std::string& secret, Rows& used);
    Outcome NewToken(const std::string& account, SignedIn& out);
    Outcome TicketFor(const std::string& room, const std::string& account, int64_t slot, RoomTicket& out);
    // A new room of that kind with this account's ticket; inside a transaction.
    Outcome NewRoom(const std::string& account, const std::string& app, const char* kind, RoomTicket& out);
    // The room of that code when it lives (id, code, game host, game port); inside a transaction.
    Outcome LiveRoom(const std::string& app, const std::string& code, Row& room);
    std::string Sql(const char* sql) const;

    Store& m_Store;
    ServiceSettings m_Settings;
    std::string m_GameHost;
    int64_t m_GamePort = 0;
};

// Random bytes of the system's source as lowercase hexadecimal (2 digits a byte).
std::string RandomHex(size_t bytes);
// SHA-256 of a text, hexadecimal.
std::string Sha256Hex(const std::string& text);
} // namespace KavrimServer
