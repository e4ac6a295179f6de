#pragma once
// What a ROM image's own headers say, read the way the console and the add-on
// read them (the image in 68000 byte order). Every reader takes the bytes
// available and never looks past them.
#include <cstddef>
#include <cstdint>
#include <string>

// The console's header at 0x100: system name (16 bytes), then the domestic
// and overseas game names (48 bytes each).
inline constexpr uint32_t kSystemNameOffset = 0x100;
inline constexpr uint32_t kSystemNameSize = 16;
inline constexpr uint32_t kDomesticNameOffset = 0x120;
inline constexpr uint32_t kOverseasNameOffset = 0x150;
inline constexpr uint32_t kHeaderNameSize = 48;
// A system name that begins so marks a cartridge made for the add-on.
inline constexpr const char* kAddOnSystemName = "DRAVONA MOX";
// The console's header's ROM end: the address of the program's last byte, as
// the header states it (the add-on's checksum handshake reads it).
inline constexpr uint32_t kRomEndOffset = 0x1A4;
// The add-on's header, read by its boot programs; the 68000's start-up code follows it.
inline constexpr uint32_t kAddOnHeaderOffset = 0x3C0;
inline constexpr uint32_t kAddOnHeaderEnd = 0x3F0;
// The identification long the add-on answers at 0xA130EC, which the start-up
// code of every cartridge made for it compares before switching it on.
inline constexpr uint32_t kAddOnIdentification = 0x4D415253;

// True when a raw image can start the 68000: it holds the whole vector table
// (256 bytes) and its reset vector points to an even address inside the
// image, past the vector table and the console's header (0x200 on).
// Otherwise false with the reason. The header's ROM end is never a reason:
// the console does not read it, and real headers state more (or less) than
// their image holds.
bool CheckRawImage(const uint8_t* rom, size_t size, std::string& reason);

// The one check of a cartridge's image, whoever loads or packs it:
// CheckRawImage and, for an image made for the add-on (MadeForAddOn),
// CheckAddOnHeader. False with the reason as a clause that follows the file's
// name ("not a cartridge: its reset vector ...", "its header names the
// add-on, but ...").
bool CheckCartridgeImage(const uint8_t* rom, size_t size, std::string& reason);

// True when the console's header names the add-on as the system.
bool NamesAddOn(const uint8_t* rom, size_t size);

// True when the image is laid out as the add-on's cartridges are, whatever
// its system name says: its start-up code at 0x3F0, right after the add-on's
// header, compares the add-on's identification (kAddOnIdentification) within
// its first 2 KiB.
bool LaidOutForAddOn(const uint8_t* rom, size_t size);

// A cartridge made for the add-on: NamesAddOn or LaidOutForAddOn. The one
// answer to "is this an add-on game": the cartridge check, the console's
// start (ConsoleInitParams::addOnGame) and through it every state of the
// game (files, the app's slots, rewind, link and online play) follow it.
bool MadeForAddOn(const uint8_t* rom, size_t size);

// The add-on's boot programs' rules for its header (`rom` holds at least the
// first `size` bytes of the image): a program of non-zero length at even
// offsets that fits the 4 MiB ROM window and the add-on's 256 KiB SDRAM, both
// entries even addresses in ROM or SDRAM, and, when the header's checksum word
// (0x18E) is set, a ROM end (0x1A4) between 0x200 and the end of the window.
// False with the reason the boot program would give no "M_OK" for; `checksum`
// (when given) tells a checksum-range refusal from one of the program's fields.
bool CheckAddOnHeader(const uint8_t* rom, size_t size, std::string& reason, bool* checksum = nullptr);

// The game's name from the console's header: the overseas name, else the
// domestic one, with blanks trimmed and runs of blanks made one; empty when
// neither holds printable ASCII only.
std::string HeaderGameName(const uint8_t* rom, size_t size);

// The console's header's region field: letters naming the consoles the game
// is for (J domestic, U overseas, E the 50 Hz PAL ones), or in newer headers
// one hexadecimal digit of them (bit 0 domestic, bit 2 overseas, bits 1 and 3
// the PAL ones); blanks pad it.
inline constexpr uint32_t kRegionFieldOffset = 0x1F0;
inline constexpr uint32_t kRegionFieldSize = 16;

// The region a raw image runs in, as a blob header states it (CartridgeBlob.h:
// blob::kRegionDomestic, blob::kRegionPal, blob::kRegionOverseas): the console its header's
// region field names when it names one only; otherwise (several, none, or a
// field that cannot be read) the overseas NTSC console.
int32_t HeaderRegion(const uint8_t* rom, size_t size);
