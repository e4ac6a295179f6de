// The kit's lightweight-database client: a plug-in that asks a database
// server to update, remove or list the rows of a named table. No such server
// exists for this kit, so the requests answer false; the table a server would
// send back (id 78) is read by DatabaseTable, whose form is ours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shims/NetKit/NetKit.h"

namespace NetKit
{
enum DatabaseMessageId : uint8_t
{
    kIdDatabaseQueryReply = 78,
    kIdDatabaseUnknownTable = 79,
    kIdDatabaseIncorrectPassword = 80,
};

enum DatabaseCellType : uint8_t
{
    kCellNumeric = 0,
    kCellString = 1,
    kCellBinary = 2,
};

struct DatabaseCell
{
    std::string column;
    uint8_t type = kCellNumeric;
    bool present = false;
    double number = 0;
    std::string text;
    std::vector<uint8_t> bytes;
};

// A query's reply: columns (name, type), then rows of cells in column order.
// Every cell is a presence bit, then a double, a uint16-length text or a
// uint32-length run of bytes. Every count and length is checked against the
// bits left before anything is kept.
struct DatabaseTable
{
    struct Column
    {
        std::string name;
        uint8_t type = kCellNumeric;
    };
    std::vector<Column> columns;
    std::vector<std::vector<DatabaseCell>> rows;

    bool Read(BitStream& in);
    void Write(BitStream& out) const;
};

class LightweightDatabaseClient : public PluginInterface2
{
public:
    void OnAttach(Peer& peer) override { m_Peer = &peer; }
    void OnDetach(Peer&) override { m_Peer = nullptr; }
    Peer* GetPeer() const { return m_Peer; }

    // A row of `cells` in `table` on the server at `address`; no row identifier is -1.
    virtual bool UpdateRow(const SystemAddress& address, const uint8_t (&options)[3], const char* table, const char* password, int mode,
        int32_t rowId, const std::vector<DatabaseCell>& cells);
    virtual bool RemoveRow(const SystemAddress& address, const char* table, const char* password, int32_t rowId);
    virtual bool QueryTable(const SystemAddress& address, const char* table, const char* password);

private:
    Peer* m_Peer = nullptr;
};
} // namespace NetKit
