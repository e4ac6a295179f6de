/*
 * Reads and writes a database table as bits, and answers the three server requests with false.
 * Read and Write mirror each other: column count, each column's name and type, row count, then for
 * each cell a presence bit and, when it is set, a value in the form its column's type selects. A
 * change to the layout on one side needs the same change on the other.
 */
#include "shims/NetKit/LightweightDatabase.h"

#include <algorithm>
#include <cstring>

namespace NetKit
{
namespace
{
constexpr size_t kMaxTextBytes = 65535;

bool ReadText(BitStream& in, std::string& out)
{
    // The length is checked in whole bytes before the text is resized: with 79 bits left, 79 / 8
    // gives 9, so a length of 10 fails.
    uint16_t length = 0;
    if (!in.Read(length) || in.GetNumberOfUnreadBits() / 8 < length)
        return false;
    out.resize(length);
    return in.ReadBytes(out.data(), length);
}

void WriteText(BitStream& out, const std::string& text)
{
    // Cut at 65535 bytes so that the uint16 length matches the bytes that follow; 65536 would be
    // sent as 0.
    const size_t length = std::min(text.size(), kMaxTextBytes);
    out.Write(uint16_t(length));
    out.WriteBytes(text.data(), length);
}
} // namespace

// A false result can leave the columns and the complete rows read so far in place, so the table
// counts only after true.
bool DatabaseTable::Read(BitStream& in)
{
    columns.clear();
    rows.clear();
    uint16_t columnCount = 0;
    // A column is at least its text length and its type.
    if (!in.Read(columnCount) || uint64_t(columnCount) * 24 > in.GetNumberOfUnreadBits())
        return false;
    columns.resize(columnCount);
    // Refusing unknown types here lets the cell loop treat whatever is neither numeric nor text as
    // binary.
    for (Column& column : columns)
        if (!ReadText(in, column.name) || !in.Read(column.type) || column.type > kCellBinary)
            return false;
    uint32_t rowCount = 0;
    // A row is at least one presence bit per column.
    if (!in.Read(rowCount) || (columnCount != 0 && uint64_t(rowCount) * columnCount > in.GetNumberOfUnreadBits()))
        return false;
    // Without columns a row takes no bits, so the stream cannot bound the row count; only zero
    // passes.
    if (columnCount == 0)
        return rowCount == 0;
    rows.reserve(rowCount);
    for (uint32_t r = 0; r < rowCount; ++r)
    {
        std::vector<DatabaseCell> row(columnCount);
        for (size_t c = 0; c < columnCount; ++c)
        {
            DatabaseCell& cell = row[c];
            cell.column = columns[c].name;
            cell.type = columns[c].type;
            if (!in.Read(cell.present))
                return false;
            if (!cell.present)
                continue;
            bool read = true;
            if (cell.type == kCellNumeric)
            {
                uint64_t bits = 0;
                read = in.Read(bits);
                std::memcpy(&cell.number, &bits, sizeof bits);
            }
            else if (cell.type == kCellString)
                read = ReadText(in, cell.text);
            else
            {
                uint32_t length = 0;
                read = in.Read(length) && in.GetNumberOfUnreadBits() / 8 >= length;
                if (read)
                {
                    cell.bytes.resize(length);
                    read = in.ReadBytes(cell.bytes.data(), length);
                }
            }
            if (!read)
                return false;
        }
        rows.push_back(std::move(row));
    }
    return true;
}

void DatabaseTable::Write(BitStream& out) const
{
    out.Write(uint16_t(columns.size()));
    for (const Column& column : columns)
    {
        WriteText(out, column.name);
        out.Write(column.type);
    }
    out.Write(uint32_t(rows.size()));
    for (const std::vector<DatabaseCell>& row : rows)
        for (size_t c = 0; c < columns.size(); ++c)
        {
            // A row shorter than the columns is filled up with absent cells, and cells beyond them
            // are left out.
            const DatabaseCell* cell = c < row.size() ? &row[c] : nullptr;
            out.Write(cell != nullptr && cell->present);
            if (cell == nullptr || !cell->present)
                continue;
            // The column's type decides, not the cell's, because the type is sent once per column.
            if (columns[c].type == kCellNumeric)
            {
                uint64_t bits = 0;
                std::memcpy(&bits, &cell->number, sizeof bits);
                out.Write(bits);
            }
            else if (columns[c].type == kCellString)
                WriteText(out, cell->text);
            else
            {
                out.Write(uint32_t(cell->bytes.size()));
                out.WriteBytes(cell->bytes.data(), cell->bytes.size());
            }
        }
}

// No database server speaks this kit's protocol: nothing is sent.
bool LightweightDatabaseClient::UpdateRow(const SystemAddress&, const uint8_t (&)[3], const char*, const char*, int, int32_t,
    const std::vector<DatabaseCell>&)
{
    return false;
}

bool LightweightDatabaseClient::RemoveRow(const SystemAddress&, const char*, const char*, int32_t)
{
    return false;
}

bool LightweightDatabaseClient::QueryTable(const SystemAddress&, const char*, const char*)
{
    return false;
}
} // namespace NetKit
