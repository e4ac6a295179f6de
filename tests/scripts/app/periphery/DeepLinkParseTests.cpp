// The deep links' parse: links come from anywhere, so every test is ordinal
// and a join code must have its own form before the manager may send it.
#include <gtest/gtest.h>

#include <string>

#include "scripts/app/menus/DeepLinkingManager.h"

namespace
{
namespace deep_link_parse_tests
{
using Kavrim::DeepLinkState;
using Kavrim::kDeepLinkJoin;
using Kavrim::kDeepLinkNone;

struct LinkCase
{
    const char16_t* link;
    DeepLinkState before;
    int32_t mode;
    const char16_t* code;
};

const DeepLinkState kFresh{kDeepLinkNone, u""};
const DeepLinkState kJoined{kDeepLinkJoin, u"AB12"};

const LinkCase kCustomCases[] = {
    {u"kavrim://join?code=QX7P", kFresh, kDeepLinkJoin, u"QX7P"},
    {u"kavrim://join?code=QX7P&from=b%20c#room", kFresh, kDeepLinkJoin, u"QX7P"},
    {u"kavrim://join/code=R2D2C3/more", kFresh, kDeepLinkJoin, u"R2D2C3"},
    {u"kavrim://join?code=ABCDEFGHIJKL", kFresh, kDeepLinkJoin, u"ABCDEFGHIJKL"},
    // The scheme marker absent or at the very start.
    {u"://join?code=QX7P", kJoined, kDeepLinkNone, u"AB12"},
    {u"kavrim:/join?code=QX7P", kJoined, kDeepLinkNone, u"AB12"},
    {u"", kJoined, kDeepLinkNone, u"AB12"},
    // The join word without its parameter, or with another one.
    {u"kavrim://join", kFresh, kDeepLinkNone, u""},
    {u"kavrim://join?name=QX7P", kJoined, kDeepLinkNone, u"AB12"},
    {u"kavrim://join?codeQX7P1", kFresh, kDeepLinkNone, u""},
    // Another first segment leaves the state as it was.
    {u"kavrim://play?code=ZZZZ", kJoined, kDeepLinkJoin, u"AB12"},
    {u"kavrim://play?code=ZZZZ", kFresh, kDeepLinkNone, u""},
    // The join word is the link's host: its case says nothing.
    {u"kavrim://JOIN?code=QX7P", kFresh, kDeepLinkJoin, u"QX7P"},
    {u"kavrim://Join?code=QX7P", kFresh, kDeepLinkJoin, u"QX7P"},
    {u"kavrim://joins?code=QX7P", kJoined, kDeepLinkJoin, u"AB12"},
    // The code read as the code fields read one: small letters and
    // full-width signs, raw or %-escaped, in their written form.
    {u"kavrim://join?code=qx7pab", kFresh, kDeepLinkJoin, u"QX7PAB"},
    {u"kavrim://join?code=\uFF31\uFF38\uFF17\uFF30", kFresh, kDeepLinkJoin, u"QX7P"},
    {u"kavrim://join?code=\uFF51x7P", kFresh, kDeepLinkJoin, u"QX7P"},
    {u"kavrim://join?code=%EF%BC%B1%EF%BC%B8%EF%BC%97%EF%BC%B0&from=mail", kFresh, kDeepLinkJoin, u"QX7P"},
    {u"kavrim://join?code=%ef%bd%91%51X7P", kFresh, kDeepLinkJoin, u"QQX7P"},
    // Codes not of the form are refused, and forget the code held before.
    {u"kavrim://join?code=QX7", kJoined, kDeepLinkNone, u""},
    {u"kavrim://join?code=ABCDEFGHIJKLM", kJoined, kDeepLinkNone, u""},
    {u"kavrim://join?code=QX7P;rm", kFresh, kDeepLinkNone, u""},
    {u"kavrim://join?code=QX7P%26", kFresh, kDeepLinkNone, u""},
    {u"kavrim://join?code=\u00C4BCD", kFresh, kDeepLinkNone, u""},
    {u"kavrim://join?code=%C3%84BCD", kFresh, kDeepLinkNone, u""},
    {u"kavrim://join?code=QX7P%2", kFresh, kDeepLinkNone, u""},
    {u"kavrim://join?code=QX7P%ZZ", kFresh, kDeepLinkNone, u""},
    {u"kavrim://join?code=%EF%BCQX7P", kFresh, kDeepLinkNone, u""},
    {u"kavrim://join?code=%E0%80%B1QX7P", kFresh, kDeepLinkNone, u""},
    {u"kavrim://join?code=QX7P%20", kFresh, kDeepLinkNone, u""},
    {u"kavrim://join?code=\uFF21B\u3000CD", kFresh, kDeepLinkNone, u""},
    {u"kavrim://join?code=&x=QX7P", kFresh, kDeepLinkNone, u""},
    {u"kavrim://join?code=", kFresh, kDeepLinkNone, u""},
};

constexpr const char16_t* kPrefix = u"app.kavrim.player.link";

const LinkCase kUniversalCases[] = {
    {u"app.kavrim.player.link/go/join?code=QX7P&y=1", kFresh, kDeepLinkJoin, u"QX7P"},
    {u"app.kavrim.player.link/go/join", kFresh, kDeepLinkNone, u""},
    {u"https://elsewhere.example/go/join?code=QX7P", kJoined, kDeepLinkNone, u"AB12"},
    {u"APP.kavrim.player.link/go/join?code=QX7P", kJoined, kDeepLinkNone, u"AB12"},
    {u"app.kavrim.player.link/go/JOIN?code=%EF%BD%91x7p", kFresh, kDeepLinkJoin, u"QX7P"},
    // Another path word leaves the state as it was.
    {u"app.kavrim.player.link/news/join?code=QX7P", kJoined, kDeepLinkJoin, u"AB12"},
    {u"app.kavrim.player.link", kJoined, kDeepLinkJoin, u"AB12"},
};

std::string Narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }

TEST(DeepLinkParse, CustomSchemeLinks)
{
    for (const LinkCase& c : kCustomCases)
    {
        DeepLinkState state = c.before;
        Kavrim::ParseCustomLink(c.link, state);
        EXPECT_EQ(state.mode, c.mode) << Narrow(c.link);
        EXPECT_EQ(state.code, c.code) << Narrow(c.link);
    }
}

TEST(DeepLinkParse, UniversalLinks)
{
    for (const LinkCase& c : kUniversalCases)
    {
        DeepLinkState state = c.before;
        Kavrim::ParseUniversalLink(c.link, kPrefix, state);
        EXPECT_EQ(state.mode, c.mode) << Narrow(c.link);
        EXPECT_EQ(state.code, c.code) << Narrow(c.link);
    }
}
} // namespace deep_link_parse_tests
} // namespace
