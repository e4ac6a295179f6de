#pragma once
// Waits for a condition that another process brings about by writing files
// (a player's output, a picture it was asked for): the wait wakes on each
// write to, or file made or renamed in, the folders of the watched paths, so a
// test answers a line in the frame it was printed rather than at the next tick
// of a poll. A failure guard, never a measure of time.
#include <functional>
#include <string>
#include <vector>

namespace testsupport
{

// True once `done` holds, false when `seconds` passed first. `done` is asked
// at once and after each change of a watched folder (and at least every tenth
// of a second, should a folder be replaced or the watch not be had).
bool waitForFiles(const std::vector<std::string>& paths, const std::function<bool()>& done, double seconds);

} // namespace testsupport
