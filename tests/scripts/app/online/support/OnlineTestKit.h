// The online scripts on the app's test kit: messages made and filled through
// their script constructors and accessors, the serializer installed as the
// online client's (what NetPacket.Encode reaches), socket clients that are
// closed when the test ends.
#pragma once

#include <string>
#include <vector>

#include "scripts/app/online/ProtoSerializer.h"
#include "scripts/app/online/ProtoSocketClient.h"
#include "tests/scripts/app/online/support/WireBytes.h"
#include "tests/scripts/app/support/AppKit.h"

class OnlineTest : public AppKitTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new message of the named class, made by its script constructor.
    ScriptRuntime::Object* NewMessage(const char* name);
    // Calls set_Field<number> with the value (int32_t, int64_t, bool, a reference).
    template <class T> void Set(ScriptRuntime::Object* message, int number, T value)
    {
        Call(ScriptRuntime::GetObjectClass(message), ("set_Field" + std::to_string(number)).c_str(), message, {Arg(value)});
    }
    ScriptRuntime::Object* Get(ScriptRuntime::Object* message, int number);

    // ProtoSerializer.Serialize through the script API: the encoding as hex,
    // or the exception's class name after "error: ".
    std::string EncodeHex(ScriptRuntime::Object* message);
    // ProtoSerializer.Deserialize of the bytes as the named type; null with the
    // exception in *error when it raised.
    ScriptRuntime::Object* Decode(const char* type, const onlinetest::Bytes& payload,
                                  ScriptRuntime::ExceptionObject** error = nullptr);

    ScriptRuntime::Array* ByteArray(const onlinetest::Bytes& bytes);
    static onlinetest::Bytes BytesOf(ScriptRuntime::Array* array);
    ScriptRuntime::String* Text(const char* utf8) { return ScriptRuntime::NewString(utf8); }
    ScriptRuntime::Object* TypeOf(const char* name) { return ScriptRuntime::SystemTypeFromClass(AppClass(name)); }

    // A new socket client, closed (silently) when the test ends.
    Kavrim::ProtoSocketClient* NewSocketClient();

    Kavrim::ProtoSerializer* serializer = nullptr;

private:
    template <class T> void* Arg(T& value)
    {
        if constexpr (std::is_pointer_v<T>) return value;
        else return &value;
    }
    std::vector<uint32_t> m_Handles;
    std::vector<Kavrim::ProtoSocketClient*> m_Clients;
};
