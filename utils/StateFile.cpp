/*
 * Packs a console's state into one file and takes it apart again, with every refusal told as a
 * reason in `error`. Write compresses the record and any add-on or sound block, enciphers each
 * with the key word, puts a header before them and hands the bytes to ReplaceRegularFile. Read
 * checks the signature and version, lets one of two readers verify and expand the contents, and
 * fills the caller's buffers only after everything has passed. ReadOldSave takes a headerless
 * format known by its size and marks. The CLoader methods at the end supply the key word, region
 * and identity, and keep the last reason for their callers.
 */
#include "utils/StateFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "sarnix/sarnixMoxState.h"
#include "sarnix/sarnixSoundState.h"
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
// Above this many bytes PayloadChecksum answers 0 instead of a sum.
constexpr uint64_t kChecksumLimit = 104857600;
// Part of the file format: with another seed, checksummed files of versions 256 and 257 would be
// refused.
constexpr uint32_t kChecksumSeed = 0x1979A5C3u;

using File = FileHandle;

// Puts the number together byte by byte, so neither the host's byte order nor the pointer's
// alignment matters. Bytes 02 01 00 00 give 258.
uint32_t readLe32(const uint8_t* p)
{
    // Each byte is widened before its shift; as a promoted int, a top byte of 128 or more would be
    // shifted into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The inverse of readLe32: 258 is stored as 02 01 00 00.
void writeLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// XORs each of the four bytes with the same constant, so applying it twice gives the word back.
// Write uses it to store the key word and the readers use it to recover it.
uint32_t scrambleKeyWord(uint32_t keyWord)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<uint8_t>(keyWord >> (8 * i)) ^ cipher::kStateFileKeyByte) << (8 * i);
    return v;
}

// Returns false in every case, so a caller can refuse in one statement. The reason comes by value,
// which lets it be built from `error` itself, as in "cannot write: " + error.
bool fail(std::string& error, std::string reason)
{
    error = std::move(reason);
    return false;
}

// Opens a regular file for reading and tells its length; folders, devices
// and pipes are refused before they are opened for reading.
bool openRegular(const char* path, File& file, uint64_t& length, std::string& error)
{
    // Must come before the call below, which makes a std::string of the path; a null pointer there
    // is undefined behaviour.
    if (path == nullptr) return fail(error, "no path given");
    FileHandle opened = OpenRegularFile(path, length, error);
    if (!opened) return false;
    file = std::move(opened);
    return true;
}

// A short read counts as failure, whether it comes from an error or from a file that ended early.
// A length of 0 succeeds.
bool readAll(std::FILE* file, uint8_t* data, size_t length)
{
    return std::fread(data, 1, length, file) == length;
}

} // namespace

// The checksum of versions 256 and 257, taken over the packed bytes while they are still
// enciphered. Write no longer uses it; version 258 has FileChecksum.
uint32_t PayloadChecksum(const uint8_t* payload, uint64_t length)
{
    if (length > kChecksumLimit) return 0;
    return consolestate::RollingChecksum(payload, static_cast<size_t>(length), kChecksumSeed);
}

// Needs `length` to be at least kHeaderSize, or the subtraction below wraps round. As the checksum
// word is left out, Write can compute the sum before storing it, and the reader gets the same
// value with the word in place.
uint32_t FileChecksum(const uint8_t* file, size_t length)
{
    // The signature is compared as it is; the checksum word is the one field left out.
    const uint32_t header = consolestate::Crc32c(file + kKeyWordOffset, kHeaderSize - kKeyWordOffset);
    // Continues from the header's sum, so one value covers the header fields, the payload and the
    // parts behind it.
    return consolestate::Crc32c(file + kHeaderSize, length - kHeaderSize, header);
}

namespace
{

// Compresses and enciphers `length` bytes into `out`; the stream is decoded
// again at once, so that nothing is written that would not load.
bool packPart(const uint8_t* part, uint32_t length, uint32_t capacity, uint32_t keyWord, std::vector<uint8_t>& out)
{
    // The encoder needs its whole room up front; the buffer is cut to the packed length further
    // down. A result of 0 means that nothing usable was produced.
    out.resize(capacity);
    const uint32_t packed = LzssEncode(part, out.data(), length, capacity, 0);
    if (packed == 0) return false;
    std::vector<uint8_t> check(length);
    // The trial decoding has to come before the cipher, which changes `out` in place.
    if (LzssDecode(out.data(), check.data(), packed, length, 0) != length || std::memcmp(check.data(), part, length) != 0)
        return false;
    out.resize(packed);
    // Each part starts a fresh keystream from the same word, so a reader can decipher one part
    // without having gone through those before it.
    Keystream(keyWord).apply(out.data(), packed);
    return true;
}

// The longest packed add-on block that readAddOnPart accepts, checked before memory is set aside
// for it.
uint32_t addOnPartCapacity()
{
    return LzssWorstCase(static_cast<uint32_t>(moxstate::kBlockSize));
}

} // namespace

// Writes version 258 even when neither part is given; a null `addOn` or `sound` just leaves that
// part out. `record` must hold kRecordSize bytes and each given block its own kBlockSize. On
// failure errno is kept for the caller, which WriteStateFile relies on.
bool Write(const char* path, const uint8_t* record, const uint8_t* addOn, const uint8_t* sound, uint32_t keyWord,
           int32_t region, std::string& error)
{
    // Without this, a refusal that involves no system call would hand on a number left by some
    // earlier failure.
    errno = 0;
    if (path == nullptr || record == nullptr) return fail(error, "no path or no state given");
    // Asked before the packing, so that a refused target costs no compression.
    if (!WritableTarget(path, error)) return fail(error, "cannot write: " + error);
    std::vector<uint8_t> payload;
    // The room is the record's own size, because the readers refuse a longer payload. The parts
    // below get LzssWorstCase instead, so they may grow a little when they do not compress.
    if (!packPart(record, kRecordSize, kRecordSize, keyWord, payload))
        return fail(error, "the state does not compress into a state file");

    std::vector<uint8_t> file(kHeaderSize);
    // Valid only until the first insert into `file`, which may move the buffer. The fields are
    // therefore filled in before the payload is added, and the checksum goes through file.data()
    // again.
    uint8_t* header = file.data();
    const uint32_t length = static_cast<uint32_t>(payload.size());
    std::memcpy(header, kSignature, sizeof kSignature);
    // Lets a reader recognise another cartridge's file before it deciphers anything.
    writeLe32(header + kKeyWordOffset, scrambleKeyWord(keyWord));
    writeLe32(header + kPayloadLengthOffset, length);
    const uint32_t frames = readLe32(record + consolestate::kFrameCounterOffset);
    // Whole seconds, the remainder dropped: 36000 frames are 720 seconds in region 2 and 600 in
    // any other.
    writeLe32(header + kPlayTimeOffset, frames / (region == 2 ? 50u : 60u));
    writeLe32(header + kVersionOffset, kVersionWithParts);
    file.insert(file.end(), payload.begin(), payload.end());
    // The parts in the order they are written; the reader goes by the tags and accepts either
    // order.
    const struct
    {
        const uint8_t* block;
        const uint8_t* tag;
        uint32_t size;
        const char* what;
    } parts[] = {{addOn, kAddOnTag, static_cast<uint32_t>(moxstate::kBlockSize), "the add-on's state"},
                 {sound, kSoundTag, static_cast<uint32_t>(soundstate::kBlockSize), "the sound's state"}};
    for (const auto& part : parts)
    {
        if (part.block == nullptr) continue;
        std::vector<uint8_t> packed;
        if (!packPart(part.block, part.size, LzssWorstCase(part.size), keyWord, packed))
            return fail(error, std::string(part.what) + " does not compress into a state file");
        uint8_t partHeader[kPartHeaderSize];
        std::memcpy(partHeader, part.tag, 4);
        // The packed length, not the expanded one: the reader steps from part to part by it.
        writeLe32(partHeader + 4, static_cast<uint32_t>(packed.size()));
        file.insert(file.end(), partHeader, partHeader + kPartHeaderSize);
        file.insert(file.end(), packed.begin(), packed.end());
    }
    // Has to be the last change to the bytes, since the sum covers all that was added above.
    writeLe32(file.data() + kChecksumOffset, FileChecksum(file.data(), file.size()));
    if (ReplaceRegularFile(path, file.data(), file.size(), error)) return true;
    // Building the message may allocate and so change errno; the number is saved and put back
    // after it.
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

// Deciphers and expands a part's packed bytes into exactly `size` bytes.
bool expandPart(std::vector<uint8_t>& packed, uint32_t keyWord, size_t size, std::vector<uint8_t>& out)
{
    // Deciphers in place, so `packed` no longer holds the file's bytes afterwards. A checksum over
    // them must be compared before this call.
    Keystream(keyWord).apply(packed.data(), packed.size());
    // One byte of room beyond the block shows a stream that expands too far.
    out.assign(size + 1, 0);
    const uint32_t expanded =
        LzssDecode(packed.data(), out.data(), static_cast<uint32_t>(packed.size()), static_cast<uint32_t>(out.size()), 0);
    // The spare byte is cut off again. On failure `out` still holds whatever was expanded, so a
    // caller must go by the result.
    out.resize(size);
    return expanded == size;
}

// The record's payload, deciphered and expanded, of the game `identity`.
bool expandRecord(std::vector<uint8_t>& payload, uint32_t keyWord, uint32_t identity, std::vector<uint8_t>& record,
                  std::string& error)
{
    if (!expandPart(payload, keyWord, kRecordSize, record))
        return fail(error, "corrupt: the payload does not expand to one console state");
    // A matching key word is not enough: the identity inside the record must fit the running game
    // too.
    if (!consolestate::RecordFitsGame(record.data(), identity))
        return fail(error, anotherGame(consolestate::RecordGameIdentity(record.data()), identity));
    return true;
}

// The add-on's part of a version 257 file after the record's payload: its
// length and rolling checksum, then the block.
bool readAddOnPart(std::FILE* file, uint64_t left, uint32_t keyWord, uint32_t identity, std::vector<uint8_t>& block,
                   std::string& error)
{
    // Expects the stream to stand just behind the payload, with `left` bytes to the end of the
    // file. Testing `left` first also keeps the subtractions below from wrapping.
    uint8_t partHeader[kAddOnPartHeaderSize];
    if (left < sizeof partHeader || !readAll(file, partHeader, sizeof partHeader))
        return fail(error, "corrupt: the add-on's part is missing");
    const uint32_t length = readLe32(partHeader);
    // The add-on's part must fill the rest of the file exactly, so surplus bytes are refused just
    // as missing ones are.
    if (left - sizeof partHeader != length)
        return fail(error, "wrong length: the add-on's part promises " + std::to_string(length) + " bytes, the file holds " +
                               std::to_string(left - sizeof partHeader));
    // Bounds the length before a buffer of that size is made.
    if (length == 0 || length > addOnPartCapacity()) return fail(error, "corrupt: impossible length of the add-on's part");
    std::vector<uint8_t> packed(length);
    if (!readAll(file, packed.data(), length)) return fail(error, "cannot read the add-on's part");
    if (readLe32(partHeader + 4) != PayloadChecksum(packed.data(), length))
        return fail(error, "corrupt: the add-on's part fails its checksum");
    std::vector<uint8_t> expanded;
    if (!expandPart(packed, keyWord, moxstate::kBlockSize, expanded))
        return fail(error, "corrupt: the add-on's part does not expand to one add-on state");
    if (!moxstate::CheckBlock(expanded.data(), expanded.size(), identity, error)) return false;
    block = std::move(expanded);
    return true;
}

// Versions 256 and 257, read as they always were: the payload's rolling
// checksum (0 in version 256 files written before checksums: no check).
bool readRollingVersions(std::FILE* file, uint64_t fileLength, const uint8_t* header, std::vector<uint8_t>& record,
                         std::vector<uint8_t>* addOn, uint32_t keyWord, uint32_t identity, std::string& error)
{
    const bool withAddOn = readLe32(header + kVersionOffset) == kVersionWithAddOn;
    const uint32_t length = readLe32(header + kPayloadLengthOffset);
    const uint64_t afterPayload = fileLength - kHeaderSize;
    // Version 256 ends with its payload, while 257 has the add-on's part after it. With a promised
    // 1000 bytes and 1200 in the file after the header, 256 is refused and 257 leaves 200 for
    // readAddOnPart.
    if (withAddOn ? afterPayload < length : afterPayload != length)
        return fail(error, "wrong length: the header promises " + std::to_string(length) +
                               " payload bytes, the file holds " + std::to_string(afterPayload));
    // Compared before deciphering: another word would yield noise, and the user would be told of
    // corruption instead of the wrong game.
    if (scrambleKeyWord(readLe32(header + kKeyWordOffset)) != keyWord)
        return fail(error, "the state belongs to another game (it was saved with another cartridge's key)");
    // The writer never produces more than one record's worth of payload.
    if (length == 0 || length > kRecordSize) return fail(error, "corrupt: impossible payload length");
    // Refused rather than dropped, so that a state is not loaded with its add-on's half missing.
    if (withAddOn && addOn == nullptr) return fail(error, "the state holds the add-on's part, which is not taken here");

    std::vector<uint8_t> payload(length);
    if (!readAll(file, payload.data(), length)) return fail(error, "cannot read the payload");
    const uint32_t checksum = readLe32(header + kChecksumOffset);
    // In version 257 a stored 0 gets no exemption and must match like any other value.
    if ((checksum != 0 || withAddOn) && checksum != PayloadChecksum(payload.data(), length))
        return fail(error, "corrupt: the payload fails its checksum");
    if (!expandRecord(payload, keyWord, identity, record, error)) return false;
    std::vector<uint8_t> block;
    if (withAddOn && !readAddOnPart(file, afterPayload - length, keyWord, identity, block, error)) return false;
    // An empty vector tells the caller that the file had no add-on's part.
    if (addOn != nullptr) *addOn = std::move(block);
    return true;
}

// What readWithParts needs to know of a tagged part: its tag, its expanded size, its name in
// messages and the test its block must pass.
struct PartKind
{
    const uint8_t* tag;
    size_t size;
    const char* what;
    // Gets the block, its size and the game's identity, and is expected to give its own reason
    // when it returns false.
    bool (*check)(const uint8_t*, size_t, uint32_t, std::string&);
};

// Version 258: the whole file under its CRC-32C, then the record's payload
// and the tagged parts.
bool readWithParts(std::FILE* file, uint64_t fileLength, const uint8_t* header, std::vector<uint8_t>& record,
                   std::vector<uint8_t>* addOn, std::vector<uint8_t>* sound, uint32_t keyWord, uint32_t identity,
                   std::string& error)
{
    const uint32_t length = readLe32(header + kPayloadLengthOffset);
    const uint64_t afterPayload = fileLength - kHeaderSize;
    // Only a lower limit here, since tagged parts may follow the payload; the loop below accounts
    // for the rest.
    if (afterPayload < length)
        return fail(error, "wrong length: the header promises " + std::to_string(length) +
                               " payload bytes, the file holds " + std::to_string(afterPayload));
    if (scrambleKeyWord(readLe32(header + kKeyWordOffset)) != keyWord)
        return fail(error, "the state belongs to another game (it was saved with another cartridge's key)");
    if (length == 0 || length > kRecordSize) return fail(error, "corrupt: impossible payload length");
    // Checked before the whole file is taken into memory.
    if (fileLength > kMaxFileSize) return fail(error, "corrupt: larger than any state file");
    std::vector<uint8_t> whole(static_cast<size_t>(fileLength));
    // The stream is already past the header, so those bytes come from the caller's copy and the
    // read goes on behind them.
    std::memcpy(whole.data(), header, kHeaderSize);
    if (!readAll(file, whole.data() + kHeaderSize, whole.size() - kHeaderSize)) return fail(error, "cannot read the state file");
    // Comes before any part is looked at, so damaged tags and lengths are reported as a failed
    // checksum.
    if (readLe32(header + kChecksumOffset) != FileChecksum(whole.data(), whole.size()))
        return fail(error, "corrupt: the state file fails its checksum");

    // The record first: a state of another game says so, whatever its parts.
    std::vector<uint8_t> payload(whole.begin() + kHeaderSize, whole.begin() + kHeaderSize + length);
    if (!expandRecord(payload, keyWord, identity, record, error)) return false;
    // The position here is also the index into `blocks` and `found`. A further kind of part needs
    // an entry here, larger arrays and a higher bound in the tag search.
    const PartKind kinds[] = {{kAddOnTag, moxstate::kBlockSize, "the add-on's part", moxstate::CheckBlock},
                              {kSoundTag, soundstate::kBlockSize, "the sound's part", soundstate::CheckBlock}};
    std::vector<uint8_t> blocks[2];
    bool found[2] = {false, false};
    // With a payload of 1000 bytes the first part stands at kHeaderSize + 1000, and one packed
    // into 200 moves `at` on by kPartHeaderSize + 200. No part may reach past the end, so the loop
    // stops exactly there; a file without parts skips it and leaves both blocks empty.
    for (size_t at = kHeaderSize + length; at < whole.size();)
    {
        // Guarantees a full part header, and so keeps `left` below from wrapping.
        if (whole.size() - at < kPartHeaderSize) return fail(error, "corrupt: a part of the state file is cut short");
        const uint8_t* partHeader = whole.data() + at;
        const uint32_t partLength = readLe32(partHeader + 4);
        const size_t left = whole.size() - at - kPartHeaderSize;
        size_t kind = 0;
        while (kind < 2 && std::memcmp(partHeader, kinds[kind].tag, 4) != 0) ++kind;
        // An unknown part refuses the file instead of being skipped, so nothing the writer saved
        // is lost silently.
        if (kind == 2) return fail(error, "corrupt: the state file holds a part this version does not know");
        const PartKind& k = kinds[kind];
        // Must precede the copy into `packed`, which would otherwise run past the end of `whole`.
        if (partLength > left)
            return fail(error, "wrong length: " + std::string(k.what) + " promises " + std::to_string(partLength) +
                                   " bytes, the file holds " + std::to_string(left));
        // Otherwise the second part would quietly replace the first.
        if (found[kind]) return fail(error, std::string("corrupt: ") + k.what + " comes twice");
        // The same bound that Write gives packPart as room for this part.
        if (partLength == 0 || partLength > LzssWorstCase(static_cast<uint32_t>(k.size)))
            return fail(error, std::string("corrupt: impossible length of ") + k.what);
        std::vector<uint8_t> packed(partHeader + kPartHeaderSize, partHeader + kPartHeaderSize + partLength);
        if (!expandPart(packed, keyWord, k.size, blocks[kind]))
            return fail(error, std::string("corrupt: ") + k.what + " does not expand to its state");
        if (!k.check(blocks[kind].data(), blocks[kind].size(), identity, error)) return false;
        found[kind] = true;
        at += kPartHeaderSize + partLength;
    }
    // Unlike the add-on's part, a sound part that the caller does not take is no error: it is
    // checked and then dropped.
    if (found[0] && addOn == nullptr) return fail(error, "the state holds the add-on's part, which is not taken here");
    if (addOn != nullptr) *addOn = std::move(blocks[0]);
    if (sound != nullptr) *sound = std::move(blocks[1]);
    return true;
}

} // namespace

// `record` must have room for kRecordSize bytes. After a failure the caller's record and vectors
// are as they were; after success an empty vector means that the file lacks that part. A null
// `addOn` refuses a file with an add-on's part, a null `sound` does not.
bool Read(const char* path, uint8_t* record, std::vector<uint8_t>* addOn, std::vector<uint8_t>* sound, uint32_t keyWord,
          uint32_t identity, std::string& error)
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
    // Settled before the other fields are used, because the version decides what the checksum
    // covers and what may follow the payload.
    if (version != kVersion && version != kVersionWithAddOn && version != kVersionWithParts)
        return fail(error, "corrupt: the state file is of version " + std::to_string(version) +
                               ", which this version cannot load");
    // The readers fill these locals, which keeps a failure half-way from reaching the caller's
    // state.
    std::vector<uint8_t> expanded, block, soundBlock;
    const bool read = version == kVersionWithParts
                          ? readWithParts(file.get(), fileLength, header, expanded, addOn ? &block : nullptr, &soundBlock,
                                          keyWord, identity, error)
                          : readRollingVersions(file.get(), fileLength, header, expanded, addOn ? &block : nullptr, keyWord,
                                                identity, error);
    if (!read) return false;
    // expandPart has made sure that `expanded` is exactly this long.
    std::memcpy(record, expanded.data(), kRecordSize);
    if (addOn != nullptr) *addOn = std::move(block);
    if (sound != nullptr) *sound = std::move(soundBlock);
    return true;
}

// A quick look at the first four bytes only: true does not mean that Read will accept the file. A
// missing, refused or shorter file gives false, without a reason.
bool HasSignature(const char* path)
{
    if (path == nullptr) return false;
    uint64_t length = 0;
    std::string error;
    const File file = OpenRegularFile(path, length, error);
    uint8_t head[4];
    return file && readAll(file.get(), head, sizeof head) && std::memcmp(head, kSignature, sizeof head) == 0;
}

// `image` must have room for kOldSaveSize bytes and is written only on success.
bool ReadOldSave(const char* path, uint32_t word, uint32_t romLength, uint8_t* image, std::string& error)
{
    if (image == nullptr) return fail(error, "no destination given");
    File file(nullptr, &std::fclose);
    uint64_t length = 0;
    if (!openRegular(path, file, length, error)) return false;
    // This format has no header, so the exact size is the first thing to tell it by.
    if (length != consolestate::kOldSaveSize)
        return fail(error, "not a state file: " + std::to_string(length) +
                               " bytes, with neither a state file's signature nor an older save's " +
                               std::to_string(consolestate::kOldSaveSize) + " bytes");
    std::vector<uint8_t> data(consolestate::kOldSaveSize);
    if (!readAll(file.get(), data.data(), data.size())) return fail(error, "cannot read the older save");
    // A `word` of 0 means that the save is not enciphered and is taken as it stands.
    if (word != 0) Keystream(word).apply(data.data(), data.size());
    // Any file of that size would do otherwise: random bytes must not run as a console's state.
    std::string why;
    // Tested after deciphering, since the marks are looked for in the plain bytes.
    if (!consolestate::OldSaveHasMarks(data.data(), romLength, why))
        return fail(error, "not a state: it has an older save's size but not its marks (" + why + ")");
    std::memcpy(image, data.data(), data.size());
    return true;
}

} // namespace statefile

// Keeps the reason for the caller even when `quiet_` holds back the printed line, and returns
// false so that callers can pass it straight on.
bool CLoader::refuseState(const char* what, const char* path, const std::string& reason)
{
    stateError_ = reason;
    if (!quiet_) std::fprintf(stderr, "CLoader: %s (%s): %s\n", what, path ? path : "no path", reason.c_str());
    return false;
}

bool CLoader::WriteStateFile(const char* path, const uint8_t* record, const uint8_t* addOn, const uint8_t* sound)
{
    std::string error;
    if (!statefile::Write(path, record, addOn, sound, keyWord_, region_, error))
    {
        // Taken before refuseState, whose copying and printing may change errno.
        stateErrno_ = errno;
        return refuseState("state not saved", path, error);
    }
    // Success clears both, so an old reason is not mistaken for a new one.
    stateError_.clear();
    stateErrno_ = 0;
    return true;
}

// Sets only `stateError_`; `stateErrno_` still speaks of the last write.
bool CLoader::ReadStateFile(const char* path, uint8_t* record, std::vector<uint8_t>* addOn, std::vector<uint8_t>* sound)
{
    std::string error;
    if (!statefile::Read(path, record, addOn, sound, keyWord_, identity_, error))
        return refuseState("state file refused", path, error);
    stateError_.clear();
    return true;
}

// Uses the `word` it is given, not `keyWord_`, so the caller decides whether and how the save is
// deciphered.
bool CLoader::ReadOldSaveFile(const char* path, uint32_t word)
{
    auto image = std::make_unique<uint8_t[]>(consolestate::kOldSaveSize);
    std::string error;
    if (!statefile::ReadOldSave(path, word, romLength_, image.get(), error))
        return refuseState("older save refused", path, error);
    // Replaced only once the new image has passed, so a refused file leaves the older save loaded
    // before it.
    oldSave_ = std::move(image);
    stateError_.clear();
    return true;
}
