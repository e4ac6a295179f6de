#pragma once
// Turns the cartridge blob into the ROM image the console runs. The state-file
// half of the loader (state files and older saves) lives here too once written.
#include <cstdint>
#include <string>

class CLoader
{
public:
    CLoader() = default;

    // Header region of the last loaded cartridge: 1 domestic NTSC, 2 PAL, other
    // values overseas NTSC; 3 until a cartridge has loaded.
    int32_t GetRegion() const { return region_; }
    uint32_t GetKeyWord() const { return keyWord_; }
    const std::string& GetGameName() const { return gameName_; }
    int32_t GetHeaderValueA() const { return valueA_; }
    int32_t GetHeaderValueB() const { return valueB_; }
    int32_t GetHeaderValueC() const { return valueC_; }
    // Why the last loadGame returned 0 (empty after a success).
    const std::string& GetLastError() const { return lastError_; }

private:
    friend uint32_t loadGame(CLoader* loader, const uint8_t* blob, uint32_t blobLength, uint8_t* destination,
                             uint32_t capacity, int enciphered, int byteOrder);
    uint32_t refuse(const std::string& reason);

    int32_t region_ = 3;
    int32_t valueA_ = 0;
    int32_t valueB_ = 0;
    int32_t valueC_ = 0;
    uint32_t keyWord_ = 0;
    std::string gameName_;
    std::string lastError_;
};

// Deciphers and expands a cartridge blob into `destination` (cleared first) and
// returns the expanded length. A blob that is too short, too long, truncated,
// enciphered with another key or otherwise inconsistent is refused: the result
// is 0, the reason is logged and kept in the loader. Null pointers and a zero
// capacity are programming errors (assertion).
uint32_t loadGame(CLoader* loader, const uint8_t* blob, uint32_t blobLength, uint8_t* destination,
                  uint32_t capacity, int enciphered, int byteOrder);
