#include "tools/kavrim-server/ServiceData.h"

#include "tools/kavrim-server/GameServer.h"
#include "tools/kavrim-server/NameSkeleton.h"

#include "shims/GameServices/PlayerSignIn.h"

#include <sys/random.h>

#include <nettle/memops.h>
#include <nettle/pbkdf2.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace KavrimServer
{
namespace
{
constexpr int kSaveSlots = 3;
// Room codes: no two signs a person may read for each other (no 0 and O, 1,
// I and L, 5 and S, 2 and Z, 8 and B, 6 and G, U and V, Q).
constexpr char kCodeAlphabet[] = "ACDEFHJKMNPRTUWXY23456789";
// The look-alikes a person may type or read for one of them, and what they
// mean. Codes of the earlier alphabet (which held S, Z, B, G, V, L and Q)
// still match a code typed either way, as long as they live.
constexpr struct
{
    char typed, meant;
} kCodeLookAlikes[] = {{'S', '5'}, {'Z', '2'}, {'B', '8'}, {'G', '6'}, {'V', 'U'}};
constexpr size_t kCodeLength = 6;
// How long a room that is over is remembered (its code held): a late player
// is told that it ended.
constexpr int64_t kRoomMemoryMs = 24 * 3600 * 1000LL;
// Live rooms one account has made: a stranger's account cannot make rooms without end.
constexpr int64_t kMaxRoomsPerAccount = 8;
// A room nobody joined yet: no token of its second place (SQL of a room as `r`).
constexpr const char* kWaitingSql = "NOT EXISTS (SELECT 1 FROM room_tokens g WHERE g.room = r.id AND g.slot = 1)";
// The turns several servers on one store take (Store::TakeTurn): a schema
// step, a quick match.
constexpr int64_t kSchemaTurn = 8470, kMatchTurn = 8471;
// Second tokens one place keeps (one a plain join of its player's machines).
constexpr int64_t kMaxReturnsPerPlace = 32;

// The schema, step by step; @INT@ and @BYTES@ are the dialect's 64-bit integer and byte types.
const std::vector<std::vector<const char*>> kMigrations = {
    {
        "CREATE TABLE accounts (id TEXT PRIMARY KEY, kind TEXT NOT NULL, subject TEXT NOT NULL, secret TEXT NOT NULL, name TEXT NOT NULL,"
        " level @INT@ NOT NULL, age @INT@ NOT NULL, created @INT@ NOT NULL, UNIQUE (kind, subject))",
        "CREATE TABLE tokens (hash TEXT PRIMARY KEY, account TEXT NOT NULL REFERENCES accounts (id), expires @INT@ NOT NULL)",
        "CREATE TABLE proofs (hash TEXT PRIMARY KEY, expires @INT@ NOT NULL)",
        "CREATE TABLE files (id TEXT PRIMARY KEY, account TEXT NOT NULL REFERENCES accounts (id), bytes @BYTES@ NOT NULL, created @INT@ NOT NULL)",
        "CREATE TABLE owners (id TEXT PRIMARY KEY, account TEXT NOT NULL REFERENCES accounts (id), owner TEXT NOT NULL, created @INT@ NOT NULL,"
        " UNIQUE (account, owner))",
        "CREATE TABLE items (account TEXT NOT NULL REFERENCES accounts (id), key TEXT NOT NULL, owner TEXT NOT NULL, slot @INT@ NOT NULL,"
        " kind TEXT NOT NULL, file TEXT NOT NULL REFERENCES files (id), PRIMARY KEY (account, key))",
        "CREATE TABLE saves (id TEXT PRIMARY KEY, account TEXT NOT NULL REFERENCES accounts (id), position @INT@ NOT NULL, digest TEXT NOT NULL,"
        " modified @INT@ NOT NULL, language TEXT NOT NULL, platform @INT@ NOT NULL, marked TEXT NOT NULL, client_time TEXT NOT NULL,"
        " value @INT@ NOT NULL, file TEXT REFERENCES files (id), UNIQUE (account, position))",
        "CREATE TABLE storage_keys (hash TEXT PRIMARY KEY, save TEXT NOT NULL REFERENCES saves (id), expires @INT@ NOT NULL)",
        "CREATE TABLE rooms (id TEXT PRIMARY KEY, code TEXT NOT NULL UNIQUE, app TEXT NOT NULL, kind TEXT NOT NULL, host TEXT NOT NULL,"
        " created @INT@ NOT NULL, expires @INT@ NOT NULL)",
        "CREATE TABLE room_tokens (hash TEXT PRIMARY KEY, room TEXT NOT NULL REFERENCES rooms (id) ON DELETE CASCADE, account TEXT NOT NULL,"
        " slot @INT@ NOT NULL, UNIQUE (room, slot))",
        "CREATE TABLE scores (leaderboard TEXT NOT NULL, player TEXT NOT NULL, name TEXT NOT NULL, value @INT@ NOT NULL, date @INT@ NOT NULL,"
        " PRIMARY KEY (leaderboard, player))",
    },
    {
        // The sign-in answer's second token: a refresh token, good once.
        "CREATE TABLE refresh_tokens (hash TEXT PRIMARY KEY, account TEXT NOT NULL REFERENCES accounts (id), expires @INT@ NOT NULL)",
    },
    {
        // Each room's game wire: several servers on one store each play theirs.
        "ALTER TABLE rooms ADD COLUMN game_host TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE rooms ADD COLUMN game_port @INT@ NOT NULL DEFAULT 0",
    },
    {
        // A room whose player left on purpose is over, whatever its lifetime.
        "ALTER TABLE rooms ADD COLUMN ended @INT@ NOT NULL DEFAULT 0",
    },
    {
        // A room somebody played in; one nobody did is forgotten once it expires.
        "ALTER TABLE rooms ADD COLUMN played @INT@ NOT NULL DEFAULT 0",
    },
    {
        // A player's second token for its own place, asked for on another
        // machine: admitted while the first one is not on the wire, and
        // neither takes the place from the other.
        "CREATE TABLE room_returns (hash TEXT PRIMARY KEY, room TEXT NOT NULL REFERENCES rooms (id) ON DELETE CASCADE, slot @INT@ NOT NULL,"
        " UNIQUE (room, slot))",
    },
    {
        // A cloud slot's picture, stored with its state; slots stored before have none.
        "ALTER TABLE saves ADD COLUMN picture TEXT REFERENCES files (id)",
    },
    {
        // Several second tokens for one place: a machine that came back holds
        // one, and a later plain join of another machine adds its own beside it.
        "CREATE TABLE room_returns_new (hash TEXT PRIMARY KEY, room TEXT NOT NULL REFERENCES rooms (id) ON DELETE CASCADE, slot @INT@ NOT NULL,"
        " made @INT@ NOT NULL DEFAULT 0)",
        "INSERT INTO room_returns_new (hash, room, slot) SELECT hash, room, slot FROM room_returns",
        "DROP TABLE room_returns",
        "ALTER TABLE room_returns_new RENAME TO room_returns",
        "CREATE INDEX room_returns_place ON room_returns (room, slot)",
    },
    {
        // A player's name, as its id was made from it: one account a name.
        // Accounts made before keep none until they sign in again.
        "ALTER TABLE accounts ADD COLUMN name_key TEXT",
        "CREATE UNIQUE INDEX accounts_name_key ON accounts (kind, name_key)",
    },
    {
        // What a name reads as (NameSkeleton.h): one account a skeleton. The
        // accounts made before get theirs at start, the oldest first; one whose
        // name reads as an older one's keeps none, and signs in as it did.
        "ALTER TABLE accounts ADD COLUMN name_skeleton TEXT",
        "CREATE UNIQUE INDEX accounts_name_skeleton ON accounts (kind, name_skeleton)",
    },
    {
        // What a name reads as with its look-alikes mapped before the folding
        // too (NameLook): one account a look, given at start as the skeletons are.
        "ALTER TABLE accounts ADD COLUMN name_look TEXT",
        "CREATE UNIQUE INDEX accounts_name_look ON accounts (kind, name_look)",
    },
    {
        // The looks given again at start, now that a small letter without a
        // dot reads as its capital where that is taken for a small letter
        // (the palochka's small form as an l).
        "UPDATE accounts SET name_look = NULL",
    },
    {
        // What a password account's sign-in name reads as, beside its shown
        // name: a new account's two names each read as no other's names.
        // The accounts made before get theirs at start.
        "ALTER TABLE accounts ADD COLUMN subject_skeleton TEXT",
        "ALTER TABLE accounts ADD COLUMN subject_look TEXT",
        "CREATE INDEX accounts_subject_skeleton ON accounts (kind, subject_skeleton)",
        "CREATE INDEX accounts_subject_look ON accounts (kind, subject_look)",
    },
};
// The steps that bring the skeletons and the looks in: from them on, accounts without one are given theirs at start.
constexpr size_t kSkeletonStep = 10;
constexpr size_t kLookStep = 11;
constexpr size_t kSignInNameStep = 14;

Outcome Refused(int status, int code, std::string message) { return {status, code, std::move(message)}; }
Outcome NotFound(std::string message) { return Refused(404, kCodeNotFound, std::move(message)); }
Outcome BadSignIn(std::string message) { return Refused(401, kCodeBadSignIn, std::move(message)); }
Outcome RoomGone() { return Refused(410, kCodeGone, "That game has ended."); }
Outcome TooManyAccounts() { return Refused(429, kCodeTooManyAccounts, kTooManyAccountsReason); }
Outcome NameReadsAsAnother() { return Refused(401, kCodeNameTaken, "That name reads as another player's; choose another."); }
Outcome NameNotAllowed() { return Refused(401, kCodeNameTaken, "A name may hold no line break, tab or invisible sign, and single spaces only between its words; choose another."); }
// Another account of the kind ($3), but $4's, one of whose names (shown or
// signed in with) reads as one of the two names of these keys (NameSkeleton
// $1 and $5, NameLook $2 and $6).
constexpr const char* kReadsAlikeSql = "SELECT id FROM accounts WHERE kind = $3 AND subject <> $4 AND (name_skeleton IN ($1, $5) OR subject_skeleton IN ($1, $5)"
                                       " OR name_look IN ($2, $6) OR subject_look IN ($2, $6))";
// The longest name, in bytes as it is kept (trimmed and composed).
constexpr size_t kMaxNameBytes = 64;
Outcome NameTooLong() { return Refused(401, kCodeNameTaken, "A name may be at most 64 bytes long; choose a shorter one."); }


void RandomBytes(uint8_t* out, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = getrandom(out, size, 0);
        if (n <= 0) std::abort(); // without the random source no secret can be made
        out += n;
        size -= size_t(n);
    }
}

// "pbkdf2-sha256$ROUNDS$SALT$HASH", salt and hash in hexadecimal.
std::string PasswordHash(const std::string& password, const std::string& saltHex, int rounds)
{
    uint8_t hash[32];
    pbkdf2_hmac_sha256(password.size(), reinterpret_cast<const uint8_t*>(password.data()), unsigned(rounds), saltHex.size(),
                       reinterpret_cast<const uint8_t*>(saltHex.data()), sizeof hash, hash);
    return "pbkdf2-sha256$" + std::to_string(rounds) + "$" + saltHex + "$" + gameservices::LowerHex(hash, sizeof hash);
}

bool PasswordMatches(const std::string& stored, const std::string& password)
{
    const size_t a = stored.find('$'), b = stored.find('$', a + 1), c = stored.find('$', b + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos) return false;
    const int rounds = std::atoi(stored.substr(a + 1, b - a - 1).c_str());
    if (rounds < 1 || rounds > 10000000) return false;
    const std::string again = PasswordHash(password, stored.substr(b + 1, c - b - 1), rounds);
    return again.size() == stored.size() && memeql_sec(again.data(), stored.data(), again.size());
}

std::string NewCode()
{
    uint8_t bytes[kCodeLength];
    RandomBytes(bytes, sizeof bytes);
    std::string code;
    for (uint8_t b : bytes) code += kCodeAlphabet[b % (sizeof kCodeAlphabet - 1)];
    return code;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

// A code as it is meant: upper case, each look-alike the sign it stands for.
std::string MeantCode(const std::string& code)
{
    std::string meant = Upper(code);
    for (char& c : meant)
        for (const auto& l : kCodeLookAlikes)
            if (c == l.typed) c = l.meant;
    return meant;
}

// The SQL expression of a stored code as it is meant (for codes of the earlier alphabet).
std::string MeantCodeSql()
{
    std::string sql = "code";
    for (const auto& l : kCodeLookAlikes) sql = "REPLACE(" + sql + ", '" + l.typed + "', '" + l.meant + "')";
    return sql;
}

const std::string& TextAt(const Row& row, size_t i) { return row.at(i).text; }
int64_t IntAt(const Row& row, size_t i) { return row.at(i).number; }

Save SaveOf(const Row& r)
{
    Save s;
    s.id = TextAt(r, 0);
    s.position = IntAt(r, 1);
    s.digest = TextAt(r, 2);
    s.modified = IntAt(r, 3);
    s.language = TextAt(r, 4);
    s.platform = IntAt(r, 5);
    s.marked = TextAt(r, 6);
    s.file = r.at(7).IsNull() ? std::string() : TextAt(r, 7);
    s.picture = r.at(8).IsNull() ? std::string() : TextAt(r, 8);
    return s;
}
constexpr const char* kSaveColumns = "id, position, digest, modified, language, platform, marked, file, picture";
} // namespace

std::string RandomHex(size_t bytes)
{
    std::vector<uint8_t> data(bytes);
    RandomBytes(data.data(), data.size());
    return gameservices::LowerHex(data.data(), data.size());
}

std::string Sha256Hex(const std::string& text)
{
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    return gameservices::LowerHex(digest, sizeof digest);
}

ServiceData::ServiceData(Store& store, ServiceSettings settings) : m_Store(store), m_Settings(std::move(settings)) {}

int64_t ServiceData::Now() const
{
    if (m_Settings.clock) return m_Settings.clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string ServiceData::Sql(const char* sql) const
{
    std::string out = sql;
    const bool sqlite = m_Store.Kind() == Store::Dialect::kSqlite;
    for (const auto& [name, type] : {std::pair<std::string, std::string>{"@INT@", sqlite ? "INTEGER" : "BIGINT"}, {"@BYTES@", sqlite ? "BLOB" : "BYTEA"}})
        for (size_t at; (at = out.find(name)) != std::string::npos;) out.replace(at, name.size(), type);
    return out;
}

bool ServiceData::Migrate(std::string& error, size_t upTo)
{
    // Several servers on one PostgreSQL store may start at once: each step
    // runs under one lock of the database and is skipped when another server
    // has made it already (SQLite's transactions are one at a time anyway).
    int64_t version = 0;
    if (!m_Store.Transaction(
            [&] {
                m_Store.TakeTurn(kSchemaTurn);
                m_Store.Run("CREATE TABLE IF NOT EXISTS kavrim_schema (version " + Sql("@INT@") + " NOT NULL)");
                const Rows rows = m_Store.Run("SELECT version FROM kavrim_schema");
                if (rows.empty()) m_Store.Run("INSERT INTO kavrim_schema (version) VALUES (0)");
                else version = IntAt(rows[0], 0);
                return true;
            },
            error))
        return false;
    if (version > int64_t(kMigrations.size()))
    {
        error = "the database is of a newer schema (" + std::to_string(version) + ") than this server knows";
        return false;
    }
    for (size_t step = size_t(version); step < std::min(upTo, kMigrations.size()); ++step)
    {
        const bool done = m_Store.Transaction(
            [&] {
                m_Store.TakeTurn(kSchemaTurn);
                if (IntAt(m_Store.Run("SELECT version FROM kavrim_schema").at(0), 0) > int64_t(step)) return true;
                for (const char* statement : kMigrations[step]) m_Store.Run(Sql(statement));
                m_Store.Run("UPDATE kavrim_schema SET version = $1", {Value::Int(int64_t(step) + 1)});
                return true;
            },
            error);
        if (!done) return false;
    }
    const size_t steps = std::min(upTo, kMigrations.size());
    return steps < kSkeletonStep || GiveSkeletons(error, steps >= kLookStep, steps >= kSignInNameStep);
}

bool ServiceData::GiveSkeletons(std::string& error, bool looks, bool signInNames)
{
    // The names that are one player's: a password account's, a named identity's.
    return m_Store.Transaction(
        [&] {
            m_Store.TakeTurn(kSchemaTurn);
            for (const auto& [column, key] : {std::pair{"name_skeleton", &NameSkeleton}, std::pair{"name_look", &NameLook}})
            {
                if (!looks && key == &NameLook) break;
                const std::string c = column;
                const Rows rows = m_Store.Run("SELECT id, kind, CASE WHEN kind = 'password' THEN subject ELSE name END FROM accounts WHERE " + c + " IS NULL" +
                                              " AND (kind = 'password' OR (kind = 'identity' AND name_key IS NOT NULL)) ORDER BY created, id");
                for (const Row& r : rows)
                    m_Store.Run("UPDATE accounts SET " + c + " = $3 WHERE id = $1 AND NOT EXISTS (SELECT 1 FROM accounts o WHERE o.kind = $2 AND o." + c + " = $3)",
                                {r.at(0), r.at(1), Value::Text(key(TextAt(r, 2)))});
            }
            // (Several accounts' sign-in names may read alike from before: each keeps its own, a bar to new ones.)
            if (signInNames)
                for (const Row& r : m_Store.Run("SELECT id, subject FROM accounts WHERE kind = 'password' AND subject_skeleton IS NULL"))
                    m_Store.Run("UPDATE accounts SET subject_skeleton = $2, subject_look = $3 WHERE id = $1",
                                {r.at(0), Value::Text(NameSkeleton(TextAt(r, 1))), Value::Text(NameLook(TextAt(r, 1)))});
            return true;
        },
        error);
}

Outcome ServiceData::Run(const std::function<Outcome()>& work)
{
    Outcome outcome;
    std::string error;
    const bool committed = m_Store.Transaction(
        [&] {
            outcome = work();
            return outcome.Ok();
        },
        error);
    if (!committed && error.rfind(kStoreAwayPrefix, 0) == 0) return {503, kCodeStoreAway, "The store is away; try again."};
    // Answered in the server's words; the store's own go to the log.
    if (!committed && error.rfind(kStoreFullPrefix, 0) == 0) return {500, kCodeStore, "The server's disk is full; try again later.", error};
    if (!committed && !error.empty()) return {500, kCodeStore, "The server could not keep or read this; try again later.", error};
    return outcome;
}

Outcome ServiceData::Spend(const char* statement, const std::string& secret, Rows& used)
{
    return Run([&] {
        used = m_Store.Run(statement, {Value::Text(Sha256Hex(secret))});
        return Outcome{};
    });
}

// ---- sign-in -----------------------------------------------------------------------------------

Outcome ServiceData::NewToken(const std::string& account, SignedIn& out)
{
    const int64_t now = Now();
    m_Store.Run("DELETE FROM tokens WHERE expires <= $1", {Value::Int(now)});
    out.token = RandomHex(32);
    out.account = account;
    out.expires = now + m_Settings.tokenLifetimeMs;
    m_Store.Run("INSERT INTO tokens (hash, account, expires) VALUES ($1, $2, $3)",
                {Value::Text(Sha256Hex(out.token)), Value::Text(account), Value::Int(out.expires)});
    m_Store.Run("DELETE FROM refresh_tokens WHERE expires <= $1", {Value::Int(now)});
    out.refresh = RandomHex(32);
    m_Store.Run("INSERT INTO refresh_tokens (hash, account, expires) VALUES ($1, $2, $3)",
                {Value::Text(Sha256Hex(out.refresh)), Value::Text(account), Value::Int(now + m_Settings.refreshLifetimeMs)});
    return {};
}

Outcome ServiceData::SignOut(const std::string& account, const std::string& token, const std::string& refresh)
{
    return Run([&] {
        m_Store.Run("DELETE FROM tokens WHERE hash = $1 AND account = $2", {Value::Text(Sha256Hex(token)), Value::Text(account)});
        if (!refresh.empty()) m_Store.Run("DELETE FROM refresh_tokens WHERE hash = $1 AND account = $2", {Value::Text(Sha256Hex(refresh)), Value::Text(account)});
        return Outcome{};
    });
}

void ServiceData::EndSession(const std::string& account, const std::string& token, const std::string& refresh)
{
    Run([&] {
        if (!token.empty()) m_Store.Run("DELETE FROM tokens WHERE hash = $1 AND account = $2", {Value::Text(Sha256Hex(token)), Value::Text(account)});
        if (!refresh.empty())
            m_Store.Run("DELETE FROM refresh_tokens WHERE hash = $1 AND account = $2", {Value::Text(Sha256Hex(refresh)), Value::Text(account)});
        return Outcome{};
    });
}

Outcome ServiceData::SignInWithRefresh(const std::string& refresh, SignedIn& out)
{
    if (refresh.size() != 64) return BadSignIn("The refresh token is unknown or has expired.");
    Rows used;
    if (const Outcome spent = Spend("DELETE FROM refresh_tokens WHERE hash = $1 RETURNING account, expires", refresh, used); !spent.Ok()) return spent;
    return Run([&] {
        if (used.empty() || IntAt(used[0], 1) <= Now()) return BadSignIn("The refresh token is unknown or has expired.");
        return NewToken(TextAt(used[0], 0), out);
    });
}

Outcome ServiceData::SignInWithPassword(const std::string& user, const std::string& password, const std::string& name, SignedIn& out, const MayMake& mayMake)
{
    if (user.empty() || password.empty() || password.size() > 256) return BadSignIn("A name and a password are needed.");
    std::string account, stored;
    // The name as sent first (an account made before the rule keeps its
    // name), then as the rule keeps it ("Alice " signs in to "Alice").
    const std::optional<std::string> kept = PlayerName(user);
    Outcome o = Run([&] {
        Rows rows = m_Store.Run("SELECT id, secret FROM accounts WHERE kind = 'password' AND subject = $1", {Value::Text(user)});
        if (rows.empty() && kept && *kept != user)
            rows = m_Store.Run("SELECT id, secret FROM accounts WHERE kind = 'password' AND subject = $1", {Value::Text(*kept)});
        if (!rows.empty()) account = TextAt(rows[0], 0), stored = TextAt(rows[0], 1);
        return Outcome{};
    });
    if (!o.Ok()) return o;
    // The slow hash runs outside the store's lock.
    if (stored.empty())
    {
        // A new account's name and the name it is shown by pass the rule, and
        // its shown name reads as no other account's (one of the same name is
        // signed in to above).
        const std::optional<std::string> shown = name.empty() ? kept : PlayerName(name);
        if (!kept || !shown) return NameNotAllowed();
        // Measured as kept: a name typed decomposed or with a blank after is the name stored.
        if (kept->size() > kMaxNameBytes || shown->size() > kMaxNameBytes) return NameTooLong();
        const Value subject = Value::Text(*kept);
        const Value skeleton = Value::Text(NameSkeleton(*shown)), look = Value::Text(NameLook(*shown));
        const Value subjectSkeleton = Value::Text(NameSkeleton(*kept)), subjectLook = Value::Text(NameLook(*kept));
        const auto readsAsAnother = [&] {
            return !m_Store.Run(kReadsAlikeSql, {skeleton, look, Value::Text("password"), subject, subjectSkeleton, subjectLook}).empty();
        };
        bool taken = false;
        o = Run([&] {
            taken = readsAsAnother();
            return Outcome{};
        });
        if (!o.Ok()) return o;
        if (taken) return NameReadsAsAnother();
        if (mayMake && !mayMake()) return TooManyAccounts();
        const std::string secret = PasswordHash(password, RandomHex(16), m_Settings.passwordRounds);
        account = RandomHex(16);
        return Run([&] {
            if (readsAsAnother()) return NameReadsAsAnother();
            const Rows made = m_Store.Run("INSERT INTO accounts (id, kind, subject, secret, name, level, age, created, name_skeleton, name_look, subject_skeleton,"
                                          " subject_look) VALUES ($1, 'password', $2, $3, $4, 0, -1, $5, $6, $7, $8, $9) ON CONFLICT (kind, subject) DO NOTHING RETURNING id",
                                          {Value::Text(account), subject, Value::Text(secret), Value::Text(*shown), Value::Int(Now()), skeleton, look, subjectSkeleton,
                                           subjectLook});
            if (made.empty())
            {
                // Another server made it this moment: the same name and password sign in to it.
                const Rows rows = m_Store.Run("SELECT id, secret FROM accounts WHERE kind = 'password' AND subject = $1", {subject});
                if (rows.empty() || !PasswordMatches(TextAt(rows[0], 1), password)) return BadSignIn("The name or the password is wrong.");
                account = TextAt(rows[0], 0);
            }
            out.made = !made.empty();
            return NewToken(account, out);
        });
    }
    if (!PasswordMatches(stored, password)) return BadSignIn("The name or the password is wrong.");
    return Run([&] { return NewToken(account, out); });
}

Outcome ServiceData::SignInWithKey(const std::string& app, const std::string& key, SignedIn& out, const MayMake& mayMake)
{
    if (app.empty() || app.size() > 128 || key.size() < 8 || key.size() > 256) return BadSignIn("An app and a key of 8 to 256 characters are needed.");
    const std::string subject = Sha256Hex(app + "\n" + key);
    return Run([&] {
        out.made = false;
        Rows rows = m_Store.Run("SELECT id FROM accounts WHERE kind = 'key' AND subject = $1", {Value::Text(subject)});
        if (!rows.empty()) return NewToken(TextAt(rows[0], 0), out);
        if (mayMake && !mayMake()) return TooManyAccounts();
        // Made once, whichever server is asked at the same time: the second insert finds the first's row.
        rows = m_Store.Run("INSERT INTO accounts (id, kind, subject, secret, name, level, age, created) VALUES ($1, 'key', $2, '', '', 0, -1, $3)"
                                " ON CONFLICT (kind, subject) DO NOTHING RETURNING id",
                                {Value::Text(RandomHex(16)), Value::Text(subject), Value::Int(Now())});
        out.made = !rows.empty();
        if (rows.empty()) rows = m_Store.Run("SELECT id FROM accounts WHERE kind = 'key' AND subject = $1", {Value::Text(subject)});
        return NewToken(TextAt(rows.at(0), 0), out);
    });
}

Outcome ServiceData::SignInWithIdentity(const IdentityForm& form, SignedIn& out, const MayMake& mayMake)
{
    // The bundle id may be empty: a player whose data names none signs it as it is.
    if (form.player.empty() || form.player.size() > 128 || form.bundle.size() > 256 || form.name.size() > 128)
        return BadSignIn("The identity is incomplete.");
    gameservices::IdentityPublicKey key;
    if (!gameservices::ParseIdentityKeyName(form.keyName, key) ||
        std::find(m_Settings.trustedKeys.begin(), m_Settings.trustedKeys.end(), key) == m_Settings.trustedKeys.end())
        return BadSignIn("The identity is not signed by a key this server trusts.");
    uint64_t stamp = 0;
    const int64_t now = Now();
    if (!gameservices::ParseDecimalU64(form.timestamp, stamp) || stamp > uint64_t(INT64_MAX) ||
        std::llabs(int64_t(stamp) - now) > m_Settings.identityWindowMs)
        return BadSignIn("The identity's time stamp is out of date.");
    if (!gameservices::VerifyIdentity(key, form.player, form.bundle, form.timestamp, form.signature, form.salt))
        return BadSignIn("The identity's signature does not hold.");
    return Run([&] {
        m_Store.Run("DELETE FROM proofs WHERE expires <= $1", {Value::Int(now)});
        // A proof is good once: a copy sent again is refused while it could still pass the window.
        const Rows fresh = m_Store.Run("INSERT INTO proofs (hash, expires) VALUES ($1, $2) ON CONFLICT (hash) DO NOTHING RETURNING hash",
                                       {Value::Text(Sha256Hex(form.signature)), Value::Int(int64_t(stamp) + m_Settings.identityWindowMs + 1)});
        if (fresh.empty()) return BadSignIn("The identity was used already.");
        // A player made of a name and a passphrase: the name is one account.
        // Another passphrase for it makes another id, which is refused, not
        // given an empty account of the same name.
        const bool named = form.player.rfind(gameservices::kNamedPlayerPrefix, 0) == 0;
        const Value nameKey = named ? Value::Text(gameservices::PlayerNameKey(form.name)) : Value::Null();
        // A named player's name as the rule keeps it; one that breaks the
        // rule makes no account (a player that has its account signs in as ever).
        const std::optional<std::string> kept = named ? PlayerName(gameservices::ShownPlayerName(form.name)) : std::nullopt;
        const std::string shown = kept ? *kept : form.name;
        const Value skeleton = named ? Value::Text(NameSkeleton(kept ? *kept : gameservices::ShownPlayerName(form.name))) : Value::Null();
        const Value look = named ? Value::Text(NameLook(kept ? *kept : gameservices::ShownPlayerName(form.name))) : Value::Null();
        if (named && !m_Store.Run("SELECT id FROM accounts WHERE kind = 'identity' AND name_key = $1 AND subject <> $2", {nameKey, Value::Text(form.player)})
                          .empty())
            return Refused(401, kCodeNameTaken, "That name signs in with another passphrase.");
        // A new player whose name reads as another's makes no account; one
        // that has its account signs in as ever (its skeleton kept only while
        // no other account's is the same).
        const bool known = !m_Store.Run("SELECT id FROM accounts WHERE kind = 'identity' AND subject = $1", {Value::Text(form.player)}).empty();
        if (named && !known && !kept) return NameNotAllowed();
        if (named && !known && !m_Store.Run(kReadsAlikeSql, {skeleton, look, Value::Text("identity"), Value::Text(form.player), skeleton, look}).empty())
            return NameReadsAsAnother();
        Rows rows = m_Store.Run("UPDATE accounts SET name = $2, name_key = $3, name_skeleton = CASE WHEN EXISTS (SELECT 1 FROM accounts o WHERE o.kind = 'identity'"
                                " AND o.name_skeleton = $4 AND o.subject <> $1) THEN NULL ELSE $4 END, name_look = CASE WHEN EXISTS (SELECT 1 FROM accounts o"
                                " WHERE o.kind = 'identity' AND o.name_look = $5 AND o.subject <> $1) THEN NULL ELSE $5 END WHERE kind = 'identity' AND subject = $1 RETURNING id",
                                {Value::Text(form.player), Value::Text(shown), nameKey, skeleton, look});
        // (Refused, the transaction is rolled back: the proof is not spent.)
        if (rows.empty() && mayMake && !mayMake()) return TooManyAccounts();
        out.made = rows.empty();
        if (rows.empty())
            rows = m_Store.Run("INSERT INTO accounts (id, kind, subject, secret, name, level, age, created, name_key, name_skeleton, name_look)"
                               " VALUES ($1, 'identity', $2, '', $3, 0, -1, $4, $5, $6, $7)"
                               " ON CONFLICT (kind, subject) DO UPDATE SET name = excluded.name, name_key = excluded.name_key RETURNING id",
                               {Value::Text(RandomHex(16)), Value::Text(form.player), Value::Text(shown), Value::Int(now), nameKey, skeleton, look});
        // The player's rows on the leaderboards show the name they signed in with last.
        m_Store.Run("UPDATE scores SET name = $2 WHERE player = $1 AND name <> $2", {rows.at(0).at(0), Value::Text(shown)});
        return NewToken(TextAt(rows.at(0), 0), out);
    });
}

std::optional<std::string> ServiceData::AccountOfToken(const std::string& token)
{
    std::string account;
    if (!AccountOfToken(token, account).Ok()) return std::nullopt;
    return account;
}

Outcome ServiceData::AccountOfToken(const std::string& token, std::string& account)
{
    if (token.size() != 64) return BadSignIn("The access token is unknown or has expired.");
    return Run([&] {
        const Rows rows = m_Store.Run("SELECT account FROM tokens WHERE hash = $1 AND expires > $2", {Value::Text(Sha256Hex(token)), Value::Int(Now())});
        if (rows.empty()) return BadSignIn("The access token is unknown or has expired.");
        account = TextAt(rows[0], 0);
        return Outcome{};
    });
}

// ---- account, owner records, items --------------------------------------------------------------

Outcome ServiceData::GetAccount(const std::string& account, Account& out)
{
    return Run([&] {
        const Rows rows = m_Store.Run("SELECT id, name, level, age FROM accounts WHERE id = $1", {Value::Text(account)});
        if (rows.empty()) return NotFound("No such account.");
        out = {TextAt(rows[0], 0), TextAt(rows[0], 1), IntAt(rows[0], 2), IntAt(rows[0], 3)};
        return Outcome{};
    });
}

Outcome ServiceData::SetAge(const std::string& account, int64_t age)
{
    if (age < -1 || age > 150) return Refused(400, 400, "An age is -1 or 0 to 150.");
    return Run([&] {
        m_Store.Run("UPDATE accounts SET age = $2 WHERE id = $1", {Value::Text(account), Value::Int(age)});
        return Outcome{};
    });
}

Outcome ServiceData::OwnerFor(const std::string& account, const std::string& owner, OwnerRecord& out)
{
    return Run([&] {
        Rows rows = m_Store.Run("INSERT INTO owners (id, account, owner, created) VALUES ($1, $2, $3, $4) ON CONFLICT (account, owner) DO NOTHING RETURNING id",
                                {Value::Text(RandomHex(16)), Value::Text(account), Value::Text(owner), Value::Int(Now())});
        if (rows.empty()) rows = m_Store.Run("SELECT id FROM owners WHERE account = $1 AND owner = $2", {Value::Text(account), Value::Text(owner)});
        out = {TextAt(rows.at(0), 0), owner};
        return Outcome{};
    });
}

Outcome ServiceData::FindOwners(const std::string& account, const std::string& owner, std::vector<OwnerRecord>& out)
{
    return Run([&] {
        out.clear();
        for (const Row& r : m_Store.Run("SELECT id, owner FROM owners WHERE account = $1 AND owner = $2", {Value::Text(account), Value::Text(owner)}))
            out.push_back({TextAt(r, 0), TextAt(r, 1)});
        return Outcome{};
    });
}

Outcome ServiceData::ItemsOfOwner(const std::string& account, const std::string& owner, std::vector<Item>& out)
{
    return Run([&] {
        if (m_Store.Run("SELECT id FROM owners WHERE account = $1 AND id = $2", {Value::Text(account), Value::Text(owner)}).empty())
            return NotFound("No such record.");
        out.clear();
        for (const Row& r : m_Store.Run("SELECT key, owner, slot, kind, file FROM items WHERE account = $1 AND owner = $2 ORDER BY key",
                                        {Value::Text(account), Value::Text(owner)}))
            out.push_back({TextAt(r, 0), TextAt(r, 1), IntAt(r, 2), TextAt(r, 3), TextAt(r, 4)});
        return Outcome{};
    });
}

Outcome ServiceData::GetItem(const std::string& account, const std::string& key, Item& out)
{
    return Run([&] {
        const Rows rows = m_Store.Run("SELECT key, owner, slot, kind, file FROM items WHERE account = $1 AND key = $2", {Value::Text(account), Value::Text(key)});
        if (rows.empty()) return NotFound("No such item.");
        out = {TextAt(rows[0], 0), TextAt(rows[0], 1), IntAt(rows[0], 2), TextAt(rows[0], 3), TextAt(rows[0], 4)};
        return Outcome{};
    });
}

Outcome ServiceData::PutItem(const std::string& account, Item& item, const std::string& bytes)
{
    return Run([&] {
        // The upload names no record: the item belongs to the account's first.
        const Rows owners = m_Store.Run("SELECT id FROM owners WHERE account = $1 ORDER BY created, id", {Value::Text(account)});
        item.owner = owners.empty() ? std::string() : TextAt(owners[0], 0);
        const Rows old = m_Store.Run("SELECT file FROM items WHERE account = $1 AND key = $2", {Value::Text(account), Value::Text(item.key)});
        item.file = RandomHex(16);
        m_Store.Run("INSERT INTO files (id, account, bytes, created) VALUES ($1, $2, $3, $4)",
                    {Value::Text(item.file), Value::Text(account), Value::Bytes(bytes), Value::Int(Now())});
        m_Store.Run("INSERT INTO items (account, key, owner, slot, kind, file) VALUES ($1, $2, $3, $4, $5, $6)"
                    " ON CONFLICT (account, key) DO UPDATE SET owner = excluded.owner, slot = excluded.slot, kind = excluded.kind, file = excluded.file",
                    {Value::Text(account), Value::Text(item.key), Value::Text(item.owner), Value::Int(item.slot), Value::Text(item.kind), Value::Text(item.file)});
        if (!old.empty()) m_Store.Run("DELETE FROM files WHERE id = $1", {old[0].at(0)});
        return Outcome{};
    });
}

// ---- cloud slots -------------------------------------------------------------------------------

Outcome ServiceData::ListSaves(const std::string& account, std::vector<Save>& out)
{
    return Run([&] {
        out.clear();
        // A record is made before its file comes; one whose upload stopped
        // there is no save. Once no key could bring its file, it goes.
        const Value stale = Value::Int(Now() - m_Settings.storageKeyLifetimeMs);
        const char* const unfinished = "SELECT id FROM saves WHERE account = $1 AND file IS NULL AND modified <= $2";
        m_Store.Run(std::string("DELETE FROM storage_keys WHERE save IN (") + unfinished + ")", {Value::Text(account), stale});
        m_Store.Run("DELETE FROM saves WHERE account = $1 AND file IS NULL AND modified <= $2", {Value::Text(account), stale});
        for (const Row& r : m_Store.Run(std::string("SELECT ") + kSaveColumns + " FROM saves WHERE account = $1 AND file IS NOT NULL ORDER BY position",
                                        {Value::Text(account)}))
            out.push_back(SaveOf(r));
        return Outcome{};
    });
}

Outcome ServiceData::CreateSave(const std::string& account, int64_t platform, const std::string& language, const std::string& marked, Save& out,
                                int64_t wanted)
{
    if (wanted >= kSaveSlots) return Refused(400, 400, "A cloud slot is one of the positions 0 to 2.");
    return Run([&] {
        // A record whose file never came holds no save: a new upload at its position replaces it.
        if (wanted >= 0)
        {
            const std::vector<Value> at{Value::Text(account), Value::Int(wanted)};
            m_Store.Run("DELETE FROM storage_keys WHERE save IN (SELECT id FROM saves WHERE account = $1 AND position = $2 AND file IS NULL)", at);
            m_Store.Run("DELETE FROM saves WHERE account = $1 AND position = $2 AND file IS NULL", at);
        }
        std::vector<bool> taken(kSaveSlots, false);
        for (const Row& r : m_Store.Run("SELECT position FROM saves WHERE account = $1", {Value::Text(account)}))
            if (IntAt(r, 0) >= 0 && IntAt(r, 0) < kSaveSlots) taken[size_t(IntAt(r, 0))] = true;
        // The app names the slot it saved into: its local slot 2 is cloud slot 2, whatever else is free.
        // Each free one is tried in turn: another server may take it between the look and the insert.
        for (int64_t position = wanted >= 0 ? wanted : 0; position < (wanted >= 0 ? wanted + 1 : kSaveSlots); ++position)
        {
            if (taken[size_t(position)]) continue;
            out = Save{RandomHex(16), position, "", Now(), language, platform, marked, "", ""};
            const Rows made = m_Store.Run("INSERT INTO saves (id, account, position, digest, modified, language, platform, marked, client_time, value, file)"
                                          " VALUES ($1, $2, $3, '', $4, $5, $6, $7, '', 0, NULL) ON CONFLICT (account, position) DO NOTHING RETURNING id",
                                          {Value::Text(out.id), Value::Text(account), Value::Int(out.position), Value::Int(out.modified), Value::Text(language),
                                           Value::Int(platform), Value::Text(marked)});
            if (!made.empty()) return Outcome{};
        }
        return Refused(409, kCodeConflict, wanted >= 0 ? "That cloud slot is taken." : "All three cloud slots are taken.");
    });
}

Outcome ServiceData::GetSave(const std::string& account, const std::string& id, Save& out)
{
    return Run([&] {
        const Rows rows =
            m_Store.Run(std::string("SELECT ") + kSaveColumns + " FROM saves WHERE account = $1 AND id = $2", {Value::Text(account), Value::Text(id)});
        if (rows.empty()) return NotFound("No such cloud slot.");
        out = SaveOf(rows[0]);
        return Outcome{};
    });
}

Outcome ServiceData::NewStorageKey(const std::string& account, const std::string& id, std::string& key)
{
    return Run([&] {
        const int64_t now = Now();
        if (m_Store.Run("SELECT id FROM saves WHERE account = $1 AND id = $2", {Value::Text(account), Value::Text(id)}).empty())
            return NotFound("No such cloud slot.");
        m_Store.Run("DELETE FROM storage_keys WHERE expires <= $1", {Value::Int(now)});
        key = RandomHex(24);
        m_Store.Run("INSERT INTO storage_keys (hash, save, expires) VALUES ($1, $2, $3)",
                    {Value::Text(Sha256Hex(key)), Value::Text(id), Value::Int(now + m_Settings.storageKeyLifetimeMs)});
        return Outcome{};
    });
}

Outcome ServiceData::StoreSaveBytes(const std::string& id, const std::string& key, const std::string& bytes, const std::string* picture)
{
    Rows used;
    if (const Outcome spent = Spend("DELETE FROM storage_keys WHERE hash = $1 RETURNING save, expires", key, used); !spent.Ok()) return spent;
    return Run([&] {
        const int64_t now = Now();
        if (used.empty() || TextAt(used[0], 0) != id || IntAt(used[0], 1) <= now) return Refused(401, kCodeBadSignIn, "The storage key is not valid.");
        const Rows save = m_Store.Run("SELECT account, file, picture FROM saves WHERE id = $1", {Value::Text(id)});
        if (save.empty()) return NotFound("No such cloud slot.");
        const auto stored = [&](const std::string& content) {
            const std::string file = RandomHex(16);
            m_Store.Run("INSERT INTO files (id, account, bytes, created) VALUES ($1, $2, $3, $4)",
                        {Value::Text(file), save[0].at(0), Value::Bytes(content), Value::Int(now)});
            return Value::Text(file);
        };
        const Value file = stored(bytes), shown = picture ? stored(*picture) : Value::Null();
        m_Store.Run("UPDATE saves SET file = $2, picture = $3 WHERE id = $1", {Value::Text(id), file, shown});
        // The earlier state and picture go only once nothing names them.
        for (size_t earlier : {size_t(1), size_t(2)})
            if (!save[0].at(earlier).IsNull()) m_Store.Run("DELETE FROM files WHERE id = $1", {save[0].at(earlier)});
        return Outcome{};
    });
}

Outcome ServiceData::UpdateSave(const std::string& account, const std::string& id, const SaveUpdate& update, Save& out)
{
    return Run([&] {
        // The record's facts follow its file: a digest of a file the record never got would list a save that is not there.
        const Rows held = m_Store.Run("SELECT file FROM saves WHERE account = $1 AND id = $2", {Value::Text(account), Value::Text(id)});
        if (held.empty()) return NotFound("No such cloud slot.");
        if (held[0].at(0).IsNull()) return Refused(409, kCodeConflict, "The cloud slot's file has not come yet: it is sent first.");
        const Rows rows = m_Store.Run("UPDATE saves SET digest = $3, modified = $4, language = $5, platform = $6, marked = $7, client_time = $8, value = $9"
                                      " WHERE account = $1 AND id = $2 RETURNING " +
                                          std::string(kSaveColumns),
                                      {Value::Text(account), Value::Text(id), Value::Text(update.digest), Value::Int(Now()), Value::Text(update.language),
                                       Value::Int(update.platform), Value::Text(update.marked), Value::Text(update.time), Value::Int(update.value)});
        if (rows.empty()) return NotFound("No such cloud slot.");
        out = SaveOf(rows[0]);
        return Outcome{};
    });
}

std::optional<std::string> ServiceData::FileBytes(const std::string& file)
{
    std::string bytes;
    if (!FileBytes(file, bytes).Ok()) return std::nullopt;
    return bytes;
}

Outcome ServiceData::FileBytes(const std::string& file, std::string& bytes)
{
    return Run([&] {
        const Rows rows = m_Store.Run("SELECT bytes FROM files WHERE id = $1", {Value::Text(file)});
        if (rows.empty()) return NotFound("There is no such file.");
        bytes = rows[0].at(0).text;
        return Outcome{};
    });
}

Outcome ServiceData::FileSize(const std::string& file, int64_t& size)
{
    return Run([&] {
        const Rows rows = m_Store.Run("SELECT length(bytes) FROM files WHERE id = $1", {Value::Text(file)});
        if (rows.empty()) return NotFound("There is no such file.");
        size = IntAt(rows[0], 0);
        return Outcome{};
    });
}

Outcome ServiceData::FilePiece(const std::string& file, int64_t offset, int64_t size, std::string& bytes)
{
    return Run([&] { return m_Store.ReadPiece("files", "bytes", "id", file, offset, size, bytes) ? Outcome{} : NotFound("There is no such file."); });
}

// ---- lobby -------------------------------------------------------------------------------------

Outcome ServiceData::TicketFor(const std::string& room, const std::string& account, int64_t slot, RoomTicket& out)
{
    out.token = RandomHex(32);
    const Rows added = m_Store.Run("INSERT INTO room_tokens (hash, room, account, slot) VALUES ($1, $2, $3, $4) ON CONFLICT (room, slot) DO NOTHING RETURNING room",
                                   {Value::Text(Sha256Hex(out.token)), Value::Text(room), Value::Text(account), Value::Int(slot)});
    if (added.empty()) return Refused(409, kCodeConflict, "That game is full.");
    const Rows rows = m_Store.Run("SELECT code, game_host, game_port FROM rooms WHERE id = $1", {Value::Text(room)});
    out.code = TextAt(rows.at(0), 0);
    out.gameHost = TextAt(rows[0], 1);
    out.gamePort = IntAt(rows[0], 2);
    return {};
}

Outcome ServiceData::NewRoom(const std::string& account, const std::string& app, const char* kind, RoomTicket& out)
{
    const int64_t now = Now();
    // A room that is over is remembered a while, so that a late player is
    // told it ended rather than that its code names nothing; one nobody
    // played in is forgotten once it expires.
    m_Store.Run("DELETE FROM rooms WHERE expires <= $1 OR (expires <= $2 AND played = 0)", {Value::Int(now - kRoomMemoryMs), Value::Int(now)});
    // One waiting room an account: a new one ends the one nobody joined yet
    // (a player who hosts again means the new one).
    out.ended.clear();
    if (!account.empty())
        for (const Row& ended : m_Store.Run(std::string("UPDATE rooms SET ended = 1 WHERE id IN (SELECT r.id FROM rooms r WHERE r.host = $1 AND r.ended = 0 AND ") +
                                                kWaitingSql + ") RETURNING id",
                                            {Value::Text(account)}))
            out.ended.push_back(TextAt(ended, 0));
    if (!account.empty() &&
        IntAt(m_Store.Run("SELECT COUNT(*) FROM rooms WHERE host = $1 AND expires > $2 AND ended = 0", {Value::Text(account), Value::Int(now)}).at(0), 0) >=
            kMaxRoomsPerAccount)
        return Refused(429, 429, "Too many games at once; end one first.");
    const std::string room = RandomHex(16);
    // A code a live room holds already is drawn again.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const Rows made = m_Store.Run("INSERT INTO rooms (id, code, app, kind, host, created, expires, game_host, game_port) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)"
                                      " ON CONFLICT (code) DO NOTHING RETURNING id",
                                      {Value::Text(room), Value::Text(NewCode()), Value::Text(app), Value::Text(kind), Value::Text(account), Value::Int(now),
                                       Value::Int(now + m_Settings.roomLifetimeMs), Value::Text(m_GameHost), Value::Int(m_GamePort)});
        if (!made.empty()) return TicketFor(room, account, 0, out);
    }
    return Refused(503, kCodeConflict, "No free game code; try again.");
}

void ServiceData::SetGameWire(const std::string& host, int64_t port)
{
    m_GameHost = host;
    m_GamePort = port;
}

Outcome ServiceData::CreateRoom(const std::string& account, const std::string& app, RoomTicket& out)
{
    return Run([&] { return NewRoom(account, app, "code", out); });
}

Outcome ServiceData::LiveRoom(const std::string& app, const std::string& code, Row& room)
{
    const std::string columns = std::string("SELECT id, code, game_host, game_port, expires, ended, CASE WHEN ") + kWaitingSql +
                                " THEN created ELSE -1 END FROM rooms r WHERE ";
    Rows rooms = m_Store.Run(columns + "code = $1 AND app = $2", {Value::Text(Upper(code)), Value::Text(app)});
    // Typed with a look-alike, or an earlier code read the new way: the room it must mean.
    if (rooms.empty() && code.size() <= 16)
        rooms = m_Store.Run(columns + MeantCodeSql() + " = $1 AND app = $2 ORDER BY created DESC LIMIT 1",
                            {Value::Text(MeantCode(code)), Value::Text(app)});
    if (rooms.empty()) return NotFound("No game has that code.");
    // (A room nobody joined within the wait is over too.)
    const int64_t waitingSince = IntAt(rooms[0], 6);
    if (IntAt(rooms[0], 4) <= Now() || IntAt(rooms[0], 5) != 0 || (waitingSince >= 0 && waitingSince <= Now() - m_Settings.waitingRoomMs)) return RoomGone();
    room = rooms[0];
    return {};
}

Outcome ServiceData::JoinRoom(const std::string& account, const std::string& app, const std::string& code, RoomTicket& out, bool takeOver)
{
    return Run([&] {
        Row room;
        if (Outcome o = LiveRoom(app, code, room); !o.Ok()) return o;
        const std::string id = TextAt(room, 0);
        const Rows own = m_Store.Run("SELECT slot FROM room_tokens WHERE room = $1 AND account = $2 ORDER BY slot LIMIT 1",
                                     {Value::Text(id), Value::Text(account)});
        if (own.empty()) return TicketFor(id, account, 1, out);
        // A player who holds a place comes back to it. Every token it played
        // or came back with stays good: the game wire lets a new one in only
        // while the place is free, so a second machine of a player on the
        // wire changes nothing of the room, however often the first came
        // back. Taking the place over is asked for: then the earlier tokens
        // are no longer admitted, and the wire hands the place to the new one.
        const Value slot = Value::Int(IntAt(own[0], 0));
        out.token = RandomHex(32);
        const Value hash = Value::Text(Sha256Hex(out.token));
        if (takeOver)
        {
            m_Store.Run("DELETE FROM room_returns WHERE room = $1 AND slot = $2", {Value::Text(id), slot});
            m_Store.Run("UPDATE room_tokens SET hash = $1 WHERE room = $2 AND slot = $3", {hash, Value::Text(id), slot});
        }
        else
        {
            // Bounded, so that one account cannot grow the store without end; the oldest goes first.
            m_Store.Run("DELETE FROM room_returns WHERE hash IN (SELECT hash FROM room_returns WHERE room = $1 AND slot = $2"
                        " ORDER BY made DESC, hash LIMIT 1000 OFFSET $3)",
                        {Value::Text(id), slot, Value::Int(kMaxReturnsPerPlace - 1)});
            m_Store.Run("INSERT INTO room_returns (hash, room, slot, made) VALUES ($1, $2, $3, $4)", {hash, Value::Text(id), slot, Value::Int(Now())});
        }
        out.code = TextAt(room, 1);
        out.gameHost = TextAt(room, 2);
        out.gamePort = IntAt(room, 3);
        return Outcome{};
    });
}

Outcome ServiceData::RoomStatus(const std::string& app, const std::string& code, std::string& shownCode)
{
    return Run([&] {
        Row room;
        const Outcome o = LiveRoom(app, code, room);
        if (o.Ok()) shownCode = TextAt(room, 1);
        return o;
    });
}

Outcome ServiceData::MatchRoom(const std::string& account, const std::string& app, RoomTicket& out)
{
    return Run([&] {
        // One match at a time of all servers: two players asking at two
        // servers at once would each find no waiting room and wait alone.
        m_Store.TakeTurn(kMatchTurn);
        const int64_t now = Now();
        // (A room whose code another player joined at that moment is full:
        // the next one waiting is tried, and a new room made when none is.)
        const Rows waiting = m_Store.Run(std::string("SELECT id FROM rooms r WHERE kind = 'match' AND app = $1 AND host <> $2 AND expires > $3 AND ended = 0"
                                                     " AND created > $4 AND ") + kWaitingSql + " ORDER BY created, id LIMIT 8",
                                         {Value::Text(app), Value::Text(account), Value::Int(now), Value::Int(now - m_Settings.waitingRoomMs)});
        for (const Row& room : waiting)
            if (Outcome o = TicketFor(TextAt(room, 0), account, 1, out); o.status != 409) return o;
        return NewRoom(account, app, "match", out);
    });
}

bool ServiceData::SessionOfToken(const std::string& token, std::string& room, std::string& code, int& seat)
{
    std::string account;
    return SessionOfToken(token, room, code, seat, account).Ok();
}

Outcome ServiceData::SessionOfToken(const std::string& token, std::string& room, std::string& code, int& seat, std::string& account, int64_t* waitedMs)
{
    if (token.size() != 64) return NotFound("The session token is not known.");
    return Run([&] {
        // A place's own token, or the second one its player asked for on another machine (the same account's).
        const Rows rows = m_Store.Run("SELECT r.id, r.code, t.slot, t.account, r.expires, r.ended, CASE WHEN " + std::string(kWaitingSql) +
                                          " THEN r.created ELSE -1 END FROM (SELECT room, slot, account FROM room_tokens WHERE hash = $1"
                                          " UNION ALL SELECT x.room, x.slot, o.account FROM room_returns x JOIN room_tokens o ON o.room = x.room AND o.slot = x.slot"
                                          " WHERE x.hash = $1) t JOIN rooms r ON r.id = t.room",
                                      {Value::Text(Sha256Hex(token))});
        if (rows.empty()) return NotFound("The session token is not known.");
        // A token of a room that is over is told why, in words, not that it is unknown.
        const int64_t now = Now(), waitingSince = IntAt(rows[0], 6);
        if (waitingSince >= 0 && waitingSince <= now - m_Settings.waitingRoomMs && IntAt(rows[0], 5) == 0) return Refused(410, kCodeGone, kNobodyCameReason);
        if (IntAt(rows[0], 4) <= now || IntAt(rows[0], 5) != 0) return RoomGone();
        room = TextAt(rows[0], 0), code = TextAt(rows[0], 1), seat = int(IntAt(rows[0], 2)), account = TextAt(rows[0], 3);
        if (waitedMs) *waitedMs = waitingSince >= 0 ? now - waitingSince : -1;
        return Outcome{};
    });
}

bool ServiceData::AdmitSession(const std::string& token, SessionTicket& ticket)
{
    int64_t waitedMs = -1;
    const Outcome o = SessionOfToken(token, ticket.pair, ticket.text, ticket.seat, ticket.account, &waitedMs);
    if (o.status == 503) ticket.refusal = kBusyReason;
    // A token of a room that is over is told why.
    else if (o.status == kCodeGone) ticket.refusal = o.message;
    ticket.waited = std::chrono::milliseconds(waitedMs);
    return o.Ok();
}

bool ServiceData::KeepRoom(const std::string& room)
{
    bool over = false;
    Run([&] {
        const Value id = Value::Text(room);
        over = m_Store.Run("UPDATE rooms SET expires = $2, played = 1 WHERE id = $1 AND ended = 0 RETURNING id", {id, Value::Int(Now() + m_Settings.roomLifetimeMs)})
                   .empty() &&
               !m_Store.Run("SELECT id FROM rooms WHERE id = $1 AND ended = 1", {id}).empty();
        return Outcome{};
    });
    // A store that failed says nothing of the room: its game goes on.
    return !over;
}

void ServiceData::EndRoom(const std::string& room)
{
    Run([&] {
        m_Store.Run("UPDATE rooms SET ended = 1 WHERE id = $1", {Value::Text(room)});
        return Outcome{};
    });
}

// ---- scores ------------------------------------------------------------------------------------

Outcome ServiceData::ReportScore(const std::string& leaderboard, const std::string& player, const std::string& name, int64_t value)
{
    return Run([&] {
        m_Store.Run("INSERT INTO scores (leaderboard, player, name, value, date) VALUES ($1, $2, $3, $4, $5)"
                    " ON CONFLICT (leaderboard, player) DO UPDATE SET name = excluded.name,"
                    " value = CASE WHEN excluded.value > scores.value THEN excluded.value ELSE scores.value END,"
                    " date = CASE WHEN excluded.value > scores.value THEN excluded.date ELSE scores.date END",
                    {Value::Text(leaderboard), Value::Text(player), Value::Text(name), Value::Int(value), Value::Int(Now())});
        return Outcome{};
    });
}

Outcome ServiceData::LoadScores(const std::string& leaderboard, int64_t from, int64_t count, std::vector<ScoreRow>& out, int64_t& total, int64_t since)
{
    if (from < 1 || count < 1 || count > 100) return Refused(400, 400, "A range starts at 1 and holds 1 to 100 scores.");
    return Run([&] {
        out.clear();
        total = IntAt(m_Store.Run("SELECT COUNT(*) FROM scores WHERE leaderboard = $1 AND date >= $2", {Value::Text(leaderboard), Value::Int(since)}).at(0), 0);
        int64_t rank = from;
        for (const Row& r : m_Store.Run("SELECT player, name, value FROM scores WHERE leaderboard = $1 AND date >= $4 ORDER BY value DESC, date, player LIMIT $2 OFFSET $3",
                                        {Value::Text(leaderboard), Value::Int(count), Value::Int(from - 1), Value::Int(since)}))
            out.push_back({TextAt(r, 0), TextAt(r, 1), IntAt(r, 2), rank++});
        return Outcome{};
    });
}

Outcome ServiceData::ScoreOf(const std::string& leaderboard, const std::string& player, ScoreRow& out, bool& found, int64_t since)
{
    return Run([&] {
        found = false;
        const Rows own = m_Store.Run("SELECT name, value, date FROM scores WHERE leaderboard = $1 AND player = $2 AND date >= $3",
                                     {Value::Text(leaderboard), Value::Text(player), Value::Int(since)});
        if (own.empty()) return Outcome{};
        const int64_t value = IntAt(own[0], 1), date = IntAt(own[0], 2);
        // Ranked as LoadScores orders: higher value, then earlier date, then player.
        const int64_t ahead = IntAt(m_Store.Run("SELECT COUNT(*) FROM scores WHERE leaderboard = $1 AND date >= $5 AND (value > $2 OR (value = $2 AND (date < $3 OR (date = $3 AND player < $4))))",
                                                {Value::Text(leaderboard), Value::Int(value), Value::Int(date), Value::Text(player), Value::Int(since)})
                                        .at(0),
                                    0);
        out = {player, TextAt(own[0], 0), value, ahead + 1};
        found = true;
        return Outcome{};
    });
}
} // namespace KavrimServer
