/*
 * Shows the list of save slots and turns a click on one into a save, a load or an upload. The mode
 * text given on opening picks a flow object and two flags; the flow receives the clicked slot, is
 * polled every frame, and for saves and uploads hands its outcome back to be passed on as text.
 * The rows are filled from the slot services and filled again when the slots change, when a sync
 * ends or when the screen returns after a deactivation. While a slot is busy with the cloud, a
 * waiting toast covers the screen, and its presence also marks that a wait is already running.
 */
#include "scripts/app/framework/SaveSlotScreen.h"

#include <string>
#include <vector>

#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/SaveSlotStore.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/menus/MenuUtilities.h"
#include "scripts/app/menus/SaveSlotEntry.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/AppServices.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineGenerics.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using namespace MenuFlow;
using ScriptRuntime::String;

namespace
{
constexpr const char* kPositiveResult = "true";
constexpr const char* kSlotPlayerKey = "slot_player";

// Creates a flow from its class name. The constructor is looked up on the new object and run here,
// so a flow class needs a .ctor without parameters.
PopupHostClient* NewFlow(const char* className)
{
    auto* flow = static_cast<PopupHostClient*>(ScriptRuntime::NewObject(AppClassNamed(className)));
    ScriptRuntime::CallVirtual<void>(flow, ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(flow), ".ctor", 0));
    return flow;
}

// The row at a slot's position; list position and slot number are the same. A row can be gone even
// though the list exists, so callers test it with Alive.
SaveSlotEntry* EntryAt(ScriptRuntime::ListObject* entries, int32_t slot)
{
    if (!entries) ScriptRuntime::ThrowNullReference();
    return *static_cast<SaveSlotEntry**>(ScriptRuntime::ListElementAddress(entries, slot));
}

// A slot's stored time is the app's time number, whole seconds; the row shows milliseconds.
int64_t SlotMillis(AppServices* services, int32_t slot) { return SlotTimeNumber(services->GetSlotTime(slot)) * 1000; }

// A cloud slot of this position is held by the service (an empty record is a gap in its list).
bool CloudHolds(AppManager* manager, int32_t slot)
{
    String* id = manager->GetCloudSlotId(slot);
    return id && ScriptRuntime::GetStringLength(id) > 0;
}

// Whose save the slot holds, said when it is not the player's signed in now:
// the slots are the home's, and a second player here sees whose they play.
String* WhoseSave(AppServices* services, int32_t slot)
{
    // Gives null when the slot has no save, no player id or no player name, and the row then names
    // no one.
    String* held = services->SlotExists(slot) ? services->GetSlotPlayerId(slot) : nullptr;
    String* name = held ? services->GetSlotPlayerName(slot) : nullptr;
    if (!name) return nullptr;
    String *id = nullptr, *now = nullptr;
    // With nobody signed in there is no id to compare, so the stored name is shown.
    if (GameServicesManager::LocalPlayer(id, now) && ScriptRuntime::StringView(id) == ScriptRuntime::StringView(held)) return nullptr;
    return LocalizedFormat(kSlotPlayerKey, ScriptRuntime::StringToUtf8(name));
}

// Prefers the screen's own root and searches for a host only if that one is gone. Having none at
// all is an error, so callers can use the result without a test.
PopupHost* HostOf(SaveSlotScreen* screen)
{
    PopupHost* host = screen->get_Root();
    if (!Alive(host)) host = static_cast<PopupHost*>(FindOfType("PopupHost"));
    if (!host) ScriptRuntime::ThrowNullReference();
    return host;
}
} // namespace

void SaveSlotScreen::Constructor()
{
    PopupBase::Constructor();
    // Starts empty. Open fills it from the rows under the content if nothing else has done so by
    // then.
    entries = ScriptRuntime::NewList(AppClassNamed("SaveSlotEntry"));
}

void SaveSlotScreen::Open(String* options)
{
    UIManager::Open(options);
    const std::string mode = options ? ScriptRuntime::StringToUtf8(options) : std::string();
    // Stays null for a mode that matches none of the three, including null options. No flow is
    // made then, and the two flags keep their values.
    const char* flowClass = nullptr;
    bool withCallback = false;
    if (mode == kSlotUploadMode)
    {
        flowClass = "SaveSlotUploadFlow";
        saving = uploading = withCallback = true;
    }
    else if (mode == kSlotSaveMode)
    {
        flowClass = "SaveGameFlow";
        saving = withCallback = true;
        uploading = false;
        // What an earlier list's write failed of is not this save's cause.
        SaveWriteOutcome::Clear();
    }
    else if (mode == kSlotLoadMode)
    {
        flowClass = "SlotLoadFlow";
        saving = uploading = false;
    }
    if (flowClass)
    {
        // The flow is in place before the rows are filled, because filling a row also refreshes
        // the flow.
        flow = NewFlow(flowClass);
        // Saves and uploads report their outcome to ReportResult, while a load gets no callback.
        flow->Begin(withCallback ? Bind(kFlagCallback, this, "ReportResult", 1) : nullptr);
    }
    if (!title) ScriptRuntime::ThrowNullReference();
    // Has to come before Refresh, which goes through the list of rows and would find it empty.
    TakeRowsFromContent();
    title->set_text(Localized(saving ? kSlotSaveTitleKey : kSlotLoadTitleKey));
    if (Alive(extraObject)) SetObjectShown(extraObject, false);
    Refresh();
    // The slots as the cloud has them now: one saved on another machine
    // comes down (the screen waits for it, then shows it).
    Manager()->RefreshCloudSlots();
}

// A screen made from a prefab gets no list of its own rows (a copied list
// would name the prefab's): the rows under the content are the slots, in order.
void SaveSlotScreen::TakeRowsFromContent()
{
    // A list that already has rows is left alone, so opening the screen again does not add them
    // twice.
    if (!entries || ScriptRuntime::ListCount(entries) > 0 || !Alive(content)) return;
    ScriptRuntime::Array* rows =
        VororEngine::GameObjectGenerics::GetComponentsInChildren(content->get_gameObject(), AppClassNamed("SaveSlotEntry"), true);
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(rows); ++i)
    {
        ScriptRuntime::Object* row = ScriptRuntime::ArrayGetRef(rows, i);
        ScriptRuntime::ListAdd(entries, &row);
    }
}

// Fills every row anew. The seconds come last, because they depend on comparing all the slots and
// replace a time that filling has already written. The dirty mark is cleared because the rows now
// match the slots.
void SaveSlotScreen::Refresh()
{
    dirty = false;
    for (int32_t i = 0; i < ScriptRuntime::ListCount(entries); ++i) FillEntry(i);
    ShowSecondsOfTheSameMinute();
}

// Two saves of one minute would read alike: theirs show the seconds.
void SaveSlotScreen::ShowSecondsOfTheSameMinute()
{
    AppServices* services = AppServices::get_Instance();
    const int32_t count = ScriptRuntime::ListCount(entries);
    // A value of -1 marks a slot without a save. The test for at least 0 below keeps two empty
    // slots from being taken for saves of the same minute.
    std::vector<int64_t> minutes(size_t(count), -1);
    // Whole minutes by integer division: times of 120 and 179 seconds are 120000 and 179000
    // milliseconds and both give 2, so both rows show seconds, while 180 seconds gives 3.
    for (int32_t i = 0; i < count; ++i)
        if (services->SlotExists(i)) minutes[size_t(i)] = SlotMillis(services, i) / 60000;
    for (int32_t i = 0; i < count; ++i)
    {
        bool shared = false;
        for (int32_t j = 0; j < count && minutes[size_t(i)] >= 0; ++j) shared = shared || (j != i && minutes[size_t(j)] == minutes[size_t(i)]);
        if (SaveSlotEntry* entry = EntryAt(entries, i); shared && Alive(entry)) entry->ShowSeconds(SlotMillis(services, i));
    }
}

// Writes one row completely: texts, player, picture and the look that fits the mode. Unlike
// UpdateEntryTexts, it treats a missing row as an error.
void SaveSlotScreen::FillEntry(int32_t slot)
{
    AppServices* services = AppServices::get_Instance();
    const bool exists = services->SlotExists(slot);
    SaveSlotEntry* entry = EntryAt(entries, slot);
    if (!Alive(entry)) ScriptRuntime::ThrowNullReference();
    entry->get_transform()->SetParent(content, false);
    // No save, no date: a directory in the slot's place has the file system's time only.
    entry->Fill(slot, exists ? SlotMillis(services, slot) : -1, services->GetSlotLabel(slot));
    entry->ShowPlayer(WhoseSave(services, slot));
    entry->ShowPicture(exists ? services->GetSlotPath(slot) : nullptr);
    if (flow) PopupHostClient::CallRefresh(flow);
    // When saving, a free slot is a valid target and shows as empty; when loading, the same slot
    // shows as unavailable. A slot that only the cloud holds looks occupied for an upload but
    // empty for a plain save.
    if (saving)
    {
        entry->saveTarget = true;
        if (uploading)
        {
            // A slot only the cloud holds still counts as filled: it can be uploaded over.
            if (exists || CloudHolds(Manager(), slot))
                entry->ShowOccupied();
            else
                entry->ShowEmpty();
        }
        else if (exists)
        {
            entry->ShowOccupied();
            entry->ShowDetails(true);
        }
        else
            entry->ShowEmpty();
        return;
    }
    // The load list has three cases: a save shows its details, something present that is no save
    // shows as occupied without them, and a slot with nothing in it is unavailable.
    if (exists)
    {
        entry->ShowOccupied();
        entry->ShowDetails(true);
    }
    else if (services->SlotPresent(slot))
        entry->ShowOccupied(); // something that is no save: chosen, it says so
    else
        entry->ShowUnavailable();
    Log("slots: language " + ScriptRuntime::StringToUtf8(services->GetGameLanguage()) + " slot " + std::to_string(slot) + " label " +
        ScriptRuntime::StringToUtf8(services->GetSlotLabel(slot)));
}

// Rewrites label, time and player, and leaves the picture and the occupied or empty look as they
// are. Rows that are gone are skipped.
void SaveSlotScreen::UpdateEntryTexts()
{
    AppServices* services = AppServices::get_Instance();
    for (int32_t i = 0; i < ScriptRuntime::ListCount(entries); ++i)
    {
        SaveSlotEntry* entry = EntryAt(entries, i);
        if (!Alive(entry)) continue;
        entry->Fill(i, services->SlotExists(i) ? SlotMillis(services, i) : -1, services->GetSlotLabel(i));
        entry->ShowPlayer(WhoseSave(services, i));
        if (flow) PopupHostClient::CallRefresh(flow);
    }
}

void SaveSlotScreen::OnSlotClicked(int32_t slot)
{
    Log("slots: clicked " + std::to_string(slot));
    // Stored before the request, because ReportResult reads it and the flow may report before the
    // request returns.
    chosenSlot = slot;
    PopupHostClient::CallRequest(flow, slot);
}

void SaveSlotScreen::OnCloudToggleClicked()
{
    AppManager* manager = Manager();
    if (GameServicesManager::SignedInNow())
    {
        manager->set_CloudSaveOn(!manager->get_CloudSaveOn());
        // The indicator reads the setting back instead of assuming that the switch took effect.
        if (Alive(cloudIndicator)) cloudIndicator->set_enabled(manager->get_CloudSaveOn());
        return;
    }
    // Cloud saving needs a signed-in player, so without one the setting stays unchanged: the
    // screen closes and the sign-in dialog takes its place.
    Popups::Close(this, ScriptRuntime::NewString(""));
    GameServicesManager* services = GameServicesManager::get_Instance();
    if (!services) ScriptRuntime::ThrowNullReference();
    services->ShowSignInDialog();
}

void SaveSlotScreen::OnCloseClicked() { Popups::Close(this, ScriptRuntime::InternString(kPositiveResult)); }

void SaveSlotScreen::ShowBusyNotice() { HostOf(this)->ShowNotice(ScriptRuntime::NewString(""), Localized(kSlotBusyKey), false, nullptr); }

// Turns a flow's outcome into the text that the opener of the screen receives. If no one asked for
// a result, nothing is built or sent.
void SaveSlotScreen::ReportResult(bool outcome)
{
    if (!resultCallback) return;
    // A save's failure carries the cause of its write, its success the slot
    // (counted from 1, as the list shows it); an upload's has neither.
    String* text = saving && !uploading ? SaveResultText(outcome) : ScriptRuntime::InternString(outcome ? "True" : "False");
    // Replaces the text chosen above for a successful save: with chosenSlot 2 the caller receives
    // True:3.
    if (saving && !uploading && outcome) text = ScriptRuntime::NewString(("True:" + std::to_string(chosenSlot + 1)).c_str());
    ScriptRuntime::CallDelegate<void, String*>(resultCallback, text);
}

void SaveSlotScreen::Activate()
{
    UIManager::Activate();
    AppManager* manager = Manager();
    // Lit only if a player is signed in and cloud saving is on. Both are read again on each
    // activation, since they can change while another screen is in front.
    if (Alive(cloudIndicator)) cloudIndicator->set_enabled(GameServicesManager::SignedInNow() && manager->get_CloudSaveOn());
    // Slot changes are heard only between activation and deactivation. Deactivate takes the
    // callback away again.
    AppServices::get_Instance()->set_SlotChanged(Bind(kPlainCallback, this, "OnSlotsChanged", 0));
    // Makes up for changes missed while inactive. After Open the rows are already fresh, so they
    // are not filled twice.
    if (dirty) Refresh();
}

void SaveSlotScreen::OnSlotsChanged()
{
    // A screen gone without its deactivation (a slot continued from it starts
    // the game) may still be told by a later list of the account's slots: it lets go.
    if (!Alive(this))
    {
        AppServices::get_Instance()->set_SlotChanged(nullptr);
        return;
    }
    Refresh();
}

void SaveSlotScreen::Deactivate()
{
    UIManager::Deactivate();
    AppServices::get_Instance()->set_SlotChanged(nullptr);
    waitingToast = nullptr;
    // No slot changes are heard from here on, so the rows have to be read again on return.
    dirty = true;
}

// Hands the wait for the cloud to the manager, with a time limit, and shows the toast. The end
// comes back through OnSyncDone or OnSyncFailed.
void SaveSlotScreen::WaitForSync()
{
    Manager()->BeginOperation(Bind(kPlainCallback, this, "OnSyncDone", 0), Bind(kIntCallback, this, "OnSyncFailed", 1), kSlotSyncSeconds);
    // An earlier toast is closed before its reference is overwritten, as afterwards nothing here
    // could close it.
    CloseToast(waitingToast);
    waitingToast = ShowWaitingToast(HostOf(this), kWaitingKey);
}

void SaveSlotScreen::Update()
{
    // The toast doubles as the mark of a running wait: without that test, a busy slot would begin
    // a new operation every frame.
    if (Manager()->IsAnySlotBusy() && !Alive(waitingToast)) WaitForSync();
    if (flow) PopupHostClient::CallPoll(flow);
}

// The parameter is unused but has to be there, because the dialog's callback passes one text.
void SaveSlotScreen::RetrySync(String*)
{
    AppManager* manager = Manager();
    manager->SyncCloudSlots();
    // Waits only if the new sync has made a slot busy. Otherwise there is nothing to wait for and
    // no toast appears.
    if (manager->IsAnySlotBusy()) WaitForSync();
}

void SaveSlotScreen::OnSyncDone()
{
    CloseToast(waitingToast);
    // The sync may have brought down or changed saves, so all the rows are read again.
    Refresh();
}

// One code means that the time ran out and picks its own title and text, while all other codes
// share the general failure texts. The dialog's retry leads to RetrySync, which can start the wait
// again.
void SaveSlotScreen::OnSyncFailed(int32_t code)
{
    CloseToast(waitingToast);
    const bool timedOut = code == kSlotSyncTimedOut;
    HostOf(this)->ShowDialog(ScriptRuntime::NewString(""), Localized(timedOut ? kSlotSyncTimeoutTitleKey : kSlotSyncFailedTitleKey),
                             Localized(timedOut ? kSlotSyncTimeoutKey : kSlotSyncFailedKey), Localized(kSlotSyncRetryKey), Localized(kSlotSyncCloseKey),
                             Bind(kTextCallback, this, "RetrySync", 1), nullptr, true, true, nullptr);
}

// Registers the screen with the script runtime. The callbacks above are bound by method name and
// parameter count, as with OnSyncFailed and 1, so renaming a method or changing its parameters
// here means changing the matching Bind call too.
void DefineSaveSlotScreen(ScriptRuntime::ModuleBuilder& m)
{
    using S = SaveSlotScreen;
    m.DefineClass<S>(kAppNamespace, "SaveSlotScreen")
        .Parent<PopupBase>()
        .Field("content", &S::content, "VororEngine.Transform")
        .Field("title", &S::title, "VororEngine.UI.Text")
        .Field("cloudIndicator", &S::cloudIndicator, "VororEngine.Behaviour")
        .Field("extraObject", &S::extraObject)
        .Field("waitingToast", &S::waitingToast, "ToastPopup", ScriptRuntime::kFieldPrivate)
        .Field("entries", &S::entries, "System.Collections.Generic.List`1[SaveSlotEntry]")
        .Field("saving", &S::saving, ScriptRuntime::kFieldPrivate)
        .Field("uploading", &S::uploading, ScriptRuntime::kFieldPrivate)
        .Field("dirty", &S::dirty, ScriptRuntime::kFieldPrivate)
        .Field("chosenSlot", &S::chosenSlot, ScriptRuntime::kFieldPrivate)
        .Field("flow", &S::flow, "PopupHostClient", ScriptRuntime::kFieldPrivate)
        .Method<&S::Constructor>(".ctor")
        .Method<&S::Open>("Open", {"options"})
        .Override()
        .Method<&S::Activate>("Activate")
        .Override()
        .Method<&S::Deactivate>("Deactivate")
        .Override()
        .Method<&S::OnCloseClicked>("OnCloseClicked")
        .Method<&S::OnCloudToggleClicked>("OnCloudToggleClicked")
        .Method<&S::OnSlotClicked>("OnSlotClicked", {"slot"})
        .Method<&S::ShowBusyNotice>("ShowBusyNotice")
        .Method<&S::ClearRefreshFlag>("ClearRefreshFlag")
        .Method<&S::Update>("Update")
        .Method<&S::OnSlotsChanged>("OnSlotsChanged")
        .Method<&S::OnSyncDone>("OnSyncDone")
        .Method<&S::OnSyncFailed>("OnSyncFailed", {"code"})
        .Method<&S::RetrySync>("RetrySync", {"text"})
        .Method<&S::ReportResult>("ReportResult", {"outcome"})
        .Method<&S::Refresh>("Refresh")
        .Method<&S::TakeRowsFromContent>("TakeRowsFromContent")
        .Method<&S::FillEntry>("FillEntry", {"slot"})
        .Method<&S::UpdateEntryTexts>("UpdateEntryTexts");
}
} // namespace Kavrim
