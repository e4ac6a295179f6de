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
#include "utils/GameIdentity.h"
#include "utils/Keystream.h"
#include "utils/Lzss.h"
#include "utils/RegularFile.h"

namespace statefile
{
namespace
{

constexpr uint32_t kRecordSize = static_cast<uint32_t>(consolestate::kRecordSize);
constexpr uint64_t kChecksumLimit = 104857600;
constexpr uint32_t kChecksumSeed = 0x1979A5C3u;

using File = FileHandle;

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

// Opens a regular file for reading and tells its length; folders, devices
// and pipes are refused before they are opened for reading.
bool openRegular(const char* path, File& file, uint64_t& length, std::string& error)
{
    if (path == nullptr) return fail(error, "no path given");
    FileHandle opened = OpenRegularFile(path, length, error);
    if (!opened) return false;
    file = std::move(opened);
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

std::string anotherGame(uint32_t named, uint32_t identity)
{
    return "the state belongs to another game (" + GameIdentityText(named) + "), not to this one (" + GameIdentityText(identity) + ")";
}

bool Read(const char* path, uint8_t* record, uint32_t keyWord, uint32_t identity, std::string& error)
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
        return fail(error, "the state belongs to another game (it was saved with another cartridge's key)");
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
    if (!consolestate::RecordFitsGame(expanded.data(), identity))
        return fail(error, anotherGame(consolestate::RecordGameIdentity(expanded.data()), identity));
    std::memcpy(record, expanded.data(), kRecordSize);
    return true;
}

bool HasSignature(const char* path)
{
    if (path == nullptr) return false;
    uint64_t length = 0;
    std::string error;
    const File file = OpenRegularFile(path, length, error);
    uint8_t head[4];
    return file && readAll(file.get(), head, sizeof head) && std::memcmp(head, kSignature, sizeof head) == 0;
}

bool ReadOldSave(const char* path, uint32_t word, uint32_t romLength, uint8_t* image, std::string& error)
{
    if (image == nullptr) return fail(error, "no destination given");
    File file(nullptr, &std::fclose);
    uint64_t length = 0;
    if (!openRegular(path, file, length, error)) return false;
    if (length != consolestate::kOldSaveSize)
        return fail(error, "not a state file: " + std::to_string(length) +
                               " bytes, with neither a state file's signature nor an older save's " +
                               std::to_string(consolestate::kOldSaveSize) + " bytes");
    std::vector<uint8_t> data(consolestate::kOldSaveSize);
    if (!readAll(file.get(), data.data(), data.size())) return fail(error, "cannot read the older save");
    if (word != 0) Keystream(word).apply(data.data(), data.size());
    // Any file of that size would do otherwise: random bytes must not run as a console's state.
    std::string why;
    if (!consolestate::OldSaveHasMarks(data.data(), romLength, why))
        return fail(error, "not a state: it has an older save's size but not its marks (" + why + ")");
    std::memcpy(image, data.data(), data.size());
    return true;
}

} // namespace statefile

bool CLoader::refuseState(const char* what, const char* path, const std::string& reason)
{
    stateError_ = reason;
    if (!quiet_) std::fprintf(stderr, "CLoader: %s (%s): %s\n", what, path ? path : "no path", reason.c_str());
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
    if (!statefile::Read(path, record, keyWord_, identity_, error))
        return refuseState("state file refused", path, error);
    stateError_.clear();
    return true;
}

bool CLoader::ReadOldSaveFile(const char* path, uint32_t word)
{
    auto image = std::make_unique<uint8_t[]>(consolestate::kOldSaveSize);
    std::string error;
    if (!statefile::ReadOldSave(path, word, romLength_, image.get(), error))
        return refuseState("older save refused", path, error);
    oldSave_ = std::move(image);
    stateError_.clear();
    return true;
}
