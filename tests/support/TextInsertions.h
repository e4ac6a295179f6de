#pragma once
// Texts put into a larger text after given anchors: the tests' additions to
// the app's player-data description (a probe's script and object). Header
// only.
#include <string>
#include <utility>

namespace testsupport
{
// Inserts each pair's second text right after the first place its first text
// occurs, in order. False, with the anchor in `missing`, at the first anchor
// the text lacks (the pairs before it are inserted).
template <class Pairs> bool insertAfterAnchors(std::string& text, const Pairs& insertions, std::string& missing)
{
    for (const auto& [after, added] : insertions)
    {
        const std::string anchor(after);
        const size_t at = text.find(anchor);
        if (at == std::string::npos)
        {
            missing = anchor;
            return false;
        }
        text.insert(at + anchor.size(), added);
    }
    return true;
}
} // namespace testsupport
