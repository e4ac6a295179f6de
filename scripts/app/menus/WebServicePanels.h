// Small web-service components of the menus: WebServiceTestPanel exercises
// the web API client by hand (sign in, list the remote saves as rows, upload
// a local file, download a remote save's file to a typed path) and
// RemoteSaveRow shows one remote save; SignInButton (GameServicesButton is
// another name of it) shows and toggles the game-services sign-in (offline,
// a no-connection notice whose retry runs the press again); AspectImage
// sizes its object's image to the picture, keeping its aspect; UrlOpener
// carries the native open-address entry points.
//
// The panel is a developer's tool: its download goes only to https (or a
// loopback host) and writes the file only when the transfer succeeded.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine
{
struct VororWebRequest;
namespace UI
{
struct Text;
struct Image;
struct InputField;
} // namespace UI
} // namespace VororEngine

namespace Kavrim
{
struct TextDownloadHandler;
struct WebApiClient;
struct PopupHost;

inline constexpr const char* kSignedInLabelKey = "signin_button_signed_in";
inline constexpr const char* kSignedOutLabelKey = "signin_button_signed_out";

struct RemoteSaveRow : VororEngine::ScriptBehaviour
{
    VororEngine::UI::Text* nameLabel;
    VororEngine::UI::Text* numberLabel;
    VororEngine::UI::Text* flagLabel;
    VororEngine::UI::Text* firstLabel;
    VororEngine::UI::Text* secondLabel;
    VororEngine::UI::Text* thirdLabel;
    void Set(ScriptRuntime::String* name, int32_t number, bool flag, ScriptRuntime::String* text1, ScriptRuntime::String* text2,
             ScriptRuntime::String* text3);
};

struct WebServiceTestPanel : VororEngine::ScriptBehaviour
{
    RemoteSaveRow* rowPrefab;
    VororEngine::GameObject* signedInIndicator;
    VororEngine::UI::InputField* firstInput;
    VororEngine::UI::InputField* secondInput;
    VororEngine::UI::Text* statusText;
    VororEngine::GameObject* rowParent;
    VororEngine::UI::InputField* remoteIdInput;
    VororEngine::UI::InputField* filePathInput;
    VororEngine::UI::InputField* saveIdInput;
    VororEngine::UI::InputField* targetPathInput;
    WebApiClient* client;
    ScriptRuntime::String* refreshCredential; // a setting; empty by default

    void Start();
    void SignIn();
    void ListSaves();
    void Upload();
    void Download();
    void OnSuccess(ScriptRuntime::Object* answer);
    void OnError(int32_t code, ScriptRuntime::String* message);
    void ShowRows(ScriptRuntime::Object* records);
    void OnUploaded(ScriptRuntime::Object* answer);
    void OnUploadFailed(int32_t code, ScriptRuntime::String* message);
};

struct PanelDownload : ScriptRuntime::IteratorObject
{
    ScriptRuntime::String* address;
    ScriptRuntime::String* path;
    TextDownloadHandler* handler;
    VororEngine::VororWebRequest* request;
    ScriptRuntime::Object* operation;
    bool MoveNext();
};

// The download asked for by one press: the target path as it was then.
struct PanelDownloadRequest : ScriptRuntime::Object
{
    WebServiceTestPanel* panel;
    ScriptRuntime::String* path;
    void OnRecord(ScriptRuntime::Object* record);
};

struct SignInButton : VororEngine::ScriptBehaviour
{
    PopupHost* popupHost;
    VororEngine::GameObject* signedInIndicator;
    VororEngine::UI::Image* image;
    VororEngine::UI::Text* label;
    ScriptRuntime::Object* followUpPanel;
    ScriptRuntime::Array* statePictures; // Sprite[2]: signed out, signed in
    bool refreshNeeded;
    bool shownSignedIn; // the state the last refresh showed
    int32_t shownLanguage; // and the language it showed it in

    void Start();
    void MarkForRefresh() { refreshNeeded = true; }
    void OnClick();
    void OnToggled(bool signedIn);
    void OnRetry(bool online);
    void Refresh();
    void Update();
};

struct GameServicesButton : SignInButton
{
};

// On start, the image on its object keeps its picture's aspect and takes the
// picture's size; an object without an image is left alone.
struct AspectImage : VororEngine::ScriptBehaviour
{
    void Start();
};

struct UrlOpener : VororEngine::ScriptBehaviour
{
    static void OpenUrl(ScriptRuntime::String* address);
    static void OpenUrlNative(ScriptRuntime::String* address) { OpenUrl(address); }
    void Unused() {}
};

void DefineWebServicePanels(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
