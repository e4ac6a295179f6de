/*
 * Turns the bits of an arriving remote call into script arguments and calls the method with them.
 * InvokeArrivingCall walks the method's parameters in order, and ReadArgument picks a decoding for
 * each by the name of its script type, so sender and receiver have to agree on parameter order and
 * types. Struct and string values live in a ScratchArena that lasts until the call has returned,
 * while scalars go straight into the invocation. A parameter that cannot be read ends the attempt
 * before the script method runs.
 */
#include "Runtime/Networking/NetworkCallInvoker.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace
{
// Argument values for the length of one call: blocks of 1024 bytes, every
// value aligned to 4 bytes.
class ScratchArena
{
public:
    void* Take(size_t size)
    {
        // Rounding up keeps the next value on a 4-byte boundary: a request for 5 bytes takes 8,
        // one for 12 stays 12.
        size = (size + 3) & ~size_t(3);
        // A small value does not straddle two blocks: with 1016 bytes used, 12 more would reach
        // 1028, so it starts a new block and the last 8 bytes stay unused.
        if (m_Blocks.empty() || m_Used + size > kBlock)
        {
            m_Blocks.push_back(std::make_unique<uint32_t[]>(kBlock / 4));
            m_Used = 0;
        }
        void* at = reinterpret_cast<uint8_t*>(m_Blocks.back().get()) + m_Used;
        m_Used += size;
        return at;
    }

private:
    static constexpr size_t kBlock = 1024;
    // Growing this vector moves only the owning pointers, so addresses handed out earlier remain
    // valid. Blocks are freed as raw words; no destructor of a stored value runs.
    std::vector<std::unique_ptr<uint32_t[]>> m_Blocks;
    size_t m_Used = 0;
};

// The script's NetworkMessageInfo as the invoker fills it.
struct MessageInfo
{
    double timestamp;
    int32_t sender;
    NetworkViewID viewID;
};

// Value types whose arrays arrive as raw bytes, and their element sizes.
size_t ElementSize(const std::string& name)
{
    if (name == "System.Boolean" || name == "System.Byte")
        return 1;
    if (name == "System.Int32" || name == "System.Single" || name == "VororEngine.NetworkPlayer")
        return 4;
    if (name == "VororEngine.Vector3")
        return 12;
    if (name == "VororEngine.Quaternion")
        return 16;
    // Zero marks an element type that is not carried; ReadArgument then refuses the array without
    // reading its count.
    return 0;
}

bool ReadFloats(NetKit::BitStream& data, ScratchArena& arena, int count, void*& out)
{
    auto* values = static_cast<float*>(arena.Take(sizeof(float) * size_t(count)));
    for (int i = 0; i < count; ++i)
        if (!data.Read(values[i]))
            return false;
    out = values;
    return true;
}

// One parameter read into the invocation; false when its kind is not carried or the bits ran out.
bool ReadArgument(const ScriptRuntime::Type* type, NetKit::BitStream& data, ScratchArena& arena, const MessageInfo& info,
    ScriptingInvocation& invocation)
{
    const std::string name = ScriptRuntime::GetTypeName(type);
    if (name == "System.Boolean")
    {
        bool value = false;
        if (!data.Read(value))
            return false;
        invocation.AddBoolean(value);
        return true;
    }
    if (name == "System.Int32")
    {
        int32_t value = 0;
        if (!data.Read(value))
            return false;
        invocation.AddInt(value);
        return true;
    }
    if (name == "System.Single")
    {
        float value = 0;
        if (!data.Read(value))
            return false;
        invocation.AddFloat(value);
        return true;
    }
    if (name == "System.String")
    {
        auto* text = static_cast<char*>(arena.Take(4096));
        if (!data.ReadCompressedString(text, 4096))
            return false;
        invocation.AddString(text);
        return true;
    }
    if (name == "VororEngine.NetworkPlayer")
    {
        auto* value = static_cast<int32_t*>(arena.Take(sizeof(int32_t)));
        if (!data.Read(*value))
            return false;
        invocation.AddStruct(value);
        return true;
    }
    if (name == "VororEngine.NetworkViewID")
    {
        auto* value = static_cast<NetworkViewID*>(arena.Take(sizeof(NetworkViewID)));
        // The arena returns raw memory, so the object is constructed in place before Read fills
        // it.
        new (value) NetworkViewID();
        if (!value->Read(data))
            return false;
        invocation.AddStruct(value);
        return true;
    }
    if (name == "VororEngine.Vector3" || name == "VororEngine.Quaternion")
    {
        void* values = nullptr;
        if (!ReadFloats(data, arena, name == "VororEngine.Vector3" ? 3 : 4, values))
            return false;
        invocation.AddStruct(values);
        return true;
    }
    if (name == "VororEngine.NetworkMessageInfo")
    {
        // Takes no bits from the stream: the receiver supplies time, sender and view itself, so
        // this parameter may stand anywhere in the method's list.
        auto* value = static_cast<MessageInfo*>(arena.Take(sizeof(MessageInfo)));
        *value = info;
        invocation.AddStruct(value);
        return true;
    }
    // Arrays of value types: a count, then the elements' bytes. Arrays of
    // strings or view IDs would be raw pointers and layouts from the wire:
    // they never match.
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0)
    {
        const size_t element = ElementSize(name.substr(0, name.size() - 2));
        int32_t count = 0;
        // The count comes off the wire, so it is held against the remaining bits before an array
        // is allocated: 3 Int32 elements need 3 * 4 * 8 = 96 bits. The negative test has to
        // precede the cast to uint64_t, which would turn -1 into a huge number.
        if (element == 0 || !data.Read(count) || count < 0 || uint64_t(count) * element * 8 > data.GetNumberOfUnreadBits())
            return false;
        ScriptRuntime::Class* klass = ScriptRuntime::ClassFromType(type);
        ScriptRuntime::Class* elementClass = klass != nullptr ? ScriptRuntime::GetElementClass(klass) : nullptr;
        if (elementClass == nullptr)
            return false;
        ScriptRuntime::Array* array = ScriptRuntime::NewArray(elementClass, count);
        if (array == nullptr || !data.ReadBytes(ScriptRuntime::ArrayData(array), size_t(count) * element))
            return false;
        invocation.AddArray(array);
        return true;
    }
    return false;
}
} // namespace

bool InvokeArrivingCall(ScriptBehaviour& component, const ScriptRuntime::Method* method, NetKit::BitStream& data, int32_t senderPlayer,
    uint32_t timestamp, const NetworkViewID& viewID)
{
    // The timestamp is in milliseconds and the script's value in seconds: 2500 becomes 2.5.
    const MessageInfo info{double(timestamp) / 1000.0, senderPlayer, viewID};
    ScratchArena arena;
    ScriptingInvocation invocation(component.GetInstance(), method);
    const int count = ScriptRuntime::GetMethodParamCount(method);
    // Too many parameters fail here, before a bit is read. The loop stops at the first parameter
    // that fails; bits left after the last one do not affect the match.
    bool matched = count <= ScriptingArguments::kMaxArguments;
    for (int i = 0; matched && i < count; ++i)
        matched = ReadArgument(ScriptRuntime::GetMethodParamType(method, i), data, arena, info, invocation);
    if (!matched)
    {
        const ScriptRuntime::Class* klass = ScriptRuntime::GetMethodClass(method);
        LogFormat(kLogModeError, 0, "Failed to invoke arriving RPC method because the parameters didn't match the function declaration. '%s' of '%s'.",
            ScriptRuntime::GetMethodName(method), klass != nullptr ? ScriptRuntime::GetClassName(klass) : "");
        return false;
    }
    invocation.objectInstanceIDContextForException = component.GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    if (exception != nullptr)
        return false;
    if (result.Get() != nullptr)
        component.StartCoroutineFromResult(method, result);
    return true;
}
