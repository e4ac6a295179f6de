// System.IO.MemoryStream: a growable byte stream over a Byte[] that doubles
// its capacity as writes pass the end.
#include <cstring>

#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/ScriptRuntime/ScriptInternal.h"
#include "shims/ScriptRuntime/ScriptText.h"

namespace ScriptRuntime
{
namespace
{
constexpr int64_t kLargestStream = 0x7fffffc7; // the class library's largest byte array

Class* ByteArrayClass() { return FindCorlibClass("System", "Byte"); }

// Gives the raw bytes of the array. The pointer belongs to that one array, so it has to be taken
// again after EnsureCapacity, which may put another array in the stream.
uint8_t* Bytes(Array* a) { return static_cast<uint8_t*>(ArrayData(a)); }

// Grows the array, not the length. Capacity doubles, or becomes 256 when under 128, and is then
// raised to what is needed: from 256 bytes, needing 257 gives 512 and needing 1000 gives 1000.
void EnsureCapacity(MemoryStreamObject* s, int64_t needed)
{
    const int64_t capacity = GetArrayLength(s->buffer);
    if (needed <= capacity)
        return;
    if (needed > kLargestStream)
        Throw(NewException(nullptr, "System.IO", "IOException", "Stream was too long."));
    int64_t grown = capacity < 128 ? 256 : capacity * 2;
    if (grown > kLargestStream)
        grown = kLargestStream;
    if (grown < needed)
        grown = needed;
    Array* bigger = NewArray(ByteArrayClass(), intptr_t(grown));
    if (s->length > 0)
        std::memcpy(Bytes(bigger), Bytes(s->buffer), size_t(s->length));
    s->buffer = bigger;
}

// Throws unless offset and count lie inside the array; a count of 0 at the very end passes.
void CheckRange(Array* bytes, int32_t offset, int32_t count)
{
    if (bytes == nullptr)
        Throw(NewArgumentNullException("buffer"));
    if (offset < 0 || count < 0)
        ThrowSystemException("ArgumentOutOfRangeException", "Non-negative number required.");
    // Subtracting avoids the overflow that offset + count could have. With 10 bytes, offset 8 and
    // count 3, 10 - 8 = 2 is less than 3, so it throws.
    if (GetArrayLength(bytes) - offset < count)
        ThrowSystemException("ArgumentException",
                             "Offset and length were out of bounds for the array or count is greater than the number of elements from index to the end of the source collection.");
}
} // namespace

MemoryStreamObject* NewMemoryStream(int32_t capacity)
{
    auto* s = static_cast<MemoryStreamObject*>(NewObject(FindCorlibClass("System.IO", "MemoryStream")));
    s->Construct(capacity);
    return s;
}

void MemoryStreamWrite(MemoryStreamObject* stream, const void* data, size_t count)
{
    if (stream == nullptr)
        ThrowNullReference();
    // An empty write changes nothing, even when the position lies past the end.
    if (count == 0)
        return;
    // The sum is 64-bit, and EnsureCapacity throws above kLargestStream, so the narrowing to
    // int32_t below loses nothing. On that throw position and length are still unchanged.
    const int64_t end = int64_t(stream->position) + int64_t(count);
    EnsureCapacity(stream, end);
    // A position set past the end leaves zeros between the old end and the write.
    std::memcpy(Bytes(stream->buffer) + stream->position, data, count);
    stream->position = int32_t(end);
    if (stream->position > stream->length)
        stream->length = stream->position;
}

void MemoryStreamObject::Construct(int32_t capacity)
{
    if (capacity < 0)
        ThrowSystemException("ArgumentOutOfRangeException", "Capacity must be non-negative.");
    buffer = NewArray(ByteArrayClass(), capacity);
}

void MemoryStreamObject::WriteByte(uint8_t value) { MemoryStreamWrite(this, &value, 1); }

void MemoryStreamObject::Write(Array* bytes, int32_t offset, int32_t count)
{
    CheckRange(bytes, offset, count);
    MemoryStreamWrite(this, Bytes(bytes) + offset, size_t(count));
}

int32_t MemoryStreamObject::Read(Array* bytes, int32_t offset, int32_t count)
{
    CheckRange(bytes, offset, count);
    const int32_t available = length - position;
    // The position may lie past the end: position 12 in a stream of length 10 makes available -2,
    // so nothing is copied, 0 is returned and the position stays.
    const int32_t n = available <= 0 ? 0 : (available < count ? available : count);
    if (n > 0)
        std::memcpy(Bytes(bytes) + offset, Bytes(buffer) + position, size_t(n));
    position += n;
    return n;
}

int32_t MemoryStreamObject::ReadByte()
{
    if (position >= length)
        return -1;
    return Bytes(buffer)[position++];
}

// Copies the whole stream whatever the position, unlike GetBuffer, which hands out the live array
// with its spare capacity.
Array* MemoryStreamObject::ToArray()
{
    Array* out = NewArray(ByteArrayClass(), length);
    if (length > 0)
        std::memcpy(Bytes(out), Bytes(buffer), size_t(length));
    return out;
}

Array* MemoryStreamObject::GetBuffer()
{
    if (buffer == nullptr)
        buffer = NewArray(ByteArrayClass(), 0);
    return buffer;
}

void MemoryStreamObject::set_Position(int64_t value)
{
    // Only the range is checked, so a position past the end is accepted; length and buffer stay as
    // they are until a write. The upper bound makes the cast to int32_t lossless.
    if (value < 0 || value > kLargestStream)
        ThrowSystemException("ArgumentOutOfRangeException", "Stream length must be non-negative and less than 2^31 - 1 - origin.");
    position = int32_t(value);
}

namespace Internal
{
void DefineMemoryStream(ModuleBuilder& m)
{
    using S = MemoryStreamObject;
    m.DefineRuntimeClass("System.IO", "Stream").Abstract();
    m.DefineClass<ExceptionObject>("System.IO", "IOException").Parent("System.SystemException");
    // The casts choose between the overloads of Construct. ParamType and ReturnType spell out
    // Byte[] because the C++ type Array* does not tell the element type.
    m.DefineClass<S>("System.IO", "MemoryStream")
        .Parent("System.IO.Stream")
        .Field("_buffer", &S::buffer, "System.Byte[]", kFieldPrivate)
        .Field("_length", &S::length, kFieldPrivate)
        .Field("_position", &S::position, kFieldPrivate)
        .Method<static_cast<void (S::*)()>(&S::Construct)>(".ctor")
        .Method<static_cast<void (S::*)(int32_t)>(&S::Construct)>(".ctor", {"capacity"})
        .Method<&S::WriteByte>("WriteByte", {"value"})
        .Method<&S::Write>("Write", {"buffer", "offset", "count"}).ParamType(0, "System.Byte[]")
        .Method<&S::Read>("Read", {"buffer", "offset", "count"}).ParamType(0, "System.Byte[]")
        .Method<&S::ReadByte>("ReadByte")
        .Method<&S::ToArray>("ToArray").ReturnType("System.Byte[]")
        .Method<&S::GetBuffer>("GetBuffer").ReturnType("System.Byte[]")
        .Method<&S::get_Length>("get_Length")
        .Method<&S::get_Position>("get_Position")
        .Method<&S::set_Position>("set_Position", {"value"})
        .Method<&S::get_Capacity>("get_Capacity");
}
} // namespace Internal
} // namespace ScriptRuntime
