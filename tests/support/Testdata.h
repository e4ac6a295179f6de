#pragma once
// Outside test material (processor vectors, the Z80 exerciser) is read in
// place from the shared testdata folder beside the repository. A fresh clone
// may lack it: tests that need it then skip with a clear message, unless the
// run is under CI (CI=true), where its absence is a failure.
#include <gtest/gtest.h>

#include <string>

namespace testsupport
{

// "<shared testdata>/<relative>".
std::string testdataPath(const std::string& relative);

struct TestdataCheck
{
    enum State
    {
        Present,
        Skip, // absent, outside CI
        Fail  // absent under CI
    } state = Present;
    std::string message; // why it skips or fails, naming the path
};

// Whether the file or folder at `path` exists, and what its absence means.
TestdataCheck checkTestdata(const std::string& path);

} // namespace testsupport

// In a test body: skips or fails the test unless the material at `path` exists.
#define VR_REQUIRE_TESTDATA(path)                                                                            \
    do                                                                                                       \
    {                                                                                                        \
        const ::testsupport::TestdataCheck vrTestdata = ::testsupport::checkTestdata(path);                  \
        if (vrTestdata.state == ::testsupport::TestdataCheck::Skip) GTEST_SKIP() << vrTestdata.message;      \
        if (vrTestdata.state == ::testsupport::TestdataCheck::Fail) FAIL() << vrTestdata.message;            \
    } while (false)
