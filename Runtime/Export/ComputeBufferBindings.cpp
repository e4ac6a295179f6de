// Bindings of the script ComputeBuffer and of binding one as a random-write
// target. Each script buffer owns its engine buffer until it is released; a
// buffer that is only collected is reclaimed with its owner.
#include <string>

#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/OwnedRecords.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/ComputeShader.h"

namespace
{
// Each call finds the engine buffer behind a script object, checks the numbers while they are
// still signed, and passes them on in the engine's own types. Creation hands the buffer to one
// shared owner table, and the later calls look it up through the script object, so a buffer must
// be initialised before it is used.
typedef ScriptRuntime::Object ScriptObject;

// Built on first use and shared by creation and destruction, so a release looks in the same table
// that adopted the buffer.
Binding::OwnedRecords<ComputeBuffer>& OwnedBuffers()
{
    static Binding::OwnedRecords<ComputeBuffer> buffers;
    return buffers;
}

ComputeBuffer& BufferOrRaise(const ScriptObject* self)
{
    Binding::RaiseIfNull(self);
    return Binding::RecordOrRaise<ComputeBuffer>(self);
}

[[noreturn]] void RaiseArgument(const char* message) { ScriptRuntime::ThrowSystemException("ArgumentException", message); }
} // namespace

namespace EngineBinding
{
void ComputeBuffer_InitBuffer(ScriptObject* self, int32_t count, int32_t stride, int32_t type)
{
    Binding::RaiseIfNull(self);
    // Tested before the unsigned casts: a count of -1 would otherwise become 4294967295. A stride
    // of zero is accepted.
    if (count <= 0 || stride < 0)
        RaiseArgument("A compute buffer needs a positive count and a stride that is not negative");
    OwnedBuffers().Adopt(self, new ComputeBuffer(uint32_t(count), uint32_t(stride), type));
}

void ComputeBuffer_DestroyBuffer(ScriptObject* self)
{
    // Null is ignored here, whereas the other calls raise on it.
    if (self != nullptr)
        OwnedBuffers().Release(self);
}

void ComputeBuffer_InternalSetData(ScriptObject* self, ScriptRuntime::Array* data, int32_t elementSize)
{
    ComputeBuffer& buffer = BufferOrRaise(self);
    Binding::RaiseIfNull(data);
    if (elementSize <= 0)
        RaiseArgument("The array's elements have no size");
    // The size is in bytes and multiplied as size_t: 10 elements of 16 bytes give 160.
    buffer.SetData(ScriptRuntime::ArrayData(data), size_t(ScriptRuntime::GetArrayLength(data)) * size_t(elementSize));
}

void ComputeBuffer_CopyCount(ScriptObject* source, ScriptObject* destination, int32_t destinationOffset)
{
    ComputeBuffer& from = BufferOrRaise(source);
    ComputeBuffer& to = BufferOrRaise(destination);
    if (destinationOffset < 0)
        RaiseArgument("The destination offset must not be negative");
    ComputeBuffer::CopyCount(&from, &to, uint32_t(destinationOffset));
}

void Graphics_Internal_SetRandomWriteTargetBuffer(int32_t index, ScriptObject* buffer, bool preserveCounterValue)
{
    ComputeBuffer& b = BufferOrRaise(buffer);
    if (GetGfxDevice() == nullptr)
        ScriptRuntime::ThrowSystemException("InvalidOperationException", "No graphics device to bind the buffer to");
    // A refusal comes back as text, which becomes the exception's message; an empty string means
    // the buffer was bound.
    const std::string error = SetRandomWriteTargetBuffer(index, &b, preserveCounterValue);
    if (!error.empty())
        RaiseArgument(error.c_str());
}
} // namespace EngineBinding
