#pragma once
// Turns the cartridge blob into the ROM image the console runs, and reads and
// writes the state files of that cartridge and older saves (utils/StateFile).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CLoader
{
public:
    CLoader() = default;

    // Header region of the last loaded cartridge: 1 domestic NTSC, 2 PAL, other
    // values overseas NTSC; 3 until a cartridge has loaded.
    int32_t GetRegion() const { return region_; }
    uint32_t GetKeyWord() const { return keyWord_; }
    // The loaded game's identity (GameIdentity.h; 0 until a cartridge has
    // loaded) and its image's length in bytes.
    uint32_t GetGameIdentity() const { return identity_; }
    uint32_t GetRomLength() const { return romLength_; }
    const std::string& GetGameName() const { return gameName_; }
    int32_t GetHeaderValueA() const { return valueA_; }
    int32_t GetHeaderValueB() const { return valueB_; }
    int32_t GetHeaderValueC() const { return valueC_; }
    // Why the last loadGame returned 0 (empty after a success).
    const std::string& GetLastError() const { return lastError_; }
    // A quiet loader keeps its refusals, of cartridges and of states, to
    // itself (for callers that word them); so does the host that owns it.
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    bool IsQuiet() const { return quiet_; }

    // State files carry the loaded cartridge's key word and load only with it;
    // a record that names another game (GameIdentity.h) is refused too. An
    // older save must have the marks of a console's state. Failures return
    // false with the reason logged and kept in GetStateError, a clause a
    // person can be shown ("the state belongs to another game ...").
    // `addOn`, `sound`: the add-on's and the sound generators' blocks beside
    // the record, written or read back (statefile::Write and Read say how).
    bool WriteStateFile(const char* path, const uint8_t* record, const uint8_t* addOn = nullptr, const uint8_t* sound = nullptr);
    bool ReadStateFile(const char* path, uint8_t* record, std::vector<uint8_t>* addOn = nullptr,
                       std::vector<uint8_t>* sound = nullptr);
    // Keeps the image (GetOldSave) only when the read succeeds.
    bool ReadOldSaveFile(const char* path, uint32_t word);
    const uint8_t* GetOldSave() const { return oldSave_.get(); }
    const std::string& GetStateError() const { return stateError_; }
    // The system's error number of the last failed state write (0: none, or a refusal of the loader's own).
    int GetStateErrno() const { return stateErrno_; }

private:
    friend uint32_t loadGame(CLoader* loader, const uint8_t* blob, uint32_t blobLength, uint8_t* destination,
                             uint32_t capacity, int enciphered, int byteOrder);
    friend uint32_t loadRawGame(CLoader* loader, const uint8_t* rom, uint32_t romLength, uint8_t* destination,
                                uint32_t capacity, int32_t region, const char* name);
    // Before any load: the header values reset, region 3, the buffer cleared.
    void startLoad(uint8_t* destination, uint32_t capacity);
    uint32_t refuse(const std::string& reason);
    bool refuseState(const char* what, const char* path, const std::string& reason);

    int32_t region_ = 3;
    int32_t valueA_ = 0;
    int32_t valueB_ = 0;
    int32_t valueC_ = 0;
    uint32_t keyWord_ = 0;
    uint32_t identity_ = 0;
    uint32_t romLength_ = 0;
    std::string gameName_;
    std::string lastError_;
    std::unique_ptr<uint8_t[]> oldSave_;
    std::string stateError_;
    int stateErrno_ = 0;
    bool quiet_ = false;
};

// Deciphers and expands a cartridge blob into `destination` (cleared first) and
// returns the expanded length. A blob that is too short, too long, truncated,
// enciphered with another key or otherwise inconsistent is refused: the result
// is 0, the reason is logged and kept in the loader. Null pointers and a zero
// capacity are programming errors (assertion).
uint32_t loadGame(CLoader* loader, const uint8_t* blob, uint32_t blobLength, uint8_t* destination,
                  uint32_t capacity, int enciphered, int byteOrder);

// Takes a raw ROM image (68000 byte order) as loadGame takes the blob packed
// from it, without the compression round trip: the image goes into
// `destination` (cleared first) as 16-bit words in host order, and the loader
// keeps what that blob's header would have given it: `region` (1 domestic, 2
// PAL, other overseas), the packer's default key word, `name` (null: the name
// in the console's header, cut to 47 bytes) and the image's identity. An empty image, one
// larger than `capacity` or a name of 48 bytes or more is refused: 0, the
// reason kept. The image's own checks (CheckCartridgeImage) are the caller's,
// as they are after loadGame. Null pointers and a zero capacity are
// programming errors (assertion).
uint32_t loadRawGame(CLoader* loader, const uint8_t* rom, uint32_t romLength, uint8_t* destination, uint32_t capacity,
                     int32_t region, const char* name);
