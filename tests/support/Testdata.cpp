/*
 * Builds paths under VR_TESTDATA_DIR and turns a missing one into a skip, or into a failure when
 * CI is exactly "true".
 */
#include "tests/support/Testdata.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace testsupport
{

std::string testdataPath(const std::string& relative)
{
    return (std::filesystem::path(VR_TESTDATA_DIR) / relative).lexically_normal().string();
}

TestdataCheck checkTestdata(const std::string& path)
{
    // With an error code exists() reports trouble by returning false instead of throwing, so a
    // path that cannot be examined counts as absent.
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return {};
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::strcmp(ci, "true") == 0)
        return {TestdataCheck::Fail,
                "test data missing: " + path + " (CI=true requires the shared testdata folder)"};
    return {TestdataCheck::Skip,
            "test data absent: " + path +
                " (the shared testdata folder is not beside this clone; under CI=true this "
                "is a failure)"};
}

} // namespace testsupport
