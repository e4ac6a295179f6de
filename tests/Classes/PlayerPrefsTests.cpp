/*
 * Drives the preferences store through its whole life on disk: set, Sync, forget the copy in
 * memory, read again. The fixture gives each test a config folder of its own, and
 * PlayerPrefsForget stands for a restart, because the next read must then come from the file.
 * Write functions put in by a test, and child processes that get killed, show what a failed or
 * broken-off save leaves behind. Other tests feed the reader damaged bytes and check how the host
 * folders follow the XDG variables and the application's identity.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "Classes/Voror/HostFolders.h"
#include "Classes/Voror/PlayerPrefs.h"
#include "Runtime/Files/ApplicationIdentity.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/ProcessGroups.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{
// Preferences in a config folder of their own (XDG_CONFIG_HOME).
struct Prefs : ::testing::Test
{
    // Declared before the environment, so the folder is still there when the environment object is
    // destroyed.
    testsupport::TempFolder folder{"prefs"};
    testsupport::ScopedEnvironment environment;

    void SetUp() override
    {
        environment.Set("XDG_CONFIG_HOME", folder.root().string());
        // Folder paths are worked out once and then kept, so a changed variable has no effect
        // until this reset.
        HostResetFolders();
        PlayerPrefsSetPath("");
        // Null brings back the ordinary write, in case a replacement is still set.
        PlayerPrefsSetWriteFunction(nullptr);
    }
    void TearDown() override
    {
        PlayerPrefsSetWriteFunction(nullptr);
        // Values in memory would otherwise be seen by the next test, whose folder is a different
        // one.
        PlayerPrefsForget();
        // The variables go back before the folders are reset, so the next lookup works from the
        // restored values and not from this test's folder.
        environment.Restore();
        HostResetFolders();
        PlayerPrefsSetPath("");
    }
    std::string File() const { return folder.path("voror3d/playerprefs"); }

    static void WriteFirstVersion()
    {
        PlayerPrefs::TrySetInt("level", 4);
        PlayerPrefs::TrySetFloat("volume", 0.75f);
        PlayerPrefs::TrySetSetString("name", "Ada");
        // A failed ASSERT returns from this helper only; the test that called it runs on.
        ASSERT_TRUE(PlayerPrefs::Sync());
    }
    static void ExpectFirstVersion()
    {
        EXPECT_EQ(4, PlayerPrefs::GetInt("level", 0));
        EXPECT_FLOAT_EQ(0.75f, PlayerPrefs::GetFloat("volume", 0));
        EXPECT_EQ("Ada", PlayerPrefs::GetString("name", ""));
        // The key "extra" is set only by the save that gets killed, so finding it would mean that
        // part of that save got through.
        EXPECT_FALSE(PlayerPrefs::HasKey("extra"));
    }
    // Runs `body` in a child process and answers how it ended.
    template <class Body>
    static int InChild(Body body)
    {
        const pid_t child = testsupport::forkInGroup();
        if (child == 0)
        {
            body();
            // _exit runs no destructors and no exit handlers, so the child neither removes the
            // folder it shares with the parent nor goes on to the remaining tests.
            _exit(0);
        }
        // This is the raw wait status, to be taken apart with WIFEXITED, WIFSIGNALED and the like.
        return testsupport::waitGroup(child);
    }
};

TEST_F(Prefs, EveryKindSurvivesARestartOfThePlayer)
{
    // The first run writes and saves, in a process of its own.
    const int status = InChild([] {
        PlayerPrefs::TrySetInt("coins", -123456);
        PlayerPrefs::TrySetFloat("speed", 1.5f);
        PlayerPrefs::TrySetSetString("title", "h\xC3\xA9llo, w\xC3\xB6rld");
        PlayerPrefs::TrySetSetString("empty", "");
        PlayerPrefs::TrySetInt("user@example", 9);
        // The exit code is the only way the result of Sync gets back to the parent, whose memory
        // the child cannot change.
        _exit(PlayerPrefs::Sync() ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The parent may already hold a store in memory; dropping it makes the reads below load what
    // the child saved.
    PlayerPrefsForget();
    EXPECT_EQ(-123456, PlayerPrefs::GetInt("coins", 0));
    EXPECT_FLOAT_EQ(1.5f, PlayerPrefs::GetFloat("speed", 0));
    EXPECT_EQ("h\xC3\xA9llo, w\xC3\xB6rld", PlayerPrefs::GetString("title", "x"));
    // A stored empty string is still a key. GetString must then give the empty text and not the
    // default "x".
    EXPECT_TRUE(PlayerPrefs::HasKey("empty"));
    EXPECT_EQ("", PlayerPrefs::GetString("empty", "x"));
    EXPECT_EQ(9, PlayerPrefs::GetInt("user_example", 0)); // "@" is stored as "_"

    struct stat st;
    ASSERT_EQ(0, stat(File().c_str(), &st));
    // The mask drops the file type bits; 0600 lets the owner read and write and gives group and
    // others nothing.
    EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST_F(Prefs, ReadsOfAnotherKindGiveTheDefault)
{
    PlayerPrefs::TrySetFloat("f", 1.5f);
    PlayerPrefs::TrySetInt("i", 3);
    PlayerPrefs::TrySetSetString("s", "x");
    // Kinds are not converted into each other: the stored 1.5 read as an integer gives the default
    // 7, not 1.
    EXPECT_EQ(7, PlayerPrefs::GetInt("f", 7));
    EXPECT_FLOAT_EQ(1.5f, PlayerPrefs::GetFloat("f", 0));
    EXPECT_FLOAT_EQ(0.5f, PlayerPrefs::GetFloat("i", 0.5f));
    EXPECT_EQ("d", PlayerPrefs::GetString("i", "d"));
    EXPECT_EQ(7, PlayerPrefs::GetInt("s", 7));
    // A null default comes back as empty text, so a caller never gets null for a missing key.
    EXPECT_EQ("", PlayerPrefs::GetString("missing", nullptr));
    PlayerPrefs::DeleteKey("i");
    EXPECT_FALSE(PlayerPrefs::HasKey("i"));
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("f"));
    // Saving after DeleteAll matters: the reload below would bring "s" back if the deletion had
    // stayed in memory.
    ASSERT_TRUE(PlayerPrefs::Sync());
    PlayerPrefsForget();
    EXPECT_FALSE(PlayerPrefs::HasKey("s"));
}

TEST_F(Prefs, StoredIntegersOfEveryWidthReadAsIntegers)
{
    // The file is written directly here and not by Sync, so its folder has to be made first.
    ASSERT_TRUE(HostMakeFolders(folder.path("voror3d")));
    for (char code : std::string("cCiIsSlLqQ"))
    {
        PlayerPrefsEntries entries;
        entries["k"].typeCode = code;
        // The value is 4294967297, whose low 32 bits are 1. A read that clamped would give
        // 2147483647 instead.
        entries["k"].integer = (int64_t(1) << 32) + 1; // truncated to 32 bits
        const std::string bytes = SerializePlayerPrefs(entries);
        testsupport::writeFile(File(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
        PlayerPrefsForget();
        EXPECT_EQ(1, PlayerPrefs::GetInt("k", 0)) << code;
        // An integer of any of these codes is still not a float, so the default 2 comes back.
        EXPECT_FLOAT_EQ(2.f, PlayerPrefs::GetFloat("k", 2.f)) << code;
    }
}

TEST_F(Prefs, AWriteKilledHalfWayLeavesThePreviousFile)
{
    WriteFirstVersion();
    const std::vector<uint8_t> before = testsupport::readFile(File());
    const int status = InChild([] {
        PlayerPrefs::TrySetInt("level", 5);
        PlayerPrefs::TrySetSetString("extra", std::string(100000, 'z').c_str());
        // Writes half of the bytes to the real descriptor and then kills the process. SIGKILL
        // cannot be caught, so neither the return nor any later step of the save runs.
        PlayerPrefsSetWriteFunction([](int fd, const void* data, size_t size) -> ssize_t {
            const ssize_t n = write(fd, data, size / 2);
            raise(SIGKILL);
            return n;
        });
        PlayerPrefs::Sync();
    });
    // Had Sync never called the write function, the child would have left through _exit(0) and
    // this check would fail.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(SIGKILL, WTERMSIG(status));
    // Equal byte for byte, so the unfinished save cannot have been writing into the file in place.
    EXPECT_EQ(before, testsupport::readFile(File()));

    // The order matters: the checks after this load the store again, and that load clears the
    // half-written file away before the folder is listed.
    PlayerPrefsForget();
    ExpectFirstVersion();
    // The half-written temporary file is gone once the store is read again.
    for (const auto& e : std::filesystem::directory_iterator(folder.path("voror3d")))
        EXPECT_EQ("playerprefs", e.path().filename().string());
}

TEST_F(Prefs, AFailedWriteReportsFailureAndKeepsThePreviousFile)
{
    WriteFirstVersion();
    PlayerPrefs::TrySetInt("level", 5);
    // The write fails without touching the disk. errno is set because the message ends with its
    // text.
    PlayerPrefsSetWriteFunction([](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    });
    ConsoleCapture console;
    EXPECT_FALSE(PlayerPrefs::Sync());
    // The app saves often and a full disk stays full: told once, naming the preferences, not a temporary file.
    for (int i = 0; i < 4; ++i)
    {
        // A new value each round, 6 to 9, so each of these saves has a change to write.
        PlayerPrefs::TrySetInt("level", 6 + i);
        EXPECT_FALSE(PlayerPrefs::Sync());
    }
    EXPECT_EQ(1u, console.Count("the preferences were not saved"));
    EXPECT_EQ(1u, console.Count("PlayerPrefs: the preferences were not saved: cannot write " + File() + ": No space left on device")) << console.Get();
    EXPECT_EQ(0u, console.Count(".tmp-"));
    // The loop left 9 in memory; 5 is set again for the check below.
    PlayerPrefs::TrySetInt("level", 5);
    PlayerPrefsSetWriteFunction(nullptr);
    EXPECT_EQ(5, PlayerPrefs::GetInt("level", 0)); // still in memory, saved next time
    // The 5 was never saved, so forgetting loses it and the file's 4 is read again.
    PlayerPrefsForget();
    ExpectFirstVersion();
}

TEST_F(Prefs, ADamagedFileIsSetAsideWithOneError)
{
    WriteFirstVersion();
    std::vector<uint8_t> bytes = testsupport::readFile(File());
    // Guards the next line: stepping back three bytes from the end needs at least that many.
    ASSERT_GT(bytes.size(), 3u);
    bytes.erase(bytes.end() - 3, bytes.end());
    testsupport::writeFile(File(), bytes);
    PlayerPrefsForget();
    ConsoleCapture console;
    // This first read after the forget loads the file, finds it cut short and moves it aside.
    EXPECT_FALSE(PlayerPrefs::HasKey("level"));
    EXPECT_EQ(1u, console.Count("is damaged"));
    // The copy set aside holds the damaged bytes exactly, so nothing of the user's data is lost.
    EXPECT_EQ(bytes, testsupport::readFile(File() + ".damaged"));
    PlayerPrefs::TrySetInt("level", 1);
    // After the damage a save must work again at the usual path.
    EXPECT_TRUE(PlayerPrefs::Sync());
}

// The preferences file is a person's file too: in its place a folder, a
// named pipe, a device, a link to itself, a file nobody may read or one
// larger than 64 MiB is told in one line, set aside as damaged bytes are, and
// the preferences start empty, never waited on or read without end.
TEST_F(Prefs, HostileFilesInItsPlaceStartThePreferencesEmpty)
{
    testsupport::TempFolder hostile("prefs-hostile");
    WriteFirstVersion();
    const std::vector<uint8_t> good = testsupport::readFile(File());
    // The size passed is 67108864 + 1 bytes, one past the 64 MiB limit, so the large file is just
    // barely too large.
    for (const testsupport::HostileFile& file : testsupport::HostileFiles(hostile, good, (uint64_t{ 64 } << 20) + 1))
    {
        // Both removals take away a link itself and not what it points to. A path that does not
        // exist is no error, which the first rounds rely on for the damaged copy.
        std::filesystem::remove(File());
        std::filesystem::remove(File() + ".damaged");
        // A link puts a folder, a pipe or a device in the place of the preferences without having
        // to copy it there.
        ASSERT_EQ(symlink(file.path.c_str(), File().c_str()), 0) << file.what;
        PlayerPrefsForget();
        ConsoleCapture console;
        EXPECT_FALSE(PlayerPrefs::HasKey("level")) << file.what;
        if (file.reason.empty())
        {
            // An entry without a reason can be opened. Its contents may or may not parse, so one
            // line about damage is allowed but not required.
            EXPECT_LE(console.Count("is damaged"), 1u) << file.what;
        }
        else
        {
            EXPECT_EQ(console.Count("PlayerPrefs: " + File() + " cannot be read: " + file.reason), 1u) << file.what;
            EXPECT_EQ(console.Count("; it was moved to " + File() + ".damaged and the preferences start empty"), 1u) << file.what;
            // The link was moved, not its target, so whatever it points to is left where it was.
            EXPECT_TRUE(std::filesystem::is_symlink(File() + ".damaged")) << file.what << ": what stood there is kept";
        }
        PlayerPrefs::TrySetInt("level", 2);
        EXPECT_TRUE(PlayerPrefs::Sync()) << file.what;
        // Forgetting first makes the 2 come from disk, which shows that the save put a readable
        // file where the hostile one stood.
        PlayerPrefsForget();
        EXPECT_EQ(2, PlayerPrefs::GetInt("level", 0)) << file.what;
    }
}

// A copy set aside earlier is never replaced by the next one.
TEST_F(Prefs, EachDamagedFileIsKeptAsideBesideTheEarlierOnes)
{
    std::filesystem::create_directories(folder.path("voror3d"));
    for (const char* damaged : { "first damage", "second damage", "third damage" })
    {
        testsupport::writeText(File(), damaged);
        PlayerPrefsForget();
        // This read is what moves the file aside. Without it the next round would simply write
        // over the damaged text.
        EXPECT_FALSE(PlayerPrefs::HasKey("level"));
    }
    EXPECT_EQ(testsupport::readText(File() + ".damaged"), "first damage");
    EXPECT_EQ(testsupport::readText(File() + ".damaged-2"), "second damage");
    EXPECT_EQ(testsupport::readText(File() + ".damaged-3"), "third damage");
}

TEST(PlayerPrefsFile, DamagedBytesNeverCrashTheReader)
{
    PlayerPrefsEntries entries;
    // The type code says which member holds the value: integer for q, number for f and text for @.
    entries["a"].typeCode = 'q';
    entries["a"].integer = 5;
    entries["b"].typeCode = 'f';
    entries["b"].number = 0.25;
    entries["c"].typeCode = '@';
    entries["c"].text = "text";
    const std::string good = SerializePlayerPrefs(entries);
    PlayerPrefsEntries back;
    // The unedited bytes must parse, or the edits below would only ever exercise refusals. A null
    // error pointer is accepted.
    ASSERT_TRUE(ParsePlayerPrefs(reinterpret_cast<const uint8_t*>(good.data()), good.size(), back, nullptr));
    EXPECT_EQ(3u, back.size());

    int runs = 400;
    // Text that is no number becomes 0 through atoi and is raised to 1, so the loop runs at least
    // once.
    if (const char* env = std::getenv("VR_PLAYERPREFS_FUZZ_RUNS"))
        runs = std::max(1, std::atoi(env));
    // The fixed seed gives the same random numbers on each run, so a failure can be repeated.
    std::mt19937 random(27);
    for (int i = 0; i < runs; ++i)
    {
        std::vector<uint8_t> bytes(good.begin(), good.end());
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e)
        {
            switch (random() % 3)
            {
            case 0: bytes[random() % bytes.size()] = uint8_t(random()); break;
            // Cuts the tail at a position from 0 to the full size, so the result may be empty or
            // unchanged.
            case 1: bytes.erase(bytes.begin() + long(random() % (bytes.size() + 1)), bytes.end()); break;
            default: bytes.insert(bytes.begin() + long(random() % (bytes.size() + 1)), uint8_t(random())); break;
            }
            // The edits take a remainder by the size, which would divide by zero on empty bytes.
            // The breaks above leave only the switch; this one ends the edits.
            if (bytes.empty())
                break;
        }
        std::string error;
        // Edited bytes may still happen to be valid, so success is no failure here. Only a refusal
        // must come with a reason.
        if (!ParsePlayerPrefs(bytes.data(), bytes.size(), back, &error))
        {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(HostFolders, FollowTheXdgVariablesAndFallBackBelowHome)
{
    testsupport::ScopedEnvironment environment;
    environment.Set("HOME", "/home/ada");
    environment.Set("XDG_DATA_HOME", "/data");
    // A relative path does not count as set, so the config folder falls back to .config below
    // HOME.
    environment.Set("XDG_CONFIG_HOME", "relative/ignored");
    environment.Unset("XDG_CACHE_HOME");
    HostResetFolders();
    EXPECT_STREQ("/data/voror3d", HostGetDocumentsFolder());
    EXPECT_STREQ("/home/ada/.config/voror3d", HostGetLibraryFolder());
    EXPECT_STREQ("/home/ada/.cache/voror3d", HostGetCachesFolder());
    const char* first = HostGetLibraryFolder();
    environment.Set("XDG_CONFIG_HOME", "/elsewhere");
    // On two char pointers this compares the addresses and not the text: the very same string is
    // handed out although the variable has changed.
    EXPECT_EQ(first, HostGetLibraryFolder()); // worked out once
    ASSERT_NE(nullptr, HostGetDataFolder());
    EXPECT_TRUE(std::filesystem::is_directory(HostGetDataFolder()));

    environment.Unset("HOME");
    environment.Unset("XDG_DATA_HOME");
    HostResetFolders();
    // With neither XDG_DATA_HOME nor HOME there is nothing to build on, and the answer is null.
    EXPECT_EQ(nullptr, HostGetDocumentsFolder());
    environment.Restore();
    HostResetFolders();
}

// The player settings' identity names the application's own folders: each
// name one plain component, and the folders and preferences follow a change.
TEST_F(Prefs, TheApplicationsIdentityNamesItsFoldersAndItsPreferencesFollow)
{
    struct Case
    {
        const char* company;
        const char* product;
        const char* folder;
    };
    // In the third case the blank company drops out, and each of the two dots, both slashes and
    // the backslash becomes an underscore. The name therefore cannot climb out of its folder or
    // open a deeper one.
    const Case cases[] = {
        {"", "", "voror3d"},
        {"Kavrim", "SARNIX DEMO dd2809f8", "voror3d/Kavrim/SARNIX DEMO dd2809f8"},
        {"  ", "../up/and\\out", "voror3d/___up_and_out"},
        {"Kavrim", "tab\tand\x7f", "voror3d/Kavrim/tab_and_"},
    };
    for (const Case& c : cases)
    {
        SetApplicationIdentity(c.company, c.product);
        EXPECT_EQ(ApplicationFolderName(), c.folder) << c.product;
    }
    // At most 100 bytes a name, never half a character.
    SetApplicationIdentity("Kavrim", std::string(99, 'a') + "\xc3\xa9z");
    // 99 letters and the two bytes of the accented one make 101, one too many. That character is
    // dropped whole, and the z after it does not move up into the free byte.
    EXPECT_EQ(ApplicationFolderName(), "voror3d/Kavrim/" + std::string(99, 'a'));

    SetApplicationIdentity("", "");
    PlayerPrefs::TrySetInt("level", 1);
    ASSERT_TRUE(PlayerPrefs::Sync());
    // The pointer itself is kept, not a copy, because its text must still be readable after the
    // identity changes below.
    const char* before = HostGetLibraryFolder();
    const uint32_t generation = ApplicationIdentityGeneration();
    SetApplicationIdentity("Kavrim", "GAME 1");
    SetApplicationIdentity("Kavrim", "GAME 1");
    EXPECT_EQ(ApplicationIdentityGeneration(), generation + 1) << "the same identity again changes nothing";
    EXPECT_EQ(folder.path("voror3d"), before) << "a path handed out stays valid";
    EXPECT_EQ(folder.path("voror3d/Kavrim/GAME 1"), HostGetLibraryFolder());
    // This game's preferences start empty and are kept in its own file.
    EXPECT_EQ(0, PlayerPrefs::GetInt("level", 0));
    PlayerPrefs::TrySetInt("level", 7);
    ASSERT_TRUE(PlayerPrefs::Sync());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.path("voror3d/Kavrim/GAME 1/playerprefs")));
    SetApplicationIdentity("", "");
    // Back under the first identity the old file is read again with its 1. No forget is called in
    // between, so the store must notice the change by itself.
    EXPECT_EQ(1, PlayerPrefs::GetInt("level", 0));
}

TEST(HostFolders, LanguageCodes)
{
    // 0 and 39 are the two ends of the known range, and 23 would show a table that has shifted.
    // Outside the range the answer is empty text, not null.
    EXPECT_STREQ("af", SystemLanguageToISOCode(0));
    EXPECT_STREQ("ko", SystemLanguageToISOCode(23));
    EXPECT_STREQ("vi", SystemLanguageToISOCode(39));
    EXPECT_STREQ("", SystemLanguageToISOCode(40));
    EXPECT_STREQ("", SystemLanguageToISOCode(-1));
}
} // namespace
