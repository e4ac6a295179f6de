#include "utils/CartridgeHeader.h"

#include <cstdio>
#include <cstring>

#include "utils/CartridgeBlob.h"

namespace
{
constexpr uint32_t kVectorTableSize = 0x100;
constexpr uint32_t kRomWindow = 0x400000;
constexpr uint32_t kSdramSize = 0x40000;
constexpr uint32_t kChecksumWordOffset = 0x18E;
// How far past the add-on's start the start-up code is searched for the identification compare.
constexpr uint32_t kStartUpCodeSearch = 0x800;
constexpr uint32_t kChecksumStart = 0x200;
// The vector table and the console's header end here; the 68000's code starts no earlier.
constexpr uint32_t kCodeStart = 0x200;

uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

std::string Hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// An entry the boot program jumps to: even, in ROM (0x02 or 0x22) or SDRAM (0x06 or 0x26).
bool EntryOk(uint32_t entry)
{
    const uint32_t area = (entry >> 24) & 0xDF;
    return (entry & 1) == 0 && (area == 0x02 || area == 0x06);
}

std::string NameField(const uint8_t* field)
{
    std::string name;
    bool blank = false;
    for (uint32_t i = 0; i < kHeaderNameSize && field[i] != 0; ++i)
    {
        const uint8_t c = field[i];
        if (c < 0x20 || c > 0x7E) return {};
        if (c == ' ')
        {
            blank = !name.empty();
            continue;
        }
        if (blank) name += ' ';
        blank = false;
        name += char(c);
    }
    return name;
}
} // namespace

bool CheckRawImage(const uint8_t* rom, size_t size, std::string& reason)
{
    if (size < kVectorTableSize)
    {
        reason = "it is too short to hold the 68000's vector table (" + std::to_string(size) + " of 256 bytes)";
        return false;
    }
    const uint32_t start = Be32(rom + 4);
    const char* where = (start & 1) ? "to an odd address" : start >= size ? "outside the image" : start < kCodeStart ? "into the vector table or the header" : nullptr;
    if (where != nullptr)
    {
        reason = "its reset vector (" + Hex(start) + ") points " + where;
        return false;
    }
    // The header's ROM end is not looked at: the console never reads it, and
    // real headers state a size of their own choosing (the window's end, a
    // rounded end past the image, 0), so an image shorter than its stated end
    // plays as the console plays it.
    return true;
}

bool CheckCartridgeImage(const uint8_t* rom, size_t size, std::string& reason)
{
    std::string why;
    if (!CheckRawImage(rom, size, why))
    {
        reason = "not a cartridge: " + why;
        return false;
    }
    if (MadeForAddOn(rom, size) && !CheckAddOnHeader(rom, size, why))
    {
        reason = std::string(NamesAddOn(rom, size) ? "its header names the add-on" : "it is laid out for the add-on") + ", but " + why;
        return false;
    }
    return true;
}

bool NamesAddOn(const uint8_t* rom, size_t size)
{
    const size_t length = std::strlen(kAddOnSystemName);
    return size >= kSystemNameOffset + kSystemNameSize && std::memcmp(rom + kSystemNameOffset, kAddOnSystemName, length) == 0;
}

bool LaidOutForAddOn(const uint8_t* rom, size_t size)
{
    if (size < kAddOnHeaderEnd + 4 || Be32(rom + 4) != kAddOnHeaderEnd) return false;
    const size_t end = size < kAddOnHeaderEnd + kStartUpCodeSearch ? size : kAddOnHeaderEnd + kStartUpCodeSearch;
    // The long is an immediate operand: it starts on a word.
    for (size_t at = kAddOnHeaderEnd; at + 4 <= end; at += 2)
        if (Be32(rom + at) == kAddOnIdentification) return true;
    return false;
}

bool MadeForAddOn(const uint8_t* rom, size_t size)
{
    return NamesAddOn(rom, size) || LaidOutForAddOn(rom, size);
}

bool CheckAddOnHeader(const uint8_t* rom, size_t size, std::string& reason, bool* checksum)
{
    if (checksum) *checksum = false;
    if (size < kAddOnHeaderEnd)
    {
        reason = "the image ends before the add-on's header at 0x3C0";
        return false;
    }
    const uint8_t* h = rom + kAddOnHeaderOffset;
    const uint32_t source = Be32(h + 0x14);
    const uint32_t destination = Be32(h + 0x18) & (kSdramSize - 1);
    // Rounded up to whole words as the boot program does, in 64 bits: a
    // length of 0xFFFFFFFF must not wrap round to none.
    const uint64_t length = (uint64_t{Be32(h + 0x1C)} + 1) & ~uint64_t{1};
    const uint32_t masterEntry = Be32(h + 0x20), slaveEntry = Be32(h + 0x24);
    if (length == 0)
        reason = "the add-on's header names no program (length 0)";
    else if (((source | destination) & 1) != 0)
        reason = "the add-on's program has an odd offset (" + Hex(source) + " in ROM, " + Hex(destination) + " in its memory)";
    else if (length > kRomWindow || source > kRomWindow - length)
        reason = "the add-on's program (" + Hex(length) + " bytes at " + Hex(source) + ") lies outside the ROM";
    else if (length > kSdramSize || destination > kSdramSize - length)
        reason = "the add-on's program (" + Hex(length) + " bytes at " + Hex(destination) + ") does not fit its 256 KiB memory";
    else if (!EntryOk(masterEntry))
        reason = "the add-on's master entry (" + Hex(masterEntry) + ") is not an even address in ROM or its memory";
    else if (!EntryOk(slaveEntry))
        reason = "the add-on's slave entry (" + Hex(slaveEntry) + ") is not an even address in ROM or its memory";
    else
    {
        const bool sumAsked = (rom[kChecksumWordOffset] | rom[kChecksumWordOffset + 1]) != 0;
        const uint32_t romEnd = Be32(rom + kRomEndOffset);
        if (!sumAsked || (romEnd >= kChecksumStart && romEnd < kRomWindow)) return true;
        reason = "the checksum's range (ROM end " + Hex(romEnd) + " at 0x1A4) lies outside the ROM";
        if (checksum) *checksum = true;
    }
    return false;
}

std::string HeaderGameName(const uint8_t* rom, size_t size)
{
    if (size < kOverseasNameOffset + kHeaderNameSize) return {};
    std::string name = NameField(rom + kOverseasNameOffset);
    return name.empty() ? NameField(rom + kDomesticNameOffset) : name;
}

int32_t HeaderRegion(const uint8_t* rom, size_t size)
{
    if (size < kRegionFieldOffset + kRegionFieldSize) return blob::kRegionOverseas;
    constexpr unsigned kDomestic = 1, kPal = 2, kOverseas = 4;
    const char* field = reinterpret_cast<const char*>(rom + kRegionFieldOffset);
    size_t length = kRegionFieldSize;
    while (length > 0 && (field[length - 1] == ' ' || field[length - 1] == '\0')) --length;
    unsigned named = 0;
    const char one = length == 1 ? field[0] : 0;
    if (one != 'E' && ((one >= '0' && one <= '9') || (one >= 'A' && one <= 'F')))
    {
        // One digit: domestic NTSC, domestic PAL, overseas NTSC, overseas PAL.
        const unsigned digit = unsigned(one <= '9' ? one - '0' : one - 'A' + 10);
        named = (digit & 1 ? kDomestic : 0) | (digit & 10 ? kPal : 0) | (digit & 4 ? kOverseas : 0);
    }
    else
        for (size_t i = 0; i < length; ++i)
        {
            if (field[i] == 'J') named |= kDomestic;
            else if (field[i] == 'U') named |= kOverseas;
            else if (field[i] == 'E') named |= kPal;
            else if (field[i] != ' ') return blob::kRegionOverseas; // not a region field
        }
    if (named == kDomestic) return blob::kRegionDomestic;
    if (named == kPal) return blob::kRegionPal;
    return blob::kRegionOverseas;
}
