// The main of a test program that holds several CTest tests (vr_test calls of
// one folder built as one program, cmake/Project.cmake). Each CTest test names
// its own source files in VR_TEST_SOURCES; only the tests defined in those
// files run, so every CTest test keeps exactly the cases it had as a program
// of its own. Without the variable every test of the program runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Written by the build for each such program: its source files, relative to
// the source folder, as one comma-separated list.
extern const char* const kVrTestProgramSources;

namespace {

std::vector<std::string> SplitList(std::string_view text, char separator)
{
    std::vector<std::string> items;
    while (!text.empty()) {
        const size_t end = text.find(separator);
        const std::string_view item = text.substr(0, end);
        if (!item.empty())
            items.emplace_back(item);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return items;
}

// A test's file is the path its compiler was given: absolute, or relative to the
// build folder when the compiler cache rewrote it.
bool IsFile(std::string_view file, const std::string& source)
{
    if (file.size() < source.size() || file.substr(file.size() - source.size()) != source)
        return false;
    return file.size() == source.size() || file[file.size() - source.size() - 1] == '/';
}

bool InList(std::string_view file, const std::vector<std::string>& sources)
{
    for (const std::string& source : sources) {
        if (IsFile(file, source))
            return true;
    }
    return false;
}

// The test framework's filter patterns: '*' any run of characters, '?' any one.
bool MatchesPattern(const char* pattern, const char* name)
{
    for (;;) {
        if (*pattern == '*') {
            for (const char* rest = name;; ++rest) {
                if (MatchesPattern(pattern + 1, rest))
                    return true;
                if (*rest == '\0')
                    return false;
            }
        }
        if (*pattern == '\0')
            return *name == '\0';
        if (*name == '\0' || (*pattern != '?' && *pattern != *name))
            return false;
        ++pattern;
        ++name;
    }
}

bool MatchesAny(const std::vector<std::string>& patterns, const std::string& name)
{
    for (const std::string& pattern : patterns) {
        if (MatchesPattern(pattern.c_str(), name.c_str()))
            return true;
    }
    return false;
}

// "POSITIVE[-NEGATIVE]", each a ':'-separated list; no positive part means all.
bool MatchesFilter(const std::string& filter, const std::string& name)
{
    const size_t dash = filter.find('-');
    std::vector<std::string> positive = SplitList(std::string_view(filter).substr(0, dash), ':');
    if (positive.empty())
        positive.push_back("*");
    const std::vector<std::string> negative =
        dash == std::string::npos ? std::vector<std::string>() : SplitList(std::string_view(filter).substr(dash + 1), ':');
    return MatchesAny(positive, name) && !MatchesAny(negative, name);
}

// Narrows the filter to the tests of the named sources. False (after saying
// why) when a test of the program comes from a file no source list names: it
// would run under no CTest test.
bool SelectPart(const char* partSources)
{
    const std::vector<std::string> programSources = SplitList(kVrTestProgramSources, ',');
    const std::vector<std::string> part = SplitList(partSources, ',');
    const std::string filter = GTEST_FLAG_GET(filter);
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    std::string selected;
    bool complete = true;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& info = *suite.GetTestInfo(t);
            if (!InList(info.file(), programSources)) {
                std::fprintf(stderr, "%s.%s is defined in %s, which no test of this program lists\n", suite.name(),
                             info.name(), info.file());
                complete = false;
                continue;
            }
            const std::string name = std::string(suite.name()) + "." + info.name();
            if (InList(info.file(), part) && MatchesFilter(filter, name))
                selected += (selected.empty() ? "" : ":") + name;
        }
    }
    // "-*" selects nothing: a part whose cases are all filtered out runs none.
    GTEST_FLAG_SET(filter, selected.empty() ? std::string("-*") : selected);
    return complete;
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const char* part = std::getenv("VR_TEST_SOURCES");
    if (part != nullptr && *part != '\0' && !SelectPart(part))
        return 1;
    return RUN_ALL_TESTS();
}
