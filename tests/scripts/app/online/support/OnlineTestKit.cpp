/*
 * Sets up one script ProtoSerializer per test and installs it as the net serializer source, then
 * offers helpers that reach script methods by name. Messages go from NewMessage through their
 * accessors to EncodeHex, and Decode takes bytes the other way. Script objects the fixture holds
 * on to are kept alive by strong handles, which TearDown releases after closing the socket
 * clients.
 */
#include "tests/scripts/app/online/support/OnlineTestKit.h"

#include <cstring>

#include "scripts/app/online/NetPacket.h"

namespace
{
// File-wide because the source is installed as a plain function pointer, which cannot carry the
// fixture.
Kavrim::ProtoSerializer* s_Serializer = nullptr;
Kavrim::ProtoSerializer* TestSerializer() { return s_Serializer; }
} // namespace

void OnlineTest::SetUp()
{
    AppKitTest::SetUp();
    ScriptRuntime::Class* k = AppClass("ProtoSerializer");
    serializer = static_cast<Kavrim::ProtoSerializer*>(ScriptRuntime::NewObject(k));
    Call(k, ".ctor", serializer);
    m_Handles.push_back(ScriptRuntime::NewGCHandle(serializer, ScriptRuntime::kHandleStrong));
    s_Serializer = serializer;
    Kavrim::SetNetSerializerSource(&TestSerializer);
}

void OnlineTest::TearDown()
{
    // Clients are closed while their handles still keep them alive. The serializer source is
    // removed before the base kit goes down, so it no longer leads to this test's object.
    for (Kavrim::ProtoSocketClient* c : m_Clients) c->Close(false);
    m_Clients.clear();
    for (uint32_t h : m_Handles) ScriptRuntime::FreeGCHandle(h);
    m_Handles.clear();
    Kavrim::SetNetSerializerSource(nullptr);
    s_Serializer = nullptr;
    AppKitTest::TearDown();
}

ScriptRuntime::Object* OnlineTest::NewMessage(const char* name)
{
    ScriptRuntime::Class* k = AppClass(name);
    ScriptRuntime::Object* m = ScriptRuntime::NewObject(k);
    Call(k, ".ctor", m);
    return m;
}

ScriptRuntime::Object* OnlineTest::Get(ScriptRuntime::Object* message, int number)
{
    // The accessor name is built from the number: 3 calls get_Field3.
    return Call(ScriptRuntime::GetObjectClass(message), ("get_Field" + std::to_string(number)).c_str(), message);
}

std::string OnlineTest::EncodeHex(ScriptRuntime::Object* message)
{
    const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(AppClass("ProtoSerializer"), "Serialize", 1);
    void* args[] = {message};
    ScriptRuntime::ExceptionObject* e = nullptr;
    ScriptRuntime::Object* result = ScriptRuntime::Invoke(m, serializer, args, &e);
    // An exception becomes part of the returned text, so a test can compare failures like any
    // other result.
    if (e) return "error: " + ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(e));
    return onlinetest::ToHex(BytesOf(static_cast<ScriptRuntime::Array*>(result)));
}

ScriptRuntime::Object* OnlineTest::Decode(const char* type, const onlinetest::Bytes& payload,
                                          ScriptRuntime::ExceptionObject** error)
{
    const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(AppClass("ProtoSerializer"), "Deserialize", 2);
    void* args[] = {ByteArray(payload), TypeOf(type)};
    ScriptRuntime::ExceptionObject* e = nullptr;
    ScriptRuntime::Object* result = ScriptRuntime::Invoke(m, serializer, args, &e);
    // A caller that passes error gets null there on success and handles a failure itself;
    // otherwise an exception fails the test.
    if (error) *error = e;
    else if (e) ADD_FAILURE() << "decoding " << type << " raised " << ScriptRuntime::DescribeException(e);
    return e ? nullptr : result;
}

ScriptRuntime::Array* OnlineTest::ByteArray(const onlinetest::Bytes& bytes)
{
    ScriptRuntime::Array* a = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), intptr_t(bytes.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(ScriptRuntime::ArrayData(a), bytes.data(), bytes.size());
    return a;
}

onlinetest::Bytes OnlineTest::BytesOf(ScriptRuntime::Array* array)
{
    const auto* p = static_cast<const uint8_t*>(array ? ScriptRuntime::ArrayData(array) : nullptr);
    return onlinetest::Bytes(p, p + ScriptRuntime::GetArrayLength(array));
}

Kavrim::ProtoSocketClient* OnlineTest::NewSocketClient()
{
    ScriptRuntime::Class* k = AppClass("ProtoSocketClient");
    auto* c = static_cast<Kavrim::ProtoSocketClient*>(ScriptRuntime::NewObject(k));
    Call(k, ".ctor", c);
    m_Handles.push_back(ScriptRuntime::NewGCHandle(c, ScriptRuntime::kHandleStrong));
    // This list holds raw pointers; the strong handle above keeps them valid until TearDown has
    // closed them.
    m_Clients.push_back(c);
    return c;
}
