/*
 * Tests the File class and the path-based helpers on real files in a folder made for each test.
 * The helpers open and close files by themselves, while File keeps a position that reads, writes
 * and positioned reads all move. The last test changes the current directory, which other code in
 * the process shares, and sets it back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include "Runtime/Files/File.h"
#include "Runtime/Files/PathNameUtility.h"

namespace
{
class FileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vr-files-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = core::string(pattern);
    }
    // Googletest also runs this after a failed assertion in the test body, so the folder is
    // removed then too.
    void TearDown() override { DeleteFileOrDirectory(m_Root); }
    core::string Path(const char* name) const { return AppendPathName(m_Root, core::string(name)); }

    core::string m_Root;
};

TEST_F(FileTest, WholeFileRoundTrip)
{
    core::string path = Path("a.txt");
    const char text[] = "hello files";
    // The -1 leaves out the terminator, so the file has 11 bytes.
    ASSERT_TRUE(WriteBytesToFile(text, sizeof(text) - 1, path));
    EXPECT_TRUE(IsFileCreated(path));
    EXPECT_FALSE(IsDirectoryCreated(path));
    EXPECT_EQ(sizeof(text) - 1, GetFileLength(path));

    core::string read;
    ASSERT_TRUE(ReadStringFromFile(read, path));
    EXPECT_EQ(core::string(text), read);

    char middle[6] = {};
    // The offset comes before the size: five bytes from offset 6 are "files".
    EXPECT_TRUE(ReadFromFile(path, middle, 6, 5));
    EXPECT_STREQ("files", middle);
    // Asking for bytes past the end is a failure, not a short success.
    char tail[8];
    // Offset 6 plus 8 bytes ends at 14, past the 11 in the file.
    EXPECT_FALSE(ReadFromFile(path, tail, 6, 8));

    ASSERT_TRUE(WriteBytesToFile("", 0, Path("empty")));
    // Reading an empty file succeeds and clears the old text, while the failed read below leaves
    // its string untouched.
    core::string empty("stale");
    EXPECT_TRUE(ReadStringFromFile(empty, Path("empty")));
    EXPECT_TRUE(empty.empty());

    core::string missing("kept");
    EXPECT_FALSE(ReadStringFromFile(missing, Path("missing")));
    EXPECT_EQ(core::string("kept"), missing);
    // A missing file has length 0 just like an empty one, so the length cannot tell whether a file
    // exists.
    EXPECT_EQ(0u, GetFileLength(Path("missing")));
    EXPECT_FALSE(PathExists(core::string("")));
}

TEST_F(FileTest, DirectoriesListAndDelete)
{
    core::string dir = Path("sub");
    EXPECT_TRUE(CreateDirectory(dir));
    EXPECT_TRUE(CreateDirectory(dir)); // already there as a directory
    ASSERT_TRUE(WriteBytesToFile("x", 1, AppendPathName(dir, core::string("one"))));
    ASSERT_TRUE(WriteBytesToFile("x", 1, AppendPathName(dir, core::string(".hidden"))));
    ASSERT_TRUE(CreateDirectory(AppendPathName(dir, core::string("inner"))));
    EXPECT_FALSE(CreateDirectory(AppendPathName(dir, core::string("one")))); // a file is in the way

    std::set<core::string> full, relative;
    GetFolderContentsAtPath(dir, full, kFolderNamingFull, core::string());
    GetFolderContentsAtPath(dir, relative, kFolderNamingRelativeToBase, m_Root);
    // Three entries were made, but ".hidden" is left out of the listing.
    EXPECT_EQ(2u, full.size());
    EXPECT_TRUE(full.count(AppendPathName(dir, core::string("one"))));
    // The base is the root and not the listed folder, so the name keeps its "sub/".
    EXPECT_TRUE(relative.count(core::string("sub/inner")));

    EXPECT_TRUE(DeleteFileOrDirectory(dir));
    EXPECT_FALSE(PathExists(dir));
}

TEST_F(FileTest, FilePositionsAndWrites)
{
    File file;
    ASSERT_TRUE(file.Open(Path("f.bin"), kFileReadWrite));
    EXPECT_TRUE(file.Write("abcdef", 6));
    EXPECT_TRUE(file.Write("", 0));
    EXPECT_EQ(6u, file.GetPosition());
    char buffer[4] = {};
    EXPECT_EQ(3u, file.ReadAt(1, buffer, 3));
    EXPECT_STREQ("bcd", buffer);
    // A positioned read moves the position as well: it was 6 and is now 1 + 3 = 4, so the next
    // read of four bytes gets only the last two.
    EXPECT_EQ(4u, file.GetPosition());
    EXPECT_EQ(2u, file.Read(buffer, 4));
    EXPECT_EQ(6u, file.GetLength());
    EXPECT_TRUE(file.Lock(kFileLockExclusive));
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileTest, RetryingOpenGivesUpAfterFiveAttempts)
{
    File file;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(file.Open(Path("no/such/file"), kFileRead, kFileRetryOpen));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The waits between attempts add up to at least this long; a steady clock is not disturbed by
    // changes to the system time.
    EXPECT_GE(seconds, 0.75);
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileTest, CurrentDirectoryNamesRelativePaths)
{
    // The returned previous directory is set again at the end, before TearDown deletes the folder
    // that is current here.
    core::string previous = SetCurrentDirectory(m_Root);
    ASSERT_TRUE(WriteBytesToFile("x", 1, core::string("rel.txt")));
    EXPECT_TRUE(IsFileCreated(Path("rel.txt")));
    EXPECT_TRUE(IsAbsoluteFilePath(m_Root));
    EXPECT_FALSE(IsAbsoluteFilePath(core::string("rel.txt")));
    EXPECT_EQ(Path("rel.txt"), PathToAbsolutePath(core::string("rel.txt")));
    ResetCurrentDirectory();
    SetCurrentDirectory(previous);
}
}
