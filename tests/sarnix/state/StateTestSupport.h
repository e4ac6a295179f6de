#pragma once
// For the state-record tests: the record of a console, the hash of what a
// frame produced, and the cartridges a saved state must resume on.
#include <cstdint>
#include <string>
#include <vector>

#include "sarnix/sarnix.h"
#include "sarnix/sarnixState.h"
#include "tests/support/CartridgeConsole.h"
#include "tests/support/Hashes.h"
#include "tests/support/Player.h"

namespace statetest
{

using testsupport::CartridgeConsole;

using testsupport::fnv1a;

// Picture and samples of the frame just run.
inline uint64_t frameHash(const CartridgeConsole& c)
{
    const uint64_t h = fnv1a(c.console->getFrameBuffer(), sizeof(uint32_t) * kFramePixels);
    return fnv1a(c.sound.data(), sizeof(int16_t) * 2 * static_cast<size_t>(c.console->sound.samplesPerFrame),
                 h);
}

inline std::vector<uint8_t> capture(SarnixConsole& console)
{
    std::vector<uint8_t> record(consolestate::kRecordSize);
    console.getState(record.data());
    return record;
}

inline std::string cartridgePath(const std::string& name)
{
    return name == "demo" ? testsupport::builtCartridge("demo", "demo")
                          : testsupport::builtCartridge("video", name);
}

inline const std::vector<std::string>& resumeCartridges()
{
    static const std::vector<std::string> names = {
        "demo",      "video_planes",     "video_columns", "video_sprites", "video_window",
        "video_dma", "video_interrupts", "video_cols32",  "video_shadow",  "video_eeprom"};
    return names;
}

} // namespace statetest
