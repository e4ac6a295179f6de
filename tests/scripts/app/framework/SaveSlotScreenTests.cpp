// The save-slot screen's looks per mode, the rebuild after it was away, the
// cloud reconciliation wait, and its three flows: the upload (no question for
// an empty slot, the slot named as the player counts it), the load (the last
// request of a frame, the ad question only when ads are due) and the save
// (no overwrite question for an empty slot, a second request restarts it).
#include <chrono>
#include <filesystem>
#include <fstream>

#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/SaveSlotScreen.h"
#include "scripts/app/framework/SlotLoadFlow.h"
#include "scripts/app/frontend/SaveGameFlow.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/menus/SaveSlotEntry.h"
#include "scripts/app/menus/SaveSlotUploadFlow.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/AppServices.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/app/services/WebApiRecords.h"
#include "scripts/engine/EngineGameCenter.h"
#include "scripts/engine/EngineSmallTypes.h"
#include "scripts/ui/widgets/Selectable.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/app/framework/GameMenuScene.h"

namespace
{
using Kavrim::DialogPopup;
using Kavrim::SaveSlotEntry;
using Kavrim::SaveSlotScreen;

// Empty has no marker object of its own: it is what a row shows when neither the occupied nor the
// unavailable look is active.
enum class Look { Empty, Occupied, Unavailable };

class SaveSlotTest : public GameMenuSceneTest
{
protected:
    void SetUp() override
    {
        GameMenuSceneTest::SetUp();
        // The page scene's resources come from its asset table.
        auto table = std::make_unique<AppKit::TextAssetRecord>();
        table->path = Kavrim::kTextTablePath;
        // The first row names the columns and the language preference below selects the English
        // one. The {0} in both messages is where the slot number goes, so the dialogs' texts can
        // be compared in full.
        table->bytes = "KEY,English\nupload_message,Upload into slot {0}?\nsave_overwrite_message,Overwrite slot {0}?\n";
        // The asset is registered under the same path its record carries, since the localization
        // asks for it by that path.
        scene.assets[Kavrim::kTextTablePath] = EngineDouble::Bind(EngineDouble::EngineClassNamed("TextAsset"), std::move(table));
        platform.prefs[Kavrim::kLanguagePreference] = int32_t(Kavrim::AppLanguage_English);
        services = manager->get_Services();
        // The result is not needed. WriteSlot opens its files with std::ofstream, which creates no
        // directories, so the save directory has to be there before the first slot is written.
        services->GetSaveDirectory();
    }
    // Builds by hand what a scene would supply: title, content parent, root and three rows. The
    // rows are added in slot order, so an entry's position in the list is its slot number, which
    // LookOf relies on.
    SaveSlotScreen* NewScreen()
    {
        EngineDouble::GameObjectRecord* go = world.NewGameObject("Slots");
        auto* screen = static_cast<SaveSlotScreen*>(world.AddComponent(go, AppClass("SaveSlotScreen")));
        screen->title = NewText(go);
        screen->content = reinterpret_cast<VororEngine::Transform*>(world.NewGameObject("Content", go)->transform);
        screen->root = host;
        for (int32_t i = 0; i < 3; ++i)
        {
            SaveSlotEntry* e = NewSlotRow(i);
            ScriptRuntime::ListAdd(screen->entries, &e);
        }
        return screen;
    }
    void Open(SaveSlotScreen* screen, const char* mode) { Call(AppClass("SaveSlotScreen"), "Open", screen, {Text(mode)}); }
    // The unavailable look is tested first, so a row with both looks active would count as
    // Unavailable.
    Look LookOf(SaveSlotScreen* screen, int32_t i)
    {
        // ListElementAddress gives the address of the list's element, which is itself a pointer to
        // the row; hence the cast to a double pointer and one dereference.
        SaveSlotEntry* e = *static_cast<SaveSlotEntry**>(ScriptRuntime::ListElementAddress(screen->entries, i));
        if (EngineDouble::OwnerOf(e->unavailableLook)->active) return Look::Unavailable;
        if (EngineDouble::OwnerOf(e->occupiedLook)->active) return Look::Occupied;
        return Look::Empty;
    }
    void WriteSlot(int32_t slot)
    {
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement. The content is a mere marker; the screen tests only need the file to exist.
        std::ofstream(ScriptRuntime::StringToUtf8(services->GetSlotPath(slot)), std::ios::binary) << "state";
    }
    // A missing file only makes std::remove return an error, which is ignored, so a test may
    // remove a slot that was never written.
    void RemoveSlot(int32_t slot) { std::remove(ScriptRuntime::StringToUtf8(services->GetSlotPath(slot)).c_str()); }
    int32_t Toasts() { return int32_t(OpenToasts().size()); }
    // The type name is checked before the cast. Any other screen on top gives null, so a toast is
    // never mistaken for a dialog.
    DialogPopup* TopDialog() { return TopTypeName() == "DialogPopup" ? static_cast<DialogPopup*>(Top()) : nullptr; }

    Kavrim::AppServices* services = nullptr;
};

TEST_F(SaveSlotTest, LoadingShowsMissingSlotsUnavailableAndSavedOnesOccupied)
{
    SaveSlotScreen* screen = NewScreen();
    Open(screen, Kavrim::kSlotLoadMode);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(LookOf(screen, i), Look::Unavailable) << i;
    EXPECT_EQ(TextOf(screen->title), Kavrim::kSlotLoadTitleKey);
    // The file appears after the first Open; opening again in the same mode has to pick it up, so
    // the rows' looks come from the disk at each Open.
    WriteSlot(1);
    Open(screen, Kavrim::kSlotLoadMode);
    EXPECT_EQ(LookOf(screen, 1), Look::Occupied);
    EXPECT_EQ(LookOf(screen, 0), Look::Unavailable);
}

// A slot with nothing in it has no time to show; a saved one shows when.
TEST_F(SaveSlotTest, OnlyASavedSlotShowsATime)
{
    WriteSlot(1);
    SaveSlotScreen* screen = NewScreen();
    for (const char* mode : {Kavrim::kSlotLoadMode, Kavrim::kSlotSaveMode})
    {
        SCOPED_TRACE(mode);
        Open(screen, mode);
        auto timeOf = [&](int32_t i) {
            return TextOf((*static_cast<SaveSlotEntry**>(ScriptRuntime::ListElementAddress(screen->entries, i)))->timeText);
        };
        EXPECT_EQ(timeOf(0), "");
        EXPECT_EQ(timeOf(2), "");
        // The time itself depends on when the test runs, so only its length is compared: 16
        // characters for date, hour and minute. The value is printed if the length is wrong.
        EXPECT_EQ(timeOf(1).size(), std::string("2026-12-29 23:43").size()) << timeOf(1);
    }
}

// Two saves of one minute read alike to the minute: both show their seconds; a
// save of another minute shows its minute alone.
TEST_F(SaveSlotTest, SlotsOfOneMinuteShowTheirSeconds)
{
    // Rounding down to a full minute makes the offsets below land in known minutes, whatever the
    // second the test starts at. Going back ten minutes keeps every stamp in the past, as the
    // largest offset is five minutes.
    const auto minute = std::chrono::floor<std::chrono::minutes>(std::chrono::system_clock::now()) - std::chrono::minutes(10);
    auto saveAt = [&](int32_t slot, std::chrono::system_clock::time_point when) {
        // The file is written before its time is set, because writing would replace the stamp with
        // the current time.
        WriteSlot(slot);
        std::filesystem::last_write_time(ScriptRuntime::StringToUtf8(services->GetSlotPath(slot)), std::chrono::file_clock::from_sys(when));
    };
    // The two forms differ by the three characters of the seconds, 16 against 19, so the length
    // alone tells which one a row shows.
    const size_t toTheMinute = std::string("2026-12-29 23:43").size(), toTheSecond = std::string("2026-12-29 23:43:07").size();
    struct Case
    {
        std::chrono::seconds second; // the second slot's time after the first's minute
        size_t first, second_, third;
    };
    // Slot 0 is saved at second 5. With 20, slot 1 falls into the same minute and both rows need
    // seconds; with 80 it falls at second 20 of the next minute, and the minute alone tells them
    // apart. Slot 2, five minutes on, never shares a minute.
    for (const Case& c : {Case{std::chrono::seconds(20), toTheSecond, toTheSecond, toTheMinute}, Case{std::chrono::seconds(80), toTheMinute, toTheMinute, toTheMinute}})
    {
        saveAt(0, minute + std::chrono::seconds(5));
        saveAt(1, minute + c.second);
        saveAt(2, minute + std::chrono::minutes(5));
        SaveSlotScreen* screen = NewScreen();
        Open(screen, Kavrim::kSlotLoadMode);
        auto timeOf = [&](int32_t i) {
            return TextOf((*static_cast<SaveSlotEntry**>(ScriptRuntime::ListElementAddress(screen->entries, i)))->timeText);
        };
        EXPECT_EQ(timeOf(0).size(), c.first) << timeOf(0);
        EXPECT_EQ(timeOf(1).size(), c.second_) << timeOf(1);
        EXPECT_EQ(timeOf(2).size(), c.third) << timeOf(2);
        // This is the purpose of the seconds: in both cases the player must be able to tell the
        // two saves apart.
        EXPECT_NE(timeOf(0), timeOf(1));
    }
}

TEST_F(SaveSlotTest, UploadingKeepsASlotThatOnlyTheCloudHoldsFilled)
{
    // The cloud list holds records at their slots' positions, an empty one for a gap.
    manager->cloudSlots = ScriptRuntime::NewList(AppClass("CloudSlotRecord"));
    // ListAdd takes the address of the element, so a null entry needs a variable that holds null.
    // It occupies position 0 and so moves the held record to position 1, its own slot.
    ScriptRuntime::Object* gap = nullptr;
    ScriptRuntime::ListAdd(manager->cloudSlots, &gap);
    auto* held = static_cast<Kavrim::CloudSlotRecord*>(ScriptRuntime::NewObject(AppClass("CloudSlotRecord")));
    held->id = ScriptRuntime::NewString("c1");
    held->slot = 1;
    ScriptRuntime::ListAdd(manager->cloudSlots, &held);
    // Slot 0 exists only on the device, slot 1 only in the cloud and slot 2 in neither, so each
    // source of the occupied look is tested by itself.
    WriteSlot(0);
    SaveSlotScreen* screen = NewScreen();
    Open(screen, Kavrim::kSlotUploadMode);
    EXPECT_EQ(LookOf(screen, 0), Look::Occupied) << "a local save";
    EXPECT_EQ(LookOf(screen, 1), Look::Occupied) << "the cloud holds slot 1";
    EXPECT_EQ(LookOf(screen, 2), Look::Empty) << "neither has slot 2";
    EXPECT_EQ(TextOf(screen->title), Kavrim::kSlotSaveTitleKey);
}

TEST_F(SaveSlotTest, ReopeningAfterTheScreenWasAwayRebuildsOnce)
{
    SaveSlotScreen* screen = NewScreen();
    Open(screen, Kavrim::kSlotLoadMode);
    WriteSlot(2);
    // Activate without a Deactivate before it must leave the rows alone, even though slot 2 now
    // exists on disk.
    Call(AppClass("SaveSlotScreen"), "Activate", screen);
    EXPECT_EQ(LookOf(screen, 2), Look::Unavailable) << "no rebuild while it stayed";
    Call(AppClass("SaveSlotScreen"), "Deactivate", screen);
    Call(AppClass("SaveSlotScreen"), "Activate", screen);
    EXPECT_EQ(LookOf(screen, 2), Look::Occupied) << "rebuilt on return";
    // The file is removed to make a second rebuild visible: if this Activate rebuilt again, the
    // row would turn Unavailable.
    RemoveSlot(2);
    Call(AppClass("SaveSlotScreen"), "Activate", screen);
    EXPECT_EQ(LookOf(screen, 2), Look::Occupied) << "once only";
    services->set_SlotChanged(nullptr);
}

TEST_F(SaveSlotTest, WhileTheWaitingToastIsUpLaterFramesRegisterNothingAgain)
{
    SaveSlotScreen* screen = NewScreen();
    Open(screen, Kavrim::kSlotLoadMode);
    // A busy slot is what makes Update show the waiting toast and put its own delegate into
    // onOperationDone.
    ScriptRuntime::ArrayAt<bool>(manager->slotBusy, 0) = true;
    Call(AppClass("SaveSlotScreen"), "Update", screen);
    ScriptRuntime::DelegateObject* registered = manager->onOperationDone;
    ASSERT_NE(registered, nullptr);
    // The field is emptied so that a second registration would show: if one of the three later
    // Updates registered again, it would no longer be null.
    manager->onOperationDone = nullptr;
    for (int i = 0; i < 3; ++i) Call(AppClass("SaveSlotScreen"), "Update", screen);
    EXPECT_EQ(manager->onOperationDone, nullptr) << "registered once";
    EXPECT_EQ(Toasts(), 1);
    // The delegate goes back before the operation completes, because CompleteOperation reaches the
    // screen through this field.
    manager->onOperationDone = registered;
    // The file is written while the toast is still up, so the row can only turn Occupied through
    // the refresh at the end.
    WriteSlot(0);
    ScriptRuntime::ArrayAt<bool>(manager->slotBusy, 0) = false;
    manager->CompleteOperation();
    EXPECT_EQ(Toasts(), 0) << "the toast goes when the reconciliation ends";
    EXPECT_EQ(LookOf(screen, 0), Look::Occupied) << "and the list is refreshed";
}

TEST_F(SaveSlotTest, AFailedReconciliationNamesATimeOutApart)
{
    struct Case
    {
        int32_t code;
        const char* title;
    };
    // Code 3 alone gets the time-out title. Code 4 and code 0 stand for the rest and share the
    // general failure title.
    for (const Case& k : {Case{3, Kavrim::kSlotSyncTimeoutTitleKey}, Case{4, Kavrim::kSlotSyncFailedTitleKey}, Case{0, Kavrim::kSlotSyncFailedTitleKey}})
    {
        SaveSlotScreen* screen = NewScreen();
        // The call by name takes its argument as a pointer to the value, and as a non-const one,
        // hence the cast on the constant case.
        Call(AppClass("SaveSlotScreen"), "OnSyncFailed", screen, {const_cast<int32_t*>(&k.code)});
        DialogPopup* d = TopDialog();
        ASSERT_NE(d, nullptr) << k.code;
        EXPECT_EQ(TextOf(d->titleText), k.title) << k.code;
        // The dialog is closed before the next case, so that TopDialog then finds the new dialog
        // and not this one.
        d->Close(Text(""));
    }
}

// ---- the upload flow ----------------------------------------------------------------

class UploadFlowTest : public SaveSlotTest
{
protected:
    Kavrim::SaveSlotUploadFlow* NewFlow()
    {
        auto* f = static_cast<Kavrim::SaveSlotUploadFlow*>(ScriptRuntime::NewObject(AppClass("SaveSlotUploadFlow")));
        // The constructor is run by name in a step of its own after the object is allocated, so
        // the flow starts from the state its script constructor sets.
        Call(AppClass("SaveSlotUploadFlow"), ".ctor", f);
        return f;
    }
    void TearDown() override
    {
        // The waiting popup is held in a static field that outlives the test. It is cleared before
        // the base fixture takes down the scene the popup belongs to.
        Kavrim::MenuStatics::s_WaitingPopup = nullptr;
        SaveSlotTest::TearDown();
    }
};

// The upload reaches the web client, which answers at once here: no account is signed in.
TEST_F(UploadFlowTest, AnEmptySlotUploadsWithoutAQuestionOnePollLater)
{
    Kavrim::SaveSlotUploadFlow* flow = NewFlow();
    flow->Begin(Record("done", "CompletionCallback", "OnFlag", 1));
    flow->Request(1);
    // The first poll only examines the slot. Finding it empty, it moves on without a dialog, and
    // the upload itself waits for the second poll, which is why the calls are still empty here.
    flow->Poll();
    EXPECT_EQ(TopDialog(), nullptr);
    EXPECT_TRUE(calls.empty()) << "not yet";
    flow->Poll();
    EXPECT_EQ(calls, std::vector<std::string>{"done:false"}) << "the upload ran and its answer ended the flow";
    EXPECT_EQ(Toasts(), 0) << "the waiting toast is gone";
}

TEST_F(UploadFlowTest, AnOccupiedSlotIsConfirmedNamingItAsThePlayerCountsIt)
{
    WriteSlot(1);
    Kavrim::SaveSlotUploadFlow* flow = NewFlow();
    flow->Begin(Record("done", "CompletionCallback", "OnFlag", 1));
    flow->Request(1);
    flow->Poll();
    DialogPopup* d = TopDialog();
    ASSERT_NE(d, nullptr);
    // The flow works with slot 1 counted from zero, while the message shows 2, because the number
    // is raised by one for display only.
    EXPECT_EQ(TextOf(d->messageText), "Upload into slot 2?");
    // A poll while the dialog is open must change nothing; otherwise the upload would start
    // without the player's consent.
    flow->Poll();
    EXPECT_TRUE(calls.empty()) << "nothing before the answer";
    // The first button confirms the upload. It only moves the flow on: the upload runs in the poll
    // that follows.
    d->OnFirstButton();
    flow->Poll();
    EXPECT_EQ(calls, std::vector<std::string>{"done:false"});
}

TEST_F(UploadFlowTest, AnUploadClosesAWaitingPopupStillOpen)
{
    // A toast from some earlier operation is stored as the waiting popup. Upload is called
    // directly, so the result depends on that step alone and not on the questions before it.
    Kavrim::MenuStatics::s_WaitingPopup = host->ShowToast(Text(""), Text("earlier"), nullptr);
    Kavrim::SaveSlotUploadFlow* flow = NewFlow();
    flow->Upload();
    EXPECT_EQ(Toasts(), 0);
    EXPECT_EQ(Kavrim::MenuStatics::s_WaitingPopup, nullptr);
}

// ---- the load flow ------------------------------------------------------------------

class LoadFlowTest : public SaveSlotTest
{
protected:
    void SetUp() override
    {
        SaveSlotTest::SetUp();
        // A player signed in to the game services, the title screen registered.
        platform.prefs[Kavrim::kSignedInKey] = int32_t(1);
        games = static_cast<Kavrim::GameServicesManager*>(world.AddComponent(world.NewGameObject("GameServices"), AppClass("GameServicesManager")));
        Kavrim::GameServicesManager::set_Instance(games);
        // The platform's local user and the manager's signedIn flag are separate states. Both are
        // set, so that a test which later clears signedIn changes that flag alone.
        auto* user = static_cast<VororEngine::SocialPlatforms::LocalUser*>(VororEngine::Social::get_localUser());
        user->SetUserID(Text("L:me"));
        user->SetAuthenticated(true);
        games->signedIn = true;
        host->menuScreen = gameScreen;
    }
    void TearDown() override
    {
        // The instance is global, so it is withdrawn before the base fixture destroys the object
        // it points to.
        Kavrim::GameServicesManager::set_Instance(nullptr);
        SaveSlotTest::TearDown();
    }
    Kavrim::SlotLoadFlow* NewFlow()
    {
        auto* f = static_cast<Kavrim::SlotLoadFlow*>(ScriptRuntime::NewObject(AppClass("SlotLoadFlow")));
        Call(AppClass("SlotLoadFlow"), ".ctor", f);
        return f;
    }
    Kavrim::GameServicesManager* games = nullptr;
};

TEST_F(LoadFlowTest, OnlyTheLastOfTwoRequestsInAFrameRuns)
{
    Kavrim::SlotLoadFlow* flow = NewFlow();
    // Request stores slot 0 and asks for the check; RequestLoad in the same frame replaces the
    // step but keeps the slot. The single poll therefore loads at once, and the pending path is
    // that of slot 0.
    flow->Request(0);
    flow->RequestLoad();
    flow->Poll();
    EXPECT_EQ(TopDialog(), nullptr) << "no check ran";
    EXPECT_EQ(calls, std::vector<std::string>{"StartGame"});
    EXPECT_EQ(ScriptRuntime::StringToUtf8(services->get_PendingStatePath()), ScriptRuntime::StringToUtf8(services->GetSlotPath(0)));
    EXPECT_EQ(host->playMode, 1);
}

// A slot on this device loads offline and signed out alike (it asked for a
// connection and a sign-in first, and a person without web services could
// never load a save); an empty slot loads nothing.
TEST_F(LoadFlowTest, ASlotOnThisDeviceLoadsOfflineAndSignedOutAndAnEmptyOneNot)
{
    struct Case
    {
        const char* what;
        bool online, signedIn, saved;
    };
    manager->userAge = 6; // ads held: no ad question
    for (const Case& k : {Case{"offline", false, true, true}, Case{"signed out", true, false, true}, Case{"neither", false, false, true},
                          Case{"empty", true, true, false}})
    {
        calls.clear();
        // Connection and sign-in are set anew for each case, so no case depends on what the one
        // before it left behind. The empty slot has both and still must not load, so the missing
        // file alone stops it.
        SetOnline(k.online);
        games->signedIn = k.signedIn;
        if (k.saved) WriteSlot(2);
        else RemoveSlot(2);
        Kavrim::SlotLoadFlow* flow = NewFlow();
        flow->Request(2);
        // The first poll makes the check and the second one loads, so two polls are enough for a
        // saved slot to reach StartGame.
        flow->Poll();
        flow->Poll();
        EXPECT_EQ(TopDialog(), nullptr) << k.what << ": nothing asked";
        EXPECT_EQ(calls, k.saved ? std::vector<std::string>{"StartGame"} : std::vector<std::string>{}) << k.what;
        // The step stays at kLoad once the game was started, while an empty slot returns the flow
        // to kNone, ready for another request.
        EXPECT_EQ(flow->currentStep, k.saved ? Kavrim::SlotLoadFlow::kLoad : Kavrim::SlotLoadFlow::kNone) << k.what;
    }
}

TEST_F(LoadFlowTest, TheAdQuestionIsAskedOnlyWhileAdsAreDue)
{
    struct Case
    {
        const char* what;
        int32_t age, launches;
        bool asked;
    };
    // The slot is filled for all three cases, so a missing dialog can only mean that no ad was
    // due, not that the flow stopped at an empty slot.
    WriteSlot(1);
    // With age -1 and five launches the ad is due. An age of 6 suppresses it at the same launch
    // count, and zero launches suppress it at the same age, so each condition is varied alone.
    for (const Case& k : {Case{"ads due", -1, 5, true}, Case{"suppressed", 6, 5, false}, Case{"grace period", -1, 0, false}})
    {
        calls.clear();
        manager->userAge = k.age;
        platform.prefs[Kavrim::kLaunchCountPreference] = k.launches;
        Kavrim::SlotLoadFlow* flow = NewFlow();
        flow->Request(1);
        flow->Poll();
        flow->Poll();
        DialogPopup* d = TopDialog();
        // The null test comes first, so a case without a dialog compares as false and its title is
        // never read.
        EXPECT_EQ(d != nullptr && TextOf(d->titleText) == Kavrim::kLoadAdTitleKey, k.asked) << k.what;
        EXPECT_EQ(calls.size(), k.asked ? 0u : 1u) << k.what << ": loaded at once when not asked";
        // The second button declines the ad. The flow then returns to kNone and the save is not
        // loaded.
        if (d) d->OnSecondButton();
        EXPECT_EQ(flow->currentStep, k.asked ? Kavrim::SlotLoadFlow::kNone : Kavrim::SlotLoadFlow::kLoad) << k.what << ": declining resets";
    }
}

// ---- the save flow ------------------------------------------------------------------

class SaveFlowTest : public LoadFlowTest
{
protected:
    Kavrim::SaveGameFlow* NewSaveFlow()
    {
        auto* f = static_cast<Kavrim::SaveGameFlow*>(ScriptRuntime::NewObject(AppClass("SaveGameFlow")));
        Call(AppClass("SaveGameFlow"), ".ctor", f);
        return f;
    }
};

TEST_F(SaveFlowTest, AnEmptySlotSkipsTheOverwriteQuestion)
{
    struct Case
    {
        bool occupied;
        const char* title;
    };
    manager->userAge = 6; // ads held: no ad question either
    for (const Case& k : {Case{true, Kavrim::kOverwriteTitleKey}, Case{false, nullptr}})
    {
        if (k.occupied) WriteSlot(1);
        else RemoveSlot(1);
        Kavrim::SaveGameFlow* flow = NewSaveFlow();
        flow->Request(1);
        // The first Update goes through the check and ends at kConfirm. With an occupied slot the
        // second one shows the question; with an empty slot it goes directly to kAd.
        flow->Update();
        EXPECT_EQ(flow->state, Kavrim::SaveGameFlow::kConfirm);
        flow->Update();
        DialogPopup* d = TopDialog();
        if (k.title)
        {
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(TextOf(d->titleText), k.title);
            EXPECT_EQ(TextOf(d->messageText), "Overwrite slot 2?");
            // Replace, the second answer: keeping the slot's save comes first.
            d->OnSecondButton();
        }
        else
            EXPECT_EQ(d, nullptr);
        // Both ways meet here: the answer to the question moves the state itself, without a
        // further Update, and the empty slot was moved on by the Update above.
        EXPECT_EQ(flow->state, Kavrim::SaveGameFlow::kAd);
        flow->Update();
        EXPECT_EQ(flow->state, Kavrim::SaveGameFlow::kSave) << "held ads: straight to saving";
        // This scene has no emulator: the services refuse the state file once the save went to the slot.
        EXPECT_NE(CallRaising(AppClass("SaveGameFlow"), "Update", flow), nullptr);
        // The slot is assigned before the exception is raised, so the manager already holds it
        // although the save did not finish.
        EXPECT_EQ(manager->targetSlot, 1) << "the save went to the chosen slot";
        // An assertion, because the next line takes the first toast and an empty list has none.
        ASSERT_EQ(OpenToasts().size(), 1u) << "behind the saving notice";
        // Dismisses the saving notice, so that the second case again finds exactly one toast.
        Kavrim::UiScreen::InvokeDefaultCue(OpenToasts().front());
    }
}

TEST_F(SaveFlowTest, ASecondRequestWhileADialogWaitsRestartsFromTheServicesCheck)
{
    WriteSlot(0);
    Kavrim::SaveGameFlow* flow = NewSaveFlow();
    flow->Request(0);
    flow->Update();
    flow->Update();
    ASSERT_NE(TopDialog(), nullptr) << "the overwrite question waits";
    // While the dialog is open the flow rests at kIdle, so further Updates would do nothing until
    // the player answers.
    EXPECT_EQ(flow->state, Kavrim::SaveGameFlow::kIdle);
    // Slot 2 is a different slot and has no file. The request replaces both state and slot, and
    // the flow passes the check again rather than resuming where the first request stopped.
    flow->Request(2);
    EXPECT_EQ(flow->state, Kavrim::SaveGameFlow::kCheck);
    flow->Update();
    EXPECT_EQ(flow->state, Kavrim::SaveGameFlow::kConfirm);
    EXPECT_EQ(flow->slot, 2);
}
// Signed out: the save offers the sign-in first. Declined, or accepted (the
// host's player signs in at once without web services), the game is saved
// on this device, and the sign-in state is what the answer made it.
TEST_F(SaveFlowTest, ASaveAfterTheSignInOfferGoesOnWhetherItIsDeclinedOrAccepted)
{
    for (const bool accepted : {false, true})
    {
        SCOPED_TRACE(accepted ? "accepted" : "declined");
        games->signedIn = false;
        games->saveOfferMade = false; // each case a run of its own
        // The manager holds its popup host and app manager as plain script objects, so both are
        // cast to that type when wired by hand.
        games->popupHost = reinterpret_cast<ScriptRuntime::Object*>(host);
        games->appManager = reinterpret_cast<ScriptRuntime::Object*>(manager);
        Kavrim::SaveGameFlow* flow = NewSaveFlow();
        flow->Request(1);
        flow->Update();
        DialogPopup* offer = TopDialog();
        ASSERT_NE(offer, nullptr) << "the sign-in offer";
        // A second Update with the offer still open must neither skip the offer nor show it again;
        // the state stays at kOfferSignIn.
        flow->Update();
        EXPECT_EQ(flow->state, Kavrim::SaveGameFlow::kOfferSignIn) << "it waits for the answer";
        // Later first: the answer that keeps things as they are.
        if (accepted)
            offer->OnSecondButton();
        else
            offer->OnFirstButton();
        // Either button leads to kConfirm without another Update: the answer's callback moves the
        // flow, and only the sign-in state differs.
        EXPECT_EQ(flow->state, Kavrim::SaveGameFlow::kConfirm);
        EXPECT_EQ(games->IsSignedIn(), accepted);
        EXPECT_EQ(games->signInCallback, nullptr) << "nobody waits any more";
        while (hub->StackCount() > 0) Kavrim::UiScreen::InvokeDefaultCue(Top());
        // The run's next save goes straight on: the offer came once.
        Kavrim::SaveGameFlow* next = NewSaveFlow();
        // In the declined case the player is still signed out, so it is the remembered offer, not
        // a sign-in, that lets this second save pass the check directly.
        next->Request(2);
        next->Update();
        EXPECT_EQ(next->state, Kavrim::SaveGameFlow::kConfirm);
        while (hub->StackCount() > 0) Kavrim::UiScreen::InvokeDefaultCue(Top());
    }
}
} // namespace
