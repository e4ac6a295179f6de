// The server's one store interface: statements in the server's SQL (the part
// that SQLite and PostgreSQL share, parameters $1, $2, ...) with values of
// four kinds, run in transactions. Two stores stand behind it: SQLite in a
// database file, PostgreSQL over libpq. Every statement runs inside
// Store::Transaction, which serialises the callers, commits when the work
// returns true and rolls back when it returns false or throws.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace KavrimServer
{
// One value of a statement or a result: null, a 64-bit integer, a text or bytes.
struct Value
{
    enum class Kind
    {
        kNull,
        kInt,
        kText,
        kBytes
    };
    Kind kind = Kind::kNull;
    int64_t number = 0;
    std::string text; // the text or the bytes

    static Value Null() { return {}; }
    static Value Int(int64_t n) { return {Kind::kInt, n, {}}; }
    static Value Text(std::string t) { return {Kind::kText, 0, std::move(t)}; }
    static Value Bytes(std::string b) { return {Kind::kBytes, 0, std::move(b)}; }
    bool IsNull() const { return kind == Kind::kNull; }
};
using Row = std::vector<Value>;
using Rows = std::vector<Row>;

// A statement or the store failed; the transaction is rolled back.
struct StoreError : std::runtime_error
{
    enum class Kind
    {
        kFailed,
        kConflict, // with a transaction of another server at the same time: the work is tried again
        kLost,     // the connection to the store: connected again, the work is tried once more
    };
    explicit StoreError(const std::string& what, Kind kind = Kind::kFailed) : std::runtime_error(what), kind(kind) {}
    Kind kind;
};

// How the error of a transaction that could not reach its store begins: the
// store is away (answered 503 rather than as a failure).
inline constexpr const char* kStoreAwayPrefix = "the store is away: ";
// How the error of a statement begins that failed because the store's disk is full.
inline constexpr const char* kStoreFullPrefix = "the store's disk is full: ";

class Store
{
public:
    enum class Dialect
    {
        kSqlite,
        kPostgres
    };
    virtual ~Store() = default;
    virtual Dialect Kind() const = 0;

    // Runs `work` in one transaction; false (with the reason) when it was
    // rolled back. Work that met another server's transaction is run again
    // (a few times); work whose connection was lost, once more on a new one.
    bool Transaction(const std::function<bool()>& work, std::string& error);
    // Where the store tells that it went away and came back (once each).
    void SetLog(std::function<void(const std::string&)> log) { m_Log = std::move(log); }
    // One statement; only inside Transaction. Throws StoreError.
    virtual Rows Run(const std::string& sql, const std::vector<Value>& params = {}) = 0;
    // `size` bytes from `offset` of the bytes in `column` of the row of
    // `table` whose `key` is `id` (fewer at their end, none past it); false
    // when there is no such row. Only inside Transaction. Throws StoreError.
    // A store reads only that piece where it can (not the whole value).
    virtual bool ReadPiece(const std::string& table, const std::string& column, const std::string& key, const std::string& id, int64_t offset, int64_t size,
                           std::string& out);
    // Waits for the turn of `key` among every server on the store and holds
    // it until the transaction ends, so that the same work at several servers
    // takes turns (SQLite's transactions are one at a time already). Only
    // inside Transaction. Throws StoreError.
    virtual void TakeTurn(int64_t /*key*/) {}

protected:
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // A new connection after a lost one; false when the store cannot be
    // reached (now, or tried too lately to try again yet).
    virtual bool Reconnect(std::string&) { return false; }
    void Tell(const std::string& line) const
    {
        if (m_Log) m_Log(line);
    }

private:
    enum class Attempt
    {
        kCommitted,
        kRolledBack,
        kConflict,
        kLost
    };
    Attempt TryOnce(const std::function<bool()>& work, std::string& error);

    std::mutex m_Mutex;
    std::function<void(const std::string&)> m_Log;
};

// Opens (creating it when missing) the SQLite database file.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, std::string& error);
// Connects to PostgreSQL with a libpq connection text ("host=... port=... dbname=...").
// A database that cannot be reached yet (not started, or starting) is tried
// again, the waits doubling from 0.1 s to 5 s, as long as `wait` (given the
// wait) says to go on: it is told once to `log`, and so is its coming. Without
// `wait` it is an error at once, as is a database that refuses the connection.
std::unique_ptr<Store> OpenPostgresStore(const std::string& connection, std::string& error,
                                         const std::function<bool(std::chrono::milliseconds)>& wait = {},
                                         const std::function<void(const std::string&)>& log = {});
} // namespace KavrimServer
