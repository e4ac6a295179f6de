// The one rule for every reader of a person's files: a regular file within
// the reader's limit is read whole, anything else is refused with a reason
// and without waiting or reading without end.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Files.h"
#include "tests/support/HostileFiles.h"
#include "utils/RegularFile.h"

namespace
{
TEST(RegularFile, TakesEveryRegularFileWithinItsLimitAndRefusesTheRestWithAReason)
{
    testsupport::TempFolder folder("regular-file");
    const std::string good = "a person's file\n";
    for (const testsupport::HostileFile& file : testsupport::HostileFiles(folder, good, 4097))
    {
        std::string bytes, error;
        const bool read = ReadRegularFile(file.path, 4096, "4 KiB", bytes, error);
        if (file.reason.empty())
        {
            EXPECT_TRUE(read) << file.what << ": " << error;
            EXPECT_EQ(bytes, testsupport::readText(file.path)) << file.what;
            continue;
        }
        EXPECT_FALSE(read) << file.what;
        EXPECT_NE(error.find(file.reason), std::string::npos) << file.what << ": " << error;
        EXPECT_TRUE(bytes.empty()) << file.what;
    }
}
} // namespace
