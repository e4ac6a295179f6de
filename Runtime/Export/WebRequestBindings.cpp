// Bindings of script web requests and their handlers. Each script object
// keeps its native object (request or handler) in its first field, null
// before creation and after destruction; every call tests it first, so a
// destroyed object raises or does nothing and is never released twice. A
// request keeps its handlers alive by reference after their script objects
// have let go.
#include <memory>
#include <string>

#include "EngineBindings.h"
#include "Runtime/Export/AsyncOperationRecord.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Web/DownloadHandlerScript.h"
#include "Runtime/Web/VororWebRequest.h"
#include "Runtime/Web/VororWebRequestAsyncOperation.h"

namespace
{
typedef ScriptRuntime::Object ScriptObject;

// Writes the pointer just past the object header, the field Binding::CachedPtr reads back. It
// neither takes nor drops a reference, so the caller must settle ownership of both the old and the
// new pointer.
void StoreNativePtr(ScriptObject* self, void* native)
{
    *reinterpret_cast<void**>(reinterpret_cast<char*>(self) + ScriptRuntime::kObjectHeaderSize) = native;
}

[[noreturn]] void RaiseDestroyed(const char* what)
{
    ScriptRuntime::ThrowSystemException("NullReferenceException", what);
}

[[noreturn]] void RaiseInvalidOperation(const char* message)
{
    ScriptRuntime::ThrowSystemException("InvalidOperationException", message);
}

// Turns an error code into a script exception. A code without a text still raises, with "Unknown
// Error", so a failure is not lost for want of a message.
[[noreturn]] void RaiseErrorText(int32_t code)
{
    const char* text = GetWebRequestErrorText(code);
    RaiseInvalidOperation(text != nullptr ? text : "Unknown Error");
}

// Separates a null script object from one whose native request is gone; the second raises the
// destroyed message. Callers get a reference and need no test of their own.
VororWebRequest& RequestOrRaise(ScriptObject* self)
{
    Binding::RaiseIfNull(self);
    auto* request = static_cast<VororWebRequest*>(Binding::CachedPtr(self));
    if (request == nullptr)
        RaiseDestroyed("VororWebRequest has already been destroyed");
    return *request;
}

// The handler's bound script object; a handler whose script object is gone raises.
template<class Handler>
ScriptObject* BoundObjectOf(Handler* handler, const char* destroyed)
{
    // Having no handler is an ordinary state and gives null. Only a handler that has lost its
    // script object is an error.
    if (handler == nullptr)
        return nullptr;
    // The handler knows its script object through a GC handle. After DestroyHandler has unbound it
    // the request may still hold the handler, and that is the case raised below.
    ScriptObject* object = Scripting::GetGCHandleObject(handler->GetScriptingHandle()).Get();
    if (object == nullptr)
        RaiseDestroyed(destroyed);
    return object;
}

// Unbinds, clears the field, then releases, in that order: the handler must still exist while it
// is unbound, and Release may end it. Null objects and empty fields are ignored, so a second call
// does nothing.
template<class Handler>
void DestroyHandler(ScriptObject* self)
{
    if (self == nullptr)
        return;
    auto* handler = static_cast<Handler*>(Binding::CachedPtr(self));
    if (handler == nullptr)
        return;
    // Unbinding stops its script callbacks at once; a request may still hold it.
    SetScriptingObject<Handler>(*handler, ScriptingObjectPtr());
    StoreNativePtr(self, nullptr);
    handler->Release();
}
} // namespace

namespace EngineBinding
{
// On success the script object owns the reference that Create returned, until InternalDestroy
// drops it. On failure only a log entry is made and the field is left alone, so with a null field
// later calls raise from RequestOrRaise.
void Networking_VororWebRequest_InternalCreate(ScriptObject* self)
{
    Binding::RaiseIfNull(self);
    VororWebRequest* request = VororWebRequest::Create();
    if (request == nullptr)
    {
        DebugLogMessage("Unable to initialize VororWebRequest", 0, "", 0, kLogModeError);
        return;
    }
    StoreNativePtr(self, request);
}

void Networking_VororWebRequest_InternalDestroy(ScriptObject* self)
{
    if (self == nullptr)
        return;
    auto* request = static_cast<VororWebRequest*>(Binding::CachedPtr(self));
    if (request == nullptr)
        return;
    // Cleared first, so a call that arrives during the steps below finds no request and cannot
    // release it twice.
    StoreNativePtr(self, nullptr);
    // The transport is stopped before the download handler is told of the abort. Both steps need
    // the request, so the reference is dropped last.
    request->m_Transport.Abort();
    if (DownloadHandler* download = request->GetDownloadHandler())
        download->OnAbort();
    request->Release();
}

ScriptObject* Networking_VororWebRequest_InternalBegin(ScriptObject* self)
{
    VororWebRequest& request = RequestOrRaise(self);
    // A request can be sent once: any state other than kRequestCreated raises, including a
    // finished or failed one.
    if (request.GetState() != kRequestCreated)
        RaiseInvalidOperation("VororWebRequest has already been sent; cannot begin sending the request again");
    // The operation and the request hold each other until the request completes.
    auto operation = std::make_shared<VororWebRequestAsyncOperation>(&request);
    // Stored before Begin, so the request already has its operation if anything happens to it
    // during that call.
    request.m_AsyncOperation = operation;
    const int32_t error = request.Begin();
    if (error != kWebErrorOK)
    {
        // Both shared pointers are dropped before the raise, because RaiseErrorText does not
        // return and the operation and the request would otherwise go on holding each other.
        request.m_AsyncOperation.reset();
        operation.reset();
        RaiseErrorText(error);
    }
    return Binding::NewAsyncOperationObject(std::move(operation));
}

// Null does not prove success: it is also returned while the request runs, and for a failure whose
// code has no text. Networking_VororWebRequest_get_isError tests the state alone.
ScriptRuntime::String* Networking_VororWebRequest_get_error(ScriptObject* self)
{
    VororWebRequest& request = RequestOrRaise(self);
    if (request.GetState() != kRequestFailed)
        return nullptr;
    const char* text = GetWebRequestErrorText(request.GetErrorCode());
    return text != nullptr ? ScriptRuntime::NewString(text) : nullptr;
}

void Networking_VororWebRequest_InternalSetUrl(ScriptObject* self, ScriptRuntime::String* url)
{
    VororWebRequest& request = RequestOrRaise(self);
    if (request.GetState() != kRequestCreated)
        RaiseInvalidOperation("VororWebRequest has already been sent and its URL cannot be altered");
    Binding::RaiseIfNull(url);
    const std::string text = ScriptRuntime::StringToUtf8(url);
    // The state is tested again after the string conversion, directly before the write, so the URL
    // is not changed if the request was sent in between.
    if (request.GetState() != kRequestCreated)
        RaiseInvalidOperation("Cannot modify request at this time");
    // The length is given explicitly, so the whole converted text is stored even if it contains a
    // zero byte.
    request.m_Url.assign(text.c_str(), text.size());
}

bool Networking_VororWebRequest_get_isError(ScriptObject* self)
{
    return RequestOrRaise(self).GetState() == kRequestFailed;
}

ScriptObject* Networking_VororWebRequest_GetUploadHandler(ScriptObject* self)
{
    return BoundObjectOf(RequestOrRaise(self).GetUploadHandler(), "UploadHandler has already been destroyed");
}

ScriptObject* Networking_VororWebRequest_GetDownloadHandler(ScriptObject* self)
{
    return BoundObjectOf(RequestOrRaise(self).GetDownloadHandler(), "DownloadHandler has already been destroyed");
}

void Networking_VororWebRequest_set_downloadHandler(ScriptObject* self, ScriptObject* handler)
{
    VororWebRequest& request = RequestOrRaise(self);
    if (request.GetState() != kRequestCreated)
        RaiseInvalidOperation("VororWebRequest has already been sent; cannot modify the download handler");
    // The request may still refuse the handler; its error code then becomes an
    // InvalidOperationException.
    const int32_t error = request.SetDownloadHandler(static_cast<DownloadHandler*>(Binding::CachedPtr(handler)));
    if (error != kWebErrorOK)
        RaiseErrorText(error);
}

// The native handler is stored in the script object and then bound back to it. The first link lets
// later calls find the handler, the second lets BoundObjectOf find the script object.
void Networking_DownloadHandler_InternalCreateScript(ScriptObject* self)
{
    Binding::RaiseIfNull(self);
    DownloadHandlerScript* handler = VR_NEW(DownloadHandlerScript, kMemWebRequest)();
    StoreNativePtr(self, handler);
    SetScriptingObject<DownloadHandler>(*handler, ScriptingObjectPtr(self));
}

void Networking_DownloadHandler_InternalDestroy(ScriptObject* self)
{
    DestroyHandler<DownloadHandler>(self);
}

void Networking_DownloadHandlerScript_InternalSetPreallocatedBuffer(ScriptObject* self, ScriptRuntime::Array* buffer)
{
    Binding::RaiseIfNull(self);
    // The field may hold a different kind of download handler, so the type is checked at run time.
    // An empty field and a handler of another kind both give null and raise the same error.
    auto* handler = dynamic_cast<DownloadHandlerScript*>(static_cast<DownloadHandler*>(Binding::CachedPtr(self)));
    if (handler == nullptr)
        RaiseDestroyed("DownloadHandlerScript has already been destroyed");
    handler->SetPreallocatedBuffer(buffer);
}

void Networking_UploadHandler_InternalDestroy(ScriptObject* self)
{
    DestroyHandler<UploadHandler>(self);
}
} // namespace EngineBinding
