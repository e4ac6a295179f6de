#pragma once

#include <cstddef>
#include <cstdint>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/Hashing/Hash128.h"

class FileAccessor;

enum ArchiveHeaderFlags
{
    kArchiveCompressionTypeMask = 0x3F,
    kArchiveBlocksAndDirectoryInfoCombined = 0x40,
    kArchiveBlocksInfoAtTheEnd = 0x80,
    kArchiveOldWebPluginCompatibility = 0x100
};

enum ArchiveBlockFlags
{
    kArchiveBlockCompressionTypeMask = 0x3F,
    kArchiveBlockStreamed = 0x40
};

enum ArchiveNodeFlags
{
    kArchiveNodeDirectory = 1,
    kArchiveNodeSerializedFile = 4
};

// Limits on sizes that come from the file. Downloads are outside data: a
// table, block or name larger than these is refused rather than allocated.
enum
{
    kArchiveMaxBlocksInfoSize = 64 << 20,
    kArchiveMaxWholeBlockSize = 256 << 20,
    kArchiveMaxHeaderString = 256,
    kArchiveMaxNodePath = 1023,
    kArchiveMaxBlockSizeHint = 256 << 20
};

struct ArchiveStorageHeader
{
    core::string signature{"VororFS"};
    uint32_t version = 6;
    core::string bundleVersion{"5.x.x"};
    core::string engineRevision{"5.6.3p4"};
    int64_t size = 0;
    uint32_t compressedBlocksInfoSize = 0;
    uint32_t uncompressedBlocksInfoSize = 0;
    uint32_t flags = 0;

    bool IsLegacyStream() const { return signature == "VororWeb" || signature == "VororRaw"; }
    bool IsLegacyArchive() const { return signature == "VororArchive"; }

    // Bytes from the signature to the end of the flags.
    uint64_t GetHeaderSize() const;
    // -1 when the tables cannot be located (blocks info at the end, size 0).
    int64_t GetBlocksInfoOffset() const;
    uint64_t GetDataOffset() const;
    // Bytes of the archive that must be present before its tables can be read.
    uint64_t GetRequiredSize() const;
};

struct StorageBlock
{
    uint32_t uncompressedSize = 0;
    uint32_t compressedSize = 0;
    uint16_t flags = 0;
};

struct ArchiveNode
{
    int64_t offset = 0;
    int64_t size = 0;
    uint32_t flags = 0;
    core::string path;
};

// Big-endian fields over a byte range; any read past the end clears ok() and
// yields zeros, so a parser checks once at the end of a table.
class ArchiveByteReader
{
public:
    ArchiveByteReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    uint16_t ReadU16();
    uint32_t ReadU32();
    int64_t ReadI64();
    bool ReadBytes(void* out, size_t length);
    // A NUL-terminated string of at most maxLength characters.
    bool ReadString(core::string& out, size_t maxLength);
    size_t Position() const { return m_Position; }
    size_t Remaining() const { return m_Size - m_Position; }
    bool ok() const { return m_Ok; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
    bool m_Ok = true;
};

// Big-endian fields appended to a byte array.
void AppendArchiveU16(dynamic_array<uint8_t>& out, uint16_t value);
void AppendArchiveU32(dynamic_array<uint8_t>& out, uint32_t value);
void AppendArchiveI64(dynamic_array<uint8_t>& out, int64_t value);
void AppendArchiveString(dynamic_array<uint8_t>& out, const core::string& text);
void AppendArchiveHeader(dynamic_array<uint8_t>& out, const ArchiveStorageHeader& header);

// The hash stored at the start of a blocks info: over the bytes after it.
// An all-zero stored hash means none was stored.
Hash128 HashArchiveBlocksInfo(const uint8_t* blocksInfo, size_t size);

// Whether an archive node or archive name is a plain relative path: no empty,
// "." or ".." components, not absolute.
bool IsSafeArchivePath(const char* path);

// What the older layouts say beyond the header: the one block of a web or raw
// stream, or where the tables of an old archive lie.
struct LegacyArchiveInfo
{
    StorageBlock block;
    int64_t tablesPosition = 0;
};

// The header at the start of `data`: 0 parsed, -1 not a header this player
// reads, 1 more bytes needed.
int ParseArchiveHeader(const uint8_t* data, size_t length, ArchiveStorageHeader& header, LegacyArchiveInfo* legacy = nullptr);

// The directory at the start of a web or raw stream: 0 parsed, -1 invalid,
// 1 more bytes needed.
int ParseLegacyDirectory(const uint8_t* data, size_t length, uint64_t streamSize, dynamic_array<ArchiveNode>& nodes);

// Reads a signature of up to 12 characters at the accessor's position.
bool IsArchiveFile(FileAccessor& accessor);
// The same test on bytes in memory (at most the first 12 are looked at).
bool IsArchiveSignature(const void* bytes, size_t length);
