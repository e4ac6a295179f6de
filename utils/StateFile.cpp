#include "utils/StateFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "sarnix/sarnixMoxState.h"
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

} // namespace

uint32_t PayloadChecksum(const uint8_t* payload, uint64_t length)
{
    if (length > kChecksumLimit) return 0;
    return consolestate::RollingChecksum(payload, static_cast<size_t>(length), kChecksumSeed);
}

namespace
{

// Compresses and enciphers `length` bytes into `out`; the stream is decoded
// again at once, so that nothing is written that would not load.
bool packPart(const uint8_t* part, uint32_t length, uint32_t capacity, uint32_t keyWord, std::vector<uint8_t>& out)
{
    out.resize(capacity);
    const uint32_t packed = LzssEncode(part, out.data(), length, capacity, 0);
    if (packed == 0) return false;
    std::vector<uint8_t> check(length);
    if (LzssDecode(out.data(), check.data(), packed, length, 0) != length || std::memcmp(check.data(), part, length) != 0)
        return false;
    out.resize(packed);
    Keystream(keyWord).apply(out.data(), packed);
    return true;
}

uint32_t addOnPartCapacity()
{
    return LzssWorstCase(static_cast<uint32_t>(moxstate::kBlockSize));
}

} // namespace

bool Write(const char* path, const uint8_t* record, const uint8_t* addOn, uint32_t keyWord, int32_t region,
           std::string& error)
{
    errno = 0;
    if (path == nullptr || record == nullptr) return fail(error, "no path or no state given");
    if (!WritableTarget(path, error)) return fail(error, "cannot write: " + error);
    std::vector<uint8_t> payload;
    if (!packPart(record, kRecordSize, kRecordSize, keyWord, payload))
        return fail(error, "the state does not compress into a state file");
    std::vector<uint8_t> addOnPart;
    if (addOn != nullptr && !packPart(addOn, static_cast<uint32_t>(moxstate::kBlockSize), addOnPartCapacity(), keyWord, addOnPart))
        return fail(error, "the add-on's state does not compress into a state file");

    std::vector<uint8_t> file(kHeaderSize);
    uint8_t* header = file.data();
    const uint32_t length = static_cast<uint32_t>(payload.size());
    std::memcpy(header, kSignature, sizeof kSignature);
    writeLe32(header + kChecksumOffset, PayloadChecksum(payload.data(), length));
    writeLe32(header + kKeyWordOffset, scrambleKeyWord(keyWord));
    writeLe32(header + kPayloadLengthOffset, length);
    const uint32_t frames = readLe32(record + consolestate::kFrameCounterOffset);
    writeLe32(header + kPlayTimeOffset, frames / (region == 2 ? 50u : 60u));
    writeLe32(header + kVersionOffset, addOn != nullptr ? kVersionWithAddOn : kVersion);
    file.insert(file.end(), payload.begin(), payload.end());
    if (addOn != nullptr)
    {
        uint8_t partHeader[kAddOnPartHeaderSize];
        writeLe32(partHeader, static_cast<uint32_t>(addOnPart.size()));
        writeLe32(partHeader + 4, PayloadChecksum(addOnPart.data(), addOnPart.size()));
        file.insert(file.end(), partHeader, partHeader + kAddOnPartHeaderSize);
        file.insert(file.end(), addOnPart.begin(), addOnPart.end());
    }
    if (ReplaceRegularFile(path, file.data(), file.size(), error)) return true;
    const int why = errno;
    fail(error, "cannot write: " + error);
    errno = why;
    return false;
}

std::string anotherGame(uint32_t named, uint32_t identity)
{
    return "the state belongs to another game (" + GameIdentityText(named) + "), not to this one (" + GameIdentityText(identity) + ")";
}

namespace
{

// The add-on's part after the record's payload: its length and checksum, then the block.
bool readAddOnPart(std::FILE* file, uint64_t left, uint32_t keyWord, uint32_t identity, std::vector<uint8_t>& block,
                   std::string& error)
{
    uint8_t partHeader[kAddOnPartHeaderSize];
    if (left < sizeof partHeader || !readAll(file, partHeader, sizeof partHeader))
        return fail(error, "corrupt: the add-on's part is missing");
    const uint32_t length = readLe32(partHeader);
    if (left - sizeof partHeader != length)
        return fail(error, "wrong length: the add-on's part promises " + std::to_string(length) + " bytes, the file holds " +
                               std::to_string(left - sizeof partHeader));
    if (length == 0 || length > addOnPartCapacity()) return fail(error, "corrupt: impossible length of the add-on's part");
    std::vector<uint8_t> packed(length);
    if (!readAll(file, packed.data(), length)) return fail(error, "cannot read the add-on's part");
    if (readLe32(partHeader + 4) != PayloadChecksum(packed.data(), length))
        return fail(error, "corrupt: the add-on's part fails its checksum");
    Keystream(keyWord).apply(packed.data(), length);
    std::vector<uint8_t> expanded(moxstate::kBlockSize + 1);
    const uint32_t size = LzssDecode(packed.data(), expanded.data(), length, static_cast<uint32_t>(expanded.size()), 0);
    if (size != moxstate::kBlockSize) return fail(error, "corrupt: the add-on's part does not expand to one add-on state");
    expanded.resize(size);
    if (!moxstate::CheckBlock(expanded.data(), expanded.size(), identity, error)) return false;
    block = std::move(expanded);
    return true;
}

} // namespace

bool Read(const char* path, uint8_t* record, std::vector<uint8_t>* addOn, uint32_t keyWord, uint32_t identity,
          std::string& error)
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
    const uint32_t version = readLe32(header + kVersionOffset);
    if (version != kVersion && version != kVersionWithAddOn)
        return fail(error, "corrupt: the state file is of version " + std::to_string(version) +
                               ", which this version cannot load");
    const bool withAddOn = version == kVersionWithAddOn;
    const uint32_t length = readLe32(header + kPayloadLengthOffset);
    const uint64_t afterPayload = fileLength - kHeaderSize;
    if (withAddOn ? afterPayload < length : afterPayload != length)
        return fail(error, "wrong length: the header promises " + std::to_string(length) +
                               " payload bytes, the file holds " + std::to_string(afterPayload));
    if (scrambleKeyWord(readLe32(header + kKeyWordOffset)) != keyWord)
        return fail(error, "the state belongs to another game (it was saved with another cartridge's key)");
    // The writer never produces more than one record's worth of payload.
    if (length == 0 || length > kRecordSize) return fail(error, "corrupt: impossible payload length");
    if (withAddOn && addOn == nullptr) return fail(error, "the state holds the add-on's part, which is not taken here");

    std::vector<uint8_t> payload(length);
    if (!readAll(file.get(), payload.data(), length)) return fail(error, "cannot read the payload");
    // Files of version 256 written before checksums carry 0: no check.
    const uint32_t checksum = readLe32(header + kChecksumOffset);
    if ((checksum != 0 || withAddOn) && checksum != PayloadChecksum(payload.data(), length))
        return fail(error, "corrupt: the payload fails its checksum");
    Keystream(keyWord).apply(payload.data(), length);
    // One byte of room beyond a record shows a stream that expands too far.
    std::vector<uint8_t> expanded(kRecordSize + 1);
    if (LzssDecode(payload.data(), expanded.data(), length, kRecordSize + 1, 0) != kRecordSize)
        return fail(error, "corrupt: the payload does not expand to one console state");
    if (!consolestate::RecordFitsGame(expanded.data(), identity))
        return fail(error, anotherGame(consolestate::RecordGameIdentity(expanded.data()), identity));
    std::vector<uint8_t> block;
    if (withAddOn && !readAddOnPart(file.get(), afterPayload - length, keyWord, identity, block, error)) return false;
    std::memcpy(record, expanded.data(), kRecordSize);
    if (addOn != nullptr) *addOn = std::move(block);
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

bool CLoader::WriteStateFile(const char* path, const uint8_t* record, const uint8_t* addOn)
{
    std::string error;
    if (!statefile::Write(path, record, addOn, keyWord_, region_, error))
    {
        stateErrno_ = errno;
        return refuseState("state not saved", path, error);
    }
    stateError_.clear();
    stateErrno_ = 0;
    return true;
}

bool CLoader::ReadStateFile(const char* path, uint8_t* record, std::vector<uint8_t>* addOn)
{
    std::string error;
    if (!statefile::Read(path, record, addOn, keyWord_, identity_, error))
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
