// The one rule for every reader of a person's files: a regular file within
// the reader's limit is read whole, anything else is refused with a reason
// and without waiting or reading without end. And the one writer: a file or
// a set of files whole or not at all, nothing but a file or a new name
// replaced, and what killed writers left removed without touching a running one's.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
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

// Each target once as a file on its own, once as the second file of a set
// whose first target is a good one beside it: a refusal keeps both old files.
// A set's files share a folder: one of another folder is refused.
TEST(RegularFile, WritesWholeOrRefusesAndLeavesWhatStoodThere)
{
    const std::string old = "an earlier file that must survive a refused write\n";
    for (const bool inSet : {false, true})
    {
        testsupport::TempFolder folder("regular-file-writes");
        const testsupport::HostileTargets targets(folder, old);
        for (const testsupport::HostileTarget& target : targets.Targets())
        {
            const std::string what = std::string(target.what) + (inSet ? " in a set" : "");
            const std::string partner = std::filesystem::path(target.path).parent_path().string() + "/partner";
            // A full disk takes no new bytes: there the partner is a second name of the old file.
            if (inSet && std::string(target.what) == "full disk")
                ASSERT_EQ(::link(target.path.c_str(), partner.c_str()), 0) << what;
            else if (inSet)
                testsupport::writeText(partner, old);
            const std::string bytes = "the new bytes of " + what + "\n";
            std::string error;
            bool written = false;
            if (!inSet)
                written = ReplaceRegularFile(target.path, bytes.data(), bytes.size(), error);
            else
            {
                FileSet set;
                FileReplacement* first = set.Begin(partner, error);
                ASSERT_NE(first, nullptr) << error;
                std::fputs(bytes.c_str(), first->Stream());
                FileReplacement* second = set.Begin(target.path, error);
                if (second != nullptr) std::fputs(bytes.c_str(), second->Stream());
                written = second != nullptr && set.Finish(error);
                if (second == nullptr) error = error.substr(error.find(": ") + 2);
            }
            if (target.reason.empty())
            {
                EXPECT_TRUE(written) << what << ": " << error;
                EXPECT_EQ(testsupport::readText(target.path), bytes) << what;
                if (inSet)
                {
                    EXPECT_EQ(testsupport::readText(partner), bytes) << what;
                }
                std::filesystem::remove(partner);
                continue;
            }
            EXPECT_FALSE(written) << what;
            EXPECT_NE(error.find(target.reason), std::string::npos) << what << ": " << error;
            EXPECT_EQ(error.find(".tmp-"), std::string::npos) << what << ": names no temporary file: " << error;
            if (inSet)
            {
                EXPECT_EQ(testsupport::readText(partner), old) << what << ": the set's other file is the old one";
            }
            std::filesystem::remove(partner);
            EXPECT_EQ(targets.Unchanged(target), "") << what;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.root()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
    testsupport::TempFolder folder("regular-file-set-folders");
    std::filesystem::create_directories(folder.path("other"));
    FileSet set;
    std::string error;
    ASSERT_NE(set.Begin(folder.path("first"), error), nullptr) << error;
    EXPECT_EQ(set.Begin(folder.path("other/second"), error), nullptr);
    EXPECT_EQ(error, folder.path("other/second") + ": not in the folder of the set's other files");
}

// A writer killed half-way leaves its temporary file; the next one removes
// it, and keeps a temporary file of a writer still running and a person's
// file of a like name.
TEST(RegularFile, TemporariesOfKilledWritersGoAndARunningOnesStay)
{
    testsupport::TempFolder folder("regular-file-stale");
    const std::string target = folder.path("data");
    const pid_t child = fork();
    if (child == 0)
    {
        FileReplacement file;
        std::string error;
        if (file.Begin(target, error)) std::fputs("half", file.Stream());
        std::fflush(file.Stream());
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.root())) left.push_back(entry.path().filename().string());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind("data.tmp-" + std::to_string(child) + "-", 0), 0u) << left[0];

    FileReplacement running;
    std::string error;
    ASSERT_TRUE(running.Begin(target, error)) << error;
    const std::string personal = folder.path("notes.tmp-12-to-keep");
    testsupport::writeText(personal, "a person's own file\n");
    RemoveStaleTemporaries(folder.root().string());
    EXPECT_FALSE(std::filesystem::exists(folder.path(left[0])));
    EXPECT_TRUE(std::filesystem::exists(running.TemporaryPath()));
    EXPECT_TRUE(std::filesystem::exists(personal));
}
} // namespace
