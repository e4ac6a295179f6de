// The local save slots with the real emulator: the stored list, counting,
// look-up and clearing, a save into a slot and its thumbnail, a write that
// fails, and a slot file played on by the headless player.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "scripts/app/frontend/EmuBridge.h"
#include "tests/scripts/app/SaveSlotSupport.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"

namespace
{
using Kavrim::SaveSlotFiles;
using savetest::Completion;
using savetest::Text;
using savetest::Utf8;

// Adds nothing to SaveScene; it gives the tests below a suite name. The store, the driver, the
// platform double and the helpers Entry, StoredList, SlotFile and SlotArea are inherited.
class SaveSlots : public savetest::SaveScene
{
};

// The slots are kept as one preference string, split at line feeds. Splitting "a\nb" yields two
// entries, so one empty entry is added to make three; "a\nb\nc\nd" yields four and is not cut
// down. An empty entry is a free slot.
TEST_F(SaveSlots, TheStoredListBecomesAtLeastThreeSlots)
{
    const struct
    {
        const char* stored; // null: none stored
        std::vector<std::string> slots;
    } cases[] = {
        {nullptr, {"", "", ""}},
        {"", {"", "", ""}},
        {"\n\n", {"", "", ""}},
        {"a\nb", {"a", "b", ""}}, // a shorter list is padded
        {"a\nb\nc\nd", {"a", "b", "c", "d"}},
        {"x", {"x", "", ""}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        // Without this clear, a case that stores nothing could still read a list left under the
        // key.
        platform.prefs.clear();
        if (c.stored) platform.prefs["SaveSlotList"] = std::string(c.stored);
        // The store reads the preference while it is being set up, so the value has to be in place
        // before this call.
        store = NewStore();
        std::vector<std::string> slots;
        for (intptr_t i = 0; i < ScriptRuntime::GetArrayLength(store->slots); ++i) slots.push_back(Entry(int(i)));
        EXPECT_EQ(slots, c.slots);
    }
    platform.prefs.clear();
    store = NewStore();
    // Three empty entries are joined by two separators, and splitting "\n\n" gives the three empty
    // entries back, so an all-free list survives the round trip.
    store->SaveSlotList();
    EXPECT_EQ(StoredList(), "\n\n") << "three free slots are two line feeds";
    EXPECT_NE(CallRaising(AppClass("SaveSlotFiles"), "JoinLines", nullptr, {ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "String"), 0)}),
              nullptr)
        << "an empty list has no first line";
}

// Indices are zero-based and -1 means no match. "/p" stands at 0 and 2 here, which shows that the
// search runs from the front and stops at the first hit.
TEST_F(SaveSlots, IndexOfSlotFindsTheFirstEqualEntry)
{
    platform.prefs["SaveSlotList"] = std::string("/p\n/q\n/p");
    store = NewStore();
    EXPECT_EQ(store->IndexOfSlot(Text("/p")), 0) << "the lower of two";
    EXPECT_EQ(store->IndexOfSlot(Text("/q")), 1);
    EXPECT_EQ(store->IndexOfSlot(Text("/r")), -1);
    EXPECT_EQ(store->IndexOfSlot(Text("/P")), -1) << "paths compare exactly";
}

// The extension is appended only when ".sav" does not yet occur in the name, wherever it stands:
// "old.sav.bak" has it in the middle and stays as it is. The slot form puts a folder with the
// slot's number in front of the file name.
TEST_F(SaveSlots, PathsGetTheExtensionOnce)
{
    store = NewStore();
    const std::string base = SaveFolder();
    const struct
    {
        const char* name;
        // True puts the file straight under the save folder; false puts it under its "Slots"
        // folder.
        bool useBase;
        int slot; // -1: FilePath
        std::string path;
    } cases[] = {
        {"save", false, -1, base + "/Slots/save.sav"},
        {"save.sav", false, -1, base + "/Slots/save.sav"},
        {"old.sav.bak", false, -1, base + "/Slots/old.sav.bak"},
        {"save", true, -1, base + "/save.sav"},
        {"1", false, 1, base + "/Slots/1/1.sav"},
        {"1.sav", false, 1, base + "/Slots/1/1.sav"},
        {"x", true, 2, base + "/2/x.sav"},
    };
    for (const auto& c : cases)
    {
        const std::string made = Utf8(c.slot < 0 ? SaveSlotFiles::FilePath(Text(c.name), c.useBase) : SaveSlotFiles::SlotFilePath(Text(c.name), c.useBase, c.slot));
        EXPECT_EQ(made, c.path) << c.name;
    }
    EXPECT_EQ(Utf8(store->GetSlotFilePath(2)), SlotFile(2));
    // The swap works on the text of the whole path, folder names included, so a folder named
    // "a.sav" changes along with the file.
    EXPECT_EQ(SaveSlotFiles::ThumbnailPathOf("/a.sav/b.sav"), "/a.png/b.png") << "every occurrence";
}

TEST_F(SaveSlots, SavingIntoSlotOneWritesItsFileInItsFolder)
{
    StartPlaying();
    // The folder is absent until the first save, so SaveToSlot has to create it itself.
    EXPECT_FALSE(std::filesystem::exists(SlotArea() + "/1"));
    Completion* done = nullptr;
    // Recorder points done at an object that counts the callback's calls and keeps its last
    // argument. The callback has already run when SaveToSlot returns, which is why the checks can
    // follow at once without running frames.
    EXPECT_TRUE(store->SaveToSlot(1, Recorder(done)));
    EXPECT_EQ(done->calls, 1);
    EXPECT_TRUE(done->last);
    EXPECT_TRUE(std::filesystem::is_regular_file(SlotFile(1)));
    EXPECT_GT(std::filesystem::file_size(SlotFile(1)), 28u);
    // Tree lists paths relative to the slot area and marks folders with a trailing slash.
    EXPECT_EQ(savetest::Tree(SlotArea()), (std::set<std::string>{"1/", "1/1.png", "1/1.sav"})) << "the state, its picture and no partial file";
    EXPECT_EQ(Entry(1), SlotFile(1));
    EXPECT_EQ(store->get_CurrentSlot(), 1);
    // Slots 0 and 2 are free, so the list is an empty entry, the path and another empty entry. The
    // save writes the list itself; no separate SaveSlotList call is needed.
    EXPECT_EQ(StoredList(), "\n" + SlotFile(1) + "\n");
    EXPECT_EQ(store->CountUsedSlots(), 1);

    // Another save replaces the file and its picture with the frame it saved.
    const std::vector<uint8_t> first = testsupport::readFile(SlotArea() + "/1/1.png");
    // The emulator has to move on between the saves, or the second picture could equal the first
    // and the last check would show nothing.
    RunFrames(5);
    EXPECT_TRUE(store->SaveToSlot(1, nullptr));
    EXPECT_EQ(savetest::Tree(SlotArea()), (std::set<std::string>{"1/", "1/1.png", "1/1.sav"}));
    testsupport::Picture picture;
    std::string error;
    ASSERT_TRUE(testsupport::readPng(SlotArea() + "/1/1.png", picture, error)) << error;
    // No frame runs between the save and this read, so the driver still holds the picture that was
    // saved. Running frames in between would break the comparison.
    const auto* p = static_cast<const uint8_t*>(ScriptRuntime::ArrayData(driver->GetPixels()));
    EXPECT_TRUE(picture.rgb == std::vector<uint8_t>(p, p + size_t(Kavrim::DrawnPictureRows()) * 320 * 3)) << "the picture of the frame saved";
    EXPECT_NE(testsupport::readFile(SlotArea() + "/1/1.png"), first);
}

// A save cut off before its commit in an earlier run leaves its partial
// files; the next store to wake removes them and keeps the slot's save.
TEST_F(SaveSlots, AStoreThatWakesUndoesAWriteCutOffBeforeItsCommit)
{
    StartPlaying();
    ASSERT_TRUE(store->SaveToSlot(1, nullptr));
    const std::string picture = SlotArea() + "/1/1.png";
    // Both files are read before the partial ones are planted, as the reference for what the new
    // store must leave untouched.
    const std::vector<uint8_t> state = testsupport::readFile(SlotFile(1)), shown = testsupport::readFile(picture);
    testsupport::writeText(SlotFile(1) + ".part", "half a save");
    testsupport::writeText(picture + ".part", "half a picture");
    // The new store is not kept: the clean-up happens while it is set up. The finished files stay
    // because only the ".part" names are leftovers.
    NewStore();
    EXPECT_EQ(savetest::Tree(SlotArea()), (std::set<std::string>{"1/", "1/1.png", "1/1.sav"}));
    EXPECT_EQ(testsupport::readFile(SlotFile(1)), state);
    EXPECT_EQ(testsupport::readFile(picture), shown);
}

TEST_F(SaveSlots, CountingEmptiesEntriesWithoutAFileInTheSlotArea)
{
    StartPlaying();
    ASSERT_TRUE(store->SaveToSlot(0, nullptr));
    ASSERT_TRUE(store->SaveToSlot(2, nullptr));
    const std::string stored = StoredList();
    std::filesystem::remove(SlotFile(0)); // behind the store's back
    // Counting also changes the list in memory. Slots 0 and 2 were saved, but the file of slot 0
    // is gone, so its entry is emptied and the count drops from two to one.
    EXPECT_EQ(store->CountUsedSlots(), 1);
    EXPECT_EQ(Entry(0), "");
    EXPECT_EQ(Entry(2), SlotFile(2));
    EXPECT_EQ(StoredList(), stored) << "the stored list is not rewritten";

    // An entry naming a file outside the slot area counts as free, and
    // clearing it leaves that file alone.
    const std::string elsewhere = platform.persistentDataPath + "/precious.sav";
    testsupport::writeFile(elsewhere, std::vector<uint8_t>{1, 2, 3});
    // The second path begins with the slot area's own path and then climbs out through "..", so
    // comparing the beginning of the text alone would take it for a slot file.
    for (const std::string& outside : {elsewhere, SlotArea() + "/../../precious.sav"})
    {
        ScriptRuntime::ArraySetRef(store->slots, 1, Text(outside));
        EXPECT_EQ(store->CountUsedSlots(), 1) << outside;
        // The count just above has emptied this entry. It is set again so that ClearSlot meets the
        // outside path and not a free slot.
        ScriptRuntime::ArraySetRef(store->slots, 1, Text(outside));
        EXPECT_TRUE(store->ClearSlot(1));
        EXPECT_EQ(Entry(1), "");
        EXPECT_TRUE(std::filesystem::exists(elsewhere)) << outside;
    }
}

// Clearing a free slot succeeds and does nothing, so callers need not check first. An index past
// the end of the list raises an exception.
TEST_F(SaveSlots, ClearingAFreeSlotTouchesNoFile)
{
    StartPlaying();
    // One slot is used so that there are files a wrong clear could remove; with an empty area the
    // comparison of the trees would prove little.
    ASSERT_TRUE(store->SaveToSlot(1, nullptr));
    ASSERT_TRUE(store->SaveThumbnail(Text(SlotFile(1))));
    const std::set<std::string> before = savetest::Tree(platform.persistentDataPath);
    EXPECT_TRUE(store->ClearSlot(0));
    EXPECT_TRUE(store->ClearSlot(2));
    EXPECT_EQ(savetest::Tree(platform.persistentDataPath), before);
    // Calls by name take value arguments by address, so the index needs a variable. Slots count
    // from zero: 3 is one past the last of three.
    int32_t fourth = 3;
    EXPECT_NE(CallRaising(AppClass("SaveSlotStore"), "ClearSlot", store, {&fourth}), nullptr) << "no fourth slot";

    // Clearing a used slot removes its file and its thumbnail.
    EXPECT_TRUE(store->ClearSlot(1));
    // The numbered folder itself stays after a clear.
    EXPECT_EQ(savetest::Tree(SlotArea()), (std::set<std::string>{"1/"}));
}

TEST_F(SaveSlots, TheThumbnailIsThePictureAsPng)
{
    StartPlaying(45);
    ASSERT_TRUE(store->SaveToSlot(1, nullptr));
    ASSERT_TRUE(store->SaveThumbnail(Text(SlotFile(1))));
    testsupport::Picture picture;
    std::string error;
    ASSERT_TRUE(testsupport::readPng(SlotArea() + "/1/1.png", picture, error)) << error;
    // The game's own picture, whole: the rows it draws (the demo's 224), not the undrawn ones below.
    const int lines = Kavrim::DrawnPictureRows();
    EXPECT_EQ(lines, 224);
    EXPECT_EQ(picture.width, 320u);
    EXPECT_EQ(picture.height, unsigned(lines));
    ScriptRuntime::Array* pixels = driver->GetPixels();
    // The buffer has room for 240 rows: 320 x 240 x 3 = 230,400 bytes. The thumbnail takes the
    // first 224 of them, 320 x 224 x 3 = 215,040 bytes, and the last 16 rows are left out.
    ASSERT_EQ(ScriptRuntime::GetArrayLength(pixels), 230'400);
    const auto* p = static_cast<const uint8_t*>(ScriptRuntime::ArrayData(pixels));
    EXPECT_TRUE(picture.rgb == std::vector<uint8_t>(p, p + size_t(lines) * 320 * 3));
    // Compares the array object itself, not its contents: the store holds a reference to the
    // driver's array.
    EXPECT_EQ(store->pixels, pixels) << "the store keeps the frame it drew";

    // Without a driver there is no picture: false, and no file.
    Kavrim::SaveSlotStore* lone = NewStore();
    EXPECT_FALSE(lone->SaveThumbnail(Text(SlotArea() + "/2/2.sav")));
    EXPECT_FALSE(std::filesystem::exists(SlotArea() + "/2/2.png"));
}

// A failed save must change nothing a player can see: the state, the picture, the entry, the
// stored list and the count all keep their values, and the callback still runs once, with false.
TEST_F(SaveSlots, AFailedWriteKeepsThePreviousSave)
{
    StartPlaying();
    ASSERT_TRUE(store->SaveToSlot(1, nullptr));
    ASSERT_TRUE(store->SaveThumbnail(Text(SlotFile(1))));
    const std::vector<uint8_t> state = testsupport::readFile(SlotFile(1));
    const std::vector<uint8_t> thumb = testsupport::readFile(SlotArea() + "/1/1.png");
    const std::string stored = StoredList();
    // Moves the game on, so that a write which got through in spite of the block would leave bytes
    // that differ from the ones read above.
    RunFrames(10);
    {
        // The write is blocked only while this object lives. The closing brace ends the block
        // before the files are read back.
        savetest::BlockedWrite blocked(SlotFile(1));
        Completion* done = nullptr;
        EXPECT_FALSE(store->SaveToSlot(1, Recorder(done)));
        EXPECT_EQ(done->calls, 1);
        EXPECT_FALSE(done->last);
    }
    EXPECT_EQ(testsupport::readFile(SlotFile(1)), state);
    EXPECT_EQ(testsupport::readFile(SlotArea() + "/1/1.png"), thumb);
    EXPECT_EQ(Entry(1), SlotFile(1));
    EXPECT_EQ(StoredList(), stored);
    EXPECT_EQ(store->CountUsedSlots(), 1);
}

// What stands at the names the writes of earlier versions worked under (a
// folder, a link, a dangling link, a named pipe) blocks no save: each write
// picks working names of its own, cleans them, and leaves what was there.
TEST_F(SaveSlots, WhatStandsAtOldWorkingNamesBlocksNoSave)
{
    namespace fs = std::filesystem;
    StartPlaying();
    ASSERT_TRUE(store->SaveToSlot(1, nullptr));
    const std::string picture = SlotArea() + "/1/1.png";
    const std::string elsewhere = platform.persistentDataPath + "/elsewhere";
    const struct
    {
        const char* what;
        std::function<void(const std::string&)> place;
    } kinds[] = {
        {"a folder", [](const std::string& at) { fs::create_directories(at); }},
        {"a link to a file", [&](const std::string& at) { testsupport::writeText(elsewhere, "mine\n"); fs::create_symlink(elsewhere, at); }},
        {"a dangling link", [&](const std::string& at) { fs::create_symlink(elsewhere + "-gone", at); }},
        {"a named pipe", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
    };
    // Four kinds at two names make eight rounds, each a full save over the same slot.
    for (const auto& kind : kinds)
        for (const std::string& at : {SlotFile(1) + ".part", picture + ".part"})
        {
            SCOPED_TRACE(testing::Message() << kind.what << " at " << at);
            kind.place(at);
            // symlink_status looks at the link itself. A call that follows links would report the
            // dangling link as missing and the other as a plain file.
            const fs::file_type placed = fs::symlink_status(at).type();
            RunFrames(5);
            Completion* done = nullptr;
            EXPECT_TRUE(store->SaveToSlot(1, Recorder(done)));
            EXPECT_EQ(done->calls, 1);
            EXPECT_TRUE(done->last);
            EXPECT_EQ(fs::symlink_status(at).type(), placed) << "left as it was";
            std::set<std::string> left = savetest::Tree(SlotArea());
            // Tree writes a folder with a trailing slash and other entries without one, so both
            // spellings are erased; the one that does not match is a no-op.
            left.erase("1/" + fs::path(at).filename().string());
            left.erase("1/" + fs::path(at).filename().string() + "/");
            EXPECT_EQ(left, (std::set<std::string>{"1/", "1/1.png", "1/1.sav"})) << "no working file stays";
            // The target exists only once the link to a file has been placed. Its text shows that
            // the save did not write through the link.
            if (fs::exists(elsewhere))
            {
                EXPECT_EQ(testsupport::readText(elsewhere), "mine\n");
            }
            // Removes the link and not its target, and frees the name for the next kind.
            fs::remove_all(at);
        }
}

// A slot's folder that takes no file (a dangling link or a file where the
// saves' folder goes): the save fails, naming that path, and the log says the
// slot holds no save when it held none.
TEST_F(SaveSlots, ASavesFolderThatTakesNoFileIsNamed)
{
    namespace fs = std::filesystem;
    StartPlaying();
    const std::string area = SlotArea();
    const struct
    {
        const char* what;
        std::function<void()> place;
        const char* reason;
    } kinds[] = {
        {"a dangling link", [&] { fs::create_symlink(area + "-gone", area); }, "it is a symbolic link to nothing"},
        {"a file", [&] { testsupport::writeText(area, "mine\n"); }, "it is not a folder"},
    };
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE(kind.what);
        // The odd thing has to stand at the area's own path, so whatever is there goes first. The
        // parent folder is then made sure of, since a link or file cannot be created without it.
        fs::remove_all(area);
        fs::create_directories(fs::path(area).parent_path());
        kind.place();
        // Emptied for each kind, so that lines logged in the round before cannot satisfy the
        // searches below.
        world.logs.clear();
        Completion* done = nullptr;
        EXPECT_FALSE(store->SaveToSlot(0, Recorder(done)));
        ASSERT_EQ(done->calls, 1);
        EXPECT_FALSE(done->last);
        std::string said;
        for (const auto& line : world.logs) said += line.text + "\n";
        EXPECT_NE(said.find(area + ": " + kind.reason), std::string::npos) << said;
        EXPECT_NE(said.find(SlotFile(0) + " holds no save"), std::string::npos) << said;
        // That wording belongs to a slot that already held a save; slot 0 has none, so it would
        // mislead here.
        EXPECT_EQ(said.find("keeps its save"), std::string::npos) << said;
        fs::remove(area);
    }
}

// The app and the headless player must produce the same pictures from the same saved state, so a
// slot file carries everything the picture depends on over these sixty frames.
TEST_F(SaveSlots, ASlotFilePlaysOnInTheHeadlessPlayerAsInTheApp)
{
    StartPlaying(40);
    ASSERT_TRUE(store->SaveToSlot(1, nullptr));
    constexpr int kFrames = 60;
    std::vector<std::vector<uint8_t>> shown;
    for (int i = 0; i < kFrames; ++i)
    {
        // The save came before the first of these frames, so shown[0] is the first picture after
        // it and pairs with the player's frame-000001.png, as shown[59] does with
        // frame-000060.png.
        RunFrames(1);
        const auto* p = static_cast<const uint8_t*>(ScriptRuntime::ArrayData(driver->GetPixels()));
        // Takes a copy of the full buffer, all 240 rows, since the pictures are compared only
        // after the later frames have run.
        shown.emplace_back(p, p + 230'400);
    }
    testsupport::TempFolder out("save-slot-player");
    const testsupport::RunResult run = testsupport::runPlayer(
        {AppKit::DemoBlobPath(), "--load-state", SlotFile(1), "--frames", std::to_string(kFrames), "--png", out.path("frame.png"), "--png-every", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    int equal = 0;
    for (int frame = 1; frame <= kFrames; ++frame)
    {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", frame);
        testsupport::Picture p;
        std::string error;
        ASSERT_TRUE(testsupport::readPng(out.path(name), p, error)) << error;
        equal += p.rgb == shown[size_t(frame - 1)];
        EXPECT_TRUE(p.rgb == shown[size_t(frame - 1)]) << "picture " << frame;
    }
    EXPECT_EQ(equal, kFrames);
    // Guards the comparison above: a frozen picture would match itself sixty times.
    EXPECT_FALSE(shown.front() == shown.back()) << "the pictures move";
}
} // namespace

namespace
{
// Feeds damaged copies of a stored list to fresh stores and clears every slot of each. Whatever
// the damage makes of the paths, the file outside the slot area must survive.
TEST_F(SaveSlots, DamagedSlotListsNeverReachBeyondTheSlotArea)
{
    StartPlaying(5);
    ASSERT_TRUE(store->SaveToSlot(0, nullptr));
    ASSERT_TRUE(store->SaveToSlot(2, nullptr));
    const std::string precious = platform.persistentDataPath + "/precious.sav";
    testsupport::writeFile(precious, std::vector<uint8_t>{9});
    // The undamaged list holds two real saves around a path that leaves the slot area through
    // "..", so the damage starts from a list that is already hostile.
    const std::string original = SlotFile(0) + "\n" + SlotArea() + "/../../precious.sav\n" + SlotFile(2);
    testsupport::ForEachDamagedText(original, "/.\n012sav", "VR_SAVE_SLOT_FUZZ_RUNS", 150, 6401, [&](const std::string& damaged) {
        platform.prefs["SaveSlotList"] = damaged;
        // A separate store for each copy. The fixture's store keeps its driver, which is why the
        // lost saves below are written again through it and not through this one.
        Kavrim::SaveSlotStore* s = NewStore();
        ASSERT_GE(ScriptRuntime::GetArrayLength(s->slots), 3);
        const int32_t used = s->CountUsedSlots();
        EXPECT_GE(used, 0);
        // Damage may lose a save from the count but must not add one: the area holds two.
        EXPECT_LE(used, 2);
        // Puts the exact outside path into entry 1, so each round tries to clear it even when the
        // damage made that entry harmless. The length check above makes index 1 valid.
        ScriptRuntime::ArraySetRef(s->slots, 1, Text(platform.persistentDataPath + "/precious.sav"));
        // Runs over the real length and not three, as an added line feed makes a further slot.
        // Clearing reports success for entries that name no slot file as well.
        for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(s->slots); ++i) EXPECT_TRUE(s->ClearSlot(i));
        EXPECT_TRUE(std::filesystem::exists(precious)) << damaged;
        // Put the two saves back for the next copy.
        for (int slot : {0, 2})
            if (!std::filesystem::exists(SlotFile(slot))) { ASSERT_TRUE(store->SaveToSlot(slot, nullptr)); }
    });
}
} // namespace

namespace
{
// Calls the store by method name, as script callers do, so a method that is renamed or left out of
// the registration fails here even though direct calls still compile.
TEST_F(SaveSlots, TheMenusNamesReachTheSameOperations)
{
    StartPlaying(5);
    ScriptRuntime::Class* k = AppClass("SaveSlotStore");
    int32_t slot = 2;
    Call(k, "EnsureSlotDirectory", store, {&slot});
    EXPECT_TRUE(std::filesystem::is_directory(SlotArea() + "/2"));
    EXPECT_EQ(Utf8(static_cast<ScriptRuntime::String*>(Call(k, "GetSlotFilePath", store, {&slot}))), SlotFile(2));
    ASSERT_TRUE(store->SaveToSlot(2, nullptr));
    EXPECT_EQ(Call(k, "get_SlotFiles", store), store->slots);
    std::filesystem::remove(SlotFile(2));
    // Validate empties the entry in memory once its file is gone; the stored list changes only
    // with the StoreSlotFiles call that follows.
    Call(k, "Validate", store);
    EXPECT_EQ(Entry(2), "");
    Call(k, "StoreSlotFiles", store);
    EXPECT_EQ(StoredList(), "\n\n");
    // The empty line in the middle has to survive: "a\n\nb" splits into "a", "" and "b". Dropping
    // it would move later slots down by one.
    ScriptRuntime::Array* lines = static_cast<ScriptRuntime::Array*>(Call(k, "SplitLines", nullptr, {Text("a\n\nb")}));
    EXPECT_EQ(Utf8(static_cast<ScriptRuntime::String*>(Call(k, "JoinLines", nullptr, {lines}))), "a\n\nb");
}
} // namespace

namespace
{
// What a person (or another program) may leave at a slot's names: each is no
// save of the slot's, a save onto it is refused with the reason and leaves it
// as it stood, and clearing the slot leaves it too (a device node is never removed).
TEST_F(SaveSlots, ASaveRefusesWhatIsNoFileAtTheSlotsNames)
{
    StartPlaying(5);
    const std::string linked = platform.persistentDataPath + "/notes.txt";
    testsupport::writeText(linked, "a person's notes\n");
    const struct
    {
        const char* what;
        // Checked twice: after make, to see that the thing could be created, and after the save
        // and the delete, to see that it is unchanged.
        const char* kind; // what stands there after, as lstat tells it
        const char* reason;
        std::function<void(const std::string&)> make;
    } kinds[] = {
        {"link to a text file", "link", "it is a symbolic link, not a file", [&](const std::string& at) { ::symlink(linked.c_str(), at.c_str()); }},
        {"dangling link", "link", "it is a symbolic link, not a file", [](const std::string& at) { ::symlink((at + ".gone").c_str(), at.c_str()); }},
        {"link loop", "link", "it is a symbolic link, not a file", [](const std::string& at) { ::symlink(at.c_str(), at.c_str()); }},
        {"named pipe", "pipe", "it is a named pipe, not a file", [](const std::string& at) { ::mkfifo(at.c_str(), 0600); }},
        {"device node", "device", "it is a device, not a file", [](const std::string& at) { ::mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)); }},
    };
    // Uses lstat so that a link is told as a link. With stat, the dangling link and the loop would
    // look like nothing at all.
    const auto kindAt = [](const std::string& at) {
        struct stat st{};
        if (::lstat(at.c_str(), &st) != 0) return std::string("nothing");
        return std::string(S_ISLNK(st.st_mode) ? "link" : S_ISFIFO(st.st_mode) ? "pipe" : S_ISCHR(st.st_mode) ? "device" : S_ISREG(st.st_mode) ? "file" : "other");
    };
    // Each kind is tried at the state's name and at the picture's name, since a save writes both
    // files and either one can stop it.
    for (const bool atPicture : {false, true})
        for (const auto& k : kinds)
        {
            const std::string what = std::string(k.what) + (atPicture ? " at the picture's name" : " at the state's name");
            // Clears what the last round left. The folder is then made again, because the
            // functions that place things do not create it.
            std::filesystem::remove_all(SlotArea() + "/1");
            SaveSlotFiles::EnsureSlotFolder(false, 1);
            const std::string at = atPicture ? SlotArea() + "/1/1.png" : SlotFile(1);
            k.make(at);
            if (kindAt(at) != k.kind) continue; // a device node takes root
            // This has force only in the rounds at the state's name; in the picture rounds the
            // second operand makes the whole expression false.
            EXPECT_FALSE(SaveSlotFiles::FileExists(Text(SlotFile(1))) && !atPicture) << what << ": no save of the slot's";
            Completion* done = nullptr;
            EXPECT_FALSE(store->SaveToSlot(1, Recorder(done))) << what;
            EXPECT_EQ(done->calls, 1) << what;
            // The result text names the path that stopped the save, so the picture rounds expect
            // the .png path and the others the .sav path.
            EXPECT_EQ(ScriptRuntime::StringToUtf8(Kavrim::SaveResultText(false)), "False:other:" + at + ": " + k.reason) << what;
            EXPECT_EQ(kindAt(at), k.kind) << what;
            // In the round with a link to this file, a save that followed the link would overwrite
            // the notes.
            EXPECT_EQ(testsupport::readText(linked), "a person's notes\n") << what;
            EXPECT_EQ(Entry(1), "") << what;
            std::string error;
            EXPECT_FALSE(SaveSlotFiles::RemoveSlotFiles(SlotFile(1), error)) << what;
            EXPECT_NE(error.find(k.reason), std::string::npos) << what << ": " << error;
            EXPECT_EQ(kindAt(at), k.kind) << what << ": still there after a delete";
            std::set<std::string> left;
            for (const auto& entry : std::filesystem::directory_iterator(SlotArea() + "/1")) left.insert(entry.path().filename().string());
            // Only the placed thing may remain. When the picture's name is the one blocked, no
            // state file may appear either: the two are written together or not at all.
            EXPECT_EQ(left, (std::set<std::string>{atPicture ? "1.png" : "1.sav"})) << what << ": nothing partial left";
        }
    // The last round leaves its odd thing in the folder, so it is removed here.
    std::filesystem::remove_all(SlotArea() + "/1");
}
} // namespace
