// The legacy network helpers: players' addresses, the local player index and
// the device's own address (link play's lobby asks for it), and Ping, whose
// record the network manager's ping worker answers (Runtime/Networking).
#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/OwnedRecords.h"
#include "Runtime/Networking/LocalAddress.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/PingTime.h"
#include "Runtime/Networking/StatePacker.h"

namespace
{
// The script's reference on its record; a ping still running finishes on its thread.
struct PingHolder
{
    // Starts as null so that the destructor also works on a holder that never received a record.
    PingTime* record = nullptr;
    ~PingHolder()
    {
        // Gives up one reference and doesn't delete, because a ping still in progress may need the
        // record after the script object is gone.
        if (record != nullptr)
            record->Release();
    }
};

Binding::OwnedRecords<PingHolder>& Pings()
{
    // One table serves all Ping objects; it is built on first use.
    static Binding::OwnedRecords<PingHolder> pings;
    return pings;
}

PingTime* PingRecordOf(ScriptRuntime::Object* self)
{
    // Null when the script object has no holder, so callers must test the result before using it.
    auto* holder = static_cast<PingHolder*>(Binding::CachedPtr(self));
    return holder != nullptr ? holder->record : nullptr;
}
} // namespace

namespace EngineBinding
{
ScriptRuntime::String* NetworkPlayer_Internal_GetLocalIP() { return ScriptRuntime::NewString(GetLocalIP().c_str()); }

ScriptRuntime::String* NetworkPlayer_Internal_GetIPAddress(int32_t player)
{
    NetworkManager* manager = GetNetworkManager();
    // The conditional sits inside the NewString call, so any temporary string behind c_str() lives
    // until its text has been read. Without a manager the address is empty.
    return ScriptRuntime::NewString(manager != nullptr ? manager->GetIPAddress(player).c_str() : "");
}

// Without a network manager nothing is connected.
int32_t Network_Internal_GetPlayer()
{
    NetworkManager* manager = GetNetworkManager();
    return manager != nullptr ? manager->GetPlayerIndex() : -1;
}

int32_t NetworkPlayer_Internal_GetPlayerIndex() { return Network_Internal_GetPlayer(); }

void Ping__ctor(ScriptRuntime::Object* self, ScriptRuntime::String* address)
{
    // Checked before the allocations, so a null object leaves nothing behind.
    Binding::RaiseIfNull(self);
    const std::string text = address != nullptr ? ScriptRuntime::StringToUtf8(address) : std::string();
    auto* holder = new PingHolder;
    // Built from pointer and length, so the text is taken over by its size and not by a search for
    // a terminator. A null address becomes empty text.
    holder->record = new PingTime(core::string(text.data(), text.size()));
    // The script object takes the holder before the record is queued, so ownership is settled by
    // the time the worker can see the ping. The holder must stay alive through Adopt, as its
    // record is read again just below.
    Pings().Adopt(self, holder);
    // Without a network manager no worker answers: the ping never becomes done.
    if (NetworkManager* manager = GetNetworkManager())
        manager->QueuePing(holder->record);
}

void Ping_DestroyPing(ScriptRuntime::Object* self)
{
    // Both a null object and one without a holder are accepted, and nothing is released.
    if (self != nullptr && Binding::CachedPtr(self) != nullptr)
        Pings().Release(self);
}

bool Ping_get_isDone(ScriptRuntime::Object* self)
{
    // Scripts can poll this at any time: a missing object or record reads as not done, where
    // Ping_get_time raises.
    PingTime* record = self != nullptr ? PingRecordOf(self) : nullptr;
    return record != nullptr && record->GetIsDone();
}

bool BitStream_get_isReading(ScriptRuntime::Object* self)
{
    return Binding::RecordOrRaise<StatePacker>(self).IsReading();
}

bool BitStream_get_isWriting(ScriptRuntime::Object* self)
{
    // Derived from the same state as isReading, so a stream is always exactly one of the two.
    return !Binding::RecordOrRaise<StatePacker>(self).IsReading();
}

void BitStream_Serializeb(ScriptRuntime::Object* self, bool* value)
{
    // The stream is resolved before the value's pointer is checked, so a bad stream is the error
    // reported when both are wrong. The other Serialize bindings follow the same order.
    StatePacker& packer = Binding::RecordOrRaise<StatePacker>(self);
    packer.Serialize(Binding::ArgumentOrRaise(value));
}

void BitStream_Serializei(ScriptRuntime::Object* self, int32_t* value)
{
    StatePacker& packer = Binding::RecordOrRaise<StatePacker>(self);
    packer.Serialize(Binding::ArgumentOrRaise(value));
}

void BitStream_Serializef(ScriptRuntime::Object* self, float* value, float maxDelta)
{
    StatePacker& packer = Binding::RecordOrRaise<StatePacker>(self);
    // maxDelta goes to the packer unchanged; the bool and integer versions have no such argument.
    packer.Serialize(Binding::ArgumentOrRaise(value), maxDelta);
}

void BitStream_INTERNAL_CALL_Serializev(ScriptRuntime::Object* self, Vector3f* value, float maxDelta)
{
    StatePacker& packer = Binding::RecordOrRaise<StatePacker>(self);
    packer.Serialize(Binding::ArgumentOrRaise(value), maxDelta);
}

void BitStream_INTERNAL_CALL_Serializeq(ScriptRuntime::Object* self, Quaternionf* value, float maxDelta)
{
    StatePacker& packer = Binding::RecordOrRaise<StatePacker>(self);
    packer.Serialize(Binding::ArgumentOrRaise(value), maxDelta);
}

int32_t Ping_get_time(ScriptRuntime::Object* self)
{
    PingTime* record = self != nullptr ? PingRecordOf(self) : nullptr;
    // There is no number that could stand for a missing record, so this raises where isDone simply
    // answers false.
    if (record == nullptr)
        ScriptRuntime::ThrowSystemException("NullReferenceException", "GetRef");
    return record->GetTime();
}
} // namespace EngineBinding
