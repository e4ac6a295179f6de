#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <map>
#include <set>
#include "tests/support/DamagedBytes.h"
#include "tests/support/Files.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/Player.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{
struct ToolRun
{
    int status;
    std::string output;
};

ToolRun RunMkPlayerData(const testsupport::TempFolder& folder, const std::string& description, const std::string& output,
    const std::string& workingFolder = std::string())
{
    std::ofstream(folder.path("description.txt")) << description;
    testsupport::Process process(VR_MKPLAYERDATA, { folder.path("description.txt"), output }, folder.path("output.txt"), workingFolder);
    EXPECT_TRUE(process.started()) << process.startError();
    const int status = process.wait(60);
    return ToolRun{ status, process.output() };
}
} // namespace

// A chain of transforms `depth` levels below its root, each the child of the one before.
static std::string DeepChain(int depth)
{
    std::string text = "file a\nobject 1 Transform\n";
    for (int i = 2; i <= depth + 1; ++i)
        text += "object " + std::to_string(i) + " Transform\n  m_Father @" + std::to_string(i - 1) + "\n";
    return text;
}

// Each refusal prints its text with the line and ends with status 1, never a crash.
TEST(MkPlayerData, RefusalsNameTheirLineAndExitWithOne)
{
    struct Case
    {
        const char* what;
        std::string description;
        std::string text;
    } cases[] = {
        { "one local ID in two sections of a file", "file a\nobject 1 GameObject\nfile b\nobject 1 Transform\nfile a\nobject 1 Transform\n",
            "line 6: local ID 1 is used twice in a" },
        { "a reference to no object", "file a\nobject 1 GameObject\n  m_Component @b:7\nfile b\nobject 1 Transform\n",
            "line 3: GameObject field 'm_Component': no object @b:7" },
        { "a reference in this file to no object", "file a\nobject 1 Transform\n  m_Father @9\n", "line 3: Transform field 'm_Father': no object @a:9" },
        { "an object line with a word too many", "file a\nobject 1 Transform extra\n", "line 2: expected 'object LOCALID CLASS' inside a file" },
        { "an object line without its class", "file a\nobject 1\n", "line 2: expected 'object LOCALID CLASS' inside a file" },
        { "a field line without a value", "file a\nobject 1 Transform\n  m_LocalPosition\n", "line 3: expected a field name and its value" },
        { "a record with a value too few", "file a\nobject 1 Transform\n  m_LocalPosition 1 2\n",
            "line 3: Transform field 'm_LocalPosition': takes 3 values, not 2" },
        { "a number with a word too many", "file a\nobject 1 Light\n  m_Shadows.m_Strength 1 2\n",
            "line 3: Light field 'm_Shadows.m_Strength': takes one value, not 2" },
        { "an unknown field", "file a\nobject 1 Transform\n  m_Position 1 2 3\n", "line 3: Transform has no field 'm_Position'" },
        { "a reference of the wrong class", "file a\nobject 1 MeshFilter\n  m_Mesh @2\nobject 2 Material\n",
            "line 3: MeshFilter field 'm_Mesh': @2 is a Material, not a Mesh" },
        { "a built-in name the table does not know", "file a\nobject 1 MeshFilter\n  m_Mesh builtin:NoSuchMesh.fbx\n",
            "line 3: MeshFilter field 'm_Mesh': no built-in resource 'NoSuchMesh.fbx' of class Mesh" },
        { "a built-in name the resources file does not hold", "file a\nobject 1 Material\n  m_SavedProperties.m_TexEnvs[0].second.m_Texture builtin:WarningSign.psd\n",
            "line 3: Material field 'm_SavedProperties.m_TexEnvs[0].second.m_Texture': the built-in resources hold no Texture2D 'WarningSign.psd' (local ID 10411)" },
        { "a text asset's missing file", "file a\nobject 1 TextAsset\n  bytes missing.bin\n",
            "line 3: TextAsset field 'bytes': cannot read 'missing.bin': No such file or directory" },
        // Devices and pipes read as nothing or without end: refused before they are read.
        { "a text asset's device", "file a\nobject 1 TextAsset\n  bytes /dev/zero\n",
            "line 3: TextAsset field 'bytes': cannot read '/dev/zero': it is a device, not a file" },
        { "a text asset's pipe", "file a\nobject 1 TextAsset\n  bytes pipe.bin\n",
            "line 3: TextAsset field 'bytes': cannot read 'pipe.bin': it is a named pipe, not a file" },
        { "a device as the game-services catalog", "game-services /dev/zero\nfile a\nobject 1 Transform\n",
            "line 1: cannot read the game-services catalog /dev/zero: it is a device, not a file" },
        // Local IDs are 64-bit: one past that is refused, not clamped to the largest.
        { "an object ID out of range", "file a\nobject 99999999999999999999 Transform\n", "line 2: the local ID 99999999999999999999 is out of range" },
        { "a reference ID out of range", "file a\nobject 1 Transform\n  m_Father @99999999999999999999\n",
            "line 3: Transform field 'm_Father': '@99999999999999999999': the local ID 99999999999999999999 is out of range" },
        { "a text asset's file over 4 MiB", "file a\nobject 1 TextAsset\n  bytes large.bin\n",
            "line 3: TextAsset field 'bytes': 'large.bin' holds 4194305 bytes, more than 4 MiB" },
        // Refused with a child's parent link made and its parent's not: the
        // parent, made first, is destroyed first.
        { "a refusal after a parent link", "file a\nobject 1 Transform\nobject 2 Transform\n  m_Father @1\n  m_Position 1 2 3\n",
            "line 5: Transform has no field 'm_Position'" },
        // The player's walk to a tree's root would never end.
        { "a transform that is its own parent", "file a\nobject 1 Transform\n  m_Father @1\n", "line 2: this transform's parents run in a cycle" },
        { "two transforms that parent each other", "file a\nobject 1 Transform\n  m_Father @2\nobject 2 Transform\n  m_Father @1\n",
            "line 2: this transform's parents run in a cycle" },
        { "a cycle through children", "file a\nobject 1 Transform\n  m_Children @2\nobject 2 Transform\n  m_Children @3\nobject 3 Transform\n  m_Children @1\n",
            "line 2: this transform's parents run in a cycle" },
        // Half-made child links would load as children that cannot be loaded.
        { "a child link with a gap before it", "file a\nobject 1 Transform\n  m_Children[5] @2\nobject 2 Transform\n",
            "line 2: a child link of this transform names no transform" },
        { "an empty child link after a child", "file a\nobject 1 Transform\n  m_Children @2\n  m_Children none\nobject 2 Transform\n",
            "line 2: a child link of this transform names no transform" },
        { "a child listed twice", "file a\nobject 1 Transform\n  m_Children @2\n  m_Children @2\nobject 2 Transform\n",
            "line 2: this transform lists a child twice" },
        // The player's walks of a tree go no deeper than 1000 levels; the object 1001 levels down is on line 2003.
        { "a tree deeper than a scene nests", DeepChain(1001), "line 2003: this transform lies 1001 levels below its root; a scene nests at most 1000" },
        // The canvas's layout and batching would overflow.
        { "a size no layout holds", "file a\nobject 1 RectTransform\n  m_SizeDelta 9223372036854775808 60\n",
            "line 3: RectTransform field 'm_SizeDelta': a value beyond 1000000 either way, or not a number, is more than a layout holds" },
        { "an anchor no layout holds", "file a\nobject 1 RectTransform\n  m_AnchorMax 1 -1e30\n",
            "line 3: RectTransform field 'm_AnchorMax': a value beyond 1000000 either way, or not a number, is more than a layout holds" },
    };
    for (const Case& c : cases)
    {
        testsupport::TempFolder folder("mkplayerdata-refusal");
        std::ofstream(folder.path("large.bin"), std::ios::binary) << std::string(4 * 1024 * 1024 + 1, 'x');
        ASSERT_EQ(mkfifo(folder.path("pipe.bin").c_str(), 0600), 0);
        const ToolRun run = RunMkPlayerData(folder, c.description, folder.path("out"));
        EXPECT_EQ(run.status, 1) << c.what << "\n" << run.output;
        EXPECT_EQ(run.output, "mkplayerdata: " + folder.path("description.txt") + ": " + c.text + "\n") << c.what;
        // A refusal, the catalog's among them, leaves no data behind.
        EXPECT_FALSE(std::filesystem::exists(folder.path("out/a"))) << c.what;
    }
}

// The output folder is made, with its parents, when it is missing.
TEST(MkPlayerData, MakesItsOutputFolder)
{
    testsupport::TempFolder folder("mkplayerdata-folder");
    const std::string output = folder.path("made/for/the/data");
    const ToolRun run = RunMkPlayerData(folder, "file level0\nobject 1 GameObject\n  m_Name Made\n", output);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::is_regular_file(output + "/level0"));
}

// The built-in resources file named with --builtin is a person's file like
// any other: each hostile one is refused in one line, status 1, and none is
// waited on or read without end.
TEST(MkPlayerData, HostileBuiltinResourcesFilesAreRefusedInOneLine)
{
    testsupport::TempFolder folder("mkplayerdata-builtin");
    const std::string description = "file a\nobject 1 Material\n  m_SavedProperties.m_TexEnvs[0].second.m_Texture builtin:WarningSign.psd\n";
    std::ofstream(folder.path("description.txt")) << description;
    const std::vector<uint8_t> good = testsupport::readFile(VR_BUILTIN_RESOURCES);
    ASSERT_FALSE(good.empty());
    for (const testsupport::HostileFile& file : testsupport::HostileFiles(folder, good, (uint64_t{ 256 } << 20) + 1))
    {
        testsupport::Process process(VR_MKPLAYERDATA, { "--builtin", file.path, folder.path("description.txt"), folder.path("out") }, folder.path("output.txt"));
        ASSERT_TRUE(process.started()) << process.startError();
        const int status = process.wait(60);
        const std::string output = process.output();
        // Damaged bytes are no built-in resources file.
        const std::string reason = file.reason.empty() ? "it is not a data file" : file.reason;
        EXPECT_EQ(status, 1) << file.what << "\n" << output;
        const std::string line = "mkplayerdata: " + folder.path("description.txt") + ": line 3: ";
        EXPECT_EQ(output.rfind(line, 0), 0u) << file.what << "\n" << output;
        EXPECT_NE(output.find("the built-in resources file " + file.path + " cannot be read: " + reason), std::string::npos)
            << file.what << "\n" << output;
        EXPECT_EQ(output.find('\n'), output.size() - 1) << file.what << ": one line\n" << output;
    }
}

namespace
{
// Every file of an output folder with its bytes (links, pipes and the like by their kind).
std::map<std::string, std::string> FilesOf(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const auto type = entry.symlink_status().type();
        files[entry.path().filename().string()] =
            type == std::filesystem::file_type::regular ? testsupport::readText(entry.path().string()) : "(not a file: " + std::to_string(int(type)) + ")";
    }
    return files;
}

// Player data with a sound (its samples in the resource file the data points
// into) and a catalogue: `hertz` changes every one of its files.
std::string SoundData(const testsupport::TempFolder& folder, int hertz)
{
    testsupport::writeText(folder.path("catalog.txt"), "leaderboard | board" + std::to_string(hertz) + " | Board\n");
    return "game-services " + folder.path("catalog.txt") + "\nfile sharedassets0.assets\nobject 1 AudioClip\n  m_Name beep\n  tone " +
           std::to_string(hertz) + " 0.5 0.1 22050 1 wav\n";
}
} // namespace

// Run again on its own output with one file's name held by what is no file:
// refused in one line, and every file of the set is the old one (never new
// samples beside old data that points into the middle of them).
TEST(MkPlayerData, ARefusedRunLeavesTheWholeOldSet)
{
    const char* names[] = {"sharedassets0.assets", "sharedassets0.assets.resource", "game-services.txt"};
    const struct
    {
        const char* what;
        const char* reason;
        std::function<bool(const std::string&)> make;
    } kinds[] = {
        {"symbolic link", "it is a symbolic link, not a file", [](const std::string& at) { return ::symlink("elsewhere", at.c_str()) == 0; }},
        {"named pipe", "it is a named pipe, not a file", [](const std::string& at) { return ::mkfifo(at.c_str(), 0600) == 0; }},
        {"device node", "it is a device, not a file", [](const std::string& at) { return ::mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }},
        {"folder", "it is a folder, not a file", [](const std::string& at) { return ::mkdir(at.c_str(), 0700) == 0; }},
    };
    for (const char* name : names)
        for (const auto& kind : kinds)
        {
            const std::string what = std::string(kind.what) + " at " + name;
            testsupport::TempFolder folder("mkplayerdata-whole-set");
            const std::string out = folder.path("out");
            ASSERT_EQ(RunMkPlayerData(folder, SoundData(folder, 440), out).status, 0) << what;
            std::map<std::string, std::string> before = FilesOf(out);
            ASSERT_EQ(before.size(), 3u) << what;
            std::filesystem::remove(out + "/" + name);
            if (!kind.make(out + "/" + name)) continue; // a device node takes root
            before = FilesOf(out);
            const ToolRun run = RunMkPlayerData(folder, SoundData(folder, 880), out);
            EXPECT_EQ(run.status, 1) << what << "\n" << run.output;
            // One line, naming the line that wrote the file when one did.
            const std::string tail = "cannot write " + out + "/" + name + ": " + kind.reason + "\n";
            EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << what << "\n" << run.output;
            EXPECT_EQ(run.output.rfind("mkplayerdata: " + folder.path("description.txt") + ": ", 0), 0u) << what << "\n" << run.output;
            EXPECT_TRUE(run.output.size() > tail.size() && run.output.compare(run.output.size() - tail.size(), tail.size(), tail) == 0) << what << "\n" << run.output;
            EXPECT_EQ(FilesOf(out), before) << what << ": the old set, nothing beside it";
        }
}

// A run, in the temporary folder as its working folder, killed by the preloaded
// library right after its `renames`-th rename.
static ToolRun RunKilledAfterRenames(const testsupport::TempFolder& folder, const std::string& description, const std::string& output, int renames)
{
    testsupport::ScopedEnvironment preload("LD_PRELOAD", VR_KILL_AFTER_RENAMES);
    testsupport::ScopedEnvironment after("VR_KILL_AFTER_RENAMES", std::to_string(renames));
    testsupport::ScopedEnvironment order("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
    return RunMkPlayerData(folder, description, output, folder.root().string());
}

// The lines of a journal, each with its line end.
static std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 1)
        lines.push_back(text.substr(at, ((end = std::min(text.find('\n', at), text.size() - 1)) - at) + 1));
    return lines;
}

// The number of the process that made a temporary name ("<name>.tmp-<process>-XXXXXX").
static std::string ProcessOf(const std::string& name)
{
    const size_t at = name.find(".tmp-") + 5;
    return name.substr(at, name.find('-', at) - at);
}

// A run killed after each of its renames, its output named as typed in its
// working folder; the next one, which stops before writing anything, run in
// the same working folder, in another or given the folder's absolute path,
// or finding the killed run's journal damaged. Until the set is whole the old
// files are kept beside it, also by a next run that cannot end it (a folder
// stands at a name the killed run had still to take); once it is, nothing
// else stays: the new set when every new file is there, else the old one (a
// person removed a file the killed run left). A journal that does not list
// every member the killed run left files of is not followed (the files are);
// one naming a file of another folder is refused in a line and nothing there
// is touched. The killed run's number held by a later process does not keep
// its files.
TEST(MkPlayerData, ARunKilledInItsRenamesIsEndedWholeByTheNextFromAnyFolder)
{
    namespace fs = std::filesystem;
    testsupport::TempFolder folder("mkplayerdata-killed");
    ASSERT_EQ(RunMkPlayerData(folder, SoundData(folder, 440), folder.path("old")).status, 0);
    ASSERT_EQ(RunMkPlayerData(folder, SoundData(folder, 880), folder.path("new")).status, 0);
    const std::map<std::string, std::string> old = FilesOf(folder.path("old")), made = FilesOf(folder.path("new"));
    ASSERT_EQ(made.size(), 3u);
    const std::string elsewhere = folder.path("elsewhere"), outside = folder.path("outside");
    fs::create_directories(elsewhere);
    enum class Next { SameFolder, AnotherFolder, AbsolutePath };
    enum class Touch { Nothing, RemoveAWaitingFile, PutAFolderAtAWaitingName, GiveItsNumberToALaterProcess };
    const auto replace = [](std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.rfind(from);
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    struct Row
    {
        std::string what;
        Next next;
        std::function<std::string(const std::string&)> damage; // the journal's new text; none: as written
        Touch touch;
        bool refusedInALine = false;
    };
    std::vector<Row> rows = {
        {"the same working folder", Next::SameFolder, nullptr, Touch::Nothing},
        {"another working folder", Next::AnotherFolder, nullptr, Touch::Nothing},
        {"the folder's absolute path from another", Next::AbsolutePath, nullptr, Touch::Nothing},
        {"a journal cut short", Next::SameFolder, [](const std::string& text) { return text.substr(0, text.size() / 2); }, Touch::Nothing},
        {"an empty journal", Next::SameFolder, [](const std::string&) { return std::string(); }, Touch::Nothing},
        {"a journal whose end word changed", Next::SameFolder, [&](const std::string& text) { return replace(text, "end\n", "fin\n"); }, Touch::Nothing},
        {"a journal cut short and a waiting file removed", Next::SameFolder, [](const std::string& text) { return text.substr(0, text.size() / 2); },
         Touch::RemoveAWaitingFile},
        {"a folder at a name still to be taken", Next::AnotherFolder, nullptr, Touch::PutAFolderAtAWaitingName},
        // A person's file in another folder, and a file there named as the killed run names its own.
        {"a line naming a file of another folder", Next::AnotherFolder,
         [&](const std::string& text) {
             const std::string keep = outside + "/keep.txt", waiting = keep + ".tmp-" + ProcessOf(text) + "-AAAAAA";
             return "rename\t" + waiting + "\t" + keep + "\nold\t" + waiting + "-old\n" + text;
         },
         Touch::Nothing, true},
        {"its number held by a later process", Next::SameFolder, nullptr, Touch::GiveItsNumberToALaterProcess},
    };
    // Each member's two lines dropped, and the journal cut after each of its lines with its end kept.
    for (size_t member = 0; member < 3; ++member)
        rows.push_back({"member " + std::to_string(member + 1) + "'s lines dropped", Next::SameFolder,
                        [member](const std::string& text) {
                            std::string kept;
                            size_t renames = 0;
                            for (const std::string& line : LinesOf(text))
                                if ((renames += line.rfind("rename\t", 0) == 0) != member + 1 || line == "end\n") kept += line;
                            return kept;
                        },
                        Touch::Nothing});
    for (size_t cut = 1; cut < 6; ++cut)
        rows.push_back({"cut after line " + std::to_string(cut) + " with its end kept", Next::SameFolder,
                        [cut](const std::string& text) {
                            const std::vector<std::string> lines = LinesOf(text);
                            std::string kept;
                            for (size_t i = 0; i < cut && i + 1 < lines.size(); ++i) kept += lines[i];
                            return kept + "end\n";
                        },
                        Touch::Nothing});
    for (const Row& row : rows)
        for (int renames = 1; renames <= 3; ++renames)
        {
            SCOPED_TRACE(testing::Message() << row.what << ", killed after " << renames << " renames");
            fs::remove_all(outside);
            fs::create_directories(outside);
            testsupport::writeText(outside + "/keep.txt", "a person's file\n");
            const std::string name = "out-" + std::to_string(&row - rows.data()) + "-" + std::to_string(renames), out = folder.path(name);
            ASSERT_EQ(RunMkPlayerData(folder, SoundData(folder, 440), name, folder.root().string()).status, 0);
            ASSERT_EQ(RunKilledAfterRenames(folder, SoundData(folder, 880), name, renames).status, 128 + SIGKILL);
            std::vector<std::string> journals, backups, waiting;
            for (const auto& [file, bytes] : FilesOf(out))
                if (file.rfind(".file-set.tmp-", 0) == 0)
                    journals.push_back(file);
                else if (file.find(".tmp-") != std::string::npos)
                    (file.size() > 4 && file.compare(file.size() - 4, 4, "-old") == 0 ? backups : waiting).push_back(file);
            ASSERT_EQ(journals.size(), 1u);
            ASSERT_EQ(backups.size(), old.size()) << "every old file kept while the set is not whole";
            ASSERT_EQ(waiting.size(), size_t(3 - renames));
            if (row.damage)
            {
                const std::string text = row.damage(testsupport::readText(out + "/" + journals[0]));
                if (row.refusedInALine) testsupport::writeText(outside + "/keep.txt.tmp-" + ProcessOf(text) + "-AAAAAA", "not the person's\n");
                testsupport::writeText(out + "/" + journals[0], text);
            }
            const std::map<std::string, std::string> outsideBefore = FilesOf(outside);
            const bool lost = row.touch == Touch::RemoveAWaitingFile && !waiting.empty();
            if (lost) fs::remove(out + "/" + waiting[0]);
            // The old file at that name is its backup's too: only the name is taken.
            const std::string blocked = row.touch == Touch::PutAFolderAtAWaitingName && !waiting.empty()
                ? out + "/" + waiting[0].substr(0, waiting[0].find(".tmp-")) : std::string();
            if (!blocked.empty())
            {
                fs::remove(blocked);
                fs::create_directory(blocked);
            }
            // The killed run's files an hour on, when its number has come round to a process started since: they
            // carry that number, and keep the times they had (a rename keeps them; the rewritten journal's are set back).
            std::unique_ptr<testsupport::Process> later;
            if (row.touch == Touch::GiveItsNumberToALaterProcess)
            {
                later = std::make_unique<testsupport::Process>("/bin/sleep", std::vector<std::string>{"600"}, folder.path("sleep.txt"));
                ASSERT_TRUE(later->started());
                const std::string gone = ".tmp-" + ProcessOf(journals[0]) + "-", held = ".tmp-" + std::to_string(later->pid()) + "-";
                const auto renumbered = [&](std::string text) {
                    for (size_t at = 0; (at = text.find(gone, at)) != std::string::npos; at += held.size()) text.replace(at, gone.size(), held);
                    return text;
                };
                testsupport::writeText(out + "/" + journals[0], renumbered(testsupport::readText(out + "/" + journals[0])));
                const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
                for (const auto& [file, bytes] : FilesOf(out))
                    if (file.find(gone) != std::string::npos)
                    {
                        ASSERT_EQ(::utimensat(AT_FDCWD, (out + "/" + file).c_str(), hourAgo, AT_SYMLINK_NOFOLLOW), 0);
                        fs::rename(out + "/" + file, out + "/" + renumbered(file));
                    }
            }

            const auto next = [&] {
                const ToolRun stopped = row.next == Next::SameFolder ? RunMkPlayerData(folder, "not a description line\n", name, folder.root().string())
                    : row.next == Next::AnotherFolder                ? RunMkPlayerData(folder, "not a description line\n", "../" + name, elsewhere)
                                                                     : RunMkPlayerData(folder, "not a description line\n", out, elsewhere);
                EXPECT_EQ(stopped.status, 1) << stopped.output;
                return stopped.output;
            };
            const std::string said = next();
            if (row.refusedInALine)
                EXPECT_EQ(said.substr(0, said.find('\n') + 1),
                          "mkplayerdata: ../" + name + "/" + journals[0] + ": an interrupted run's journal names a file outside its folder (" + outside +
                              "/keep.txt.tmp-" + ProcessOf(journals[0]) + "-AAAAAA); it is not followed\n");
            else
                EXPECT_EQ(said.find('\n'), said.size() - 1) << "only the description's refusal\n" << said;
            if (!blocked.empty())
            {
                size_t kept = 0;
                for (const auto& [file, bytes] : FilesOf(out)) kept += file.find(".tmp-") != std::string::npos;
                EXPECT_EQ(kept, journals.size() + backups.size() + waiting.size()) << "the set not whole: the killed run's files all kept";
                fs::remove(blocked);
                next();
            }
            EXPECT_EQ(FilesOf(out), lost ? old : made);
            EXPECT_EQ(FilesOf(outside), outsideBefore) << "nothing outside the folder touched";
        }
}

// A killed run's journal damaged inside, its end word kept (so the damage
// reaches the line reader): a journal the reader does not take leaves the
// set to what the killed run left, and every new file is there, so each next
// run ends it as the new set, whole, as with the journal as written.
TEST(MkPlayerData, AKilledRunsJournalDamagedPastItsEndWordStillEndsInAWholeSet)
{
    namespace fs = std::filesystem;
    testsupport::TempFolder folder("mkplayerdata-journal");
    ASSERT_EQ(RunMkPlayerData(folder, SoundData(folder, 880), folder.path("new")).status, 0);
    const std::map<std::string, std::string> made = FilesOf(folder.path("new"));
    const std::string out = folder.path("out"), killed = folder.path("killed");
    ASSERT_EQ(RunMkPlayerData(folder, SoundData(folder, 440), "out", folder.root().string()).status, 0);
    ASSERT_EQ(RunKilledAfterRenames(folder, SoundData(folder, 880), "out", 2).status, 128 + SIGKILL);
    fs::copy(out, killed);
    std::string journal;
    for (const auto& [file, bytes] : FilesOf(killed))
        if (file.rfind(".file-set.tmp-", 0) == 0)
            journal = file;
    ASSERT_FALSE(journal.empty());
    const std::string text = testsupport::readText(killed + "/" + journal), ending = "\nend\n";
    ASSERT_GT(text.size(), ending.size());
    const std::string body = text.substr(0, text.size() - ending.size());
    int run = 0;
    testsupport::ForEachDamagedText(body, "\t\n/.-_0123456789abcdefghijklmnopqrstuvwxyz", "VR_FILE_SET_FUZZ_RUNS", 30, 29u, [&](const std::string& damaged) {
        SCOPED_TRACE(testing::Message() << "damaged journal " << run++);
        fs::remove_all(out);
        fs::copy(killed, out);
        testsupport::writeText(out + "/" + journal, damaged + ending);
        const ToolRun stopped = RunMkPlayerData(folder, "not a description line\n", "out", folder.root().string());
        EXPECT_EQ(stopped.status, 1) << stopped.output;
        EXPECT_EQ(FilesOf(out), made) << "every new file is there: the new set, whole";
    });
}

// A second run on a folder another run writes into waits for it, says so,
// and then writes its whole set.
TEST(MkPlayerData, ASecondWriterOnAFolderWaitsForTheFirst)
{
    testsupport::TempFolder folder("mkplayerdata-second");
    const std::string out = folder.path("out");
    ASSERT_EQ(RunMkPlayerData(folder, SoundData(folder, 440), out).status, 0);
    const int first = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_EQ(::flock(first, LOCK_EX), 0) << "the first writer's hold";
    std::ofstream(folder.path("description.txt")) << SoundData(folder, 880);
    testsupport::Process second(VR_MKPLAYERDATA, {folder.path("description.txt"), out}, folder.path("second.txt"));
    ASSERT_TRUE(second.started()) << second.startError();
    EXPECT_TRUE(second.waitForText("mkplayerdata: another mkplayerdata writes into " + out + "; waiting for it to end\n", 60)) << second.output();
    ::close(first);
    EXPECT_EQ(second.wait(60), 0) << second.output();
    const std::string reference = folder.path("new");
    ASSERT_EQ(RunMkPlayerData(folder, SoundData(folder, 880), reference).status, 0);
    EXPECT_EQ(FilesOf(out), FilesOf(reference));
}

// A killed run's temporary files go with the next run; a full disk is one
// line naming the output; a folder that cannot be made says why.
TEST(MkPlayerData, AKilledRunsTemporariesGoAndFailuresNameTheOutput)
{
    testsupport::TempFolder folder("mkplayerdata-temporaries");
    const std::string out = folder.path("out");
    ASSERT_EQ(RunMkPlayerData(folder, SoundData(folder, 440), out).status, 0);
    // As a killed run leaves them: named by a process that is gone.
    testsupport::Process gone("/bin/true", {}, folder.path("true.txt"));
    ASSERT_TRUE(gone.started());
    gone.wait(10);
    const std::string pid = std::to_string(gone.pid());
    testsupport::writeText(out + "/sharedassets0.assets.resource.tmp-" + pid + "-a1b2c3", "half");
    std::filesystem::create_directories(out + "/.mkplayerdata.tmp-" + pid + "-d4e5f6/inner");
    ASSERT_EQ(RunMkPlayerData(folder, SoundData(folder, 880), out).status, 0);
    EXPECT_EQ(FilesOf(out).size(), 3u);
    testsupport::Process archive(VR_MKPLAYERDATA, {"--archive", folder.path("description.txt"), out}, folder.path("archive.txt"));
    ASSERT_TRUE(archive.started());
    EXPECT_EQ(archive.wait(60), 0) << archive.output();
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(out)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"data.voror3d"}));

    testsupport::writeText(folder.path("plain"), "a file where the folder would be\n");
    ToolRun run = RunMkPlayerData(folder, SoundData(folder, 440), folder.path("plain/out"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "mkplayerdata: " + folder.path("description.txt") + ": cannot make the folder " + folder.path("plain/out") + ": Not a directory\n");

    testsupport::SmallDisk disk(folder.path("full"), 64 << 10);
    if (!disk.Mounted()) GTEST_SKIP() << "no small disk: " << disk.Refusal();
    ASSERT_TRUE(disk.Fill());
    run = RunMkPlayerData(folder, SoundData(folder, 440), folder.path("full"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    EXPECT_NE(run.output.find("cannot write " + folder.path("full") + "/"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("No space left on device"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(".tmp-"), std::string::npos) << run.output;
    // Packed, the files are the archive's members: the line names the archive.
    testsupport::Process packed(VR_MKPLAYERDATA, {"--archive", folder.path("description.txt"), folder.path("full")}, folder.path("packed.txt"));
    ASSERT_TRUE(packed.started());
    EXPECT_EQ(packed.wait(60), 1) << packed.output();
    EXPECT_EQ(packed.output().find('\n'), packed.output().size() - 1) << packed.output();
    EXPECT_NE(packed.output().find(folder.path("full") + "/data.voror3d"), std::string::npos) << packed.output();
    EXPECT_NE(packed.output().find("No space left on device"), std::string::npos) << packed.output();
    EXPECT_EQ(packed.output().find(".tmp-"), std::string::npos) << packed.output();
}

// A mixer's lines may stand before or after its fields (the project's own
// audio data puts the fields first): the tool writes the same mixer either
// way and says nothing.
TEST(MkPlayerData, AMixersGroupsMayFollowItsFields)
{
    const std::string groups = "  group Master none 1 0 0 0\n  group Music Master 2 0 0 0\n  snapshot Quiet 4 0 0 0\n  value Quiet Music.volume -12\n";
    const std::string fields = "  m_Name Mix\n  m_MasterGroup @5\n  m_Snapshots @4\n  m_StartSnapshot @4\n";
    const std::string others = "object 3 AudioMixerGroup\n  m_Name Music\n  m_AudioMixer @2\n  m_GroupID 2 0 0 0\n"
                               "object 4 AudioMixerSnapshot\n  m_Name Quiet\n  m_AudioMixer @2\n  m_SnapshotID 4 0 0 0\n"
                               "object 5 AudioMixerGroup\n  m_Name Master\n  m_AudioMixer @2\n  m_GroupID 1 0 0 0\n  m_Children @3\n";
    testsupport::TempFolder folder("mkplayerdata-mixer-order");
    std::vector<uint8_t> written[2];
    for (int fieldsFirst = 0; fieldsFirst < 2; ++fieldsFirst)
    {
        SCOPED_TRACE(fieldsFirst ? "fields first" : "groups first");
        const std::string mixer = "file sharedassets0.assets\nobject 2 AudioMixer\n" + (fieldsFirst ? fields + groups : groups + fields) + others;
        const std::string output = folder.path(fieldsFirst ? "fields-first" : "groups-first");
        const ToolRun run = RunMkPlayerData(folder, mixer, output);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "");
        written[fieldsFirst] = testsupport::readFile(output + "/sharedassets0.assets");
    }
    EXPECT_FALSE(written[0].empty());
    EXPECT_EQ(written[0], written[1]);
}
