// The PostgreSQL store over libpq: one connection; parameters go typed
// (int8, text, bytea sent as binary), results come as text and are read back
// by their column type (integers, bytea in its hex form, everything else as text).
#include <libpq-fe.h>

#include "tools/kavrim-server/Store.h"

namespace KavrimServer
{
namespace
{
// Type oids of the built-in types used here.
constexpr Oid kInt2Oid = 21, kInt4Oid = 23, kInt8Oid = 20, kTextOid = 25, kByteaOid = 17;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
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
            const std::string message = PQresultErrorMessage(result);
            PQclear(result);
            throw StoreError("postgres: " + message);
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

protected:
    void Begin() override { Command("BEGIN"); }
    void Commit() override { Command("COMMIT"); }
    void Rollback() override { Command("ROLLBACK"); }

private:
    void Command(const char* sql)
    {
        PGresult* result = PQexec(m_Connection, sql);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        const std::string message = ok ? "" : PQresultErrorMessage(result);
        PQclear(result);
        if (!ok) throw StoreError(std::string("postgres: ") + sql + ": " + message);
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
};
} // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& connection, std::string& error)
{
    PGconn* c = PQconnectdb(connection.c_str());
    if (PQstatus(c) != CONNECTION_OK)
    {
        error = std::string("cannot connect to PostgreSQL: ") + PQerrorMessage(c);
        PQfinish(c);
        return nullptr;
    }
    // Notices (such as "relation already exists, skipping") are not errors.
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    return std::make_unique<PostgresStore>(c);
}
} // namespace KavrimServer
