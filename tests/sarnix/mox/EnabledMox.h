#pragma once
// The add-on alone on a cartridge image, enabled with its video given to the
// SH-2s: the machine the processor-level tests run their programs on.
#include <memory>
#include <vector>

#include "sarnix/sarnixMox.h"

namespace moxtest
{

inline bool noBlank()
{
    return false;
}

inline std::unique_ptr<SuperMox> enabledMox(std::vector<uint8_t>& rom)
{
    auto mox = std::make_unique<SuperMox>();
    SuperMox::init(mox.get(), rom.data(), true, 44100);
    VdpMox::init(&mox->vdp, noBlank, noBlank);
    SuperMox::reset(mox.get());
    SuperMox::write16From68k(mox.get(), 0x00, 0x8001); // enabled, video to the SH-2s
    return mox;
}

} // namespace moxtest
