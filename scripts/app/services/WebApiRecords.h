// The records of the app's web services as the engine's JSON reader fills
// them (member names are the services' own), and the envelopes that carry
// them: status, code, message and the request's data.
#pragma once

#include <string_view>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace JsonKit { class Value; }

namespace Kavrim
{
struct ApiEnvelope : ScriptRuntime::Object
{
    int32_t status;
    int32_t code;
    ScriptRuntime::String* message;
    ScriptRuntime::Object* data;
};

struct ApiNumberEnvelope : ScriptRuntime::Object
{
    int32_t status;
    int32_t code;
    ScriptRuntime::String* message;
    int32_t data;
};

struct SignInData : ScriptRuntime::Object
{
    ScriptRuntime::String* token;
    ScriptRuntime::String* refresh;
    ScriptRuntime::String* expires;
};

struct OwnerRecord : ScriptRuntime::Object
{
    ScriptRuntime::String* id;
    ScriptRuntime::String* owner;
};

struct UploadKeyResult : ScriptRuntime::Object
{
    ScriptRuntime::String* key;
};

struct ProfileRecord : ScriptRuntime::Object
{
    ScriptRuntime::String* key;
    ScriptRuntime::String* name;
    ScriptRuntime::String* owner; // the owner record the stored profile belongs to
    ScriptRuntime::String* url;   // where the stored profile file is downloaded from
};

struct SaveRecord : ScriptRuntime::Object
{
    ScriptRuntime::String* id;
    ScriptRuntime::String* digest;
    int32_t slot;
    ScriptRuntime::String* time;
    ScriptRuntime::String* label;
    int32_t platform;
    ScriptRuntime::String* language;
    ScriptRuntime::String* marked;
    ScriptRuntime::String* status;
};

// A leaderboard range as FetchScores hands it on: the rows and the caller's
// own row as the game-services bridge writes them (JSON arrays of row
// objects with the rank and the score as texts).
struct ScoreBoardResult : ScriptRuntime::Object
{
    ScriptRuntime::String* rows;
    ScriptRuntime::String* mine; // a one-row array; null when the player has no score
    int32_t total;               // scores on the leaderboard
};

// One cloud save slot as the service lists it.
struct CloudSlotRecord : ScriptRuntime::Object
{
    ScriptRuntime::String* id;
    int32_t slot;
    ScriptRuntime::String* time;
    ScriptRuntime::String* label;
    ScriptRuntime::String* digest;
    ScriptRuntime::String* url;
    ScriptRuntime::String* marker;
    ScriptRuntime::String* picture; // download address of the slot's picture; empty or absent (an older service) for none
};

// The account's cloud slots: 0, 1 and 2.
inline constexpr int32_t kCloudSlotCount = 3;

// The service's slot list (a CloudSlotRecord array) as the slots it describes.
// The service files each save under the slot it was made for and lists only
// the slots it holds, so a record's place in the list says nothing: entry i
// is the record filed under slot i, an empty record (no id) stands for a slot
// it does not hold, and the list ends after the last slot held. A record it
// cannot place (no slot of 0 to 2, a slot listed twice) is left out, with
// one log line for the answer.
ScriptRuntime::ListObject* CloudSlotsOf(ScriptRuntime::Object* answer);
// Entry `slot` of such a list; null past its end.
CloudSlotRecord* CloudSlotAt(ScriptRuntime::ListObject* slots, int32_t slot);
// The service holds the slot: a record with its id.
bool HoldsCloudSlot(const CloudSlotRecord* entry);
// It holds a copy of the slot's file too: a record made whose file never
// came (its upload failed on the way) has no download address.
bool HoldsCloudCopy(const CloudSlotRecord* entry);
// The copy has a picture beside its state.
bool HoldsCloudPicture(const CloudSlotRecord* entry);

struct DataRecord : ScriptRuntime::Object
{
    ScriptRuntime::String* id;
    ScriptRuntime::String* value;
};

struct LobbyResult : ScriptRuntime::Object
{
    ScriptRuntime::String* room;
    ScriptRuntime::String* code;
    ScriptRuntime::String* host;
    int32_t port;
};

// The update check's answer: whether the build is current, and where the new one is.
struct PageResult : ScriptRuntime::Object
{
    bool current;
    ScriptRuntime::String* link;
};

struct ContentItem : ScriptRuntime::Object
{
    ScriptRuntime::String* name;
};

struct ContentApp : ScriptRuntime::Object
{
    ScriptRuntime::String* mode;
    ScriptRuntime::String* name;
};

struct ContentListRecord : ScriptRuntime::Object
{
    ScriptRuntime::Array* items; // ContentItem[]
    ContentApp* app;
};

// One-member wrappers of extracted arrays.
struct RecordArrayWrapper : ScriptRuntime::Object
{
    ScriptRuntime::Array* records;
};

// A record of the class from a JSON object: each field takes the member of
// its name (numbers, booleans, texts, nested records, arrays of them); a
// member of another kind leaves the field as the constructor made it. Null
// when the value is no object.
ScriptRuntime::Object* ReadRecord(const JsonKit::Value& value, ScriptRuntime::Class* klass);
// The same from a whole text; null when it does not parse as an object.
ScriptRuntime::Object* ReadRecordText(std::string_view text, ScriptRuntime::Class* klass);

void DefineWebApiRecords(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
