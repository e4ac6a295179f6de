// The SQLite store: one connection, write-ahead log with full sync, so that
// what a transaction committed survives the process being killed.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "tools/kavrim-server/Store.h"

namespace KavrimServer
{
// Runs begin, work and commit once and sorts the result into an Attempt; Transaction calls it with
// the mutex held. A commit that throws lands in the same handler as failing work, so it is rolled
// back too.
Store::Attempt Store::TryOnce(const std::function<bool()>& work, std::string& error)
{
    auto failed = [&](const StoreError& e) {
        error = e.what();
        return e.kind == StoreError::Kind::kConflict ? Attempt::kConflict : e.kind == StoreError::Kind::kLost ? Attempt::kLost : Attempt::kRolledBack;
    };
    try
    {
        // Begin has its own try because a transaction that never started needs no rollback.
        Begin();
    }
    catch (const StoreError& e)
    {
        return failed(e);
    }
    Attempt outcome = Attempt::kRolledBack;
    try
    {
        if (work())
        {
            Commit();
            return Attempt::kCommitted;
        }
        // The work itself chose to roll back: false with an empty error tells that apart from a
        // failure.
        error.clear();
    }
    catch (const StoreError& e)
    {
        outcome = failed(e);
    }
    catch (const std::exception& e)
    {
        // A result not of the shape the work expected.
        error = e.what();
    }
    try
    {
        Rollback();
    }
    catch (const StoreError&)
    {
        // The connection's own state says why; the first error is the one told.
    }
    return outcome;
}

// Table, column and key names cannot be bound as parameters, so they are pasted into the SQL and
// must be fixed names from the code. Offset 0 becomes substr position 1.
bool Store::ReadPiece(const std::string& table, const std::string& column, const std::string& key, const std::string& id, int64_t offset, int64_t size,
                      std::string& out)
{
    // (substr counts from 1, in both dialects.)
    const Rows rows = Run("SELECT substr(" + column + ", CAST($2 AS INTEGER), CAST($3 AS INTEGER)) FROM " + table + " WHERE " + key + " = $1",
                          {Value::Text(id), Value::Int(offset + 1), Value::Int(size)});
    if (rows.empty()) return false;
    out = rows[0].at(0).text;
    return true;
}

// The work may run several times, so it must set its results afresh on each run. It must not call
// Transaction itself, since the mutex is not recursive.
bool Store::Transaction(const std::function<bool()>& work, std::string& error)
{
    constexpr int kConflictTries = 8;
    std::lock_guard<std::mutex> lock(m_Mutex);
    bool reconnected = false;
    for (int conflicts = 0;;)
    {
        const Attempt a = TryOnce(work, error);
        if (a == Attempt::kCommitted) return true;
        // The eighth conflict makes this test false and falls through to return false, so at most
        // seven retries follow conflicts.
        if (a == Attempt::kConflict && ++conflicts < kConflictTries) continue;
        if (a != Attempt::kLost) return false;
        std::string why;
        // One reconnect is allowed per call. On a second loss `why` stays empty and the attempt's
        // own error is told instead.
        if (!reconnected && Reconnect(why))
        {
            reconnected = true;
            continue;
        }
        error = kStoreAwayPrefix + (why.empty() ? error : why);
        return false;
    }
}

namespace
{
// Owns the connection and its prepared statements. Callers share both, so Run relies on the lock
// that Transaction holds.
class SqliteStore final : public Store
{
public:
    explicit SqliteStore(sqlite3* db) : m_Db(db) {}
    ~SqliteStore() override
    {
        // Statements go first, because sqlite3_close refuses a connection that still has some.
        for (auto& [sql, statement] : m_Statements) sqlite3_finalize(statement);
        sqlite3_close(m_Db);
    }
    Dialect Kind() const override { return Dialect::kSqlite; }

    Rows Run(const std::string& sql, const std::vector<Value>& params) override
    {
        sqlite3_stmt* statement = Prepared(sql);
        // A cached statement still carries its last run: it must be reset before it takes new
        // bindings, and cleared so that no old value lingers.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        for (size_t i = 0; i < params.size(); ++i)
        {
            char name[24];
            std::snprintf(name, sizeof name, "$%zu", i + 1);
            // SQLite treats "$1" as a name and numbers parameters by first appearance. In
            // "substr(c, $2, $3) ... = $1" the index of $2 is 1 and that of $1 is 3, so position
            // alone would bind the wrong values.
            const int index = sqlite3_bind_parameter_index(statement, name);
            if (index == 0) continue;
            const Value& v = params[i];
            int r = SQLITE_OK;
            switch (v.kind)
            {
            case Value::Kind::kNull: r = sqlite3_bind_null(statement, index); break;
            case Value::Kind::kInt: r = sqlite3_bind_int64(statement, index, v.number); break;
            case Value::Kind::kText: r = sqlite3_bind_text(statement, index, v.text.data(), int(v.text.size()), SQLITE_TRANSIENT); break;
            case Value::Kind::kBytes: r = sqlite3_bind_blob(statement, index, v.text.data(), int(v.text.size()), SQLITE_TRANSIENT); break;
            }
            if (r != SQLITE_OK) Fail("bind");
        }
        Rows rows;
        for (;;)
        {
            const int r = sqlite3_step(statement);
            if (r == SQLITE_DONE) break;
            if (r != SQLITE_ROW)
            {
                // Ends the failed statement before the throw, so that it is not left active during
                // the rollback.
                sqlite3_reset(statement);
                Fail("step");
            }
            Row row;
            const int columns = sqlite3_column_count(statement);
            for (int c = 0; c < columns; ++c)
            {
                switch (sqlite3_column_type(statement, c))
                {
                case SQLITE_NULL: row.push_back(Value::Null()); break;
                case SQLITE_INTEGER: row.push_back(Value::Int(sqlite3_column_int64(statement, c))); break;
                case SQLITE_BLOB:
                {
                    // SQLite gives a null pointer for an empty blob, which std::string must not be
                    // handed.
                    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, c));
                    row.push_back(Value::Bytes(std::string(data ? data : "", size_t(sqlite3_column_bytes(statement, c)))));
                    break;
                }
                // Text, and also floating-point values, which SQLite converts to text here.
                default:
                {
                    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                    row.push_back(Value::Text(std::string(data ? data : "", size_t(sqlite3_column_bytes(statement, c)))));
                }
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(statement);
        return rows;
    }

    // Through SQLite's blob reader: only the pages of the piece, not the whole value.
    bool ReadPiece(const std::string& table, const std::string& column, const std::string& key, const std::string& id, int64_t offset, int64_t size,
                   std::string& out) override
    {
        // The blob reader finds its row by rowid, so this query fetches it with the length. A null
        // column has a null length, read as 0, and gives an empty piece.
        const Rows rows = Run("SELECT rowid, length(" + column + ") FROM " + table + " WHERE " + key + " = $1", {Value::Text(id)});
        if (rows.empty()) return false;
        const int64_t length = rows[0].at(1).number;
        // Of 100 bytes, offset 90 and size 20 give 10; offset 120 gives -20, clamped to 0.
        const int64_t n = std::clamp<int64_t>(length - offset, 0, std::max<int64_t>(size, 0));
        out.assign(size_t(n), '\0');
        if (n == 0) return true;
        sqlite3_blob* blob = nullptr;
        if (sqlite3_blob_open(m_Db, "main", table.c_str(), column.c_str(), rows[0].at(0).number, 0, &blob) != SQLITE_OK) Fail("blob open");
        const int r = sqlite3_blob_read(blob, out.data(), int(n), int(offset));
        sqlite3_blob_close(blob);
        if (r != SQLITE_OK) Fail("blob read");
        return true;
    }

    void Exec(const char* sql)
    {
        if (sqlite3_exec(m_Db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
    }

protected:
    // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
    // halfway through the work.
    void Begin() override { Exec("BEGIN IMMEDIATE"); }
    void Commit() override { Exec("COMMIT"); }
    void Rollback() override
    {
        // Some errors, such as a full disk, can make SQLite roll back by itself; a second ROLLBACK
        // would then fail.
        if (!sqlite3_get_autocommit(m_Db)) Exec("ROLLBACK");
    }

private:
    // Reads the connection's latest error, so it must run before another SQLite call replaces it.
    // The error has the default kind kFailed, which Transaction does not retry.
    [[noreturn]] void Fail(const std::string& what)
    {
        throw StoreError((sqlite3_errcode(m_Db) == SQLITE_FULL ? kStoreFullPrefix : "") + std::string("sqlite: ") + what + ": " + sqlite3_errmsg(m_Db));
    }

    // Keyed by the exact SQL text and kept until the store is destroyed, so values belong in
    // parameters: each new text adds an entry.
    sqlite3_stmt* Prepared(const std::string& sql)
    {
        const auto it = m_Statements.find(sql);
        if (it != m_Statements.end()) return it->second;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_Db, sql.c_str(), int(sql.size()), &statement, nullptr) != SQLITE_OK) Fail("prepare");
        m_Statements.emplace(sql, statement);
        return statement;
    }

    sqlite3* m_Db;
    std::map<std::string, sqlite3_stmt*> m_Statements;
};
} // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, std::string& error)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK)
    {
        error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        // A failed open usually still yields a handle that must be closed; closing null does
        // nothing.
        sqlite3_close(db);
        return nullptr;
    }
    // From here the store owns the handle, so the early return below closes it too.
    auto store = std::make_unique<SqliteStore>(db);
    sqlite3_busy_timeout(db, 5000);
    try
    {
        // Committed means on disk: the log is synced at every commit.
        store->Exec("PRAGMA journal_mode=WAL");
        store->Exec("PRAGMA synchronous=FULL");
        // SQLite's foreign key checks are set per connection and are normally off by default.
        store->Exec("PRAGMA foreign_keys=ON");
    }
    catch (const StoreError& e)
    {
        error = e.what();
        return nullptr;
    }
    return store;
}
} // namespace KavrimServer
