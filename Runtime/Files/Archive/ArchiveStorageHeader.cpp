/*
 * Works out where an archive's tables and data lie, and reads and writes the big-endian fields
 * they are made of. ArchiveByteReader moves forward through a byte range and stays failed after
 * its first bad read, so callers can read several fields and test ok() once. The Append functions
 * build the same byte forms for output. ParseLegacyDirectory builds on the reader and keeps "more
 * bytes needed" apart from "invalid", so it can be called again as a stream grows.
 */
#include "Runtime/Files/Archive/ArchiveStorageHeader.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Files/FileSystem.h"

// Counts the fields in the order AppendArchiveHeader writes them, with a NUL after each string.
// The default strings give 7+1+4+5+1+7+1+8+4+4+4 = 46 bytes.
uint64_t ArchiveStorageHeader::GetHeaderSize() const
{
    // The old web signature is two characters longer on disk.
    size_t signatureLength = (flags & kArchiveOldWebPluginCompatibility) ? 8 : signature.size();
    return signatureLength + 1 + 4 + bundleVersion.size() + 1 + engineRevision.size() + 1 + 8 + 4 + 4 + 4;
}

// The result counts from the start of the archive, not of the file holding it. Tables at the end
// of a 1000-byte archive that take 100 bytes start at 900.
int64_t ArchiveStorageHeader::GetBlocksInfoOffset() const
{
    if (flags & kArchiveBlocksInfoAtTheEnd)
        return size == 0 ? -1 : size - static_cast<int64_t>(compressedBlocksInfoSize);
    if (IsLegacyStream())
        return 9;
    return static_cast<int64_t>(GetHeaderSize());
}

// With a 46-byte header and 100 bytes of tables the data starts at 146, or at 46 when the tables
// are at the end. In the legacy layouts compressedBlocksInfoSize itself holds the start of the
// data.
uint64_t ArchiveStorageHeader::GetDataOffset() const
{
    if (IsLegacyArchive())
        return compressedBlocksInfoSize;
    uint64_t offset = IsLegacyStream() ? 0 : GetHeaderSize();
    if (!(flags & kArchiveBlocksInfoAtTheEnd))
        offset += compressedBlocksInfoSize;
    return offset;
}

// Tables at the end need the whole archive, and 0 then means that its size is not known.
uint64_t ArchiveStorageHeader::GetRequiredSize() const
{
    if (flags & kArchiveBlocksInfoAtTheEnd)
        return size <= 0 ? 0 : static_cast<uint64_t>(size);
    if (IsLegacyStream())
        return compressedBlocksInfoSize;
    return GetHeaderSize() + compressedBlocksInfoSize;
}

// Takes a prefix of the stream in data, while streamSize is the full unpacked size that counts and
// node ranges are checked against.
int ParseLegacyDirectory(const uint8_t* data, size_t length, uint64_t streamSize, dynamic_array<ArchiveNode>& nodes)
{
    ArchiveByteReader reader(data, length);
    uint32_t count = reader.ReadU32();
    if (!reader.ok())
        return 1;
    // Each node takes at least a name byte, its NUL and two words.
    if (uint64_t(count) * 10 > streamSize)
        return -1;
    // Filled apart from the output, so nodes stays unchanged unless the whole directory parses.
    dynamic_array<ArchiveNode> parsed(kMemFile);
    parsed.resize_initialized(count);
    for (ArchiveNode& node : parsed)
    {
        // With more than 1023 bytes left the terminator was looked for in the full allowed length,
        // so the name is too long. With fewer, it may still arrive.
        if (!reader.ReadString(node.path, kArchiveMaxNodePath))
            return reader.Remaining() > kArchiveMaxNodePath ? -1 : 1;
        node.offset = reader.ReadU32();
        node.size = reader.ReadU32();
        if (!reader.ok())
            return 1;
        if (!IsSafeArchivePath(node.path.c_str()) || uint64_t(node.offset) + uint64_t(node.size) > streamSize)
            return -1;
        // Serialized files: no extension, or the two asset extensions.
        const char* name = node.path.c_str();
        // The extension is looked for in the last component only: "a.b/level0" has none and counts
        // as serialized.
        const char* last = std::strrchr(name, '/');
        const char* dot = std::strrchr(last ? last + 1 : name, '.');
        node.flags = (!dot || std::strcmp(dot + 1, "assets") == 0 || std::strcmp(dot + 1, "sharedAssets") == 0 || dot[1] == 0)
            ? kArchiveNodeSerializedFile : 0;
    }
    nodes = parsed;
    return 0;
}

uint16_t ArchiveByteReader::ReadU16()
{
    uint8_t b[2] = {};
    ReadBytes(b, 2);
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

uint32_t ArchiveByteReader::ReadU32()
{
    uint8_t b[4] = {};
    ReadBytes(b, 4);
    // The casts come before the shifts, since a byte of 0x80 or more shifted by 24 would not fit
    // in an int.
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

int64_t ArchiveByteReader::ReadI64()
{
    // Two statements fix the order of the reads; inside one expression it would be unspecified.
    uint64_t high = ReadU32();
    uint64_t low = ReadU32();
    return static_cast<int64_t>(high << 32 | low);
}

bool ArchiveByteReader::ReadBytes(void* out, size_t length)
{
    // A failed read does not move the position, and later reads fail too, even if they would fit.
    if (!m_Ok || length > Remaining())
    {
        m_Ok = false;
        std::memset(out, 0, length);
        return false;
    }
    std::memcpy(out, m_Data + m_Position, length);
    m_Position += length;
    return true;
}

bool ArchiveByteReader::ReadString(core::string& out, size_t maxLength)
{
    out.clear();
    if (!m_Ok)
        return false;
    // The extra byte is for the NUL, so a string of exactly maxLength characters is accepted.
    size_t limit = std::min(Remaining(), maxLength + 1);
    const void* end = std::memchr(m_Data + m_Position, 0, limit);
    if (!end)
    {
        m_Ok = false;
        return false;
    }
    size_t length = static_cast<const uint8_t*>(end) - (m_Data + m_Position);
    out.assign(reinterpret_cast<const char*>(m_Data + m_Position), length);
    m_Position += length + 1;
    return true;
}

void AppendArchiveU16(dynamic_array<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void AppendArchiveU32(dynamic_array<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendArchiveI64(dynamic_array<uint8_t>& out, int64_t value)
{
    AppendArchiveU32(out, static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
    AppendArchiveU32(out, static_cast<uint32_t>(value));
}

void AppendArchiveString(dynamic_array<uint8_t>& out, const core::string& text)
{
    for (size_t i = 0; i < text.size(); ++i)
        out.push_back(static_cast<uint8_t>(text[i]));
    out.push_back(0);
}

void AppendArchiveHeader(dynamic_array<uint8_t>& out, const ArchiveStorageHeader& header)
{
    AppendArchiveString(out, header.signature);
    AppendArchiveU32(out, header.version);
    AppendArchiveString(out, header.bundleVersion);
    AppendArchiveString(out, header.engineRevision);
    AppendArchiveI64(out, header.size);
    AppendArchiveU32(out, header.compressedBlocksInfoSize);
    AppendArchiveU32(out, header.uncompressedBlocksInfoSize);
    AppendArchiveU32(out, header.flags);
}

// The first 16 bytes hold the hash itself and are left out.
Hash128 HashArchiveBlocksInfo(const uint8_t* blocksInfo, size_t size)
{
    Hash128 hash;
    if (size > 16)
        HashValue(blocksInfo + 16, size - 16, hash);
    // Zero is "no hash": a real one never reads as that.
    if (hash == Hash128())
        hash.u64[0] = 1;
    return hash;
}

// Tests each component as its end is reached. "a//b", "a/" and "a/../b" are refused, while "..a"
// passes.
bool IsSafeArchivePath(const char* path)
{
    if (!path || path[0] == 0 || path[0] == '/')
        return false;
    const char* component = path;
    for (const char* p = path;; ++p)
    {
        if (*p == '/' || *p == 0)
        {
            size_t length = static_cast<size_t>(p - component);
            if (length == 0 || (length == 1 && component[0] == '.') || (length == 2 && component[0] == '.' && component[1] == '.'))
                return false;
            if (*p == 0)
                return true;
            component = p + 1;
        }
    }
}

bool IsArchiveFile(FileAccessor& accessor)
{
    char signature[12] = {};
    uint64_t read = 0;
    if (!accessor.Read(12, signature, &read))
        return false;
    return IsArchiveSignature(signature, size_t(read));
}

bool IsArchiveSignature(const void* bytes, size_t length)
{
    char signature[13] = {};
    const size_t n = length < 12 ? length : 12;
    // "VororArchive" fills all 12 bytes and matches without its NUL being seen; the shorter names
    // must be followed by one.
    std::memcpy(signature, bytes, n);
    signature[n] = 0;
    static const char* const kSignatures[] = {"VororFS", "VororWeb", "VororRaw", "VororArchive"};
    for (const char* known : kSignatures)
        if (std::strcmp(signature, known) == 0)
            return true;
    return false;
}
