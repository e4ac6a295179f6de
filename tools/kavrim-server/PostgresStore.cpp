// The PostgreSQL store over libpq: one connection; parameters go typed
// (int8, text, bytea sent as binary), results come as text and are read back
// by their column type (integers, bytea in its hex form, everything else as text).
// A connection lost (the database restarted) is made again, no sooner than a
// backoff that doubles while the database stays away.
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

#include "tools/kavrim-server/Store.h"

namespace KavrimServer
{
namespace
{
// The waits between tries to connect to a database that is away, doubling.
constexpr std::chrono::milliseconds kFirstBackoff{100};
constexpr std::chrono::milliseconds kLastBackoff{5000};
// Type oids of the built-in types used here.
constexpr Oid kInt2Oid = 21, kInt4Oid = 23, kInt8Oid = 20, kTextOid = 25, kByteaOid = 17;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Why a statement failed, by its SQLSTATE and the connection's state.
StoreError::Kind KindOf(PGconn* connection, const PGresult* result)
{
    if (PQstatus(connection) == CONNECTION_BAD) return StoreError::Kind::kLost;
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (!state) return StoreError::Kind::kLost; // no answer at all
    // Serialisation failure, deadlock, a unique key another transaction took first.
    if (!std::strcmp(state, "40001") || !std::strcmp(state, "40P01") || !std::strcmp(state, "23505")) return StoreError::Kind::kConflict;
    // Connection errors, and the server shutting down or restarting.
    if (!std::strncmp(state, "08", 2) || !std::strncmp(state, "57P", 3)) return StoreError::Kind::kLost;
    return StoreError::Kind::kFailed;
}

// What a failed statement's error begins with: kStoreFullPrefix when the server's disk is full.
const char* FailurePrefix(const PGresult* result)
{
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state && !std::strcmp(state, "53100") ? kStoreFullPrefix : "";
}

class PostgresStore final : public Store
{
public:
    explicit PostgresStore(PGconn* connection) : m_Connection(connection) {}
    ~PostgresStore() override { PQfinish(m_Connection); }
    Dialect Kind() const override { return Dialect::kPostgres; }

    Rows Run(const std::string& sql, const std::vector<Value>& params) override
    {
        std::vector<Oid> types;
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        std::vector<std::string> numbers(params.size());
        for (size_t i = 0; i < params.size(); ++i)
        {
            const Value& v = params[i];
            switch (v.kind)
            {
            case Value::Kind::kNull:
                types.push_back(0);
                values.push_back(nullptr);
                lengths.push_back(0);
                formats.push_back(0);
                break;
            case Value::Kind::kInt:
                numbers[i] = std::to_string(v.number);
                types.push_back(kInt8Oid);
                values.push_back(numbers[i].c_str());
                lengths.push_back(0);
                formats.push_back(0);
                break;
            case Value::Kind::kText:
            case Value::Kind::kBytes:
                types.push_back(v.kind == Value::Kind::kText ? kTextOid : kByteaOid);
                values.push_back(v.text.data());
                lengths.push_back(int(v.text.size()));
                formats.push_back(1); // binary: texts and bytes go as they are
                break;
            }
        }
        PGresult* result = PQexecParams(m_Connection, sql.c_str(), int(params.size()), types.data(), values.data(), lengths.data(), formats.data(), 0);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        {
            const std::string message = FailurePrefix(result) + std::string("postgres: ") + PQresultErrorMessage(result);
            const StoreError::Kind kind = KindOf(m_Connection, result);
            PQclear(result);
            throw StoreError(message, kind);
        }
        Rows rows;
        const int count = PQntuples(result), columns = PQnfields(result);
        for (int r = 0; r < count; ++r)
        {
            Row row;
            for (int c = 0; c < columns; ++c)
            {
                if (PQgetisnull(result, r, c))
                {
                    row.push_back(Value::Null());
                    continue;
                }
                const char* text = PQgetvalue(result, r, c);
                const size_t length = size_t(PQgetlength(result, r, c));
                const Oid type = PQftype(result, c);
                if (type == kInt2Oid || type == kInt4Oid || type == kInt8Oid)
                    row.push_back(Value::Int(std::stoll(std::string(text, length))));
                else if (type == kByteaOid)
                    row.push_back(Value::Bytes(FromHex(text, length)));
                else
                    row.push_back(Value::Text(std::string(text, length)));
            }
            rows.push_back(std::move(row));
        }
        PQclear(result);
        return rows;
    }

    void TakeTurn(int64_t key) override { Run("SELECT pg_advisory_xact_lock($1)", {Value::Int(key)}); }

protected:
    void Begin() override
    {
        // Known lost: a new connection first (within the backoff), else the store is away.
        if (PQstatus(m_Connection) == CONNECTION_BAD)
        {
            std::string why;
            if (!Reconnect(why)) throw StoreError(kStoreAwayPrefix + why, StoreError::Kind::kFailed);
        }
        Command("BEGIN");
    }
    bool Reconnect(std::string& why) override
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < m_NextTry)
        {
            why = "the database is not reachable (tried again soon)";
            return false;
        }
        PQreset(m_Connection);
        if (PQstatus(m_Connection) == CONNECTION_OK)
        {
            PQsetNoticeProcessor(m_Connection, [](void*, const char*) {}, nullptr);
            if (m_Away) Tell("the store is back");
            m_Away = false;
            m_Backoff = kFirstBackoff;
            return true;
        }
        why = PQerrorMessage(m_Connection);
        if (!why.empty() && why.back() == '\n') why.pop_back();
        if (!m_Away) Tell("the store is away, answering 503 until it is back: " + why);
        m_Away = true;
        m_NextTry = now + m_Backoff;
        m_Backoff = std::min(m_Backoff * 2, kLastBackoff);
        return false;
    }
    void Commit() override { Command("COMMIT"); }
    void Rollback() override { Command("ROLLBACK"); }

private:
    void Command(const char* sql)
    {
        PGresult* result = PQexec(m_Connection, sql);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        const std::string message = ok ? "" : FailurePrefix(result) + std::string("postgres: ") + sql + ": " + PQresultErrorMessage(result);
        const StoreError::Kind kind = ok ? StoreError::Kind::kFailed : KindOf(m_Connection, result);
        PQclear(result);
        if (!ok) throw StoreError(message, kind);
    }

    // bytea's text output: "\x" and two digits per byte.
    static std::string FromHex(const char* text, size_t length)
    {
        if (length < 2 || text[0] != '\\' || text[1] != 'x' || length % 2 != 0) throw StoreError("postgres: bytea not in hex form");
        std::string out((length - 2) / 2, '\0');
        for (size_t i = 0; i < out.size(); ++i)
        {
            const int high = HexDigit(text[2 + 2 * i]), low = HexDigit(text[3 + 2 * i]);
            if (high < 0 || low < 0) throw StoreError("postgres: bytea not in hex form");
            out[i] = char(high << 4 | low);
        }
        return out;
    }

    PGconn* m_Connection;
    bool m_Away = false;
    std::chrono::steady_clock::time_point m_NextTry;
    std::chrono::milliseconds m_Backoff = kFirstBackoff;
};
} // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& connection, std::string& error, const std::function<bool(std::chrono::milliseconds)>& wait,
                                         const std::function<void(const std::string&)>& log)
{
    bool told = false;
    for (std::chrono::milliseconds backoff = kFirstBackoff;; backoff = std::min(backoff * 2, kLastBackoff))
    {
        PGconn* c = PQconnectdb(connection.c_str());
        if (PQstatus(c) == CONNECTION_OK)
        {
            // Notices (such as "relation already exists, skipping") are not errors.
            PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
            if (told && log) log("the store is back");
            return std::make_unique<PostgresStore>(c);
        }
        std::string why = PQerrorMessage(c);
        PQfinish(c);
        if (!why.empty() && why.back() == '\n') why.pop_back();
        error = "cannot connect to PostgreSQL: " + why;
        // A database that does not answer yet, or is starting or stopping, is
        // waited for; one that answers and refuses (a user, a password, a
        // database that is not there) or a connection text that is no text is not.
        const PGPing ping = PQping(connection.c_str());
        if (!wait || (ping != PQPING_NO_RESPONSE && ping != PQPING_REJECT)) return nullptr;
        if (!told && log) log("the store is away, waiting for it before starting: " + why);
        told = true;
        if (!wait(backoff)) return nullptr;
    }
}
} // namespace KavrimServer
