#pragma once

// A social network on a layer of our own. No social network is reached from
// this host: the layer keeps its state (initialised, logged in, the granted
// permissions) and the requests the app makes (the last kMaxRecorded), and
// answers a login, an upload or a dialog only when someone completes it
// (tests), through the native-to-script message path to the app's receiver.
// Answers are JSON texts: {"cancelled": bool, "error": text, "result": {..}, "raw": text}.
// Access tokens are never recorded or logged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace socialkit
{
struct Call
{
    std::string what;
    std::string text;                // path, URL, permissions joined by ","
    std::vector<uint8_t> bytes;      // an upload's image
};
inline constexpr size_t kMaxRecorded = 1024;

// The receiver's methods for each answer.
inline constexpr const char* kInitMethod = "OnInitComplete";
inline constexpr const char* kReadLoginMethod = "OnReadLogin";
inline constexpr const char* kPublishLoginMethod = "OnPublishLogin";
inline constexpr const char* kUploadMethod = "OnUploadDone";
inline constexpr const char* kShareLinkMethod = "OnShareLinkDone";
inline constexpr const char* kInviteMethod = "OnInviteDone";

void SetReceiver(const std::string& objectName);
bool IsInitialized();
bool IsLoggedIn();
std::string UserId();
std::vector<std::string> Permissions();
// Initialising answers at once: there is nothing to wait for.
void Init();
void ActivateApp();
void LogInWithReadPermissions(const std::vector<std::string>& permissions);
void LogInWithPublishPermissions(const std::vector<std::string>& permissions);
void LogOut();
void ApiRequest(const std::string& path, const std::vector<uint8_t>& image);
void ShareLink(const std::string& url, const std::string& title, const std::string& description);
void AppInvite(const std::string& appLink, const std::string& previewImage);

// The share sheet: items shared, nothing shown.
void RecordShare(const std::string& what, const std::string& text);

// Completes the outstanding login: granted adds the asked permissions and logs in.
void CompleteLogin(bool cancelled, const std::string& error);
void CompleteUpload(const std::string& photoId, const std::string& error);
// The logout shows only after this many reads of the login state (0: at once).
void SetLogoutLag(int reads);

std::vector<Call> Recorded();
void Clear();
} // namespace socialkit

extern "C" {
void ShareScreenShot(const char* imagePath, const char* text);
void ShareText(const char* text);
void ShareUrlAndHashtag(const char* url, const char* hashtag);
}
