#pragma once
// State files as the earlier versions wrote them, byte for byte: version 256
// (the record alone, with the payload's rolling checksum, or 0 as files
// written before checksums carry) and version 257 (the add-on's part after
// the payload, its length and rolling checksum, then the block). Today's
// writer makes version 258 only; these are the files people still have.
// Tests link utils.
#include <cstdint>
#include <vector>

#include "sarnix/sarnixMoxState.h"
#include "sarnix/sarnixState.h"
#include "utils/CipherSettings.h"
#include "utils/Keystream.h"
#include "utils/Lzss.h"
#include "utils/StateFile.h"

namespace testsupport
{
namespace earlier
{
inline void PutLe32(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) d[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Compressed and enciphered as every part is; empty when it does not compress.
inline std::vector<uint8_t> Packed(const uint8_t* data, uint32_t length, uint32_t capacity, uint32_t keyWord)
{
    std::vector<uint8_t> out(capacity);
    const uint32_t packed = LzssEncode(data, out.data(), length, capacity, 0);
    out.resize(packed);
    Keystream(keyWord).apply(out.data(), out.size());
    return out;
}
} // namespace earlier

// A file of version 256, or of version 257 when `addOn` is given; `checksum`
// false writes the 0 of files made before checksums (version 256 only).
inline std::vector<uint8_t> EarlierStateFile(const uint8_t* record, const uint8_t* addOn, uint32_t keyWord, int32_t region,
                                             bool checksum = true)
{
    using namespace earlier;
    constexpr uint32_t kRecord = uint32_t(consolestate::kRecordSize);
    const std::vector<uint8_t> payload = Packed(record, kRecord, kRecord, keyWord);
    std::vector<uint8_t> file(statefile::kHeaderSize);
    std::copy(std::begin(statefile::kSignature), std::end(statefile::kSignature), file.begin());
    PutLe32(file, statefile::kChecksumOffset, checksum ? statefile::PayloadChecksum(payload.data(), payload.size()) : 0);
    uint32_t scrambled = 0;
    for (int i = 0; i < 4; ++i) scrambled |= uint32_t(uint8_t(keyWord >> (8 * i)) ^ cipher::kStateFileKeyByte) << (8 * i);
    PutLe32(file, statefile::kKeyWordOffset, scrambled);
    PutLe32(file, statefile::kPayloadLengthOffset, uint32_t(payload.size()));
    const uint32_t frames = uint32_t(record[consolestate::kFrameCounterOffset]) | uint32_t(record[consolestate::kFrameCounterOffset + 1]) << 8 |
                            uint32_t(record[consolestate::kFrameCounterOffset + 2]) << 16 |
                            uint32_t(record[consolestate::kFrameCounterOffset + 3]) << 24;
    PutLe32(file, statefile::kPlayTimeOffset, frames / (region == 2 ? 50u : 60u));
    PutLe32(file, statefile::kVersionOffset, addOn != nullptr ? statefile::kVersionWithAddOn : statefile::kVersion);
    file.insert(file.end(), payload.begin(), payload.end());
    if (addOn != nullptr)
    {
        constexpr uint32_t kBlock = uint32_t(moxstate::kBlockSize);
        const std::vector<uint8_t> part = Packed(addOn, kBlock, LzssWorstCase(kBlock), keyWord);
        std::vector<uint8_t> partHeader(statefile::kAddOnPartHeaderSize);
        PutLe32(partHeader, 0, uint32_t(part.size()));
        PutLe32(partHeader, 4, statefile::PayloadChecksum(part.data(), part.size()));
        file.insert(file.end(), partHeader.begin(), partHeader.end());
        file.insert(file.end(), part.begin(), part.end());
    }
    return file;
}
} // namespace testsupport
