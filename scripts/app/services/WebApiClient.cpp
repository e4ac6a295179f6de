/*
 * Sends the game's web-service requests and delivers their answers, with a WebApiCall carrying the
 * callbacks, step data and answer handler of each request. Public methods fill a form, Send starts
 * the transfer and lists the call as pending, and Update passes finished transfers to Finish,
 * which runs the handler or tells the failure. Handlers check the answer's envelope, then call the
 * success delegate or copy the call to start the next step of a longer upload. Awake has to fill
 * the service addresses first, since Send fails on an empty one. Token, record id and content list
 * are state shared on the client.
 */
#include "scripts/app/services/WebApiClient.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/SaveSlotStore.h"
#include "scripts/app/menus/SaveFileCompressor.h"
#include "scripts/app/platform/AppFileLimits.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/AppServices.h"
#include "scripts/app/services/SaveTexts.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/services/WebApiRecords.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineGenerics.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineWeb.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "utils/RegularFile.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::Array;
using ScriptRuntime::DelegateObject;
using ScriptRuntime::Object;
using ScriptRuntime::String;

// Service suffixes: account, data, content (from the base) and lobby.
constexpr const char* kServiceSuffixes[3] = {"/account", "/data", "/content"};
constexpr const char* kLobbySuffix = "/lobby";
// Request paths, one per request.
constexpr const char* kPathSignIn = "/signin";
constexpr const char* kPathSignInKey = "/signin/key";
constexpr const char* kPathSignInDetails = "/signin/details";
constexpr const char* kPathAccount = "/me";
constexpr const char* kPathSignOut = "/signout";
constexpr const char* kFieldRefresh = "refresh";
constexpr const char* kFieldPrevious = "previous";
constexpr const char* kFieldTakeOver = "takeover";
constexpr const char* kFieldPreviousRefresh = "previousRefresh";
constexpr const char* kPathAccountPost = "/code";
constexpr const char* kPathKeyed = "/keyed";
constexpr const char* kPathOwners = "/owners";
constexpr const char* kPathOwnersFind = "/owners/find";
// Paths that end in a slash take an id after them; the callers percent-encode it, because Address
// joins the pieces as they are.
constexpr const char* kPathRecords = "/records/";
constexpr const char* kPathItemA = "/items/";
constexpr const char* kPathItemB = "/profiles/";
constexpr const char* kPathUploadKeyA = "/uploads/key";
constexpr const char* kPathUploadKeyB = "/profiles/key";
constexpr const char* kPathUploadSlot = "/uploads/slot";
constexpr const char* kPathUpload = "/uploads";
constexpr const char* kPathProfile = "/profile";
constexpr const char* kPathNumber = "/age";
constexpr const char* kPathList = "/saves";
// Two numbers follow, the second argument of FetchPage before the first: FetchPage(3, 1) asks for
// "/version/1/3".
constexpr const char* kPathPage = "/version/";
constexpr const char* kPageJoin = "/";
constexpr const char* kPathSaves = "/saves/";
constexpr const char* kPathScores = "/scores";
constexpr int32_t kDaySeconds = 86400;
constexpr const char* kPathLobbyA = "/create";
constexpr const char* kPathLobbyB = "/join";
constexpr const char* kPathLobbyC = "/match";
constexpr const char* kPathLobbyStatus = "/status";
constexpr const char* kPathContentList = "/list";
constexpr const char* kPathContentFile = "/file";
constexpr const char* kContentFileName = "/content.json";
constexpr const char* kContentProductMode = "product";
// Form field names.
constexpr const char* kFieldFirst = "first";
constexpr const char* kFieldSecond = "second";
constexpr const char* kFieldThird = "third";
constexpr const char* kFieldKey = "key";
constexpr const char* kFieldOwner = "owner";
constexpr const char* kFieldRecord = "record";
constexpr const char* kFieldFile = "file";
constexpr const char* kFieldPicture = "picture"; // a cloud slot's, beside its file
constexpr const char* kFieldSlot = "slot";
constexpr const char* kFieldKind = "kind";
constexpr const char* kFieldNumber = "number";
constexpr const char* kFieldPlatform = "platform";
constexpr const char* kFieldLanguage = "language";
constexpr const char* kFieldMarked = "marked";
constexpr const char* kFieldDigest = "digest";
constexpr const char* kFieldTime = "time";
constexpr const char* kFieldId = "id";
constexpr const char* kFieldContentType = "Content-Type";
constexpr const char* kFieldLeaderboard = "leaderboard";
constexpr const char* kFieldScore = "score";
// In the order the game-services bridge hands the identity over.
constexpr const char* kDetailFields[7] = {"url", "timestamp", "signature", "salt", "player", "bundle", "name"};
constexpr const char* kAppIdField = "appId"; // the configuration's key of the app identifier
constexpr const char* kUploadFileName = "save.bin";
constexpr const char* kUploadMediaType = "application/octet-stream";
constexpr const char* kPictureMediaType = "image/png";
// AfterSaveLookup takes this member out of the answer's data; what is left becomes the fields of
// the storage form.
constexpr const char* kStorageMember = "uploadUrl";
// Serves two purposes: its presence tells an array answer from a single record, and its last
// position ends the piece that ExtractArrayObject cuts out.
constexpr const char* kArrayClose = "]";
constexpr const char* kOwnerArrayMember = "records";
constexpr const char* kDataArrayMember = "data";
constexpr const char* kResourceId = "kavrim-save";
constexpr const char* kStartupResource = "WebApiConfig";
constexpr const char* kSyncTimeFormat = "%Y-%m-%d %H:%M:%S";
// Indexed by the kind argument of a slot upload, so the order is part of the contract with
// callers.
constexpr const char* kKindNames[3] = {"State", "Picture", "Profile"};

// Chooses the value of the method header, which lets one address serve several operations: on a
// save's address no marker looks the record up, A updates it and B is sent by
// PostSaveRecordChange.
enum Marker
{
    kNoMarker,
    kWithMarkerA,
    kWithMarkerB
};
// Says what is added to the form's own headers. kAccessHeaders sends both the access token and the
// app identifier, kAppHeaderOnly the identifier alone, and kNoHeaders neither, as for sign-ins and
// the storage upload.
enum Headers
{
    kNoHeaders,
    kAccessHeaders,
    kAppHeaderOnly
};

using AnswerFn = void (*)(WebApiCall* call, String* answer);
using ErrorFn = void (*)(WebApiCall* call, String* error);

// Throws on an unknown name instead of returning null, so callers can pass the result straight on
// to NewObject or NewArray. The names have to match those registered in DefineWebApiClient and
// DefineWebApiRecords.
ScriptRuntime::Class* Cls(const char* name)
{
    ScriptRuntime::Class* k = AppClassNamed(name);
    if (!k) ScriptRuntime::ThrowSystemException("TypeLoadException", name);
    return k;
}

ScriptRuntime::Class* TextClass() { return ScriptRuntime::FindCorlibClass("System", "String"); }

String* S(std::string_view utf8) { return Text(utf8); }

// A failed request as a person reads it: the text table's sentence for the
// kind of failure, whichever screen shows it. The service's own answer, or
// the client's fixed text, is for the log.
constexpr const char* kWebErrorUnreachableKey = "web_error_unreachable";
constexpr const char* kWebErrorSignedOutKey = "web_error_signed_out";
constexpr const char* kWebErrorSignInFirstKey = "web_error_sign_in_first";
constexpr const char* kWebErrorRefusedKey = "web_error_refused";
constexpr const char* kWebErrorFileKey = "web_error_file";

// Failures that reach the caller go through here. The detail goes to the log alone; the delegate
// gets the code and a localized sentence. A call without a failure delegate is logged and nothing
// more, which the sign-out, the content downloads and the upload-key step make use of.
void TellFailure(WebApiCall* call, int32_t code, String* detail, const char* sentenceKey)
{
    VelmoraDebug::Log(Text("web services: request failed " + std::to_string(code) + ": " + (detail ? Utf8(detail) : std::string())));
    if (call->failure) ScriptRuntime::CallDelegate<void, int32_t, String*>(call->failure, code, Localization::Get(ScriptRuntime::InternString(sentenceKey)));
}
// The fixed text doubles as the selector of the sentence and is compared by content. A text other
// than the two named here reads as a refusal.
const char* SentenceForFixed(const char* fixed)
{
    if (std::strcmp(fixed, kApiNotSignedInText) == 0) return kWebErrorSignedOutKey;
    if (std::strcmp(fixed, kApiFileText) == 0) return kWebErrorFileKey;
    return kWebErrorRefusedKey;
}
void Fail(WebApiCall* call, int32_t code, const char* fixed) { TellFailure(call, code, ScriptRuntime::NewString(fixed), SentenceForFixed(fixed)); }
// By the service's status: a sign-in it no longer takes, or anything else it refused.
const char* SentenceForStatus(int64_t status) { return status == 401 ? kWebErrorSignedOutKey : kWebErrorRefusedKey; }
// For delegates that take an object. Answers that are plain numbers go through PassNumber, which
// calls the delegate with an int32 argument instead.
void Succeed(WebApiCall* call, Object* result)
{
    if (call->success) ScriptRuntime::CallDelegate<void, Object*>(call->success, result);
}

// The rule picks the envelope check: 0 accepts what IsAcceptedStatus accepts, another value wants
// status 200 exactly. The error code is the one told when the service gives none of its own. Step
// data such as text0 or int0 is for the caller to fill in before sending.
WebApiCall* NewCall(WebApiClient* client, DelegateObject* success, DelegateObject* failure, int32_t errorCode, int32_t rule, AnswerFn handler)
{
    auto* call = static_cast<WebApiCall*>(ScriptRuntime::NewObject(Cls("WebApiCall")));
    call->client = client;
    call->success = success;
    call->failure = failure;
    call->errorCode = errorCode;
    call->rule = rule;
    // Kept as an untyped pointer because the script class declares the field as System.IntPtr;
    // Finish casts it back to AnswerFn before calling it.
    call->handler = reinterpret_cast<void*>(handler);
    call->logError = true;
    return call;
}

// Gives the next step of an operation its own call with the same callbacks and data. Everything
// else is inherited too, including rule, raw and the log flags, so a step that needs other values
// has to set them after copying.
WebApiCall* Copy(WebApiCall* from, AnswerFn handler)
{
    auto* call = static_cast<WebApiCall*>(ScriptRuntime::NewObject(Cls("WebApiCall")));
    // Copying starts behind the object header, so the new object keeps the header it was allocated
    // with.
    std::memcpy(reinterpret_cast<char*>(call) + ScriptRuntime::kObjectHeaderSize, reinterpret_cast<char*>(from) + ScriptRuntime::kObjectHeaderSize,
                sizeof(WebApiCall) - ScriptRuntime::kObjectHeaderSize);
    // The transfer belongs to the step that was copied from, and Finish disposes of it there; Send
    // gives this call its own.
    call->www = nullptr;
    call->handler = reinterpret_cast<void*>(handler);
    return call;
}

VororEngine::WWWForm* NewForm()
{
    auto* form = static_cast<VororEngine::WWWForm*>(ScriptRuntime::NewObject(VororEngine::EngineApiClass("VororEngine", "WWWForm")));
    form->Construct();
    return form;
}
// A null value is sent as an empty text, so the field is present in the form either way. Callers
// that want a field left out have to skip the call, as SignInForm does.
void AddText(VororEngine::WWWForm* form, const char* name, String* value)
{
    form->AddField(ScriptRuntime::NewString(name), value ? value : ScriptRuntime::NewString(""));
}
void AddNumber(VororEngine::WWWForm* form, const char* name, int64_t value) { AddText(form, name, S(std::to_string(value))); }

void SetHeader(ScriptRuntime::DictionaryObject* headers, const char* name, String* value)
{
    String* key = ScriptRuntime::NewString(name);
    ScriptRuntime::DictionarySet(headers, &key, &value);
}

// The form's headers go in first and the client's own afterwards, so a client header replaces one
// of the same name. The token is read at this moment: in an operation of several steps each step
// carries the token held when it is sent.
ScriptRuntime::DictionaryObject* HeadersFor(WebApiClient* client, VororEngine::WWWForm* form, Headers kind, Marker marker)
{
    ScriptRuntime::DictionaryObject* headers = ScriptRuntime::NewDictionary(TextClass(), TextClass());
    if (form)
    {
        ScriptRuntime::DictionaryObject* own = form->get_headers();
        // The walk starts at -1 and ends when HashedNextSlot returns a negative slot; going slot
        // by slot skips the unused places of the table.
        for (int32_t slot = ScriptRuntime::HashedNextSlot(own, -1); slot >= 0; slot = ScriptRuntime::HashedNextSlot(own, slot))
        {
            String* key = static_cast<String*>(ScriptRuntime::ArrayGetRef(own->keys, slot));
            String* value = static_cast<String*>(ScriptRuntime::ArrayGetRef(own->values, slot));
            ScriptRuntime::DictionarySet(headers, &key, &value);
        }
    }
    if (kind == kAccessHeaders)
        SetHeader(headers, kAuthorizationHeader, S(std::string(kAuthorizationPrefix) + Utf8(client->accessToken)));
    // A missing app identifier still sends the header, with an empty value.
    if (kind != kNoHeaders) SetHeader(headers, kAppHeader, AppConfig::appIdentifier ? AppConfig::appIdentifier : ScriptRuntime::NewString(""));
    if (marker != kNoMarker) SetHeader(headers, kMethodHeader, ScriptRuntime::NewString(marker == kWithMarkerA ? kMarkerA : kMarkerB));
    return headers;
}

// Starts the download and keeps the call until its answer is in. A service
// address that is empty (none named, or refused) fails at once, saying so in
// the person's language: callers show the failure's text.
void Send(WebApiCall* call, String* url, VororEngine::WWWForm* form, Headers kind, Marker marker)
{
    WebApiClient* client = call->client;
    if (!url || ScriptRuntime::StringView(url).empty())
    {
        // The failure delegate runs inside Send, before the public method has returned to its
        // caller. The call is not listed as pending and its handler does not run.
        TellFailure(call, call->errorCode, ScriptRuntime::NewString("no service address"), kApiNoServicesKey);
        return;
    }
    auto* www = static_cast<VororEngine::WWW*>(ScriptRuntime::NewObject(VororEngine::EngineApiClass("VororEngine", "WWW")));
    // Requests that only fetch pass no form and so have no body.
    Array* body = form ? form->get_data() : nullptr;
    www->Construct(url, body, HeadersFor(client, form, kind, marker));
    // Each answer is read whole into memory: it stops at the bound of what reads it.
    www->SetMaxBytes(int64_t(call->raw ? kMaxKeptTextBytes : kMaxServiceAnswerBytes));
    // Has to be set before the call joins the list, because Update reads www of a listed call
    // without testing it for null.
    call->www = www;
    // Kept for the error line that Finish writes, which names the address that failed.
    call->url = url;
    ScriptRuntime::ListAdd(client->pending, &call);
}
// An empty service address gives an empty result rather than a bare path, so that Send can
// recognise it and fail the call. Nothing is encoded here; path and tail must already be fit for
// an address.
String* Address(String* service, std::string_view path, std::string_view tail = {})
{
    if (!service || ScriptRuntime::StringView(service).empty()) return ScriptRuntime::NewString("");
    return S(Utf8(service) + std::string(path) + std::string(tail));
}
// Encoding keeps a slash or question mark within an id from starting another segment or a query.
String* IdSegment(String* id) { return S(EscapePathSegment(Utf8(id))); }

// The envelope of an answer when its status passes the call's rule; otherwise
// the failure callback has been called and null comes back.
Object* Envelope(WebApiCall* call, String* answer, const char* envelopeClass)
{
    // The class named by the caller has to begin with the members of ApiEnvelope, since the record
    // is read through that layout below.
    Object* read = ReadRecordText(Utf8(answer), Cls(envelopeClass));
    if (!read)
    {
        Fail(call, kApiRequestError, kApiUnreadableText);
        return nullptr;
    }
    auto* envelope = static_cast<ApiEnvelope*>(read); // status, code and message lead every envelope
    // With rule 1 a status that IsAcceptedStatus would let pass is still a failure unless it is
    // 200.
    const bool accepted = call->rule == 0 ? WebApiClient::IsAcceptedStatus(envelope->status) : envelope->status == 200;
    if (!accepted)
    {
        // The envelope's own code is told here, even when it is 0; the call's errorCode stands in
        // for a missing code in Finish, on transfers that ended in an error.
        TellFailure(call, envelope->code, envelope->message, SentenceForStatus(envelope->status));
        return nullptr;
    }
    return read;
}

// The envelope's data when present; else the failure callback (102).
template <class T> T* DataOf(WebApiCall* call, String* answer, const char* envelopeClass)
{
    auto* envelope = static_cast<ApiEnvelope*>(Envelope(call, answer, envelopeClass));
    if (!envelope) return nullptr;
    // The failure has been told by the time null is returned, so callers just stop on null. A
    // second Fail there would call the delegate twice.
    if (!envelope->data) Fail(call, kApiRequestError, kApiUnreadableText);
    // Nothing checks the cast: T has to be the record type that the named envelope class holds as
    // its data.
    return static_cast<T*>(envelope->data);
}

// An array under `member`, read through its one-member wrapper.
Array* ExtractedArray(WebApiCall* call, String* answer, const char* member, const char* wrapperClass)
{
    std::string wrapped;
    Object* read = nullptr;
    // The array is cut out of the raw text and read as an object of one member. For member "data",
    // the answer {"status":200,"data":[1,2]} is read as {"data":[1,2]}, so the wrapper class needs
    // a member of that name.
    if (ExtractArrayObject(Utf8(answer), member, wrapped)) read = ReadRecordText(wrapped, Cls(wrapperClass));
    Array* records = read ? static_cast<RecordArrayWrapper*>(read)->records : nullptr;
    // Covers a missing member, a text that does not read and a null array alike. An array with no
    // elements is not null and goes through as a success.
    if (!records) Fail(call, kApiRequestError, kApiUnreadableText);
    return records;
}

// ---- answers ------------------------------------------------------------------------

void PassData(WebApiCall* call, String* answer)
{
    if (Object* data = DataOf<Object>(call, answer, "DataEnvelope")) Succeed(call, data);
}
// An answer whose envelope is all there is to it.
void PassEnvelope(WebApiCall* call, String*) { Succeed(call, nullptr); }
// Data without an id is as useless as no data, because later requests are addressed by that id;
// both end as an unreadable answer.
void PassOwner(WebApiCall* call, String* answer)
{
    auto* record = DataOf<OwnerRecord>(call, answer, "OwnerEnvelope");
    if (!record) return;
    if (!record->id) return Fail(call, kApiRequestError, kApiUnreadableText);
    Succeed(call, record);
}
// Used for the upload-key request and for FetchItemA. The key is checked here so that a success
// delegate can rely on its being there.
void PassUploadKey(WebApiCall* call, String* answer)
{
    auto* result = DataOf<UploadKeyResult>(call, answer, "UploadKeyEnvelope");
    if (!result) return;
    if (!result->key) return Fail(call, kApiRequestError, kApiUnreadableText);
    Succeed(call, result);
}
// The same check for answers whose data is a ProfileRecord, as FetchItemB and RequestUploadKeyB
// get them.
void PassProfileKey(WebApiCall* call, String* answer)
{
    auto* result = DataOf<ProfileRecord>(call, answer, "ProfileEnvelope");
    if (!result) return;
    if (!result->key) return Fail(call, kApiRequestError, kApiUnreadableText);
    Succeed(call, result);
}
void PassLobby(WebApiCall* call, String* answer)
{
    if (Object* data = DataOf<Object>(call, answer, "LobbyEnvelope")) Succeed(call, data);
}
void PassPage(WebApiCall* call, String* answer)
{
    if (Object* data = DataOf<Object>(call, answer, "PageEnvelope")) Succeed(call, data);
}
// The data is a number within the envelope, not an object, so DataOf and its null test do not
// apply. The success delegate has to take an int32, which also holds for PostNumber and PostScore.
void PassNumber(WebApiCall* call, String* answer)
{
    auto* envelope = static_cast<ApiNumberEnvelope*>(Envelope(call, answer, "NumberEnvelope"));
    if (!envelope) return;
    if (call->success) ScriptRuntime::CallDelegate<void, int32_t>(call->success, envelope->data);
}
// Reads the answer twice: once as a bare envelope for the status, then again for the array, which
// is taken from the text. The status has to come first, so that a refusal is told with the
// service's code and not as unreadable.
void PassList(WebApiCall* call, String* answer)
{
    if (!Envelope(call, answer, "StatusEnvelope")) return;
    if (Array* slots = ExtractedArray(call, answer, kDataArrayMember, "CloudSlotArray")) Succeed(call, slots);
}
// Works as PassList does, with the array under "records" instead of "data".
void PassOwnerArray(WebApiCall* call, String* answer)
{
    if (!Envelope(call, answer, "StatusEnvelope")) return;
    if (Array* records = ExtractedArray(call, answer, kOwnerArrayMember, "OwnerRecordArray")) Succeed(call, records);
}
// A single record in the data member, or an array under its own member.
void PassOwnerRecords(WebApiCall* call, String* answer)
{
    // Goes by the text alone: a closing bracket selects the array reading, and an answer without
    // one is read as a single record.
    if (Utf8(answer).find(kArrayClose) != std::string::npos) return PassOwnerArray(call, answer);
    auto* record = DataOf<OwnerRecord>(call, answer, "OwnerEnvelope");
    if (!record) return;
    // A single record is put in an array of one, so the success delegate gets an OwnerRecord array
    // whichever form the service used.
    Array* one = ScriptRuntime::NewArray(Cls("OwnerRecord"), 1);
    ScriptRuntime::ArraySetRef(one, 0, record);
    Succeed(call, one);
}

// The rows of a leaderboard answer in the bridge's form: every member a text,
// the caller's own rows (the id of `mine`) under the id the caller shows.
std::string BridgeRows(const std::vector<const JsonKit::Value*>& rows, const std::string& ownAccount, const std::string& ownId)
{
    JsonKit::Value list = JsonKit::Value::List();
    for (const JsonKit::Value* r : rows)
    {
        JsonKit::Value row = JsonKit::Value::Dictionary();
        // These four members go out in this order, and others in the row are dropped. One that is
        // missing is written as an empty text.
        for (const char* name : {"playerID", "playerName", "rank", "score"})
        {
            const JsonKit::Value* v = r->Find(name);
            std::string text = v ? JsonKit::TextForm(*v) : std::string();
            // With ownAccount "17" and ownId "me", a row whose playerID is 17 leaves as "me". An
            // empty ownAccount replaces nothing; without that test, rows lacking a playerID would
            // match it and all be shown as the caller's.
            if (std::string_view(name) == "playerID" && !ownAccount.empty() && text == ownAccount) text = ownId;
            row.Set(name, JsonKit::Value::Text(std::move(text)));
        }
        list.Push(std::move(row));
    }
    return JsonKit::Write(list);
}

// The whole answer is checked before the result object is made, so a bad row fails the board as a
// whole and no partial one is delivered.
void PassScoreBoard(WebApiCall* call, String* answer)
{
    if (!Envelope(call, answer, "StatusEnvelope")) return;
    JsonKit::Value parsed;
    const JsonKit::Value *data = nullptr, *mine = nullptr, *total = nullptr;
    if (JsonKit::Parse(Utf8(answer), parsed)) data = parsed.Find("data"), mine = parsed.Find("mine"), total = parsed.Find("total");
    // A player without a rank may have "mine" left out or null; both are readable. Another kind
    // than an object there makes the answer unreadable.
    bool readable = data && data->kind == JsonKit::Kind::Array && (!mine || mine->IsNull() || mine->kind == JsonKit::Kind::Object);
    // The flag is part of the loop's condition, so the check ends at the first row that is no
    // object.
    for (size_t i = 0; readable && i < data->items.size(); ++i) readable = data->items[i].kind == JsonKit::Kind::Object;
    if (!readable) return Fail(call, kApiRequestError, kApiUnreadableText);
    const bool ranked = mine && !mine->IsNull();
    const JsonKit::Value* ownAccount = ranked ? mine->Find("playerID") : nullptr;
    const std::string account = ownAccount ? JsonKit::TextForm(*ownAccount) : std::string(), ownId = Utf8(call->text0);
    std::vector<const JsonKit::Value*> rows;
    // The list holds pointers into the parsed answer, which therefore has to stay unchanged until
    // BridgeRows has written the rows.
    for (const JsonKit::Value& item : data->items) rows.push_back(&item);
    auto* result = static_cast<ScoreBoardResult*>(ScriptRuntime::NewObject(Cls("ScoreBoardResult")));
    result->rows = S(BridgeRows(rows, account, ownId));
    // Written as a list of one row, in the same form as the board's rows; null tells the caller
    // that there is no rank.
    result->mine = ranked ? S(BridgeRows({mine}, account, ownId)) : nullptr;
    // Falls back on the number of rows received when the total is missing or not a whole number. A
    // total of 250 with 10 rows gives 250; without a total it is 10.
    result->total = total && total->kind == JsonKit::Kind::Number && total->integral ? int32_t(total->integer) : int32_t(rows.size());
    Succeed(call, result);
}

// Common end of the three ways to sign in. Token and expiry are checked before a member or
// preference is touched, so an unreadable answer leaves the earlier session's data as it was.
void PassSignIn(WebApiCall* call, String* answer)
{
    auto* data = DataOf<SignInData>(call, answer, "SignInEnvelope");
    if (!data) return;
    WebApiClient* client = call->client;
    ScriptRuntime::DateTime expiry{};
    if (!data->token || !data->expires || !ParseDateTime(ScriptRuntime::StringView(data->expires), kExpiryFormat, ScriptRuntime::kDateUtc, expiry))
        return Fail(call, kApiRequestError, kApiUnreadableText);
    const ScriptRuntime::DateTime now = UtcNow();
    // An expiry equal to the present moment already counts as out of date here.
    if (expiry.Ticks() <= now.Ticks())
    {
        // An answer already out of date changes nothing and calls nobody.
        client->tokenExpiry = now;
        return;
    }
    client->tokenExpiry = expiry;
    client->signedIn = true;
    Prefs::SetString(kAccessTokenKey, Utf8(data->token));
    Prefs::SetString(kSecondTokenKey, Utf8(data->refresh));
    // Stored in the service's own wording, because IsTokenExpired parses it again with the same
    // format.
    Prefs::SetString(kTokenExpiryKey, Utf8(data->expires));
    // Set before the success delegate runs, so a request started from within that delegate already
    // carries the new token.
    client->accessToken = data->token;
    Succeed(call, data);
}

// Reads the data through JsonKit rather than a record class, since the profile is kept as text in
// whatever JSON form it came.
void PassProfile(WebApiCall* call, String* answer)
{
    if (!Envelope(call, answer, "StatusEnvelope")) return;
    JsonKit::Value parsed;
    const JsonKit::Value* data = nullptr;
    if (JsonKit::Parse(Utf8(answer), parsed)) data = parsed.Find(kDataArrayMember);
    const JsonKit::Value* profile = data ? data->Find("profile") : nullptr;
    const JsonKit::Value* level = data ? data->Find("level") : nullptr;
    int32_t levelValue = 0;
    // The level passes through its text form, so the number 12 and the text "12" are both read as
    // 12. A missing profile or level, or a level that is no int32, fails the call before anything
    // is stored.
    if (!profile || !level || !ParseInt32Text(JsonKit::TextForm(*level), levelValue)) return Fail(call, kApiRequestError, kApiUnreadableText);
    call->client->profileText = S(JsonKit::TextForm(*profile));
    // A fetched level can raise the stored one but not lower it: with 5 stored, an answer of 3
    // leaves 5 and an answer of 8 stores 8. SignOut sets it back to 0.
    WebApiClient::SetAccountLevel(std::max(WebApiClient::GetAccountLevel(), levelValue));
    Succeed(call, call->client->profileText);
}

// ---- content downloads ------------------------------------------------------------------

void ContentListArrived(WebApiCall* call, String* answer)
{
    WebApiClient* client = call->client;
    // Cleared before the early returns below, since an answer that failed must also let
    // GetContentName ask again.
    client->contentLoading = false;
    if (!answer) return; // an error: a debug line only
    auto* list = static_cast<ContentListRecord*>(ReadRecordText(Utf8(answer), Cls("ContentListRecord")));
    if (!list) return;
    // Emptied once the new answer has been read, so a failed refresh keeps the names that were
    // there. The list object stays the same, and a caller that holds it from GetContentList sees
    // the new names.
    ScriptRuntime::ListClear(client->contentList);
    for (int32_t i = 0; list->items && i < int32_t(ScriptRuntime::GetArrayLength(list->items)); ++i)
    {
        auto* item = ScriptRuntime::ArrayAt<ContentItem*>(list->items, i);
        // A null item adds a null name instead of being left out, which keeps the list at the
        // length and order of the answer.
        String* name = item ? item->name : nullptr;
        ScriptRuntime::ListAdd(client->contentList, &name);
    }
    // The product's own name is the one a person knows the game by, as every other place names it.
    if (list->app)
        client->contentName = Utf8(list->app->mode) == kContentProductMode ? AppConfig::GetProductName()
                                                                           : (list->app->name ? list->app->name : ScriptRuntime::NewString(""));
}

void ContentFileArrived(WebApiCall*, String* answer)
{
    if (!answer) return;
    const std::string folder = Utf8(AppConfig::dataPath);
    std::error_code ec;
    // The error code is not looked at, because a folder that could not be made shows up as a
    // failed write just below, where the reason is logged.
    std::filesystem::create_directories(folder, ec);
    const std::string text = Utf8(answer);
    if (std::string why; !ReplaceRegularFile(folder + kContentFileName, text.data(), text.size(), why))
        VelmoraDebug::Log(Text("cannot write " + folder + kContentFileName + ": " + why));
}

// Content requests go out without callbacks, token or app header. Being raw, they have no envelope
// check, and their handler also runs when the transfer failed, then with a null answer.
void StartContent(WebApiClient* client, const char* path, AnswerFn handler)
{
    WebApiCall* call = NewCall(client, nullptr, nullptr, kApiRequestError, 0, handler);
    // Also selects the size bound in Send: kMaxKeptTextBytes instead of the bound for service
    // answers.
    call->raw = true;
    Send(call, Address(client->contentAddress, path), nullptr, kNoHeaders, kNoMarker);
}

// ---- uploads ---------------------------------------------------------------------------

// Reads the local file the upload sends, straight from its path (a path is no
// address: a space, '#' or '%' in a person's folder would change its meaning
// there), and runs `next` with its bytes. A file that cannot be read fails the
// call, the reason in the log.
using FileFn = void (*)(WebApiCall* call, Array* bytes);
// Reads at once and runs `next` before returning, so nothing becomes pending until `next` sends
// its own request.
void ReadLocalFile(WebApiCall* call, String* path, FileFn next)
{
    const std::string name = Utf8(path);
    std::string bytes, why;
    // The text "16 MiB" names the limit beside kMaxUploadFileBytes, so the two have to be changed
    // together.
    if (!ReadRegularFile(name, kMaxUploadFileBytes, "16 MiB", bytes, why))
    {
        VelmoraDebug::Log(Text("web services: cannot read " + name + " to send it: " + why));
        return Fail(call, kApiFileError, kApiFileText);
    }
    Array* read = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), int32_t(bytes.size()));
    // The test leaves out the copy for an empty file, which still goes on to `next` as an array of
    // length 0.
    if (!bytes.empty()) std::memcpy(ScriptRuntime::ArrayData(read), bytes.data(), bytes.size());
    // The copy has no handler yet; the step that sends the bytes makes its own copy with the
    // handler it needs.
    next(Copy(call, nullptr), read);
}

// Expects the upload key in text1, the slot in int0 and the kind in int1, as UploadFileWithSlot
// and UploadSlotFile store them.
void AfterFileForSlot(WebApiCall* call, Array* bytes)
{
    VororEngine::WWWForm* form = NewForm();
    form->AddBinaryData(ScriptRuntime::NewString(kFieldFile), bytes, ScriptRuntime::NewString(kUploadFileName),
                        ScriptRuntime::NewString(kUploadMediaType));
    AddText(form, kFieldKey, call->text1);
    AddNumber(form, kFieldSlot, call->int0);
    // Clamping keeps the index within the three names: a kind of 7 is sent as "Profile" and one of
    // -1 as "State".
    AddText(form, kFieldKind, ScriptRuntime::NewString(kKindNames[std::clamp(call->int1, 0, 2)]));
    WebApiCall* post = Copy(call, &PassData);
    // Set again after copying, so the post is checked as an envelope under the strict rule
    // whatever the earlier step used.
    post->raw = false;
    post->rule = 1;
    Send(post, Address(call->client->dataAddress, kPathUploadSlot), form, kAccessHeaders, kNoMarker);
}

// The counterpart for uploads without slot and kind: the form holds just the file and its key, and
// goes to the plain upload path.
void AfterFileForRecord(WebApiCall* call, Array* bytes)
{
    VororEngine::WWWForm* form = NewForm();
    form->AddBinaryData(ScriptRuntime::NewString(kFieldFile), bytes, ScriptRuntime::NewString(kUploadFileName),
                        ScriptRuntime::NewString(kUploadMediaType));
    AddText(form, kFieldKey, call->text1);
    WebApiCall* post = Copy(call, &PassData);
    post->raw = false;
    post->rule = 1;
    Send(post, Address(call->client->dataAddress, kPathUpload), form, kAccessHeaders, kNoMarker);
}

// ---- the record lookups and uploads of several steps --------------------------------------

void StoreRecordId(WebApiClient* client, String* id)
{
    // The member serves requests of this run; the preference is what GetStoredRecordId returns.
    // Awake empties the member without loading the stored id into it.
    client->recordId = id;
    Prefs::SetString(kRecordIdKey, Utf8(id));
    Prefs::Save();
}

void MyRecordFound(WebApiCall* call, Object* records);
// Tells an array from a single record as PassOwnerRecords does, but hands the result to
// MyRecordFound instead of the caller, whose delegates wait for the fetch that follows.
void AfterFindForMyRecord(WebApiCall* call, String* answer)
{
    // The lookup's own reading, then the next step with the first record.
    Array* records = nullptr;
    if (Utf8(answer).find(kArrayClose) != std::string::npos)
    {
        if (!Envelope(call, answer, "StatusEnvelope")) return;
        records = ExtractedArray(call, answer, kOwnerArrayMember, "OwnerRecordArray");
        if (!records) return;
    }
    else
    {
        auto* record = DataOf<OwnerRecord>(call, answer, "OwnerEnvelope");
        if (!record) return;
        records = ScriptRuntime::NewArray(Cls("OwnerRecord"), 1);
        ScriptRuntime::ArraySetRef(records, 0, record);
    }
    MyRecordFound(call, records);
}

void MyRecordFound(WebApiCall* call, Object* found)
{
    auto* records = static_cast<Array*>(found);
    // An empty array is a proper answer that found nothing, so it gets its own text instead of the
    // unreadable one.
    if (ScriptRuntime::GetArrayLength(records) == 0) return Fail(call, kApiRequestError, kApiNoRecordText);
    auto* first = ScriptRuntime::ArrayAt<OwnerRecord*>(records, 0);
    if (!first || !first->id) return Fail(call, kApiRequestError, kApiUnreadableText);
    // Has to come before the fetch, because FetchOwnerRecord builds its address from the client's
    // recordId.
    StoreRecordId(call->client, first->id);
    // Starts a new call with the caller's own delegates, so success is told once, with the answer
    // of this fetch.
    call->client->FetchOwnerRecord(call->success, call->failure);
}

void UploadWithKey(WebApiCall* call, String* key);
// The value of int2 tells the two uploads apart throughout the chain: 0 is a slot upload with an
// UploadKeyResult, other values a record upload with a ProfileRecord.
void AfterUploadKey(WebApiCall* call, String* answer)
{
    // No failure callback on this step: its errors are only logged.
    const bool slotKind = call->int2 == 0;
    if (slotKind)
    {
        auto* result = DataOf<UploadKeyResult>(call, answer, "UploadKeyEnvelope");
        if (result && result->key) UploadWithKey(call, result->key);
    }
    else
    {
        auto* result = DataOf<ProfileRecord>(call, answer, "ProfileEnvelope");
        if (result && result->key) UploadWithKey(call, result->key);
    }
}

// Reached directly when the caller brought a key, or from AfterUploadKey. Just the second way has
// a failure delegate set aside in state, so the first keeps the one already on the call.
void UploadWithKey(WebApiCall* call, String* key)
{
    WebApiCall* next = Copy(call, nullptr);
    if (call->state) next->failure = static_cast<DelegateObject*>(call->state); // the caller's failure, kept aside by the key step
    next->state = nullptr;
    // Both file steps read the key from text1, so a key fetched from the service takes the place
    // of the empty one there.
    next->text1 = key;
    if (next->int2 == 0)
        ReadLocalFile(next, next->text0, &AfterFileForSlot);
    else
        ReadLocalFile(next, next->text0, &AfterFileForRecord);
}

// A key given by the caller saves the request for one. Otherwise the key is asked for first and
// AfterUploadKey carries on with the file. The client's recordId must be known by now, as the key
// is requested for that record.
void UploadStep4(WebApiCall* call)
{
    if (!WebApiClient::IsEmptyText(call->text1)) return UploadWithKey(call, call->text1);
    WebApiCall* keyCall = Copy(call, &AfterUploadKey);
    keyCall->state = call->failure; // the caller's failure waits for the upload itself
    keyCall->failure = nullptr;
    keyCall->rule = 1;
    VororEngine::WWWForm* form = NewForm();
    AddText(form, kFieldRecord, call->client->recordId);
    Send(keyCall, Address(call->client->dataAddress, call->int2 == 0 ? kPathUploadKeyA : kPathUploadKeyB), form, kAccessHeaders, kNoMarker);
}

// Runs when the upload found no record id. Its copy of the call still holds path, key, slot and
// kind, so the upload goes on where it had to wait.
void AfterCreateForUpload(WebApiCall* call, String* answer)
{
    auto* record = DataOf<OwnerRecord>(call, answer, "OwnerEnvelope");
    if (!record) return;
    if (!record->id) return Fail(call, kApiRequestError, kApiUnreadableText);
    // UploadStep4 sends the client's recordId with the key request, so the new id has to be stored
    // first.
    StoreRecordId(call->client, record->id);
    UploadStep4(call);
}

// Entry of the record uploads, in this order: create the owner record if no id is known, ask for a
// key if none was given, read the file, post it.
void StartRecordUpload(WebApiCall* call)
{
    WebApiClient* client = call->client;
    if (!client->signedIn) return Fail(call, kApiSignInError, kApiNotSignedInText);
    // A slot upload records the sync time as it starts, whereas the save-slot upload does so after
    // the service has confirmed the update.
    if (call->int2 == 0) WebApiClient::StoreSyncTime();
    if (WebApiClient::IsEmptyText(client->recordId))
    {
        // The original call is never sent in this branch; the copy takes its data through the
        // request, and AfterCreateForUpload goes on from there.
        WebApiCall* create = Copy(call, &AfterCreateForUpload);
        create->rule = 1;
        VororEngine::WWWForm* form = NewForm();
        AddText(form, kFieldOwner, client->ownerKey);
        Send(create, Address(client->dataAddress, kPathOwners), form, kAccessHeaders, kNoMarker);
        return;
    }
    UploadStep4(call);
}

// ---- the save-slot upload ---------------------------------------------------------------

String* MarkedText() { return ScriptRuntime::NewString(AppServices::get_Instance()->CurrentGameMarked ? "True" : "False"); }
String* GameLanguage() { return AppServices::get_Instance()->GetGameLanguage(); }

// The data member read through JsonKit, written back and read as a save record.
SaveRecord* SaveRecordOf(WebApiCall* call, String* answer)
{
    // Going through JsonKit gives the data as a text of its own, so SaveRecord can be read without
    // an envelope class made for it.
    JsonKit::Value parsed;
    const JsonKit::Value* data = nullptr;
    if (JsonKit::Parse(Utf8(answer), parsed)) data = parsed.Find(kDataArrayMember);
    // The data member as a text of its own, read again as a save record.
    auto* record = data ? static_cast<SaveRecord*>(ReadRecordText(JsonKit::Write(*data), Cls("SaveRecord"))) : nullptr;
    // On null the failure has been told already, and callers simply return.
    if (!record || !record->id)
    {
        Fail(call, kApiRequestError, kApiUnreadableText);
        return nullptr;
    }
    return record;
}

// Last step of the save-slot upload, after the storage has taken the file and the service has
// accepted the changed record.
void AfterUpdateSave(WebApiCall* call, String* answer)
{
    if (!Envelope(call, answer, "StatusEnvelope")) return;
    SaveRecord* record = SaveRecordOf(call, answer);
    if (!record || !call->success) return;
    // Comes before the delegate, so code run by it already finds the new sync time in the
    // preferences.
    WebApiClient::StoreSyncTime();
    Succeed(call, record);
}

// Tells the service what was stored. The members are those set by UploadSaveSlot: text1 save id,
// text2 digest, int0 slot, long0 time, int1 platform.
void UpdateSaveRecord(WebApiCall* call)
{
    VororEngine::WWWForm* form = NewForm();
    AddText(form, kFieldId, call->text1);
    AddText(form, kFieldDigest, call->text2);
    AddNumber(form, kFieldSlot, call->int0);
    AddText(form, kFieldTime, S(std::to_string(call->long0)));
    AddNumber(form, kFieldPlatform, call->int1);
    AddText(form, kFieldLanguage, GameLanguage());
    AddText(form, kFieldMarked, MarkedText());
    WebApiCall* update = Copy(call, &AfterUpdateSave);
    update->rule = 0;
    // The storage post before this step was raw. Left on, the flag would send this answer down the
    // raw path of Finish, where an error is not told to the caller.
    update->raw = false;
    // The id is in the address as well as in the form, and marker A sets this request apart from
    // the lookup at the same address.
    Send(update, Address(call->client->dataAddress, kPathSaves, EscapePathSegment(Utf8(call->text1))), form, kAccessHeaders, kWithMarkerA);
}

// Runs as a raw handler, so a failed transfer arrives as a null answer. The download has not been
// disposed of yet at this point, which is why its error can still be read.
void AfterStorage(WebApiCall* call, String* answer)
{
    if (!answer) return TellFailure(call, kApiRequestError, call->www ? call->www->get_error() : nullptr, kWebErrorUnreachableKey);
    // The storage's answer text is not looked at: a transfer that ended without error is enough to
    // go on.
    UpdateSaveRecord(call);
}

// The slot's picture beside the state file that goes up (beside the slot's
// own file for its compressed copy): its bytes, or null when it has none or
// one the service would refuse, past its bound or no PNG (the state goes up
// without it rather than not at all).
Array* PictureBeside(std::string statePath)
{
    // The picture is named after the slot's own file, so the suffix of a compressed copy comes off
    // first. The size test leaves a name that consists of the suffix alone as it is.
    if (statePath.size() > std::strlen(kCompressedSuffix) && statePath.ends_with(kCompressedSuffix))
        statePath.resize(statePath.size() - std::strlen(kCompressedSuffix));
    // Files without the state extension have no picture beside them by this naming, and go up
    // alone.
    if (!statePath.ends_with(kStateFileExtension)) return nullptr;
    const std::string path = SaveSlotFiles::ThumbnailPathOf(statePath);
    std::string bytes, refused;
    // The bound is given twice, as a number for the check and as words for the message; keep them
    // in step.
    if (!ReadRegularFile(path, kMaxCloudPictureBytes, "512 KiB", bytes, refused))
    {
        // A slot saved without a picture has none to send; anything else is said.
        if (std::filesystem::exists(path)) VelmoraDebug::Log(Text("cloud slot: its picture stays here: " + refused));
        return nullptr;
    }
    // The eight bytes every PNG file begins with. A shorter file compares unequal too, so it is
    // turned down by the same test.
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
    {
        VelmoraDebug::Log(Text("cloud slot: its picture stays here: it is no PNG"));
        return nullptr;
    }
    // At least eight bytes are present after the test above, so the copy needs no guard for an
    // empty file.
    Array* out = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), int32_t(bytes.size()));
    std::memcpy(ScriptRuntime::ArrayData(out), bytes.data(), bytes.size());
    return out;
}

// Builds the post that goes to the storage address and not to the service. Fields come from text4,
// the file name is the save id in text1, and the picture is added when there is one.
void AfterFileForStorage(WebApiCall* call, Array* bytes)
{
    // The remaining members of the record are the storage form's fields, in order.
    JsonKit::Value members;
    JsonKit::Parse(Utf8(call->text4), members);
    VororEngine::WWWForm* form = NewForm();
    for (const JsonKit::Member& m : members.members) AddText(form, m.name.c_str(), S(JsonKit::TextForm(m.value)));
    AddText(form, kFieldContentType, ScriptRuntime::NewString(kUploadMediaType));
    form->AddBinaryData(ScriptRuntime::NewString(kFieldFile), bytes, call->text1, ScriptRuntime::NewString(kUploadMediaType));
    if (Array* picture = PictureBeside(Utf8(call->text0)))
        form->AddBinaryData(ScriptRuntime::NewString(kFieldPicture), picture, S(Utf8(call->text1) + kThumbnailExtension), ScriptRuntime::NewString(kPictureMediaType));
    WebApiCall* post = Copy(call, &AfterStorage);
    // The storage does not answer in the service's envelope, so Finish must pass its answer on
    // unread.
    post->raw = true;
    String* storage = call->text3;
    // An answer without an upload address left an empty text here, which ends the upload before
    // the other test.
    if (WebApiClient::IsEmptyText(storage)) return Fail(call, kApiRequestError, kApiInsecureText);
    // The address came with an answer, so it has to meet the same rule as the configured base
    // before the save is sent to it.
    if (!IsAllowedServiceBase(Utf8(storage))) return Fail(call, kApiRequestError, kApiInsecureText);
    // Access token and app identifier stay out of this request; what the storage needs is in the
    // form fields given by the service.
    Send(post, storage, form, kNoHeaders, kNoMarker);
}

// Splits the answer's data in two for the storage step. From {"uploadUrl":"X","a":"1","b":"2"} the
// address X goes to text3 and {"a":"1","b":"2"} to text4, whose members become the form's fields.
void AfterSaveLookup(WebApiCall* call, String* answer)
{
    if (!Envelope(call, answer, "StatusEnvelope")) return;
    JsonKit::Value parsed;
    JsonKit::Value* data = nullptr;
    // Walks the members by hand because the data is changed below, which needs a pointer that is
    // not const.
    if (JsonKit::Parse(Utf8(answer), parsed))
        for (JsonKit::Member& m : parsed.members)
            if (m.name == kDataArrayMember) data = &m.value;
    if (!data || data->kind != JsonKit::Kind::Object) return Fail(call, kApiRequestError, kApiUnreadableText);
    std::string storage;
    for (size_t i = 0; i < data->members.size(); ++i)
        if (data->members[i].name == kStorageMember)
        {
            storage = JsonKit::TextForm(data->members[i].value);
            // Erasing shifts the later members down, so the loop has to end here instead of going
            // on with its index.
            data->members.erase(data->members.begin() + ptrdiff_t(i));
            break;
        }
    WebApiCall* next = Copy(call, nullptr);
    next->text3 = S(storage);
    // Carried as text since a call holds strings and integers as step data, not parsed JSON;
    // AfterFileForStorage parses it again.
    next->text4 = S(JsonKit::Write(*data));
    ReadLocalFile(next, next->text0, &AfterFileForStorage);
}

// Starts the upload over with the id of the record just made. That id takes UploadSaveSlot into
// its lookup branch, with path, digest, slot, time and platform taken from the call unchanged.
void AfterCreateSave(WebApiCall* call, String* answer)
{
    if (!Envelope(call, answer, "StatusEnvelope")) return;
    SaveRecord* created = SaveRecordOf(call, answer);
    if (!created) return;
    call->client->UploadSaveSlot(call->text0, created->id, call->text2, call->int0, call->long0, nullptr, false, call->int1, call->success,
                                 call->failure);
}

void PassSaveRecord(WebApiCall* call, String* answer)
{
    if (!Envelope(call, answer, "StatusEnvelope")) return;
    if (SaveRecord* record = SaveRecordOf(call, answer)) Succeed(call, record);
}

// ---- the answer pump ---------------------------------------------------------------------


// What the service said of a request it refused: its envelope's status,
// code and message, when its answer is one.
struct Refusal
{
    // True when a status could be read. Code and message are optional and may still be 0 and empty
    // then.
    bool read = false;
    int32_t status = 0, code = 0;
    std::string message;
};
// Used when the transfer ended in an error but may still have brought a body. Whatever is no JSON
// object leaves the default Refusal, which the callers take as no answer of the service.
Refusal RefusalOf(VororEngine::WWW* www)
{
    Refusal r;
    Array* bytes = www->get_bytes();
    const int32_t size = bytes ? int32_t(ScriptRuntime::GetArrayLength(bytes)) : 0;
    JsonKit::Value answer;
    // The size is tested first, so the bytes of a null or empty array are not touched.
    if (size <= 0 || !JsonKit::Parse(std::string(static_cast<const char*>(ScriptRuntime::ArrayData(bytes)), size_t(size)), answer) ||
        answer.kind != JsonKit::Kind::Object)
        return r;
    const JsonKit::Value* status = answer.Find("status");
    // The status may come as a number or as a text holding one; both are read through the text
    // form.
    r.read = status && ParseInt32Text(JsonKit::TextForm(*status), r.status);
    if (const JsonKit::Value* code = answer.Find("code")) ParseInt32Text(JsonKit::TextForm(*code), r.code);
    if (const JsonKit::Value* message = answer.Find("message"); message && message->kind == JsonKit::Kind::String) r.message = message->text;
    return r;
}

// The sentence for a request that ended in an error: with an answer of the
// service (its envelope's status), by that; with none, the service was not
// reached. A request of a home that never signed in is refused for that: it
// is asked to sign in, not told that it is signed in no more.
const char* SentenceForError(WebApiCall* call, VororEngine::WWW* www, const Refusal& refusal)
{
    // A readable status decides by itself. What follows this block is for transfers that brought
    // no envelope.
    if (refusal.read)
    {
        WebApiClient* client = call->client;
        // The handler identifies a sign-in, as all three ways use PassSignIn. Being told to sign
        // in first would make no sense for a request that does just that.
        const bool signingIn = call->handler == reinterpret_cast<void*>(&PassSignIn);
        if (refusal.status == 401 && !signingIn && !client->signedIn && WebApiClient::IsEmptyText(client->accessToken)) return kWebErrorSignInFirstKey;
        return SentenceForStatus(refusal.status);
    }
    // Bytes that are no envelope still show that some server answered, so they count as a refusal;
    // none at all counts as unreachable.
    Array* bytes = www->get_bytes();
    return bytes && ScriptRuntime::GetArrayLength(bytes) > 0 ? kWebErrorRefusedKey : kWebErrorUnreachableKey;
}

// Ends one call that Update has already taken off the list. A failed transfer outside raw mode
// does not reach its handler, so an operation of several steps stops there and the failure is told
// from here.
void Finish(WebApiCall* call)
{
    VororEngine::WWW* www = call->www;
    String* error = www->get_error();
    auto handler = reinterpret_cast<AnswerFn>(call->handler);
    if (call->raw)
    {
        // The handler may read the bytes, so the download goes after it.
        String* text = error ? nullptr : www->get_text();
        // Runs on success and error alike; a null text is how the handler learns of the error.
        // Neither delegate is called on this path unless the handler does it.
        if (handler) handler(call, text);
        www->Dispose();
        return;
    }
    if (error)
    {
        // Refusal and sentence are worked out from the body now, since the download is disposed of
        // a few lines further down.
        const Refusal refusal = RefusalOf(www);
        const char* sentence = SentenceForError(call, www, refusal);
        // A refusal the service put in words is told in them, on the one
        // line of the failure; anything else as the transfer ended.
        // Not the body of an answer in other words: a page of a server that is
        // not ours (a 404's HTML) is no line of the terminal.
        String* text = refusal.read && !refusal.message.empty() ? S("answered " + std::to_string(refusal.status) + ": " + refusal.message)
                                                                : www->get_error();
        www->Dispose();
        // The terminal's line says which request failed: its address, then how.
        const std::string said = (call->url ? Utf8(call->url) + ": " : std::string()) + Utf8(text);
        // Lines go to the terminal just for transfers without a readable envelope. A refusal put
        // in an envelope is left to the debug line in TellFailure.
        if (!refusal.read && call->plainLog)
            VororEngine::DebugApi::Log(S(said));
        else if (!refusal.read && call->logError)
            VororEngine::DebugApi::LogError(S(said)); // a line of the terminal, not an exception's report
        // The service's own code where it gave one (as an answered envelope's is).
        TellFailure(call, refusal.read && refusal.code != 0 ? refusal.code : call->errorCode, text, sentence);
        return;
    }
    // Taken before Dispose. The handler gets the text alone and may start further requests, with
    // this download already released.
    String* answer = www->get_text();
    www->Dispose();
    if (handler) handler(call, answer);
}
} // namespace

// ---- pure helpers -----------------------------------------------------------------------------

namespace
{
// A dotted IPv4 address of the loopback network, 127.0.0.0/8: four decimal
// parts of 0 to 255, the first 127.
bool IsLoopbackAddress(std::string_view name)
{
    // Takes one part per round off the front of the name; a name with fewer than four parts fails
    // when the next dot is not found.
    for (int part = 0; part < 4; ++part)
    {
        // The last part is all that remains, so a fifth part leaves a dot among the digits and
        // fails the test below.
        const size_t end = part < 3 ? name.find('.') : name.size();
        if (end == std::string_view::npos) return false;
        const std::string_view digits = name.substr(0, end);
        // Three digits at most also keep the number far below what atoi can hold.
        if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
        const int value = std::atoi(std::string(digits).c_str());
        if (value > 255 || (part == 0 && value != 127)) return false;
        // The last part has no dot behind it, so end + 1 lies one past the rest; the minimum keeps
        // remove_prefix within its bounds.
        name.remove_prefix(std::min(name.size(), end + 1));
    }
    return true;
}
} // namespace

// Decides where requests may go: https to a host of any name, plain http just to this machine.
// Awake applies it to the service base and AfterFileForStorage to the upload address.
bool IsAllowedServiceBase(std::string_view address)
{
    // Changes ASCII letters alone and does not depend on the locale, so the scheme and localhost
    // match in upper or lower case.
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return out;
    };
    const std::string a = lower(address);
    // The scheme has eight characters, so a length of more than eight means that something follows
    // it.
    if (a.rfind("https://", 0) == 0) return a.size() > 8;
    if (a.rfind("http://", 0) != 0) return false;
    std::string_view host = std::string_view(a).substr(7);
    // Cut at the first slash, question mark or hash sign, so a path or query cannot take part in
    // the host test. Without one of these the whole rest is the host.
    host = host.substr(0, host.find_first_of("/?#"));
    if (const size_t at = host.rfind('@'); at != std::string_view::npos) return false; // no credentials in a service address
    // The bracketed IPv6 loopback has five characters and may be followed by a port alone, so
    // "[::1]:8080" passes and "[::1]x" does not.
    if (host.rfind("[::1]", 0) == 0) return host.size() == 5 || host[5] == ':';
    const std::string_view name = host.substr(0, host.find(':'));
    // Compared as a whole, after the port is cut off: "localhost:8080" gives localhost and passes,
    // while a longer name that merely begins with localhost does not.
    return name == "localhost" || IsLoopbackAddress(name);
}

// Percent-encodes one piece of a path byte by byte, so a character of several UTF-8 bytes becomes
// several escapes. "a/b c" gives "a%2Fb%20c". FetchScores uses it for a query value too.
std::string EscapePathSegment(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        // Unsigned, so bytes above 127 give indexes of 0 to 15 in the hex table and not negative
        // ones.
        const uint8_t b = uint8_t(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' || b == '~';
        // A segment of "." or ".." would be taken as a step within the path, so for these two
        // texts the dots are encoded as well: ".." gives "%2E%2E".
        if (unreserved && !(text == "." || text == ".."))
            out += c;
        else
        {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

// Works on the text without parsing it; whether the piece is sound shows when ReadRecordText reads
// it. On false, `wrapped` is left as it was.
bool ExtractArrayObject(std::string_view answer, std::string_view member, std::string& wrapped)
{
    // Appended, not `"\"" + std::string(member)`: GCC 12 at -O3 reports a
    // memcpy bound out of range in that operator's inlined insert.
    const std::string quoted = std::string("\"").append(member).append("\"");
    const size_t first = answer.find(quoted);
    // The last closing bracket of the whole answer ends the piece, so arrays nested within the
    // wanted one stay complete.
    const size_t last = answer.rfind(kArrayClose);
    if (first == std::string_view::npos || last == std::string_view::npos || last < first) return false;
    wrapped.clear();
    // The piece has last - first + 1 characters and two braces are added. In
    // {"status":200,"data":[1,2]} first is 14 and last is 25, which makes 12 characters and 14
    // with the braces.
    wrapped.reserve(last - first + 3);
    wrapped += '{';
    wrapped.append(answer.substr(first, last - first + 1));
    wrapped += '}';
    return true;
}

// ---- the component ---------------------------------------------------------------------------

String* WebApiClient::s_SavedStatus = nullptr;
void WebApiClient::ClassConstructor() { s_SavedStatus = ScriptRuntime::NewString("saved"); }

// Gives the members values that are not null. The service addresses are not set here: Awake
// derives them from baseAddress, which the scene may have replaced by then.
void WebApiClient::Constructor()
{
    baseAddress = ScriptRuntime::NewString(kDefaultBaseAddress);
    profileText = ScriptRuntime::NewString("");
    tokenExpiry = UtcNow();
    recordId = ScriptRuntime::NewString("");
    contentList = ScriptRuntime::NewList(TextClass());
    contentName = ScriptRuntime::NewString("");
    pending = ScriptRuntime::NewList(Cls("WebApiCall"));
}

void WebApiClient::Awake()
{
    // Just what is still null is made, so a list that is already there keeps its contents.
    if (!pending) pending = ScriptRuntime::NewList(Cls("WebApiCall"));
    if (!contentList) contentList = ScriptRuntime::NewList(TextClass());
    if (!contentName) contentName = ScriptRuntime::NewString("");
    if (!profileText) profileText = ScriptRuntime::NewString("");
    // The setting, when given, names the services instead of the scene's address.
    const char* setting = std::getenv(kServiceBaseSetting);
    // A setting that is present but empty counts as not given, and the scene's address is used.
    std::string base = setting && *setting ? std::string(setting) : Utf8(baseAddress);
    // A base that could carry the token in the clear leaves every address empty;
    // none named is no fault: the app then plays without its web services.
    if (base.empty())
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(kApiNoServicesText));
    else if (!IsAllowedServiceBase(base))
    {
        VororEngine::DebugApi::LogError(ScriptRuntime::NewString(kApiInsecureText));
        base.clear();
    }
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (!base.empty()) VororEngine::DebugApi::Log(S("web services: " + base));
    // The suffixes begin with a slash, which is why slashes at the base's end were taken off
    // above. With no base, the addresses stay empty and Send fails the calls.
    auto service = [&](const char* suffix) { return base.empty() ? ScriptRuntime::NewString("") : S(base + suffix); };
    accountAddress = service(kServiceSuffixes[0]);
    dataAddress = service(kServiceSuffixes[1]);
    contentAddress = service(kServiceSuffixes[2]);
    lobbyAddress = service(kLobbySuffix);
    // The start-up resource goes to the inert plug-in stub, which does nothing with it.
    ScriptRuntime::Object* resource = VororEngine::Resources::Load(ScriptRuntime::NewString(kStartupResource));
    (void)resource;
    // A token from an earlier run is taken up without setting signedIn, which PassSignIn does.
    // HasValidToken can therefore be true while the uploads that test signedIn still ask for a
    // sign-in.
    accessToken = Prefs::Has(kAccessTokenKey) ? Prefs::GetScriptString(kAccessTokenKey, nullptr) : nullptr;
    recordId = ScriptRuntime::NewString("");
}

// Delivers the answers, so handlers and delegates run from here, one finished call after the
// other. The count is read anew on each round, since handlers can lengthen the list.
void WebApiClient::Update()
{
    if (!pending) return;
    // Handlers may start new requests, which join the list's end.
    for (int32_t i = 0; i < ScriptRuntime::ListCount(pending);)
    {
        auto* call = *static_cast<WebApiCall**>(ScriptRuntime::ListElementAddress(pending, i));
        if (!call->www->get_isDone())
        {
            ++i;
            continue;
        }
        // Removed before Finish runs, so a handler that looks at the pending calls no longer meets
        // this one. The next call moves into position i, so the index stays where it is.
        ScriptRuntime::ListRemoveAt(pending, i);
        Finish(call);
    }
}

int32_t WebApiClient::PendingCount() { return ScriptRuntime::ListCount(pending); }

// The expiry is looked at only when there is a token, so tokenExpiry is not refreshed from the
// preferences without one.
bool WebApiClient::HasValidToken()
{
    const bool valid = !IsEmptyText(accessToken) && !IsTokenExpired();
    VelmoraDebug::Log(ScriptRuntime::NewString(valid ? "token valid" : "token invalid"));
    return valid;
}

// Goes by the stored text and not by the member, and sets tokenExpiry from it on the way. With
// nothing stored the text is empty, does not parse and counts as expired.
bool WebApiClient::IsTokenExpired()
{
    const std::string stored = Prefs::GetString(kTokenExpiryKey, "");
    ScriptRuntime::DateTime expiry{};
    const std::u16string text(ScriptRuntime::StringView(S(stored)));
    // A stored text that does not read as a date counts as expired.
    if (!ParseDateTime(text, kExpiryFormat, ScriptRuntime::kDateUtc, expiry)) return true;
    tokenExpiry = expiry;
    // Expired means strictly past: at the very tick of expiry the token still counts as good.
    return expiry.Ticks() < UtcNow().Ticks();
}

void WebApiClient::SignOut()
{
    // The service ends the session (the token, and the refresh token given
    // with it, refused from then on); here it is forgotten at once, whatever
    // the answer: a token nobody holds signs nothing in.
    if (!IsEmptyText(accessToken))
    {
        VororEngine::WWWForm* form = NewForm();
        AddText(form, kFieldRefresh, Prefs::GetScriptString(kSecondTokenKey, ScriptRuntime::NewString("")));
        // Has to be sent before the lines below: Send builds the authorization header from
        // accessToken, and the refresh token is read from the preferences that are then deleted.
        // No delegates are given, so a failure is just logged.
        Send(NewCall(this, nullptr, nullptr, kApiSignInError, 0, &PassEnvelope), Address(accountAddress, kPathSignOut), form, kAccessHeaders, kNoMarker);
    }
    accessToken = nullptr;
    signedIn = false;
    // With these keys gone, the next SignInForm has no earlier session to name.
    for (const char* key : {kAccessTokenKey, kSecondTokenKey, kTokenExpiryKey}) Prefs::Delete(key);
    SetAccountLevel(0); // saves the preferences
}

bool WebApiClient::IsEmptyText(String* text) { return !text || ScriptRuntime::StringView(text).empty(); }

// Ignores null. Another object has to be a script exception, as the cast is not checked.
void WebApiClient::ReportError(ScriptRuntime::Object* error)
{
    if (error) VororEngine::DebugApi::LogException(static_cast<ScriptRuntime::ExceptionObject*>(error));
}

// Returns null when no id was ever stored, so callers can test it with IsEmptyText.
String* WebApiClient::GetStoredRecordId() { return Prefs::GetScriptString(kRecordIdKey, nullptr); }
int32_t WebApiClient::GetAccountLevel() { return Prefs::GetInt(kAccountLevelKey, 0); }
// Saving writes the preferences set earlier as well, so SignOut can delete its keys first and
// leave the saving to this call.
void WebApiClient::SetAccountLevel(int32_t level)
{
    Prefs::SetInt(kAccountLevelKey, level);
    Prefs::Save();
}
String* WebApiClient::GetFixedResourceId() { return ScriptRuntime::NewString(kResourceId); }
// Written in local time, unlike the token's expiry, which is read as UTC. The preferences are
// changed here but not saved.
void WebApiClient::StoreSyncTime() { Prefs::SetString(kSyncTimeKey, FormatDateTime(ToLocalTime(UtcNow()), kSyncTimeFormat)); }

// ---- account service ---------------------------------------------------------------------------

namespace
{
// A sign-in names the session this home held before, which the service ends:
// the home holds one session of its player, and its sign-out ends it.
VororEngine::WWWForm* SignInForm()
{
    // Starts the form of all three sign-ins. The earlier tokens are added just when they are
    // stored, so a first sign-in has no such fields at all instead of empty ones.
    VororEngine::WWWForm* form = NewForm();
    if (Prefs::Has(kAccessTokenKey)) AddText(form, kFieldPrevious, Prefs::GetScriptString(kAccessTokenKey, nullptr));
    if (Prefs::Has(kSecondTokenKey)) AddText(form, kFieldPreviousRefresh, Prefs::GetScriptString(kSecondTokenKey, nullptr));
    return form;
}
} // namespace

// Sent without access headers: the earlier token travels as a form field, and the new one comes
// with the answer. Note that the third text stands behind the delegates in the parameter list.
void WebApiClient::SignInWithCredentials(String* first, String* second, DelegateObject* success, DelegateObject* failure, String* third)
{
    VororEngine::WWWForm* form = SignInForm();
    AddText(form, kFieldFirst, first);
    AddText(form, kFieldSecond, second);
    AddText(form, kFieldThird, third);
    Send(NewCall(this, success, failure, kApiSignInError, 0, &PassSignIn), Address(accountAddress, kPathSignIn), form, kNoHeaders, kNoMarker);
}

void WebApiClient::SignInWithKey(String* key, DelegateObject* success, DelegateObject* failure)
{
    VororEngine::WWWForm* form = SignInForm();
    AddText(form, kAppIdField, AppConfig::appIdentifier);
    AddText(form, kFieldKey, key);
    Send(NewCall(this, success, failure, kApiSignInError, 0, &PassSignIn), Address(accountAddress, kPathSignInKey), form, kNoHeaders, kNoMarker);
}

void WebApiClient::SignInWithDetails(String* t0, String* t1, String* t2, String* t3, String* t4, String* t5, String* t6, DelegateObject* success,
                                     DelegateObject* failure)
{
    VororEngine::WWWForm* form = SignInForm();
    // The order has to match kDetailFields, as both are walked with one index: t0 is sent as
    // "url", t1 as "timestamp" and t6 as "name".
    String* values[7] = {t0, t1, t2, t3, t4, t5, t6};
    for (int i = 0; i < 7; ++i) AddText(form, kDetailFields[i], values[i]);
    AddText(form, kAppIdField, AppConfig::appIdentifier);
    Send(NewCall(this, success, failure, kApiSignInError, 0, &PassSignIn), Address(accountAddress, kPathSignInDetails), form, kNoHeaders,
         kNoMarker);
}

// Fails with the sign-in error code by default, as the other account requests above do, and hands
// the envelope's data on without looking into it.
void WebApiClient::FetchAccountData(DelegateObject* success, DelegateObject* failure)
{
    Send(NewCall(this, success, failure, kApiSignInError, 0, &PassData), Address(accountAddress, kPathAccount), nullptr, kAccessHeaders, kNoMarker);
}

// Goes to the account service without token or app header; the key and platform in the form are
// all that identifies the request.
void WebApiClient::PostAccountBytes(String* text, int32_t number, DelegateObject* success, DelegateObject* failure)
{
    VororEngine::WWWForm* form = NewForm();
    AddText(form, kFieldKey, text);
    AddNumber(form, kFieldPlatform, number);
    // The answer names a room and its game server, as the lobby's do.
    Send(NewCall(this, success, failure, kApiRequestError, 0, &PassLobby), Address(accountAddress, kPathAccountPost), form, kNoHeaders, kNoMarker);
}

// ---- data service ----------------------------------------------------------------------------

void WebApiClient::PostKeyedText(String* key, DelegateObject* success, DelegateObject* failure)
{
    VororEngine::WWWForm* form = NewForm();
    AddText(form, kFieldKey, key);
    Send(NewCall(this, success, failure, kApiRequestError, 1, &PassOwner), Address(dataAddress, kPathKeyed), form, kAccessHeaders, kNoMarker);
}

// Hands the new record to the caller but does not take its id into recordId; the upload chain,
// which needs the id itself, stores it in AfterCreateForUpload.
void WebApiClient::CreateOwnerRecord(String* owner, DelegateObject* success, DelegateObject* failure)
{
    VororEngine::WWWForm* form = NewForm();
    AddText(form, kFieldOwner, owner);
    Send(NewCall(this, success, failure, kApiRequestError, 1, &PassOwner), Address(dataAddress, kPathOwners), form, kAccessHeaders, kNoMarker);
}

// Looks up by ownerKey, so SetOwnerKey is to be called before. The success delegate gets an array
// even for one record, and recordId stays as it is.
void WebApiClient::FindOwnerRecords(DelegateObject* success, DelegateObject* failure)
{
    VororEngine::WWWForm* form = NewForm();
    AddText(form, kFieldOwner, ownerKey);
    Send(NewCall(this, success, failure, kApiRequestError, 1, &PassOwnerRecords), Address(dataAddress, kPathOwnersFind), form, kAccessHeaders,
         kNoMarker);
}

// Needs recordId, which forms the end of the address. FetchMyRecord tests it before coming here,
// and MyRecordFound has just stored it.
void WebApiClient::FetchOwnerRecord(DelegateObject* success, DelegateObject* failure)
{
    Send(NewCall(this, success, failure, kApiRequestError, 1, &PassOwnerArray), Address(dataAddress, kPathRecords, EscapePathSegment(Utf8(recordId))),
         nullptr, kAccessHeaders, kNoMarker);
}

void WebApiClient::FetchItemA(String* id, DelegateObject* success, DelegateObject* failure)
{
    Send(NewCall(this, success, failure, kApiRequestError, 1, &PassUploadKey), Address(dataAddress, kPathItemA, Utf8(IdSegment(id))), nullptr,
         kAccessHeaders, kNoMarker);
}

void WebApiClient::FetchItemB(String* id, DelegateObject* success, DelegateObject* failure)
{
    Send(NewCall(this, success, failure, kApiRequestError, 1, &PassProfileKey), Address(dataAddress, kPathItemB, Utf8(IdSegment(id))), nullptr,
         kAccessHeaders, kNoMarker);
}

// Asks for a key on its own and hands it to the caller. UploadStep4 makes the same request within
// the upload chain when no key was given.
void WebApiClient::RequestUploadKeyA(DelegateObject* success, DelegateObject* failure)
{
    VororEngine::WWWForm* form = NewForm();
    AddText(form, kFieldRecord, recordId);
    Send(NewCall(this, success, failure, kApiRequestError, 1, &PassUploadKey), Address(dataAddress, kPathUploadKeyA), form, kAccessHeaders,
         kNoMarker);
}

void WebApiClient::RequestUploadKeyB(DelegateObject* success, DelegateObject* failure)
{
    VororEngine::WWWForm* form = NewForm();
    AddText(form, kFieldRecord, recordId);
    Send(NewCall(this, success, failure, kApiRequestError, 1, &PassProfileKey), Address(dataAddress, kPathUploadKeyB), form, kAccessHeaders,
         kNoMarker);
}

// Goes straight to reading and posting the file. Unlike UploadSlotFile it tests no sign-in, makes
// no record and asks for no key, so the caller has to bring a valid one.
void WebApiClient::UploadFileWithSlot(String* path, String* key, int32_t slot, int32_t kind, DelegateObject* success, DelegateObject* failure)
{
    WebApiCall* call = NewCall(this, success, failure, kApiRequestError, 1, nullptr);
    call->text0 = path;
    call->text1 = key;
    call->int0 = slot;
    call->int1 = kind;
    ReadLocalFile(call, path, &AfterFileForSlot);
}

// The same direct way for a file without slot and kind; UploadFileForRecord is the one that sees
// to record and key.
void WebApiClient::UploadFile(String* path, String* key, DelegateObject* success, DelegateObject* failure)
{
    WebApiCall* call = NewCall(this, success, failure, kApiRequestError, 1, nullptr);
    call->text0 = path;
    call->text1 = key;
    ReadLocalFile(call, path, &AfterFileForRecord);
}

// Besides telling the caller, the answer updates the client's profileText and may raise the stored
// account level.
void WebApiClient::FetchProfile(DelegateObject* success, DelegateObject* failure)
{
    Send(NewCall(this, success, failure, kApiRequestError, 0, &PassProfile), Address(dataAddress, kPathProfile), nullptr, kAccessHeaders, kNoMarker);
}

void WebApiClient::FetchNumber(DelegateObject* success, DelegateObject* failure)
{
    Send(NewCall(this, success, failure, kApiRequestError, 0, &PassNumber), Address(dataAddress, kPathNumber), nullptr, kAccessHeaders, kNoMarker);
}

// Shares its address with FetchNumber; the form and marker A make it a change, and the number in
// the answer goes to the success delegate.
void WebApiClient::PostNumber(int32_t number, DelegateObject* success, DelegateObject* failure)
{
    VororEngine::WWWForm* form = NewForm();
    AddNumber(form, kFieldNumber, number);
    Send(NewCall(this, success, failure, kApiRequestError, 0, &PassNumber), Address(dataAddress, kPathNumber), form, kAccessHeaders, kWithMarkerA);
}

void WebApiClient::FetchList(DelegateObject* success, DelegateObject* failure)
{
    Send(NewCall(this, success, failure, kApiRequestError, 0, &PassList), Address(dataAddress, kPathList), nullptr, kAccessHeaders, kNoMarker);
}

// Sends the app identifier but no token, so it also works before a sign-in.
void WebApiClient::FetchPage(int32_t first, int32_t second, DelegateObject* success, DelegateObject* failure)
{
    WebApiCall* call = NewCall(this, success, failure, kApiRequestError, 0, &PassPage);
    // Together with the next line this turns a failed transfer into a plain log line instead of an
    // error line; the failure delegate is called all the same.
    call->logError = false;
    call->plainLog = true;
    Send(call, Address(dataAddress, kPathPage, std::to_string(second) + kPageJoin + std::to_string(first)), nullptr, kAppHeaderOnly, kNoMarker);
}

// Sends the id in the address and in the form. Marker B tells it from UpdateSaveRecord, which
// posts to the same address with marker A.
void WebApiClient::PostSaveRecordChange(String* id, DelegateObject* success, DelegateObject* failure)
{
    VororEngine::WWWForm* form = NewForm();
    AddText(form, kFieldKey, id);
    Send(NewCall(this, success, failure, kApiRequestError, 0, &PassSaveRecord), Address(dataAddress, kPathSaves, Utf8(IdSegment(id))), form,
         kAccessHeaders, kWithMarkerB);
}

void WebApiClient::PostScore(String* leaderboard, int32_t score, DelegateObject* success, DelegateObject* failure)
{
    VororEngine::WWWForm* form = NewForm();
    AddText(form, kFieldLeaderboard, leaderboard);
    AddNumber(form, kFieldScore, score);
    Send(NewCall(this, success, failure, kApiRequestError, 0, &PassNumber), Address(dataAddress, kPathScores), form, kAccessHeaders, kNoMarker);
}

// Builds the query by hand, as the request has no form. Board "top 1" from 1 with count 10 and
// scope 0 gives "?leaderboard=top%201&from=1&count=10&within=86400".
void WebApiClient::FetchScores(String* leaderboard, int32_t from, int32_t count, int32_t timeScope, String* ownId, DelegateObject* success,
                               DelegateObject* failure)
{
    WebApiCall* call = NewCall(this, success, failure, kApiRequestError, 0, &PassScoreBoard);
    // Not sent to the service: PassScoreBoard reads it back to put the id known to the caller into
    // the player's own rows.
    call->text0 = ownId;
    std::string query = std::string("?") + kFieldLeaderboard + "=" + EscapePathSegment(Utf8(leaderboard)) + "&from=" + std::to_string(from) +
                        "&count=" + std::to_string(count);
    // Scope 0 limits the board to one day and scope 1 to seven, which is 604800 seconds; other
    // values send no limit.
    if (timeScope == 0 || timeScope == 1) query += "&within=" + std::to_string(timeScope == 0 ? kDaySeconds : 7 * kDaySeconds);
    Send(call, Address(dataAddress, kPathScores, query), nullptr, kAccessHeaders, kNoMarker);
}

// ---- lobby service -----------------------------------------------------------------------------

namespace
{
// The lobby's requests: texts under the shared field names, rule B, the lobby's one result record.
void PostToLobby(WebApiClient* client, const char* path, std::initializer_list<String*> texts, DelegateObject* success, DelegateObject* failure,
                 bool takeOver = false)
{
    // Filled from the front by position, so a caller may pass three texts at most; with two, the
    // third field is left out.
    static constexpr const char* kFields[3] = {kFieldFirst, kFieldSecond, kFieldThird};
    VororEngine::WWWForm* form = NewForm();
    size_t i = 0;
    for (String* text : texts) AddText(form, kFields[i++], text);
    // Sent just for a take-over, so the service can tell it from an ordinary join at the same
    // path.
    if (takeOver) AddNumber(form, kFieldTakeOver, 1);
    Send(NewCall(client, success, failure, kApiRequestError, 1, &PassLobby), Address(client->lobbyAddress, path), form, kAccessHeaders, kNoMarker);
}
} // namespace

void WebApiClient::LobbyRequestA(String* first, String* second, DelegateObject* success, DelegateObject* failure)
{
    PostToLobby(this, kPathLobbyA, {first, second}, success, failure);
}

void WebApiClient::LobbyRequestB(String* first, String* second, String* third, DelegateObject* success, DelegateObject* failure)
{
    PostToLobby(this, kPathLobbyB, {first, second, third}, success, failure);
}

void WebApiClient::LobbyRequestC(String* first, String* second, DelegateObject* success, DelegateObject* failure)
{
    PostToLobby(this, kPathLobbyC, {first, second}, success, failure);
}

// An ordinary join as in LobbyRequestB, with the take-over field added.
void WebApiClient::TakeOverRoom(String* key, String* config, String* code, DelegateObject* success, DelegateObject* failure)
{
    PostToLobby(this, kPathLobbyB, {key, config, code}, success, failure, true);
}

void WebApiClient::RoomStatus(String* key, String* config, String* code, DelegateObject* success, DelegateObject* failure)
{
    PostToLobby(this, kPathLobbyStatus, {key, config, code}, success, failure);
}

// ---- content service -------------------------------------------------------------------------

ScriptRuntime::ListObject* WebApiClient::GetContentList()
{
    // Returns at once, on the first call with an empty list. The names are added to this same list
    // object when the answer arrives, so callers read it again later.
    if (ScriptRuntime::ListCount(contentList) == 0) RefreshContentList();
    return contentList;
}

void WebApiClient::RefreshContentList()
{
    // Set before the request starts; ContentListArrived clears it when the answer or its error is
    // in.
    contentLoading = true;
    StartContent(this, kPathContentList, &ContentListArrived);
}

// Returns what is known now, possibly an empty text, and starts a request in the background. The
// loading flag keeps repeated calls, such as one per frame, from each starting another.
String* WebApiClient::GetContentName()
{
    if (IsEmptyText(contentName) && !contentLoading) RefreshContentList();
    return contentName;
}

void WebApiClient::DownloadContentFile() { StartContent(this, kPathContentFile, &ContentFileArrived); }

// ---- multi-step operations ------------------------------------------------------------------

void WebApiClient::FetchMyRecord(DelegateObject* success, DelegateObject* failure)
{
    // A known id saves the lookup. Otherwise the record is searched by ownerKey, the first one
    // found gives the id, and MyRecordFound then makes this same fetch.
    if (!IsEmptyText(recordId)) return FetchOwnerRecord(success, failure);
    VororEngine::WWWForm* form = NewForm();
    AddText(form, kFieldOwner, ownerKey);
    Send(NewCall(this, success, failure, kApiRequestError, 1, &AfterFindForMyRecord), Address(dataAddress, kPathOwnersFind), form, kAccessHeaders,
         kNoMarker);
}

// Full upload of a slot's file. An empty key is allowed and makes the chain ask for one, and a
// missing owner record is created on the way.
void WebApiClient::UploadSlotFile(String* path, String* key, int32_t slot, int32_t kind, DelegateObject* success, DelegateObject* failure)
{
    WebApiCall* call = NewCall(this, success, failure, kApiRequestError, 1, nullptr);
    call->text0 = path;
    call->text1 = key;
    call->int0 = slot;
    call->int1 = kind;
    call->int2 = 0;
    StartRecordUpload(call);
}

// The same chain with int2 set to 1, which selects the profile key path and the plain upload
// without slot and kind, and leaves the sync time alone.
void WebApiClient::UploadFileForRecord(String* path, String* key, DelegateObject* success, DelegateObject* failure)
{
    WebApiCall* call = NewCall(this, success, failure, kApiRequestError, 1, nullptr);
    call->text0 = path;
    call->text1 = key;
    call->int2 = 1;
    StartRecordUpload(call);
}

// Sends a save in up to five steps: create the record if there is no id, look it up for the upload
// address, read the file, post it to the storage, update the record. The unnamed text and flag are
// accepted but not used; the mark sent comes from AppServices.
void WebApiClient::UploadSaveSlot(String* path, String* saveId, String* digest, int32_t value, int64_t time, String*, bool, int32_t platform,
                                  DelegateObject* success, DelegateObject* failure)
{
    // The members filled here travel through every step by Copy, so their meaning must stay the
    // same along the chain: text0 path, text1 save id, text2 digest, int0 slot, long0 time, int1
    // platform.
    WebApiCall* call = NewCall(this, success, failure, kApiRequestError, 0, nullptr);
    call->text0 = path;
    call->text1 = saveId;
    call->text2 = digest;
    call->int0 = value;
    call->long0 = time;
    call->int1 = platform;
    if (!signedIn) return Fail(call, kApiSignInError, kApiNotSignedInText);
    if (IsEmptyText(saveId))
    {
        VororEngine::WWWForm* form = NewForm();
        AddNumber(form, kFieldPlatform, platform);
        AddText(form, kFieldLanguage, GameLanguage());
        AddText(form, kFieldMarked, MarkedText());
        // The record is made at the slot's own position: the service's first free one may be another slot's.
        if (value >= 0 && value < kCloudSlotCount) AddNumber(form, kFieldSlot, value);
        // Set on the call itself, as nothing has been sent with it yet and no copy is needed.
        // AfterCreateSave then calls this method again with the new id.
        call->handler = reinterpret_cast<void*>(&AfterCreateSave);
        Send(call, Address(dataAddress, kPathList), form, kAccessHeaders, kNoMarker);
        return;
    }
    // With an id the work begins at the lookup, whose answer holds the upload address and the
    // fields the storage wants.
    call->handler = reinterpret_cast<void*>(&AfterSaveLookup);
    Send(call, Address(dataAddress, kPathSaves, EscapePathSegment(Utf8(saveId))), nullptr, kAccessHeaders, kNoMarker);
}

// Short form for callers without digest and time: the record is updated with an empty digest and a
// time of 0.
void WebApiClient::UploadSave(String* path, String* id, int32_t value, int32_t platform, DelegateObject* success, DelegateObject* failure)
{
    UploadSaveSlot(path, id, ScriptRuntime::NewString(""), value, 0, nullptr, false, platform, success, failure);
}

// Registers the classes under the names that Cls, the field types and the parameter types use; a
// name changed here has to be changed in those places too.
void DefineWebApiClient(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldNotSerialized;
    using ScriptRuntime::kFieldPrivate;
    m.DefineClass<DelegateObject>(kAppNamespace, "ApiErrorCallback").Parent("System.MulticastDelegate").Flags(ScriptRuntime::kTypeSealed);
    DefineWebApiRecords(m);

    using K = WebApiCall;
    // Each member that a step may use is listed, so the script runtime knows its type. The handler
    // is declared as System.IntPtr because it holds the address of a function and not an object.
    m.DefineClass<K>(kAppNamespace, "WebApiCall")
        .Field("www", &K::www, "VororEngine.WWW")
        .Field("client", &K::client, "WebApiClient")
        .Field("success", &K::success, "System.Delegate")
        .Field("failure", &K::failure, "ApiErrorCallback")
        .Field("text0", &K::text0)
        .Field("text1", &K::text1)
        .Field("text2", &K::text2)
        .Field("text3", &K::text3)
        .Field("text4", &K::text4)
        .Field("state", &K::state)
        .Field("long0", &K::long0)
        .Field("int0", &K::int0)
        .Field("int1", &K::int1)
        .Field("int2", &K::int2)
        .Field("errorCode", &K::errorCode)
        .Field("rule", &K::rule)
        .Field("handler", &K::handler, "System.IntPtr")
        .Field("logError", &K::logError)
        .Field("plainLog", &K::plainLog)
        .Field("raw", &K::raw)
        .Field("url", &K::url);

    using C = WebApiClient;
    // Type names for the callback parameters below. Success is declared as plain System.Delegate
    // because its argument differs by request, an object for most and an int32 for numbers, while
    // failure has one fixed form.
    const char* E = "ApiErrorCallback";
    const char* A = "System.Delegate";
    // baseAddress is the field marked for serialization; the others are flagged as not serialized
    // and are set at run time. ParamType counts parameters from 0 and applies to the method before
    // it: in FetchScores, success is 5 and failure 6. Adding a parameter in front of the delegates
    // shifts these numbers.
    m.DefineClass<C>(kAppNamespace, "WebApiClient")
        .Parent<VororEngine::ScriptBehaviour>()
        .ClassConstructor(&C::ClassConstructor)
        .StaticField("s_SavedStatus", &C::s_SavedStatus)
        .Field("baseAddress", &C::baseAddress)
        .Attribute("VororEngine.SerializeField")
        .Field("accountAddress", &C::accountAddress, kFieldPrivate | kFieldNotSerialized)
        .Field("dataAddress", &C::dataAddress, kFieldPrivate | kFieldNotSerialized)
        .Field("contentAddress", &C::contentAddress, kFieldPrivate | kFieldNotSerialized)
        .Field("lobbyAddress", &C::lobbyAddress, kFieldPrivate | kFieldNotSerialized)
        .Field("ownerKey", &C::ownerKey, kFieldPrivate | kFieldNotSerialized)
        .Field("profileText", &C::profileText, kFieldPrivate | kFieldNotSerialized)
        .Field("accessToken", &C::accessToken, kFieldPrivate | kFieldNotSerialized)
        .Field("tokenExpiry", &C::tokenExpiry, "System.DateTime", kFieldPrivate | kFieldNotSerialized)
        .Field("signedIn", &C::signedIn, kFieldPrivate | kFieldNotSerialized)
        .Field("recordId", &C::recordId, kFieldPrivate | kFieldNotSerialized)
        .Field("contentList", &C::contentList, "System.Collections.Generic.List`1[System.String]", kFieldPrivate | kFieldNotSerialized)
        .Field("contentName", &C::contentName, kFieldPrivate | kFieldNotSerialized)
        .Field("refreshCredential", &C::refreshCredential, kFieldPrivate | kFieldNotSerialized)
        .Field("pending", &C::pending, "System.Collections.Generic.List`1[WebApiCall]", kFieldPrivate | kFieldNotSerialized)
        .Field("contentLoading", &C::contentLoading, kFieldPrivate | kFieldNotSerialized)
        .Method<&C::Constructor>(".ctor")
        .Method<&C::Awake>("Awake")
        .Method<&C::Update>("Update")
        .Method<&C::PumpAnswers>("PumpAnswers")
        .Method<&C::PendingCount>("PendingCount")
        .Method<&C::IsSignedIn>("IsSignedIn")
        .Method<&C::get_IsSignedIn>("get_IsSignedIn")
        .Method<&C::set_RefreshCredential>("set_RefreshCredential", {"value"})
        .Method<&C::SetOwnerKey>("SetOwnerKey", {"key"})
        .Method<&C::HasValidToken>("HasValidToken")
        .Method<&C::IsTokenExpired>("IsTokenExpired")
        .Method<&C::SignOut>("SignOut")
        .Method<&C::AlwaysTrue>("AlwaysTrue")
        .Method<&C::IsAcceptedStatus>("IsAcceptedStatus", {"status"})
        .Method<&C::IsEmptyText>("IsEmptyText", {"text"})
        .Method<&C::ReportError>("ReportError", {"error"})
        .ParamType(0, "System.Exception")
        .Method<&C::GetStoredRecordId>("GetStoredRecordId")
        .Method<&C::GetAccountLevel>("GetAccountLevel")
        .Method<&C::SetAccountLevel>("SetAccountLevel", {"level"})
        .Method<&C::GetFixedResourceId>("GetFixedResourceId")
        .Method<&C::StoreSyncTime>("StoreSyncTime")
        .Method<&C::SignInWithCredentials>("SignInWithCredentials", {"first", "second", "success", "failure", "third"})
        .ParamType(2, A).ParamType(3, E)
        .Method<&C::SignInWithKey>("SignInWithKey", {"key", "success", "failure"})
        .ParamType(1, A).ParamType(2, E)
        .Method<&C::SignInWithDetails>("SignInWithDetails", {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "success", "failure"})
        .ParamType(7, A).ParamType(8, E)
        .Method<&C::FetchAccountData>("FetchAccountData", {"success", "failure"})
        .ParamType(0, A).ParamType(1, E)
        .Method<&C::PostAccountBytes>("PostAccountBytes", {"text", "number", "success", "failure"})
        .ParamType(2, A).ParamType(3, E)
        .Method<&C::PostScore>("PostScore", {"leaderboard", "score", "success", "failure"})
        .ParamType(2, A).ParamType(3, E)
        .Method<&C::FetchScores>("FetchScores", {"leaderboard", "from", "count", "timeScope", "ownId", "success", "failure"})
        .ParamType(5, A).ParamType(6, E)
        .Method<&C::PostKeyedText>("PostKeyedText", {"key", "success", "failure"})
        .ParamType(1, A).ParamType(2, E)
        .Method<&C::CreateOwnerRecord>("CreateOwnerRecord", {"owner", "success", "failure"})
        .ParamType(1, A).ParamType(2, E)
        .Method<&C::FindOwnerRecords>("FindOwnerRecords", {"success", "failure"})
        .ParamType(0, A).ParamType(1, E)
        .Method<&C::FetchOwnerRecord>("FetchOwnerRecord", {"success", "failure"})
        .ParamType(0, A).ParamType(1, E)
        .Method<&C::FetchItemA>("FetchItemA", {"id", "success", "failure"})
        .ParamType(1, A).ParamType(2, E)
        .Method<&C::FetchItemB>("FetchItemB", {"id", "success", "failure"})
        .ParamType(1, A).ParamType(2, E)
        .Method<&C::RequestUploadKeyA>("RequestUploadKeyA", {"success", "failure"})
        .ParamType(0, A).ParamType(1, E)
        .Method<&C::RequestUploadKeyB>("RequestUploadKeyB", {"success", "failure"})
        .ParamType(0, A).ParamType(1, E)
        .Method<&C::UploadFileWithSlot>("UploadFileWithSlot", {"path", "key", "slot", "kind", "success", "failure"})
        .ParamType(4, A).ParamType(5, E)
        .Method<&C::UploadFile>("UploadFile", {"path", "key", "success", "failure"})
        .ParamType(2, A).ParamType(3, E)
        .Method<&C::FetchProfile>("FetchProfile", {"success", "failure"})
        .ParamType(0, A).ParamType(1, E)
        .Method<&C::FetchNumber>("FetchNumber", {"success", "failure"})
        .ParamType(0, A).ParamType(1, E)
        .Method<&C::PostNumber>("PostNumber", {"number", "success", "failure"})
        .ParamType(1, A).ParamType(2, E)
        .Method<&C::FetchList>("FetchList", {"success", "failure"})
        .ParamType(0, A).ParamType(1, E)
        .Method<&C::FetchPage>("FetchPage", {"first", "second", "success", "failure"})
        .ParamType(2, A).ParamType(3, E)
        .Method<&C::PostSaveRecordChange>("PostSaveRecordChange", {"id", "success", "failure"})
        .ParamType(1, A).ParamType(2, E)
        .Method<&C::LobbyRequestA>("LobbyRequestA", {"first", "second", "success", "failure"})
        .ParamType(2, A).ParamType(3, E)
        .Method<&C::LobbyRequestB>("LobbyRequestB", {"first", "second", "third", "success", "failure"})
        .ParamType(3, A).ParamType(4, E)
        .Method<&C::LobbyRequestC>("LobbyRequestC", {"first", "second", "success", "failure"})
        .ParamType(2, A).ParamType(3, E)
        .Method<&C::GetContentList>("GetContentList")
        .ReturnType("System.Collections.Generic.List`1[System.String]")
        .Method<&C::RefreshContentList>("RefreshContentList")
        .Method<&C::GetContentName>("GetContentName")
        .Method<&C::DownloadContentFile>("DownloadContentFile")
        .Method<&C::FetchMyRecord>("FetchMyRecord", {"success", "failure"})
        .ParamType(0, A).ParamType(1, E)
        .Method<&C::UploadSlotFile>("UploadSlotFile", {"path", "key", "slot", "kind", "success", "failure"})
        .ParamType(4, A).ParamType(5, E)
        .Method<&C::UploadFileForRecord>("UploadFileForRecord", {"path", "key", "success", "failure"})
        .ParamType(2, A).ParamType(3, E)
        .Method<&C::UploadSaveSlot>("UploadSaveSlot", {"path", "saveId", "digest", "value", "time", "label", "marked", "platform", "success", "failure"})
        .ParamType(8, A).ParamType(9, E)
        .Method<&C::SignIn>("SignIn", {"first", "second", "third", "success", "failure"})
        .ParamType(3, A).ParamType(4, E)
        .Method<&C::ListSaves>("ListSaves", {"success", "failure"})
        .ParamType(0, A).ParamType(1, E)
        .Method<&C::UploadSave>("UploadSave", {"path", "id", "value", "platform", "success", "failure"})
        .ParamType(4, A).ParamType(5, E)
        .Method<&C::GetSave>("GetSave", {"id", "success"})
        .ParamType(1, A)
        .Method<&C::JoinGame>("JoinGame", {"token", "user", "code", "success", "failure"})
        .ParamType(3, A).ParamType(4, E)
        .Method<&C::PostPlayerCode>("PostPlayerCode", {"text", "number", "success", "failure"})
        .ParamType(2, A).ParamType(3, E)
        .Method<&C::CreateRoom>("CreateRoom", {"key", "config", "success", "failure"})
        .ParamType(2, A).ParamType(3, E)
        .Method<&C::JoinRoom>("JoinRoom", {"key", "config", "code", "success", "failure"})
        .ParamType(3, A).ParamType(4, E)
        .Method<&C::MatchRoom>("MatchRoom", {"key", "config", "success", "failure"})
        .ParamType(2, A).ParamType(3, E)
        .Method<&C::RoomStatus>("RoomStatus", {"key", "config", "code", "success", "failure"})
        .ParamType(3, A).ParamType(4, E)
        .Method<&C::TakeOverRoom>("TakeOverRoom", {"key", "config", "code", "success", "failure"})
        .ParamType(3, A).ParamType(4, E);
}
} // namespace Kavrim
