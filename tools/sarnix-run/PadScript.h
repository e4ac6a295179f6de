#pragma once
// Scripted pad input for the headless player. One event per line:
//     <frame> <pad> <buttons>
// From frame <frame> (0 = before the first frame) pad <pad> (1 or 2) holds
// exactly <buttons>: names joined by '+' (A B C X Y Z START MODE UP DOWN LEFT
// RIGHT, any case) or '-' for none. '#' starts a comment; blank lines are
// skipped. Events must not go back in time.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

using PadRecord = std::array<uint8_t, 12>;

struct PadEvent
{
    int64_t frame;
    int pad; // 1 or 2
    PadRecord record;
};

// Parses a script; on failure returns false with "line N: reason" in `error`.
bool ParsePadScript(const std::string& text, std::vector<PadEvent>& events, std::string& error);
