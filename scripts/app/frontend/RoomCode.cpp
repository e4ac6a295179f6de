/*
 * Turns a number into code text by repeated division and back by multiplying up, so the two are
 * inverses.
 */
#include "scripts/app/frontend/RoomCode.h"

namespace Kavrim
{
std::u16string EncodeRoomCode(uint32_t value)
{
    const uint32_t base = uint32_t(kRoomCodeAlphabet.size());
    char16_t buffer[32];
    size_t at = sizeof buffer / sizeof buffer[0];
    // Fills from the end, lowest digit first: 46 stores A, then 1, giving 1A.
    do
    {
        buffer[--at] = char16_t(kRoomCodeAlphabet[value % base]);
        value /= base;
    } while (value != 0);
    return std::u16string(buffer + at, buffer + sizeof buffer / sizeof buffer[0]);
}

uint32_t DecodeRoomCode(std::u16string_view code)
{
    if (code.empty()) return 0;
    uint64_t value = 0;
    for (char16_t c : code)
    {
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
        // Range test precedes narrowing: U+0130 cut to char could match 0.
        const size_t index = c < 128 ? kRoomCodeAlphabet.find(char(c)) : std::string_view::npos;
        if (index == std::string_view::npos) return 0;
        value = value * kRoomCodeAlphabet.size() + index;
        // Checked at each symbol, before the 64-bit value can overflow.
        if (value > UINT32_MAX) return 0;
    }
    return uint32_t(value);
}
} // namespace Kavrim
