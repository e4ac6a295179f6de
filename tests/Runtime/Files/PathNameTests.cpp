/*
 * Checks the path helpers by comparing their results with literal strings. Helpers that take one
 * path share a table and a single loop, while joining, prefix handling, in-place conversion and
 * splitting have tests of their own. The cases gather at the edges: dots in folder names, doubled
 * or trailing separators, and paths made of separators alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include "Runtime/Files/PathNameUtility.h"

namespace
{
// The shared signature is what lets a table row hold the function under test; a helper with other
// parameters needs its own test.
typedef core::string (*PathFunction)(const core::string&);

struct UnaryCase
{
    const char* name;
    PathFunction function;
    const char* input;
    const char* expected;
};

// A dot counts as an extension mark only after the last separator, so "dir.old/file" has no
// extension. Deleting the last component of "a/b/" removes the empty piece after the slash and
// leaves "a", yet "/a" keeps its root slash.
const UnaryCase kUnaryCases[] = {
    {"extension", &GetPathNameExtension, "dir.old/file", ""},
    {"extension", &GetPathNameExtension, ".hidden", "hidden"},
    {"extension", &GetPathNameExtension, "a.", ""},
    {"extension", &GetPathNameExtension, "a/b.tar.gz", "gz"},
    {"delete extension", &DeletePathNameExtension, "dir.old/file", "dir.old/file"},
    {"delete extension", &DeletePathNameExtension, "a/b.txt", "a/b"},
    {"last component", &GetLastPathNameComponent, "a/b/c", "c"},
    {"last component", &GetLastPathNameComponent, "abc", "abc"},
    {"last component", &GetLastPathNameComponent, "a/", ""},
    {"delete last", &DeleteLastPathNameComponent, "a/b/c", "a/b"},
    {"delete last", &DeleteLastPathNameComponent, "a/b/", "a"},
    {"delete last", &DeleteLastPathNameComponent, "/a", "/"},
    {"delete last", &DeleteLastPathNameComponent, "a", ""},
    {"delete last", &DeleteLastPathNameComponent, "a//b", "a"},
    {"delete last", &DeleteLastPathNameComponent, "///", ""},
    {"delete first", &DeleteFirstPathNameComponent, "a/b/c", "b/c"},
    {"delete first", &DeleteFirstPathNameComponent, "abc", ""},
    {"leading separator", &RemoveLeadingPathSeparator, "/a", "a"},
    {"leading separator", &RemoveLeadingPathSeparator, "//", "//"},
    {"leading separator", &RemoveLeadingPathSeparator, "/", "/"},
};

TEST(PathNames, UnaryRules)
{
    // The row's name and input are streamed because all rows share this assertion and would
    // otherwise look alike on failure.
    for (const UnaryCase& c : kUnaryCases)
        EXPECT_EQ(core::string(c.expected), c.function(core::string(c.input))) << c.name << ": " << c.input;
}

TEST(PathNames, AppendRules)
{
    // Each row holds the folder, the part to append and the result. One separator joins them
    // whichever side brings it, and an empty side adds none.
    const char* cases[][3] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"", "b", "b"}, {"a", "", "a"},
    };
    for (auto& c : cases)
        EXPECT_EQ(core::string(c[2]), AppendPathName(core::string(c[0]), core::string(c[1]))) << c[0] << " + " << c[1];
    EXPECT_EQ(core::string("file.txt"), AppendPathNameExtension(core::string("file"), core::string("txt")));
    EXPECT_EQ(core::string("file"), AppendPathNameExtension(core::string("file"), core::string("")));
}

TEST(PathNames, PrefixSkippingAndRemapping)
{
    const char* path = "/data/assets//x.bin";
    // With true as the last argument the prefix must match at the start of the path; with false it
    // may match further in, as "assets" does at offset 6. Separators after the match are skipped
    // as well.
    EXPECT_STREQ("assets//x.bin", SkipPathPrefix(path, "/data", 5, true));
    EXPECT_STREQ(path, SkipPathPrefix(path, "assets", 6, true));
    EXPECT_STREQ("x.bin", SkipPathPrefix(path, "assets", 6, false));
    EXPECT_STREQ(path, SkipPathPrefix(path, "none", 4, false));

    EXPECT_EQ(core::string("/new/b/c"), RemapPathPrefix(core::string("/old/b/c"), core::string("/old"), core::string("/new")));
    EXPECT_EQ(core::string("/new/b/c"), RemapPathPrefix(core::string("\\old\\b\\c"), core::string("/old"), core::string("/new")));
    // A path outside the old prefix keeps its own leading characters.
    EXPECT_EQ(core::string("/other/b"), RemapPathPrefix(core::string("/other/b"), core::string("/old"), core::string("/new")));

    char text[] = "a\\b\\c";
    char* end = ConvertSeparatorsToForwardSlashes(text);
    EXPECT_STREQ("a/b/c", text);
    // The returned pointer marks the terminator, so a caller gets the length without another scan.
    EXPECT_EQ(text + std::strlen(text), end);
}

TEST(PathNames, SplitSkipsEmptyPieces)
{
    // Cutting at each slash would give seven pieces, four of them empty; three must remain.
    const char text[] = "//a//bc/d/";
    dynamic_array<core::string> pieces;
    SplitStringRange(text, std::strlen(text), '/', pieces);
    ASSERT_EQ(3u, pieces.size());
    EXPECT_EQ(core::string("a"), pieces[0]);
    EXPECT_EQ(core::string("bc"), pieces[1]);
    EXPECT_EQ(core::string("d"), pieces[2]);
}
}
