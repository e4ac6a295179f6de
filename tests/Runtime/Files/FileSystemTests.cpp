/*
 * Tests the local and the in-memory file system through the same entry and accessor interface,
 * then the memory file data classes directly. The local tests work in a temporary folder and use
 * system calls such as chmod, symlink and flock to set up states the engine has to report. Paths
 * starting with "mem:" need the memory file system, which is acquired before use and released
 * afterwards. One local test acquires it by itself to move files between the two handlers.
 */
#include <gtest/gtest.h>

#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include "Runtime/Files/File.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/PathNameUtility.h"
#include "tests/support/Files.h"

namespace
{
// Googletest builds a new fixture for each test, so each one has its own folder object.
class LocalFileSystemTest : public ::testing::Test
{
protected:
    // Returns a temporary string when called, so a c_str() taken from it is valid only within the
    // same full expression.
    std::string Path(const char* name) const { return m_Folder.path(name); }
    testsupport::TempFolder m_Folder{"localfs"};
};

TEST_F(LocalFileSystemTest, ReportsTheErrorCodesOfFailedOperations)
{
    FileSystemEntry missing(Path("missing/file").c_str());
    FileAccessor accessor;
    EXPECT_FALSE(accessor.Open(missing, kFileRead, 0));
    // The accessor keeps its own entry, and the error of a failed open is read from there, not
    // from `missing`.
    EXPECT_EQ(kFileErrorNotFound, accessor.Entry().LastError());

    ASSERT_TRUE(WriteBytesToFile("x", 1, core::string(Path("locked").c_str())));
    ASSERT_EQ(0, chmod(Path("locked").c_str(), 0));
    FileSystemEntry locked(Path("locked").c_str());
    // Root passes the permission bits, so the refusal can only be expected for other users.
    if (geteuid() != 0)
    {
        EXPECT_FALSE(accessor.Open(locked, kFileRead, 0));
        EXPECT_EQ(kFileErrorAccessDenied, accessor.Entry().LastError());
    }
    chmod(Path("locked").c_str(), 0644);

    FileSystemEntry from(Path("missing-source").c_str());
    FileSystemEntry to(Path("target").c_str());
    FileSystemEntry copy(from);
    // Calls the handler directly; the error is then found in the entry passed as the source, here
    // `copy`.
    EXPECT_FALSE(from.Handler()->Move(copy, to));
    EXPECT_EQ(kFileErrorNotFound, copy.LastError());

    // Operations the local handler does not have report "not supported" in the chain's defaults.
    struct Table
    {
        int error;
        FileError expected;
    };
    // EPERM and EACCES share one result, while EIO ends up as the general failure.
    const Table table[] = {{0, kFileErrorNone}, {ENOENT, kFileErrorNotFound}, {EPERM, kFileErrorAccessDenied},
        {EACCES, kFileErrorAccessDenied}, {EXDEV, kFileErrorCrossDevice}, {EIO, kFileErrorFailed}};
    for (const Table& t : table)
        EXPECT_EQ(t.expected, FileErrorFromErrno(t.error));
}

TEST_F(LocalFileSystemTest, OpenModesReadsAtTheEndAndPositions)
{
    FileSystemEntry entry(Path("modes.bin").c_str());
    FileAccessor file;
    ASSERT_TRUE(file.Open(entry, kFileReadWrite, 0)); // created when missing
    uint64_t n = 0;
    ASSERT_TRUE(file.Write(5, "hello", &n));
    EXPECT_EQ(5u, file.Position());
    char buffer[8];
    EXPECT_FALSE(file.Read(4, buffer, &n)); // at the end: false, no error
    EXPECT_EQ(kFileErrorNone, file.Entry().LastError());
    // At the same offset 5, a positioned read succeeds with a count of zero, where the sequential
    // read above returned false.
    EXPECT_TRUE(file.ReadAt(5, 4, buffer, &n));
    EXPECT_EQ(0u, n);
    ASSERT_TRUE(file.Close());

    ASSERT_TRUE(file.Open(entry, kFileAppend, 0));
    ASSERT_TRUE(file.Write(1, "!", &n));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(6, FileSystemEntry(Path("modes.bin").c_str()).Size());
    // Opening for write alone empties the file: the six bytes, "hello" and "!", become zero
    // without any write.
    ASSERT_TRUE(file.Open(entry, kFileWrite, 0));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(0, entry.Size());
}

TEST_F(LocalFileSystemTest, ParentsAbsolutePathsAndLinks)
{
    LocalFileSystemPosix& local = GetFileSystem().GetLocalFileSystem();
    core::string parent;
    // A trailing slash does not count as a component, so the parent of "/a/b/" is "/a". A bare
    // name and the root have no parent and give false.
    EXPECT_TRUE(local.Parent("/a/b/", parent));
    EXPECT_TRUE(parent == "/a");
    EXPECT_FALSE(local.Parent("name", parent));
    EXPECT_FALSE(local.Parent("/", parent));
    // A backslash separates components as well.
    EXPECT_STREQ("c", local.LastPathComponent("a\\c"));
    EXPECT_STREQ("plain", local.LastPathComponent("plain"));
    const char* home = getenv("HOME");
    if (home)
    {
        EXPECT_TRUE(local.ToAbsolute("~/x") == (std::string(home) + "/x").c_str());
    }

    // Deleting a link to a directory removes only the link.
    ASSERT_TRUE(CreateDirectory(core::string(Path("dir").c_str())));
    ASSERT_TRUE(WriteBytesToFile("x", 1, core::string(Path("dir/kept").c_str())));
    ASSERT_EQ(0, symlink(Path("dir").c_str(), Path("link").c_str()));
    // Recursion is on, so following the link would have deleted dir/kept too.
    EXPECT_TRUE(FileSystemEntry(Path("link").c_str()).Delete(true));
    EXPECT_TRUE(IsFileCreated(core::string(Path("dir/kept").c_str())));
}

TEST_F(LocalFileSystemTest, LocksAreSeenByOthers)
{
    ASSERT_TRUE(WriteBytesToFile("x", 1, core::string(Path("held").c_str())));
    int fd = open(Path("held").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // An flock belongs to the open file description, not to the process, so a second open of the
    // same file conflicts even within this test.
    ASSERT_EQ(0, flock(fd, LOCK_EX));
    FileSystemEntry held(Path("held").c_str());
    EXPECT_TRUE(held.IsLocked());
    EXPECT_TRUE(FileSystemEntry(Path("").c_str()).IsLocked()); // the folder holding it
    EXPECT_NE(0, flock(open(Path("held").c_str(), O_RDONLY), LOCK_EX | LOCK_NB)); // still held
    // This was the only descriptor of the locked description, so closing it drops the lock.
    close(fd);
    EXPECT_FALSE(held.IsLocked());

    // A lock taken through an entry lives with its holder; it creates a missing file.
    FileSystemEntry fresh(Path("fresh").c_str());
    FileAccessor holder;
    ASSERT_TRUE(fresh.Lock(kFileLockExclusive, &holder));
    EXPECT_TRUE(holder.IsOpen());
    EXPECT_TRUE(FileSystemEntry(Path("fresh").c_str()).IsLocked());
    // Fails because `holder` has the exclusive lock, even though both requests come from the same
    // entry.
    EXPECT_FALSE(fresh.Lock(kFileLockExclusive, nullptr));
    // Unlocking also closes the holder, as the next check shows.
    EXPECT_TRUE(holder.Lock(kFileLockUnlock));
    EXPECT_FALSE(holder.IsOpen());
    EXPECT_FALSE(FileSystemEntry(Path("fresh").c_str()).IsLocked());
    uint64_t free = 0;
    EXPECT_TRUE(GetFileSystem().FreeSpace(m_Folder.root().c_str(), free));
    EXPECT_GT(free, 0u);
}

TEST_F(LocalFileSystemTest, EnumerationFilters)
{
    for (const char* name : {".hidden", "CVS", "backup~", "notes.TMP", "plain"})
        ASSERT_TRUE(WriteBytesToFile("x", 1, core::string(Path(name).c_str())));
    ASSERT_TRUE(CreateDirectory(core::string(Path("folder.tmp").c_str())));
    struct Case
    {
        uint32_t filter;
        size_t count;
    };
    // There are five files and one folder. kSkipDotCvsTilde drops ".hidden", "CVS" and "backup~",
    // leaving three. kSkipTmpFiles drops just one of the two names ending in tmp, in spite of the
    // capitals in "notes.TMP".
    const Case cases[] = {{0, 6}, {kSkipDotCvsTilde, 3}, {kSkipTmpFiles, 5}, {kSkipHiddenFiles, 5}, {kSkipVisibleDirectories, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.filter);
        FileEntryInfoList list;
        ASSERT_TRUE(GetFileSystem().Enumerate(FileSystemEntry(m_Folder.root().c_str()), list, false, c.filter));
        EXPECT_EQ(c.count, list.size());
    }
}

TEST_F(LocalFileSystemTest, MovesBetweenHandlersCopyAndReplaceWithABackup)
{
    MemoryFileSystem* memory = GetFileSystem().AcquireMemoryFileSystem();
    ASSERT_NE(nullptr, memory);
    std::vector<uint8_t> big(200000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 13);
    ASSERT_TRUE(WriteBytesToFile(big.data(), big.size(), core::string(Path("big").c_str())));
    // The target exists beforehand, so the move has to replace it and not merely create it.
    ASSERT_TRUE(WriteBytesToFile("old", 3, core::string("mem:/moved")));

    FileSystemEntry from(Path("big").c_str());
    FileSystemEntry to("mem:/moved");
    EXPECT_TRUE(from.Move(to, 2));
    EXPECT_FALSE(from.Exists());
    // A finished replacement leaves no ".bak" copy of the old target.
    EXPECT_FALSE(FileSystemEntry("mem:/moved.bak").Exists());
    core::string back;
    ASSERT_TRUE(ReadStringFromFile(back, core::string("mem:/moved")));
    // Stops the test on a size mismatch, since the comparison below would read past a shorter
    // string.
    ASSERT_EQ(big.size(), back.size());
    EXPECT_EQ(0, std::memcmp(back.c_str(), big.data(), big.size()));

    // And back into a directory tree on disk.
    ASSERT_TRUE(FileSystemEntry("mem:/tree").CreateAsDirectory());
    ASSERT_TRUE(WriteBytesToFile("leaf", 4, core::string("mem:/tree/leaf")));
    // A move between handlers takes a folder's contents along and removes the source tree.
    EXPECT_TRUE(FileSystemEntry("mem:/tree").Move(FileSystemEntry(Path("tree").c_str()), 0));
    EXPECT_FALSE(FileSystemEntry("mem:/tree").Exists());
    EXPECT_TRUE(ReadStringFromFile(back, core::string(Path("tree/leaf").c_str())));
    EXPECT_TRUE(back == "leaf");
    // This fixture does no cleaning of the memory file system, so the test removes its file before
    // the release.
    FileSystemEntry("mem:/moved").Delete(true);
    GetFileSystem().ReleaseMemoryFileSystem();
}

class MemoryFileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override { m_FS = GetFileSystem().AcquireMemoryFileSystem(); }
    // Empties the file system before releasing it, so names such as "mem:/a" do not carry over
    // from one test to the next.
    void TearDown() override
    {
        FileEntryInfoList all;
        GetFileSystem().Enumerate(FileSystemEntry("mem:/"), all, true, 0);
        // Results are ignored: a recursive delete of a folder can take along entries that come
        // later in this list.
        for (const FileEntryInfo& e : all)
            FileSystemEntry(e.path).Delete(true);
        GetFileSystem().ReleaseMemoryFileSystem();
    }
    MemoryFileSystem* m_FS = nullptr;
};

TEST_F(MemoryFileSystemTest, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    ASSERT_TRUE(WriteBytesToFile("abc", 3, core::string("mem:/Dir/File.TXT")));
    core::string text;
    ASSERT_TRUE(ReadStringFromFile(text, core::string("mem:/dir/file.txt")));
    EXPECT_TRUE(text == "abc");
    FileEntryInfoList list;
    ASSERT_TRUE(GetFileSystem().Enumerate(FileSystemEntry("mem:/"), list, true, 0));
    // Only the file is listed, even recursively: writing "Dir/File.TXT" needed no folder
    // beforehand and adds no entry for one.
    ASSERT_EQ(1u, list.size());
    EXPECT_STREQ("mem:/Dir/File.TXT", list[0].path);
}

TEST_F(MemoryFileSystemTest, RefusesNamesThatClimbOrHaveEmptyParts)
{
    for (const char* path : {"mem:/a/../b", "mem:/a//b", "mem:/./x", "mem:/.."})
    {
        SCOPED_TRACE(path);
        FileSystemEntry entry(path);
        EXPECT_FALSE(entry.CreateFile());
        FileAccessor accessor;
        // Opening for write is a second way to make a file, so the name rules have to hold here as
        // well as in CreateFile.
        EXPECT_FALSE(accessor.Open(entry, kFileWrite, 0));
        EXPECT_FALSE(entry.Exists());
    }
}

TEST_F(MemoryFileSystemTest, BlocksGrowOnDemandAndReadZerosBetween)
{
    // Built in place in memory from AllocateMemory, so it ends with Release and not with delete.
    MultiBlocksMemoryFileData* data = new (AllocateMemory(sizeof(MultiBlocksMemoryFileData), 16, kMemFile))
        MultiBlocksMemoryFileData(kMemFile);
    uint8_t byte = 7;
    EXPECT_EQ(1u, data->Write(20000, 1, &byte));
    // The gap before offset 20000 takes no block of its own, yet the size counts it: 20000 + 1.
    EXPECT_EQ(1u, data->AllocatedBlockCount());
    EXPECT_EQ(20001u, data->GetSize());
    // Filled with 0xFF so that the zeros checked below must come from the read.
    std::vector<uint8_t> all(20001, 0xFF);
    EXPECT_EQ(20001u, data->Read(0, all.size(), all.data()));
    // The OR is zero only when all three bytes are.
    EXPECT_EQ(0, all[0] | all[8191] | all[19999]);
    EXPECT_EQ(7, all[20000]);
    data->SetSize(100);
    data->SetSize(200);
    // A request for 1000 bytes is cut to the 200 that the file has.
    EXPECT_EQ(200u, data->Read(0, 1000, all.data()));
    EXPECT_EQ(0, all[199]);
    data->Release();
}

TEST_F(MemoryFileSystemTest, OpenRulesCopyOnWriteAndDirectories)
{
    ASSERT_TRUE(WriteBytesToFile("0123456789", 10, core::string("mem:/a")));
    FileAccessor writer, reader;
    ASSERT_TRUE(writer.Open(FileSystemEntry("mem:/a"), kFileReadWrite, 0));
    // An open writer keeps readers out, whereas the open reader below does not keep an appender
    // out.
    EXPECT_FALSE(reader.Open(FileSystemEntry("mem:/a"), kFileRead, 0));
    ASSERT_TRUE(writer.Close());
    ASSERT_TRUE(reader.Open(FileSystemEntry("mem:/a"), kFileRead, 0));
    FileAccessor second;
    EXPECT_TRUE(second.Open(FileSystemEntry("mem:/a"), kFileAppend, 0));
    EXPECT_EQ(10u, second.Position());
    second.Close();
    // From the end, the distance counts backwards: 10 back from the end of ten bytes is position
    // 0.
    EXPECT_TRUE(reader.Seek(10, kFileSeekEnd));
    EXPECT_EQ(0u, reader.Position());
    // One past the end of the ten bytes is refused.
    EXPECT_FALSE(reader.Seek(11, kFileSeekBegin));
    reader.Close();

    EXPECT_TRUE(FileSystemEntry("mem:/a").Copy(FileSystemEntry("mem:/b"), 0));
    // Overwriting the copy must not show in its source, which still has to read as ten digits.
    ASSERT_TRUE(WriteBytesToFile("new", 3, core::string("mem:/b")));
    core::string a, b;
    ReadStringFromFile(a, core::string("mem:/a"));
    ReadStringFromFile(b, core::string("mem:/b"));
    EXPECT_TRUE(a == "0123456789");
    EXPECT_TRUE(b == "new");

    ASSERT_TRUE(FileSystemEntry("mem:/dir").CreateAsDirectory());
    // Shares the first letters of "mem:/dir" without being inside it, so a plain prefix match
    // would wrongly treat it as the folder's content.
    ASSERT_TRUE(FileSystemEntry("mem:/dirsibling").CreateFile());
    ASSERT_TRUE(FileSystemEntry("mem:/dir/child").CreateFile());
    // Without recursion a folder goes only when it is empty, so the child has to be deleted first.
    EXPECT_FALSE(FileSystemEntry("mem:/dir").Delete(false));
    EXPECT_TRUE(FileSystemEntry("mem:/dir/child").Delete(false));
    EXPECT_TRUE(FileSystemEntry("mem:/dir").Delete(false));
    EXPECT_TRUE(FileSystemEntry("mem:/dirsibling").Exists());
}

TEST_F(MemoryFileSystemTest, TenMegabytesCrossBetweenTwoThreads)
{
    const size_t kSize = 10 * 1024 * 1024;
    std::vector<uint8_t> source(kSize);
    uint32_t x = 12345;
    // A fixed generator gives the same bytes on every run. It takes bits 16 to 23, because the low
    // bits of such a generator repeat after short cycles; the 32-bit wrap is part of the
    // arithmetic.
    for (uint8_t& b : source)
        b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);

    // Through a file of the memory file system...
    std::thread writer([&] { EXPECT_TRUE(WriteBytesToFile(source.data(), source.size(), core::string("mem:/transfer.bin"))); });
    // Joined before the reader starts, so this half hands over a finished file; only the ring
    // below is used by both threads at once.
    writer.join();
    std::vector<uint8_t> received(kSize);
    std::thread reader([&] { EXPECT_TRUE(ReadFromFile(core::string("mem:/transfer.bin"), received.data(), 0, kSize)); });
    reader.join();
    EXPECT_EQ(0, std::memcmp(source.data(), received.data(), kSize));

    // ...and streamed through a ring of four blocks while both threads run.
    RingBufferMemoryFileData* ring = new (AllocateMemory(sizeof(RingBufferMemoryFileData), 16, kMemFile)) RingBufferMemoryFileData(kMemFile);
    // A ring that cannot grow forces 10 MB through its few blocks, so the producer depends on the
    // consumer to free space.
    ring->SetGrowable(false);
    std::vector<uint8_t> streamed(kSize);
    std::thread producer([&] {
        for (size_t at = 0; at < kSize;)
        {
            // Pieces of 10000 bytes against reads of at most 7000 keep the two sides from lining
            // up.
            size_t piece = std::min<size_t>(kSize - at, 10000);
            // Advances by what was really written, so a short write resumes at the right byte.
            at += ring->Write(0, piece, source.data() + at);
        }
        ring->EndWriting();
    });
    std::thread consumer([&] {
        for (size_t at = 0; at < kSize;)
        {
            size_t got = ring->Read(at, std::min<size_t>(kSize - at, 7000), streamed.data() + at);
            // Leaves only this lambda. Without it, a read of zero bytes would keep the loop
            // running without progress.
            ASSERT_GT(got, 0u);
            at += got;
            // Gives the consumed bytes back to the ring; without this it would stay full and the
            // producer could not finish.
            ring->ReleaseBefore(at);
        }
    });
    producer.join();
    consumer.join();
    EXPECT_EQ(0, std::memcmp(source.data(), streamed.data(), kSize));
    ring->Release();
}

TEST_F(MemoryFileSystemTest, AdapterEntriesServeOneOpenAndClose)
{
    char bytes[6] = "hello";
    // Passes five bytes, without the terminator, and read access only, which is why the write
    // below is refused.
    FileSystemEntry entry = CreateMemoryFileEntry(kMemFile, kFileRead, bytes, 5, false);
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(entry, kFileRead, 0));
    char out[6] = {};
    uint64_t n = 0;
    EXPECT_TRUE(accessor.Read(5, out, &n));
    EXPECT_STREQ("hello", out);
    uint64_t written = 0;
    EXPECT_FALSE(accessor.Write(1, "x", &written));
    EXPECT_TRUE(accessor.Close());
    EXPECT_STREQ("hello", bytes); // the caller's memory stays the caller's
}
}
