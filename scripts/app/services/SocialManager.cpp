/*
 * Runs the social features as a chain of requests and answers: a method starts a request in the
 * social layer, and the layer later calls the matching On... method on this object with a JSON
 * text. What should happen after a login is remembered in between, as two pending flags and one
 * pending action. A photo share prepares the picture, makes sure of the publish permission,
 * uploads, and then offers a link to the photo, with a progress toast open meanwhile. Saving to
 * disk and sharing text need no login and report their outcome in a popup. The login button uses
 * the pending action to refresh itself once the login state has changed.
 */
#include "scripts/app/services/SocialManager.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/Voror/Clipboard.h"
#include "EngineCallWrappers.h"
#include "Runtime/Image/ImageEncoding.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuBridge.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineComponents.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "utils/RegularFile.h"
#include "shims/ServiceLayer/SocialKit.h"

namespace Kavrim
{
namespace
{
// Localization keys for the outcome popups, not texts to show as they are.
constexpr const char* kSharePictureTitleKey = "action_share_picture";
constexpr const char* kShareTextTitleKey = "action_share_text";
constexpr const char* kPictureSavedKey = "share_picture_saved";
constexpr const char* kPictureNotSavedKey = "share_picture_not_saved";
// Pictures saved within one second, each under a name of its own.
constexpr int kMaxPicturesPerSecond = 100;
constexpr const char* kTextCopiedKey = "share_text_copied";
constexpr const char* kNoClipboardKey = "share_text_no_clipboard";
} // namespace

namespace
{
using ScriptRuntime::String;

void Log(const std::string& line) { VelmoraDebug::Log(Text(line)); }

// One answer of the social layer, reduced to what the handlers need. An empty error together with
// cancelled false means success.
struct Answer
{
    bool cancelled = false;
    std::string error;
    JsonKit::Value result;
};

// An unreadable answer counts as failed.
Answer Read(String* text)
{
    Answer a;
    JsonKit::Value v;
    // The answer must be a JSON object; a bare value such as 5 parses but is refused too.
    if (!JsonKit::Parse(Utf8(text), v) || v.kind != JsonKit::Kind::Object)
    {
        a.error = "unreadable answer";
        return a;
    }
    // Only a JSON true counts. The string "true" leaves cancelled false.
    if (const JsonKit::Value* c = v.Find("cancelled")) a.cancelled = c->kind == JsonKit::Kind::Bool && c->boolean;
    if (const JsonKit::Value* e = v.Find("error")) a.error = JsonKit::TextForm(*e);
    if (const JsonKit::Value* r = v.Find("result")) a.result = *r;
    return a;
}

std::vector<std::string> ReadPermissions() { return {kSocialReadPermissions[0], kSocialReadPermissions[1], kSocialReadPermissions[2]}; }

// Replaces the current toast with the sharing one. It is stored in GameServicesManager's shared
// slot, so the later answer handlers can close it through CloseCurrentToast without holding a
// reference. Without a live popup host the share goes on with no toast.
void ShowProgressToast(SocialManager* s)
{
    GameServicesManager::CloseCurrentToast();
    if (Alive(s->popupHost))
        GameServicesManager::s_CurrentToast = reinterpret_cast<ScriptRuntime::Object*>(static_cast<PopupHost*>(s->popupHost)->ShowToast(
            ScriptRuntime::NewString(""), Localization::Get(ScriptRuntime::NewString(kSocialProgressKey)), nullptr));
}

ScriptRuntime::Array* NewBytes(int32_t n) { return ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), n); }
} // namespace

// The two steps cancel out from left to right, so just the row order changes: rows AB, CD become
// BA, DC and then CD, AB. The input is read completely into the scratch copy before the output is
// written, so both may be the same buffer. Each must hold width * height * 3 bytes.
void FlipPictureRows(const uint8_t* in, uint8_t* out, int32_t width, int32_t height)
{
    // Mirrored left to right, then turned by half a turn: each row lands upside down, in place.
    std::vector<uint8_t> mirrored(size_t(width) * size_t(height) * 3);
    // The index is computed in size_t, so a large picture does not overflow 32-bit arithmetic.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            std::memcpy(&mirrored[(size_t(y) * width + (width - 1 - x)) * 3], &in[(size_t(y) * width + x) * 3], 3);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            std::memcpy(&out[(size_t(height - 1 - y) * width + (width - 1 - x)) * 3], &mirrored[(size_t(y) * width + x) * 3], 3);
}

// The layer is asked about the login only once it is initialised; before that the answer is no.
bool SocialManager::IsLoggedIn() { return socialkit::IsInitialized() && socialkit::IsLoggedIn(); }

void SocialManager::Start()
{
    // The layer addresses its answers to a game object by name, so the receiver is set before
    // Init, whose answer arrives in OnInitComplete.
    socialkit::SetReceiver(Utf8(EngineCall::Object_get_name(get_gameObject())));
    // The layer may already be up when this object starts. Then no Init is sent, and the steps
    // OnInitComplete would take are done here.
    if (socialkit::IsInitialized())
    {
        socialkit::ActivateApp();
        initialised = true;
    }
    else
    {
        socialkit::Init();
    }
    // 320 * 240 * 3 = 230400 bytes, allocated up front; PreparePicture replaces the array if its
    // size is wrong.
    picture = NewBytes(kSharePictureWidth * kSharePictureHeight * 3);
    Log(std::string("social: logged in ") + (IsLoggedIn() ? "yes" : "no"));
}

// Counts down to the pending action after a logout. With logoutFrames at 1 the next update brings
// it to 0 and runs the action once; at 0 or below nothing happens.
void SocialManager::Update()
{
    if (logoutFrames <= 0) return;
    if (--logoutFrames == 0) RunPendingAction();
}

// The text is ignored; the layer's own state decides. Until initialised is true, the login, photo
// and invite entry points just clear the pending flags and return.
void SocialManager::OnInitComplete(String*)
{
    initialised = socialkit::IsInitialized();
    if (initialised)
        socialkit::ActivateApp();
    else
        Log("social: not initialised");
}

// Logs out or starts a login, depending on the state at the time of the call. After a login
// request the work continues in OnReadLogin; after a logout the pending action runs here or one
// frame later.
void SocialManager::ToggleLogin()
{
    if (!initialised)
    {
        ClearPending();
        return;
    }
    if (IsLoggedIn())
    {
        socialkit::LogOut();
        // The logout may show only on the next frame: the pending action waits for it.
        if (IsLoggedIn())
            logoutFrames = 1;
        else
            RunPendingAction();
        return;
    }
    socialkit::LogInWithReadPermissions(ReadPermissions());
}

// When logged out, the wish is kept in a flag and OnReadLogin picks it up. The picture is then
// prepared at that point, from the bytes held at that time.
void SocialManager::ShareGameScreenshot()
{
    if (!initialised)
    {
        ClearPending();
        return;
    }
    if (IsLoggedIn())
    {
        PreparePicture();
        PhotoShare();
        return;
    }
    pendingPhotoShare = true;
    socialkit::LogInWithReadPermissions(ReadPermissions());
}

// Follows the same pattern as the photo share, with its own flag.
void SocialManager::SendAppInvite()
{
    if (!initialised)
    {
        ClearPending();
        return;
    }
    if (IsLoggedIn())
    {
        OpenAppInvite();
        return;
    }
    pendingAppInvite = true;
    socialkit::LogInWithReadPermissions(ReadPermissions());
}

// Resets the two flags and leaves pendingAction alone, which RunPendingAction clears itself.
void SocialManager::ClearPending() { pendingPhotoShare = pendingAppInvite = false; }

// Turns the emulator's rows into the order used for encoding. Afterwards picture has its full
// 230400 bytes even when the source did not fit, so the encoders below can read their rows from
// it. Call it before SavePicture's encoding or PhotoShare.
void SocialManager::PreparePicture()
{
    const int32_t size = kSharePictureWidth * kSharePictureHeight * 3;
    if (!picture || ScriptRuntime::GetArrayLength(picture) != size) picture = NewBytes(size);
    // A picture of another size than the game's is not shared as it is: nothing is copied.
    if (ScriptRuntime::GetArrayLength(pictureBytes) != size) return;
    FlipPictureRows(&ScriptRuntime::ArrayAt<uint8_t>(pictureBytes, 0), &ScriptRuntime::ArrayAt<uint8_t>(picture, 0), kSharePictureWidth,
                    kSharePictureHeight);
}

// Goes through encoding, folder and file in order; saved stays true as long as each step succeeds,
// and why holds the reason for the first failure.
void SocialManager::SavePicture()
{
    PreparePicture();
    dynamic_array<uint8_t> png;
    const std::string folder = Utf8(EngineCall::Application_get_persistentDataPath()) + "/" + kSavedPicturesFolder;
    // The format yields 17 characters for a four-digit year, well within the buffer. Year first
    // and seconds last makes the names sort by time.
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    std::string path, why;
    // The game's own picture, whole: its drawn rows from the top, not the undrawn black ones below.
    bool saved = EncodePNG(&ScriptRuntime::ArrayAt<uint8_t>(picture, 0), kSharePictureWidth, DrawnPictureRows(), kSharePictureWidth * 3, 3, png);
    if (!saved) why = "the picture could not be encoded";
    // The folder is the app's own, as the saves' is: a link there to a folder of the person's is followed.
    saved = saved && MakeHomeFolder(folder, why);
    // A name of its own: a second picture of the same second takes "-2", and none overwrites another.
    for (int n = 1; saved && n <= kMaxPicturesPerSecond; ++n)
    {
        // The path is rebuilt on each round: "picture-<stamp>.png" first, then
        // "picture-<stamp>-2.png" and so on up to -100.
        path = folder + "/picture-";
        path += stamp;
        if (n > 1)
        {
            path += '-';
            path += std::to_string(n);
        }
        path += ".png";
        const int result = WriteNewFile(path, png.data(), png.size(), why);
        // EEXIST means the name is taken: saved stays true and the loop tries the next number.
        // Another error clears saved, which ends the loop, so a full disk is not tried a hundred
        // times.
        if (result != EEXIST) saved = result == 0;
        if (result == 0) break;
        // Reached at the last number without success; without this line, a hundred taken names
        // would be reported as a saved picture.
        if (n == kMaxPicturesPerSecond) saved = false;
    }
    // A refused folder's reason names it already.
    const std::string where = why.rfind(folder + ": ", 0) == 0 ? why : folder + ": " + why;
    if (!saved) VororEngine::DebugApi::LogWarning(Text("social: the picture was not saved in " + where));
    // Success shows the file's path, failure the folder and the reason.
    PopupHost::ShowOutcome(kSharePictureTitleKey, saved ? kPictureSavedKey : kPictureNotSavedKey, saved ? path : where);
}

// Posting needs the publish permission on top of the login. If it is already granted the upload
// starts at once; otherwise a second login asks for it and OnPublishLogin continues. The toast
// opened here stays up across both routes.
void SocialManager::PhotoShare()
{
    ShowProgressToast(this);
    for (const std::string& p : socialkit::Permissions())
        if (p == kSocialPublishPermission)
        {
            Upload();
            return;
        }
    socialkit::LogInWithPublishPermissions({kSocialPublishPermission});
}

// Works on the picture as prepared earlier, since a publish login may lie in between.
void SocialManager::Upload()
{
    dynamic_array<uint8_t> png;
    // Bytes per row: 320 * 3 = 960. Only the drawn rows are encoded, as in SavePicture.
    const int32_t row = kSharePictureWidth * 3;
    if (!EncodePNG(&ScriptRuntime::ArrayAt<uint8_t>(picture, 0), kSharePictureWidth, DrawnPictureRows(), row, 3, png))
    {
        Log("social: the picture could not be encoded");
        // No request goes out on this path, so no answer would come to close the toast.
        GameServicesManager::CloseCurrentToast();
        return;
    }
    const std::string path = Utf8(EngineCall::Application_get_persistentDataPath()) + "/" + kSocialPictureFile;
    // The file is a local copy. A failed write is logged and the upload goes on, because the
    // request takes its bytes from memory.
    if (std::string why; !ReplaceRegularFile(path, png.data(), png.size(), why)) Log("social: cannot write " + path + ": " + why);
    socialkit::ApiRequest(kSocialPhotoPath, std::vector<uint8_t>(png.begin(), png.end()));
}

void SocialManager::OpenAppInvite() { socialkit::AppInvite(kSocialAppLinkUrl, kSocialPreviewImageUrl); }

// Clears the field before the call, so an action runs once and may itself set a new one without
// losing it.
void SocialManager::RunPendingAction()
{
    ScriptRuntime::DelegateObject* action = pendingAction;
    pendingAction = nullptr;
    if (action) ScriptRuntime::CallDelegate<void>(action);
}

// Resumes what was waiting for the login. The pending action goes first, then at most one of the
// two shares, the photo before the invite. An answer without an error still needs IsLoggedIn to
// confirm it.
void SocialManager::OnReadLogin(String* text)
{
    const Answer a = Read(text);
    if (a.cancelled)
        Log("social: login cancelled");
    else if (!a.error.empty())
        Log("social: login failed: " + a.error);
    else if (IsLoggedIn())
    {
        Log("social: logged in");
        RunPendingAction();
        if (pendingPhotoShare)
        {
            PreparePicture();
            PhotoShare();
        }
        else if (pendingAppInvite)
            OpenAppInvite();
    }
    else
        Log("social: not logged in");
    // Done on every outcome, so a cancelled or failed login does not leave a share waiting to
    // start after a later, unrelated login. It must stay after the flags are read.
    ClearPending();
}

void SocialManager::OnPublishLogin(String* text)
{
    const Answer a = Read(text);
    // This condition covers exactly the cases that do not reach Upload below. On success the toast
    // stays open until the upload is over.
    if (a.cancelled || !a.error.empty() || !IsLoggedIn()) GameServicesManager::CloseCurrentToast();
    if (a.cancelled)
        Log("social: publish login cancelled");
    else if (a.error.empty())
    {
        if (IsLoggedIn())
            Upload();
        else
            Log("social: not logged in");
    }
    else
        Log("social: publish login failed: " + a.error);
}

// A successful post answers with the photo's id, which is appended to the link prefix: id 42 gives
// a link ending in "fbid=42". Without an id no link is offered.
void SocialManager::OnUploadDone(String* text)
{
    const Answer a = Read(text);
    if (a.error.empty())
    {
        if (const JsonKit::Value* id = a.result.Find(kSocialPhotoIdKey))
            socialkit::ShareLink(kSocialPhotoLinkPrefix + JsonKit::TextForm(*id), Utf8(AppConfig::GetProductName()),
                                 Utf8(EngineCall::Application_get_identifier()));
    }
    else
        Log("social: upload failed: " + a.error);
    // Closes the progress toast after success and failure alike, as this is the last step that
    // uses it.
    GameServicesManager::CloseCurrentToast();
}

void SocialManager::OnShareLinkDone(String*) { Log("social: share link done"); }
void SocialManager::OnInviteDone(String*) { Log("social: invite done"); }

String* SocialManager::get_AppLinkUrl() { return ScriptRuntime::NewString(kSocialAppLinkUrl); }
String* SocialManager::get_PreviewImageUrl() { return ScriptRuntime::NewString(kSocialPreviewImageUrl); }
// The leading :: selects the free function; inside the class the bare name would find this method.
// The converted strings live until the call returns, so the pointers are valid just that long.
void SocialManager::ShareScreenShot(String* path, String* text) { ::ShareScreenShot(Utf8(path).c_str(), Utf8(text).c_str()); }
// This host has no share sheet: the text goes on the desktop's clipboard, and the person is told.
void SocialManager::ShareText(String* text)
{
    // Kept in a local because the share call, the clipboard and the popup all use it.
    const std::string shared = Utf8(text);
    ::ShareText(shared.c_str());
    PopupHost::ShowOutcome(kShareTextTitleKey, Application::CopyToClipboard(shared) ? kTextCopiedKey : kNoClipboardKey, shared);
}
void SocialManager::ShareUrlAndHashtag(String* url, String* hashtag) { ::ShareUrlAndHashtag(Utf8(url).c_str(), Utf8(hashtag).c_str()); }

// A manager already assigned is kept; otherwise it is looked up on the game-services object. A
// failed lookup leaves it not alive, and Click then does nothing. Refresh still works, since it
// uses only the static login test.
void SocialLoginButton::Start()
{
    if (!Alive(manager))
        if (auto* go = static_cast<VororEngine::GameObject*>(EngineCall::GameObject_Find(ScriptRuntime::NewString(kGameServicesReceiver))))
            manager = static_cast<SocialManager*>(ScriptRuntime::As(go->GetComponent(VororEngine::TypeOf(AppClassNamed("SocialManager"))),
                                                                   AppClassNamed("SocialManager")));
    Refresh();
}

// Shows the current login state. The object and the label are each optional and are updated
// independently.
void SocialLoginButton::Refresh()
{
    const bool in = SocialManager::IsLoggedIn();
    if (Alive(loggedInObject)) EngineCall::GameObject_SetActive(loggedInObject, in);
    if (Alive(label))
        CallNamed<void>(label, "set_text", Localization::Get(ScriptRuntime::NewString(in ? kSocialLoggedInKey : kSocialLoggedOutKey)));
}

void SocialLoginButton::Click()
{
    if (!Alive(manager)) return;
    // Set before ToggleLogin, because a logout that takes effect at once runs the action inside
    // that call. The callback binds by name, so "Refresh" must stay registered below with no
    // parameters.
    manager->pendingAction = BoundCallback("System.Action", this, "Refresh", 0);
    manager->ToggleLogin();
}

// The answer handlers are registered under the social layer's own constants, so the names it calls
// and the names defined here cannot drift apart. PreparePicture, SavePicture, PhotoShare, Upload,
// OpenAppInvite and RunPendingAction are not registered and are therefore for C++ callers.
void DefineSocialManager(ScriptRuntime::ModuleBuilder& m)
{
    using S = SocialManager;
    m.DefineClass<S>(kAppNamespace, "SocialManager")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("popupHost", &S::popupHost, "PopupHost")
        .Field("initialised", &S::initialised, ScriptRuntime::kFieldPrivate)
        .Field("pictureBytes", &S::pictureBytes, "System.Byte[]")
        .Field("picture", &S::picture, "System.Byte[]", ScriptRuntime::kFieldPrivate)
        .Field("pendingPhotoShare", &S::pendingPhotoShare, ScriptRuntime::kFieldPrivate)
        .Field("pendingAppInvite", &S::pendingAppInvite, ScriptRuntime::kFieldPrivate)
        .Field("pendingAction", &S::pendingAction, "System.Action", ScriptRuntime::kFieldPrivate)
        .Field("logoutFrames", &S::logoutFrames, ScriptRuntime::kFieldPrivate)
        .Method<&S::IsLoggedIn>("IsLoggedIn")
        .Method<&S::Start>("Start")
        .Method<&S::Update>("Update")
        .Method<&S::ToggleLogin>("ToggleLogin")
        .Method<&S::ShareGameScreenshot>("ShareGameScreenshot")
        .Method<&S::SendAppInvite>("SendAppInvite")
        .Method<&S::ClearPending>("ClearPending")
        .Method<&S::set_PendingAction>("set_PendingAction", {"action"})
        .ParamType(0, "System.Action")
        .Method<&S::get_AppLinkUrl>("get_AppLinkUrl")
        .Method<&S::get_PreviewImageUrl>("get_PreviewImageUrl")
        .Method<&S::ShareScreenShot>("ShareScreenShot", {"path", "text"})
        .Method<&S::ShareText>("ShareText", {"text"})
        .Method<&S::ShareUrlAndHashtag>("ShareUrlAndHashtag", {"url", "hashtag"})
        .Method<&S::OnInitComplete>(socialkit::kInitMethod, {"text"})
        .Method<&S::OnReadLogin>(socialkit::kReadLoginMethod, {"answer"})
        .Method<&S::OnPublishLogin>(socialkit::kPublishLoginMethod, {"answer"})
        .Method<&S::OnUploadDone>(socialkit::kUploadMethod, {"answer"})
        .Method<&S::OnShareLinkDone>(socialkit::kShareLinkMethod, {"answer"})
        .Method<&S::OnInviteDone>(socialkit::kInviteMethod, {"answer"});
    using B = SocialLoginButton;
    m.DefineClass<B>(kAppNamespace, "SocialLoginButton")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("loggedInObject", &B::loggedInObject)
        .Field("label", &B::label)
        .Field("manager", &B::manager, "SocialManager")
        .Method<&B::Start>("Start")
        .Method<&B::Refresh>("Refresh")
        .Method<&B::Click>("Click");
}
} // namespace Kavrim
