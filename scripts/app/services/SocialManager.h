// SocialManager: the social network through the social layer
// (shims/ServiceLayer/SocialKit): login and logout, the game picture posted as a photo and
// then offered as a link, the app-invite dialog, and the share sheet's three
// functions. SocialLoginButton shows the login state and toggles it.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
inline constexpr int32_t kSharePictureWidth = 320;
inline constexpr int32_t kSharePictureHeight = 240;
inline constexpr const char* kSocialReadPermissions[3] = {"public_profile", "email", "user_friends"};
inline constexpr const char* kSocialPublishPermission = "publish_actions";
inline constexpr const char* kSocialPhotoPath = "/me/photos";
inline constexpr const char* kSocialPictureFile = "share.png";
inline constexpr const char* kSavedPicturesFolder = "Pictures";
inline constexpr const char* kSocialPhotoIdKey = "id";
inline constexpr const char* kSocialPhotoLinkPrefix = "https://social.invalid/photo.php?fbid=";
inline constexpr const char* kSocialAppLinkUrl = "https://kavrim.invalid/app";
inline constexpr const char* kSocialPreviewImageUrl = "https://kavrim.invalid/preview.png";
inline constexpr const char* kSocialProgressKey = "social_sharing";
inline constexpr const char* kSocialLoggedInKey = "social_logged_in";
inline constexpr const char* kSocialLoggedOutKey = "social_logged_out";

struct SocialManager : VororEngine::ScriptBehaviour
{
    ScriptRuntime::Object* popupHost;
    bool initialised;
    ScriptRuntime::Array* pictureBytes; // byte[]: RGB24 rows as the emulator gives them
    ScriptRuntime::Array* picture;      // byte[]: the prepared picture, as shared
    bool pendingPhotoShare;
    bool pendingAppInvite;
    ScriptRuntime::DelegateObject* pendingAction; // System.Action
    int32_t logoutFrames;                          // frames still to wait for a logout to show

    static bool IsLoggedIn();
    void Start();
    void Update();
    void ToggleLogin();
    void ShareGameScreenshot();
    void SendAppInvite();
    void ClearPending();
    void set_PendingAction(ScriptRuntime::DelegateObject* action) { pendingAction = action; }
    void PreparePicture();
    // The game's picture as a file of the app's pictures folder, said on screen with its path.
    void SavePicture();
    void PhotoShare();
    void Upload();
    void OpenAppInvite();
    void RunPendingAction();
    static ScriptRuntime::String* get_AppLinkUrl();
    static ScriptRuntime::String* get_PreviewImageUrl();
    static void ShareScreenShot(ScriptRuntime::String* path, ScriptRuntime::String* text);
    static void ShareText(ScriptRuntime::String* text);
    static void ShareUrlAndHashtag(ScriptRuntime::String* url, ScriptRuntime::String* hashtag);

    // The layer's answers.
    void OnInitComplete(ScriptRuntime::String*);
    void OnReadLogin(ScriptRuntime::String* answer);
    void OnPublishLogin(ScriptRuntime::String* answer);
    void OnUploadDone(ScriptRuntime::String* answer);
    void OnShareLinkDone(ScriptRuntime::String* answer);
    void OnInviteDone(ScriptRuntime::String* answer);
};

struct SocialLoginButton : VororEngine::ScriptBehaviour
{
    VororEngine::GameObject* loggedInObject;
    VororEngine::Component* label; // a text widget (set_text)
    SocialManager* manager;

    void Start();
    void Refresh();
    void Click();
};

// The mirrored, then half-turned copy of RGB24 rows: the rows in reverse order.
void FlipPictureRows(const uint8_t* in, uint8_t* out, int32_t width, int32_t height);

void DefineSocialManager(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
