#include "utils/StateFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "sarnix/sarnixState.h"
#include "utils/CLoader.h"
#include "utils/CipherSettings.h"
#include "utils/Keystream.h"
#include "utils/Lzss.h"

namespace statefile
{
namespace
{

constexpr uint32_t kRecordSize = static_cast<uint32_t>(consolestate::kRecordSize);
constexpr uint64_t kChecksumLimit = 104857600;
constexpr uint32_t kChecksumSeed = 0x1979A5C3u;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File openFile(const char* path, const char* mode)
{
    return File(std::fopen(path, mode), &std::fclose);
}

uint32_t readLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t scrambleKeyWord(uint32_t keyWord)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<uint8_t>(keyWord >> (8 * i)) ^ cipher::kStateFileKeyByte) << (8 * i);
    return v;
}

bool fail(std::string& error, std::string reason)
{
    error = std::move(reason);
    return false;
}

// Opens a regular file for reading and tells its length; directories, devices
// and pipes are refused rather than read.
bool openRegular(const char* path, File& file, uint64_t& length, std::string& error)
{
    if (path == nullptr) return fail(error, "no path given");
    file = openFile(path, "rb");
    if (!file) return fail(error, std::string("cannot open: ") + std::strerror(errno));
    struct stat st;
    if (fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)) return fail(error, "not a regular file");
    length = static_cast<uint64_t>(st.st_size);
    return true;
}

bool readAll(std::FILE* file, uint8_t* data, size_t length)
{
    return std::fread(data, 1, length, file) == length;
}

// Writes `data` to a new temporary file beside `path` and renames it over
// `path` only once every byte is on disk.
bool replaceFile(const char* path, const std::vector<uint8_t>& data, std::string& error)
{
    std::string temp = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return fail(error, std::string("cannot create a temporary file: ") + std::strerror(errno));
    fchmod(fd, 0644);
    File file(fdopen(fd, "wb"), &std::fclose);
    if (!file)
    {
        close(fd);
        unlink(temp.c_str());
        return fail(error, std::string("cannot write: ") + std::strerror(errno));
    }
    bool ok = std::fwrite(data.data(), 1, data.size(), file.get()) == data.size();
    ok = std::fflush(file.get()) == 0 && ok;
    ok = fsync(fd) == 0 && ok;
    ok = std::fclose(file.release()) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path) != 0)
    {
        const int why = errno;
        unlink(temp.c_str());
        return fail(error, std::string("cannot write: ") + std::strerror(why));
    }
    return true;
}

} // namespace

uint32_t PayloadChecksum(const uint8_t* payload, uint64_t length)
{
    if (length > kChecksumLimit) return 0;
    uint32_t h = kChecksumSeed;
    for (uint64_t i = 0; i < length; ++i)
        h = ((h << 5) | (h >> 27)) + payload[i];
    return h;
}

bool Write(const char* path, const uint8_t* record, uint32_t keyWord, int32_t region, std::string& error)
{
    if (path == nullptr || record == nullptr) return fail(error, "no path or no state given");
    std::vector<uint8_t> file(kHeaderSize + kRecordSize);
    uint8_t* header = file.data();
    uint8_t* payload = header + kHeaderSize;
    const uint32_t length = LzssEncode(record, payload, kRecordSize, kRecordSize, 0);
    if (length == 0) return fail(error, "the state does not compress into a state file");
    // The file must load again: decode what is about to be written.
    std::vector<uint8_t> check(kRecordSize);
    if (LzssDecode(payload, check.data(), length, kRecordSize, 0) != kRecordSize ||
        std::memcmp(check.data(), record, kRecordSize) != 0)
        return fail(error, "the compressed state does not decode to the state");

    std::memcpy(header, kSignature, sizeof kSignature);
    writeLe32(header + kChecksumOffset, 0);
    writeLe32(header + kKeyWordOffset, scrambleKeyWord(keyWord));
    writeLe32(header + kPayloadLengthOffset, length);
    const uint32_t frames = readLe32(record + consolestate::kFrameCounterOffset);
    writeLe32(header + kPlayTimeOffset, frames / (region == 2 ? 50u : 60u));
    writeLe32(header + kVersionOffset, kVersion);
    Keystream(keyWord).apply(payload, length);
    file.resize(kHeaderSize + length);
    return replaceFile(path, file, error);
}

bool Read(const char* path, uint8_t* record, uint32_t keyWord, std::string& error)
{
    if (record == nullptr) return fail(error, "no destination given");
    File file(nullptr, &std::fclose);
    uint64_t fileLength = 0;
    if (!openRegular(path, file, fileLength, error)) return false;

    uint8_t header[kHeaderSize];
    if (fileLength < kHeaderSize || !readAll(file.get(), header, kHeaderSize))
        return fail(error, "shorter than a state-file header");
    if (std::memcmp(header, kSignature, sizeof kSignature) != 0)
        return fail(error, "not a state file (bad signature)");
    const uint32_t length = readLe32(header + kPayloadLengthOffset);
    if (fileLength - kHeaderSize != length)
        return fail(error, "wrong length: the header promises " + std::to_string(length) +
                               " payload bytes, the file holds " + std::to_string(fileLength - kHeaderSize));
    if (scrambleKeyWord(readLe32(header + kKeyWordOffset)) != keyWord)
        return fail(error, "wrong key: the state was saved with another cartridge");
    // The writer never produces more than one record's worth of payload.
    if (length == 0 || length > kRecordSize) return fail(error, "corrupt: impossible payload length");

    std::vector<uint8_t> payload(length);
    if (!readAll(file.get(), payload.data(), length)) return fail(error, "cannot read the payload");
    const uint32_t checksum = readLe32(header + kChecksumOffset);
    if (checksum != 0 && checksum != PayloadChecksum(payload.data(), length))
        return fail(error, "corrupt: the payload fails its checksum");
    Keystream(keyWord).apply(payload.data(), length);
    // One byte of room beyond a record shows a stream that expands too far.
    std::vector<uint8_t> expanded(kRecordSize + 1);
    if (LzssDecode(payload.data(), expanded.data(), length, kRecordSize + 1, 0) != kRecordSize)
        return fail(error, "corrupt: the payload does not expand to one console state");
    std::memcpy(record, expanded.data(), kRecordSize);
    return true;
}

bool HasSignature(const char* path)
{
    if (path == nullptr) return false;
    File file = openFile(path, "rb");
    uint8_t head[4];
    return file && readAll(file.get(), head, sizeof head) && std::memcmp(head, kSignature, sizeof head) == 0;
}

bool ReadOldSave(const char* path, uint32_t word, uint8_t* image, std::string& error)
{
    if (image == nullptr) return fail(error, "no destination given");
    File file(nullptr, &std::fclose);
    uint64_t length = 0;
    if (!openRegular(path, file, length, error)) return false;
    if (length != consolestate::kOldSaveSize)
        return fail(error, "not an older save: " + std::to_string(length) + " bytes, not " +
                               std::to_string(consolestate::kOldSaveSize));
    std::vector<uint8_t> data(consolestate::kOldSaveSize);
    if (!readAll(file.get(), data.data(), data.size())) return fail(error, "cannot read the older save");
    if (word != 0) Keystream(word).apply(data.data(), data.size());
    std::memcpy(image, data.data(), data.size());
    return true;
}

} // namespace statefile

bool CLoader::refuseState(const char* what, const char* path, const std::string& reason)
{
    stateError_ = std::string(what) + " (" + (path ? path : "no path") + "): " + reason;
    std::fprintf(stderr, "CLoader: %s\n", stateError_.c_str());
    return false;
}

bool CLoader::WriteStateFile(const char* path, const uint8_t* record)
{
    std::string error;
    if (!statefile::Write(path, record, keyWord_, region_, error))
        return refuseState("state not saved", path, error);
    stateError_.clear();
    return true;
}

bool CLoader::ReadStateFile(const char* path, uint8_t* record)
{
    std::string error;
    if (!statefile::Read(path, record, keyWord_, error))
        return refuseState("state file refused", path, error);
    stateError_.clear();
    return true;
}

bool CLoader::ReadOldSaveFile(const char* path, uint32_t word)
{
    auto image = std::make_unique<uint8_t[]>(consolestate::kOldSaveSize);
    std::string error;
    if (!statefile::ReadOldSave(path, word, image.get(), error))
        return refuseState("older save refused", path, error);
    oldSave_ = std::move(image);
    stateError_.clear();
    return true;
}
