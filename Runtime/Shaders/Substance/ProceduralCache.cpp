/*
 * Stores generated texture pixels on disk as LZ4 files, one per output, in a folder named from the
 * record's hash. LoadFromCache fills a map of pictures and a set of the package identifiers it
 * read; SaveToCache takes that set and writes only the other pictures. Both keep a list of file
 * paths in the folder's entry info, drop a file that fails to read or write, and remove the folder
 * once the list is empty.
 */
#include "Runtime/Shaders/Substance/ProceduralCache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Runtime/Compression/Lz4Compression.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/CachingManager/CachingManager.h"
#include "utils/RegularFile.h"

namespace
{
// LoadFromCache and SaveToCache both return without touching the disk unless this holds.
bool UsesCache(const ProceduralCacheRecord& record)
{
    return record.loadingBehavior == 4 || record.loadingBehavior == 5;
}

// Low byte first whatever the host's order, so 0x1234 is stored as 34 12. The other three helpers
// use the same order.
void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint16_t GetU16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t GetU32(const uint8_t* p)
{
    // Each byte is widened before its shift; a plain int would push a high top byte into the sign
    // bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The pixel bytes a header describes, 0 when it cannot describe any.
uint64_t ExpectedPixelBytes(uint16_t width, uint16_t height, int format, uint8_t mipCount)
{
    if (width == 0 || height == 0)
        return 0;
    // A stored mip count of 0 stands for the count worked out from the picture's size.
    const int count = mipCount ? mipCount : CalculateMipMapCount3D(width, height, 1);
    return CalculateMipChainSize(width, height, format, count);
}

// Listed paths come from a file on disk: only ever delete what lies in the folder.
bool InsideFolder(const std::string& folder, const std::string& path)
{
    namespace fs = std::filesystem;
    // Normalizing resolves ".." in the text alone: "/c/a/../b.cache" has the parent "/c" and is
    // refused for the folder "/c/a". Only direct children pass, not files in a subfolder.
    const fs::path parent = fs::path(path).lexically_normal().parent_path();
    return !folder.empty() && parent == fs::path(folder).lexically_normal();
}

void DeleteCacheFile(const std::string& folder, const std::string& path)
{
    // The error-code overload does not throw on a file system error, and the result is ignored, so
    // a file that is already gone does no harm.
    std::error_code error;
    if (InsideFolder(folder, path))
        std::filesystem::remove(path, error);
}

// Removes the folder's own files and the folder, never anything else.
void DeleteCacheFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const std::string root = GetCacheRoot().c_str();
    // The folder must lie directly under the cache root, and an empty root or folder name stops
    // the deletion.
    if (root.empty() || !InsideFolder(root, folder))
        return;
    // If the folder cannot be opened, the iterator starts at its end and the loop does not run.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file(error))
            fs::remove(entry.path(), error);
    // Removes only an empty directory, so a subfolder left inside keeps the folder in place.
    fs::remove(folder, error);
}

void RemoveFirst(std::vector<core::string>& names, const std::string& path)
{
    auto it = std::find(names.begin(), names.end(), core::string(path.c_str()));
    if (it != names.end())
        names.erase(it);
}

// unique_ptr calls this only for a non-null pointer, so a failed fopen needs no special care.
struct FileCloser
{
    void operator()(FILE* f) const { std::fclose(f); }
};
typedef std::unique_ptr<FILE, FileCloser> FilePtr;
} // namespace

// Joins the bytes in decimal without padding or separators: a hash starting 0, 10, 255 gives a
// name starting "010255". The length is 16 to 48 characters.
std::string ProceduralCacheFolderName(const uint8_t hash[16])
{
    std::string name;
    for (int i = 0; i < 16; ++i)
        name += std::to_string(unsigned(hash[i]));
    return name;
}

// Both callers take an empty result to mean there is no cache to use.
std::string GetProceduralCacheFolder(const ProceduralCacheRecord& record)
{
    return GetCachePath(core::string(ProceduralCacheFolderName(record.hash).c_str()), true).c_str();
}

std::string ProceduralCacheFilePath(const std::string& folder, const ProceduralOutputDescriptor& output)
{
    // The longest name is ten digits, ".cache" and the terminator, 17 bytes in all.
    char name[32];
    std::snprintf(name, sizeof(name), "%u.cache", output.packageIdentifier);
    return folder + "/" + name;
}

// The path is set before the first check, so the caller can delete the file after a failure. On
// false, `out` may already hold header fields, and the caller has to discard it.
bool ReadProceduralCacheFile(
    const std::string& folder, const ProceduralOutputDescriptor& output, SubstanceOutputData& out, std::string& path)
{
    path = ProceduralCacheFilePath(folder, output);
    // Only a regular file is a cache file: a pipe or a device in its place is none.
    uint64_t fileLength = 0;
    std::string refused;
    const FileHandle file = OpenRegularFile(path, fileLength, refused);
    if (!file)
        return false;
    // Layout: magic at 0, width at 4, height at 6, three single bytes from 8, then the compressed
    // size at 12 and the pixel size at 16.
    uint8_t header[kProceduralCacheHeaderSize];
    if (std::fread(header, 1, sizeof(header), file.get()) != sizeof(header) || GetU32(header) != kProceduralCacheMagic)
        return false;
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return false;
    const long length = std::ftell(file.get());
    const uint32_t compressed = GetU32(header + 12);
    const uint32_t uncompressed = GetU32(header + 16);
    // The file must be exactly the header plus the packed bytes. The sum is done in 64 bits so
    // that a huge stored size cannot wrap round and match.
    if (length < 0 || uint64_t(length) != uint64_t(compressed) + kProceduralCacheHeaderSize || compressed == 0 || uncompressed == 0)
        return false;
    out.width = GetU16(header + 4);
    out.height = GetU16(header + 6);
    out.kitFormat = header[8];
    out.spare = header[9];
    out.mipCount = header[10];
    // The pixel size must be what the header's picture needs: no less (a short
    // upload) and no more (a claim the file cannot back).
    const uint64_t expected = ExpectedPixelBytes(out.width, out.height, output.textureFormat, out.mipCount);
    if (expected == 0 || uncompressed != expected || uncompressed > kMaxProceduralCacheBytes)
        return false;
    Lz4Compressor bound;
    // Packing this many pixel bytes cannot take more than the bound, so a larger claim is refused
    // before its buffer is allocated.
    if (compressed > bound.GetMaxCompressedSize(uncompressed))
        return false;
    std::vector<uint8_t> packed(compressed);
    // The length check left the position at the end of the file, so go back to just after the
    // header.
    if (std::fseek(file.get(), kProceduralCacheHeaderSize, SEEK_SET) != 0 ||
        std::fread(packed.data(), 1, packed.size(), file.get()) != packed.size())
        return false;
    out.pixels.assign(uncompressed, 0);
    // `capacity` goes in as the room available and comes back as the bytes produced; a short
    // result counts as a failure.
    size_t sourceLength = packed.size(), capacity = out.pixels.size();
    Lz4Decompressor lz4;
    if (!lz4.Decompress(packed.data(), &sourceLength, out.pixels.data(), &capacity) || capacity != uncompressed)
    {
        out.pixels.clear();
        return false;
    }
    return true;
}

bool WriteProceduralCacheFile(
    const std::string& folder, const ProceduralOutputDescriptor& output, const SubstanceOutputData& data, std::string& path)
{
    path = ProceduralCacheFilePath(folder, output);
    std::error_code error;
    // In upload states 3 and 4 an existing file is kept and reported as written. In other states
    // it is replaced.
    if (std::filesystem::exists(path, error) && (output.uploadState == 3 || output.uploadState == 4))
        return true;
    const uint64_t size = ExpectedPixelBytes(data.width, data.height, output.textureFormat, data.mipCount);
    // The pixel buffer may be longer than needed; only the first `size` bytes are packed.
    if (size == 0 || size > kMaxProceduralCacheBytes || data.pixels.size() < size)
    {
        LogError("Error while writing compressed cache data");
        return false;
    }
    // Opening truncates any earlier file, so a later failure leaves an empty or partial one.
    // SaveToCache then deletes it through `path`.
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    Lz4Compressor lz4;
    size_t capacity = lz4.GetMaxCompressedSize(size_t(size));
    std::vector<uint8_t> packed;
    try
    {
        packed.resize(capacity);
    }
    catch (const std::bad_alloc&)
    {
        LogFormat(kLogModeError, 0, "Could not allocate %d bytes for cache data compression", int(capacity));
        return false;
    }
    if (capacity == 0 || !lz4.Compress(data.pixels.data(), size_t(size), packed.data(), &capacity))
    {
        LogError("LZ4 compression failure during cache data compression");
        return false;
    }
    // Room for the header and packed bytes is requested before anything is written. Without a
    // current cache this step is skipped.
    if (Cache* cache = GetCachingManager().GetCurrentCache())
        if (!cache->FreeSpace(int64_t(capacity) + kProceduralCacheHeaderSize))
            return false;
    // Zeroed first, so header bytes not set below, such as byte 11, are written as 0.
    uint8_t header[kProceduralCacheHeaderSize] = {};
    PutU32(header, kProceduralCacheMagic);
    PutU16(header + 4, data.width);
    PutU16(header + 6, data.height);
    header[8] = data.kitFormat;
    header[9] = data.spare;
    header[10] = data.mipCount;
    PutU32(header + 12, uint32_t(capacity));
    PutU32(header + 16, uint32_t(size));
    // The flush brings out write errors still held in the buffer; the result of the later fclose
    // is not looked at.
    if (capacity == 0 || std::fwrite(header, 1, sizeof(header), file.get()) != sizeof(header) ||
        std::fwrite(packed.data(), 1, capacity, file.get()) != capacity || std::fflush(file.get()) != 0)
    {
        LogError("Error while writing compressed cache data");
        return false;
    }
    return true;
}

// True means that every output with a texture was read. If the second of three files is bad, the
// result is false, `computed` and `read` hold the other two, and SaveToCache can write the second
// again. The early returns leave `computed` untouched.
bool LoadFromCache(const ProceduralCacheRecord& record, SubstanceOutputMap& computed, std::set<uint32_t>& read)
{
    if (!UsesCache(record) || (record.flags & kProceduralInputsChangedFlag))
        return false;
    const std::string folder = GetProceduralCacheFolder(record);
    if (folder.empty())
        return false;
    std::vector<core::string> names;
    Cache::ReadEntryInfo(core::string(folder.c_str()), nullptr, &names);
    if (names.empty())
        return false;
    bool result = true;
    SubstanceOutputMap found;
    for (const ProceduralOutputDescriptor& output : record.outputs)
    {
        if (!output.textureInstanceID)
            continue;
        std::string path;
        if (ReadProceduralCacheFile(folder, output, found[output.textureInstanceID], path))
        {
            read.insert(output.packageIdentifier);
            continue;
        }
        // The lookup with [] above created an entry even though the read failed, so it has to be
        // taken out again.
        found.erase(output.textureInstanceID);
        DeleteCacheFile(folder, path);
        RemoveFirst(names, path);
        result = false;
    }
    computed = std::move(found);
    if (names.empty())
    {
        DeleteCacheFolder(folder);
        return false;
    }
    const int64_t now = CacheTimeNow();
    // Stores the list without the dropped files and stamps the entry with the current time; the
    // current cache gets the same time.
    Cache::WriteEntryInfo(core::string(folder.c_str()), names, now);
    if (Cache* cache = GetCachingManager().GetCurrentCache())
        cache->UpdateEntryTime(core::string(folder.c_str()), now);
    return result;
}

void SaveToCache(ProceduralCacheRecord& record, const SubstanceOutputMap& computed, const std::set<uint32_t>& read)
{
    if (!UsesCache(record) || (record.flags & (kProceduralCachedFlag | kProceduralInputsChangedFlag)))
        return;
    const std::string folder = GetProceduralCacheFolder(record);
    if (folder.empty())
        return;
    // Starting from the stored list keeps the files that LoadFromCache read, which are not written
    // again below.
    std::vector<core::string> names;
    Cache::ReadEntryInfo(core::string(folder.c_str()), nullptr, &names);
    for (const auto& entry : computed)
    {
        auto output = std::find_if(record.outputs.begin(), record.outputs.end(),
            [&](const ProceduralOutputDescriptor& o) { return o.textureInstanceID == entry.first; });
        // Skips pictures that match no output and those that came from the cache in the first
        // place.
        if (output == record.outputs.end() || read.count(output->packageIdentifier))
            continue;
        std::string path;
        if (WriteProceduralCacheFile(folder, *output, entry.second, path))
        {
            // A rewritten file may already be listed, and each path should appear once.
            if (std::find(names.begin(), names.end(), core::string(path.c_str())) == names.end())
                names.push_back(core::string(path.c_str()));
        }
        else
        {
            DeleteCacheFile(folder, path);
            RemoveFirst(names, path);
        }
    }
    if (names.empty())
    {
        DeleteCacheFolder(folder);
        return;
    }
    if (Cache* cache = GetCachingManager().GetCurrentCache())
    {
        // The total covers all listed files, old and new, since it is the size of the whole folder
        // entry. A file whose size cannot be read adds nothing.
        int64_t total = 0;
        std::error_code error;
        for (const core::string& name : names)
        {
            const auto size = std::filesystem::file_size(name.c_str(), error);
            if (!error)
                total += int64_t(size);
        }
        cache->AddEntry(core::string(folder.c_str()), total);
    }
    Cache::WriteEntryInfo(core::string(folder.c_str()), names, CacheTimeNow());
    // Set only after the list is stored; while it stays set, further calls return at the top.
    record.flags |= kProceduralCachedFlag;
}
