/*
 * Runs a test panel for the web save service, a sign-in button, and two small helpers for images
 * and links. The panel's actions read its input fields and call the WebApiClient that Start found,
 * and the answers return through callbacks bound by method name. A download takes two steps:
 * PanelDownloadRequest waits for the save's address, then PanelDownload runs as a coroutine that
 * fetches the file and writes it. The sign-in button works through a dirty flag: events and state
 * changes set refreshNeeded, and Update calls Refresh to redraw and clear it.
 */
#include "scripts/app/menus/WebServicePanels.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/FileDownloader.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/SaveSlotStore.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/services/WebApiClient.h"
#include "scripts/app/services/WebApiRecords.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineWeb.h"
#include "scripts/ui/widgets/InputField.h"
#include "scripts/ui/widgets/UIImage.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "utils/RegularFile.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;

// The runtime's spelling of a delegate taking one object. The number passed last to BoundCallback
// matches the parameter count of the bound method: 1 for this type, 2 for the error callback.
constexpr const char* kObjectCallback = "System.Action`1[System.Object]";
constexpr const char* kErrorCallback = "ApiErrorCallback";
constexpr const char* kSignedInStatus = "Signed in";
constexpr const char* kRowPrefixes[6] = {"Name: ", "Slot: ", "Marked: ", "Time: ", "Label: ", "Digest: "};
constexpr int32_t kUploadValue = 1;
constexpr int32_t kUploadPlatform = 3;

// Going through a void pointer spares callers a cast, even for types that are merely declared
// here. It relies on the Object part sitting at the very start of whatever is passed.
bool Live(const void* o) { return Alive(static_cast<const ScriptRuntime::Object*>(o)); }
// An unassigned field reads as an empty string, so the panel can be used with some of its inputs
// left out.
String* InputText(VororEngine::UI::InputField* field) { return Live(field) ? field->get_text() : ScriptRuntime::NewString(""); }
void Note(const std::string& line) { VelmoraDebug::Log(Text(line)); }

// client is set by Start, so an action that runs before it, or on an object without a
// WebApiClient, ends in a null-reference exception.
WebApiClient* ClientOf(WebServiceTestPanel* panel)
{
    if (!Live(panel->client)) ScriptRuntime::ThrowNullReference();
    return panel->client;
}
} // namespace

// ---- the row -------------------------------------------------------------------------------------

void RemoteSaveRow::Set(String* name, int32_t number, bool flag, String* text1, String* text2, String* text3)
{
    // Values, labels and kRowPrefixes are three parallel lists, so their order has to change
    // together. Number 3, second in each, is shown as "Slot: 3". Labels not assigned in the prefab
    // are skipped.
    const std::string values[6] = {Utf8(name), std::to_string(number), flag ? "True" : "False", Utf8(text1), Utf8(text2), Utf8(text3)};
    VororEngine::UI::Text* labels[6] = {nameLabel, numberLabel, flagLabel, firstLabel, secondLabel, thirdLabel};
    for (int i = 0; i < 6; ++i)
        if (Live(labels[i])) labels[i]->set_text(Text(kRowPrefixes[i] + values[i]));
}

// ---- the test panel ----------------------------------------------------------------------------

void WebServiceTestPanel::Start()
{
    // The client must sit on the same game object as the panel; As yields null if the component is
    // missing or of another class.
    client = static_cast<WebApiClient*>(
        ScriptRuntime::As(get_gameObject()->GetComponent(VororEngine::TypeOf(AppClassNamed("WebApiClient"))), AppClassNamed("WebApiClient")));
    if (Live(signedInIndicator)) EngineCall::GameObject_SetActive(signedInIndicator, ClientOf(this)->get_IsSignedIn());
    // An unset credential is passed on as an empty string instead of null.
    client->set_RefreshCredential(refreshCredential ? refreshCredential : ScriptRuntime::NewString(""));
}

// The outcome arrives in OnSuccess or OnError, which are found by these names. Both must stay
// registered under them in DefineWebServicePanels.
void WebServiceTestPanel::SignIn()
{
    ClientOf(this)->SignIn(InputText(firstInput), InputText(secondInput), nullptr, BoundCallback(kObjectCallback, this, "OnSuccess", 1),
                           BoundCallback(kErrorCallback, this, "OnError", 2));
}

// No error callback is given, so this panel shows nothing of its own when the listing fails.
void WebServiceTestPanel::ListSaves() { ClientOf(this)->ListSaves(BoundCallback(kObjectCallback, this, "ShowRows", 1), nullptr); }

// Either outcome goes to the debug log, through OnUploaded or OnUploadFailed; the status text
// stays as it was.
void WebServiceTestPanel::Upload()
{
    String* id = InputText(remoteIdInput);
    // An empty id makes a new remote save.
    ClientOf(this)->UploadSave(InputText(filePathInput), WebApiClient::IsEmptyText(id) ? nullptr : id, kUploadValue, kUploadPlatform,
                               BoundCallback(kObjectCallback, this, "OnUploaded", 1), BoundCallback(kErrorCallback, this, "OnUploadFailed", 2));
}

// The lookup's answer comes later, so a separate object carries the target path until then. The
// path is read now, and editing the field while the lookup runs does not redirect the file.
void WebServiceTestPanel::Download()
{
    auto* request = static_cast<PanelDownloadRequest*>(ScriptRuntime::NewObject(AppClassNamed("PanelDownloadRequest")));
    request->panel = this;
    request->path = InputText(targetPathInput);
    ClientOf(this)->GetSave(InputText(saveIdInput), BoundCallback(kObjectCallback, request, "OnRecord", 1));
}

void PanelDownloadRequest::OnRecord(ScriptRuntime::Object* record)
{
    // The answer of a save lookup: its storage address is the file's.
    auto* found = static_cast<UploadKeyResult*>(record);
    // An answer without an address ends the download quietly. The panel is checked as well because
    // it may have been destroyed while the lookup ran, and it has to host the coroutine.
    if (!found || !found->key || !Live(panel)) return;
    auto* download = static_cast<PanelDownload*>(ScriptRuntime::NewObject(AppClassNamed("PanelDownload")));
    download->address = found->key;
    download->path = path;
    panel->StartCoroutine(download);
}

// state is 0 before the first step, 1 while the transfer runs and -1 once it is over. Returning
// true asks to be resumed, returning false ends the coroutine. The first call falls through from
// starting the request to the waiting test, so a request that has already ended is handled in the
// same call.
bool PanelDownload::MoveNext()
{
    if (state < 0) return false;
    if (state == 0)
    {
        Note("panel download " + Utf8(address));
        state = 1;
        // The address comes out of the service's answer and not from the user, so it is checked
        // before a request is made. A missing or refused one ends the coroutine with nothing to
        // clean up.
        if (!address || !IsAllowedServiceBase(Utf8(address)))
        {
            Note("panel download refused: the address is not allowed");
            state = -1;
            return false;
        }
        // Starts the transfer with a cap on its size; request and operation are filled in through
        // the pointers, and the handler returned holds the received bytes.
        handler = SendBoundedGet(this, address, int32_t(kMaxDownloadBytes), &request, &operation);
    }
    // Yields null and looks again at the next step until the operation has ended.
    if (!HasEnded(operation))
    {
        current = nullptr;
        return true;
    }
    // Marked as finished before the result is handled, so that a further call returns false even
    // if one of the steps below raises an exception.
    state = -1;
    // Passing the size cap counts as a failure of its own, whether or not the request reports an
    // error.
    const bool came = !handler->overLimit && !request->get_isError();
    if (handler->overLimit)
        VororEngine::DebugApi::LogWarning(Text("panel download: the file is larger than " + BoundText(kMaxDownloadBytes) + "; its download stopped there"));
    // The test of came stands first, so a failed or cut-off transfer leaves the file at path
    // untouched. The bytes belong to the handler, which is why EndBoundedGet comes after the
    // write.
    if (std::string why; came && !ReplaceRegularFile(Utf8(path), handler->Bytes(), handler->Size(), why)) Note("panel download: cannot write " + Utf8(path) + ": " + why);
    EndBoundedGet(*this);
    VororEngine::DebugApi::LogDetail(ScriptRuntime::NewString(came ? "panel download written" : "panel download failed"));
    return false;
}

// The answer's content is not needed; its arrival alone marks the sign-in as done.
void WebServiceTestPanel::OnSuccess(ScriptRuntime::Object*)
{
    if (Live(signedInIndicator)) EngineCall::GameObject_SetActive(signedInIndicator, true);
    if (Live(statusText)) statusText->set_text(ScriptRuntime::NewString(kSignedInStatus));
}

// Code 5 with the message "busy" reads "Error 5: busy". The signed-in indicator is left as it was.
void WebServiceTestPanel::OnError(int32_t code, String* message)
{
    if (Live(statusText)) statusText->set_text(Text("Error " + std::to_string(code) + ": " + Utf8(message)));
}

// Expects an array of CloudSlotRecord and casts without a check, so it may be bound only to calls
// that answer with one. A null answer or a missing prefab shows nothing, and null entries are
// passed over.
void WebServiceTestPanel::ShowRows(ScriptRuntime::Object* records)
{
    auto* list = static_cast<ScriptRuntime::Array*>(records);
    if (!list || !Live(rowPrefab)) return;
    ScriptRuntime::Class* rowClass = AppClassNamed("RemoteSaveRow");
    for (int32_t i = 0; i < int32_t(ScriptRuntime::GetArrayLength(list)); ++i)
    {
        auto* record = static_cast<CloudSlotRecord*>(ScriptRuntime::ArrayGetRef(list, i));
        if (!record) continue;
        // The prefab field refers to the row component, so its whole game object is cloned and the
        // row is then looked up again on the copy.
        auto* copy = static_cast<VororEngine::GameObject*>(VororEngine::ObjectApi::Instantiate(rowPrefab->get_gameObject()));
        auto* row = static_cast<RemoteSaveRow*>(ScriptRuntime::As(copy->GetComponent(VororEngine::TypeOf(rowClass)), rowClass));
        // The marker is text, and only the exact lower-case "true" counts as set: "True", an empty
        // marker and null all show as False.
        if (row) row->Set(record->id, record->slot, record->marker && Utf8(record->marker) == "true", record->time, record->label, record->digest);
        auto* transform = static_cast<VororEngine::Transform*>(EngineCall::GameObject_get_transform(copy));
        if (Live(rowParent)) transform->SetParent(static_cast<VororEngine::Transform*>(EngineCall::GameObject_get_transform(rowParent)), true);
        // Set after the change of parent, so that the row ends at scale 1 whatever SetParent did
        // to its local scale.
        transform->set_localScale({1, 1, 1});
    }
}

void WebServiceTestPanel::OnUploaded(ScriptRuntime::Object* answer) { Note(std::string("panel upload: ") + (answer ? "done" : "no record")); }
void WebServiceTestPanel::OnUploadFailed(int32_t code, String* message) { Note("panel upload failed " + std::to_string(code) + " " + Utf8(message)); }

// ---- the sign-in button ---------------------------------------------------------------------------

void SignInButton::Start()
{
    // A host assigned in the scene is kept; the search runs only when there is none.
    if (!Live(popupHost)) popupHost = static_cast<PopupHost*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed("PopupHost")));
    if (GameServicesManager* services = GameServicesManager::get_Instance()) services->QueryState();
    // Makes the first Update draw the button, even if its fields already happen to match the
    // present state.
    refreshNeeded = true;
}

// Online, this toggles the sign-in and OnToggled follows. Offline, it opens the connection dialog,
// whose retry leads through the monitor to OnRetry and back here. Without a monitor neither path
// is taken and the press has no effect.
void SignInButton::OnClick()
{
    ReachabilityMonitor* monitor = ReachabilityMonitor::get_Instance();
    if (monitor && monitor->IsOnline())
    {
        GameServicesManager* services = GameServicesManager::get_Instance();
        if (!services) ScriptRuntime::ThrowNullReference();
        services->ToggleSignIn(BoundCallback("System.Action`1[System.Boolean]", this, "OnToggled", 1));
        return;
    }
    // Offline: the notice's retry checks the connection and then presses again.
    if (monitor) monitor->retryCallback = BoundCallback("System.Action`1[System.Boolean]", this, "OnRetry", 1);
    // The retry callback is already in place by now, so it is there however soon the dialog calls
    // Recheck.
    if (Live(popupHost) && monitor)
        popupHost->ShowConnectionDialog(BoundCallback("System.Action", monitor, "Recheck", 0), nullptr, nullptr, true);
}

// The value passed in is ignored, as Refresh asks GameServicesManager for the state itself.
void SignInButton::OnToggled(bool) { refreshNeeded = true; }

// If the connection is still missing, nothing more happens here and the dialog is not opened
// again.
void SignInButton::OnRetry(bool online)
{
    if (online) OnClick();
}

// A sign-in made elsewhere (an offer of the save or the leaderboards) asks no
// refresh of this button: it follows the state it no longer shows.
void SignInButton::Update()
{
    // A label shown in one language is shown again in the one chosen since.
    const bool otherLanguage = shownLanguage != 0 && Localization::currentLanguage != shownLanguage;
    // A shownLanguage of 0 means that no label has been drawn yet, so the language test waits for
    // the first Refresh. After that, a label drawn in language 1 is redrawn as soon as the current
    // language is 2.
    if (GameServicesManager::SignedInNow() != shownSignedIn || otherLanguage) refreshNeeded = true;
    Refresh();
}

// Update calls this each time it runs, so the flag keeps the usual case down to one test.
void SignInButton::Refresh()
{
    if (!refreshNeeded) return;
    // Read once, so that indicator, label and picture agree with each other and with the state
    // recorded for Update. Without that record, Update would see a difference each time and redraw
    // without end.
    const bool signedIn = GameServicesManager::SignedInNow();
    shownSignedIn = signedIn;
    shownLanguage = Localization::currentLanguage;
    if (Live(signedInIndicator)) EngineCall::GameObject_SetActive(signedInIndicator, signedIn);
    if (Live(label)) label->set_text(Localization::Get(ScriptRuntime::NewString(signedIn ? kSignedInLabelKey : kSignedOutLabelKey)));
    // Picture 0 is for signed out and picture 1 for signed in. With fewer than two pictures the
    // image stays as it is.
    if (Live(image) && statePictures && ScriptRuntime::GetArrayLength(statePictures) >= 2)
        image->set_sprite(ScriptRuntime::ArrayAt<VororEngine::Sprite*>(statePictures, signedIn ? 1 : 0));
    // The follow-up panel is held as a plain object, so its parameterless Refresh is looked up by
    // name, and a class without one is passed over.
    if (Live(followUpPanel))
        if (const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(followUpPanel), "Refresh", 0))
            ScriptRuntime::CallDirect<void>(m, followUpPanel);
    // Cleared last: if a step above raises an exception, the flag still stands and the next Update
    // tries again.
    refreshNeeded = false;
}

// ---- the aspect image ------------------------------------------------------------------------------

void AspectImage::Start()
{
    // Image lives in the UI library and not in the engine's core one, so it is looked up there by
    // namespace and name. An object without an Image is left alone.
    ScriptRuntime::Class* imageClass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "Image");
    auto* image = static_cast<VororEngine::UI::Image*>(ScriptRuntime::As(get_gameObject()->GetComponent(VororEngine::TypeOf(imageClass)), imageClass));
    if (!Live(image)) return;
    image->set_keepAspect(true);
    image->SizeToContent();
}

// ---- the address opener ----------------------------------------------------------------------------

void UrlOpener::OpenUrl(String* address) { EngineCall::Application_OpenURL(address ? address : ScriptRuntime::NewString("")); }

// Binds the C++ members to the names that scripts and BoundCallback use. Renaming a callback
// method therefore means changing the quoted name here and in the BoundCallback call together.
void DefineWebServicePanels(ScriptRuntime::ModuleBuilder& m)
{
    using R = RemoteSaveRow;
    m.DefineClass<R>(kAppNamespace, "RemoteSaveRow")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("nameLabel", &R::nameLabel, "VororEngine.UI.Text")
        .Field("numberLabel", &R::numberLabel, "VororEngine.UI.Text")
        .Field("flagLabel", &R::flagLabel, "VororEngine.UI.Text")
        .Field("firstLabel", &R::firstLabel, "VororEngine.UI.Text")
        .Field("secondLabel", &R::secondLabel, "VororEngine.UI.Text")
        .Field("thirdLabel", &R::thirdLabel, "VororEngine.UI.Text")
        .Method<&R::Set>("Set", {"name", "number", "flag", "text1", "text2", "text3"});
    using P = WebServiceTestPanel;
    // ParamType refers to the method registered just before it, so the two must stay together when
    // lines are moved.
    m.DefineClass<P>(kAppNamespace, "WebServiceTestPanel")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("rowPrefab", &P::rowPrefab, "RemoteSaveRow")
        .Field("signedInIndicator", &P::signedInIndicator, "VororEngine.GameObject")
        .Field("firstInput", &P::firstInput, "VororEngine.UI.InputField")
        .Field("secondInput", &P::secondInput, "VororEngine.UI.InputField")
        .Field("statusText", &P::statusText, "VororEngine.UI.Text")
        .Field("rowParent", &P::rowParent, "VororEngine.GameObject")
        .Field("remoteIdInput", &P::remoteIdInput, "VororEngine.UI.InputField")
        .Field("filePathInput", &P::filePathInput, "VororEngine.UI.InputField")
        .Field("saveIdInput", &P::saveIdInput, "VororEngine.UI.InputField")
        .Field("targetPathInput", &P::targetPathInput, "VororEngine.UI.InputField")
        .Field("client", &P::client, "WebApiClient")
        .Field("refreshCredential", &P::refreshCredential)
        .Method<&P::Start>("Start")
        .Method<&P::SignIn>("SignIn")
        .Method<&P::ListSaves>("ListSaves")
        .Method<&P::Upload>("Upload")
        .Method<&P::Download>("Download")
        .Method<&P::OnSuccess>("OnSuccess", {"answer"})
        .ParamType(0, "System.Object")
        .Method<&P::OnError>("OnError", {"code", "message"})
        .Method<&P::ShowRows>("ShowRows", {"records"})
        .ParamType(0, "System.Object")
        .Method<&P::OnUploaded>("OnUploaded", {"answer"})
        .ParamType(0, "System.Object")
        .Method<&P::OnUploadFailed>("OnUploadFailed", {"code", "message"});
    // Has no behaviour parent, because it is a plain object made with NewObject to carry the panel
    // and path between two callbacks.
    m.DefineClass<PanelDownloadRequest>(kAppNamespace, "PanelDownloadRequest")
        .Field("panel", &PanelDownloadRequest::panel, "WebServiceTestPanel")
        .Field("path", &PanelDownloadRequest::path)
        .Method<&PanelDownloadRequest::OnRecord>("OnRecord", {"record"})
        .ParamType(0, "System.Object");
    // BoundedGetFields takes the class under construction and returns a builder, which is why
    // MoveNext is chained to its result.
    BoundedGetFields<PanelDownload>(m.DefineClass<PanelDownload>(kAppNamespace, "PanelDownload")
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("address", &PanelDownload::address)
        .Field("path", &PanelDownload::path))
        .Method<&PanelDownload::MoveNext>("MoveNext")
        .Override();
    using S = SignInButton;
    m.DefineClass<S>(kAppNamespace, "SignInButton")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("popupHost", &S::popupHost, "PopupHost")
        .Field("signedInIndicator", &S::signedInIndicator, "VororEngine.GameObject")
        .Field("image", &S::image, "VororEngine.UI.Image")
        .Field("label", &S::label, "VororEngine.UI.Text")
        .Field("followUpPanel", &S::followUpPanel, "System.Object")
        .Field("statePictures", &S::statePictures, "VororEngine.Sprite[]")
        .Field("refreshNeeded", &S::refreshNeeded, ScriptRuntime::kFieldPrivate)
        .Field("shownSignedIn", &S::shownSignedIn, ScriptRuntime::kFieldPrivate)
        .Field("shownLanguage", &S::shownLanguage, ScriptRuntime::kFieldPrivate)
        .Method<&S::Start>("Start")
        .Method<&S::MarkForRefresh>("MarkForRefresh")
        .Method<&S::OnClick>("OnClick")
        .Method<&S::OnToggled>("OnToggled", {"signedIn"})
        .Method<&S::OnRetry>("OnRetry", {"online"})
        .Method<&S::Refresh>("Refresh")
        .Method<&S::Update>("Update");
    // The game screen's name of the same button; its sign-in completion marks it dirty.
    m.DefineClass<GameServicesButton>(kAppNamespace, "GameServicesButton").Parent<S>().Method<&S::MarkForRefresh>("MarkDirty");
    m.DefineClass<AspectImage>(kAppNamespace, "AspectImage").Parent<VororEngine::ScriptBehaviour>().Method<&AspectImage::Start>("Start");
    // The script-side names differ from the C++ ones here: "_OpenURL" with its underscore leads to
    // OpenUrl.
    m.DefineClass<UrlOpener>(kAppNamespace, "UrlOpener")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&UrlOpener::OpenUrl>("_OpenURL", {"url"})
        .Method<&UrlOpener::OpenUrlNative>("OpenURLNative", {"url"})
        .Method<&UrlOpener::Unused>("Unused");
}
} // namespace Kavrim
