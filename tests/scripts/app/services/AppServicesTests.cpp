// The app services' slot files with the real emulator: clamped slot paths,
// empty files, digests, moves and copies that keep their target, the slot
// facts in player preferences, the save folder made once, the game language.
#include <fcntl.h>
#include <sys/stat.h>

#include <map>

#include "scripts/app/services/AppServices.h"
#include "tests/scripts/app/SaveSlotSupport.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/Player.h"

namespace
{
using Kavrim::AppServices;
using savetest::Completion;
using savetest::Text;
using savetest::Utf8;

// The tests place slot files directly with Put, act on them through AppServices, and read the disk
// or the stored preferences to see the effect. Bytes written by Put are no real emulator state;
// only the tests that save or load one need a running game.
class Services : public savetest::SaveScene
{
protected:
    AppServices* services() { return AppServices::get_Instance(); }
    // The path comes from the service itself, so Put, Read and Exists clamp the slot number just
    // as the service does: Put(7, ...) would write slot 2's file.
    std::string SlotPath(int slot) { return Utf8(services()->GetSlotPath(slot)); }
    void Put(int slot, const std::string& bytes) { testsupport::writeFile(SlotPath(slot), std::vector<uint8_t>(bytes.begin(), bytes.end())); }
    std::string Read(int slot) { return testsupport::readText(SlotPath(slot)); }
    // True for an empty file too, unlike the service's SlotExists, which wants contents.
    bool Exists(int slot) { return std::filesystem::exists(SlotPath(slot)); }
    // Gives the raised exception's class name without its namespace, or "none". Numbers are passed
    // by address and objects as they are, as in {&slot, Text("...")}.
    std::string ExceptionName(const char* method, std::initializer_list<void*> args)
    {
        ScriptRuntime::ExceptionObject* e = CallRaising(AppClass("AppServices"), method, services(), args);
        return e ? ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(e)) : "none";
    }
    void Store(const std::string& key, const std::string& value) { platform.prefs[key] = value; }
};

TEST_F(Services, SlotNumbersAreClampedToTheFourSlots)
{
    const std::string folder = SaveFolder() + "/";
    const struct
    {
        int32_t slot;
        std::string path;
    } cases[] = {{-1, folder + "-1.sav"}, {0, folder + "0.sav"}, {2, folder + "2.sav"}, {7, folder + "2.sav"}, {-5, folder + "-1.sav"}, {INT32_MIN, folder + "-1.sav"}};
    // Numbers below the range go to the resume slot -1 and numbers above it to slot 2. INT32_MIN
    // checks that the clamping holds at the edge of the type.
    for (const auto& c : cases) EXPECT_EQ(SlotPath(c.slot), c.path) << c.slot;

    // A save needs a running driver. Without this line SaveSlot raises a NullReferenceException
    // and never calls the completion.
    StartPlaying();
    Completion* done = nullptr;
    EXPECT_TRUE(services()->SaveSlot(7, Recorder(done)));
    // The completion has already been called, exactly once, when SaveSlot returns.
    EXPECT_EQ(done->calls, 1);
    EXPECT_TRUE(done->last);
    EXPECT_TRUE(services()->SlotExists(2));
    EXPECT_EQ(savetest::Tree(SaveFolder()), (std::set<std::string>{"2.png", "2.sav"})) << "the state and the scene's picture of it";
    EXPECT_EQ(EmuLoadStateFile(SlotPath(2).c_str(), 0), 1) << "the emulator takes the file back";
}

// A slot's picture goes wherever its state goes, and nowhere a state is not.
TEST_F(Services, EachSlotsPictureGoesWithItsState)
{
    const auto picture = [&](int slot) { return Kavrim::SaveSlotFiles::ThumbnailPathOf(SlotPath(slot)); };
    // Gives the text "none" for an absent picture, so a missing one and an empty one cannot be
    // mixed up.
    const auto pictureOf = [&](int slot) { return std::filesystem::exists(picture(slot)) ? testsupport::readText(picture(slot)) : std::string("none"); };
    const auto show = [&](int slot, const std::string& text) { testsupport::writeText(picture(slot), text); };
    Put(-1, "resume");
    show(-1, "resume's picture");
    Put(0, "zero");
    show(0, "zero's picture");
    services()->CopySlot(-1, 0);
    EXPECT_EQ(Read(0), "resume");
    EXPECT_EQ(pictureOf(0), "resume's picture");
    EXPECT_EQ(pictureOf(-1), "resume's picture");
    services()->MoveSlot(0, 1);
    EXPECT_FALSE(Exists(0));
    EXPECT_EQ(pictureOf(0), "none");
    EXPECT_EQ(Read(1), "resume");
    EXPECT_EQ(pictureOf(1), "resume's picture");
    // A state without a picture takes the target's away.
    Put(2, "two");
    services()->MoveSlot(2, 1);
    EXPECT_EQ(Read(1), "two");
    EXPECT_EQ(pictureOf(1), "none");
    // Slot 1 has lost its picture by now. Copying the resume slot gives it one again, so the
    // deletion that follows has a picture to remove.
    services()->CopySlot(-1, 1);
    services()->DeleteSlot(1);
    EXPECT_FALSE(Exists(1));
    EXPECT_EQ(pictureOf(1), "none");
    // The resume slot's file is removed through the other deletion call, which must take the
    // picture along as well.
    services()->DeleteSlotFile(-1);
    EXPECT_FALSE(Exists(-1));
    EXPECT_EQ(pictureOf(-1), "none");
}

// What a write cut off at each of its steps leaves, as the next start finds
// it: before the state's commit the old state and picture stand, after it the
// new ones; a picture with no state goes.
TEST_F(Services, TheStartFinishesOrUndoesAnInterruptedSlotWrite)
{
    struct Case
    {
        const char* cut;
        std::map<std::string, std::string> before, after; // file name in the save folder: contents
    };
    // The partial state file tells which side of the commit the write stopped on. While one is
    // there, the new state was never put in place, so both partial files go and the old pair
    // stays. If only a partial picture is left beside a state, the commit had happened, and the
    // picture is moved into place: 0.sav "new" with 0.png.part "new picture" ends as 0.png "new
    // picture". Partial names with a suffix, such as .part-Xy34Zw, count the same way.
    const Case cases[] = {
        {"while the state was written", {{"0.sav", "old"}, {"0.png", "old picture"}, {"0.sav.part.Ab12Cd", "half"}}, {{"0.sav", "old"}, {"0.png", "old picture"}}},
        {"while the picture was written",
         {{"0.sav", "old"}, {"0.png", "old picture"}, {"0.sav.part", "new"}, {"0.png.part", "half"}},
         {{"0.sav", "old"}, {"0.png", "old picture"}}},
        {"after the commit", {{"0.sav", "new"}, {"0.png", "old picture"}, {"0.png.part", "new picture"}}, {{"0.sav", "new"}, {"0.png", "new picture"}}},
        {"after a new slot's commit", {{"1.sav", "new"}, {"1.png.part", "new picture"}}, {{"1.sav", "new"}, {"1.png", "new picture"}}},
        {"while a picked picture name was written",
         {{"0.sav", "old"}, {"0.png", "old picture"}, {"0.sav.part-Ab12Cd", "new"}, {"0.png.part-Xy34Zw", "half"}},
         {{"0.sav", "old"}, {"0.png", "old picture"}}},
        {"after the commit, a picked picture name", {{"0.sav", "new"}, {"0.png", "old picture"}, {"0.png.part-Xy34Zw", "new picture"}},
         {{"0.sav", "new"}, {"0.png", "new picture"}}},
        {"a new slot before its commit", {{"1.sav.part", "new"}, {"1.png.part", "new picture"}}, {}},
        {"a picture left by a deletion", {{"2.png", "old picture"}}, {}},
        {"the resume slot after its commit", {{"-1.sav", "new"}, {"-1.png.part", "new picture"}}, {{"-1.sav", "new"}, {"-1.png", "new picture"}}},
        {"nothing cut", {{"0.sav", "zero"}, {"0.png", "zero's"}, {"2.sav", "two"}}, {{"0.sav", "zero"}, {"0.png", "zero's"}, {"2.sav", "two"}}},
    };
    const std::string folder = SaveFolder() + "/";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cut);
        // The whole folder is compared at the end, so a file left by the previous case would fail
        // this one.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const auto& [name, text] : c.before) testsupport::writeText(folder + name, text);
        services()->RemoveInterruptedWrites();
        // Names and contents are collected together. The comparison therefore catches a partial
        // file that stays behind as well as a state or picture with the wrong text.
        std::map<std::string, std::string> after;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) after[entry.path().filename().string()] = testsupport::readText(entry.path().string());
        EXPECT_EQ(after, c.after);
    }
}

TEST_F(Services, AnEmptyFileIsNoSaveButIsStillMovedCopiedAndDeleted)
{
    Put(0, "");
    Put(-1, "resume");
    EXPECT_FALSE(services()->SlotExists(0));
    EXPECT_TRUE(services()->SlotExists(-1));
    // Slot 0 has a file but no contents, and the resume slot has contents but is left out, so
    // nothing remains to count.
    EXPECT_EQ(services()->CountSlots(), 0) << "the resume slot is not counted";
    EXPECT_EQ(Utf8(services()->GetSlotDigest(0)), "");
    EXPECT_EQ(Utf8(services()->GetSlotDigest(1)), "") << "no file at all";

    // Copying, moving and deleting go by whether the file exists, not by its size. Were empty
    // files treated as absent here, CopySlot would raise an exception.
    services()->CopySlot(0, 1);
    EXPECT_TRUE(Exists(0));
    EXPECT_TRUE(Exists(1));
    services()->MoveSlot(1, 2);
    EXPECT_FALSE(Exists(1));
    EXPECT_TRUE(Exists(2));
    services()->DeleteSlot(2);
    EXPECT_FALSE(Exists(2));
    services()->DeleteSlot(2); // nothing there: no effect

    Put(1, "abc");
    Put(2, "d");
    // The empty file of slot 0 is still there, so the two counted are slots 1 and 2.
    EXPECT_EQ(services()->CountSlots(), 2);
}

TEST_F(Services, TheMenusCountOfUsedSlotsLeavesOutGapsAndTheResumeSlot)
{
    // The method is called by name and returns its number boxed, so the value is read through the
    // address Unbox gives.
    const auto used = [&] { return *static_cast<int32_t*>(ScriptRuntime::Unbox(Call(AppClass("AppServices"), "CountUsedSlots", services()))); };
    EXPECT_EQ(used(), 0);
    Put(0, "zero");
    Put(2, "two");
    Put(-1, "resume");
    // Slot 1 is missing between the two used slots. The count goes on past the gap and does not
    // include the resume slot.
    EXPECT_EQ(used(), 2);
    Put(1, "");
    EXPECT_EQ(used(), 2) << "an empty file is no save";
    Put(1, "one");
    EXPECT_EQ(used(), 3);
}

TEST_F(Services, TheDigestIsTheFilesMd5)
{
    std::string bytes;
    // The bytes start with a zero and run through values above 127, so code that treated the file
    // as text would give another digest. 5000 is also no multiple of MD5's 64-byte block, which
    // brings the padding into play.
    for (int i = 0; i < 5000; ++i) bytes += char(i * 7 + i / 13);
    Put(1, bytes);
    // An outside program computes the expected value, so the test does not depend on the app's own
    // MD5 code.
    const testsupport::RunResult sum = testsupport::runProgram("/usr/bin/md5sum", {SlotPath(1)});
    ASSERT_EQ(sum.exitCode, 0) << sum.describe();
    // md5sum prints the 32 hex digits first and then the file name. They are lower case, and the
    // service's digest must match in case too.
    EXPECT_EQ(Utf8(services()->GetSlotDigest(1)), sum.output.substr(0, 32));
}

TEST_F(Services, MovesAndCopiesReplaceTheTargetWholeOrNotAtAll)
{
    Put(2, "two");
    // 7 is clamped to 2, so source and target are the same file. Removing the target before the
    // move would lose the save here.
    services()->MoveSlot(2, 7); // one file under two numbers
    EXPECT_EQ(Read(2), "two");
    services()->CopySlot(7, 2);
    EXPECT_EQ(Read(2), "two");

    Put(0, "zero");
    services()->CopySlot(0, 2);
    EXPECT_EQ(Read(2), "zero");
    EXPECT_EQ(Read(0), "zero");
    Put(1, "one");
    services()->MoveSlot(1, 2);
    EXPECT_EQ(Read(2), "one");
    EXPECT_FALSE(Exists(1));

    int32_t from = 1, to = 2;
    // Slot 1 was just moved away, so there is no source. The error has to come before the target
    // is touched, as the check on slot 2 shows.
    EXPECT_EQ(ExceptionName("MoveSlot", {&from, &to}), "FileNotFoundException");
    EXPECT_EQ(ExceptionName("CopySlot", {&from, &to}), "FileNotFoundException");
    EXPECT_EQ(Read(2), "one") << "a missing source leaves the target";

    // A copy onto what is no slot's file (a link to a file elsewhere) is refused, and it stays.
    from = 0;
    const std::string elsewhere = SlotPath(2) + ".elsewhere";
    std::filesystem::rename(SlotPath(2), elsewhere);
    std::filesystem::create_symlink(elsewhere, SlotPath(2));
    // Slot 0 does have a file, so the refusal is about the target. Both the link and the file it
    // points to must be left as they were.
    EXPECT_EQ(ExceptionName("CopySlot", {&from, &to}), "IOException");
    EXPECT_TRUE(std::filesystem::is_symlink(SlotPath(2)));
    EXPECT_EQ(testsupport::readText(elsewhere), "one");
    std::filesystem::remove(SlotPath(2));
    std::filesystem::rename(elsewhere, SlotPath(2));
    // A move onto something that cannot be replaced keeps both.
    std::filesystem::remove(SlotPath(2));
    // A folder with something in it cannot be replaced by renaming a file onto it, which makes the
    // move fail at its last step.
    std::filesystem::create_directories(SlotPath(2) + "/inside");
    EXPECT_EQ(ExceptionName("MoveSlot", {&from, &to}), "IOException");
    EXPECT_EQ(Read(0), "zero");
    EXPECT_TRUE(std::filesystem::exists(SlotPath(2) + "/inside"));
}

TEST_F(Services, SlotTimesFallBackToTheFilesLastWrite)
{
    constexpr int64_t kWritten = 1'700'000'000;
    Put(1, "state");
    // The two entries are the access time and the modification time. Setting both to a fixed
    // second makes the fallback exact instead of depending on when the test runs.
    const struct timespec times[2] = {{kWritten, 0}, {kWritten, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, SlotPath(1).c_str(), times, 0), 0);
    // The start of the year 1601 in Unix seconds, the time .NET gives as the last write of a file
    // that does not exist.
    constexpr int64_t k1601 = -11'644'473'600;

    EXPECT_EQ(services()->GetSlotServerTime(1), kWritten) << "never stored";
    EXPECT_EQ(services()->GetSlotStamp(1), kWritten);
    EXPECT_EQ(services()->GetSlotServerTime(0), k1601) << "no file either";
    EXPECT_EQ(services()->GetSlotStamp(0), k1601);
    // The number is stored as text, and "0" is treated like no entry, so the file's own time is
    // used again.
    Store("SlotServerTime1", "0");
    EXPECT_EQ(services()->GetSlotServerTime(1), kWritten) << "a stored zero is absent";
    services()->SetSlotServerTime(1, 12345);
    EXPECT_EQ(services()->GetSlotServerTime(1), 12345);
    EXPECT_EQ(std::get<std::string>(platform.prefs.at("SlotServerTime1")), "12345");
    // Only zero stands for absent. A negative number is a value and comes back unchanged, even for
    // a slot without a file.
    services()->SetSlotStamp(0, -42);
    EXPECT_EQ(services()->GetSlotStamp(0), -42);

    int32_t slot = 2;
    services()->SetSlotServerTimeText(slot, Text("2024-02-29T12:00:00Z"));
    // Midnight of 29 February 2024 UTC is 1709164800, and twelve hours add 43200. The leap day and
    // the Z both have to be read correctly to reach this number.
    EXPECT_EQ(services()->GetSlotServerTime(2), 1'709'208'000);
    EXPECT_EQ(ExceptionName("SetSlotServerTimeText", {&slot, Text("29.02.2024")}), "FormatException");
    Store("SlotStamp2", "12x");
    // Stored text that is not a number raises an error instead of falling back to the file's time.
    EXPECT_EQ(ExceptionName("GetSlotStamp", {&slot}), "FormatException");
}

TEST_F(Services, ServerTimesTellTheListener)
{
    Completion* heard = nullptr;
    // Called only to create the object that heard then points to. The completion it returns is not
    // needed here.
    Recorder(heard);
    services()->SetSlotServerTime(0, 1); // no listener: nothing to tell
    ScriptRuntime::Class* k = AppClass("Completion", "SaveTests");
    ScriptRuntime::Class* action = ScriptRuntime::FindClassByTypeName(k, "System.Action");
    // The delegate is bound to the object in heard and to its OnChanged method without parameters,
    // which counts the calls in changes.
    services()->set_SlotChanged(ScriptRuntime::NewDelegate(action, heard, ScriptRuntime::FindMethod(k, "OnChanged", 0)));
    services()->SetSlotServerTime(0, 2);
    services()->SetSlotServerTimeText(1, Text("2020-01-01T00:00:00Z"));
    services()->SetSlotStamp(0, 5);
    // The two are SetSlotServerTime with the listener in place and SetSlotServerTimeText. The
    // first call came before the listener was set, and the stamp does not notify it.
    EXPECT_EQ(heard->changes, 2) << "server times only";
}

TEST_F(Services, LabelsMarkersAndCounters)
{
    // Only the lines logged after this point are looked at, so messages from the set-up do not
    // disturb the count.
    const size_t logsBefore = world.logs.size();
    services()->SetSlotServerLabel(0, Text(""));
    services()->SetSlotServerLabel(1, nullptr);
    EXPECT_EQ(Utf8(services()->GetSlotServerLabel(0)), "EN");
    EXPECT_EQ(std::get<std::string>(platform.prefs.at("SlotServerLabel0")), "EN") << "the default is stored";
    std::vector<std::string> lines;
    for (size_t i = logsBefore; i < world.logs.size(); ++i) lines.push_back(world.logs[i].text);
    ASSERT_EQ(lines.size(), 2u);
    // The log counts slots from one, so slot 0 appears as "slot 1". The space after the number
    // keeps it from matching a longer number such as 10.
    EXPECT_NE(lines[0].find("slot 1 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("slot 2 "), std::string::npos) << lines[1];
    services()->SetSlotServerLabel(2, Text("fr"));
    // A label comes back exactly as it was given, in lower case here, unlike the game language,
    // which is read back in capitals.
    EXPECT_EQ(Utf8(services()->GetSlotServerLabel(2)), "fr");
    EXPECT_EQ(Utf8(services()->GetSlotServerLabel(5)), "EN") << "never stored";

    const struct
    {
        const char* stored; // null: none
        bool marked;
    } markers[] = {{"true", true}, {"TRUE", false}, {"True", false}, {"false", false}, {"", false}, {nullptr, false}};
    for (const auto& m : markers)
    {
        // Each case starts without an entry, since the last one stores nothing and would otherwise
        // read the marker of the case before.
        platform.prefs.erase("SlotServerMarker1");
        if (m.stored) services()->SetSlotServerMarker(1, Text(m.stored));
        EXPECT_EQ(services()->IsSlotServerMarked(1), m.marked) << (m.stored ? m.stored : "(none)");
    }

    EXPECT_EQ(services()->GetSlotCounter(1), 0);
    services()->SetSlotCounter(1, 9);
    EXPECT_EQ(services()->GetSlotCounter(1), 9);
    EXPECT_EQ(services()->GetSlotCounter(-1), 0) << "keys use the slot unclamped";
    services()->SetSlotCounter(-7, 3);
    // The key carries -7 as given, although the path for that slot would be clamped to -1.
    // Counters of numbers outside the range are therefore separate entries.
    EXPECT_EQ(std::get<int32_t>(platform.prefs.at("SlotCounter-7")), 3);
}

TEST_F(Services, TheSaveFolderIsMadeOnce)
{
    EXPECT_FALSE(std::filesystem::exists(SaveFolder()));
    // Asking for the directory is what creates it; before this call nothing is there. The returned
    // path ends with a slash, so file names can be added directly.
    EXPECT_EQ(Utf8(services()->GetSaveDirectory()), SaveFolder() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(SaveFolder()));
    // The folder is removed behind the service's back. The next path is still right but the folder
    // does not come back, because the service remembers having made it.
    std::filesystem::remove(SaveFolder());
    EXPECT_EQ(SlotPath(0), SaveFolder() + "/0.sav");
    EXPECT_FALSE(std::filesystem::exists(SaveFolder())) << "not looked at again";

    // A plain file in its place raises nothing: the slots' paths are there,
    // and a save there says why, naming the path (the save tests).
    testsupport::writeFile(SaveFolder(), std::vector<uint8_t>{1});
    // A new object is needed because the shared instance no longer looks at the disk for this
    // folder.
    auto* fresh = static_cast<AppServices*>(ScriptRuntime::NewObject(AppClass("AppServices")));
    EXPECT_EQ(CallRaising(AppClass("AppServices"), "GetSaveDirectory", fresh), nullptr);
    EXPECT_EQ(Utf8(fresh->GetSaveDirectory()), SaveFolder() + "/");
    EXPECT_TRUE(std::filesystem::is_regular_file(SaveFolder())) << "left as it was";
}

TEST_F(Services, OneInstanceThroughTheAppManagerAndItsSimpleProperties)
{
    EXPECT_EQ(services(), services());
    ScriptRuntime::Object* manager = world.AddComponent(world.NewGameObject("Main"), AppClass("AppManager"));
    // Awake is called by hand and makes this component the instance that get_Instance returns.
    Call(AppClass("AppManager"), "Awake", manager);
    EXPECT_EQ(Kavrim::CallStaticNamed<ScriptRuntime::Object*>("AppManager", "get_Instance"), manager);
    EXPECT_EQ(Call(AppClass("AppManager"), "get_Services", manager), services());
    EXPECT_FALSE(services()->CurrentGameMarked);

    EXPECT_EQ(Utf8(services()->GetGameLanguage()), "EN") << "the shared default";
    services()->SetGameLanguage(Text("fr"));
    // The code was set in lower case and comes back in capitals, through GetLanguageCode as well.
    EXPECT_EQ(Utf8(services()->GetGameLanguage()), "FR") << "read back as the app lists it";
    EXPECT_EQ(Utf8(static_cast<ScriptRuntime::String*>(Call(AppClass("AppServices"), "GetLanguageCode", services()))), "FR");

    // The setter and the getter are called by names that differ in the case of one letter, and
    // both reach the same value.
    Call(AppClass("AppServices"), "set_PendingStatePath", services(), {Text("/x.sav")});
    EXPECT_EQ(Utf8(static_cast<ScriptRuntime::String*>(Call(AppClass("AppServices"), "get_pendingStatePath", services()))), "/x.sav");
}

TEST_F(Services, SavingWithoutADriverWritesNothing)
{
    Completion* done = nullptr;
    int32_t slot = 1;
    // No game was started, so there is no driver. The call fails before the completion is called
    // and before any file is made.
    EXPECT_EQ(ExceptionName("SaveSlot", {&slot, Recorder(done)}), "NullReferenceException");
    EXPECT_EQ(done->calls, 0);
    EXPECT_FALSE(Exists(1));
}
} // namespace

namespace
{
TEST_F(Services, DamagedStoredNumbersAndDatesGiveOneClearError)
{
    Put(1, "state");
    int32_t slot = 1;
    // Every damaged text must either still read as a number or raise one of these two errors.
    // Another exception type would mean the damage got past the parsing.
    testsupport::ForEachDamagedText("1709208000", "0123456789-+ x\n", "VR_SAVE_SLOT_FUZZ_RUNS", 150, 6402, [&](const std::string& damaged) {
        Store("SlotStamp1", damaged);
        const std::string e = ExceptionName("GetSlotStamp", {&slot});
        EXPECT_TRUE(e == "none" || e == "FormatException" || e == "OverflowException") << damaged << ": " << e;
    });
    // Twenty digits form a proper number that is larger than INT64_MAX (9223372036854775807), so
    // the error is an overflow and not a wrong format.
    Store("SlotStamp1", "99999999999999999999");
    EXPECT_EQ(ExceptionName("GetSlotStamp", {&slot}), "OverflowException");
    // Spaces around the number are accepted, and the smallest 64-bit value is read whole. A parser
    // that read the digits as a positive number first would overflow on it.
    Store("SlotStamp1", " -9223372036854775808 ");
    EXPECT_EQ(services()->GetSlotStamp(1), INT64_MIN);
    testsupport::ForEachDamagedText("2024-02-29T12:00:00Z", "0123456789-T:Z ", "VR_SAVE_SLOT_FUZZ_RUNS", 150, 6403, [&](const std::string& damaged) {
        const std::string e = ExceptionName("SetSlotServerTimeText", {&slot, Text(damaged)});
        // For dates an overflow is not among the accepted results: a text either reads as a time
        // or raises a FormatException.
        EXPECT_TRUE(e == "none" || e == "FormatException") << damaged << ": " << e;
    });
}
} // namespace

namespace
{
TEST_F(Services, APendingStateLoadsOnceAtTheNextGameStart)
{
    StartPlaying(40);
    Completion* done = nullptr;
    ASSERT_TRUE(services()->SaveSlot(Kavrim::kResumeSlot, Recorder(done)));
    ASSERT_TRUE(done->last);
    // The demo's own frame count is noted at the moment of the save, to recognise the state when
    // it is loaded again.
    const uint32_t saved = drivertest::DemoFrameCount();
    // The game runs on past the save, so the count differs from the noted one. Finding the noted
    // count later then proves that the state was loaded.
    RunFrames(20);
    ASSERT_NE(drivertest::DemoFrameCount(), saved);
    Call(AppClass("EmuDriver"), "Stop", driver);

    // The path has to be set before the game starts, since it is the start that looks for a
    // pending state. It is used after the old driver has stopped and a new one is made.
    services()->set_PendingStatePath(services()->GetSlotPath(Kavrim::kResumeSlot));
    Make(Kavrim::kPlayOneDevice, 0);
    Start();
    StartGame();
    EXPECT_EQ(drivertest::DemoFrameCount(), saved) << "the game goes on from the resume slot";
    // The start empties the path after using it. If it stayed, the next game start would load the
    // same state again.
    EXPECT_EQ(ScriptRuntime::GetStringLength(services()->get_PendingStatePath()), 0) << "loaded once";
}
} // namespace
