/*
 * Imitates a social network's session with flags behind one mutex. A login or upload request only
 * marks itself outstanding and is recorded; CompleteLogin or CompleteUpload later takes the mark
 * and sends the answer. Functions that send a message copy the receiver under the lock and queue
 * the message after releasing it. The C functions at the end only add to the record.
 */
#include "shims/ServiceLayer/SocialKit.h"

#include <mutex>

#include "shims/ServiceLayer/CallRecord.h"

#include "Runtime/ScriptMessages/NativeToScriptMessage.h"
#include "shims/JsonKit/JsonKit.h"

namespace socialkit
{
namespace
{
struct State
{
    std::mutex mutex;
    std::string receiver;
    bool initialized = false;
    bool loggedIn = false;
    std::vector<std::string> permissions;
    // The permissions of the latest login request, granted only if CompleteLogin succeeds.
    std::vector<std::string> asked;
    // Points at one of the header's method-name constants, so nothing owns it; null means no login
    // is outstanding.
    const char* loginMethod = nullptr; // the outstanding login's answer
    bool uploadPending = false;
    // The lag is the setting that LogOut copies; logoutReadsLeft is the countdown running now, 0
    // when there is none.
    int logoutLag = 0;
    int logoutReadsLeft = 0;
    CallRecord<Call> calls{kMaxRecorded};
};

State& S()
{
    static State state;
    return state;
}

// {"email", "friends"} gives "email,friends"; an empty list gives "".
std::string Joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& p : parts)
        text += (text.empty() ? "" : ",") + p;
    return text;
}

// Call it without the lock. Every answer carries the same four keys, so the receiver can parse
// them all alike.
void Answer(const std::string& receiver, const char* method, bool cancelled, const std::string& error, JsonKit::Value result, const std::string& raw)
{
    JsonKit::Value answer = JsonKit::Value::Dictionary();
    answer.Set("cancelled", JsonKit::Value::Boolean(cancelled));
    answer.Set("error", JsonKit::Value::Text(error));
    answer.Set("result", std::move(result));
    answer.Set("raw", JsonKit::Value::Text(raw));
    QueueScriptMessage(receiver.c_str(), method, JsonKit::Write(answer).c_str());
}
} // namespace

void SetReceiver(const std::string& objectName)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().receiver = objectName;
}

bool IsInitialized()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().initialized;
}

// Reading has a side effect: it advances a delayed logout. With a lag of 2, the first read after
// LogOut still answers true, and the second brings the countdown to 0 and answers false. Before
// Init the answer is false whatever the login flag says.
bool IsLoggedIn()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    State& s = S();
    if (s.logoutReadsLeft > 0 && --s.logoutReadsLeft == 0)
        s.loggedIn = false;
    return s.initialized && s.loggedIn;
}

// Follows the login flag without advancing the countdown, so the id stays available during a
// delayed logout.
std::string UserId()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().loggedIn ? "local-user" : "";
}

std::vector<std::string> Permissions()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().loggedIn ? S().permissions : std::vector<std::string>();
}

void Init()
{
    std::string receiver;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().initialized = true;
        receiver = S().receiver;
        S().calls.Add({"Init", {}, {}});
    }
    // Queued outside the block, so the lock isn't held while the message is handed over.
    QueueScriptMessage(receiver.c_str(), kInitMethod, "");
}

void ActivateApp()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().calls.Add({"ActivateApp", {}, {}});
}

void LogInWithReadPermissions(const std::vector<std::string>& permissions)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    // A second request before completion replaces the first one's permissions and method, so a
    // single answer goes out, under the later method.
    S().asked = permissions;
    S().loginMethod = kReadLoginMethod;
    S().calls.Add({"LogInRead", Joined(permissions), {}});
}

void LogInWithPublishPermissions(const std::vector<std::string>& permissions)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().asked = permissions;
    S().loginMethod = kPublishLoginMethod;
    S().calls.Add({"LogInPublish", Joined(permissions), {}});
}

void LogOut()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    State& s = S();
    if (s.logoutLag > 0)
        s.logoutReadsLeft = s.logoutLag;
    else
        s.loggedIn = false;
    // Permissions go at once even when the logout itself lags, so until the countdown ends the
    // user still counts as logged in but has none.
    s.permissions.clear();
    s.calls.Add({"LogOut", {}, {}});
}

void ApiRequest(const std::string& path, const std::vector<uint8_t>& image)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().uploadPending = true;
    S().calls.Add({"ApiRequest", path, image});
}

void ShareLink(const std::string& url, const std::string& title, const std::string& description)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    // The parts are joined unescaped: "u", "t" and "d" are recorded as "u|t|d".
    S().calls.Add({"ShareLink", url + "|" + title + "|" + description, {}});
}

void AppInvite(const std::string& appLink, const std::string& previewImage)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().calls.Add({"AppInvite", appLink + "|" + previewImage, {}});
}

void RecordShare(const std::string& what, const std::string& text)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().calls.Add({what, text, {}});
}

void CompleteLogin(bool cancelled, const std::string& error)
{
    std::string receiver;
    const char* method = nullptr;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        State& s = S();
        method = s.loginMethod;
        // Cleared while still locked, so a second completion finds null and sends no second
        // answer.
        s.loginMethod = nullptr;
        receiver = s.receiver;
        if (!cancelled && error.empty())
        {
            s.loggedIn = true;
            // Added to what was granted before, so a publish login keeps the permissions of an
            // earlier read login.
            for (const std::string& p : s.asked)
                s.permissions.push_back(p);
        }
    }
    if (method)
        Answer(receiver, method, cancelled, error, JsonKit::Value::Dictionary(), "");
}

void CompleteUpload(const std::string& photoId, const std::string& error)
{
    std::string receiver;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        // Check and reset share one lock, so two completions at once can't both answer the same
        // upload.
        if (!S().uploadPending)
            return;
        S().uploadPending = false;
        receiver = S().receiver;
    }
    JsonKit::Value result = JsonKit::Value::Dictionary();
    // Photo id "42" gives a result of {"id": "42"}; an empty id leaves the result an empty
    // dictionary.
    if (!photoId.empty())
        result.Set("id", JsonKit::Value::Text(photoId));
    Answer(receiver, kUploadMethod, false, error, std::move(result), "");
}

void SetLogoutLag(int reads)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().logoutLag = reads;
}

std::vector<Call> Recorded()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().calls.Calls();
}

void Clear()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    State& s = S();
    s.receiver.clear();
    s.initialized = s.loggedIn = s.uploadPending = false;
    s.permissions.clear();
    s.asked.clear();
    s.loginMethod = nullptr;
    // The lag setting is reset too, so it doesn't carry over to the next user of the layer.
    s.logoutLag = s.logoutReadsLeft = 0;
    s.calls.Clear();
}
} // namespace socialkit

extern "C" {
void ShareScreenShot(const char* imagePath, const char* text)
{
    // A null pointer becomes "" because a std::string can't be built from null. The text comes
    // first, against the parameter order: path "/a.png" with text "hi" is recorded as "hi|/a.png".
    socialkit::RecordShare("ShareScreenShot", std::string(text ? text : "") + "|" + (imagePath ? imagePath : ""));
}

void ShareText(const char* text)
{
    socialkit::RecordShare("ShareText", text ? text : "");
}

// The hashtag is not among the shared items.
void ShareUrlAndHashtag(const char* url, const char*)
{
    socialkit::RecordShare("ShareUrl", url ? url : "");
}
}
